// The edits that the screen tests open the real application on: written into a listed
// project of the test's folder, with the rows of their tracks where the test looks.
#pragma once

#include <quorvelle_TestEdits.h>
#include <gtest/gtest.h>
#include <functional>
#include <vector>

#include <quorvelle_engine/project/quorvelle_Project.h>

namespace quorvelle_engine { class AudioTrack; class Edit; class WaveAudioClip; }

namespace quorvelle_app_test
{

struct ColourSchemeRun;
struct AppHome;

/** A listed project "Songs" in a folder with one new edit item, for a test that writes
    the edit the application is then started on: the edit is built from a setup with the
    item's id, changed as the test wants and written to the item's file.
*/
struct NewProjectEdit
{
    /** Reads the project list and makes the project, listed, with its edit item. */
    explicit NewProjectEdit (const juce::File& folder);

    /** The test edit of the setup, with the item's id. */
    std::unique_ptr<quorvelle_engine::Edit> createEdit (quorvelle_test::TestEditSetup) const;

    /** Writes the edit to the item's file as it is, saves the project, lets the edit go
        and reads the project list again, as the application will read it. The edit file.
    */
    juce::File write (std::unique_ptr<quorvelle_engine::Edit>) const;

    quorvelle_engine::Project::Ptr project;
    quorvelle_engine::ProjectItem::Ptr item;
};

/** Makes a listed project "Songs" in the folder with one new edit, builds the edit from the
    setup (its item id filled in), with its side panels hidden, lets the function change it
    and writes it; the project list is read again after, as the application will read it.
    The edit file.
*/
juce::File writeProjectEdit (const juce::File& folder, quorvelle_test::TestEditSetup setup,
                             const std::function<void (quorvelle_engine::Edit&)>& change = {});

/** One audio track 120 pixels high with a clip "Sine" from 10 s to 30 s of a 20 s, 441 Hz
    sine of peak 0.5 (written as "sine.wav" into the folder), written with writeProjectEdit
    into a new folder of the folder; the view from 0 to 40 s. The function, where given,
    changes the clip before the edit is written. The top of the track's row in the track
    list is put in rowTop. The edit file.
*/
juce::File writeSineClipEdit (const juce::File& folder, int& rowTop,
                              const std::function<void (quorvelle_engine::WaveAudioClip&)>& changeClip = {});

/** A note of a test's MIDI clip: its pitch, and its start and length in beats from the
    clip's start (120 bpm).
*/
struct MidiClipNote { int pitch; double beat, length; };

/** The setup's edit with a MIDI clip from 10 s to 30 s on its first audio track holding
    the notes (velocity 100), every audio track's row that high and the view from 0 to
    40 s, written with writeProjectEdit into the folder. The function, where given, changes
    the edit after that, before it is written. The edit's item id is put in itemID and the
    top of the first track's row in the track list in rowTop. The edit file.
*/
juce::File writeMidiClipEdit (const juce::File& folder, quorvelle_test::TestEditSetup,
                              const std::vector<MidiClipNote>& notes, double rowHeight,
                              int& rowTop, quorvelle_engine::ProjectItemID& itemID,
                              const std::function<void (quorvelle_engine::Edit&)>& change = {});

/** Gives every audio track of the edit rows of that height and returns the tops of their
    rows in the track list, in track order.
*/
juce::Array<int> setAudioTrackRowHeights (quorvelle_engine::Edit&, double height);

/** Where the track's first plug-in tile stands in a track list of that width (the edit's
    own view), laid out as the application lays it out; empty when the track shows none.
*/
juce::Rectangle<int> findFirstFilterTileInList (quorvelle_engine::Edit&, quorvelle_engine::AudioTrack&, int listWidth);

/** Where the track's first plug-in connector (the drop place before its first tile)
    stands in a track list of that width, laid out as the application lays it out; empty
    when the track shows none.
*/
juce::Rectangle<int> findFirstFilterConnectorInList (quorvelle_engine::Edit&, quorvelle_engine::AudioTrack&, int listWidth);

/** Where the track's input selector of that slot stands in a track list of that width,
    laid out as the application lays it out; empty when the track shows none.
*/
juce::Rectangle<int> findInputSelectorInList (quorvelle_engine::Edit&, quorvelle_engine::AudioTrack&, int listWidth, int slot);

/** Writes the PRESETS tree into the home's preferences as the application's preset
    library file, in the stream form the library keeps; false when it could not be written.
*/
bool writePresetLibrary (const AppHome&, const juce::ValueTree& presets);

/** A clip as the saved edit file holds it, with the index of its track among the file's tracks. */
struct SavedClip
{
    int trackIndex = -1;
    juce::String type;
    double start = 0.0, length = 0.0, offset = 0.0, fadeIn = 0.0;
};

/** The clips of the saved edit file, track by track; none when it cannot be read. */
std::vector<SavedClip> readSavedClips (const juce::File& editFile);

/** An attribute of the clips of the saved edit file, track by track in the file's order
    (an empty list for a track without clips); none when it cannot be read.
*/
std::vector<juce::StringArray> readSavedClipAttribute (const juce::File& editFile, const juce::String& attribute);

/** Renders every track of the edit from 0 s to the end into a MIDI file and reads its
    note-ons back into ons: (note number, time in seconds), track by track in the file's
    order. A failure says why the render or the reading failed.
*/
::testing::AssertionResult renderNoteOns (quorvelle_engine::Edit&, const juce::File& midiFile, double endSeconds,
                                          juce::Array<std::pair<int, double>>& ons);

/** The longest run of pixels that pass the test along the row between x0 and x1, across
    gaps of up to three pixels (a grid line or a letter drawn over a strip).
*/
juce::Range<int> findLongestRun (const juce::Image&, int y, int x0, int x1,
                                 const std::function<bool (juce::Colour)>& inRun);

/** Makes a loop folder "Loops" in the home folder with one wave file, "Bass Loop.wav" of
    2 s, and sets the application properties that make it the loop folder ("loopPaths",
    with "userLoopPaths" below it). The wave file; an empty one when it could not be made.
*/
juce::File writeLoopFolder (const juce::File& homeFolder, juce::StringPairArray& properties);

/** How thick the edit window's zoom bars are, and how large the zoom-to-fit button in the
    corner between them: a row of the application's menus (a 17-pixel font, 22 pixels).
    The track list ends that far from the edit window's right and bottom edges.
*/
constexpr int zoomBarThickness = 22;

/** The top left of the edit tab's track list in the main window: below the menu bar, the
    tab bar and the time bar, 4 pixels in from the window's left edge, as the edit window
    lays it out.
*/
juce::Point<int> trackListTopLeft();

/** Waits for a clip's strip in the run's window of that width: the longest run of pixels
    that pass the test along the row y, from 110 pixels into the track list (right of the
    track headers) to 20 pixels from the window's right edge, once it is at least minLength
    long. That run; an empty one when none was that long within the run's settle time.
*/
juce::Range<int> waitForStripRun (const ColourSchemeRun&, int windowWidth, int y, int minLength,
                                  const std::function<bool (juce::Colour)>& inRun);

/** Waits for a clip's strip along the row y of the run's window of that width: the longest
    run of pixels unlike the lane's colour (the pixel at laneX on that row) by more than
    minDistance (colourDistance), from x0 to 20 pixels from the window's right edge, once it
    is longer than minLength and at the same place in two grabs running (waitForSteadyRun).
    `shot` holds the last picture grabbed.
*/
juce::Range<int> waitForSteadyRunUnlikeLane (const ColourSchemeRun&, int windowWidth, int y, int x0, int laneX,
                                            int minDistance, int minLength, juce::Image& shot);

/** Red enough to be a strip of the default clip colour (red in both schemes). */
bool isClipRed (juce::Colour);

/** Strongly coloured: a clip's strip of any colour over the grey lanes and their grid. */
bool isStripColoured (juce::Colour);

} // namespace quorvelle_app_test
