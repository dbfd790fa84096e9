// The preview area under the search pane's results.
#include "PreviewComponent.h"
#include "Thumbnail.h"
#include "../EditSidePanel.h"
#include "../TrackComponentHolder.h"
#include "../TrackComponent.h"
#include "../trackitems/WarningComponent.h"
#include "../../ColourScheme.h"
#include "../../LookAndFeelInstances.h"
#include "../../PredefinedGraphics.h"
#include "../../PreviewManager.h"
#include "../../PreviewVolume.h"
#include "../../QuorvelleLookAndFeelMethods.h"
#include "../../mainwindow/EditTab.h"
#include "../../mainwindow/MainWindow.h"
#include "../../mainwindow/MainWindowContent.h"
#include "../../mainwindow/WindowManager.h"
#include "../../transport/TransportComponent.h"
#include "../../widgets/LevelMeterComponent.h"
#include "../../widgets/MenuHelpers.h"
#include "../../widgets/SmallWidgets.h"
#include "../../../misc/QuorvelleApp.h"
#include "../../../projects/PresetOperations.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_LevelMeterFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_ReferenceCountedValueTree.h>

using namespace quorvelle_engine;

namespace
{
    /** The opaque text colour of the preview's information. */
    juce::Colour getPreviewInfoTextColour()
    {
        // The text colour may be translucent, so it is blended over the background first and the
        // alpha then forced to 1.
        return schemeColours.containerBackground.overlaidWith (schemeColours.schemeTextColour).withAlpha (1.0f);
    }

    /** Cuts a strip of at most n pixels, never more than is left. */
    juce::Rectangle<int> takeRight (juce::Rectangle<int>& r, int n)    { return r.removeFromRight (std::min (n, r.getWidth())); }
    juce::Rectangle<int> takeLeft (juce::Rectangle<int>& r, int n)     { return r.removeFromLeft (std::min (n, r.getWidth())); }
    juce::Rectangle<int> takeBottom (juce::Rectangle<int>& r, int n)   { return r.removeFromBottom (std::min (n, r.getHeight())); }

    /** A menu icon of the path, in the text colour. */
    /** A menu item's own copy of one of the shared icons (none when it is missing). */
    std::unique_ptr<juce::Drawable> copyOf (const std::unique_ptr<juce::Drawable>& icon)
    {
        return icon != nullptr ? icon->createCopy() : nullptr;
    }

    // getTrackContentForItem() and PresetThumbnail::refresh() both rest on this test, so that the
    // blocks drawn and the plug-ins loaded agree. An invalid tree has no type and gives false,
    // which lets callers pass the first child of an empty item.
    bool isPluginOrRack (const juce::ValueTree& t)
    {
        return t.hasType (ModelIds::FILTER) || t.hasType (ModelIds::RACKFILTER);
    }
}

//==============================================================================
PreviewComponent::PreviewComponent (FilePreviewSet& s)  : filePreviewSet (s) {}

PreviewComponent::~PreviewComponent()
{
    presetPreview.reset();
    audioPreview.reset();
}

// Keeps at most one of the two previews: showing one kind destroys the other, along with its
// player or its preview edit. An item of another kind, an invalid one included, clears the preview
// that exists but keeps the component for the next item.
void PreviewComponent::setPreviewItem (const juce::ValueTree& item)
{
    if (item.hasType (ModelIds::LOOP))
    {
        presetPreview.reset();

        if (audioPreview == nullptr)
        {
            audioPreview = std::make_unique<AudioPreview> (filePreviewSet, sidePanelIndex);
            addAndMakeVisible (*audioPreview);
        }

        const auto path = item[ModelIds::path].toString();

        // juce::File expects an absolute path, so the text is checked before a File is made from
        // it. A path that is empty, relative or not found leaves the audio preview with the file
        // it had.
        if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).exists())
            audioPreview->setFile (juce::File (path));
    }
    else if (item.hasType (ModelIds::PRESET) || item.hasType (ModelIds::PLUGIN))
    {
        audioPreview.reset();

        if (presetPreview == nullptr)
        {
            presetPreview = std::make_unique<PresetPreview> (sidePanelIndex);
            addAndMakeVisible (*presetPreview);
        }

        // ValueTree compares by identity, so choosing the same item again neither rebuilds the
        // preview edit nor applies the preset a second time. An equal copy counts as a new item.
        if (presetPreview->item != item)
        {
            presetPreview->item = item;
            presetPreview->updatePreview (true);
            presetPreview->updateDescription();

            if (presetPreview->thumbnail.item != item)
            {
                presetPreview->thumbnail.item = item;
                presetPreview->thumbnail.refresh();
            }
        }
    }
    else
    {
        if (audioPreview != nullptr)
            audioPreview->setFile ({});

        if (presetPreview != nullptr && presetPreview->item.isValid())
        {
            presetPreview->item = {};
            presetPreview->updatePreview (true);
            presetPreview->updateDescription();
            presetPreview->thumbnail.item = {};
            presetPreview->thumbnail.refresh();
        }
    }

    // A preview made just now has no bounds yet, and would stay without a size until this
    // component itself is resized.
    resized();
}

void PreviewComponent::resized()
{
    for (auto* c : getChildren())
        c->setBounds (getLocalBounds());
}

//==============================================================================
PreviewComponent::AudioPreview::AudioPreview (FilePreviewSet& s, int sidePanelIndex)
    : filePreviewSet (&s),
      playButton ({}, createGlyphPath (0xf04b), 3, "Plays the selected file$browserplay", 0.5f),
      stopButton ({}, createGlyphPath (0xf04d), 3, "Stops playback of the selected file", 0.5f),
      optionsButton ({}, createGlyphPath (0xf0c9), 3, "Shows preview playback options", 0.5f)
{
    for (auto* l : { &firstLineLabel, &secondLineLabel })
    {
        l->setFont (12.0f);
        addAndMakeVisible (*l);
    }

    addAndMakeVisible (playButton);
    addChildComponent (stopButton);
    addAndMakeVisible (optionsButton);

    PreviewVolume::getInstance();
    volumeControl = PreviewVolComp::create (sidePanelIndex);
    addAndMakeVisible (*volumeControl);
    meterFrame = std::make_unique<FramedComponent>();
    addAndMakeVisible (*meterFrame);

    for (auto* b : { &playButton, &stopButton, &optionsButton })
        b->addListener (this);

    autoPlay = UserSettings::getInstance().getBool ("audioFileListAutoPlay", true);
    loopPlay = UserSettings::getInstance().getBool ("audioFileListLoopPlay", true);

    player = std::make_unique<FilePreviewPlayer>();
    player->addChangeListener (this);
    // No file is loaded yet, so this shows the play button and hides the stop button, by the same
    // rule as later change messages.
    changeListenerCallback (player.get());
    playButton.setEnabled (false);

    // The thumbnail takes the player by reference, so the player has to exist first and be
    // destroyed after it.
    thumbnail = std::make_unique<Thumbnail> (*player);
    addAndMakeVisible (*thumbnail);

    filePreviewSet->addCallback (this);
    lookAndFeelChanged();
}

// Callbacks, the timer and the listener go first, so that none of them reaches an object that is
// half taken down. After that the meter frame goes before the meter it shows, and the thumbnail
// before the player it refers to.
PreviewComponent::AudioPreview::~AudioPreview()
{
    filePreviewSet->removeCallback (this);
    stopTimer (endCheckTimer);
    player->removeChangeListener (this);
    meterFrame.reset();
    outputMeter.reset();
    volumeControl.reset();
    thumbnail.reset();
    player.reset();
}

void PreviewComponent::AudioPreview::lookAndFeelChanged()
{
    for (auto* l : { &firstLineLabel, &secondLineLabel })
        l->setColour (juce::Label::textColourId, getPreviewInfoTextColour());

    if (outputMeter != nullptr)
        outputMeter->backgroundColour = schemeColours.meterBackgroundColour;
}

// Cuts the space from the edges inwards: meter and volume at the right, each 21 wide, then a
// button row 20 high at the bottom, and the two labels share what is left. The take functions cut
// no more than there is, so a tiny panel gives empty rectangles, not negative ones. The stop
// button lies exactly over the play button, since just one of them is shown at a time.
void PreviewComponent::AudioPreview::resized()
{
    auto r = getLocalBounds();
    meterFrame->setBounds (takeRight (r, 21));
    takeRight (r, 2);
    volumeControl->setBounds (takeRight (r, 21));
    takeRight (r, 2);

    auto row = takeBottom (r, 20);
    playButton.setBounds (takeLeft (row, 20).withHeight (std::min (20, row.getHeight())));
    takeLeft (row, 2);
    optionsButton.setBounds (takeLeft (row, 20));
    stopButton.setBounds (playButton.getBounds());
    takeLeft (row, 2);
    thumbnail->setBounds (row);

    firstLineLabel.setBounds (takeLeft (r, r.getWidth() / 2));
    secondLineLabel.setBounds (r);

    // A preview that is no longer on screen stops.
    if (! isShowing())
        player->unloadFile();
}

void PreviewComponent::AudioPreview::setFile (const juce::File& f)
{
    file = f == juce::File() ? AudioFile() : AudioFile (f);

    const auto lines = juce::StringArray::fromLines (file.isNull() ? juce::String() : file.getInfo().getDescription());
    // A StringArray gives an empty string for an index past its end, so a description of one line,
    // or none, blanks the labels that have no text.
    firstLineLabel.setText (lines[0], juce::dontSendNotification);
    secondLineLabel.setText (lines[1], juce::dontSendNotification);
    thumbnail->setFile (file);

    if (autoPlay)
        startPlaying();
    else
        updatePlayButton();
}

void PreviewComponent::AudioPreview::updatePlayButton()
{
    // A file without a positive sample rate counts as unplayable. startPlaying() makes the same
    // test, so the two have to change together.
    playButton.setEnabled (! file.isNull() && file.getInfo().sampleRate > 0.0);
}

// Does nothing unless the component is on screen, sits in a main window and has a playable file.
// The main window supplies the current edit that goes to the player. The meter is built from the
// player's playback context, so loadFile() has to come before it.
void PreviewComponent::AudioPreview::startPlaying()
{
    auto* main = MainWindow::findFor (this);

    if (! isShowing() || main == nullptr || file.isNull() || file.getInfo().sampleRate <= 0.0)
        return;

    player->loadFile (file.file, loopPlay, main->getContent().getCurrentEdit(), volumeControl->previewIndex);
    updatePlayButton();

    if (UserSettings::getInstance().getBool ("retriggerPreview", false))
        filePreviewSet->retriggerPlayingPreviews();

    // Polls ten times a second, through timerCallback() and checkForEnd(), to unload the file once
    // it has played out. Starting a timer that already runs just sets its interval again.
    startTimer (endCheckTimer, 100);

    if (player->edit != nullptr && player->transport != nullptr)
    {
        if (auto* context = player->transport->playbackContext.get())
        {
            outputMeter = std::make_unique<LevelMeterComponent> (context->levelMeasurer, TRANS("Preview output levels"), true);
            outputMeter->backgroundColour = schemeColours.meterBackgroundColour;
            meterFrame->setContentComponent (outputMeter.get(), 2, 0);
        }
    }

    // The preview set becomes the selection only in a layout with at least two side panels. Each
    // link may be missing, for example when this pane is not inside an edit tab.
    if (auto* tab = findParentComponentOfClass<EditTab>())
        if (tab->getViewState() != nullptr && tab->getViewState()->sidePanelsCount.get() >= 2)
            if (auto* selection = tab->getSelectionManager())
                selection->select (filePreviewSet, false);
}

void PreviewComponent::AudioPreview::startPreview()
{
    if (isShowing())
        startPlaying();
}

void PreviewComponent::AudioPreview::stopPreview()
{
    player->unloadFile();
    updatePlayButton();
}

bool PreviewComponent::AudioPreview::isPreviewPlaying()
{
    return player->isPlaying();
}

void PreviewComponent::AudioPreview::buttonClicked (juce::Button* b)
{
    if (dynamic_cast<StandardButton*> (b) == nullptr || ! b->isEnabled())
        return;

    if (b == &playButton)
    {
        startPlaying();
    }
    else if (b == &stopButton)
    {
        player->unloadFile();
        stopTimer (endCheckTimer);
    }
    else if (b == &optionsButton)
    {
        juce::PopupMenu m;
        addItemWithShortcut (m, TRANS("Play all"), 1, 0, nullptr);
        addItemWithShortcut (m, TRANS("Stop all"), 2, 0, nullptr);
        m.addSeparator();
        addItemWithShortcut (m, TRANS("Re-trigger on play"), 3, 0, nullptr, true, {},
                             UserSettings::getInstance().getBool ("retriggerPreview", false));
        m.addSeparator();
        addItemWithShortcut (m, TRANS("Auto-play"), 4, 0, nullptr, true, {}, autoPlay);
        addItemWithShortcut (m, TRANS("Loop"), 5, 0, nullptr, true, {}, loopPlay);

        // The ids 1 to 5 given above are the cases of handleOptionsMenuResult(), so the two lists
        // have to change together.
        showMenuWithCallback (m, getOptionsAtButtonUnderMouse(), *this, [this] (int r) { handleOptionsMenuResult (r); });
    }
}

// Switches are stored as "1" and "0" and read back with getBool(). Auto-play and loop are also
// held in fields, which have to flip along with the stored value, because setFile() and
// startPlaying() read the fields. A result that matches no item changes nothing.
void PreviewComponent::AudioPreview::handleOptionsMenuResult (int result)
{
    auto& settings = UserSettings::getInstance();

    switch (result)
    {
        case 1:  filePreviewSet->playAll(); break;
        case 2:  filePreviewSet->stopAll(); break;
        case 3:  settings.setString ("retriggerPreview", settings.getBool ("retriggerPreview", false) ? "0" : "1"); break;

        case 4:
            player->unloadFile();
            autoPlay = ! autoPlay;
            settings.setString ("audioFileListAutoPlay", autoPlay ? "1" : "0");
            break;

        case 5:
            loopPlay = ! loopPlay;
            settings.setString ("audioFileListLoopPlay", loopPlay ? "1" : "0");
            // Makes the file that is already loaded follow the new setting; a later one gets it
            // through loadFile().
            player->setLooping (loopPlay);
            break;

        default:
            break;
    }
}

void PreviewComponent::AudioPreview::checkForEnd()
{
    if (player->hasPlayedToItsEnd())
    {
        playButton.setVisible (true);
        stopButton.setVisible (false);
        stopTimer (endCheckTimer);
        player->unloadFile();
    }
}

void PreviewComponent::AudioPreview::timerCallback (int timerId)
{
    if (timerId == endCheckTimer)
        checkForEnd();
}

void PreviewComponent::AudioPreview::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The state is read from the player and not from the message's sender, which is why the
    // constructor can call this directly.
    const bool loaded = player->edit != nullptr;
    playButton.setVisible (! loaded);
    stopButton.setVisible (loaded);
}

//==============================================================================
PreviewComponent::PresetPreview::PresetPreview (int sidePanelIndex)
    : livePreviewButton (TRANS("Preview"), 3, TRANS("Enables live preview for selected presets")),
      applyButton (TRANS("Apply"), 3, TRANS("Applies the selected preset to the selected track")),
      inputsButton (TRANS("Inputs") + "<p>", 3, TRANS("Sets the inputs to use for previewing the preset")),
      outputsButton (TRANS("Outputs") + "<p>", 3, TRANS("Sets the output to use for previewing the preset"))
{
    inputWarning = std::make_unique<WarningComponent> (juce::String());

    for (auto* b : { &livePreviewButton, &applyButton, &inputsButton, &outputsButton })
    {
        addAndMakeVisible (*b);
        b->addListener (this);
    }

    // Both switches are global properties, so a new preview starts with the state last chosen. The
    // preview edit is not made here but by createPreviewEdit(), when live preview or one of the
    // menus needs it.
    livePreviewButton.setActive ((bool) GlobalFunctions::getProperty ("livePresetPreview", false));
    applyButton.setActive ((bool) GlobalFunctions::getProperty ("applyPreset", false));

    descriptionEditor.setColour (juce::TextEditor::textColourId, getPreviewInfoTextColour());
    descriptionEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00ffffff));
    descriptionEditor.setFont (12.0f);
    descriptionEditor.setReadOnly (true);
    descriptionEditor.setMultiLine (true, true);
    descriptionEditor.setCaretVisible (false);
    addAndMakeVisible (descriptionEditor);

    PreviewVolume::getInstance();
    volumeControl = PreviewVolComp::create (sidePanelIndex);
    addAndMakeVisible (*volumeControl);
    addAndMakeVisible (thumbnail);
    addChildComponent (*inputWarning);
}

PreviewComponent::PresetPreview::~PresetPreview()
{
    // Left to the member destructors, the edit would go without its playback context having been
    // released first.
    freePreviewEdit();
}

void PreviewComponent::PresetPreview::resized()
{
    auto r = getLocalBounds();
    volumeControl->setBounds (takeRight (r, 21));

    // The four buttons share the row by what their captions need, so that "Preview" and
    // its light are not cut short by an equal quarter.
    auto row = takeBottom (r, 18);
    const juce::Array<StandardButton*> buttons { &livePreviewButton, &applyButton, &outputsButton, &inputsButton };
    const auto widths = StandardButton::shareWidth (row.getWidth(), buttons, row.getHeight(), true);

    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (takeLeft (row, widths[i]));

    // Has to follow the loop, since it sits on the top left corner of the Inputs button's new
    // bounds.
    inputWarning->setBounds (inputsButton.getX(), inputsButton.getY(), 16, 16);
    descriptionEditor.setBounds (r.getX(), -3, r.getWidth() / 2, r.getHeight());
    // The thumbnail gets what the halved width leaves over, so an odd width loses no pixel: of
    // 201, the text gets 100 and the thumbnail 101.
    thumbnail.setBounds (r.getX() + r.getWidth() / 2, 0, r.getWidth() - r.getWidth() / 2, r.getHeight());
}

void PreviewComponent::PresetPreview::buttonClicked (juce::Button* b)
{
    if (b == &livePreviewButton)
    {
        // The stored property is the switch itself and the button's state follows it.
        // updateLivePreview (true) then builds a new preview edit, or frees the old one when live
        // preview was turned off.
        const bool on = ! (bool) GlobalFunctions::getProperty ("livePresetPreview", false);
        GlobalFunctions::setProperty ("livePresetPreview", on);
        livePreviewButton.setActive (on);
        updateLivePreview (true);
    }
    else if (b == &applyButton)
    {
        const bool on = ! (bool) GlobalFunctions::getProperty ("applyPreset", false);
        GlobalFunctions::setProperty ("applyPreset", on);
        applyButton.setActive (on);
        updatePreview (true);
    }
    else if (b == &inputsButton)
    {
        showInputsMenu();
    }
    else if (b == &outputsButton)
    {
        showOutputsMenu();
    }
}

// The result is more than a caption: showInputsMenu() stores these names and updatePreviewInputs()
// finds the inputs by them. Forming it in another way would leave stored choices without a match.
// An alias made of spaces counts as none.
juce::String PreviewComponent::PresetPreview::getInputName (const InputDeviceInstance& input)
{
    const auto alias = input.owner.getAlias().trim();
    return alias.isNotEmpty() ? alias : input.owner.getName();
}

// Looks through both lists, because the device itself is asked whether it is MIDI. The pointers
// come from the preview's playback context, so they must not be kept beyond freePreviewEdit().
// Without a context the result is empty.
juce::Array<InputDeviceInstance*> PreviewComponent::PresetPreview::getPreviewMidiInputs() const
{
    juce::Array<InputDeviceInstance*> inputs;

    if (previewTransport == nullptr || previewTransport->playbackContext == nullptr)
        return inputs;

    auto& context = *previewTransport->playbackContext;

    for (auto* list : { &context.waveInputs, &context.midiInputs })
        for (auto* input : *list)
            if (input->owner.isMidi())
                inputs.add (input);

    return inputs;
}

void PreviewComponent::PresetPreview::showInputsMenu()
{
    // The inputs are listed from a playback context, so an edit is needed even while live preview
    // is off. In that case the last line of this method frees it again.
    createPreviewEdit();

    if (previewEdit == nullptr)
        return;

    const auto inputs = getPreviewMidiInputs();
    juce::PopupMenu m;
    LookAndFeelInstances::useTickAndIconLookAndFeel (m);

    for (int i = 0; i < inputs.size(); ++i)
        addItemWithShortcut (m, getInputName (*inputs[i]), i + 1, 0, nullptr, true,
                             copyOf (PredefinedGraphics::getInstance().midiDeviceIcon), inputs[i]->isAttachedToTrack());

    const int result = showMenuAtButtonUnderMouse (m);

    if (result > 0 && result <= inputs.size())
    {
        juce::StringArray names;

        for (int i = 0; i < inputs.size(); ++i)
        {
            // The comparison flips the chosen input and keeps the others. With A attached and B
            // not, choosing B (result 2) gives true for both, and "A|B" is stored; choosing A
            // (result 1) gives false for both, and the stored list is empty.
            const bool ticked = inputs[i]->isAttachedToTrack() != (i == result - 1);

            if (ticked)
                names.add (getInputName (*inputs[i]));
        }

        GlobalFunctions::setProperty ("presetPreviewInputs", names.joinIntoString ("|"));
        updatePreviewInputs();
    }

    updateLivePreview (false);
}

void PreviewComponent::PresetPreview::updatePreviewInputs()
{
    if (previewEdit == nullptr)
        return;

    const auto monitoringText = TRANS("No selected inputs have input monitoring enabled so there will be no audible output");
    juce::String text;
    auto* track = previewEdit->getTracksOfType<AudioTrack>().getFirst();

    if (track == nullptr)
    {
        text = monitoringText;
    }
    else
    {
        // Splits what showInputsMenu() joined with "|". An empty property gives no names, so the
        // track is left without inputs.
        const auto names = juce::StringArray::fromTokens (GlobalFunctions::getProperty ("presetPreviewInputs").toString(), "|", "");
        track->setMaxInputs (names.size());
        // Old assignments go first, or an input that has been unticked would stay on the track.
        track->clearInputDeviceAssignments();

        int matches = 0;
        bool tooMany = false, monitored = false;

        for (auto* input : getPreviewMidiInputs())
        {
            if (! names.contains (getInputName (*input)))
                continue;

            // The fifth match ends the loop before it is assigned, so at most four inputs are
            // used, in slots 0 to 3. The monitoring warning looks at these four alone, and with no
            // match at all it is shown too.
            if (++matches == 5)
            {
                tooMany = true;
                break;
            }

            monitored = monitored || input->owner.endToEnd;
            input->setTargetTrack (track, matches - 1);
            input->setRecordingEnabled (true, true);
        }

        previewEdit->restartPlayback();

        if (tooMany)
            text = TRANS("You can only preview using four inputs at a time, only the first four in this list will be active");

        if (! monitored)
        {
            if (text.isNotEmpty())
                text << "\r\n\r\n";

            text << monitoringText;
        }
    }

    if (text != inputWarning->getMessage())
        inputWarning->setMessage (text);

    inputWarning->setVisible (text.isNotEmpty());
}

void PreviewComponent::PresetPreview::updatePreviewOutput()
{
    // With no stored name the track keeps the output it already has.
    const auto name = GlobalFunctions::getProperty ("previewOutput").toString();

    if (name.isNotEmpty() && previewEdit != nullptr)
        if (auto* track = previewEdit->getTracksOfType<AudioTrack>().getFirst())
            track->getOutput().setOutputFromName (name);
}

void PreviewComponent::PresetPreview::showOutputsMenu()
{
    createPreviewEdit();
    auto* track = previewEdit != nullptr ? previewEdit->getTracksOfType<AudioTrack>().getFirst() : nullptr;

    if (track == nullptr)
        return;

    juce::StringArray names, displayNames;
    juce::BigInteger audioBits, midiBits;
    // The lists run in parallel: names holds what is stored and compared, displayNames what is
    // shown, and the bit at the same index picks the audio icon. A menu id is that index plus 1,
    // since 0 means the menu was dismissed.
    TrackOutput::getPossibleOutputNames ({ track }, names, displayNames, audioBits, midiBits);

    juce::PopupMenu m;
    LookAndFeelInstances::useTickAndIconLookAndFeel (m);

    for (int i = 0; i < names.size(); ++i)
        addItemWithShortcut (m, displayNames[i], i + 1, 0, nullptr, true,
                             copyOf (audioBits[i] ? PredefinedGraphics::getInstance().audioDeviceIcon
                                                  : PredefinedGraphics::getInstance().midiDeviceIcon),
                             track->getOutput().outputsToDevice (names[i], true));

    const int result = showMenuAtButtonUnderMouse (m);

    if (result > 0 && result <= names.size())
    {
        GlobalFunctions::setProperty ("previewOutput", names[result - 1]);
        updatePreviewOutput();
    }
}

void PreviewComponent::PresetPreview::updateDescription()
{
    auto text = item[ModelIds::description].toString();

    // A plug-in with no description is shown as "name, maker", or as the one of the two that is
    // not empty. A preset without a description goes straight to the text below.
    if (text.isEmpty() && item.hasType (ModelIds::PLUGIN))
    {
        text = item[ModelIds::name].toString();
        const auto maker = item[ModelIds::manufacturer].toString();

        if (maker.isNotEmpty())
            text = text.isEmpty() ? maker : text + ", " + maker;
    }

    if (text.isEmpty())
        text = TRANS("No Description");

    descriptionEditor.setText (text, true);
}

// Makes the edit once: while it exists a call changes nothing, so the menus work on the one in
// use. previewTransport has to be set before updatePreviewInputs() runs, because
// getPreviewMidiInputs() reaches the inputs through it and would find none.
void PreviewComponent::PresetPreview::createPreviewEdit()
{
    if (previewEdit != nullptr)
        return;

    previewEdit = Edit::createSingleTrackEdit();
    addPreviewVolumeFilter (*previewEdit, 0);
    previewTransport = &previewEdit->getTransportControl();
    previewEdit->prepareFiltersToPlay();

    // End-to-end monitoring, so that what comes in sounds through the preset.
    auto& viewStateTree = previewEdit->getViewState().state;

    // A missing property counts as on, so this writes only when monitoring has been switched off
    // explicitly.
    if (! (bool) viewStateTree.getProperty (ModelIds::endToEnd, true))
        viewStateTree.setProperty (ModelIds::endToEnd, true, nullptr);

    updatePreviewInputs();
    updatePreviewOutput();
}

// The transport control is reached through the edit, so its context is released while the edit
// still exists. The pointer is cleared as well, or getPreviewMidiInputs() could follow it after
// the edit is gone. Calling this with nothing to free does no harm.
void PreviewComponent::PresetPreview::freePreviewEdit()
{
    if (previewTransport != nullptr)
    {
        previewTransport->releasePlaybackContext();
        previewTransport = nullptr;
    }

    previewEdit.reset();
}

// With live preview off this frees the preview edit, whatever the argument. With it on, true makes
// a new edit and false loads the preset into the one that exists, as showInputsMenu() wants after
// setting up its inputs.
void PreviewComponent::PresetPreview::updateLivePreview (bool rebuild)
{
    if ((bool) GlobalFunctions::getProperty ("livePresetPreview", false))
        updatePreview (rebuild);
    else
        freePreviewEdit();
}

// Brings the different forms of an item to one that createPresetTree() is given. A TRACK as first
// child is used itself; an item that is a FILTER is put into a new TRACK; a rack that stands alone
// goes through createTrackTreeForRack(). Other items that start with a plug-in or rack are
// returned as they are. For the rest the result is invalid, and updatePreview() stops there.
juce::ValueTree PreviewComponent::PresetPreview::getTrackContentForItem (const juce::ValueTree& item)
{
    const auto first = item.getChild (0);

    if (! (first.hasType (ModelIds::TRACK) || isPluginOrRack (first) || isPluginOrRack (item)))
        return {};

    auto content = item;

    if (first.hasType (ModelIds::TRACK))
        content = first;
    else if (first.hasType (ModelIds::RACKFILTER) && item.getNumChildren() == 1)
        content = first;

    if (content.hasType (ModelIds::FILTER))
    {
        juce::ValueTree track (ModelIds::TRACK);
        // A ValueTree can have just one parent, so the new track gets a copy and the item stays
        // where it is.
        track.appendChild (item.createCopy(), nullptr);
        content = track;
    }
    else if (content.hasType (ModelIds::RACKFILTER))
    {
        content = createTrackTreeForRack (content);
    }

    return content;
}

void PreviewComponent::PresetPreview::updatePreview (bool rebuild)
{
    const bool live = (bool) GlobalFunctions::getProperty ("livePresetPreview", false);
    const bool apply = (bool) GlobalFunctions::getProperty ("applyPreset", false);

    if (! live && ! apply)
        return;

    if (rebuild && live)
    {
        freePreviewEdit();
        createPreviewEdit();
    }

    const auto content = getTrackContentForItem (item);

    if (! content.isValid())
        return;

    auto presetTree = createPresetTree (content);

    if (! presetTree.isValid())
        return;

    // Stays null unless the preset is to be applied, so that a live preview alone does not bring
    // the user's edit into extractRackTypes().
    auto* current = apply ? getCurrentEdit() : nullptr;

    if (previewEdit != nullptr)
        extractRackTypes (*previewEdit, current, presetTree);
    else if (current != nullptr)
        extractRackTypes (*current, nullptr, presetTree);

    // Takes the first child off each plug-in of type "rack". This has to come after
    // extractRackTypes(), which would otherwise be given a tree that lacks those children. The
    // preview track and the selected track both receive the tree in this reduced form.
    for (int i = presetTree.getNumChildren(); --i >= 0;)
    {
        auto child = presetTree.getChild (i);

        if (child[ModelIds::type].toString() == "rack" && child.getNumChildren() > 0)
            child.removeChild (0, nullptr);
    }

    if (previewEdit != nullptr)
        if (auto* track = previewEdit->getTracksOfType<AudioTrack>().getFirst())
            track->getFilterList()->addFiltersFromState (presetTree, true, false);

    if (apply)
        applyToSelectedTrack (presetTree);
}

// Works on the first audio track selected in the tab that shows the current edit. Without an app,
// a tab with its view state and selection manager, or such a track, it returns false and changes
// nothing. True means the preset was applied, even when there was no window to show the message.
bool PreviewComponent::PresetPreview::applyToSelectedTrack (juce::ValueTree presetTree)
{
    auto* app = QuorvelleApp::getApp();

    if (app == nullptr)
        return false;

    auto* tab = app->getWindowManager().findEditTabForEdit (getCurrentEdit());

    if (tab == nullptr || tab->getViewState() == nullptr || tab->getSelectionManager() == nullptr)
        return false;

    auto* track = tab->getSelectionManager()->getSelectedObjects().getItemsOfType<AudioTrack>().getFirst();

    if (track == nullptr)
        return false;

    applyPresetToTrack (*track, presetTree);

    // "Preset applied" over the track's row, or over the whole edit window.
    if (auto* window = tab->getStripWindow())
    {
        juce::Rectangle<int> area;

        // The area stays empty when the track has no row. The intersection keeps it inside the
        // window when the row is scrolled partly out of view.
        if (auto* holder = dynamic_cast<TrackComponentHolder*> (window->getTrackList()))
            if (auto* row = holder->getRowFor (track))
                area = window->getLocalArea (row, row->getLocalBounds()).getIntersection (window->getLocalBounds());

        BubbleController::showBubbleMessage (TRANS("Preset applied"), window, area, 2);
    }

    return true;
}

// Name and height are read before the preset's properties overwrite them and are put back
// afterwards, so that applying a preset does not rename the track. For a frozen track 15 is taken
// as the height, then limited to the track's range like other heights.
void PreviewComponent::PresetPreview::applyPresetToTrack (AudioTrack& track, const juce::ValueTree& presetTree)
{
    auto* um = &track.edit.getUndoManager();
    const auto name = track.getName();
    const double height = track.isFrozen (Track::anyFreeze) ? 15.0
                                                            : juce::jlimit (track.minimumHeight, track.maximumHeight, track.height.get());

    static const juce::Identifier trackTypes[] = { ModelIds::TRACK, ModelIds::FOLDERTRACK, ModelIds::AUTOMATIONTRACK,
                                                   ModelIds::MARKERTRACK, ModelIds::TEMPOTRACK };

    // Only a tree of a track type carries track properties. With another type this part is skipped
    // and just the plug-ins are added below.
    if (std::any_of (std::begin (trackTypes), std::end (trackTypes), [&] (auto& t) { return presetTree.hasType (t); }))
    {
        // The track keeps what makes it this track: its id and its media id.
        for (int i = track.state.getNumProperties(); --i >= 0;)
        {
            const auto p = track.state.getPropertyName (i);

            // Removing a property shifts those after it, which is why the loop runs backwards.
            // Properties that the preset does not have are removed, so that no setting of the old
            // state mixes with the new one.
            if (p != ModelIds::id && p != ModelIds::mediaId && ! presetTree.hasProperty (p))
                track.state.removeProperty (p, um);
        }

        for (int i = 0; i < presetTree.getNumProperties(); ++i)
        {
            const auto p = presetTree.getPropertyName (i);

            if (p != ModelIds::id && p != ModelIds::mediaId)
                track.state.setProperty (p, presetTree[p], um);
        }
    }

    track.setName (name);
    const double h = juce::jlimit (track.minimumHeight, track.maximumHeight, height);

    if (h != track.height.get())
        track.height.setValue (h, um);

    auto* list = track.getFilterList();
    list->addFiltersFromState (presetTree, true, false);

    list->ensureVolumeAndLevelMeter();
}

//==============================================================================
PreviewComponent::PresetPreview::PresetThumbnail::PresetThumbnail()
{
    blockShape.setUsingNonZeroWinding (true);
}

// Takes the blocks from the track inside the item when there is one, else from the item itself,
// the preference that getTrackContentForItem() also has. Children that are neither plug-ins nor
// racks are skipped, and an invalid item leaves no blocks.
void PreviewComponent::PresetPreview::PresetThumbnail::refresh()
{
    blocks.clearQuick();
    const auto first = item.getChild (0);
    juce::ValueTree source;

    if (first.hasType (ModelIds::TRACK))
        source = first;
    else if (isPluginOrRack (first) || isPluginOrRack (item))
        source = item;

    if (source.isValid())
    {
        for (const auto& child : source)
        {
            if (! isPluginOrRack (child))
                continue;

            auto label = child[ModelIds::name].toString();

            if (label.isEmpty())
                label = child[ModelIds::type].toString();

            blocks.add ({ child, label, child.hasType (ModelIds::RACKFILTER) });
        }
    }

    // The shape depends on the number of blocks as well as on the size, so it is made again here;
    // resized() also asks for the repaint.
    resized();
}

// Builds the outline of one block, which paint() reuses for each of them. With a width of 200 and
// 4 blocks, w is 50: the point is at x = 50, the corners before it at 45, and the notch on the
// left reaches in to 5. Counting at least one block avoids a division by zero.
void PreviewComponent::PresetPreview::PresetThumbnail::resized()
{
    const float h = (float) getHeight();

    if (getHeight() == 0)
        return;

    const float w = (float) getWidth() / (float) std::max (blocks.size(), 1);

    if (w == 0.0f)
        return;

    blockShape.clear();
    blockShape.startNewSubPath (w, h / 2);
    blockShape.lineTo (w - 5, 0);
    blockShape.lineTo (0, 0);
    blockShape.lineTo (5, h / 2);
    blockShape.lineTo (0, h);
    blockShape.lineTo (w - 5, h);
    blockShape.closeSubPath();

    blockOutline.clear();
    juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt).createStrokedPath (blockOutline, blockShape);
    blockOutline.setUsingNonZeroWinding (true);
    repaint();
}

juce::Colour PreviewComponent::PresetPreview::PresetThumbnail::getBlockColour (const Block& b) const
{
    return b.isRack ? schemeColours.rackFilterBackground : schemeColours.defaultFilterColour;
}

void PreviewComponent::PresetPreview::PresetThumbnail::paint (juce::Graphics& g)
{
    if (blocks.isEmpty() || getWidth() - 2 < 1)
        return;

    auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel());
    // One pixel stays free at either side: a width of 202 with 4 blocks gives 50 each, starting at
    // x = 1.
    const float bw = (float) (getWidth() - 2) / (float) blocks.size();
    const float h = (float) getHeight();
    float x = 1.0f;

    for (auto& block : blocks)
    {
        const auto bounds = blockShape.getBounds();
        const float th = std::max (h - 4.0f, 0.0f);
        // Moves the shape to the origin, scales it to the block's width and to the height less 4,
        // then puts it at (x, 2). Copies are transformed, so that the next block starts from the
        // untouched shape. The tests on the bounds avoid dividing by zero when the shape is empty.
        const auto transform = juce::AffineTransform::translation (-bounds.getX(), -bounds.getY())
                                   .scaled (bounds.getWidth() > 0 ? bw / bounds.getWidth() : 1.0f,
                                            bounds.getHeight() > 0 ? th / bounds.getHeight() : 1.0f)
                                   .translated (x, 2.0f);
        auto shape = blockShape, outline = blockOutline;
        shape.applyTransform (transform);
        outline.applyTransform (transform);

        if (methods != nullptr)
            methods->drawPluginBlock (g, { x, 0.0f, bw, h }, shape, outline, getBlockColour (block), block.isRack);

        g.setColour (schemeColours.schemeTextColour);
        g.setFont (12.0f);
        const int left = (int) std::floor (x + 6), right = (int) std::ceil (x + 6 + std::max (bw - 12, 0.0f));
        g.drawFittedText (block.label, left, 6, right - left, (int) std::ceil (std::max (h - 12, 0.0f) + 6) - 6,
                          juce::Justification::centred, 6);

        x += bw;

        // x has already moved to this block's right edge, so the badge reaches from 15 to 3 pixels
        // to the left of it.
        if (! block.isRack)
        {
            g.setColour (schemeColours.containerBackground.withAlpha ((juce::uint8) 0x99));
            g.fillEllipse (x - 15, 3, 12, 12);
            g.setColour (schemeColours.schemeTextColour.withAlpha ((juce::uint8) 0xb3));
            g.setFont (12.0f);
            g.drawText ("P", juce::Rectangle<float> (x - 15, 4, 12, 12), juce::Justification::centred, false);
        }
    }
}

// The block width is kept as a double, so that rounding leaves no gap between blocks: with a width
// of 100 and 3 blocks, x = 33 is in block 0 and x = 34 in block 1. A point outside the component
// gives -1, as does an empty list.
int PreviewComponent::PresetPreview::PresetThumbnail::getBlockAt (juce::Point<int> p) const
{
    if (p.y >= getHeight() || p.y < 0 || blocks.isEmpty())
        return -1;

    const double w = (double) getWidth() / blocks.size();

    for (int i = 0; i < blocks.size(); ++i)
        if (i * w <= p.x && p.x < (i + 1) * w)
            return i;

    return -1;
}

// With a width of 200 and 4 blocks, block 0 ends at r = 50 and its badge covers x from 33 to 44
// and y from 1 to 12. The block's kind is not looked at; createDragPreset() tests for a FILTER
// itself.
bool PreviewComponent::PresetPreview::PresetThumbnail::isOnBadge (int i, juce::Point<int> p) const
{
    if (blocks.isEmpty())
        return false;

    const double r = (i + 1) * ((double) getWidth() / blocks.size());
    return r - 17 <= p.x && p.x < r - 5 && 1 <= p.y && p.y <= 12;
}

// The result is a PRESET in each case, and an empty one when the point is on no block. A FILTER
// taken by its badge is wrapped in VSTDATA, while a block taken elsewhere goes directly under the
// PRESET. Copies are used so that the item keeps its own children.
juce::ValueTree PreviewComponent::PresetPreview::PresetThumbnail::createDragPreset (juce::Point<int> p) const
{
    juce::ValueTree preset (ModelIds::PRESET);
    const int i = getBlockAt (p);

    if (i < 0)
        return preset;

    auto& block = blocks.getReference (i);

    if (block.state.hasType (ModelIds::FILTER) && isOnBadge (i, p))
    {
        juce::ValueTree data (ModelIds::VSTDATA);
        data.appendChild (block.state.createCopy(), nullptr);
        preset.appendChild (data, nullptr);
    }
    else
    {
        preset.appendChild (block.state.createCopy(), nullptr);
    }

    return preset;
}

void PreviewComponent::PresetPreview::PresetThumbnail::mouseDrag (const juce::MouseEvent& e)
{
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    // Drag events keep coming while the mouse moves, so a drag that is under way must not be
    // started again.
    if (container == nullptr || container->isDragAndDropActive())
        return;

    const auto p = e.getPosition();
    const int i = getBlockAt (p);
    juce::Image image;

    if (i >= 0)
    {
        // This is an integer division, so with more blocks than pixels the width is 0 and no image
        // is made.
        const int w = getWidth() / blocks.size();

        if (isOnBadge (i, p))
        {
            image = juce::Image (juce::Image::ARGB, 12, 12, true);
            juce::Graphics g (image);
            g.setColour (schemeColours.containerBackground.withAlpha ((juce::uint8) 0x99));
            g.fillEllipse (0, 0, 12, 12);
            g.setColour (schemeColours.containerBackground.withAlpha (1.0f));
            g.setFont (12.0f);
            g.drawText ("P", juce::Rectangle<float> (0, 1, 12, 12), juce::Justification::centred, false);
        }
        else if (w > 0 && getHeight() > 0)
        {
            image = juce::Image (juce::Image::ARGB, w, getHeight(), true);
            juce::Graphics g (image);
            g.setColour (getBlockColour (blocks.getReference (i)).withAlpha ((juce::uint8) 0x99));
            g.fillPath (blockShape);
        }
    }

    // The var holds a reference to the object, so the preset lives on after this method returns,
    // for as long as the drag needs it. When the image is null, JUCE drags a snapshot of this
    // component instead.
    container->startDragging (juce::var (new ReferenceCountedValueTree (createDragPreset (p))), this,
                              juce::ScaledImage (image), true);
}
