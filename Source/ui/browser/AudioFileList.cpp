// The rows of the "Files" pane, their preview strip, context menu and row transport.
#include "AudioFileList.h"
#include "BrowserPanel.h"
#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../PredefinedGraphics.h"
#include "../PreviewManager.h"
#include "../PreviewVolume.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../edit/StripWindow.h"
#include "../edit/sidebar/SidePanelPanes.h"
#include "../edit/sidebar/Thumbnail.h"
#include "../mainwindow/EditTab.h"
#include "../mainwindow/MainWindow.h"
#include "../mainwindow/MainWindowContent.h"
#include "../transport/TransportComponent.h"
#include "../widgets/LevelMeterComponent.h"
#include "../widgets/MenuHelpers.h"
#include "../widgets/SmallWidgets.h"
#include "../settings/LoopSettingsPanel.h"
#include "../../misc/Launcher.h"
#include "../../projects/LoopLibrary.h"
#include "../../projects/TagDialog.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    const char* const editTypes = "quorvelleedit;qvledit";

    // Both icons are built in a 100 x 100 box, and paint() fits them to the button.
    juce::Path makeTriangle()
    {
        juce::Path p;
        p.addTriangle (0.0f, 0.0f, 0.0f, 100.0f, 100.0f, 50.0f);
        return p;
    }

    juce::Path makeSquare()
    {
        juce::Path p;
        p.addRectangle (0.0f, 0.0f, 100.0f, 100.0f);
        return p;
    }
}

//==============================================================================
AudioFileList::PreviewTransportComponent::PreviewTransportComponent (AudioFileList& o, FilePreviewPlayer& p)
    : owner (o), player (p), playIcon (makeTriangle()), stopIcon (makeSquare())
{
    // A player that is already playing sends no change message on registration, so the repaint
    // timer has to be started here.
    if (player.isPlaying())
        startTimer (40);

    player.addChangeListener (this);
}

AudioFileList::PreviewTransportComponent::~PreviewTransportComponent()
{
    player.removeChangeListener (this);
}

bool AudioFileList::PreviewTransportComponent::hitTest (int x, int)
{
    // Only the square at the right end takes the mouse: in a row 200 wide and 18 high, x must be
    // above 182. Presses further left fall through to the list, so the row can still be selected
    // and dragged.
    return x > getWidth() - getHeight();
}

void AudioFileList::PreviewTransportComponent::mouseDown (const juce::MouseEvent&)
{
    if (player.isPlaying())
        player.unloadFile();
    else
        owner.startPlaying();
}

float AudioFileList::PreviewTransportComponent::getProgress() const
{
    const double length = player.getPreviewEnd();

    // Nothing loaded, or a length of zero, counts as no progress, which also keeps the division
    // below valid. A cursor at 3 with the end at 4 gives 0.75.
    if (player.edit == nullptr || player.viewState == nullptr || length <= 0.0)
        return 0.0f;

    const double t = player.viewState->cursorPosition.get() / length;
    return t < 0.0 ? 0.0f : (float) std::min (1.0, t);
}

void AudioFileList::PreviewTransportComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The repaint timer runs just while something plays, and the repaint below also shows the
    // switch between the two icons.
    if (player.isPlaying())
        startTimer (40);
    else
        stopTimer();

    repaint();
}

void AudioFileList::PreviewTransportComponent::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    // The button is a square at the right end with a one-pixel margin. For 200 x 18: m = 18, c = f
    // = 16, e = 181 and r = 8, so the ring fills 16 x 16 at (181, 1).
    const int m = std::min (W, H), c = std::max (0, m - 2), f = std::max (0, H - 2), e = W - m - 1;
    const float r = std::min (f / 2.0f, c / 2.0f);
    const juce::Rectangle<float> square (e + c / 2.0f - r, f / 2.0f + 1.0f - r, 2.0f * r, 2.0f * r);
    // Angles run clockwise from the top. The ring starts at 216 degrees and sweeps up to 288 more,
    // ending at 144, which leaves a gap of 72 degrees centred at the bottom.
    const float start = 1.2f * juce::MathConstants<float>::pi;

    g.setColour (schemeColours.schemeTextColour);

    juce::Path ring;
    ring.addPieSegment (square, start, start + 1.6f * juce::MathConstants<float>::pi * getProgress(), 0.8f);

    if (! ring.isEmpty())
        g.fillPath (ring);

    // This is a copy, because the transform below changes the path and the stored icon must keep
    // its 100-unit box.
    auto icon = player.isPlaying() ? stopIcon : playIcon;
    const juce::Rectangle<float> iconArea (e + 0.55f * r, 0.55f * r + 1.0f, std::max (0.0f, c - 1.1f * r), std::max (0.0f, f - 1.1f * r));

    if (! iconArea.isEmpty())
    {
        icon.applyTransform (icon.getTransformToScaleToFit (iconArea, true));
        g.fillPath (icon);
    }
}

AudioFileList::PreviewTransportHolder::PreviewTransportHolder()
{
    // The holder itself lets clicks through to the row but passes them to its child, whose hitTest
    // then narrows them to the button square.
    setInterceptsMouseClicks (false, true);
}

void AudioFileList::PreviewTransportHolder::setContent (juce::Component* c)
{
    content = c;

    // Adding the component here takes it out of the holder it was in before, so the one transport
    // component can move from row to row.
    if (c != nullptr)
        addAndMakeVisible (c);

    resized();
}

void AudioFileList::PreviewTransportHolder::resized()
{
    if (content != nullptr)
        content->setBounds (getLocalBounds());
}

//==============================================================================
AudioFileList::AudioFileList (FilePreviewSet& s)
    : previewSet (s),
      playButton ({}, createGlyphPath (0xf04b), 3, TRANS("Plays the selected file") + "$browserplay", 0.5f),
      stopButton ({}, createGlyphPath (0xf04d), 3, TRANS("Stops playback of the selected file"), 0.5f),
      optionsButton ({}, createGlyphPath (0xf0c9), 3, TRANS("Shows preview playback options"), 0.5f)
{
    CRASH_TRACER;
    addAndMakeVisible (listBox);
    listBox.setRowHeight (18);
    listBox.setMultipleSelectionEnabled (true);
    listBox.getViewport()->setScrollBarThickness (10);
    listBox.setModel (this);

    infoLabel.setFont (15.0f);
    infoLabel.setJustificationType (juce::Justification::centredLeft);
    infoLabel2.setFont (15.0f);
    infoLabel2.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (infoLabel);
    addAndMakeVisible (infoLabel2);

    addAndMakeVisible (playButton);
    // The stop button starts hidden; it shares its place with the play button, and one of the two
    // is visible at a time.
    addChildComponent (stopButton);
    addAndMakeVisible (optionsButton);

    PreviewVolume::getInstance();
    volumeControl = PreviewVolComp::create (0);
    addAndMakeVisible (*volumeControl);
    meterFrame = std::make_unique<FramedComponent>();
    addAndMakeVisible (*meterFrame);

    for (auto* b : { &playButton, &stopButton, &optionsButton })
        b->addListener (this);

    autoPlay = UserSettings::getInstance().getBool ("audioFileListAutoPlay", true);
    loopPlay = UserSettings::getInstance().getBool ("audioFileListLoopPlay", true);

    // The player must exist before the transport component and the thumbnail, as both are given a
    // reference to it.
    player = std::make_unique<FilePreviewPlayer>();
    player->addChangeListener (this);
    previewTransport = std::make_unique<PreviewTransportComponent> (*this, *player);
    thumbnail = std::make_unique<Thumbnail> (*player);
    addAndMakeVisible (*thumbnail);

    // Called by hand to bring the buttons and rows in line with the player before any change
    // message has come.
    changeListenerCallback (player.get());
    playButton.setEnabled (false);
    previewSet.addCallback (this);
    lookAndFeelChanged();
}

AudioFileList::~AudioFileList()
{
    previewSet.removeCallback (this);
    // Detaching the model first keeps the list from calling back into an object that is being
    // taken apart.
    listBox.setModel (nullptr);
    stopTimer (autoPlayTimer);
    stopTimer (endWatchTimer);
    player->removeChangeListener (this);
    volumeControl.reset();
    meterFrame.reset();
    levelMeter.reset();
    // The transport component and the thumbnail refer to the player, and the former unregisters
    // from it in its destructor, so the player has to go last.
    previewTransport.reset();
    thumbnail.reset();
    player.reset();
}

void AudioFileList::setFiles (const juce::Array<juce::File>& newFiles)
{
    // The comparison ignores case but not order: the same files sorted differently count as a new
    // list.
    bool same = newFiles.size() == files.size();

    for (int i = 0; same && i < files.size(); ++i)
        same = files.getReference (i).getFullPathName().equalsIgnoreCase (newFiles.getReference (i).getFullPathName());

    if (same)
        return;

    // The same folder listed again (a file came or went): the files still listed stay
    // selected, and the one being previewed keeps playing.
    juce::Array<juce::File> wasSelected;

    // Files are remembered instead of row numbers, since a file that came or went shifts the rows
    // after it.
    for (int i = 0; i < listBox.getNumSelectedRows(); ++i)
        wasSelected.add (files[listBox.getSelectedRow (i)]);

    bool previewStays = false;

    for (auto& f : newFiles)
        previewStays = previewStays || isLoadedFile (f);

    files = newFiles;
    juce::SparseSet<int> stillSelected;

    for (auto& f : wasSelected)
        for (int i = 0; i < files.size(); ++i)
            if (files.getReference (i).getFullPathName().equalsIgnoreCase (f.getFullPathName()))
                stillSelected.addRange ({ i, i + 1 });

    if (! previewStays)
        stopPreview();

    // The list must know the new row count before rows are selected, because it drops selected
    // rows beyond the count it knows.
    listBox.updateContent();
    // No notification is sent, as it would reach selectedRowsChanged and could auto-play a file
    // that was selected all along.
    listBox.setSelectedRows (stillSelected, juce::dontSendNotification);
    listBox.repaint();

    // The selection handler is run by hand when nothing was selected or a selected file has gone,
    // so the play button, info labels and thumbnail follow. If every selected file is still
    // listed, they stay as they are.
    if (wasSelected.isEmpty() || stillSelected.size() != wasSelected.size())
        selectedRowsChanged (-1);
}

bool AudioFileList::isPlayable (const juce::File& f)
{
    // Existing is not enough: a file whose audio info gives no sample rate is not playable, and
    // the play button, auto-play and thumbnail all rely on this test.
    return f.getFullPathName().isNotEmpty() && f.existsAsFile() && AudioFile (f).getInfo().sampleRate > 0.0;
}

juce::Array<juce::File> AudioFileList::getSelectedFiles (const juce::SparseSet<int>& rows) const
{
    juce::Array<juce::File> result;

    for (int i = 0; i < rows.size(); ++i)
    {
        const auto f = files[rows[i]];

        // Wider than isPlayable, because MIDI and edit files can be dragged and tagged though the
        // preview may not play them. The extension tests come first and spare those files the
        // reading of audio info. Folders and missing files are left out.
        if (f.existsAsFile() && (f.hasFileExtension ("mid;rmi;rmid;midi") || f.hasFileExtension (editTypes) || isPlayable (f)))
            result.add (f);
    }

    return result;
}

juce::File AudioFileList::getSelectedFile() const
{
    // With several rows selected, the first one is the file that is previewed and described; with
    // none, the row is -1 and an empty File comes back.
    const int row = listBox.getSelectedRow (0);
    return row >= 0 ? files[row] : juce::File();
}

bool AudioFileList::isLoadedFile (const juce::File& f) const
{
    // The loaded edit is tested as well as the path, so a path left in the player does not mark a
    // row as loaded. An empty path never matches.
    return player->edit != nullptr && f.getFullPathName().isNotEmpty()
            && player->file.getFullPathName().equalsIgnoreCase (f.getFullPathName());
}

int AudioFileList::getPreviewIndex() const noexcept
{
    return volumeControl->previewIndex;
}

void AudioFileList::setPreviewIndex (int index)
{
    if (index == getPreviewIndex())
        return;

    // The index lives in the volume control itself, so changing it means making a new control. The
    // new one has no bounds until resized() places it.
    removeChildComponent (volumeControl.get());
    volumeControl = PreviewVolComp::create (index);
    addAndMakeVisible (*volumeControl);
    resized();
}

//==============================================================================
void AudioFileList::startPlaying()
{
    auto* main = MainWindow::findFor (this);
    const auto f = getSelectedFile();

    // Any of these returns before the player is touched, so a preview that is already running
    // carries on when the newly selected file cannot be played.
    if (! isShowing() || main == nullptr || ! isPlayable (f))
        return;

    player->loadFile (f, loopPlay, main->getContent().getCurrentEdit(), getPreviewIndex());
    // False matters here: with true, every start would arm the auto-play timer again and restart
    // the file 100 ms later.
    updatePlayButton (false);

    if (UserSettings::getInstance().getBool ("retriggerPreview", false))
        previewSet.retriggerPlayingPreviews();

    // The end of the file is found by polling; checkForEnd runs every 100 ms until the preview
    // ends or is stopped.
    startTimer (endWatchTimer, 100);

    if (player->edit != nullptr && player->transport != nullptr)
    {
        // The meter reads from the playback context of the edit just loaded, so it is made anew at
        // each start, and not at all when there is no context.
        if (auto* context = player->transport->playbackContext.get())
        {
            levelMeter = std::make_unique<LevelMeterComponent> (context->levelMeasurer, TRANS("Preview output levels"), true);
            levelMeter->backgroundColour = schemeColours.meterBackgroundColour;
            meterFrame->setContentComponent (levelMeter.get(), 2, 0);
        }
    }

    // With two or more side panels the preview set's panel shows the controls of all
    // their previews.
    if (auto* tab = main->getContent().getCurrentEditTab())
        if (tab->getViewState() != nullptr && tab->getViewState()->sidePanelsCount.get() >= 2)
            if (auto* selection = tab->getSelectionManager())
                selection->select (&previewSet, false);
}

void AudioFileList::unloadPreview()
{
    if (player->edit != nullptr)
        player->unloadFile();
}

void AudioFileList::startPreview()
{
    if (isShowing())
        startPlaying();
}

void AudioFileList::stopPreview()
{
    // Beyond unloading, this cancels a pending auto-play, which would otherwise start the selected
    // file shortly after the stop.
    unloadPreview();
    updatePlayButton (false);
    stopTimer (autoPlayTimer);
}

bool AudioFileList::isPreviewPlaying()
{
    return player->isPlaying();
}

void AudioFileList::updatePlayButton (bool mayAutoPlay)
{
    if (isPlayable (getSelectedFile()))
    {
        playButton.setEnabled (true);

        // Starting the timer again restarts its countdown, so moving quickly through the rows
        // plays just the file on which the selection rests for 100 ms. Only a selection change
        // passes true for mayAutoPlay.
        if (autoPlay && mayAutoPlay)
            startTimer (autoPlayTimer, 100);
    }
    else
    {
        playButton.setEnabled (false);

        if (autoPlay)
            stopTimer (autoPlayTimer);
    }
}

void AudioFileList::updateFileInfo()
{
    const auto f = getSelectedFile();
    juce::StringArray lines;

    if (f.existsAsFile())
        lines.addTokens (AudioFile (f).getInfo().getDescription(), "\n", {});

    // Indexing past the end of a StringArray gives an empty string, so both labels are cleared for
    // a missing file and the second one for a one-line description.
    infoLabel.setText (lines[0], juce::dontSendNotification);
    infoLabel2.setText (lines[1], juce::dontSendNotification);
}

void AudioFileList::checkForEnd()
{
    // This does nothing while the preview is still running. At the end, the buttons are switched
    // and the polling stopped before the file is unloaded.
    if (player->edit != nullptr && player->hasPlayedToItsEnd())
    {
        playButton.setVisible (true);
        stopButton.setVisible (false);
        stopTimer (endWatchTimer);
        player->unloadFile();
    }
}

void AudioFileList::timerCallback (int timerId)
{
    if (timerId == autoPlayTimer)
    {
        startPlaying();
        // Stopping the timer makes it fire once per selection. The end watch that startPlaying has
        // just started has its own id and keeps running.
        stopTimer (autoPlayTimer);
    }
    else if (timerId == endWatchTimer)
    {
        checkForEnd();
    }
}

void AudioFileList::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The buttons follow whether a file is loaded, not whether it is playing.
    const bool loaded = player->edit != nullptr;
    playButton.setVisible (! loaded);
    stopButton.setVisible (loaded);
    // Updating the content makes the list ask refreshComponentForRow again for its visible rows,
    // which moves the transport component to the row of the loaded file.
    listBox.updateContent();
    listBox.repaint();
}

//==============================================================================
void AudioFileList::buttonClicked (juce::Button* b)
{
    if (dynamic_cast<StandardButton*> (b) == nullptr || ! b->isEnabled())
        return;

    if (b == &playButton)
    {
        startPlaying();
    }
    else if (b == &stopButton)
    {
        unloadPreview();
        stopTimer (endWatchTimer);
    }
    else if (b == &optionsButton)
    {
        showOptionsMenu();
    }
}

void AudioFileList::showOptionsMenu()
{
    juce::PopupMenu m;
    addItemWithShortcut (m, TRANS("Play all"), playAllItem, 0, nullptr);
    addItemWithShortcut (m, TRANS("Stop all"), stopAllItem, 0, nullptr);
    m.addSeparator();
    addItemWithShortcut (m, TRANS("Re-trigger on play"), retriggerItem, 0, nullptr, true, {},
                         UserSettings::getInstance().getBool ("retriggerPreview", false));
    m.addSeparator();
    addItemWithShortcut (m, TRANS("Auto-play"), autoPlayItem, 0, nullptr, true, {}, autoPlay);
    addItemWithShortcut (m, TRANS("Loop"), loopItem, 0, nullptr, true, {}, loopPlay);

    showMenuWithCallback (m, getOptionsAtButtonUnderMouse(), *this, [this] (int r) { handleOptionsMenuResult (r); });
}

void AudioFileList::handleOptionsMenuResult (int result)
{
    auto& settings = UserSettings::getInstance();

    switch (result)
    {
        case playAllItem:   previewSet.playAll(); break;
        case stopAllItem:   previewSet.stopAll(); break;
        // The re-trigger choice has no member of its own: it is read from the settings here, for
        // the menu's tick and at each start. The toggles are stored as "0" and "1".
        case retriggerItem: settings.setString ("retriggerPreview", settings.getBool ("retriggerPreview", false) ? "0" : "1"); break;

        case autoPlayItem:
            // Switching auto-play either way ends the running preview first.
            unloadPreview();
            autoPlay = ! autoPlay;
            settings.setString ("audioFileListAutoPlay", autoPlay ? "1" : "0");
            break;

        case loopItem:
            loopPlay = ! loopPlay;
            settings.setString ("audioFileListLoopPlay", loopPlay ? "1" : "0");
            // The loaded preview changes its looping at once; later ones receive loopPlay when
            // they are loaded.
            player->setLooping (loopPlay);
            break;

        default:
            break;
    }
}

//==============================================================================
void AudioFileList::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu())
        return;

    // The file is copied, because the list may be refilled while the menu is open and the row
    // could then mean another file.
    const auto f = files[row];

    if (f.getFullPathName().isEmpty() || ! f.exists() || MainWindow::findFor (this) == nullptr)
        return;

    juce::PopupMenu m;
    addItemWithShortcut (m, TRANS("Set tags") + "...", setTagsItem, 0, nullptr);
    addItemWithShortcut (m, TRANS("Open the folder containing this file") + "...", revealItem, 0, nullptr);
    addItemWithShortcut (m, TRANS("Browse to folder containing this file"), browseToFolderItem, 0, nullptr,
                         ! isFolderShownInOwnPane (f.getParentDirectory()));

    // The list may be deleted while the menu is open, so its result is used only if the list is
    // still there.
    juce::Component::SafePointer<AudioFileList> self (this);
    const int result = showMenuAtButtonUnderMouse (m);

    if (self != nullptr)
        handleRowMenuResult (result, f);
}

namespace
{
    StripWindow* findCurrentStripWindow (juce::Component& c)
    {
        // The result is null without a main window, a current edit tab or a strip window in it,
        // and callers have to test for that.
        if (auto* main = MainWindow::findFor (&c))
            if (auto* tab = main->getContent().getCurrentEditTab())
                return tab->getStripWindow();

        return nullptr;
    }

    /** The index of the side panel that holds the component, or -1. */
    int findSidePanelIndex (juce::Component& c)
    {
        if (auto* side = c.findParentComponentOfClass<StripWindow::SidePanel>())
            return side->getSidePanelIndex();

        return -1;
    }
}

bool AudioFileList::isFolderShownInOwnPane (const juce::File& folder)
{
    const int index = findSidePanelIndex (*this);
    auto* window = findCurrentStripWindow (*this);

    // A list outside the side panels, or hidden panels, count as not showing the folder.
    if (index < 0 || window == nullptr || ! window->viewState.sidePanelsShown.get())
        return false;

    auto* side = window->getSidePanel (index);
    auto* pane = side != nullptr ? dynamic_cast<BrowserPanel*> (side->findPane ("Files")) : nullptr;

    if (pane == nullptr || ! pane->isShowing())
        return false;

    auto shown = pane->getCurrentFolder();

    // The project folder goes by a special name instead of a path. It is turned into an empty
    // string, so it never equals the path of a real folder.
    if (shown == BrowserPanel::projectFolderName)
        shown = {};

    return shown.equalsIgnoreCase (folder.getFullPathName());
}

void AudioFileList::handleRowMenuResult (int result, const juce::File& clickedFile)
{
    switch (result)
    {
        case setTagsItem:
            showTagDialogForSelection();
            break;

        case revealItem:
            // Through the launcher: the path is one argument of the file manager, never
            // part of a command line.
            Launcher::showFolderOf (clickedFile);
            break;

        case browseToFolderItem:
            // A list that is in no side panel has index -1, and max turns that into the first
            // panel.
            if (auto* window = findCurrentStripWindow (*this))
                if (auto* pane = window->showBrowserPanel (std::max (0, findSidePanelIndex (*this))))
                    pane->changeFolder (clickedFile.getParentDirectory().getFullPathName());

            break;

        default:
            break;
    }
}

void AudioFileList::showTagDialogForSelection()
{
    CRASH_TRACER;
    juce::SharedResourcePointer<LoopLibrary> loops;
    const auto selected = getSelectedFiles (listBox.getSelectedRows());

    if (selected.isEmpty())
        return;

    const juce::FileSearchPath loopFolders (LoopSettingsPanel::getLoopFolders());

    // Files in a loop folder that the scan has not reached yet become loops first, so
    // that the tags have an entry to go to.
    for (auto& f : selected)
        if (loopFolders.isFileInPath (f, true) && ! loops->state.getChildWithProperty (ModelIds::path, f.getFullPathName()).isValid())
            loops->addLoopFile (f);

    juce::OwnedArray<juce::ValueTree> items;

    // The entries are looked up afresh, since the loop above may just have added some of them. One
    // tree is made for each selected file, in selection order.
    for (auto& f : selected)
        items.add (new juce::ValueTree (loops->state.getChildWithProperty (ModelIds::path, f.getFullPathName())));

    showTagDialogue (items);
}

//==============================================================================
int AudioFileList::getNumRows()
{
    return files.size();
}

void AudioFileList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A row past the end gives an empty File, which is painted as missing. The hasPath tests below
    // keep such a File away from the disk checks.
    const auto f = files[row];

    if (selected)
    {
        g.setColour (schemeColours.mediaListHighlight);
        g.fillRect (0, 0, width, height);
    }

    g.setColour (selected ? schemeColours.contrastOnContainerColour : schemeColours.schemeTextColour);

    const bool hasPath = f.getFullPathName().isNotEmpty();
    const bool isFolder = hasPath && f.isDirectory();
    const bool exists = isFolder || (hasPath && f.existsAsFile());
    auto& graphics = PredefinedGraphics::getInstance();

    if (exists)
    {
        // The icon is copied out of the shared graphics, because it is scaled in place below.
        auto icon = isFolder ? graphics.folder
                             : (f.hasFileExtension ("mid;midi") ? graphics.pianoKeys : graphics.audioWaveform);
        // In a row 18 high, the icon gets 14 x 14 pixels at (4, 2), and the text starts at x 22.
        const juce::Rectangle<float> area (4.0f, 2.0f, (float) std::max (0, height - 4), (float) std::max (0, height - 4));

        if (! area.isEmpty() && ! icon.isEmpty())
        {
            icon.applyTransform (icon.getTransformToScaleToFit (area, true));
            g.fillPath (icon);
        }
    }

    const auto text = exists ? f.getFileName() : "< " + TRANS("File missing") + " >";
    // The row of the loaded file keeps a square free at its right end for the transport button. At
    // 200 x 18 the text is 160 wide and ends at x 182, just where the button's hit area begins.
    const int reserve = isLoadedFile (f) ? height : 0;
    auto* instances = LookAndFeelInstances::getInstance();
    const float scale = instances != nullptr && instances->isUsingDefaultTypeface() ? 1.2f : 1.0f;
    g.setFont (juce::Font (0.8f * height * scale));
    g.drawText (text, height + 4, 0, width - height - reserve - 4, height, juce::Justification::centredLeft, true);
}

juce::Component* AudioFileList::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    // The index is tested before isLoadedFile, which uses the player: the list can ask while the
    // constructor is still running, when there are no files and no player yet.
    if (row >= 0 && row < files.size() && isLoadedFile (files.getReference (row)))
    {
        if (previewTransport == nullptr)
            return existing;

        auto* holder = dynamic_cast<PreviewTransportHolder*> (existing);

        if (holder == nullptr)
        {
            // The list box hands over the existing component, which must be either returned or
            // deleted here.
            delete existing;
            holder = new PreviewTransportHolder();
        }

        // The row owns just the holder; the transport component belongs to this object. Old
        // holders can therefore be deleted freely as the preview moves to another row.
        holder->setContent (previewTransport.get());
        return holder;
    }

    // Rows without the loaded file need no component, as paintListBoxItem draws them completely.
    delete existing;
    return nullptr;
}

void AudioFileList::selectedRowsChanged (int)
{
    // This is the one call that may arm auto-play. The row number passed in is ignored and the
    // selection read again, which is why setFiles can pass -1.
    updatePlayButton (true);
    updateFileInfo();

    const auto f = getSelectedFile();

    // An empty AudioFile replaces the thumbnail's last file when the selected one cannot be
    // played.
    if (thumbnail != nullptr)
        thumbnail->setFile (isPlayable (f) ? AudioFile (f) : AudioFile());
}

void AudioFileList::returnKeyPressed (int row)
{
    const auto f = files[row];

    // A folder is not opened here: its path goes out as an action message for listeners to act on.
    // Double-clicking a row takes the same route.
    if (f.getFullPathName().isNotEmpty() && f.isDirectory())
        sendActionMessage (f.getFullPathName());
    else
        startPlaying();
}

void AudioFileList::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    returnKeyPressed (row);
}

juce::var AudioFileList::getDragSourceDescription (const juce::SparseSet<int>& rows)
{
    auto* list = new FileDragList();
    // The var takes a counted reference to the list at once, so each early return below releases
    // it.
    juce::var description (list);

    if (auto* main = MainWindow::findFor (this))
    {
        if (auto* tab = main->getContent().getCurrentEditTab())
        {
            // If the preview set's panel is what is selected, the selection is cleared before the
            // drag.
            if (auto* selection = tab->getSelectionManager())
                if (! selection->getSelectedObjects().getItemsOfType<FilePreviewSet>().isEmpty())
                    selection->deselectAll();

            if (auto* window = tab->getStripWindow())
            {
                SidePanelPanes::stopPreviewsInSidePanels (*window);

                // With shift held, the drag carries the files selected in all side panels rather
                // than the rows of this list, and marks them with placement 1.
                if (juce::ModifierKeys::currentModifiers.isShiftDown())
                {
                    list->placement = 1;

                    for (auto& f : SidePanelPanes::getSelectedFilesInSidePanels (*window))
                        list->files.add (f.getFullPathName());

                    return list->files.isEmpty() ? juce::var() : description;
                }
            }
        }
    }

    for (auto& f : getSelectedFiles (rows))
        list->files.add (f.getFullPathName());

    // An empty var tells the list box not to start a drag.
    if (list->files.isEmpty())
        return {};

    // The press that began the drag may also have selected the row and armed auto-play, so both
    // the preview and its timer are stopped.
    stopPreview();
    return description;
}

//==============================================================================
void AudioFileList::lookAndFeelChanged()
{
    // The list is transparent so that the framed box drawn behind it in paint() shows through.
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listBox.setColour (juce::ListBox::outlineColourId, juce::Colours::transparentBlack);
    listBox.setColour (juce::ListBox::textColourId, schemeColours.schemeTextColour);

    for (auto* l : { &infoLabel, &infoLabel2 })
        l->setColour (juce::Label::textColourId, schemeColours.schemeTextColour);

    // There is no meter until the first preview has started; startPlaying gives a new one the same
    // colour.
    if (levelMeter != nullptr)
        levelMeter->backgroundColour = schemeColours.meterBackgroundColour;
}

void AudioFileList::paint (juce::Graphics& g)
{
    // The frame is drawn by the parent, behind the list and within its bounds. A look-and-feel
    // without these methods leaves it out.
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        auto area = listBox.getBounds();
        methods->drawFramedBox (g, area, true, false);
    }
}

void AudioFileList::resized()
{
    const int W = getWidth(), H = getHeight();
    // The bottom strip is up to 34 high: the lowest 20 hold the buttons and thumbnail, the 14
    // above them the info labels. If the height runs short, the buttons keep their share and the
    // labels shrink first.
    const int s = std::min (H, 34), b = std::min (s, 20), top = H - s;

    // The strip from the right: the meter, the volume, then the rest (L) from x 0.
    const int meterWidth = std::min (W, 21);
    meterFrame->setBounds (W - meterWidth, top, meterWidth, s);
    const int beforeMeter = std::max (0, W - meterWidth - 2);
    const int volumeWidth = std::min (beforeMeter, 21);
    volumeControl->setBounds (beforeMeter - volumeWidth, top, volumeWidth, s);
    // For a width of 200, the meter is at 179, the volume at 156, and L = 154 is left. Play then
    // takes 0 to 20, options 22 to 42, and the thumbnail the 110 pixels from 44.
    const int L = std::max (0, beforeMeter - volumeWidth - 2);

    playButton.setBounds (0, H - b, std::min (L, 20), b);
    stopButton.setBounds (playButton.getBounds());
    const int optionsX = playButton.getRight() + 2;
    // In a narrow pane the space left can be negative, and the lower limit turns it into a width
    // of zero.
    const int optionsWidth = juce::jlimit (0, 20, L - optionsX);
    optionsButton.setBounds (optionsX, H - b, optionsWidth, b);
    const int thumbnailX = optionsX + optionsWidth + 2;
    thumbnail->setBounds (thumbnailX, H - b, std::max (0, L - thumbnailX), b);

    infoLabel.setBounds (0, top, L / 2, s - b);
    infoLabel2.setBounds (L / 2, top, L - L / 2, s - b);
    listBox.setBounds (0, 0, W, std::max (0, H - s - 4));

    // A list that is no longer on screen stops its preview.
    if (! isShowing())
        unloadPreview();
}
