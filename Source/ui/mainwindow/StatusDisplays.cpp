// The retrospective-record button and the rollover help line of a main window.

#include "StatusDisplays.h"
#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../PredefinedGraphics.h"
#include "../widgets/HelpTextMarkup.h"
#include "../widgets/MousePointer.h"
#include "../widgets/PopupHelp.h"
#include "../../misc/Mods.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace
{
    // Implements three small displays that each keep their own state and reach the edit, the
    // settings or the pop-up help through calls. The record button either captures into the active
    // edit or stores a new buffer length and passes it to the live inputs. The marker display
    // gathers digits in keyPressed, and a timer, Return or another key empties it again through
    // clear. The help line polls the component under the mouse from a timer, keeps what it found
    // last time, and compares the two to decide whether to repaint and whether to show or take
    // down pop-up help.
    const char* const retrospectiveSetting = "retrospectiveRecord";
    constexpr int defaultBufferSeconds = 30;
    constexpr int firstBufferItemId = 1000, lastBufferItemId = 1999;

    // Tints a colour with the scheme's light colour. The button uses alpha 0x28 (40 of 255, about
    // 16%) under the mouse and 0x51 (81 of 255, about 32%) while pressed.
    juce::Colour overlaid (juce::Colour base, juce::uint8 alpha)
    {
        const auto top = schemeColours.light.withAlpha (alpha);
        return base.isTransparent() ? top : base.overlaidWith (top);
    }
}

//==============================================================================
juce::Rectangle<float> getStatusGaugeSquare (int width, int height)
{
    // Integer halving keeps the square on whole pixels. For 20 by 11, w is 18 and h is 9, so r is
    // 4 and the square is 8 wide at (6, 1). The clamp to 0 gives an empty square for sizes below
    // 2.
    const int w = juce::jmax (0, width - 2), h = juce::jmax (0, height - 2);
    const int r = juce::jmin (w / 2, h / 2);
    return juce::Rectangle<int> (w / 2 + 1 - r, h / 2 + 1 - r, 2 * r, 2 * r).toFloat();
}

//==============================================================================
RetrospectiveDisplay::RetrospectiveDisplay()
    : juce::ShapeButton ("Retrospective record", juce::Colours::grey, juce::Colours::grey, juce::Colours::grey)
{
    setOutline (juce::Colours::transparentBlack, 1.0f);
    setBorderSize (juce::BorderSize<int> (1));
    setShape (PredefinedGraphics::getInstance().retrospectiveRecord, false, true, false);
    setTooltip (TRANS("Creates clips from previously captured audio and MIDI input"));
    // Replaces the grey passed to the base constructor with the scheme's colours; the same call
    // refreshes them whenever the look and feel changes.
    lookAndFeelChanged();
}

juce::Colour RetrospectiveDisplay::getDimTextColour()
{
    return schemeColours.contrastOnContainerColour.withAlpha (0.5f);
}

void RetrospectiveDisplay::lookAndFeelChanged()
{
    juce::ShapeButton::lookAndFeelChanged();
    const auto normal = getDimTextColour();
    setColours (normal, overlaid (normal, 0x28), overlaid (normal, 0x51));
}

const std::vector<RetrospectiveDisplay::BufferLength>& RetrospectiveDisplay::getBufferLengths()
{
    // Each item id is 1000 plus the seconds, which clicked relies on to turn a menu result back
    // into a length. A new entry must keep to that and stay within 1000 to 1999. "Disabled" thus
    // gets 1000 and not 0, the id JUCE keeps for a menu closed without a choice.
    static const std::vector<BufferLength> lengths {
        { "Disabled",          1000, 0 },
        { "30 second buffer",  1030, 30 },
        { "1 minute buffer",   1060, 60 },
        { "2 minute buffer",   1120, 120 },
        { "5 minute buffer",   1300, 300 },
        { "10 minute buffer",  1600, 600 },
    };

    return lengths;
}

int RetrospectiveDisplay::getCurrentBufferSeconds()
{
    return UserSettings::getInstance().getInt (retrospectiveSetting, defaultBufferSeconds);
}

juce::PopupMenu RetrospectiveDisplay::createBufferMenu()
{
    const auto current = getCurrentBufferSeconds();
    juce::PopupMenu menu;

    // The tick depends on an exact match, so a stored length that is not in the list, say 45,
    // leaves every entry unticked.
    for (const auto& length : getBufferLengths())
        menu.addItem (length.itemId, TRANS(length.text), true, length.seconds == current);

    return menu;
}

void RetrospectiveDisplay::setBufferSeconds (int seconds, quorvelle_engine::Edit* edit)
{
    CRASH_TRACER;
    // Stored before the edit is looked at, so the choice is kept even when there is no edit or no
    // playback context to apply it to.
    UserSettings::getInstance().setString (retrospectiveSetting, juce::String (seconds));

    if (edit == nullptr)
        return;

    auto* context = quorvelle_engine::getPlaybackContext (*edit);

    if (context == nullptr)
        return;

    auto setLengths = [context, seconds]
    {
        // The length is set on the owner of each input instance, not on the instance itself. A
        // length of 0, the "Disabled" entry, goes the same way as the others.
        for (auto* list : { &context->waveInputs, &context->midiInputs })
            for (auto* instance : *list)
                instance->owner.setRetrospectiveLength ((double) seconds);
    };

    // The audio thread writes the inputs' buffers while it holds this lock; without a
    // device manager no audio thread runs.
    if (auto* devices = quorvelle_engine::DeviceManager::getInstanceIfExists())
    {
        const juce::ScopedLock sl (devices->contextLock);
        setLengths();
    }
    else
    {
        setLengths();
    }
}

void RetrospectiveDisplay::recordFromCapturedInput (quorvelle_engine::Edit* edit)
{
    CRASH_TRACER;

    if (edit == nullptr)
        return;

    if (auto* transport = edit->getTransport())
    {
        const auto error = quorvelle_engine::TransportControl::retrospectiveRecord (*transport);

        if (error.isNotEmpty())
            showBubbleMessageError (error);
    }
}

void RetrospectiveDisplay::clicked (const juce::ModifierKeys& modifiers)
{
    if (! modifiers.isPopupMenu())
    {
        recordFromCapturedInput (getActiveEdit());
        return;
    }

    // The button may be deleted while the menu is open, for example when its window closes, so it
    // is watched and checked before the result is used.
    juce::Component::SafePointer<RetrospectiveDisplay> safeThis (this);
    const auto result = UIInteraction::showPopupMenu (createBufferMenu(),
                                                      juce::PopupMenu::Options().withTargetComponent (this));

    // Choosing "2 minute buffer" returns 1120, which becomes 120 seconds. A result of 0 lies
    // outside the range and changes nothing. The active edit is fetched only now, as it may have
    // changed while the menu was up.
    if (safeThis != nullptr && result >= firstBufferItemId && result <= lastBufferItemId)
        setBufferSeconds (result - firstBufferItemId, getActiveEdit());
}

//==============================================================================
MarkerKeyDisplay::MarkerKeyDisplay()
{
    setInterceptsMouseClicks (false, false);
}

MarkerKeyDisplay::~MarkerKeyDisplay() = default;

bool MarkerKeyDisplay::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto c = key.getTextCharacter();

    // Digits with Command or Alt held are not part of a number: they fall through to the end,
    // which clears the display and lets the key go on.
    if (c >= '0' && c <= '9' && ! key.getModifiers().isCommandDown() && ! key.getModifiers().isAltDown())
    {
        // The jmax turns the idle value -1 into 0 before the first digit. The remainder keeps the
        // last three digits: after 1, 2, 3 a further 4 gives 1234 % 1000 = 234.
        markerNumber = (juce::jmax (0, markerNumber) * 10 + (int) (c - '0')) % 1000;
        repaint();
        // Restarts the countdown at each digit, so the time limit runs from the last one typed.
        startTimer (timeoutMs);
        return true;
    }

    if (key.getKeyCode() == juce::KeyPress::returnKey)
    {
        auto* view = getShownView != nullptr ? getShownView() : nullptr;

        if (view == nullptr)
        {
            clear();
            return false;
        }

        // Copied first because clear sets the member back to -1.
        const int number = markerNumber;
        clear();
        quorvelle_engine::MarkerManager (view->edit).handleMarkerKey (number, Mods::isCommand (key.getModifiers()),
                                                                      key.getModifiers().isAltDown(), *view);
        return true;
    }

    clear();
    return false;
}

void MarkerKeyDisplay::clear()
{
    // JUCE timers repeat, so stopping it here makes the timeout fire once per number.
    stopTimer();

    // 0 is a valid typed number; only negative values mean that nothing is shown. Skipping the
    // idle case saves a repaint for every ordinary key press.
    if (markerNumber >= 0)
    {
        markerNumber = -1;
        repaint();
    }
}

void MarkerKeyDisplay::timerCallback()
{
    clear();
}

void MarkerKeyDisplay::paint (juce::Graphics& g)
{
    if (markerNumber < 0)
        return;

    auto* view = getShownView != nullptr ? getShownView() : nullptr;

    if (view == nullptr)
        return;

    // Looked up at each paint, so the colour follows the edit shown at that moment and not the one
    // shown when the digits were typed.
    const bool exists = quorvelle_engine::MarkerManager (view->edit).getMarkerByID (markerNumber) != nullptr;
    g.fillAll (exists ? schemeColours.green : schemeColours.red);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font ((float) getHeight() * 0.65f, juce::Font::bold));
    g.drawText (juce::String (markerNumber), getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
RolloverHelpDisplay::RolloverHelpDisplay()
    : lastPointerPosition (MousePointer::get().getScreenPosition())
{
    setInterceptsMouseClicks (false, false);
    lookAndFeelChanged();
    // Runs for the component's whole life; timerCallback skips the work while the display is not
    // showing.
    startTimer (intervalMs);
}

RolloverHelpDisplay::~RolloverHelpDisplay()
{
    stopTimer();
}

juce::String RolloverHelpDisplay::getHelpKey (const juce::String& tooltip)
{
    if (! tooltip.containsChar ('$'))
        return {};

    // For the tooltip "Mute$ mute-key $more" this gives "mute-key", and getVisibleText gives
    // "Mute".
    return tooltip.fromFirstOccurrenceOf ("$", false, false)
                  .upToFirstOccurrenceOf ("$", false, false)
                  .trim();
}

juce::String RolloverHelpDisplay::getVisibleText (const juce::String& tooltip)
{
    return tooltip.upToFirstOccurrenceOf ("$", false, false);
}

void RolloverHelpDisplay::timerCallback()
{
    if (isShowing())
        update();
}

void RolloverHelpDisplay::update()
{
    // The component under the mouse and up to three of its parents; with no tooltip
    // among them, the fourth in that walk stands as the one looked at.
    auto* c = MousePointer::get().getComponentUnderMouse();
    juce::String text;

    // The walk stops at the first component with a non-empty tooltip. The test for depth 3 comes
    // before the step to the parent, so c still points at the fourth component and not at its
    // parent.
    for (int depth = 0; depth < 4 && c != nullptr; ++depth)
    {
        if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
            text = client->getTooltip();

        if (text.isNotEmpty() || depth == 3)
            break;

        c = c->getParentComponent();
    }

    // Compared before the stored values are overwritten. The text counts as well as the component,
    // since one control can change its tooltip while the mouse stays on it.
    const bool changed = c != lastComponent.getComponent() || text != helpText;
    lastComponent = c;

    if (text != helpText)
    {
        helpText = text;
        repaint();
    }

    const auto position = MousePointer::get().getScreenPosition();
    const bool moved = position != lastPointerPosition;
    lastPointerPosition = position;

    auto& popupHelp = PopupHelp::getInstance();

    if (moved && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        // The flag catches a control that appeared while the pointer was at rest: that earlier
        // look already used up "changed", so the first movement afterwards must ask for help
        // because the flag is still false.
        if (changed || ! helpAskedForControl)
        {
            helpAskedForControl = true;
            // With pop-up help switched off the key is empty, but the call is still made and the
            // flag still set.
            const auto key = popupHelp.isPopupHelpEnabled() ? getHelpKey (text) : juce::String();
            popupHelp.showHelpForKey (key, c, false);
        }
    }
    else if (changed && helpAskedForControl)
    {
        // Clearing the flag lets the next movement ask again, and also stops this branch from
        // repeating while the pointer rests.
        helpAskedForControl = false;
        popupHelp.showHelpForKey ({}, nullptr, false);
    }
}

void RolloverHelpDisplay::lookAndFeelChanged()
{
    juce::Component::lookAndFeelChanged();

    auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
    // With no look-and-feel instances made yet, the default typeface is assumed, which gets the
    // larger size of 14.4 instead of 12.
    const bool builtInTypeface = instances == nullptr || instances->isUsingDefaultTypeface();
    font = juce::Font (builtInTypeface ? 14.4f : 12.0f, juce::Font::italic);
    repaint();
}

void RolloverHelpDisplay::paint (juce::Graphics& g)
{
    const auto shown = convertHelpTextForPlatform (getVisibleText (helpText));

    if (shown.isEmpty())
        return;

    juce::GlyphArrangement glyphs;
    // The text has 4 pixels free at each side, may wrap onto two lines and may be squeezed to 90%
    // of its width before it is cut short.
    glyphs.addFittedText (font, shown, 4.0f, 0.0f, (float) getWidth() - 8.0f, (float) getHeight(),
                          juce::Justification::centredRight, 2, 0.9f);

    // Only the area behind the text is filled, grown by 4 pixels at the sides and 2 above and
    // below, so whatever lies under the rest of the component stays visible.
    auto box = glyphs.getBoundingBox (0, -1, true).expanded (4.0f, 2.0f);
    box.setSize (juce::jmax (0.0f, box.getWidth()), juce::jmax (0.0f, box.getHeight()));

    g.setColour (schemeColours.tabBarBackground);
    g.fillRect (box);

    g.setColour (schemeColours.tabBarBackground.contrasting (0.8f));
    glyphs.draw (g);
}
