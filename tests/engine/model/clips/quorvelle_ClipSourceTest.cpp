/*
 * Checks how a Clip follows its source item: which file it resolves to, where the item's mark
 * points fall in the edit, and when a rename reaches the item. The fixture opens a new edit and a
 * listed project for each test, and makeClip builds a SourceClip from a hand-made tree whose
 * source property names a project item. The tests then change the tree or the clip and read the
 * result at once, without running the message loop.
 */
#include "quorvelle_ProjectTestHelpers.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    /** A clip with no behaviour of its own, so that the base's source handling shows. */
    struct SourceClip  : public Clip
    {
        SourceClip (const juce::ValueTree& v, ClipTrack& t)
            : Clip (v, t, t.edit.createNewItemID(), Type::step) {}
        // Sent from this destructor because virtual calls made here still reach SourceClip's
        // overrides, which they no longer would once the base's destructor runs.
        ~SourceClip() override   { notifyListenersOfDeletion(); }

        juce::String getSelectableDescription() override    { return "Source"; }
        bool isMidi() const override                        { return false; }
        bool canGoOnTrack (ClipTrack& t) override           { return t.isAudioTrack(); }
        bool canRelinkMissingFile() override                { return false; }
        bool isMuted() const override                       { return false; }
        juce::Colour getDefaultColour() const override      { return juce::Colours::green; }
    };

    class ClipSourceTest  : public quorvelle_test::ProjectTest
    {
    protected:
        void SetUp() override
        {
            ProjectTest::SetUp();
            edit = Edit::createNewEdit();
            ASSERT_NE (edit, nullptr);
            project = createListedProject ("Sources");
            ASSERT_NE (project, nullptr);
        }

        void TearDown() override
        {
            // The clips were built on a track of the edit, so they are released before the edit
            // goes.
            clips.clear();
            edit.reset();
            project = nullptr;
            ProjectTest::TearDown();
        }

        SourceClip& makeClip (ProjectItemID source, double start, double length, double offset, double speed)
        {
            juce::ValueTree v (ModelIds::CLIP);
            v.setProperty (ModelIds::start, start, nullptr);
            v.setProperty (ModelIds::length, length, nullptr);
            v.setProperty (ModelIds::offset, offset, nullptr);
            v.setProperty (ModelIds::speed, speed, nullptr);
            v.setProperty (ModelIds::source, source.toString(), nullptr);

            auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
            // The tree is not appended to the track's state, so the clips array holds the
            // reference that keeps the returned object valid until TearDown.
            auto* c = new SourceClip (v, *track);
            clips.add (c);
            c->initialise();
            return *c;
        }

        std::unique_ptr<Edit> edit;
        Project::Ptr project;
        juce::ReferenceCountedArray<SourceClip> clips;
    };
}

TEST_F (ClipSourceTest, MarkPointsAreRescaledBySpeedAndOffset)
{
    auto file = writeWav (temp.folder.getChildFile ("marked.wav"), 44100);
    auto item = project->createNewItem (file, "wave", "marked", {}, 0, false);
    ASSERT_NE (item, nullptr);
    item->setNamedProperty ("marks", "1 2.5");

    auto& clip = makeClip (item->getID(), 10.0, 4.0, 0.5, 2.0);

    // A mark is divided by the speed and then has the offset taken off: 1 / 2 - 0.5 = 0.0 and 2.5
    // / 2 - 0.5 = 0.75.
    const auto points = clip.getRescaledMarkPoints();
    ASSERT_EQ (points.size(), 2);
    EXPECT_DOUBLE_EQ (points[0], 0.0);
    EXPECT_DOUBLE_EQ (points[1], 0.75);

    juce::Array<double> times { 10.0 };
    clip.getNotableTimes (times);
    // The 10.0 already in the array stays, and the start, both marks (10 + 0.0 and 10 + 0.75) and
    // the end (10 + 4) join it. Equal times are not merged.
    EXPECT_EQ (times, (juce::Array<double> { 10.0, 10.0, 10.0, 10.75, 14.0 }));
}

TEST_F (ClipSourceTest, TheSourceFileFollowsTheItemAndIsEmptyWithoutOne)
{
    auto first = writeWav (temp.folder.getChildFile ("first.wav"), 100);
    auto second = writeWav (temp.folder.getChildFile ("First.wav"), 100);   // another file on Linux
    auto a = project->createNewItem (first, "wave", "first", {}, 0, false);
    auto b = project->createNewItem (second, "wave", "First", {}, 0, false);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    auto& clip = makeClip (a->getID(), 0.0, 1.0, 0.0, 1.0);
    EXPECT_EQ (clip.currentSourceFile, first);

    clip.state.setProperty (ModelIds::source, b->getID().toString(), nullptr);
    EXPECT_EQ (clip.currentSourceFile, second);

    // This ID names the right project but an item the test never made, so the lookup finds nothing
    // and the clip falls back to an empty file with no marks.
    clip.state.setProperty (ModelIds::source, ProjectItemID (project->getProjectId(), 0x123456).toString(), nullptr);
    EXPECT_EQ (clip.currentSourceFile, juce::File());
    EXPECT_TRUE (clip.getRescaledMarkPoints().isEmpty());
}

TEST_F (ClipSourceTest, RenamingTheClipRenamesItsSourceOnlyWhenAsked)
{
    auto file = writeWav (temp.folder.getChildFile ("bass.wav"), 100);
    auto item = project->createNewItem (file, "wave", "Bass", {}, 0, false);
    ASSERT_NE (item, nullptr);
    auto& clip = makeClip (item->getID(), 0.0, 1.0, 0.0, 1.0);

    // The setting is shared through a singleton, so it is set before each rename rather than
    // relying on its earlier value. The second rename uses a new name because setting an unchanged
    // name writes nothing.
    UserSettings::getInstance().setValue ("renameClipRenamesSource", false);
    clip.setName ("Bass line");
    EXPECT_EQ (item->getName(), "Bass");

    UserSettings::getInstance().setValue ("renameClipRenamesSource", true);
    clip.setName ("Bass take");
    EXPECT_EQ (item->getName(), "Bass take");
}
