// The edit tab's Options menu: scrolling, clip display, auditioning, the mouse wheel and
// dragging, MIDI editing, recording safety and the retrospective record buffer.

#include "EditTabMenus.h"
#include "../EditTab.h"
#include "../MainWindow.h"
#include "../MainWindowContent.h"
#include "../WindowManager.h"
#include "../../edit/StripWindow.h"
#include "../../edit/TrackComponentHolder.h"
#include "../../edit/TrackViewHelpers.h"
#include "../../midi/MidiToolStatus.h"
#include "../../widgets/MenuHelpers.h"
#include "../../../misc/QuorvelleApp.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/utilities/quorvelle_EditWindowCallouts.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace EditTabMenus
{
namespace
{
    /** A boolean user setting stored as "1"/"0". */
    struct BoolSetting { int item; const char* text; const char* key; bool defaultValue; };

    // Shows the Options menu with ticks for the present state and applies the one item picked. The
    // tables tie an item id to its text and the setting behind it, and serve twice: to build the
    // menu, and to find what a result should change. Values live in several places: the user
    // settings, the edit's view state, the MIDI tool status and the input meters. Since the result
    // is matched by id alone, an id must be unique across the tables, the literal ids in
    // showOptionsMenu and the ranges 200 to 299 and 1000 to 1999.
    const BoolSetting boolSettings[] =
    {
        { 2,  "Audible trimming",                                   "audibleTrim",            false },
        { 9,  "Return cursor to start position when play stops",    "resetCursorOnStop",      false },
        { 8,  "Make new clips the size of the marked region",       "fitClipsToRegion",       true },
        { 7,  "Stop all playback when application is minimised",    "stopPlayWhenMinimised",  true },
        { 4,  "Warn about lost MIDI notes on MIDI inputs",          "showMidiLossWarning",    true },
        { 18, "Auto show MIDI editor toolbar",                      "autoShowMidiToolbar",    true },
        { 19, "Safe-Record mode",                                   "safeRecord",             false },
    };

    /** A user view option flipped by its item, and whether the clips are drawn anew after. */
    struct ViewOption { int item; const char* text; int index; bool redraw; };

    // A result found in this table also rebuilds the track lists; an option that changes how clips
    // look belongs here and not in wheelFlips.
    const ViewOption clipViewOptions[] =
    {
        { 1,  "Show waveforms",         UserSettings::waveformsVisible, true },
        { 22, "Use Hi-Res Waveforms",   UserSettings::hiResWaveforms,   true },
        { 40, "Show clip names",        UserSettings::clipNamesVisible, true },
        { 41, "Show MIDI CC lines",     UserSettings::midiCCVisible,    true },
    };

    const ViewOption wheelFlips[] =
    {
        { 20, "Enable vertical scrolling over clip area", UserSettings::canScrollOverClips,     false },
        { 21, "Mouse wheel scrolls MIDI grid",            UserSettings::canScrollOverMidiClips, false },
    };

    /** An item that sets a view option to a fixed value. */
    struct ViewChoice { int item; const char* text; int index; bool value; };

    // Both rows share one option with opposite values, so exactly one is ticked, and picking the
    // ticked one changes nothing. The two tables below work the same way.
    const ViewChoice wheelChoices[] =
    {
        { 10, "Use wheel for zooming, hold down shift to scroll", UserSettings::needShiftMouseWheelToScroll, true },
        { 11, "Use wheel for scrolling, hold down shift to zoom", UserSettings::needShiftMouseWheelToScroll, false },
    };

    const ViewChoice timelineChoices[] =
    {
        { 23, "Drag to change view",        UserSettings::timelineScrubbing, false },
        { 24, "Drag to position transport", UserSettings::timelineScrubbing, true },
    };

    const ViewChoice trackDragChoices[] =
    {
        { 32, "Drag tracks to zoom",   UserSettings::scrollTracksWhenDragging, false },
        { 33, "Drag tracks to scroll", UserSettings::scrollTracksWhenDragging, true },
    };

    struct Choice { int item; const char* text; };

    // The id is 200 plus the number of octaves stored: 204 stores 4, and "Full scale" stores 20.
    const Choice octaveChoices[] = { { 202, "2 octaves" }, { 204, "4 octaves" }, { 206, "6 octaves" }, { 220, "Full scale" } };

    // The id is 1000 plus the buffer length in seconds: 1120 means 120, and 1000 means 0, which is
    // "Disabled".
    const Choice bufferChoices[] = { { 1000, "Disabled" }, { 1030, "30 second buffer" }, { 1060, "1 minute buffer" },
                                     { 1120, "2 minute buffer" }, { 1300, "5 minute buffer" }, { 1600, "10 minute buffer" } };

    constexpr juce::CommandID toggleEtoECommandID = (juce::CommandID) 0xfbaec461;
    constexpr juce::CommandID showHideBigMetersCommandID = (juce::CommandID) 0x53f17229;

    bool octaveItemTicked (int item, int octaves)
    {
        // The stored number need not be one the menu offers. The default 3 ticks "2 octaves", 20
        // ticks "Full scale", and 5 ticks nothing.
        switch (item)
        {
            case 202:   return octaves < 4;
            case 204:   return octaves == 4;
            case 206:   return octaves == 6;
            default:    return octaves > 6;
        }
    }

    /** Every open edit window rebuilds its track rows, so that the clips are drawn anew. */
    void rebuildAllTrackLists (EditTab& tab)
    {
        // Gathered without duplicates first, so that a strip window is rebuilt once even if it is
        // met twice.
        juce::Array<StripWindow*> windows;

        if (auto* app = QuorvelleApp::getApp())
            for (auto* w : app->getWindowManager().getMainWindows())
                for (auto* t : w->getContent().getEditTabs())
                    windows.addIfNotAlreadyThere (t->getStripWindow());

        // Covers the tab that asked when there is no application object or no main window lists
        // it.
        windows.addIfNotAlreadyThere (tab.getStripWindow());

        // A tab may have given a null strip window, and a track list of another type is passed
        // over.
        for (auto* w : windows)
            if (w != nullptr)
                if (auto* list = dynamic_cast<TrackComponentHolder*> (w->getTrackList()))
                    list->updateTracks();
    }
}

void showOptionsMenu (EditTab& tab)
{
    auto* viewState = tab.getViewState();
    auto* edit = tab.getEdit();

    // Both are needed below: the view state for the scrolling items, the edit for its state tree
    // and tracks.
    if (viewState == nullptr || edit == nullptr)
        return;

    auto& settings = UserSettings::getInstance();
    // A ValueTree is a shared handle, so setting a property on it later changes the edit's own
    // state. The null undo manager keeps the creation of this child out of the undo history.
    auto viewTree = edit->state.getOrCreateChildWithName (ModelIds::VIEWSTATE, nullptr);
    const int octaves = settings.getString ("midiEditorOctaves", "3").getIntValue();
    // Without a stored value this is 30, which ticks "30 second buffer".
    const int buffer = settings.getInt ("retrospectiveRecord", 30);

    // Reads the setting at the moment of the call, so the same lambda gives the tick now and the
    // value to invert after the menu closes.
    const auto setting = [&] (const BoolSetting& s) { return settings.getBool (s.key, s.defaultValue); };
    // The explicit return type gives a pointer to the table's own entry type and lets the null for
    // "not found" convert to it; without it the two returns would have different types.
    const auto find = [] (auto& table, int item) -> decltype (&table[0])
    {
        for (auto& entry : table)
            if (entry.item == item)
                return &entry;

        return nullptr;
    };

    juce::PopupMenu menu, scrolling, clipView, octaveMenu, wheel, drag, timeline, trackDrag, retro;

    // These three are members of the view state rather than user settings, hence literal ids here
    // and a branch of their own below.
    scrolling.addItem (26, TRANS("Scroll with playback"), true, viewState->scrollWhenPlaying.get());
    scrolling.addItem (6, TRANS("Scroll smoothly"), true, viewState->scrollSmoothly.get());
    scrolling.addItem (25, TRANS("Keep cursor on screen"), true, viewState->keepCursorOnScreen.get());
    // addSubMenu takes its menu by value, so a submenu must be filled before it is added; items
    // put in later would not appear.
    menu.addSubMenu (TRANS("Scroll behaviour"), scrolling);

    for (auto& o : clipViewOptions)
        clipView.addItem (o.item, TRANS(o.text), true, settings.getViewOption (o.index));

    menu.addSubMenu (TRANS("Clip view options"), clipView);

    // A missing endToEnd property counts as true, here and in the branch that flips it; the two
    // defaults must agree, or the first pick would not match the tick.
    addItemWithShortcut (menu, TRANS("Run audio engine when stopped"), 5, toggleEtoECommandID,
                         TrackViewHelpers::getCommandManager(), true, {}, viewTree.getProperty (ModelIds::endToEnd, true));

    // The result of find is used without a null check, so an id written here must have a row in
    // boolSettings.
    menu.addItem (2, TRANS(find (boolSettings, 2)->text), true, setting (*find (boolSettings, 2)));
    menu.addItem (9, TRANS(find (boolSettings, 9)->text), true, setting (*find (boolSettings, 9)));

    for (auto& c : octaveChoices)
        octaveMenu.addItem (c.item, TRANS(c.text), true, octaveItemTicked (c.item, octaves));

    menu.addSubMenu (TRANS("Default MIDI editor vertical scale"), octaveMenu);

    // This list sets the order in the menu, which differs from the order of the table.
    for (int item : { 8, 7, 4 })
        menu.addItem (item, TRANS(find (boolSettings, item)->text), true, setting (*find (boolSettings, item)));

    addItemWithShortcut (menu, TRANS("Show big input level meters"), 13, showHideBigMetersCommandID,
                         TrackViewHelpers::getCommandManager(), true, {}, areBigInputLevelMetersShown());

    // With the option true, item 10 compares equal and is ticked while item 11 is not.
    for (auto& c : wheelChoices)
        wheel.addItem (c.item, TRANS(c.text), true, settings.getViewOption (c.index) == c.value);

    wheel.addSeparator();

    for (auto& o : wheelFlips)
        wheel.addItem (o.item, TRANS(o.text), true, settings.getViewOption (o.index));

    menu.addSubMenu (TRANS("Mouse wheel action"), wheel);

    for (auto& c : timelineChoices)
        timeline.addItem (c.item, TRANS(c.text), true, settings.getViewOption (c.index) == c.value);

    for (auto& c : trackDragChoices)
        trackDrag.addItem (c.item, TRANS(c.text), true, settings.getViewOption (c.index) == c.value);

    drag.addSubMenu (TRANS("Timeline drag action"), timeline);
    drag.addSubMenu (TRANS("Track drag action"), trackDrag);
    menu.addSubMenu (TRANS("Drag behaviour"), drag);

    auto& midiTools = MidiToolStatus::getInstance();
    menu.addItem (14, TRANS("Use incoming velocities for MIDI step entry"), true, midiTools.useIncomingVelocities);

    // These two carry command ids for their shortcuts, yet a pick from the menu still goes through
    // the boolSettings branch.
    for (auto [item, command] : { std::pair<int, juce::CommandID> { 18, (juce::CommandID) 0xad1243a2 },
                                  std::pair<int, juce::CommandID> { 19, (juce::CommandID) 0x34e9f578 } })
        addItemWithShortcut (menu, TRANS(find (boolSettings, item)->text), item, command,
                             TrackViewHelpers::getCommandManager(), true, {}, setting (*find (boolSettings, item)));

    // A stored 60 ticks item 1060; a length that is not in the table, such as 45, ticks none.
    for (auto& c : bufferChoices)
        retro.addItem (c.item, TRANS(c.text), true, buffer == c.item - 1000);

    menu.addSubMenu (TRANS("Retrospective record"), retro);

    const int result = showMenuAtButtonUnderMouse (menu);

    // Literal ids are tested first, then the tables, then the two number ranges. A result that
    // fits nowhere, such as 0, falls through and changes nothing.
    if (result == 14)
    {
        midiTools.useIncomingVelocities = ! midiTools.useIncomingVelocities;
        midiTools.notifyPropertyChanged();
    }
    else if (result == 26)  viewState->scrollWhenPlaying = ! viewState->scrollWhenPlaying.get();
    else if (result == 6)   viewState->scrollSmoothly = ! viewState->scrollSmoothly.get();
    else if (result == 25)  viewState->keepCursorOnScreen = ! viewState->keepCursorOnScreen.get();
    else if (result == 13)  setBigInputLevelMetersShown (! areBigInputLevelMetersShown());
    else if (result == 5)   viewTree.setProperty (ModelIds::endToEnd, ! (bool) viewTree.getProperty (ModelIds::endToEnd, true), nullptr);
    else if (auto* b = find (boolSettings, result))
    {
        // Stores the opposite of the effective value, so a setting never saved starts from its
        // table default: the first pick of "Safe-Record mode" writes "1".
        settings.setString (b->key, setting (*b) ? "0" : "1");
    }
    else if (auto* o = find (clipViewOptions, result))
    {
        // The option is written before the rebuild so that the new rows are made with it. It
        // belongs to the user and not to this edit, which is why other windows are rebuilt too.
        settings.setViewOption (o->index, ! settings.getViewOption (o->index));
        rebuildAllTrackLists (tab);
    }
    else if (auto* f = find (wheelFlips, result))
    {
        settings.setViewOption (f->index, ! settings.getViewOption (f->index));
    }
    else if (auto* c = find (wheelChoices, result))        settings.setViewOption (c->index, c->value);
    else if (auto* t = find (timelineChoices, result))     settings.setViewOption (t->index, t->value);
    else if (auto* d = find (trackDragChoices, result))    settings.setViewOption (d->index, d->value);
    else if (result >= 200 && result < 300)
    {
        // Stored before the loop, because setMidiEditorOctaves is given no number and the tracks
        // are meant to follow the new default. Item 206 stores "6".
        settings.setString ("midiEditorOctaves", juce::String (result - 200));

        // Short and frozen tracks follow the new default; taller ones keep their range.
        for (auto* track : edit->getTracksOfType<AudioTrack>())
            if (track->isFrozen (Track::anyFreeze) || EditViewState::limitHeight (*track, track->height.get()) < 180.0)
                track->setMidiEditorOctaves();
    }
    else if (result >= 1000 && result < 2000)
    {
        // Undoes the offset of bufferChoices: 1300 gives 300 seconds.
        const int seconds = result - 1000;
        settings.setString ("retrospectiveRecord", juce::String (seconds));

        // Without a device manager there are no inputs to update, and the stored setting is the
        // whole change. Otherwise wave and MIDI inputs both take the new length straight away.
        if (auto* dm = DeviceManager::getInstanceIfExists())
        {
            for (auto* in : dm->waveInputs)  in->setRetrospectiveLength (seconds);
            for (auto* in : dm->midiInputs)  in->setRetrospectiveLength (seconds);
        }
    }
}
}
