// The edit window: layout of its parts, its tree watcher, the side-panel slide and hover
// zone, the resizers, the show/hide strip and the wheel and magnify gestures.

#include "StripWindow.h"
#include "../transport/TransportComponent.h"
#include "TrackComponentHolder.h"
#include "TrackComponent.h"
#include "InputDeviceComponent.h"
#include "AdvancedComponentAnimator.h"
#include "EditSidePanel.h"
#include "MidiLearnTransport.h"
#include "../browser/BrowserPanel.h"
#include "sidebar/SearchPanel.h"
#include "../ColourScheme.h"
#include "../KeptPictureInvalidator.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../mainwindow/EditTab.h"
#include "../mainwindow/HoverZones.h"
#include "../mainwindow/MainWindowContent.h"
#include "../widgets/StandardButton.h"
#include "../plugins/PluginChooser.h"
#include "../plugins/PluginSelector.h"
#include "../settings/PluginLibrary.h"
#include "../../commands/QuorvelleCommandManager.h"
#include "../../misc/Mods.h"
#include "../../online/BazaarBrowser.h"

#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterComponent.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/playback/devices/quorvelle_InputDevice.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

using namespace quorvelle_engine;

namespace
{
    // Length in milliseconds of the slide of the whole side-panel area and of the moves of single
    // panels when their number changes, so both run at one pace.
    constexpr int slideMs = 333;

    /** x rounded to the nearest integer, ties to even. */
    int nearest (float x)
    {
        // nearbyint follows the current rounding mode, whose default sends ties to the even
        // neighbour: 2.5 becomes 2 and 3.5 becomes 4. The cast after it has no fraction left to
        // cut off.
        return (int) std::nearbyint (x);
    }

    // The node types the tree watcher treats as tracks. A type left out here has its property
    // changes, additions and moves ignored by the watcher's track branches.
    bool isTrackType (const juce::ValueTree& v)
    {
        return v.hasType (ModelIds::TRACK) || v.hasType (ModelIds::FOLDERTRACK) || v.hasType (ModelIds::AUTOMATIONTRACK)
                || v.hasType (ModelIds::MARKERTRACK) || v.hasType (ModelIds::TEMPOTRACK);
    }

    EditTab* findEditTab (juce::Component& c)
    {
        return c.findParentComponentOfClass<EditTab>();
    }

    // Puts two closed outlines into one path. With the even-odd rule the inner one is a hole
    // whichever way round its points run, so the callers need not mind the direction of their
    // lists.
    juce::Path makeEvenOddPath (std::initializer_list<juce::Point<float>> outer, std::initializer_list<juce::Point<float>> inner)
    {
        juce::Path p;
        p.setUsingNonZeroWinding (false);

        for (auto* points : { &outer, &inner })
        {
            bool first = true;

            for (auto pt : *points)
            {
                if (first)
                    p.startNewSubPath (pt);
                else
                    p.lineTo (pt);

                first = false;
            }

            p.closeSubPath();
        }

        return p;
    }

    // A square of 100 by 100 with a rectangular hole, again by the even-odd rule. The hole { 10,
    // 10, 50, 80 } ends at x 60, which leaves borders of 10 on the left, top and bottom and a bar
    // of 40 on the right.
    juce::Path makeFrame (juce::Rectangle<float> inner)
    {
        juce::Path p;
        p.setUsingNonZeroWinding (false);
        p.addRectangle (0.0f, 0.0f, 100.0f, 100.0f);
        p.addRectangle (inner);
        return p;
    }
}

//==============================================================================
namespace
{
    /** A show/hide button of the item-visibility panel; while disabled (what it shows is
        not part of the window yet) its tooltip says so.
    */
    struct VisibilityButton  : public StandardButton
    {
        VisibilityButton (const char* label, juce::Path* shape, const juce::String& tooltip)
            : StandardButton (label, shape, tooltip, 0.4f)
        {
        }

        juce::String getTooltip() override
        {
            if (isEnabled())
                return StandardButton::getTooltip();

            // The browser-pane button is told apart by the name "Left", the same word the
            // constructor of ItemVisibilityPanel passes as its label; change both together.
            if (getName() == "Left")
                return TRANS("Shows or hides the browser panes, which this edit window does not have yet");

            return TRANS("Shows or hides a part of the track rows, which this edit window does not show yet");
        }
    };
}

//==============================================================================
/** Tells the window when MIDI learn is switched on or off. */
struct StripWindow::MidiLearnWatcher  : public MidiLearn::Listener
{
    explicit MidiLearnWatcher (StripWindow& w) : owner (w) {}

    void midiLearnStatusChanged (bool isActive) override    { owner.midiLearnStatusChanged (isActive); }

    StripWindow& owner;
};

/** Hands the edit's reports of MIDI that nothing plays to the window. */
struct StripWindow::MidiLossListener  : public Edit::WastedMidiMessagesListener
{
    // The registration lasts exactly as long as this object, so resetting midiLossListener is what
    // ends the reports to the window.
    explicit MidiLossListener (StripWindow& w)  : owner (w)    { owner.edit.addWastedMidiMessagesListener (this); }
    ~MidiLossListener() override                                { owner.edit.removeWastedMidiMessagesListener (this); }

    void warnOfWastedMidiMessages (InputDevice* device, Track* track) override
    {
        owner.showMidiLossWarning (device, track);
    }

    StripWindow& owner;
};

namespace
{
    // One for the whole program: a stream of lost MIDI shows one bubble in any window.
    juce::int64 lastMidiLossReportTime = 0;
}

// Sets the shared time back to 0, so that the next report counts as coming after a quiet spell as
// long as its own time is above midiLossQuietMs.
void StripWindow::resetMidiLossReportTime()
{
    lastMidiLossReportTime = 0;
}

// Finds a component to point at and a reason for the loss, and shows a bubble when it has both. A
// device is looked up among the inputs of the playback context, a track by its place in the list
// of rows.
void StripWindow::showMidiLossWarning (InputDevice* device, Track* track, juce::int64 now)
{
    CRASH_TRACER;

    if (! UserSettings::getInstance().getBool ("showMidiLossWarning", true))
        return;

    if (now - lastMidiLossReportTime > midiLossQuietMs)
    {
        juce::Component* target = nullptr;
        juce::String message;
        auto* holder = dynamic_cast<TrackComponentHolder*> (trackComponentHolder.get());

        // A device takes precedence: when one is given and the window is showing, the track branch
        // is not tried, even if no row turns up for the device. Without a target no bubble
        // appears.
        if (device != nullptr && isShowing())
        {
            if (auto* context = transport.playbackContext.get())
            {
                // A device can have several instances with different target tracks. The loop runs
                // through them all, so the last one whose track has a row supplies the bubble's
                // target.
                for (auto* list : { &context->waveInputs, &context->midiInputs })
                {
                    for (auto* instance : *list)
                    {
                        if (&instance->owner != device)
                            continue;

                        auto* targetTrack = instance->getTargetTrack();
                        auto* row = holder != nullptr && targetTrack != nullptr ? holder->getRowFor (targetTrack) : nullptr;

                        if (row != nullptr)
                        {
                            target = row->getInputComponent (instance->getTargetIndex());
                            message = TRANS("MIDI events from this device aren't being played");

                            // A report that names only the device borrows the track of the first
                            // matching instance with a row, because the check of the track's
                            // outputs below needs one.
                            if (track == nullptr)
                                track = targetTrack;
                        }
                    }
                }
            }
        }
        else if (track != nullptr && isShowing() && holder != nullptr)
        {
            const auto ys = viewState.getTrackYs();
            const int k = edit.getAllTracks (true).indexOf (track);
            // Index 0, a track that is not in the list (-1) and an empty list of positions all
            // fall back to the top of the tracks; an index past the end is held to the last
            // position.
            const double y = k <= 0 || ys.isEmpty() ? viewState.trackTop.get() : ys[juce::jmin (k, ys.size() - 1)];
            target = holder->getComponentAt (50, (int) y);
            message = TRANS("MIDI events in this track aren't being played");
        }

        if (target != nullptr && message.isNotEmpty())
        {
            // A missing property counts as true, so the engine is taken as stopped only when the
            // setting is stored as off and the transport is not playing.
            const bool engineRuns = (bool) viewState.state.getProperty (ModelIds::endToEnd, true) || transport.playing;
            juce::String text;

            if (engineRuns)
            {
                auto* audioTrack = dynamic_cast<AudioTrack*> (track);

                // With the engine running, the one cause explained is an audio track without a
                // MIDI output or synth. For any other track the text stays empty and no bubble is
                // shown.
                if (audioTrack != nullptr && ! audioTrack->outputsToMidiDeviceOrSynth())
                    text = message + " " + TRANS("because the track doesn't output to a MIDI device or contain any soft-synthesisers.")
                             + "\n\n" + TRANS("To make the track output to a MIDI device, select the track and use its destination device list.");
            }
            else
            {
                text = message + " " + TRANS("because 'Run audio engine when stopped' is disabled.")
                         + "\n\n" + TRANS("To enable this, make sure this item is ticked in the 'Options' menu (bottom left)");
            }

            if (text.isNotEmpty())
                BubbleController::showBubbleMessage (text, target);
        }
    }

    // The time moves on with each report that gets this far, even one that showed nothing. The
    // quiet time is therefore counted from the last report and not from the last bubble: a steady
    // stream with gaps shorter than midiLossQuietMs stays silent after the first.
    lastMidiLossReportTime = now;
}

StripWindow::StripWindow (Edit& e, EditViewState& vs, TransportControl& t, SelectionManager* sm)
    : edit (e), viewState (vs), transport (t), selectionManager (sm), timeBar (vs)
{
    CRASH_TRACER;
    // The position is asked for through a function each time it is needed, so a changed setting
    // takes effect at the next layout without being copied here.
    getSidePanelPosition = [] { return UserSettings::getInstance().sidePanelPosition.load(); };
    // The stored width runs from 0 to 1 and stands for a share of 0.4 to 0.95: a stored 0.5 gives
    // 0.675. setFilterAreaProportion does the reverse.
    filterAreaProportion = 0.4f + 0.55f * viewState.filterAreaWidth.get();

    // An opaque component has to cover its whole area when it paints; the fillAll at the start of
    // paint keeps that promise.
    setOpaque (true);

    // A repaint of the whole window draws the track rows' kept pictures again; the
    // cursor and the marks moving over them do not.
    KeptPictureInvalidator::setFor (*this, KeptPictureInvalidator::Reach::wholeRepaintsOnly);

    addAndMakeVisible (timeBar);
    midiLossListener = std::make_unique<MidiLossListener> (*this);

    itemVisibilityPanel = std::make_unique<ItemVisibilityPanel> (*this);
    itemVisibilityPanel->setAlwaysOnTop (true);
    addAndMakeVisible (*itemVisibilityPanel);

    addAndMakeVisible (sidePanelContainer);

    filterAreaResizer = std::make_unique<UprightResizeComponent> (true);
    // Added without being made visible: updateLayout decides when this handle shows, as it does
    // for the side panels' handle further down.
    addChildComponent (*filterAreaResizer);

    verticalZoom = std::make_unique<ZoomComponent> (viewState, true);
    addAndMakeVisible (*verticalZoom);
    verticalZoom->getTrackAreaHeight = [this] { return trackArea.getHeight(); };
    horizontalZoom = std::make_unique<ZoomComponent> (viewState, false);
    addAndMakeVisible (*horizontalZoom);

    const auto fitBoth = getBuiltInCommandID ("Zoom to fit horizontally and vertically");
    zoomToFitButton = std::make_unique<ZoomComponent::ZoomButton> ("F", "Zoom to fit", " %%" + getCommandDescription (fitBoth) + "%%",
                                                                   fitBoth);
    addAndMakeVisible (*zoomToFitButton);

    quantiseLevelComp = std::make_unique<CurrentQuantiseLevelComp> (viewState);
    addChildComponent (*quantiseLevelComp);

    sidePanelResizer = std::make_unique<UprightResizeComponent> (false);
    addChildComponent (*sidePanelResizer);

    // The three lines are held twice: by role, so that updateVerticalLines can give each its own
    // time, and in one list, so that they can be placed in a loop.
    auto* cursor = new CursorComponent();
    markInLine = new MarkInOutComponent (viewState, 1, timeBar);
    markOutLine = new MarkInOutComponent (viewState, 2, timeBar);
    cursorLine = cursor;
    verticalComponents.add (markInLine);
    verticalComponents.add (markOutLine);
    verticalComponents.add (cursorLine);

    for (auto* line : verticalComponents)
        addAndMakeVisible (line);

    // Moving onto the time bar shows the quantise level for 5 seconds; leaving it runs the timer's
    // callback at once instead of waiting for the rest of that time.
    timeBar.onHoverChanged = [this] (bool over)
    {
        if (over)
            showQuantiseLevel (5000);
        else
            quantiseLevelComp->timerCallback();
    };

    transport.addChangeListener (this);
    treeWatcher = std::make_unique<TreeWatcher> (*this, edit.state);
    AdvancedComponentAnimator::getInstance().addChangeListener (this);

    midiLearnWatcher = std::make_unique<MidiLearnWatcher> (*this);

    // MIDI learn may already be on when the window opens, so the strip is made here instead of at
    // the next switch. This ends in resized, which uses the parts made above, so it has to come
    // after them.
    if (MidiLearn::isActive())
        midiLearnStatusChanged (true);
}

StripWindow::~StripWindow()
{
    CRASH_TRACER;
    // The reports end first, before the parts that showMidiLossWarning looks into are taken down.
    midiLossListener.reset();

    // Asks for the animator without creating it, so that a window closed late in the shutdown does
    // not bring the singleton back to life.
    if (auto* animator = AdvancedComponentAnimator::getInstanceWithoutCreating())
        animator->removeChangeListener (this);

    // The zone was set up with this window as its component, so it must not stay with the tab
    // after the window has gone.
    if (auto* tab = findEditTab (*this))
        if (auto* zones = tab->getHoverZones())
            zones->removeZone ("panel");

    midiLearnWatcher.reset();
    midiLearnTransport.reset();
    // The selector goes before its deleter on purpose. The deleter's destructor acts only while
    // the window still has a selector; in the opposite order it would lay out the window and move
    // the focus in the middle of the destruction.
    pluginSelector.reset();
    pluginSelectorDeleter.reset();
    // The watcher cancels its pending update as it goes, so no late pass can reach the panels
    // cleared next.
    treeWatcher.reset();
    sidePanels.clear();
    closingPanels.clear();
    transport.removeChangeListener (this);
}

//==============================================================================
void StripWindow::setTrackList (std::unique_ptr<juce::Component> list, std::function<juce::Range<int>()> clipAreaRange)
{
    if (trackComponentHolder != nullptr)
        removeChildComponent (trackComponentHolder.get());

    // The assignment deletes the former list, which has been taken out of the window just before.
    // The range function is replaced along with it, because it describes the clip area of this
    // particular list.
    trackComponentHolder = std::move (list);
    clipAreaRangeOfTrackList = std::move (clipAreaRange);

    if (trackComponentHolder != nullptr)
    {
        addAndMakeVisible (*trackComponentHolder);
        // The list goes behind the other children, so that the time lines, the resizers and the
        // tiles laid over its area stay on top.
        trackComponentHolder->toBack();
    }

    itemVisibilityPanel->updateButtonStates();
    resized();
}

void StripWindow::giveKeysToTrackList()
{
    // A component that is not on the screen cannot take the keyboard focus, so a hidden list is
    // left alone.
    if (trackComponentHolder != nullptr && trackComponentHolder->isShowing())
        trackComponentHolder->grabKeyboardFocus();
}

// The horizontal range of the clip lanes, counted from the left edge of the track area. Without a
// list it is the full width, so the time bar has a sensible place in an empty window as well.
juce::Range<int> StripWindow::getClipAreaRange() const
{
    if (trackComponentHolder != nullptr && clipAreaRangeOfTrackList)
        return clipAreaRangeOfTrackList();

    return { 0, trackArea.getWidth() };
}

void StripWindow::addSidePanel (std::unique_ptr<SidePanel> panel)
{
    if (panel == nullptr)
        return;

    sidePanelContainer.addAndMakeVisible (*panel);
    // The array takes over the panel from the unique_ptr. Its place in the array is its index, so
    // the new last panel is shown with size - 1.
    auto* p = sidePanels.add (panel.release());
    p->showPane (sidePanels.size() - 1);
    itemVisibilityPanel->updateButtonStates();
    resized();
}

// Unlike addSidePanel this neither lays out the window nor shows a pane. The panel keeps the
// bounds it came with until the watcher's sidePanelsCountChanged pass slides the panels to their
// new places. An index outside the list is moved to its nearest end.
void StripWindow::insertSidePanel (std::unique_ptr<SidePanel> panel, int index)
{
    if (panel == nullptr)
        return;

    sidePanelContainer.addAndMakeVisible (*panel);
    sidePanels.insert (juce::jlimit (0, sidePanels.size(), index), panel.release());
    itemVisibilityPanel->updateButtonStates();
}

void StripWindow::closeSidePanel (SidePanel* panel)
{
    // A panel that is not in the list, for instance one that is already closing, gives -1 and is
    // left alone, so a second close does no harm.
    const int i = sidePanels.indexOf (panel);

    if (i < 0)
        return;

    // The panel stays on show while the new layout of the side panels shrinks it to the
    // edge of the panel before its old place; it is deleted once it has no size left
    // (changeListenerCallback), never here, where its own click handler may be running.
    panel->getProperties().set ("formerIndex", i);
    // Ownership moves from one array to the other. From here on the panel no longer counts for
    // indexes or the layout, only for the closing animation.
    closingPanels.add (sidePanels.removeAndReturn (i));
    itemVisibilityPanel->updateButtonStates();

    if (treeWatcher != nullptr)
    {
        // Raises the flag itself, so the pass runs whether or not the stored number of panels
        // changes as well. Requests made before the pass are merged into one.
        treeWatcher->sidePanelsCountChanged = true;
        treeWatcher->triggerAsyncUpdate();
    }
}

// Opens the side panels even when the pane is not found afterwards. Returns null for an index
// without a panel and for a name the panel does not have.
Panel* StripWindow::showSidePanelPane (int index, const juce::String& paneName)
{
    CRASH_TRACER;

    if (! viewState.sidePanelsShown.get())
        viewState.sidePanelsShown = true;

    auto* panel = sidePanels[index];
    auto* pane = panel != nullptr ? panel->findPane (paneName) : nullptr;

    if (pane != nullptr)
    {
        // showPane is given the panel's index and not the pane's name, so the name is put into the
        // view state before the call.
        EditSidePanel::setCurrentPaneName (viewState, panel->getSidePanelIndex(), paneName);
        panel->showPane (panel->getSidePanelIndex());
    }

    return pane;
}

BrowserPanel* StripWindow::showBrowserPanel (int index)
{
    // The cast gives null both when there is no such pane and when the pane of that name is of
    // another class, so callers have to test the result.
    return dynamic_cast<BrowserPanel*> (showSidePanelPane (index, "Files"));
}

SearchPanel* StripWindow::showSearchPanel (int index)
{
    return dynamic_cast<SearchPanel*> (showSidePanelPane (index, "Search"));
}

void StripWindow::searchFor (const juce::String& text, int index)
{
    if (auto* search = showSearchPanel (index))
    {
        search->setSearchKind (0, true, true);
        search->setSearchText (text);
    }
}

BazaarBrowser* StripWindow::showMarketplacePanel()
{
    if (! viewState.sidePanelsShown.get())
        viewState.sidePanelsShown = true;

    // Only the first panel is searched, and by the class of its children; the name to store is
    // then read from the browser found. Without one the side panels have still been opened and the
    // result is null.
    if (auto* panel = sidePanels.getFirst())
        for (auto* child : panel->getChildren())
            if (auto* browser = dynamic_cast<BazaarBrowser*> (child))
            {
                EditSidePanel::setCurrentPaneName (viewState, panel->getSidePanelIndex(), browser->getName());
                panel->showPane (panel->getSidePanelIndex());
                return browser;
            }

    return nullptr;
}

void StripWindow::showNotificationPanel()     { showSidePanelPane (0, "Notifications"); }
void StripWindow::showClipboardPanel()        { showSidePanelPane (0, "Clipboard"); }

juce::Array<juce::File> StripWindow::getSelectedFilesInSidePanels() const
{
    juce::Array<juce::File> files;

    // Only the pane each panel currently shows is asked; selections in panes behind it do not
    // count.
    for (auto* panel : sidePanels)
        if (auto* pane = panel->getCurrentPane())
            files.addArray (pane->getSelectedFiles());

    return files;
}

// The value updateLayout takes: -1 without side panels, 0 when they are hidden, 1 when they are
// shown. Values in between occur during the slide of sidePanelChanged.
float StripWindow::getCurrentShownFraction() const
{
    if (sidePanels.isEmpty())
        return -1.0f;

    return viewState.sidePanelsShown.get() ? 1.0f : 0.0f;
}

// The width, or for panels at the top the height, of the side-panel area: 15 to 40 percent of the
// window for a stored s of 0 to 1.
int StripWindow::getSidePanelExtent (int W, int H, float s, int position, bool snap)
{
    const int D = position == UserSettings::top ? H : W;
    const int a = nearest ((float) D * (0.15f + 0.25f * s));

    if (position == UserSettings::top)
        return std::min (H, a);

    if (! snap)
        return a;

    // With snapping, a width less than 15 pixels from a fifth of the window less 4 takes exactly
    // that value. For a window of 1000 and s = 0.2 the width would be 200, and 196 is used; s =
    // 0.4 gives 250, too far away, and stays.
    const int t = nearest (0.2f * (float) W) - 4;
    return std::abs (t - a) < 15 ? std::min (W, t) : std::min (W, a);
}

//==============================================================================
int StripWindow::getZoomBarThickness()
{
    // The zoom bars are as thick as a popup menu item of the current look and feel, but at least
    // 14 pixels; the width returned with it is not used.
    int width = 0, height = 0;
    getLookAndFeel().getIdealPopupMenuItemSize ("Zoom", false, 0, width, height);
    return std::max (14, height);
}

// Lays out the window for a shown fraction f as getCurrentShownFraction gives it. The side panels
// and their resizer are cut off the window first, and what remains in main is divided between the
// header, the track area and the zoom bars. The slide calls this directly at each step; otherwise
// it comes from resized or the tree watcher.
void StripWindow::updateLayout (float f)
{
    CRASH_TRACER;
    lastShownFraction = f;

    const int W = getWidth(), H = getHeight();
    const int position = getSidePanelPosition();

    // Inserting or closing a panel shifts the ones after it, so each is told its current index
    // again.
    for (int i = 0; i < sidePanels.size(); ++i)
        sidePanels.getUnchecked (i)->showPane (i);

    juce::Rectangle<int> main (0, 0, W, H);

    if (f < 0.0f)
    {
        sidePanelResizer->setVisible (false);
    }
    else
    {
        const int e = getSidePanelExtent (W, H, viewState.sidePanelsWidth.get(), position, true);
        // The area keeps its full extent e and is pushed out of the window by the hidden part h,
        // so the panels slide instead of being squeezed.
        const int h = nearest ((1.0f - f) * (float) e);

        switch (position)
        {
            case UserSettings::left:
            {
                // For a window of 1000, e = 200 and f = 0.25, h is 150: the container starts at
                // -150 and shows 50 pixels, the resizer takes 50 to 53, and main gets the 947 that
                // remain. k shrinks the resizer when fewer than 3 pixels are left.
                const int r = std::max (0, W - e + h), k = std::min (r, 3);
                sidePanelResizer->setBounds (e - h, 0, k, H);
                sidePanelContainer.setBounds (-h, 0, e, H);
                main = { e - h + k, 0, r - k, H };
                break;
            }

            case UserSettings::right:
            {
                // x is the left edge of the visible part. The container runs past the right edge
                // of the window by h, and the resizer lies just left of x.
                const int x = W - e + h, k = std::min (x, 3);
                sidePanelResizer->setBounds (x - k, 0, k, H);
                sidePanelContainer.setBounds (x, 0, e, H);
                main = { 0, 0, x - k, H };
                break;
            }

            case UserSettings::top:
            {
                const int r = std::max (0, H - e + h), k = std::min (r, 3);
                sidePanelResizer->setBounds (0, e - h, W, k);
                sidePanelContainer.setBounds (0, -h, W, e);
                main = { 0, e - h + k, W, r - k };
                break;
            }

            default:
                sidePanelContainer.setBounds (0, 0, 0, 0);
                break;
        }

        const int CW = sidePanelContainer.getWidth(), CH = sidePanelContainer.getHeight();
        const int n = sidePanels.size();

        // Guards the division by the number of panels below.
        if (n > 0)
        {
            int used = 0;

            for (auto* panel : sidePanels)
            {
                if (position == UserSettings::top)
                {
                    // At the top the panels stand side by side, each at most 400 wide: two in a
                    // width of 1000 take 400 each and leave 200 free. At the sides they are
                    // stacked with equal heights. The sidePanelsCountChanged pass repeats this
                    // arithmetic and has to match it, or the panels would jump at the layout after
                    // the animation.
                    const int w = std::min (CW - used, std::min (CW / n, 400));
                    panel->setBounds (used, 0, w, CH);
                    used += w;
                }
                else
                {
                    const int h2 = std::min (CH - used, CH / n);
                    panel->setBounds (0, used, CW, h2);
                    used += h2;
                }
            }
        }

        sidePanelResizer->setVisible (true);
    }

    const int X = main.getX(), Y = main.getY(), MW = main.getWidth(), MH = main.getHeight();

    const int bar = getZoomBarThickness();
    // In a window smaller than the bars they shrink with it, which keeps the differences MW - bw
    // and MH - bh from going below zero.
    const int bw = std::min (MW, bar), bh = std::min (MH, bar);
    zoomToFitButton->setBounds (X + MW - bw, Y + MH - bh, bw, bh);
    horizontalZoom->setBounds (X, Y + MH - bh, MW - bw, bh);

    // The header strip is 40 pixels high, less in a very low window. From T = 40 follows P = 28,
    // which makes the time bar 26 and the visibility panel 24 pixels high; the outer max calls
    // keep P at zero or above.
    const int T = std::min (MH - bh, 40);
    const int P = std::max (0, std::max (0, T - 4) - 8);

    if (f >= 0.0f && ! sidePanels.isEmpty())
    {
        auto* first = sidePanels.getFirst();

        // Fully hidden panels at the left or top leave a tile of 30 by 38 in the corner, with the
        // first panel collapsed into it. At the right nothing remains, and the visibility panel
        // has a button instead.
        if (f == 0.0f)
        {
            sidePanelContainer.setBounds (0, 0, 0, 0);

            if (position == UserSettings::left || position == UserSettings::top)
            {
                if (! first->isCollapsed())
                    first->setCollapsed (true);

                sidePanelContainer.setBounds (0, 0, 30, 38);
                first->setBounds (0, 0, 30, 38);
            }
        }
        else if (first->isCollapsed())
        {
            // As soon as any part of the area shows again, the first panel takes back its normal
            // form.
            first->setCollapsed (false);
        }
    }

    // The area begins one pixel inside the header strip and is one pixel higher to make up for it,
    // so that its bottom meets the top of the horizontal zoom bar.
    trackArea = { X, Y + T - 1, MW - bw, std::max (0, MH - bh - T + 1) };

    if (trackComponentHolder != nullptr)
        trackComponentHolder->setBounds (trackArea);

    verticalZoom->setBounds (X + MW - bw, Y + T, bw, MH - bh - T);
    verticalZoom->updateRange();

    // Asked after the list has its new bounds, so that a range that depends on the list's width
    // fits this layout. The time bar takes the same start and width and so lines up with the clip
    // lanes.
    const auto clipRange = getClipAreaRange();
    const int cs = clipRange.getStart(), ce = clipRange.getEnd();
    timeBar.setBounds (X + std::min (MW, cs), Y + 6, ce - cs, std::max (0, P - 2));

    // The panel takes 16 percent of the window between 190 and 295 pixels: 1000 gives 190, 1500
    // gives 240 and 2000 gives 295. The next line also stops it at the start of the clip area, so
    // it does not reach over the track headers.
    int E = juce::jlimit (190, 295, nearest (0.16f * (float) W));
    E = std::min (E, MW - std::min (MW, cs));
    itemVisibilityPanel->setBounds (X + MW - E, Y + 7, E, P - 4);

    quantiseLevelComp->setBounds (X + std::min (MW, cs) + 30, Y + 7 + P, 250, 36);

    // The handle lies at the end of the clip lanes, where the plug-in column begins. It needs both
    // a track list and visible plug-in areas; otherwise there is nothing to resize.
    filterAreaResizer->setVisible (trackComponentHolder != nullptr && viewState.filtersVisible.get());
    filterAreaResizer->setBounds (trackArea.getX() + ce, 0, 3, trackArea.getBottom());

    itemVisibilityPanel->updateButtonStates();

    // The MIDI-learn strip lies over the clip lanes only, from the top of the track rows
    // down to the zoom bar: the headers and the plug-in column stay free.
    if (midiLearnTransport != nullptr)
    {
        const int Z = horizontalZoom->getY();
        const int top = std::min (trackArea.getY(), Z);
        midiLearnTransport->toFront (false);
        midiLearnTransport->setAlwaysOnTop (true);
        midiLearnTransport->setBounds (trackArea.getX() + cs, top, ce - cs, Z - top);
    }

    // The lines and the hover zones read the bounds and settings of the finished layout, so they
    // come last.
    updateVerticalLines();
    updateHoverZones (position);
}

void StripWindow::resized()
{
    // During the slide each animation step calls updateLayout with its own fraction; a layout with
    // the end value in between would make the panels jump.
    if (! AdvancedComponentAnimator::getInstance().isAnimating (this))
        updateLayout (getCurrentShownFraction());

    if (trackComponentHolder != nullptr)
        trackComponentHolder->repaint();

    // updateVerticalLines places only the lines within the visible time. This pass gives the new
    // height to the others too, with -1 as a position outside the window.
    for (auto* line : verticalComponents)
        line->updatePosition (timeBar.getY(), trackArea.getBottom() - timeBar.getY(), -1.0f);

    updateVerticalLines();

    // The selector is not part of updateLayout. It covers the window at full height from the left
    // edge of the track area, in front of the rest.
    if (pluginSelector != nullptr)
    {
        const int x = trackArea.getX();
        pluginSelector->toFront (false);
        pluginSelector->setAlwaysOnTop (true);
        pluginSelector->setBounds (x, 0, std::max (0, getWidth() - x), getHeight());
    }

    horizontalZoom->updateRange();
    verticalZoom->updateRange();
}

void StripWindow::midiLearnStatusChanged (bool isActive)
{
    if (isActive)
    {
        // Being told twice that MIDI learn is on keeps the existing strip. Its bounds come from
        // updateLayout, through the resized at the end.
        if (midiLearnTransport == nullptr)
        {
            midiLearnTransport = std::make_unique<MidiLearnTransport> (getParameterControlMappings (edit).getChangeHandler());
            addAndMakeVisible (*midiLearnTransport);
        }
    }
    else
    {
        midiLearnTransport.reset();
    }

    resized();
}

//==============================================================================
void StripWindow::showPluginSelector (bool show)
{
    // Shows the plug-in selector, making it on first use, or hides it. Hiding and deleting are
    // separate steps: the selector disappears at once, but PluginSelectorDeleter removes it only
    // when no drag is running any more.
    CRASH_TRACER;

    if (show)
    {
        if (pluginSelector == nullptr)
        {
            // Holds the shared plug-in library through the calls below; the object behind a
            // SharedResourcePointer is deleted when its last holder goes.
            juce::SharedResourcePointer<PluginLibrary> library;
            pluginSelector = std::make_unique<PluginSelector> (createPluginTypeTree (edit, ChooserMode::trackPlugins));
            addAndMakeVisible (*pluginSelector);
            pluginSelectorDeleter = std::make_unique<PluginSelectorDeleter> (*this);
        }

        resized();
        pluginSelector->focusSearchBox();
        return;
    }

    if (pluginSelector == nullptr)
        return;

    // Only hidden here, because a drag that began in the selector may still be under way and its
    // source component has to outlive it.
    pluginSelector->setVisible (false);

    if (pluginSelectorDeleter == nullptr)
        pluginSelectorDeleter = std::make_unique<PluginSelectorDeleter> (*this);

    pluginSelectorDeleter->start (juce::DragAndDropContainer::findParentDragContainerFor (this));
}

StripWindow::PluginSelectorDeleter::PluginSelectorDeleter (StripWindow& w)  : owner (w)
{
}

StripWindow::PluginSelectorDeleter::~PluginSelectorDeleter()
{
    stopTimer();

    // Deleting this object is what deletes the selector. In the window's own destruction the
    // selector is already gone, so neither the layout nor the change of focus happens there.
    if (owner.pluginSelector != nullptr)
    {
        owner.pluginSelector.reset();
        owner.resized();

        // The search field had the keys, or the drag that ended took them with it and
        // left them with nothing or with the bare window, which passes no key on to the
        // edit's key commands: they go back to the track list.
        auto* focused = juce::Component::getCurrentlyFocusedComponent();

        if (focused == nullptr || focused == owner.getTopLevelComponent())
            owner.giveKeysToTrackList();
    }
}

void StripWindow::PluginSelectorDeleter::start (juce::DragAndDropContainer* c)
{
    container = c;
    startTimer (200);
    // This check can delete the deleter itself when no drag is active, so nothing that uses its
    // members may follow. The timer started before is for asking again while a drag lasts.
    check();
}

void StripWindow::PluginSelectorDeleter::check()
{
    // Without a drag container there can be no drag to wait for, and the selector is removed
    // straight away.
    if (container != nullptr && container->isDragAndDropActive())
        return;

    // Deleting the deleter deletes the selector.
    owner.pluginSelectorDeleter.reset();
}

// Puts view settings that cannot be used into their valid ranges and returns one sentence for each
// value it replaced, with the old and the new one. An empty result means that nothing was changed.
juce::StringArray StripWindow::repairViewState (EditViewState& vs)
{
    juce::StringArray problems;

    const auto report = [&problems] (const char* name, double was, double now)
    {
        problems.add ("The edit's view setting \"" + juce::String (name) + "\" held " + juce::String (was)
                        + "; the edit opens with " + juce::String (now));
    };

    const auto setDouble = [&] (juce::CachedValue<double>& value, const char* name, double now)
    {
        // The report comes before the assignment, because it reads the old value from the setting.
        report (name, value.get(), now);
        value = now;
    };

    double left = vs.viewLeft.get(), right = vs.viewRight.get();
    const double oldLeft = left, oldRight = right;

    // The left end is settled first, from the right end if that is usable and from 0 if not. The
    // right end can then rely on a finite left: with both damaged the view runs from 0 to
    // defaultViewLength.
    if (! std::isfinite (left))
        left = std::isfinite (right) ? right - defaultViewLength : 0.0;

    if (! std::isfinite (right))
        right = left + defaultViewLength;

    // Catches ranges shorter than about 2.3 milliseconds and reversed ones alike: 10 to 5 has a
    // length of -5 and becomes 10 to 10 plus the default length.
    if (right - left <= 100.0 / 44100.0)
        right = left + defaultViewLength;

    // The view may run from -1 to maxViewTime, so this is the greatest length that fits. Because
    // of it the shift to the left below cannot take the left end under -1 again.
    const double length = std::min (right - left, maxViewTime + 1.0);

    if (left < -1.0)
        left = -1.0;

    if (left > maxViewTime - length)
        left = maxViewTime - length;

    right = left + length;

    if (left != oldLeft)
        setDouble (vs.viewLeft, "viewleft", left);

    if (right != oldRight)
        setDouble (vs.viewRight, "viewright", right);

    const double top = vs.trackTop.get();

    // The top of the tracks is 0 when nothing is scrolled and negative below that. A value out of
    // range goes back to 0 and not to the nearest limit.
    if (! std::isfinite (top) || top > 0.0 || top <= -100000.0)
        setDouble (vs.trackTop, "tracktop", 0.0);

    // The marks may lie beyond the end of the edit, up to this margin; the cursor is held to
    // maxViewTime instead.
    const double latestMark = vs.edit.getLength() + 129600.0;

    for (auto [value, name, limit] : { std::tuple<juce::CachedValue<double>*, const char*, double> { &vs.cursorPosition, "cursorpos", maxViewTime },
                                       { &vs.markIn, "markIn", latestMark },
                                       { &vs.markOut, "markOut", latestMark } })
    {
        const double t = value->get();

        // A value that is not a number has no nearest limit and becomes 0. A finite one is moved
        // to the closer end of its range, so -3 becomes 0.
        if (! std::isfinite (t))
            setDouble (*value, name, 0.0);
        else if (t < 0.0 || t > limit)
            setDouble (*value, name, juce::jlimit (0.0, limit, t));
    }

    for (auto [value, name, fallback] : { std::tuple<juce::CachedValue<float>*, const char*, float> { &vs.sidePanelsWidth, "sidePanelsWidth", 0.2f },
                                          { &vs.filterAreaWidth, "filterAreaWidth", 0.75f } })
    {
        const float v = value->get();

        if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
        {
            // The same rule for the two widths, which are shares from 0 to 1: 1.7 becomes 1, while
            // a value that is not finite takes the default listed with it.
            const float now = std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : fallback;
            report (name, v, now);
            *value = now;
        }
    }

    // Every side panel holds its own panes and file listing: a damaged count could make
    // the window build thousands of them.
    if (const int n = vs.sidePanelsCount.get(); n < 1 || n > maxSidePanels)
    {
        // At least one side panel always remains: a stored 0 or a negative number becomes 1.
        const int now = juce::jlimit (1, maxSidePanels, n);
        report ("sidePanelsCount", n, now);
        vs.sidePanelsCount = now;
    }

    return problems;
}

void StripWindow::updateVerticalLines()
{
    // Copies the three times from the view state and turns each into a position on the time bar.
    // It relies on the bounds of the time bar and its start and length being up to date, so
    // callers refresh those first.
    cursorLine->time = viewState.cursorPosition.get();
    markInLine->time = viewState.markIn.get();
    markOutLine->time = viewState.markOut.get();

    const float width = (float) timeBar.getWidth();
    const double start = timeBar.startTime, span = timeBar.visibleLength;

    for (auto* line : verticalComponents)
    {
        // With a bar of 800 pixels that starts at 10 seconds and spans 20, a time of 15 lies at
        // 800 * 5 / 20 = 200. An empty span gives -1, which hides the line, as does a time right
        // at the end of the bar.
        const float x = span > 0.0 ? (float) (width * (line->time - start) / span) : -1.0f;

        if (x >= 0.0f && x < width)
        {
            line->updatePosition (timeBar.getY(), trackArea.getBottom() - timeBar.getY(), (float) timeBar.getX() + x);
            line->setVisible (true);
        }
        else
        {
            line->setVisible (false);
        }
    }

    if (quantiseLevelComp->isVisible())
    {
        quantiseLevelComp->toFront (false);
        quantiseLevelComp->repaint();
    }

    viewState.getSecondsPerPixel (std::max (1, trackArea.getWidth()));
}

void StripWindow::paint (juce::Graphics& g)
{
    g.fillAll (schemeColours.background);

    const int x = sidePanelResizer->isVisible() ? sidePanelResizer->getRight() : 0;

    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawPanelBackground (g, { x, 4, std::max (0, getWidth() - x), std::min (getHeight(), 30) });
}

void StripWindow::showQuantiseLevel (int milliseconds)
{
    quantiseLevelComp->showFor (milliseconds);
    quantiseLevelComp->toFront (false);
}

//==============================================================================
void StripWindow::sidePanelChanged()
{
    // The target state is fixed when the slide starts. The animation can outlive the window, so it
    // holds a SafePointer and returns false to stop once the window has gone.
    const bool shown = viewState.sidePanelsShown.get();
    juce::Component::SafePointer<StripWindow> safeThis (this);

    AdvancedComponentAnimator::getInstance().animateValue (this, [safeThis, shown] (juce::Component*, float v)
    {
        if (safeThis == nullptr)
            return false;

        // Opening follows a quarter sine, quick at first and slowing down: half way through the
        // time about 0.71 is out. Closing runs evenly, with 0.5 at half time. The ends are 1 and
        // 0, the values getCurrentShownFraction gives.
        if (! safeThis->sidePanels.isEmpty())
            safeThis->updateLayout (shown ? std::sin (v * juce::MathConstants<float>::halfPi) : 1.0f - v);

        return true;
    }, slideMs, 1.0, 1.0);
}

void StripWindow::updateHoverZones (int position)
{
    auto* tab = findEditTab (*this);
    auto* zones = tab != nullptr ? tab->getHoverZones() : nullptr;

    if (zones == nullptr)
        return;

    // Without a side panel there is nothing to slide in.
    if (sidePanels.isEmpty())
    {
        zones->removeZone ("panel");
        return;
    }

    // The callbacks are set once for as long as the zone exists; after removeZone the next layout
    // with a side panel sets them again.
    if (! zones->hasZoneCallbacks ("panel"))
    {
        // The function is copied, so the callback does not refer to this window. A function
        // assigned to getSidePanelPosition later is not seen by a callback already set.
        auto positionOf = getSidePanelPosition;

        zones->setShowFlagCallbacks ("panel", viewState.sidePanelsShown, [positionOf]
        {
            return positionOf() == UserSettings::right ? juce::String ("filters") : juce::String();
        });
    }

    const int W = getWidth(), H = getHeight();
    // The same share as in getSidePanelExtent, but without the snapping.
    const float s = viewState.sidePanelsWidth.get() * 0.25f + 0.15f;

    switch (position)
    {
        case UserSettings::left:
            // The first rectangle is a strip along the window's edge, the second covers the whole
            // extent of the panels. For a width of 1000 and a share of 0.2 they reach from -10 to
            // 10 and from -10 to 200; the part outside the window catches a pointer that
            // overshoots the edge.
            zones->setZoneArea ("panel", *this, { -10, 0, 20, H }, { -10, 0, nearest ((float) W * s) + 10, H });
            break;
        case UserSettings::right:
            zones->setZoneArea ("panel", *this, { W - 10, 0, 20, H },
                                { W - nearest ((float) W * s) - 10, 0, nearest ((float) W * s) + 20, H });
            break;
        case UserSettings::top:
            // At the top both rectangles begin 100 pixels above the window, and the first one ends
            // at its upper edge.
            zones->setZoneArea ("panel", *this, { 0, -100, W, 100 }, { 0, -100, W, nearest ((float) H * s) + 100 });
            break;
        default:
            break;
    }
}

void StripWindow::setFilterAreaProportion (float p)
{
    // The reverse of the constructor's formula, as 1.818182 is 1 / 0.55: 0.675 is stored as 0.5
    // and 0.95 as 1. The view state is written only when the value differs.
    const float stored = (p - 0.4f) * 1.818182f;

    if (stored != viewState.filterAreaWidth.get())
        viewState.filterAreaWidth = stored;

    filterAreaProportion = p;

    if (auto* tracks = dynamic_cast<TrackComponentHolder*> (trackComponentHolder.get()))
        tracks->setPluginColumnProportion (p);

    // The tree watcher has no case for this setting, so the list, the window and the rows are laid
    // out here. The children are told one by one, because a row whose size stays the same gets no
    // resized call from its parent's layout.
    if (trackComponentHolder != nullptr)
    {
        trackComponentHolder->resized();
        resized();

        for (int i = trackComponentHolder->getNumChildComponents(); --i >= 0;)
            trackComponentHolder->getChildComponent (i)->resized();
    }
    else
    {
        resized();
    }

    repaint();
}

//==============================================================================
void StripWindow::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The animator reports here when the panels have moved. They get their indexes again, and the
    // closed ones that have shrunk to nothing are deleted; a panel that still has a size waits for
    // a later report.
    if (source == &AdvancedComponentAnimator::getInstance())
    {
        for (int i = 0; i < sidePanels.size(); ++i)
            sidePanels.getUnchecked (i)->showPane (i);

        // Runs backwards, so that a removal does not shift the entries still to be looked at.
        for (int i = closingPanels.size(); --i >= 0;)
            if (closingPanels.getUnchecked (i)->getWidth() <= 0 || closingPanels.getUnchecked (i)->getHeight() <= 0)
                closingPanels.remove (i);
    }
    else if (source == &transport)
    {
        // The rows' recording strips and input controls follow the transport; they
        // belong to the track list.
        if (auto* tracks = dynamic_cast<TrackComponentHolder*> (trackComponentHolder.get()))
        {
            tracks->updateRecordingStrips();
            tracks->refreshInputs();
        }

        if (trackComponentHolder != nullptr)
            trackComponentHolder->repaint();
    }
}

//==============================================================================
void StripWindow::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Horizontal movement scrolls the time. Vertical movement zooms the track heights with Ctrl or
    // Command, and otherwise scrolls the tracks, zooms the time or scrolls it, depending on the
    // settings, Shift and the place of the pointer.
    const float dx = wheel.deltaX, dy = wheel.deltaY;
    float h = dx, v = dy;

    // Some systems deliver a wheel turned with Shift held as horizontal movement. It is turned
    // back into vertical movement here, so that Shift can choose between zooming and scrolling
    // below.
    if (dy == 0.0f && e.mods.isShiftDown() && dx != 0.0f)
    {
        h = 0.0f;
        v = dx;
    }

    if (h != 0.0f)
    {
        // A full unit moves the view by 15 percent of its length, towards earlier times for a
        // positive delta: with 20 seconds in view, 1 gives -3 seconds.
        const double d = h * -0.15 * (viewState.viewRight.get() - viewState.viewLeft.get());

        if (d != 0.0)
            viewState.setVisibleTimeRange (true, viewState.viewLeft.get() + d, viewState.viewRight.get() + d);
    }

    if (v == 0.0f)
        return;

    if (Mods::isCtrl (e.mods) || Mods::isCommand (e.mods))
    {
        // A power makes equal turns undo each other: 1 gives a factor of 1.7 and -1 gives 1 / 1.7.
        zoomTracksVertically (std::pow (1.7f, v));
        return;
    }

    auto& settings = UserSettings::getInstance();
    const auto m = e.getEventRelativeTo (&timeBar).getPosition();
    // With the setting on, a plain wheel zooms and Shift scrolls; with it off, a plain wheel
    // scrolls and Shift zooms.
    const bool zooming = settings.getViewOption (UserSettings::needShiftMouseWheelToScroll) != e.mods.isShiftDown();

    const auto scrollTracks = [&]
    {
        viewState.scrollTracksBy (trackArea.getHeight(), v * 80.0);
    };

    // When the option allows it, scrolling moves the tracks wherever the pointer is. Beside the
    // time bar, over the headers or the plug-in column, the next case moves the tracks even when
    // zooming is chosen.
    if (! zooming && settings.getViewOption (UserSettings::canScrollOverClips))
    {
        scrollTracks();
    }
    else if (m.x < 0 || m.x > timeBar.getWidth())
    {
        scrollTracks();
    }
    else if (zooming)
    {
        // t is the time under the pointer, and it stays there because both ends move towards it by
        // the same factor. With 0 to 20 in view, the pointer at 5 and v = 0.5, the factor is 0.65
        // and the view becomes 1.75 to 14.75. The limits keep the factor positive, so the view
        // cannot turn round.
        const double t = m.x * timeBar.visibleLength / std::max (1, timeBar.getWidth()) + timeBar.startTime;
        const double factor = juce::jlimit (0.2, 1.9, 1.0 - 0.7 * v);
        viewState.setVisibleTimeRange (true, t + (viewState.viewLeft.get() - t) * factor,
                                       t + (viewState.viewRight.get() - t) * factor);
        showQuantiseLevel (500);
    }
    else
    {
        const double d = v * -0.15 * (viewState.viewRight.get() - viewState.viewLeft.get());

        if (d != 0.0)
            viewState.setVisibleTimeRange (true, viewState.viewLeft.get() + d, viewState.viewRight.get() + d);
    }
}

void StripWindow::mouseMagnify (const juce::MouseEvent& e, float scale)
{
    if (Mods::isCtrl (e.mods) || Mods::isCommand (e.mods))
    {
        zoomTracksVertically (scale);
        return;
    }

    const auto m = e.getEventRelativeTo (&timeBar).getPosition();
    const double t = m.x * timeBar.visibleLength / std::max (1, timeBar.getWidth()) + timeBar.startTime;
    // Spreading the fingers gives a scale above 1 and so a factor below 1: 1.2 becomes 0.8. A
    // scale of 2 or more would give zero or less, and is held at 0.2.
    const double factor = juce::jlimit (0.2, 1.9, 2.0 - scale);
    viewState.setVisibleTimeRange (true, t + (viewState.viewLeft.get() - t) * factor,
                                   t + (viewState.viewRight.get() - t) * factor);
    showQuantiseLevel (500);
}

void StripWindow::zoomTracksVertically (float factor)
{
    const auto m = getMouseXYRelative();
    const int n = edit.getAllTracks (true).size();
    auto ys = viewState.getTrackYs();
    const double bottom = ys.isEmpty() ? 0.0 : ys.getLast();

    // Notes the track under the pointer and where it begins, before the next call changes the
    // view, so that the track can be put back in the same place afterwards.
    const double c = viewState.getTrackIndexAtY (m.y);
    const int d = (int) c;
    const double y0 = d <= 0 ? viewState.trackTop.get() : ys[std::min (d, ys.size() - 1)];

    viewState.scrollToTrackIndex (n, true, factor * bottom);

    // When zooming out and the tracks, by their bottom as measured before the zoom, take less than
    // the window's height, the view goes to the first track and no place is kept.
    if (factor < 1.0f && bottom - viewState.trackTop.get() < getHeight())
    {
        viewState.scrollToTrackIndex (0, false, 0.0);
        return;
    }

    // Below the last track there is no track to hold in place, so the view stays as the zoom left
    // it.
    if (c < n)
        viewState.scrollToTrackIndex (d, false, (double) (int) y0);
}

//==============================================================================
StripWindow::TreeWatcher::TreeWatcher (StripWindow& o, const juce::ValueTree& editState)
    : owner (o), state (editState)
{
    // A listener is tied to the ValueTree object it was added to, not to the data behind it, so
    // the destructor has to remove it from this same member.
    state.addListener (this);
}

StripWindow::TreeWatcher::~TreeWatcher()
{
    cancelPendingUpdate();
    state.removeListener (this);
}

void StripWindow::TreeWatcher::set (bool& flag)
{
    // Changes are only noted here and carried out together in handleAsyncUpdate: a burst of them,
    // such as a paste of many clips, costs one pass on the window.
    flag = true;
    triggerAsyncUpdate();
}

void StripWindow::TreeWatcher::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& p)
{
    using namespace ModelIds;

    // Sorts view settings by the parts they affect; one that is not listed causes no pass. The
    // minimal transport bar counts only while the controls are shown. Showing or hiding the side
    // panels starts the slide, while their width only asks for a new layout.
    if (v.hasType (VIEWSTATE))
    {
        if (p == sidePanelsShown)                         { set (trackLayoutChanged); set (markersMoved); set (sidePanelsShownChanged); }
        else if (p == sidePanelsWidth)                    { set (trackLayoutChanged); set (sidePanelsSizeChanged); }
        else if (p == tempoTrackVisible || p == markerMode)
                                                          { set (trackLayoutChanged); set (visibleRangeChanged); set (sidePanelsSizeChanged); }
        else if (p == tracktop || p == trackCompsVisible || p == stepVelocityHeight || p == stepVelocityVisible)
                                                          set (trackLayoutChanged);
        else if (p == sidePanelsCount)                    set (sidePanelsCountChanged);
        else if (p == viewleft || p == viewright || p == trackCompsEditable)
                                                          set (visibleRangeChanged);
        else if (p == cursorpos || p == markIn || p == markOut)
                                                          set (markersMoved);
        else if (p == filtersVisible)                     set (filtersVisibilityChanged);
        else if (p == inputsVisible)                      set (inputsVisibilityChanged);
        else if (p == enabledTrackTags || p == showTaggedTracks)
                                                          set (trackHeadersChanged);
        else if (p == controlsVisible)                    set (controlsVisibilityChanged);
        else if (p == minimalTransportBar && owner.viewState.controlsVisible.get())
                                                          set (controlsVisibilityChanged);
        return;
    }

    if (isTrackType (v))
    {
        // A track's properties are sorted into switches, heights, header contents and inputs. A
        // new name goes to both the headers and the layout.
        if (p == mute || p == solo || p == soloIsolate)   set (muteSoloChanged);
        else if (p == height || p == compGroup || p == maxInputs)
                                                          set (trackLayoutChanged);
        else if (p == name)                               { set (trackHeadersChanged); set (trackLayoutChanged); }
        else if (p == expanded || p == currentAutoParamTag || p == currentAutoParamFilter || p == tags
                  || p == hidden || p == process)         set (trackHeadersChanged);
        else if (p == inputDevice || p == inputDevice1 || p == inputDevice2 || p == inputDevice3)
                                                          set (inputDevicesChanged);
        return;
    }

    if (v.hasType (CLIP))
    {
        if (p == start || p == length || p == offset || p == groupId || p == showingTakes)
        {
            set (visibleRangeChanged);
        }
        else if (p == colour || p == source)
        {
            owner.repaint();
        }
        else if (p == mute)
        {
            bool anyFolder = false;

            // Climbs from the clip to the root, so in nested folders each enclosing one is noted.
            // A folder already in the list is not added twice, and a clip outside any folder
            // raises no flag.
            for (auto parent = v.getParent(); parent.isValid(); parent = parent.getParent())
                if (parent.hasType (FOLDERTRACK))
                {
                    anyFolder = true;
                    changedFolderTracks.addIfNotAlreadyThere (parent);
                }

            if (anyFolder)
                set (folderClipsChanged);
        }
        return;
    }

    if (v.hasType (TEMPO) || v.hasType (TIMESIG) || v.hasType (PITCH))
    {
        set (markersMoved);
        set (visibleRangeChanged);
        return;
    }

    if (v.hasType (TRACKCOMP) && (p == includedColour || p == excludedColour))
    {
        owner.repaint();
        return;
    }

    // Checks the parent as well: volume and pan of a plug-in elsewhere in the edit do not concern
    // the master controls.
    if (v.hasType (FILTER) && v.getParent().hasType (MASTERVOLUME) && (p == volume || p == pan))
    {
        set (masterVolumeChanged);
        return;
    }

    if (v.hasType (MASTERVOLUME) && (p == fadeIn || p == fadeOut || p == fadeInType || p == fadeOutType))
    {
        owner.timeBar.repaint();
        return;
    }

    // The edit now belongs to another item of its project (saved under a new name):
    // its tab holds that item, and the captions show its name.
    if (v == state && p == mediaId)
    {
        // Acts only when the edit tab is the direct parent. The captions are refreshed even if the
        // tab has no edit or there is no project manager to ask for the item.
        if (auto* tab = dynamic_cast<EditTab*> (owner.getParentComponent()))
        {
            if (tab->getEdit() != nullptr)
                if (auto* projects = ProjectManager::getInstance())
                    tab->setProjectItem (projects->getProjectItem (ProjectItemID::fromProperty (v, mediaId)));

            tab->getContent().updateTabCaptions();
        }

        return;
    }

    if (v.hasType (EDIT) && (p == timecodeFormat || p == fps))
    {
        // Cleared before the repaints, so that nothing drawn from now on goes by a snap type kept
        // from the former time format.
        owner.viewState.bestSnapTypeValid = false;
        owner.repaint();
        owner.timeBar.repaint();

        for (auto* t : owner.transportComponents)
            t->updateTimeFormat();
    }
}

void StripWindow::TreeWatcher::childAddedOrRemoved (juce::ValueTree& parent, juce::ValueTree& child)
{
    using namespace ModelIds;

    // Plug-ins are tested first and end the chain: one added under a parent that is neither a
    // track nor the master list raises no flag.
    if (child.hasType (FILTER) || child.hasType (RACKFILTER))
    {
        if (isTrackType (parent) || parent.hasType (MASTERFILTERS))
        {
            set (trackHeadersChanged);

            if (parent.hasType (MASTERFILTERS))
                set (masterPluginsChanged);
        }
    }
    else if (isTrackType (child))
    {
        set (trackHeadersChanged);
        owner.repaint();
    }
    else if (parent.hasType (TEMPOSEQUENCE) || parent.hasType (PITCHSEQUENCE))
    {
        set (markersMoved);
        set (visibleRangeChanged);
    }
    else if (child.hasType (CLIP))
    {
        set (trackHeadersChanged);
    }
    else if (child.hasType (ModelIds::LFO))
    {
        set (trackHeadersChanged);
        set (lfosChanged);
    }
    else if (parent.hasType (DEVICESEX) && child.hasType (INPUTDEVICE))
    {
        set (inputDevicesChanged);
    }
}

void StripWindow::TreeWatcher::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    childAddedOrRemoved (parent, child);
}

void StripWindow::TreeWatcher::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    // The child is already detached when this arrives and its own getParent would give nothing, so
    // the shared method works with the parent passed in.
    childAddedOrRemoved (parent, child);
}

void StripWindow::TreeWatcher::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int newIndex)
{
    // Covers tracks reordered at the top level or inside a folder, and also other children moved
    // within a track. The headers are refreshed only when the child that moved is itself a track.
    if (parent == state || isTrackType (parent))
    {
        set (trackLayoutChanged);

        if (isTrackType (parent.getChild (newIndex)))
            set (trackHeadersChanged);
    }
}

void StripWindow::TreeWatcher::handleAsyncUpdate()
{
    CRASH_TRACER;

    // Reads and clears a flag in one go, before the work starts. A change made during the work
    // raises the flag again and asks for another pass instead of being lost.
    const auto take = [] (bool& flag)
    {
        const bool was = flag;
        flag = false;
        return was;
    };

    // The track list can be any component. tracks is null when it is not a TrackComponentHolder,
    // and the branches then make do with resized or repaint.
    auto* list = owner.trackComponentHolder.get();
    auto* tracks = dynamic_cast<TrackComponentHolder*> (list);

    if (take (sidePanelsShownChanged))
        owner.sidePanelChanged();

    if (take (sidePanelsCountChanged))
    {
        // Works out the places updateLayout will give the remaining panels and lets them glide
        // there. With no panel left the loop does not run, so n = 0 is never divided by.
        const int W = owner.sidePanelContainer.getWidth(), H = owner.sidePanelContainer.getHeight();
        const int n = owner.sidePanels.size();
        const bool top = owner.getSidePanelPosition() == UserSettings::top;
        juce::Array<juce::Rectangle<int>> rects;
        int used = 0;

        for (int i = 0; i < n; ++i)
        {
            const auto r = top ? juce::Rectangle<int> (used, 0, std::min (std::min (W / n, 400), W - used), H)
                               : juce::Rectangle<int> (0, used, W, std::min (H / n, H - used));
            used += top ? r.getWidth() : r.getHeight();
            rects.add (r);
            AdvancedComponentAnimator::getInstance().animateComponent (owner.sidePanels.getUnchecked (i), r, 1.0f,
                                                                       slideMs, false, 1.0, 1.0);
        }

        for (auto* closing : owner.closingPanels)
        {
            // Each closing panel shrinks to the edge of the one before its old place. If the
            // middle one of three closes in a height of 600, the two left take 300 each and it
            // shrinks to no height at y = 300. A former first panel, or an index beyond the new
            // count after several were closed together, shrinks at 0.
            const int i = closing->getProperties().getWithDefault ("formerIndex", 0);
            const bool hasPrevious = i > 0 && i <= n;
            const auto prev = hasPrevious ? rects[i - 1] : juce::Rectangle<int>();
            const auto dest = top ? juce::Rectangle<int> (hasPrevious ? prev.getRight() : 0, 0, 0, H)
                                  : juce::Rectangle<int> (0, hasPrevious ? prev.getBottom() : 0, W, 0);
            AdvancedComponentAnimator::getInstance().animateComponent (closing, dest, 1.0f, slideMs, false, 1.0, 1.0);
        }
    }

    // During a slide there is nothing to do, since its next step reads the stored width anyway.
    // Because sidePanelChanged is called earlier in this pass, a slide it has just started is
    // respected too.
    if (take (sidePanelsSizeChanged))
        if (! AdvancedComponentAnimator::getInstance().isAnimating (&owner))
            owner.updateLayout (owner.getCurrentShownFraction());

    if (take (trackLayoutChanged))
    {
        // A row's input controls follow the track's number of inputs ("maxInputs").
        if (tracks != nullptr)
        {
            tracks->updateRecordingStrips();
            tracks->refreshInputs();
        }

        // Comes after the refresh, so that the rows are laid out with the input controls they now
        // have.
        if (list != nullptr)
            list->resized();

        owner.verticalZoom->updateRange();
    }

    if (take (visibleRangeChanged))
    {
        // Has to come before updateVerticalLines below, which turns times into positions with the
        // start and length held by the time bar.
        owner.timeBar.updateVisibleRange();
        owner.timeBar.repaint();

        if (tracks != nullptr)
            tracks->repaintAndUpdateClipPositions();
        else if (list != nullptr)
            list->repaint();

        owner.horizontalZoom->updateRange();
        owner.updateVerticalLines();
    }

    if (take (markersMoved))
        owner.updateVerticalLines();

    // take stands first in the condition, so the flag is cleared even without a track list and
    // does not linger until one is set.
    if (take (muteSoloChanged) && list != nullptr)
    {
        if (tracks != nullptr)
            tracks->refreshMuteSoloStates();
        else
            list->repaint();
    }

    if (take (trackHeadersChanged) && list != nullptr)
        list->resized();

    if (take (inputsVisibilityChanged))
    {
        if (list != nullptr)
        {
            list->resized();

            // A change of visibility need not change a row's size, and the list's layout then
            // sends it no resized call, so each child is told directly.
            for (auto* row : list->getChildren())
                row->resized();
        }

        owner.resized();
    }

    if (take (filtersVisibilityChanged))
    {
        if (tracks != nullptr)
            tracks->filtersChanged();

        owner.resized();
    }

    if (take (controlsVisibilityChanged))
        if (auto* tab = findEditTab (owner))
            tab->controlPanelChanged();

    if (take (folderClipsChanged))
    {
        // A folder's row draws the clips of the tracks inside it, a muted one dimmed: each
        // folder whose clips changed places its clips again, and the list is drawn again.
        if (tracks != nullptr)
            for (auto& folder : changedFolderTracks)
                if (auto* track = owner.edit.findTrackForState (folder))
                    tracks->clipPositionsChanged (track);

        if (list != nullptr)
            list->repaint();

        changedFolderTracks.clear();
    }

    if (take (inputDevicesChanged) && list != nullptr)
    {
        if (tracks != nullptr)
        {
            tracks->refreshInputs();
            tracks->updateRecordingStrips();
        }

        list->repaint();
    }

    if (take (masterPluginsChanged))
        for (auto* t : owner.transportComponents)
            t->masterFilters->updateFilterComponents();

    if (take (masterVolumeChanged))
        for (auto* t : owner.transportComponents)
            t->triggerAsyncUpdate();

    // An LFO came or went: every plug-in whose parameters it may have driven shows its
    // highlight afresh.
    if (take (lfosChanged))
    {
        juce::Array<AutomatableEditElement*> owners;

        // Many parameters share one owner, so the owners are gathered first and each is refreshed
        // once. Owners that are not plug-ins drop out at the cast.
        for (auto* p : owner.edit.getAllAutomatableParams (true))
            owners.addIfNotAlreadyThere (&p->getOwner());

        for (auto* o : owners)
            if (auto* filter = dynamic_cast<AudioFilter*> (o))
                AudioFilterComponent::updateColoursOfTilesFor (filter);
    }
}

//==============================================================================
StripWindow::UprightResizeComponent::UprightResizeComponent (bool filterArea)
    : isFilterAreaResizer (filterArea)
{
    // One class serves both handles. This cursor suits the plug-in column for good; for the side
    // panels mouseEnter chooses one by their position.
    setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    setRepaintsOnMouseActivity (true);
    setPaintingIsUnclipped (true);
}

juce::String StripWindow::UprightResizeComponent::getTooltip()
{
    if (isFilterAreaResizer)
        return TRANS("Drag left/right to resize filter area; double-click to maximise/minimise");

    if (auto* window = findParentComponentOfClass<StripWindow>(); window != nullptr && window->getSidePanelPosition() == UserSettings::top)
        return TRANS("Drag up/down to resize panel area; double-click to maximise/minimise");

    return TRANS("Drag left/right to resize panel area; double-click to maximise/minimise");
}

void StripWindow::UprightResizeComponent::mouseEnter (const juce::MouseEvent&)
{
    if (isFilterAreaResizer)
        return;

    // The position is looked up at each entry, so the cursor is right after the panels have been
    // moved to another side.
    auto* window = findParentComponentOfClass<StripWindow>();
    const bool top = window != nullptr && window->getSidePanelPosition() == UserSettings::top;
    setMouseCursor (top ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::LeftEdgeResizeCursor);
}

void StripWindow::UprightResizeComponent::mouseDown (const juce::MouseEvent&)
{
    // The handle moves along during the drag. mouseDrag therefore adds the whole distance since
    // the press to this start, and no rounding builds up from step to step.
    dragStartX = getX();
    dragStartY = getY();
}

void StripWindow::UprightResizeComponent::mouseDrag (const juce::MouseEvent& e)
{
    auto* window = findParentComponentOfClass<StripWindow>();

    if (window == nullptr)
        return;

    const int x = dragStartX + juce::roundToInt ((float) e.getDistanceFromDragStartX());
    const int y = dragStartY + juce::roundToInt ((float) e.getDistanceFromDragStartY());

    if (isFilterAreaResizer)
    {
        const auto area = window->getTrackAreaBounds();
        // The share of the track area left of the handle: x = 700 in an area of 1000 that starts
        // at 0 gives 0.7. The limits are the range setFilterAreaProportion can store as 0 to 1.
        const float p = juce::jlimit (0.4f, 0.95f, (float) (x - area.getX()) / (float) std::max (1, area.getWidth()));
        window->setFilterAreaProportion (p);
        return;
    }

    const float W = (float) std::max (1, window->getWidth()), H = (float) std::max (1, window->getHeight());
    const int position = window->getSidePanelPosition();
    // The share of the window the panels take, measured from the edge they are attached to, which
    // for the right-hand position is the far one.
    float r = position == UserSettings::top ? (float) y / H
            : position == UserSettings::right ? (W - (float) x) / W
                                              : (float) x / W;
    r = juce::jlimit (0.15f, 0.4f, r);
    window->repaint();

    // Turns the share of 0.15 to 0.4 back into the stored 0 to 1, the reverse of
    // getSidePanelExtent. Only the view state is written here; the new layout follows from the
    // tree watcher's sidePanelsSizeChanged pass.
    const float v = (r - 0.15f) * 4.0f;

    if (v != window->viewState.sidePanelsWidth.get())
        window->viewState.sidePanelsWidth = v;
}

void StripWindow::UprightResizeComponent::mouseDoubleClick (const juce::MouseEvent&)
{
    auto* window = findParentComponentOfClass<StripWindow>();

    if (window == nullptr)
        return;

    if (isFilterAreaResizer)
    {
        // At or near its least share the clip area goes to the greatest, from anywhere else to the
        // least. The margin up to 0.41 allows for float rounding.
        window->setFilterAreaProportion (window->getFilterAreaProportion() <= 0.41f ? 0.95f : 0.4f);
        return;
    }

    const float share = window->viewState.sidePanelsWidth.get() * 0.25f + 0.15f;
    window->repaint();
    // The same idea for the side panels: a share above 16 percent goes to the narrowest, 0, and
    // one at or below it to the widest, 1.
    const float v = share > 0.16000001f ? 0.0f : 1.0f;

    if (v != window->viewState.sidePanelsWidth.get())
        window->viewState.sidePanelsWidth = v;
}

void StripWindow::UprightResizeComponent::paint (juce::Graphics& g)
{
    // Painting is unclipped: only the strip's own area is filled.
    if (isMouseOverOrDragging())
    {
        g.setColour (schemeColours.glow.withAlpha ((juce::uint8) 0x66));
        g.fillRect (getLocalBounds());
    }
}

//==============================================================================
StripWindow::ItemVisibilityPanel::ItemVisibilityPanel (StripWindow& o)
    : owner (o),
      newClipTile (TRANS("Drag this onto a track to create a new clip or marker")),
      newPluginTile (TRANS("Drag this onto the outputs of the track where you want to create a new plugin. Right click to show the plugin selector")
                       + "$newfiltergenerator"),
      newLFOTile (TRANS("Drag this onto a track to create a new LFO"))
{
    const auto make = [] (const char* label, juce::Path* shape, const juce::String& tooltip) -> std::unique_ptr<StandardButton>
    {
        return std::make_unique<VisibilityButton> (label, shape, tooltip);
    };

    // The outer and inner arrow run 10 units apart, so the even-odd rule leaves only an outline.
    const auto arrow = makeEvenOddPath ({ { 0, 0 }, { 80, 0 }, { 100, 30 }, { 80, 60 }, { 0, 60 } },
                                        { { 10, 10 }, { 70, 10 }, { 90, 30 }, { 70, 50 }, { 10, 50 } });

    tempoButton = make ("Tempo", nullptr, TRANS("Show/Hide global track") + "$globalshowhide$");
    markerButton = make ("Marker", nullptr, TRANS("Show/Hide marker track") + "$markershowhide$");
    inputsButton = make ("in", new juce::Path (arrow), TRANS("Show/Hide the track inputs") + "$showhideinputs$");
    filtersButton = make ("out", new juce::Path (makeFrame ({ 10, 10, 50, 80 })), TRANS("Show/Hide the mixer panel") + "$showhidefilters$");
    controlsButton = make ("up", new juce::Path (makeFrame ({ 10, 10, 80, 50 })), TRANS("Show/Hide the controls panel"));
    sidePanelButton = make ("Left", new juce::Path (makeFrame ({ 10, 10, 50, 80 })), TRANS("Hide/show the browser pane, drag button to move"));

    addAndMakeVisible (newClipTile);
    addAndMakeVisible (newPluginTile);
    addAndMakeVisible (newLFOTile);

    for (auto* b : { inputsButton.get(), filtersButton.get(), controlsButton.get(),
                     tempoButton.get(), markerButton.get(), sidePanelButton.get() })
    {
        addAndMakeVisible (b);
        b->addListener (this);
    }
}

StripWindow::ItemVisibilityPanel::~ItemVisibilityPanel() = default;

void StripWindow::ItemVisibilityPanel::updateButtonStates()
{
    auto& vs = owner.viewState;
    inputsButton->setHighlighted (vs.inputsVisible.get());
    filtersButton->setHighlighted (vs.filtersVisible.get());
    controlsButton->setHighlighted (vs.controlsVisible.get());
    tempoButton->setHighlighted (vs.tempoTrackVisible.get());
    // Mode 2 is the marker track switched off: buttonClicked sets it to hide the track and goes
    // back to the last other mode to show it.
    markerButton->setHighlighted (vs.markerMode.get() != 2);
    sidePanelButton->setHighlighted (vs.sidePanelsShown.get());

    // The rows that show inputs, plug-in areas and the global track come with the track
    // list, and the panes with the side panels: until then their switches have nothing
    // to show or hide, and say so.
    const bool hasTrackList = owner.getTrackList() != nullptr;

    for (auto* b : { inputsButton.get(), filtersButton.get(), tempoButton.get() })
        b->setEnabled (hasTrackList);

    sidePanelButton->setEnabled (owner.getNumSidePanels() > 0);
}

void StripWindow::ItemVisibilityPanel::paint (juce::Graphics& g)
{
    g.setColour (schemeColours.containerBackground);
    g.fillRect (0, 0, getWidth() - 3, getHeight());
}

void StripWindow::ItemVisibilityPanel::resized()
{
    const int W = getWidth(), H = getHeight(), a = W - 6;

    // Divides the width less 6 from left to right. With W = 240 and H = 24, the clip tile's column
    // takes 48, the plug-in tile 55 and the LFO tile 34; after a gap of 4, 93 remain for the
    // buttons from x = 141. Each min holds a part to what is left in a narrow panel.
    const int c = std::min (juce::roundToInt (0.2 * W), a);
    newClipTile.setBounds (1, 1, std::max (0, c - 2), std::max (0, H - 2));
    const int d = std::min (juce::roundToInt (0.23 * W), a - c);
    newPluginTile.setBounds (c, 0, d, H);
    const int e = std::min (juce::roundToInt (0.14 * W), a - c - d);
    newLFOTile.setBounds (c + d, 0, e, H);

    const int f = a - c - d;
    const int gap = std::min (f - e, 4);
    const int x = c + d + e + gap;
    const int r = f - e - gap;

    // Two rows of buttons; with an odd height the upper one gets the extra pixel.
    const int t = H - H / 2, b = H / 2;
    const int l = std::min (r / 2, r);
    tempoButton->setBounds (x, 0, l, t);
    markerButton->setBounds (x, t, l, b);

    int r2 = r - l;

    // The side-panel button exists only for panels at the right, where it takes up to 14 pixels
    // from the last columns. In the other positions updateLayout leaves the collapsed first panel
    // in the corner instead.
    if (owner.getSidePanelPosition() == UserSettings::right)
    {
        const int m = std::min (r2, 14);
        sidePanelButton->setBounds (a - m, 0, m, H);
        r2 -= m;
    }
    else
    {
        sidePanelButton->setBounds (0, 0, 0, 0);
    }

    controlsButton->setBounds (x + l, t, r2, b);
    // The inputs and plug-in buttons share the upper row above the controls button. The second
    // takes the remainder, so an odd width such as 47 splits into 23 and 24 without a gap.
    const int h2 = std::min (r2 / 2, r2);
    inputsButton->setBounds (x + l, 0, h2, t);
    filtersButton->setBounds (x + l + h2, 0, r2 - h2, t);
}

void StripWindow::ItemVisibilityPanel::buttonClicked (juce::Button* b)
{
    // The buttons only write to the view state; the tree watcher notices the change and updates
    // the window in its next pass.
    auto& vs = owner.viewState;

    if (b == inputsButton.get())          vs.inputsVisible = ! vs.inputsVisible.get();
    else if (b == filtersButton.get())    vs.filtersVisible = ! vs.filtersVisible.get();
    else if (b == controlsButton.get())   vs.controlsVisible = ! vs.controlsVisible.get();
    else if (b == tempoButton.get())      vs.tempoTrackVisible = ! vs.tempoTrackVisible.get();
    else if (b == sidePanelButton.get())  vs.sidePanelsShown = ! vs.sidePanelsShown.get();
    else if (b == markerButton.get())     setMarkerMode (vs, vs.markerMode.get() == 2 ? vs.lastMarkerMode.get() : 2);

    // Uses the controller manager only if there is one already, so that a click does not create
    // it.
    if (auto* manager = ExternalControllerManager::getInstanceIfExists())
        manager->updateAllDevices();

    // Sets the highlights at once, without waiting for the watcher's pass.
    updateButtonStates();
}
