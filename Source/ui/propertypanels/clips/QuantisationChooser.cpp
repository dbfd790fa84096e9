// The quantisation and groove chooser row.

#include "QuantisationChooser.h"
#include "../../midi/GrooveTemplateEditor.h"
#include "../../ColourScheme.h"
#include "../../widgets/MenuHelpers.h"
#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>
#include <quorvelle_engine/model/automation/quorvelle_QuantisationType.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/clips/quorvelle_StepClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    // The groove menu and the cursor keys both treat a position in this list as the choice. A null
    // template is left out, so that position can differ from the manager's own index; look a name
    // up here and not with getTemplate().
    juce::StringArray grooveTemplateNames()
    {
        juce::StringArray names;
        auto* manager = GrooveTemplateManager::getInstance();

        for (int i = 0; i < manager->getNumTemplates(); ++i)
            if (auto* t = manager->getTemplate (i))
                names.add (t->name);

        return names;
    }

    // Groove write for one clip, used by applyChosenName(). An empty name means no groove, and a
    // name the clip already has is not written again.
    void setGrooveOf (MidiClip& clip, const juce::String& name)
    {
        auto& edit = clip.edit;
        edit.restartUndoTransactionTimer();

        if (clip.getGrooveTemplate() != name)
            clip.setGrooveTemplate (name);
    }
}

//==============================================================================
QuantisationChooserHolder::QuantisationChooserHolder (const SelectableList& list, const juce::String& caption,
                                                      const juce::String& tip, int mode)
    : LabeledPropertyComp (PropertyID (caption), tip, list, 2.5f)
{
    showLabel = true;
    // chooser and content point to the same object: getChooser() needs the exact type, while
    // content is the inherited member of the row. resized() comes last so that it runs with
    // content already set.
    chooser = new QuantisationChooserComponent (list, mode);
    chooser->refresh();
    addAndMakeVisible (chooser);
    content = chooser;
    resized();
}

//==============================================================================
QuantisationChooserHolder::QuantisationChooserComponent::QuantisationChooserComponent (const SelectableList& list, int m)
    : mode (m)
{
    // These are plain pointers that do not keep the objects alive, so refresh() and
    // applyChosenName() test each one with isAlive before using it.
    for (auto* s : list)
        selected.add (s);

    // keyPressed() depends on this: a component without keyboard focus gets no cursor keys.
    setWantsKeyboardFocus (true);
    setRepaintsOnMouseActivity (true);
}

void QuantisationChooserHolder::QuantisationChooserComponent::refresh()
{
    juce::String result = TRANS("(none)");
    // Tells the first usable object from the later ones. The text can't do that, because result
    // starts as "(none)" and an object may have an empty text of its own.
    bool seen = false;

    for (auto* s : selected)
    {
        if (! Selectable::isAlive (s))
            continue;

        juce::String text;

        if (auto* clip = dynamic_cast<MidiClip*> (s))
        {
            if (mode == quantiseMode)
            {
                // An index outside the known types gives an empty text, which ends up shown as
                // "(none)".
                const int index = clip->getQuantisation().typeIndex;
                text = juce::isPositiveAndBelow (index, QuantisationType::numTypes)
                         ? QuantisationType::getTypeNames (true)[index] : juce::String();
            }
            else
            {
                text = clip->getGrooveTemplate();
            }
        }
        else if (auto* channel = dynamic_cast<StepClip::Channel*> (s))
        {
            text = mode == grooveMode ? channel->groove.get() : juce::String();
        }
        else
        {
            continue;
        }

        // The first object sets the text and each later one is compared with it. Grooves "A", "A",
        // "B" give "(Mixed)", and a further "A" keeps it, since "A" differs from "(Mixed)" too.
        if (! seen)
            result = text;
        else if (text != result)
            result = "(" + TRANS("Mixed") + ")";

        seen = true;
    }

    // Done after the loop so that an empty text still counts as a value of its own: one clip
    // without a groove and one with "A" are mixed, while two without show "(none)".
    if (result.isEmpty())
        result = TRANS("(none)");

    if (result != shownText)
    {
        shownText = result;
        repaint();
    }
}

// Both the menu and the cursor keys write through here. In quantise mode the text has to be the
// untranslated type name, because it goes straight to setType().
void QuantisationChooserHolder::QuantisationChooserComponent::applyChosenName (const juce::String& text)
{
    for (auto* s : selected)
    {
        if (! Selectable::isAlive (s))
            continue;

        if (auto* clip = dynamic_cast<MidiClip*> (s))
        {
            if (mode == grooveMode)
            {
                setGrooveOf (*clip, text);
                continue;
            }

            clip->edit.restartUndoTransactionTimer();
            // Works on a copy of the clip's setting and replaces just the type, so the rest of the
            // setting goes back to the clip with it.
            QuantisationType q (clip->getQuantisation());

            if (q.getType() != text)
                q.setType (text);

            clip->setQuantisation (q);

            if (q.getAmount() == 0.0f)
                BubbleController::showBubbleMessage (TRANS("This quantisation won't seem to have any effect because the amount is set to 0%"),
                                                     this);
        }
        else if (auto* channel = dynamic_cast<StepClip::Channel*> (s))
        {
            auto& edit = channel->clip.edit;
            edit.restartUndoTransactionTimer();

            if (channel->groove.get() != text)
                channel->groove.setValue (text, &edit.getUndoManager());

            channel->changed();
        }
    }

    // Reads the result back from the objects instead of trusting the text passed in, which may be
    // empty or untranslated.
    refresh();
}

// The result ids must not overlap: 1 is "None", quantisation types start at 11, templates at 100,
// and 999 opens the editor. A result that matches no branch writes nothing.
void QuantisationChooserHolder::QuantisationChooserComponent::mouseDown (const juce::MouseEvent&)
{
    // The menu drops from the row itself; the panel may rebuild its rows while it shows.
    juce::Component::SafePointer<QuantisationChooserComponent> self (this);
    juce::PopupMenu m;
    addItemWithShortcut (m, TRANS("None"), 1, 0, nullptr, true, {}, shownText == "(none)" || shownText == TRANS("(none)"));
    m.addSeparator();

    if (mode == quantiseMode)
    {
        const auto names = QuantisationType::getTypeNames (false);

        // Type 0 gets no item here, as "None" stands in for it. Type 3 gets id 13, and 13 - 10
        // leads back to 3 below.
        for (int i = 1; i < QuantisationType::numTypes; ++i)
            addItemWithShortcut (m, names[i], i + 10, 0, nullptr, true, {}, names[i] == shownText);

        const int r = UIInteraction::showPopupMenu (m, juce::PopupMenu::Options().withTargetComponent (this));

        // Has to come before any use of a member, since the row may have been deleted while the
        // menu was open.
        if (self == nullptr)
            return;

        if (r == 1)
            applyChosenName ("(none)");
        else if (r >= 11 && r <= 22)
            applyChosenName (QuantisationType::getTypeName (r - 10));

        return;
    }

    const auto names = grooveTemplateNames();

    for (int i = 0; i < names.size(); ++i)
        addItemWithShortcut (m, names[i], 100 + i, 0, nullptr, true, {}, names[i] == shownText);

    // Ids were given before sorting, so 100 + i still means position i in names wherever the item
    // lands. The editor item is added afterwards and so stays at the bottom.
    sortMenuItems (m);
    m.addSeparator();
    addItemWithShortcut (m, TRANS("Edit groove templates") + "...", 999, 0, nullptr);

    const int r = UIInteraction::showPopupMenu (m, juce::PopupMenu::Options().withTargetComponent (this));

    if (self == nullptr)
        return;

    if (r == 999)
        GrooveTemplateEditor::show();
    else if (r == 1)
        applyChosenName ({});
    else if (r >= 100 && r != 999)
        applyChosenName (grooveTemplateNames()[r - 100]);   // empty when the template went meanwhile
}

// Steps through the choices without opening the menu. Keys other than home, end, up and down
// return false, which leaves them to the parent components.
bool QuantisationChooserHolder::QuantisationChooserComponent::keyPressed (const juce::KeyPress& key)
{
    const auto list = mode == grooveMode ? grooveTemplateNames() : QuantisationType::getTypeNames (true);
    // This is -1 when the shown text is not in the list, as with "(Mixed)": down then gives 0, and
    // up gives -2, which is clamped to 0.
    const int current = list.indexOf (shownText);
    int index;

    if (key == juce::KeyPress::homeKey)             index = 0;
    else if (key == juce::KeyPress::downKey)        index = current + 1;
    else if (key == juce::KeyPress::upKey)          index = current - 1;
    else if (key == juce::KeyPress::endKey)         index = 99999;
    else                                            return false;

    // With five entries, down on the last gives 5 and comes back to 4, so the choice stops at the
    // ends instead of wrapping. The inner max keeps the upper limit at 0 for an empty list.
    index = juce::jlimit (0, std::max (0, list.size() - 1), index);
    const auto chosen = list[index];

    if (chosen != shownText)
    {
        // The list holds translated type names: the clips store the untranslated ones.
        if (mode == quantiseMode)
            applyChosenName (QuantisationType::getTypeName (index));
        else
            applyChosenName (chosen);
    }

    // The key counts as used even when the choice stayed the same, so pressing down at the end of
    // the list does not reach the parent.
    return true;
}

void QuantisationChooserHolder::QuantisationChooserComponent::paint (juce::Graphics& g)
{
    g.setColour (schemeColours.schemeTextColour);
    // The text height follows the row, 14 for a height of 25. The lower limit keeps the font
    // height above zero while the row has no size yet.
    g.setFont (juce::Font (juce::jlimit (0.1f, 10000.0f, (float) getHeight() * 0.56f)).withHorizontalScale (0.94f));
    g.drawText (shownText, 4, 0, std::max (0, getWidth() - 8), getHeight(), juce::Justification::centred, true);
}
