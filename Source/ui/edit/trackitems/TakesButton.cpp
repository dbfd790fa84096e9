// The takes button and its menu.

#include "TakesButton.h"
#include "StripComponent.h"
#include "../../render/RenderingHelpers.h"

#include "../../ColourScheme.h"
#include "../../widgets/MenuHelpers.h"
#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/model/clips/quorvelle_CompManager.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    // Only wave and MIDI clips are asked for a comp manager. Any other kind gives null, and
    // createMenu() then ends the menu before the list of takes.
    CompManager* compManagerOf (Clip& clip)
    {
        if (auto* w = dynamic_cast<WaveAudioClip*> (&clip))
            return w->getCompManager();

        if (auto* m = dynamic_cast<MidiClip*> (&clip))
            return m->getCompManager();

        return nullptr;
    }

    // Looks at every clipboard item, ignoring the letter case of its tag. It asks for the
    // clipboard without creating one, so opening the menu never makes one as a side effect.
    bool clipboardHoldsComp()
    {
        if (auto* cb = Clipboard::getInstanceWithoutCreating())
            for (auto* item : cb->getItems())
                if (item->getTagName().equalsIgnoreCase ("AUDIOCOMP"))
                    return true;

        return false;
    }
}

TakesButton::TakesButton (StripComponent& s)
    : juce::Button ({}), strip (s)
{
    setWantsKeyboardFocus (false);
}

TakesButton::~TakesButton() = default;

// Take ids are the take index plus one, because a popup menu returns 0 when it is dismissed.
// handleMenuResult() undoes that offset, so the two methods must change together.
juce::PopupMenu TakesButton::createMenu() const
{
    auto& clip = strip.getClip();
    const auto descriptions = clip.getTakeDescriptions();
    const bool isComp = clip.isCurrentTakeComp();
    const bool isWave = dynamic_cast<WaveAudioClip*> (&clip) != nullptr;
    const bool isMidi = dynamic_cast<MidiClip*> (&clip) != nullptr;
    juce::PopupMenu m;

    // While a comp is the current take this item is left out. "Flatten current comp" below then
    // leads to the same deletion in handleMenuResult().
    if (! isComp)
    {
        m.addItem (deleteUnusedTakes, TRANS("Delete unused takes"));
        m.addSeparator();
    }

    const bool showing = clip.isShowingTakes();
    auto* cm = compManagerOf (clip);

    if (cm == nullptr)
        return m;

    const int n = cm->getNumTakes();
    const int current = clip.getCurrentTake();

    // Descriptions can outnumber the comp manager's takes. With n = 3 and five descriptions the
    // ids run from 1 to 5 and a separator follows id 3. If both counts are 3, the separator below
    // adds no second line, since JUCE ignores a separator that follows another.
    for (int i = 0; i < descriptions.size(); ++i)
    {
        m.addItem (i + 1, descriptions[i], true, i == current);

        if (i + 1 == n)
            m.addSeparator();
    }

    if (n > 0)
    {
        m.addSeparator();
        m.addItem (showHideTakes, (showing ? TRANS("Hide") : TRANS("Show")) + " " + TRANS("takes"));
        m.addItem (unpackToNewTracks, TRANS("Unpack to new tracks"));

        if (isMidi)
        {
            juce::PopupMenu sub;
            sub.addItem (createAudioComp, TRANS("Create a new audio comp clip"));
            sub.addItem (replaceWithAudioComp, TRANS("Replace with a new audio comp clip"));
            m.addSubMenu (TRANS("Create audio comp"), sub);
        }

        if (isComp)
        {
            m.addItem (flattenComp, TRANS("Flatten current comp"));

            if (isWave)
            {
                m.addSeparator();
                m.addItem (copyComp, TRANS("Copy comp to clipboard"));
            }
        }

        // The comp branch has already put a separator before the copy item, so one is added here
        // only when that branch was skipped.
        if (isWave && clipboardHoldsComp())
        {
            if (! isComp)
                m.addSeparator();

            m.addItem (pasteComp, TRANS("Paste comp from clipboard"));
        }
    }

    return m;
}

void TakesButton::clicked()
{
    handleMenuResult (showMenuAtButtonUnderMouse (createMenu()));
}

// Fixed ids start at 10000 and take ids at 1, so the two groups stay apart as long as there are
// fewer than 10000 descriptions. The clip is read afresh here rather than remembered from when the
// menu was built.
void TakesButton::handleMenuResult (int r)
{
    auto& clip = strip.getClip();
    const int numDescriptions = clip.getTakeDescriptions().size();
    const bool isComp = clip.isCurrentTakeComp();

    if (r == 0)
        return;

    // Flattening is the same operation as deleting the unused takes, done while a comp is current.
    // If the clip has no current comp, flattenComp falls through to the switch and does nothing.
    if (r == deleteUnusedTakes || (r == flattenComp && isComp))
    {
        if (auto* w = dynamic_cast<WaveAudioClip*> (&clip))
            w->deleteAllUnusedTakes (&strip.getSelectionManager(), true, false);
        else
            clip.deleteAllUnusedTakes();

        if (! clip.hasAnyTakes())
            strip.removeTakesButton();   // may delete this button: nothing follows

        return;
    }

    // Id 1 selects take 0, id 2 take 1, and so on up to the number of descriptions.
    if (r >= 1 && r <= numDescriptions)
    {
        clip.setCurrentTake (r - 1);
        return;
    }

    switch (r)
    {
        case unpackToNewTracks:
            if (auto* w = dynamic_cast<WaveAudioClip*> (&clip))
                w->unpackTakes (true);
            else if (auto* m = dynamic_cast<MidiClip*> (&clip))
                m->unpackTakes (true);
            break;

        case createAudioComp:
        case replaceWithAudioComp:
            // Without a view state for the strip the command does nothing. The branch returns at
            // once because neither this button nor the clip reference can be relied on after the
            // call.
            if (auto* viewState = strip.findViewState())
                createAudioCompFromTakes (*viewState, clip, r == replaceWithAudioComp);   // may delete the strip
            return;

        case showHideTakes:     clip.setShowingTakes (! clip.isShowingTakes()); break;
        case copyComp:          copyCompToClipboard(); break;
        case pasteComp:         pasteCompFromClipboard(); break;
        default:                break;
    }
}

// Wraps the current take in an AUDIOCOMP tree, the tag that clipboardHoldsComp() searches for. The
// current take's index is used directly as the child index under TAKES, and an index without a
// child leaves the clipboard untouched.
void TakesButton::copyCompToClipboard()
{
    auto* w = dynamic_cast<WaveAudioClip*> (&strip.getClip());

    if (w == nullptr)
        return;

    const auto take = w->state.getChildWithName (ModelIds::TAKES).getChild (w->getCurrentTake());

    if (! take.isValid())
        return;

    juce::ValueTree comp ("AUDIOCOMP");
    comp.setProperty (ModelIds::name, TRANS("Audio Comp"), nullptr);
    // A ValueTree node can have only one parent, so a copy goes into the wrapper and the clip
    // keeps its own take.
    comp.appendChild (take.createCopy(), nullptr);

    if (auto xml = comp.createXml())
    {
        auto* cb = Clipboard::getInstance();
        // Clearing first makes the comp the first item, which is the one pasteCompFromClipboard()
        // reads.
        cb->clear();
        cb->addItem (*xml);
    }
}

// Reads just the first clipboard item and hands its TAKE child to the comp manager. A clip without
// a comp manager, or an invalid tree coming back, leaves the result invalid and brings up the
// warning.
void TakesButton::pasteCompFromClipboard()
{
    auto* w = dynamic_cast<WaveAudioClip*> (&strip.getClip());
    auto* cb = Clipboard::getInstanceWithoutCreating();

    if (w == nullptr || cb == nullptr || cb->getItems().isEmpty())
        return;

    const auto tree = juce::ValueTree::fromXml (*cb->getItems().getFirst());
    const auto take = tree.getChildWithName ("TAKE");
    juce::ValueTree result;

    if (auto* cm = w->getCompManager())
        result = cm->pasteComp (take);

    if (! result.isValid())
        UIInteraction::showWarningBox (TRANS("Unable to Paste Comp"),
                                       TRANS("No valid comp data was found, please try copying the comp again"));
}

// Draws the plus sign as two bars 2 pixels thick, 3 pixels in from the edges. In a 20 by 20 button
// the upright bar starts at x = 9, y = 3 and is 14 high.
void TakesButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isDown)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (schemeColours.light.withAlpha ((juce::uint8) 0x4c));
    g.setColour (schemeColours.dark.withAlpha (isMouseOver || isDown ? 1.0f : 0.6f));
    g.drawRect (getLocalBounds(), 1);
    g.fillRect (juce::Rectangle<float> (w * 0.5f - 1.0f, 3.0f, 2.0f, (float) (h - 6)));
    g.fillRect (juce::Rectangle<float> (3.0f, h * 0.5f - 1.0f, (float) (w - 6), 2.0f));
}

juce::String TakesButton::getTooltip()
{
    // The suffix is joined on after translation, so it stays the same in every language.
    return TRANS("Click to select one of the alternative takes") + "...$multipletakesbutton$";
}
