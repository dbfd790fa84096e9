// Changes made to the trees of loaded clips (as undo, pasting and the panels make them)
// reach the clips' cached settings, the listeners of those trees read the new settings,
// and undo brings the old ones back.
#include <tests/support/quorvelle_TestSupport.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>

using namespace quorvelle_engine;

namespace
{
    /** Records what a reader of the clip sees each time the clip's tree changes. */
    struct ReadingListener  : public juce::ValueTree::Listener
    {
        ReadingListener (const juce::ValueTree& v, std::function<juce::var()> r)
            : tree (v), read (std::move (r))
        {
            // Listens through the member, not the parameter: JUCE keeps listeners per ValueTree
            // object, so the registration lasts exactly as long as this struct does.
            tree.addListener (this);
        }

        // The read happens inside the callback, so it records what the clip reports while the
        // change is still being announced. A cached setting refreshed only afterwards would show
        // up here as the old value.
        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier&) override
        {
            // Changes in child trees arrive here too. The comparison is by identity, not content,
            // and keeps only changes to the clip's own tree.
            if (t == tree)
                seen.add (read());
        }

        juce::ValueTree tree;
        std::function<juce::var()> read;
        juce::Array<juce::var> seen;
    };

    class ClipPropertyChangeTest  : public quorvelle_test::EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();

            // The timer is process-wide, so one that already exists is kept.
            if (SelectableUpdateTimer::getInstance() == nullptr)
                SelectableUpdateTimer::createInstance();

            juce::XmlElement root ("EDIT");
            root.setAttribute ("appVersion", "Quorvelle test");

            auto* track = root.createNewChildElement ("TRACK");
            track->setAttribute ("mediaId", ProjectItemID (1, 1).toString());

            // These attributes are the loaded values in the case table below (1.0, 4.0, "Drums",
            // -3.0), so the two must change together.
            auto* wave = track->createNewChildElement ("CLIP");
            wave->setAttribute ("type", "wave");
            wave->setAttribute ("name", "Drums");
            wave->setAttribute ("start", 1.0);
            wave->setAttribute ("length", 4.0);
            wave->setAttribute ("gain", -3.0);

            // No volume, mute or loop start is written, so the rows for those rest on the clip's
            // defaults.
            auto* midi = track->createNewChildElement ("CLIP");
            midi->setAttribute ("type", "midi");
            midi->setAttribute ("name", "Bass");
            midi->setAttribute ("start", 6.0);
            midi->setAttribute ("length", 2.0);

            auto* markers = root.createNewChildElement ("MARKERTRACK");
            markers->setAttribute ("trackType", 2);
            auto* marker = markers->createNewChildElement ("CLIP");
            marker->setAttribute ("type", "marker");
            marker->setAttribute ("start", 2.0);
            marker->setAttribute ("length", 1.0);
            marker->setAttribute ("markerId", 5);

            auto file = temp.folder.getChildFile ("clips.quorvelleedit");
            ASSERT_TRUE (root.writeTo (file));
            // Loading from a written file gives clips built from an existing tree, which is the
            // state that the changes below start from.
            edit = std::make_unique<Edit> (ProjectItemID (1, 0x7fff), Edit::roleNotLiveEdit, nullptr, 10, file);
        }

        void TearDown() override
        {
            // The edit goes before the base class tears down, the reverse of the order in SetUp.
            edit.reset();
            EngineTest::TearDown();
        }

        // Finds the first clip of the type in track order, or nullptr. SetUp makes one clip of
        // each type asked for, so the answer is unambiguous.
        template <typename ClipType>
        ClipType* find()
        {
            for (auto* t : edit->getTracksOfType<ClipTrack>())
                for (auto* c : t->getClips())
                    if (auto* found = dynamic_cast<ClipType*> (c))
                        return found;

            return nullptr;
        }

        quorvelle_test::ScopedTempFolder temp;
        std::unique_ptr<Edit> edit;
    };
}

TEST_F (ClipPropertyChangeTest, ATreeChangeAfterTheLoadReachesTheClipAndUndoRestoresIt)
{
    auto* wave = find<WaveAudioClip>();
    auto* midi = find<MidiClip>();
    auto* marker = find<MarkerClip>();
    ASSERT_NE (wave, nullptr);
    ASSERT_NE (midi, nullptr);
    ASSERT_NE (marker, nullptr);

    struct Case
    {
        const char* what;
        Clip* clip;
        juce::Identifier property;
        juce::var newValue;
        std::function<juce::var()> read;
        // Expected both before the change and after its undo.
        juce::var loaded;
    };

    // The file sets neither the colour nor the MIDI volume, so their loaded values are read from
    // the clips while the table is built, before any change.
    const Case cases[] =
    {
        { "wave start",        wave,   ModelIds::start,          2.5,      [=] { return wave->getStartTime(); },      1.0 },
        { "wave length",       wave,   ModelIds::length,         3.0,      [=] { return wave->getLength(); },         4.0 },
        { "wave name",         wave,   ModelIds::name,           "Loop",   [=] { return wave->getName(); },           "Drums" },
        { "wave gain",         wave,   ModelIds::gain,           -9.0,     [=] { return (double) wave->getGainDb(); }, -3.0 },
        { "wave fade-in",      wave,   ModelIds::fadeIn,         0.5,      [=] { return wave->fadeIn.get(); },        0.0 },
        { "wave colour",       wave,   ModelIds::colour,         "ff0000ff", [=] { return wave->colour.get().toString(); }, wave->colour.get().toString() },
        { "MIDI volume",       midi,   ModelIds::volDb,          -12.0,    [=] { return (double) midi->getVolumeDb(); }, (double) midi->getVolumeDb() },
        { "MIDI mute",         midi,   ModelIds::mute,           true,     [=] { return midi->mute.get(); },          false },
        { "MIDI loop start",   midi,   ModelIds::loopStartBeats, 2.0,      [=] { return midi->loopStartBeats.get(); }, 0.0 },
        { "marker number",     marker, ModelIds::markerId,       77,       [=] { return marker->getMarkerID(); },     5 },
        { "marker start",      marker, ModelIds::start,          9.0,      [=] { return marker->getStartTime(); },    2.0 },
    };

    auto& um = edit->getUndoManager();

    // For "wave start" the clip reads 1.0, then 2.5 after the write, then 1.0 after the undo, and
    // the listener has seen 2.5 first and 1.0 last. The rows share the clips, so each relies on
    // the undo of the rows before it.
    for (auto& c : cases)
    {
        ASSERT_EQ (c.read(), c.loaded) << c.what;

        // Made anew for each row, so that it holds the reads of this row alone.
        ReadingListener listener (c.clip->state, c.read);
        // Keeps this write apart from earlier ones, so that one undo takes back this write and
        // nothing else.
        um.beginNewTransaction();
        c.clip->state.setProperty (c.property, c.newValue, &um);
        EXPECT_EQ (c.read(), c.newValue) << c.what;

        // A transaction in which nothing is done adds no undo step, so the undo still reverts the
        // write above.
        um.beginNewTransaction();
        ASSERT_TRUE (um.undo()) << c.what;
        EXPECT_EQ (c.read(), c.loaded) << c.what;

        // A listener of the clip's tree that reads the clip saw the value of each change.
        ASSERT_GE (listener.seen.size(), 2) << c.what;
        EXPECT_EQ (listener.seen.getFirst(), c.newValue) << c.what;
        EXPECT_EQ (listener.seen.getLast(), c.loaded) << c.what;
    }
}

TEST_F (ClipPropertyChangeTest, WritesThroughTheClipAreUndoneAndRedone)
{
    auto* wave = find<WaveAudioClip>();
    ASSERT_NE (wave, nullptr);
    auto& um = edit->getUndoManager();

    um.beginNewTransaction();
    // Neither write names an undo manager, so the undo below works only if the clip's setters use
    // the edit's own. Both fall into one transaction and come back with a single undo.
    wave->setName ("Renamed");
    wave->gain = -1.5f;
    EXPECT_EQ (wave->state.getProperty (ModelIds::name).toString(), "Renamed");
    // -1.5 is exact in both float and double, so the strict comparison holds; a value such as
    // -1.1f would not survive the widening.
    EXPECT_EQ ((double) wave->state.getProperty (ModelIds::gain), -1.5);

    um.beginNewTransaction();
    ASSERT_TRUE (um.undo());
    EXPECT_EQ (wave->getName(), "Drums");
    EXPECT_EQ (wave->getGainDb(), -3.0f);

    // Redo is still possible because nothing was written after the undo; a new action would have
    // discarded it.
    ASSERT_TRUE (um.redo());
    EXPECT_EQ (wave->getName(), "Renamed");
    EXPECT_EQ (wave->getGainDb(), -1.5f);
}
