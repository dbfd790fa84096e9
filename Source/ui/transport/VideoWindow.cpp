// The floating video window and its on-top command.

#include "VideoWindow.h"
#include "../mainwindow/EditTab.h"
#include "../mainwindow/MainWindow.h"
#include "../mainwindow/MainWindowContent.h"
#include "../mainwindow/WindowManager.h"
#include "../widgets/MenuHelpers.h"
#include "../../misc/Mods.h"
#include "../../misc/QuorvelleApp.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    constexpr int noMovieWidth = 400, noMovieHeight = 300;

    /** The edit tab that shows the edit of the view state: the first over every main
        window's tabs whose project item is the edit's.
    */
    EditTab* findTabShowing (const EditViewState& viewState)
    {
        if (auto* app = QuorvelleApp::getApp())
            for (auto* window : app->getWindowManager().getMainWindows())
                for (auto* tab : window->getContent().getEditTabs())
                    if (tab->getEdit() == &viewState.edit || tab->getProjectItemID() == viewState.edit.getProjectItemID())
                        return tab;

        // Null also covers a run without an application object.
        return nullptr;
    }
}

//==============================================================================
double VideoSettings::getOffset (const EditViewState& v)
{
    return (double) v.state.getProperty (ModelIds::videoOffset, 0.0);
}

bool VideoSettings::isMuted (const EditViewState& v)
{
    return (bool) v.state.getProperty (ModelIds::videoMuted, false);
}

void VideoSettings::setMuted (EditViewState& v, bool muted)
{
    // Without an undo manager, muting doesn't become an undo step.
    v.state.setProperty (ModelIds::videoMuted, muted, nullptr);
}

ProjectItemID VideoSettings::getFileId (const EditViewState& v)
{
    return ProjectItemID::fromProperty (v.state, ModelIds::videoFileId);
}

//==============================================================================
VideoWindow::SharedSettings& VideoWindow::getSharedSettings()
{
    // One set of settings serves all video windows and outlives each of them.
    static SharedSettings settings;
    return settings;
}

VideoWindow::VideoWindow()
{
    setName (TRANS("Quorvelle"));
    setOpaque (true);

    // The stored values overwrite the shared ones, so an old window must have written its own
    // before a new one is built.
    auto& settings = getSharedSettings();
    settings.x = (int) GlobalFunctions::getProperty ("videoX", 100);
    settings.y = (int) GlobalFunctions::getProperty ("videoY", 100);
    settings.scale = (double) GlobalFunctions::getProperty ("videoScale", 1.0);
    settings.onTop = (bool) GlobalFunctions::getProperty ("videoOnTop", false);

    if (settings.onTop)
        setAlwaysOnTop (true);

    // Presses on the movie are the window's: it is dragged by its picture.
    movie.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (movie);

    // On a failed load the window falls back to its placeholder first and then tells its owner, if
    // one has set a callback. The lambda holds this, so the destructor clears it.
    movie.getPlayer().onLoadFailed = [this]
    {
        showNoMovie();
        resized();
        repaint();

        if (onLoadFailed != nullptr)
            onLoadFailed();
    };

    // The movie's sound joins the engine's output on the same device.
    if (auto* devices = DeviceManager::getInstanceIfExists())
        movie.getPlayer().setAudioOutput (&devices->deviceManager);

    // Takes position and scale from the settings read above, so it can't come earlier.
    resizeToFit();

    if (UIInteraction::canShowWindows())
        addToDesktop (juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowAppearsOnTaskbar);
}

VideoWindow::~VideoWindow()
{
    // Scale and on-top are kept up to date in the shared settings as they change, so just the
    // position is taken from the window here.
    auto& settings = getSharedSettings();
    settings.x = getX();
    settings.y = getY();

    GlobalFunctions::setProperty ("videoX", settings.x);
    GlobalFunctions::setProperty ("videoY", settings.y);
    GlobalFunctions::setProperty ("videoScale", settings.scale);
    GlobalFunctions::setProperty ("videoOnTop", settings.onTop);

    // Cleared before the player is closed, so that no failure report reaches a window that is
    // being destroyed.
    movie.getPlayer().onLoadFailed = nullptr;

    // When the device layer has gone first, so has the device that played the sound.
    auto* devices = DeviceManager::getInstanceIfExists();

    if (devices != nullptr && &devices->deviceManager == movie.getPlayer().getAudioOutput())
        movie.getPlayer().setAudioOutput (nullptr);
    else
        movie.getPlayer().forgetAudioOutput();

    movie.getPlayer().close();
}

//==============================================================================
void VideoWindow::setFile (const juce::File& newFile, EditViewState* newViewState)
{
    // The view state is not owned and may be null; then the movie is neither sought nor given a
    // volume.
    viewState = newViewState;
    // An earlier end of file or failed load may have hidden the movie.
    movie.setVisible (true);
    file = newFile;
    endOfFile = false;

    auto& player = movie.getPlayer();

    if (player.load (newFile))
    {
        resizeToFit();
        // Must be set before seekMovie(), which does nothing while the length is 0.
        movieLength = player.getDuration();

        if (viewState != nullptr)
        {
            // Movie time is the cursor less the offset, not below the start: cursor 12 with offset
            // 5 gives 7, cursor 3 gives 0.
            seekMovie (std::max (0.0, viewState->cursorPosition.get() - VideoSettings::getOffset (*viewState)));
            setMovieVolume();
        }

        setName (newFile.getFileName());
    }
    else
    {
        showNoMovie();
    }

    resized();
    repaint();
}

bool VideoWindow::isMovieLoaded() const
{
    return movie.getPlayer().isLoaded();
}

void VideoWindow::showNoMovie()
{
    movie.setVisible (false);
    // A length of 0 also turns off seeking and drift correction.
    movieLength = 0.0;
    setSize (noMovieWidth, noMovieHeight);
}

void VideoWindow::setMovieVolume()
{
    // Muting sets the volume to 0 and lets the movie run on, so it stays in step.
    if (viewState != nullptr)
        movie.getPlayer().setVolume (VideoSettings::isMuted (*viewState) ? 0.0f : 1.0f);
}

void VideoWindow::play()
{
    movie.getPlayer().play();
}

void VideoWindow::stop()
{
    movie.getPlayer().stop();
}

void VideoWindow::seekMovie (double time)
{
    // The target is held just short of the end: with a length of 10, time 12 becomes 9.99999 and
    // time -1 becomes 0.
    if (movieLength > 0.0 && isMovieLoaded())
        movie.getPlayer().setTime (time < 0.0 ? 0.0 : std::min (time, movieLength - 0.00001));
}

// Called with jump for a deliberate move, which seeks at once, and without it for regular updates,
// which let the player run and step in just when it has drifted.
void VideoWindow::setPosition (bool jump, double time)
{
    if (jump)
    {
        seekMovie (time);
        // The old average says nothing about the new place, and the count starts the grace period
        // again.
        smoothedError = 0.0;
        updateCount = 0;
    }
    else
    {
        const double movieTime = isMovieLoaded() ? movie.getPlayer().getTime() : 0.0;
        // A moving average, so that one late reading doesn't cause a seek. Starting from 0, a
        // steady error of 0.5 gives 0.05 after one update and 0.095 after two.
        smoothedError = 0.1 * std::abs (time - movieTime) + 0.9 * smoothedError;

        // Every update counts, in step or not, so that a drift that comes on late is put
        // right as soon as the average passes a frame.
        const int updatesBefore = updateCount++;

        // The first ten updates after a jump never seek, which gives the player time to settle;
        // the eleventh is the first that may.
        if (smoothedError > maxSmoothedError && updatesBefore > 9 && movieLength > 0.0)
            seekMovie (time);
    }

    // Acts just on the change of state. The movie is hidden so that the text painted by the window
    // can be seen.
    if (! endOfFile && time > movieLength)
    {
        endOfFile = true;
        repaint();

        if (isMovieLoaded())
            movie.setVisible (false);
    }

    if (endOfFile && time <= movieLength)
    {
        // Cleared before resized(), which leaves the movie's bounds alone while the flag is set.
        endOfFile = false;

        if (isMovieLoaded())
        {
            movie.setVisible (true);
            resized();
        }
    }
}

void VideoWindow::resizeToFit()
{
    // Uses the shared position, which mouseDrag() keeps current, so a change of scale doesn't move
    // a dragged window back. A 640 by 360 movie at 0.5 becomes 320 by 180.
    const auto& settings = getSharedSettings();
    const auto natural = movie.getPlayer().getNaturalSize();
    setBounds (settings.x, settings.y,
               juce::roundToInt (natural.x * settings.scale),
               juce::roundToInt (natural.y * settings.scale));
}

//==============================================================================
void VideoWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);
    g.setColour (juce::Colours::white);
    g.setFont (14.0f);

    // Tested first, because without a movie the length is 0 and any later time sets endOfFile as
    // well.
    if (! isMovieLoaded())
        g.drawText (TRANS("No movie open"), getLocalBounds(), juce::Justification::centred, true);
    else if (endOfFile)
        g.drawText (TRANS("End of file"), getLocalBounds(), juce::Justification::centred, false);
}

void VideoWindow::resized()
{
    const int w = getWidth(), h = getHeight();
    // Asking for the full height and width on all four sides keeps the whole window on screen
    // while it is dragged. The amounts depend on the size, so they are renewed here.
    constrainer.setMinimumOnscreenAmounts (h, w, h, w);

    if (isMovieLoaded() && ! endOfFile)
        movie.setBounds (getLocalBounds());
}

void VideoWindow::mouseDown (const juce::MouseEvent& e)
{
    if (Mods::isPopupClick (e))
        showWindowMenu();
    else
        dragger.startDraggingComponent (this, e);
}

void VideoWindow::mouseDrag (const juce::MouseEvent& e)
{
    // A popup click never started the dragger in mouseDown().
    if (Mods::isPopupClick (e))
        return;

    dragger.dragComponent (this, e, &constrainer);

    auto& settings = getSharedSettings();
    settings.x = getX();
    settings.y = getY();
}

//==============================================================================
void VideoWindow::showWindowMenu()
{
    auto& settings = getSharedSettings();
    const double scale = settings.scale;

    juce::PopupMenu menu;
    addItemWithShortcut (menu, TRANS("Hide window"), hideItem, 0, nullptr);
    addItemWithShortcut (menu, TRANS("Keep window on top"), onTopItem, 0, nullptr, true, {}, settings.onTop);
    menu.addSeparator();
    // The limits lie a little above the nominal scales, so a stored value that is slightly off
    // still ticks its size: 0.5 falls between 0.26 and 0.51.
    addItemWithShortcut (menu, TRANS("Quarter size"), quarterSize, 0, nullptr, true, {}, scale <= 0.26);
    addItemWithShortcut (menu, TRANS("Half size"), halfSize, 0, nullptr, true, {}, scale > 0.26 && scale <= 0.51);
    addItemWithShortcut (menu, TRANS("Normal size"), normalSize, 0, nullptr, true, {}, scale > 0.51 && scale <= 1.01);
    addItemWithShortcut (menu, TRANS("Double size"), doubleSize, 0, nullptr, true, {}, scale > 1.01 && scale <= 2.01);
    addItemWithShortcut (menu, TRANS("Quadruple size"), quadrupleSize, 0, nullptr, true, {}, scale > 2.01 && scale <= 4.01);
    menu.addSeparator();

    // The mute state lives in the view state, so without one there is no item for it.
    if (viewState != nullptr)
        addItemWithShortcut (menu, TRANS("Mute audio track"), muteItem, 0, nullptr, true, {}, VideoSettings::isMuted (*viewState));

    const int result = showMenuAtButtonUnderMouse (menu);

    switch (result)
    {
        // Zero means the menu was dismissed.
        case 0:
            break;

        case hideItem:
            hideWindowFromMenu();
            break;

        // The command deletes and rebuilds the video window, so it is posted to run after this
        // method has returned.
        case onTopItem:
            (new VideoOnTopCommand())->post();
            break;

        case muteItem:
            if (viewState != nullptr)
                VideoSettings::setMuted (*viewState, ! VideoSettings::isMuted (*viewState));
            break;

        case quarterSize: case halfSize: case normalSize: case doubleSize: case quadrupleSize:
            // The size items' ids are the scale times 256, so an id of 128 gives 0.5. A new size
            // needs an id made the same way.
            settings.scale = result / 256.0;
            resizeToFit();
            break;

        default:
            break;
    }
}

void VideoWindow::hideWindowFromMenu()
{
    // Without a view state there is neither a flag to clear nor a tab to look for.
    if (viewState == nullptr)
        return;

    if (viewState->videoActive.get())
        viewState->videoActive = false;

    // Comes last, so nothing of this window is used after the tab has been told to hide it.
    if (auto* tab = findTabShowing (*viewState))
        tab->hideVideoWindow();
}

//==============================================================================
void VideoOnTopCommand::messageCallback()
{
    auto& settings = VideoWindow::getSharedSettings();
    // Flipped before the windows are rebuilt, so the old one saves the new value.
    settings.onTop = ! settings.onTop;

    auto* app = QuorvelleApp::getApp();

    if (app == nullptr)
        return;

    for (auto* window : app->getWindowManager().getMainWindows())
    {
        // Just the tab in front of each main window is handled, and a main window without an edit
        // tab in front is passed over.
        if (auto* tab = window->getContent().getCurrentEditTab())
        {
            // The window's destructor stores the toggled setting, which the new one reads.
            tab->deleteVideoWindow();
            tab->updateVideoWindow();
        }
    }
}
