// Files dropped on the track list: from the desktop onto a lane (at the drop time, or at
// the cursor with command held), from the application's own file drags onto a lane or
// below the tracks (which makes a new track); files that are not audio, are truncated or
// are empty give a bubble naming them and change nothing; a drop asks, as a paste of the
// dropped files does, whether a time-stamped file goes to its stamp, how to lay out
// several files and whether a MIDI file's tempo comes in, and is undone in one step;
// files from outside the project folder bring the question whether to copy them in;
// several files dropped with shift held ask where they go (separate tracks, end to end,
// stacked, new tracks, a new folder or submix) and go there in one undo step.

#include "quorvelle_TrackListTestSupport.h"
#include "../../import/quorvelle_CopyQuestionAnswers.h"

#include <import/DroppedFileImport.h>
#include <import/Import.h>
#include <quorvelle_DroppedFiles.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;
using quorvelle_test::pumpMessageLoop;

namespace
{
    juce::File writeMidiFile (const juce::File& f, double seconds)
    {
        juce::MidiMessageSequence seq;
        seq.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        seq.addEvent (juce::MidiMessage::noteOff (1, 60), seconds * 960.0);   // 960 ticks a beat at 60 bpm
        seq.updateMatchedPairs();
        juce::MidiMessageSequence tempo;
        tempo.addEvent (juce::MidiMessage::tempoMetaEvent (1000000), 0);

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (tempo);
        midi.addTrack (seq);
        f.deleteFile();
        juce::FileOutputStream out (f);
        midi.writeTo (out);
        return f;
    }

    juce::File truncatedCopy (const juce::File& source, const juce::File& dest)
    {
        juce::MemoryBlock data;
        source.loadFileAsData (data);
        dest.replaceWithData (data.getData(), data.getSize() / 2);
        return dest;
    }

    int countClips (Edit& e)
    {
        int n = 0;

        for (auto* t : e.getTracksOfType<AudioTrack>())
            n += t->getClips().size();

        return n;
    }
}

class TrackDropTest  : public TrackListTest
{
protected:
    void SetUp() override
    {
        TrackListTest::SetUp();
        quorvelle_test::WaveFileFormat format;
        format.seconds = 2.0;
        wave = temp.folder.getChildFile ("Loop.wav");
        quorvelle_test::getGeneratedWaveFile (3, format).copyFileTo (wave);
        midi = writeMidiFile (temp.folder.getChildFile ("Riff.mid"), 4.0);
        text = temp.folder.getChildFile ("notes.wav");
        text.replaceWithText ("this is not audio at all, only text that claims to be a wave file");
        empty = temp.folder.getChildFile ("Empty.wav");
        empty.create();   // (replaceWithData would delete a file given no bytes)
        ASSERT_TRUE (empty.existsAsFile());
        truncated = truncatedCopy (wave, temp.folder.getChildFile ("Half.wav"));

        // These files lie outside the project's folder: the tests of placement answer
        // the question whether to copy them in with "never" ahead; the tests of that
        // question ask for it.
        UserSettings::getInstance().setString (Import::importModeSetting, "2");
    }

    /** An edit of this many audio tracks whose view the list's selection manager
        serves, as an edit tab's does.
    */
    void makeDropEdit (int numAudioTracks)
    {
        makeEdit (numAudioTracks);
        selection->editViewState = &edit->getViewState();
        selection->edit = edit.get();
    }

    /** Every clip of the edit as (audio track index, start). */
    juce::StringArray clipPlaces() const
    {
        juce::StringArray places;
        const auto tracks = audioTracks();

        for (int t = 0; t < tracks.size(); ++t)
            for (auto* c : tracks[t]->getClips())
                places.add (juce::String (t) + "@" + juce::String (c->getStartTime(), 3));

        return places;
    }

    /** Waits for the bubble whose text names the file. */
    bool bubbleNames (const juce::File& f)
    {
        return pumpUntil ([&]
        {
            for (auto& b : responder.bubbles)
                if (b.text.contains (f.getFileName()))
                    return true;

            return false;
        }, 3000);
    }

public:
    juce::File wave, midi, text, empty, truncated;
};

TEST_F (TrackDropTest, FilesThatAreNotUsableAudioAreNamedInABubbleAndChangeNothing)
{
    makeDropEdit (2);

    struct Case { const char* name; juce::File TrackDropTest::* file; };
    const Case cases[] = { { "text", &TrackDropTest::text }, { "empty", &TrackDropTest::empty }, { "truncated", &TrackDropTest::truncated } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& f = this->*(c.file);
        EXPECT_TRUE (DroppedFileImport::findProblem (f).isNotEmpty());

        const int items = project->getNumProjectItems();
        auto& lane = rowOf (*audioTracks()[0]).getTrackItemHolder();
        responder.bubbles.clear();
        lane.filesDropped ({ f.getFullPathName() }, 100, 5);
        lane.timerCallback();

        EXPECT_TRUE (bubbleNames (f)) << (responder.bubbles.empty() ? juce::String ("no bubble") : responder.bubbles.back().text);
        EXPECT_EQ (countClips (*edit), 0);
        EXPECT_EQ (project->getNumProjectItems(), items);
        EXPECT_EQ (edit->getTracksOfType<AudioTrack>().size(), 2);
    }

    EXPECT_TRUE (DroppedFileImport::findProblem (wave).isEmpty());
    EXPECT_TRUE (DroppedFileImport::findProblem (midi).isEmpty());
}

TEST_F (TrackDropTest, DesktopDropsOnALanePlaceClipsAtTheDropTimeOnThatTrack)
{
    makeDropEdit (3);
    auto& vs = edit->getViewState();
    vs.setCursorPosition (7.0, false);

    struct Case { const char* name; int trackIndex; int x; bool command; bool isMidi; bool snap; };
    const Case cases[] =
    {
        { "wave on the first track",       0, 100, false, false, false },
        { "wave on the third track",       2, 350, false, false, false },
        { "wave at the cursor (command)",  1, 500, true,  false, false },
        { "MIDI file on the second track", 1, 200, false, true,  false },
        { "wave with snapping on",         0, 430, false, false, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        vs.snapToTimecode = c.snap;
        auto* track = audioTracks()[c.trackIndex];
        auto& lane = rowOf (*track).getTrackItemHolder();
        const int clipsBefore = track->getClips().size();
        double expectedStart = c.command ? 7.0 : c.x * 20.0 / lane.getWidth();

        if (c.snap)
            expectedStart = vs.snapToBestGrid (expectedStart);

        juce::ModifierKeys::currentModifiers = c.command ? juce::ModifierKeys::commandModifier : juce::ModifierKeys();
        lane.filesDropped ({ (c.isMidi ? midi : wave).getFullPathName() }, c.x, 5);
        juce::ModifierKeys::currentModifiers = {};
        ASSERT_EQ (lane.getPendingDrops().size(), 1);
        lane.timerCallback();

        ASSERT_EQ (track->getClips().size(), clipsBefore + 1);
        Clip* newest = nullptr;

        for (auto* clip : track->getClips())
            if (newest == nullptr || std::abs (clip->getStartTime() - expectedStart) < std::abs (newest->getStartTime() - expectedStart))
                newest = clip;

        EXPECT_NEAR (newest->getStartTime(), expectedStart, 1.0e-6);

        if (! c.isMidi)
            EXPECT_NEAR (newest->getLength(), 2.0, 1.0e-3);
        else
            EXPECT_GT (newest->getLength(), 0.0);
    }

    // A project or an archive in the list makes the lane refuse the whole drop.
    auto& lane = rowOf (*audioTracks()[0]).getTrackItemHolder();
    EXPECT_FALSE (lane.isInterestedInFileDrag ({ wave.getFullPathName(), temp.folder.getChildFile ("x.quorvelle").getFullPathName() }));
    EXPECT_TRUE (rowOf (*audioTracks()[0]).getTrackItemHolder().isInterestedInFileDrag ({ wave.getFullPathName() }));
}

TEST_F (TrackDropTest, TheApplicationsOwnFileDragsLandOnTheLaneOrOnANewTrackBelowTheTracks)
{
    makeDropEdit (2);
    edit->getViewState().snapToTimecode = false;
    auto makeDrag = [] (const juce::StringArray& files)
    {
        auto* list = new FileDragList();
        list->files = files;
        return juce::var (list);
    };

    juce::Component source;

    // Onto the lane of the second track at x = 250.
    auto* track = audioTracks()[1];
    auto& lane = rowOf (*track).getTrackItemHolder();
    const auto description = makeDrag ({ wave.getFullPathName() });
    juce::DragAndDropTarget::SourceDetails onLane (description, &source, { 250, 5 });
    ASSERT_TRUE (lane.isInterestedInDragSource (onLane));
    lane.itemDragEnter (onLane);
    lane.itemDragMove (onLane);
    ASSERT_EQ (lane.getDragTarget().getDropPreviewItems().size(), 1);
    EXPECT_EQ (lane.getDragTarget().getDropPreviewItems()[0]->type, 1);
    lane.itemDropped (onLane);
    ASSERT_EQ (track->getClips().size(), 1);
    EXPECT_NEAR (track->getClips()[0]->getStartTime(), 250 * 20.0 / lane.getWidth(), 1.0e-6);
    EXPECT_TRUE (lane.getDragTarget().getDropPreviewItems().isEmpty());

    // Below the tracks of the list: a new audio track takes both files, end to end.
    const auto ys = edit->getViewState().getTrackYs();
    const int below = (int) ys.getLast() + 20;
    ASSERT_LT (below, list->getHeight());
    const auto two = makeDrag ({ wave.getFullPathName(), midi.getFullPathName() });
    juce::DragAndDropTarget::SourceDetails belowTracks (two, &source, { list->getClipLeft() + 100, below });
    list->itemDragEnter (belowTracks);
    EXPECT_TRUE (list->canDropNow());
    list->itemDropped (belowTracks);

    auto tracks = audioTracks();
    ASSERT_EQ (tracks.size(), 3);
    ASSERT_EQ (tracks[2]->getClips().size(), 2);
    const double dropTime = 100 * 20.0 / (list->getClipRight() - list->getClipLeft());
    double firstStart = 1.0e9, secondStart = 1.0e9;

    for (auto* clip : tracks[2]->getClips())
        (clip->type == TrackItem::Type::wave ? firstStart : secondStart) = clip->getStartTime();

    EXPECT_NEAR (firstStart, dropTime, 1.0e-6);
    EXPECT_NEAR (secondStart, dropTime + 2.0, 1.0e-3);   // end to end after the 2 s wave
    EXPECT_EQ (countClips (*edit), 3);

    // A position among the tracks is not a drop below them.
    juce::DragAndDropTarget::SourceDetails amongTracks (description, &source, { 300, 5 });
    list->itemDragEnter (amongTracks);
    EXPECT_FALSE (list->canDropNow());
    list->itemDropped (amongTracks);
    EXPECT_EQ (countClips (*edit), 3);

    // The whole drop is one undo step.
    newTransaction();
    edit->getUndoManager().undo();
    EXPECT_EQ (audioTracks().size(), 2);
}

TEST_F (TrackDropTest, TheListTakesOnlyMediaFilesFromTheDesktopAndPutsThemOnTheLastTrack)
{
    makeDropEdit (2);
    edit->getViewState().snapToTimecode = false;
    EXPECT_TRUE (list->isInterestedInFileDrag ({ wave.getFullPathName() }));
    EXPECT_TRUE (list->isInterestedInFileDrag ({ midi.getFullPathName() }));
    EXPECT_FALSE (list->isInterestedInFileDrag ({ temp.folder.getChildFile ("a.qvlrack").getFullPathName() }));
    EXPECT_FALSE (list->isInterestedInFileDrag ({ temp.folder.getChildFile ("a.txt").getFullPathName() }));

    // Two names that differ only in case are one file.
    list->filesDropped ({ wave.getFullPathName(), wave.getFullPathName().toUpperCase() }, list->getClipLeft() + 50, 5);
    auto* last = edit->getAllTracks (true).getLast();
    auto& lane = rowOf (*last).getTrackItemHolder();
    ASSERT_EQ (lane.getPendingDrops().size(), 1);
    lane.timerCallback();
    EXPECT_EQ (countClips (*edit), 1);
}

TEST_F (TrackDropTest, ADesktopDropAsksAboutStampsLayoutAndTempoAndIsUndoneInOneStep)
{
    makeDropEdit (2);
    edit->getViewState().snapToTimecode = false;
    auto& lane = rowOf (*audioTracks()[0]).getTrackItemHolder();
    const double dropTime = 100 * 20.0 / lane.getWidth();
    const auto at = [] (int track, double time) { return juce::String (track) + "@" + juce::String (time, 3); };

    auto fileOf = [this] (ProjectItemID id) { return project->getProjectItemForID (id)->getSourceFile().getFullPathName(); };
    const auto stamped = fileOf (quorvelle_test::addDroppedWave (*project, "stamped", 44100 * 5));   // 5 s into the day
    const auto plain = fileOf (quorvelle_test::addDroppedWave (*project, "plain"));
    const auto waltz = fileOf (quorvelle_test::addDroppedMidi (*project, "waltz", 90.0, 3, 4));

    struct Case
    {
        const char* what;
        juce::StringArray files;
        bool firstButton;
        const char* title;
        juce::StringArray places;   // for the audio files
        double bpm;
    };

    const Case cases[] =
    {
        { "one stamped file, BWAV timestamp",  { stamped }, true,  "BWAV Clip", { at (0, 5.0) }, 120.0 },
        { "one stamped file, Cursor position", { stamped }, false, "BWAV Clip", { at (0, dropTime) }, 120.0 },
        { "two files, One track",              { plain, stamped }, true,  "Add multiple files",
          { at (0, dropTime), at (0, dropTime + 1.0) }, 120.0 },
        { "two files, Separate tracks",        { plain, stamped }, false, "Add multiple files",
          { at (0, dropTime), at (1, dropTime) }, 120.0 },
        { "a MIDI file with a tempo, Import",  { waltz }, true,  "MIDI Clip", {}, 90.0 },
        { "a MIDI file with a tempo, Ignore",  { waltz }, false, "MIDI Clip", {}, 120.0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        responder.boxes.clear();
        responder.okCancelAnswers = { c.firstButton };
        newTransaction();

        lane.filesDropped (c.files, 100, 5);
        lane.timerCallback();

        ASSERT_EQ (responder.boxes.size(), 1u) << "the drop asked no question";
        EXPECT_EQ (responder.boxes[0].title, c.title);
        EXPECT_EQ (responder.boxes[0].icon, juce::MessageBoxIconType::QuestionIcon);

        if (c.places.isEmpty())
        {
            EXPECT_EQ (countClips (*edit), 1);
        }
        else
        {
            EXPECT_EQ (clipPlaces(), c.places);
        }

        EXPECT_NEAR (edit->getTempoSequence().getBpmAt (dropTime + 0.5), c.bpm, 1.0e-3);

        // The whole drop, tempo included, is one undo step.
        newTransaction();
        edit->getUndoManager().undo();
        EXPECT_EQ (countClips (*edit), 0);
        EXPECT_EQ (audioTracks().size(), 2);

        // (The tempo sequence reads its undone tree once the message loop runs.)
        EXPECT_TRUE (pumpUntil ([&] { return std::abs (edit->getTempoSequence().getBpmAt (dropTime + 0.5) - 120.0) < 1.0e-3; }, 3000))
            << "the tempo after undo is " << edit->getTempoSequence().getBpmAt (dropTime + 0.5);
    }
}

TEST_F (TrackDropTest, FilesFromOutsideTheProjectAreCopiedInOrReferencedAsAnsweredAndCancelPlacesNothing)
{
    makeDropEdit (2);
    edit->getViewState().snapToTimecode = false;
    auto& lane = rowOf (*audioTracks()[0]).getTrackItemHolder();
    const auto imported = project->getDirectoryForMedia (ProjectItem::imported);
    const auto inside = project->getProjectFolder().getChildFile ("Inside.wav");
    ASSERT_TRUE (wave.copyFileTo (inside));
    const auto second = temp.folder.getChildFile ("Second.wav");
    ASSERT_TRUE (wave.copyFileTo (second));

    enum Where { original, copied };
    struct Answer { int result; bool applyToAll, remember; };
    struct Case
    {
        const char* what;
        juce::Array<juce::File> files;
        std::vector<Answer> answers;   // one for each question the drop must ask
        std::vector<Where> sources;     // of the clips made, in file order; none: nothing placed
        const char* modeAfter;
    };

    const Case cases[] =
    {
        { "Make Copy",                             { wave },         { { 1, false, false } },   { copied },   "0" },
        { "Don't Copy",                            { wave },         { { 2, false, false } },   { original }, "0" },
        { "Cancel",                                { wave },         { { 0, false, false } },   {},           "0" },
        { "a file inside the project: no question", { inside },      {},                        { original }, "0" },
        { "a MIDI file: no question",              { midi },         {},                        { original }, "0" },
        { "Apply to All with Make Copy copies the rest, the file inside too",
                                                   { wave, second, inside }, { { 1, true, false } }, { copied, copied, copied }, "0" },
        { "without Apply to All each file is asked about",
                                                   { wave, second }, { { 2, false, false }, { 1, false, false } }, { original, copied }, "0" },
        { "Cancel at the second file places nothing",
                                                   { wave, second }, { { 2, false, false }, { 0, false, false } }, {}, "0" },
        { "Remember my Choice with Make Copy",     { wave },         { { 1, false, true } },    { copied },   "1" },
        { "after that a drop copies without asking", { second },     {},                        { copied },   "1" },
    };

    UserSettings::getInstance().setString (Import::importModeSetting, "0");
    UserSettings::getInstance().setString (Import::tempoDetectSetting, "2");   // only the copy question

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        imported.deleteRecursively();
        responder.dialogsRun.clear();
        responder.dialogAnswers.clear();
        responder.okCancelAnswers = { true };   // "One track", should several files be placed

        for (auto& a : c.answers)
            responder.dialogAnswers.push_back (answerCopy (a.result, a.applyToAll, a.remember));

        const int itemsBefore = project->getNumProjectItems();
        newTransaction();

        juce::StringArray paths;

        for (auto& f : c.files)
            paths.add (f.getFullPathName());

        lane.filesDropped (paths, 100, 5);
        lane.timerCallback();

        EXPECT_EQ (responder.dialogsRun.size(), c.answers.size()) << "questions asked";
        EXPECT_TRUE (responder.dialogAnswers.empty());
        EXPECT_EQ (UserSettings::getInstance().getString (Import::importModeSetting), c.modeAfter);

        // The clips in file order (placed end to end on the first track).
        juce::Array<Clip*> clips (audioTracks()[0]->getClips());
        std::sort (clips.begin(), clips.end(), [] (Clip* a, Clip* b) { return a->getStartTime() < b->getStartTime(); });
        ASSERT_EQ ((size_t) clips.size(), c.sources.size());

        if (c.sources.empty())
        {
            EXPECT_EQ (countClips (*edit), 0);
            EXPECT_FALSE (edit->getUndoManager().canUndo());
        }

        for (size_t i = 0; i < c.sources.size(); ++i)
        {
            SCOPED_TRACE ((int) i);
            auto item = project->getProjectItemForID (clips[(int) i]->sourceId.get());
            ASSERT_NE (item, nullptr);
            const auto& dropped = c.files[(int) i];

            if (c.sources[i] == copied)
            {
                EXPECT_EQ (item->getSourceFile().getParentDirectory(), imported);
                EXPECT_TRUE (item->getSourceFile().hasIdenticalContentTo (dropped));
            }
            else
            {
                EXPECT_EQ (item->getSourceFile(), dropped);
            }

            EXPECT_TRUE (dropped.existsAsFile());   // a copy leaves the dropped file where it was
        }

        if (c.sources.empty())
        {
            EXPECT_TRUE (imported.findChildFiles (juce::File::findFiles, false).isEmpty()) << "a cancelled drop copied a file";
        }

        // The clips of a drop go in one undo step; the copies and items stay.
        newTransaction();

        if (! c.sources.empty())
        {
            edit->getUndoManager().undo();
            EXPECT_EQ (countClips (*edit), 0);
        }

        EXPECT_GE (project->getNumProjectItems(), itemsBefore);
    }
}

TEST_F (TrackDropTest, SeveralFilesDroppedWithShiftAskWhereAndArePlacedAsChosenInOneUndoStep)
{
    makeDropEdit (4);
    edit->getViewState().snapToTimecode = false;
    auto* dropTrack = audioTracks()[1];
    auto& lane = rowOf (*dropTrack).getTrackItemHolder();
    const double t = 100 * 20.0 / lane.getWidth();
    const auto at = [] (int track, double time) { return juce::String (track) + "@" + juce::String (time, 3); };

    // Three one-second files of the project.
    juce::StringArray files;

    for (auto* name : { "one", "two", "three" })
        files.add (project->getProjectItemForID (quorvelle_test::addDroppedWave (*project, name))->getSourceFile().getFullPathName());

    // The audio and folder tracks in the edit's order, a folder's sub-tracks indented:
    // "A" an audio track, "F" a folder, "S" a submix.
    auto layout = [&]
    {
        juce::StringArray kinds;

        for (auto* track : edit->getAllTracks (true))
        {
            juce::String indent;

            for (auto* p = track->getParentTrack(); p != nullptr; p = p->getParentTrack())
                indent << "-";

            if (dynamic_cast<AudioTrack*> (track) != nullptr)
                kinds.add (indent + "A");
            else if (auto* folder = dynamic_cast<FolderTrack*> (track))
                kinds.add (indent + (folder->isSubmixFolder() ? "S" : "F"));
        }

        return kinds.joinIntoString (" ");
    };

    const auto layoutBefore = layout();
    ASSERT_EQ (layoutBefore, "A A A A");

    struct Case
    {
        int choice;
        const char* layout;
        juce::StringArray places;
    };

    const Case cases[] =
    {
        { TrackDragTarget::onSeparateExistingTracks,  "A A A A",          { at (1, t), at (2, t), at (3, t) } },
        { TrackDragTarget::endToEndOnThisTrack,       "A A A A",          { at (1, t), at (1, t + 1.0), at (1, t + 2.0) } },
        { TrackDragTarget::atSamePositionOnThisTrack, "A A A A",          { at (1, t), at (1, t), at (1, t) } },
        { TrackDragTarget::onNewTracks,               "A A A A A A",      { at (1, t), at (2, t), at (3, t) } },
        { TrackDragTarget::inNewFolder,               "A F -A -A -A A A", { at (1, t), at (2, t), at (3, t) } },
        { TrackDragTarget::inNewSubmix,               "A S -A -A -A A A", { at (1, t), at (2, t), at (3, t) } },
        { 0,                                          "A A A A",          {} },
    };

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::shiftModifier;
    struct Release { ~Release() { juce::ModifierKeys::currentModifiers = {}; } } release;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.choice);
        auto* list = new FileDragList();
        list->files = files;
        juce::Component source;
        juce::DragAndDropTarget::SourceDetails drop (juce::var (list), &source, { 100, 5 });

        // Once the drop is over it asks, through the dialog seam, and places nothing yet.
        responder.asyncMenus.clear();
        lane.itemDragEnter (drop);
        lane.itemDropped (drop);
        EXPECT_TRUE (responder.asyncMenus.empty()) << "the menu opened while the drop went on";
        pumpMessageLoop (20);
        ASSERT_EQ (responder.asyncMenus.size(), 1u);
        EXPECT_EQ (responder.asyncMenus[0].texts.joinIntoString ("|"),
                   "Add files on separate, existing tracks|Add files end to end on this track|"
                   "Add files at the same position on this track||Add files on new tracks|"
                   "Add files in a new folder|Add files in a new submix");
        EXPECT_EQ (countClips (*edit), 0);

        auto places = c.places;
        places.sort (false);
        newTransaction();
        responder.asyncMenus[0].callback (c.choice);
        auto placed = clipPlaces();
        placed.sort (false);
        EXPECT_EQ (placed, places);
        EXPECT_EQ (layout(), juce::String (c.layout));

        // The drop track heads a new folder in its place.
        if (c.choice == TrackDragTarget::inNewFolder || c.choice == TrackDragTarget::inNewSubmix)
        {
            EXPECT_EQ (audioTracks()[1], dropTrack);
        }

        // The new tracks and the files go in one undo step.
        newTransaction();

        if (c.choice != 0)
        {
            EXPECT_TRUE (edit->getUndoManager().undo());
        }

        EXPECT_EQ (countClips (*edit), 0);
        EXPECT_EQ (layout(), layoutBefore);
    }

    // One file dropped with shift held is placed at once, without asking.
    responder.asyncMenus.clear();
    auto* one = new FileDragList();
    one->files = { files[0] };
    juce::Component source;
    juce::DragAndDropTarget::SourceDetails single (juce::var (one), &source, { 100, 5 });
    lane.itemDragEnter (single);
    lane.itemDropped (single);
    pumpMessageLoop (20);
    EXPECT_TRUE (responder.asyncMenus.empty());
    EXPECT_EQ (clipPlaces(), juce::StringArray ({ at (1, t) }));
}
