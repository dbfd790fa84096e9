// The pop-up menus behind the edit tab's Save, Import, Snapping, Tracks, Export, Timecode,
// Options and Click Track buttons, and the click volume slider inside the Click Track menu.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

class EditTab;
namespace quorvelle_engine { class AutomatableParameter; class Edit; class Track; }

namespace EditTabMenus
{
    /** Item ids of the Save menu. */
    enum SaveItem { saveItem = 1, saveAsItem = 2, revertItem = 3, openFolderItem = 4, saveAsTemplateItem = 5 };

    /** "Save edit", "Save edit as"..., "Save edit as template"..., "Revert to saved
        state"... and the item that opens the edit file's folder. The chosen item is
        carried out before this returns.
    */
    void showSaveMenu (EditTab&);

    /** Asks for a template's name (preset to the edit item's name) and whether its clips
        go with it, then archives the edit into the templates folder as "<name>.qvlarch",
        which the New Project dialog lists. A name that is empty, "." or "..", or holds a
        character a file name cannot hold, is refused with a message. True when the
        template was written.
    */
    bool saveEditAsTemplate (EditTab&);

    /** The template file for a typed name; none for a name that saveEditAsTemplate
        refuses.
    */
    juce::File getTemplateFileForName (const juce::String& typedName);

    /** Asks "Revert" and, when confirmed, throws the unsaved changes away: the temporary
        copy goes, every tab of the edit's item is closed without asking and the item is
        opened again from its file. Nothing when the item cannot be found.
    */
    void revertToSavedState (EditTab&);

    /** Item ids of the Snapping menu. */
    enum SnapItem { enableSnapItem = 1, snapToNeighboursItem = 2, snapCursorItem = 3, grooveTemplatesItem = 4 };

    /** Snapping on or off, the two snap settings (enabled only while snapping is on) and
        the groove template editor (disabled until that editor exists).
    */
    void showSnappingMenu (EditTab&);

    /** Item ids of the Tracks menu; ids firstSeveralTracksItem + n insert n tracks. */
    enum TracksItem { newTrackItem = 1, fitTracksItem = 2, defaultHeightItem = 3, newFolderTrackItem = 4,
                      firstSeveralTracksItem = 10 };

    /** New audio tracks (one, or 2 to 16 from the submenu, all at one insertion point),
        a new folder track, and, when the edit has audio tracks, fitting them on screen and
        setting them to their default height. The edit's undo-transaction timer is started
        afterwards whatever was chosen, so the menu's changes close as one undo step.
    */
    void showTracksMenu (EditTab&);

    /** Inserts n audio tracks at the view state's insertion point, asked for once. */
    void insertAudioTracks (EditTab&, int n);

    /** Item ids of the Export menu. */
    enum ExportItem { renderItem = 1, archiveItem = 2 };

    /** "Render to a file"... (hides the plug-in windows and runs the Render dialog for
        the tab's view) and "Create an archive of this edit"... (hides them and runs the
        "Create Archive" dialog for the edit's item).
    */
    void showExportMenu (EditTab&);

    /** Item ids of the Import menu. */
    enum ImportItem { importFileItem = 1, importMackieItem = 2, importRadarItem = 3 };

    /** The Import button: without skipMenu a short menu ("Import an audio or MIDI
        file"..., and the Mackie HDR and RADAR project imports, which pick their project file);
        then a file chooser for audio and MIDI files, whose readable files are brought
        into the edit's project and placed at the insertion point as one undo step. A
        damaged file gives a bubble naming it and adds nothing. Nothing without a project.
    */
    void importIntoEdit (EditTab&, bool skipMenu);

    /** Item ids of the Click Track menu. */
    enum ClickItem { clickOffItem = 1, clickOnItem = 2, lowVolumeItem = 3, mediumVolumeItem = 4, fullVolumeItem = 5,
                     defaultAudioOutItem = 6, defaultMidiOutItem = 7, firstOutputDeviceItem = 8,
                     clickSettingsItem = 120, emphasiseBarsItem = 121, onlyRecordingItem = 122, volumeSliderItem = 123,
                     firstCountInItem = 300 };

    /** The click on or off, the count-in, the click's output device, its volume (three
        presets and a slider), click only while recording, emphasised bars, and the
        click settings dialog (ClickDialog).
    */
    void showClickTrackMenu (EditTab&);

    /** Item ids of the Timecode menu. The MIDI devices of the timecode submenus take
        their index in the device manager's list added to the first id of their kind.
    */
    enum TimecodeItem { barsBeatsItem = 1, millisecsItem = 2, frames24Item = 3, frames25Item = 4, frames30Item = 5,
                        zoomToFitItem = 31, zoomToFewSecsItem = 32, zoomToRegionItem = 33, zoomToSelectionItem = 34,
                        insertTempoItem = 35, timecodeOffsetItem = 98, ignoreHoursItem = 99,
                        firstTimecodeSourceItem = 101,
                        remapAudioItem = 200, remapAutoTempoItem = 201, remapMidiItem = 202, remapPluginAutomationItem = 203,
                        noMmcSourceItem = 1000, firstMmcSourceItem = 1001, noMmcDestItem = 2000, firstMmcDestItem = 2001 };

    /** The most MIDI inputs the timecode source submenu lists (ids 101 to 199). */
    constexpr int maxTimecodeSourceItems = remapAudioItem - firstTimecodeSourceItem;

    /** How times are shown (five display types), the MIDI timecode group when asked for
        (ignoring hours, the offset, the timecode input and the machine-control source
        and destination) and the default remapping options, and the zoom group when
        asked for. The chosen item is carried out before this returns; a device choice
        goes to the devices at once.
    */
    void showTimecodeMenu (EditTab&, bool showTimecodeGroup, bool showZoomGroup);

    /** Asks for the offset added to incoming MIDI timecode, in the edit's display type
        (seconds and milliseconds when the edit shows bars and beats), and stores a
        changed answer as one undo step. True when the offset changed.
    */
    bool changeMidiTimecodeOffset (quorvelle_engine::Edit&);

    /** The Options menu: scrolling, clip view options, the audio engine when stopped,
        audible trimming, cursor return, the MIDI editor's default range, new clip size,
        stopping when minimised, lost-note warnings, the mouse wheel, dragging, the MIDI
        toolbar, safe record and the retrospective record buffer. The big input meters
        and step-entry velocities are shown disabled until they exist.
    */
    void showOptionsMenu (EditTab&);

    /** Item ids of the Automation menu. */
    enum AutomationItem { automationOptionsItem = 10, hideCurvesItem = 11, showDefaultCurvesItem = 12,
                          controllerMappingsItem = 15, punchOutItem = 20, punchOutToEndItem = 21 };

    /** Punching out of the automation recording (enabled while a parameter has been
        recorded), hiding every track's curves or showing each track's default curve.
        "Automation options"... opens AutomationOptionsBox; "Create MIDI controller
        mappings"... opens the MIDI Controller Mappings window.
    */
    void showAutomationMenu (EditTab&);

    //==============================================================================
    /** The click volume slider shown inside the Click Track menu: -15 to +3 dB, setting
        the edit's click level while it is dragged.
    */
    class ClickTrackVolComp  : public juce::PopupMenu::CustomComponent,
                               private juce::Slider::Listener
    {
    public:
        explicit ClickTrackVolComp (quorvelle_engine::Edit&);
        ~ClickTrackVolComp() override;

        void getIdealSize (int& idealWidth, int& idealHeight) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        /** The slider, in decibels. */
        juce::Slider slider;

    private:
        quorvelle_engine::Edit& edit;
        void sliderValueChanged (juce::Slider*) override;

        JUCE_DECLARE_NON_COPYABLE (ClickTrackVolComp)
    };
}
