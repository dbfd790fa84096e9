/*
 * Writes the projects and edits that screen tests open, and reads back what was saved, rendered or
 * drawn. An edit is built in memory through NewProjectEdit, altered by callbacks, written to its
 * project item's file and destroyed; writeSineClipEdit and writeMidiClipEdit both go through
 * writeProjectEdit for this. Other functions lay out a track list of their own to learn where a
 * part of a row lies. findLongestRun turns one line of a screenshot into a pixel range, which the
 * waiting functions at the end look for.
 */
#include "quorvelle_ScreenTestEdits.h"
#include "quorvelle_AppTestSupport.h"
#include "quorvelle_XTestSupport.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

#include <ui/edit/TrackComponent.h>
#include <ui/edit/InputDeviceComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/edit/plugins/FilterConnectorComponent.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

namespace quorvelle_app_test
{

// The item made here supplies both the ID that createEdit() gives the edit and the file that
// write() saves it to, so the two belong together.
NewProjectEdit::NewProjectEdit (const juce::File& folder)
{
    auto* manager = quorvelle_engine::ProjectManager::getInstance();
    manager->loadList();
    project = createListedProject (*manager, folder, "Songs");
    item = project->createNewEdit();
}

std::unique_ptr<quorvelle_engine::Edit> NewProjectEdit::createEdit (quorvelle_test::TestEditSetup setup) const
{
    setup.itemID = item->getID();
    return quorvelle_test::createTestEdit (setup);
}

// Takes the edit over and destroys it before the project list is loaded again. The checks report a
// failed save without stopping, so the file is returned even then.
juce::File NewProjectEdit::write (std::unique_ptr<quorvelle_engine::Edit> edit) const
{
    const auto file = item->getSourceFile();
    EXPECT_TRUE (edit->writeToFile (file));
    EXPECT_TRUE (project->save());
    edit.reset();
    quorvelle_engine::ProjectManager::getInstance()->loadList();
    return file;
}

// The order is: relink the clips, hide the side panels, call change, write. So change can show the
// panels again, but a clip it adds has missed the relinking and must get its source itself, as
// writeSineClipEdit does with setSourceFile().
juce::File writeProjectEdit (const juce::File& folder, quorvelle_test::TestEditSetup setup,
                             const std::function<void (quorvelle_engine::Edit&)>& change)
{
    const NewProjectEdit written (folder);
    auto& project = written.project;
    auto edit = written.createEdit (setup);

    // The test edit's clips play their files in memory only: an edit on disk names its
    // clips' files by the project's items, so each file becomes an item of the project.
    for (auto* track : edit->getTracksOfType<quorvelle_engine::AudioTrack>())
        for (auto* clip : track->getClips())
            if (auto* wave = dynamic_cast<quorvelle_engine::WaveAudioClip*> (clip))
                if (const auto source = wave->getSourceItemFile(); source != juce::File() && ! wave->sourceId.get().isValid())
                    if (auto sourceItem = project->createNewItem (source, "wave", source.getFileNameWithoutExtension(), {},
                                                                  quorvelle_engine::ProjectItem::imported, false))
                        wave->state.setProperty (ModelIds::source, sourceItem->getID().toString(), nullptr);

    // The side panels are shown where a test asks for them; elsewhere the edit window's
    // track area starts at its left edge, beside only the collapsed side panel's button.
    edit->getViewState().sidePanelsShown = false;

    if (change)
        change (*edit);

    return written.write (std::move (edit));
}

juce::File writeSineClipEdit (const juce::File& folder, int& rowTop,
                              const std::function<void (quorvelle_engine::WaveAudioClip&)>& changeClip)
{
    const auto wave = folder.getChildFile ("sine.wav");
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (wave), 44100.0, 1, 16, {}, 0));

        if (w == nullptr)
            return {};

        // 20 seconds make 882000 samples. At 441 Hz a cycle is exactly 100 samples, so the file
        // holds 8820 whole cycles, with peaks at half of full scale.
        juce::AudioBuffer<float> b (1, 44100 * 20);

        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 44100.0));

        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    quorvelle_test::TestEditSetup setup;
    setup.numTracks = 1;

    return writeProjectEdit (folder.getChildFile (juce::Uuid().toString()), setup, [&] (quorvelle_engine::Edit& edit)
    {
        auto& track = *edit.getTracksOfType<quorvelle_engine::AudioTrack>().getFirst();
        auto v = newClipState ("wave", "Sine", 10.0, 20.0);
        track.state.appendChild (v, nullptr);

        auto* clip = dynamic_cast<quorvelle_engine::WaveAudioClip*> (track.getClips().getLast());
        EXPECT_NE (clip, nullptr);

        // EXPECT_NE reports a null clip but carries on, so the check is needed as well.
        if (clip != nullptr)
        {
            clip->setSourceFile (wave, true);

            if (changeClip)
                changeClip (*clip);
        }

        edit.getViewState().viewLeft = 0.0;
        edit.getViewState().viewRight = 40.0;
        rowTop = setAudioTrackRowHeights (edit, 120.0).getFirst();
    });
}

juce::File writeMidiClipEdit (const juce::File& folder, quorvelle_test::TestEditSetup setup,
                              const std::vector<MidiClipNote>& notes, double rowHeight,
                              int& rowTop, quorvelle_engine::ProjectItemID& itemID,
                              const std::function<void (quorvelle_engine::Edit&)>& change)
{
    return writeProjectEdit (folder, setup, [&] (quorvelle_engine::Edit& edit)
    {
        // Taken here because the edit is destroyed before the caller gets control back.
        itemID = edit.getProjectItemID();
        auto& track = *edit.getTracksOfType<quorvelle_engine::AudioTrack>().getFirst();
        auto* clip = dynamic_cast<quorvelle_engine::MidiClip*> (quorvelle_engine::insertNewClip (track, { 10.0, 30.0 },
                                                                                              quorvelle_engine::TrackItem::Type::midi, nullptr));
        EXPECT_NE (clip, nullptr);

        if (clip != nullptr)
            for (auto& n : notes)
                clip->getSequence().addNote (n.pitch, n.beat, n.length, 100, 0, nullptr);

        edit.getViewState().viewLeft = 0.0;
        edit.getViewState().viewRight = 40.0;
        rowTop = setAudioTrackRowHeights (edit, rowHeight).getFirst();

        // Runs last and can override the view range and the heights set above, but rowTop is
        // already worked out: a change that moves the first audio row leaves it out of date.
        if (change)
            change (edit);
    });
}

juce::Array<int> setAudioTrackRowHeights (quorvelle_engine::Edit& edit, double height)
{
    const auto tracks = edit.getTracksOfType<quorvelle_engine::AudioTrack>();

    for (auto* t : tracks)
        t->height = height;

    // Asked for after the heights are set, since the positions follow from them. They are looked
    // up by place among all tracks, not among the audio tracks: if all is X, A, B and just A and B
    // are audio, the tops are ys[1] and ys[2].
    const auto ys = edit.getViewState().getTrackYs();
    const auto all = edit.getAllTracks (true);
    juce::Array<int> tops;

    for (auto* t : tracks)
        tops.add ((int) ys[all.indexOf (t)]);

    return tops;
}

namespace
{
    /** The area of one part of the track's row in a list laid out as the application's. */
    juce::Rectangle<int> findInTrackRow (quorvelle_engine::Edit& edit, quorvelle_engine::AudioTrack& track, int listWidth,
                                         const std::function<juce::Component* (TrackComponent&)>& part)
    {
        // Declared before the list that refers to it, so it is destroyed after the list. Both go
        // when the function returns, which is why it hands back an area and not a component.
        quorvelle_engine::SelectionManager selection;
        TrackComponentHolder list (edit, edit.getViewState(), selection);
        list.setBounds (0, 0, listWidth, 800);
        auto* row = list.getRowFor (&track);

        if (row == nullptr)
            return {};

        // The part asked for may be a filter tile or a connector, so the row's filters are updated
        // before it is looked up.
        row->updateFilters();
        auto* c = part (*row);
        return c != nullptr ? list.getLocalArea (c, c->getLocalBounds()) : juce::Rectangle<int>();
    }
}

juce::Rectangle<int> findFirstFilterTileInList (quorvelle_engine::Edit& edit, quorvelle_engine::AudioTrack& track, int listWidth)
{
    return findInTrackRow (edit, track, listWidth, [] (TrackComponent& row) -> juce::Component*
    {
        return row.getNumFilterComponents() > 0 ? row.getFilterComponent (0) : nullptr;
    });
}

juce::Rectangle<int> findFirstFilterConnectorInList (quorvelle_engine::Edit& edit, quorvelle_engine::AudioTrack& track, int listWidth)
{
    return findInTrackRow (edit, track, listWidth, [] (TrackComponent& row) -> juce::Component*
    {
        return row.getNumFilterConnectors() > 0 ? (juce::Component*) row.getFilterConnector (0) : nullptr;
    });
}

juce::Rectangle<int> findInputSelectorInList (quorvelle_engine::Edit& edit, quorvelle_engine::AudioTrack& track, int listWidth, int slot)
{
    return findInTrackRow (edit, track, listWidth, [slot] (TrackComponent& row) -> juce::Component*
    {
        return row.getInputComponent (slot);
    });
}

bool writePresetLibrary (const AppHome& home, const juce::ValueTree& presets)
{
    const auto file = home.home.getChildFile (".config/Quorvelle/Presets.qvlpresets");
    file.getParentDirectory().createDirectory();
    // A JUCE file stream opened on an existing file writes at its end, so without this the new
    // tree would follow the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk())
        return false;

    presets.writeToStream (out);
    // Bytes may still be buffered before this, so a write error could be missed if the status were
    // read earlier.
    out.flush();
    return ! out.getStatus().failed();
}

// A file that cannot be parsed gives an empty list, the same as an edit without clips. A missing
// attribute reads as 0 or as empty text.
std::vector<SavedClip> readSavedClips (const juce::File& editFile)
{
    std::vector<SavedClip> result;

    if (auto xml = juce::parseXML (editFile))
    {
        int trackIndex = 0;

        for (auto* track : xml->getChildWithTagNameIterator ("TRACK"))
        {
            for (auto* clip : track->getChildWithTagNameIterator ("CLIP"))
                result.push_back ({ trackIndex, clip->getStringAttribute ("type"), clip->getDoubleAttribute ("start"),
                                    clip->getDoubleAttribute ("length"), clip->getDoubleAttribute ("offset"),
                                    clip->getDoubleAttribute ("fadeIn") });

            // Tracks without clips count too: with an empty first track, a clip on the second has
            // index 1.
            ++trackIndex;
        }
    }

    return result;
}

std::vector<juce::StringArray> readSavedClipAttribute (const juce::File& editFile, const juce::String& attribute)
{
    std::vector<juce::StringArray> tracks;

    if (auto xml = juce::parseXML (editFile))
        for (auto* track : xml->getChildWithTagNameIterator ("TRACK"))
        {
            // Added before the clips are read, so a track without clips keeps its place as an
            // empty list. A clip without the attribute adds an empty string, which keeps the
            // positions matched to the clips.
            tracks.emplace_back();

            for (auto* clip : track->getChildWithTagNameIterator ("CLIP"))
                tracks.back().add (clip->getStringAttribute (attribute));
        }

    return tracks;
}

::testing::AssertionResult renderNoteOns (quorvelle_engine::Edit& edit, const juce::File& midiFile, double endSeconds,
                                          juce::Array<std::pair<int, double>>& ons)
{
    quorvelle_engine::Renderer::Parameters p (edit);
    p.destFile = midiFile;
    p.audioFormat = nullptr;
    p.time = { 0.0, endSeconds };
    p.tracksToRender.setRange (0, edit.getTotalNumTracks(), true);
    bool completed = false;
    juce::String error;
    quorvelle_engine::Renderer::render ("Rendering", p, &error, &completed);

    if (! completed)
        return ::testing::AssertionFailure() << "the render did not complete: " << error;

    juce::FileInputStream in (midiFile);
    juce::MidiFile read;

    if (! read.readFrom (in))
        return ::testing::AssertionFailure() << "the rendered file is no MIDI file: " << midiFile.getFullPathName();

    // Until this call the time stamps are ticks, not seconds. ons is cleared after the file has
    // been read, so a failure above leaves it as it was.
    read.convertTimestampTicksToSeconds();
    ons.clear();

    // Notes are collected track by track, so the times can go back where a new track begins. A
    // note-on with velocity 0 means a note-off, and isNoteOn() leaves it out.
    for (int t = 0; t < read.getNumTracks(); ++t)
        for (auto* e : *read.getTrack (t))
            if (e->message.isNoteOn())
                ons.add ({ e->message.getNoteNumber(), e->message.getTimeStamp() });

    return ::testing::AssertionSuccess();
}

// Covers x0 up to but not including x1 and bridges gaps of up to three pixels. With matches at 10
// to 14 and 17 to 20, the two misses between are bridged and the run is 10 to 21, end excluded. An
// empty range means that no pixel matched.
juce::Range<int> findLongestRun (const juce::Image& shot, int y, int x0, int x1,
                                 const std::function<bool (juce::Colour)>& inRun)
{
    juce::Range<int> best, current;
    int gap = 0;

    // The step at x1 reads no pixel; it closes a run that reaches the edge.
    for (int x = x0; x <= x1; ++x)
    {
        if (x < x1 && inRun (shot.getPixelAt (x, y)))
        {
            current = current.isEmpty() ? juce::Range<int> (x, x + 1) : current.withEnd (x + 1);
            gap = 0;
        }
        else if (! current.isEmpty() && ++gap <= 3 && x < x1)
        {
            // The end of current stays at the last match, so a bridged gap counts in the length
            // but a trailing one does not.
            continue;
        }
        else
        {
            if (current.getLength() > best.getLength())
                best = current;

            current = {};
            gap = 0;
        }
    }

    return best;
}

juce::File writeLoopFolder (const juce::File& homeFolder, juce::StringPairArray& properties)
{
    const auto loops = homeFolder.getChildFile ("Loops");
    const auto loop = loops.getChildFile ("Bass Loop.wav");

    // Both steps must succeed before the properties are touched; on failure they are unchanged and
    // the returned file is empty.
    if (! loops.createDirectory() || ! quorvelle_test::getGeneratedWaveFile (3, { 44100.0, 16, 2.0 }).copyFileTo (loop))
        return {};

    properties.set ("loopPaths", loops.getFullPathName());
    properties.set ("userLoopPaths", loops.getChildFile ("User").getFullPathName());
    return loop;
}

juce::Point<int> trackListTopLeft()
{
    // The menu and tab heights come from the window's own constants; 4 and 39 are written here and
    // have to follow a change of the layout.
    return { 4, MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39 };
}

juce::Range<int> waitForStripRun (const ColourSchemeRun& run, int windowWidth, int y, int minLength,
                                  const std::function<bool (juce::Colour)>& inRun)
{
    juce::Range<int> strip;

    // Each try looks at a new grab, for a width of 1000 from x 114 up to 980. On timeout the
    // result is empty, even if a shorter run was found.
    if (waitFor ([&]
                 {
                     strip = findLongestRun (run.grab(), y, trackListTopLeft().x + 110, windowWidth - 20, inRun);
                     return strip.getLength() >= minLength;
                 }, run.settleTimeoutMs()))
        return strip;

    return {};
}

juce::Range<int> waitForSteadyRunUnlikeLane (const ColourSchemeRun& run, int windowWidth, int y, int x0, int laneX,
                                            int minDistance, int minLength, juce::Image& shot)
{
    return waitForSteadyRun (run.app, [&] (const juce::Image& image)
    {
        // The lane's colour comes from the same image and row, so no fixed colour is assumed.
        // laneX must therefore lie on bare lane and not on the thing looked for.
        const auto lane = image.getPixelAt (laneX, y);
        return findLongestRun (image, y, x0, windowWidth - 20, [&] (juce::Colour c) { return colourDistance (c, lane) > minDistance; });
    }, minLength, run.settleTimeoutMs(), shot);
}

// Red must lead by a margin: (100, 60, 60) passes, but (100, 80, 60) fails because 100 is not
// above 80 + 25. Greys fail at every brightness.
bool isClipRed (juce::Colour p)
{
    return p.getRed() > 60 && p.getRed() > p.getGreen() + 25 && p.getRed() > p.getBlue() + 20;
}

bool isStripColoured (juce::Colour p)
{
    return p.getSaturation() > 0.3f && p.getBrightness() > 0.3f;
}

} // namespace quorvelle_app_test
