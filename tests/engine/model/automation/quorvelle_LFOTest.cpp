// LFOs: the output formula per shape and sync mode, the element's defaults and bad values, the list on a track, and plug-in parameters following an LFO in playback.
#include "quorvelle_PluginTestFilters.h"
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

#include <cmath>
#include <set>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Supplies the two ways the tests reach an LFO. The formula tests fill in a ParameterSnapshot
    // by hand and ask it for phase, period and value, so no element or list on the track takes
    // part. The others paste an element onto a track, drive parameters of a plug-in or of an LFO
    // from it, and check what is stored, undone, named, rendered or reloaded. In those, a source
    // is set first, then updateInterpolatedPoints is called, and only then are values applied at a
    // time.
    class LFOTest  : public FirstTrackEditTest
    {
    protected:
        /** A new LFO on the first track, with the given properties set on its element. */
        LFO* addLFO (std::initializer_list<std::pair<juce::Identifier, juce::var>> properties = {})
        {
            juce::ValueTree v (ModelIds::LFO);

            for (auto& p : properties)
                v.setProperty (p.first, p.second, nullptr);

            // The local reference ends with this method, so the result is a plain pointer that
            // relies on the track's list to keep the object. A test that removes the LFO and goes
            // on using it has to hold an LFO::Ptr first.
            auto lfo = LFOList::pasteLFO (*track, -1, v, nullptr);
            return lfo.get();
        }

        /** The snapshot of a free-running LFO at full depth: its output is the shape itself. */
        static LFO::ParameterSnapshot freeRunning (int wave, double time, float hz = 1.0f)
        {
            // The beat field is not filled in here, so a test that switches sync to 1 has to set
            // beat as well.
            LFO::ParameterSnapshot s;
            s.time = time;
            s.wave = wave;
            s.sync = 0;
            s.frequency = hz;
            s.intensity = 100.0f;
            s.offset = 0.0f;
            s.phase = 0.0f;
            return s;
        }

        // The tests make one position and use it for many snapshots. The moment being evaluated
        // comes from the snapshot's own time, not from where this position stands.
        TempoPosition startPosition()   { return TempoPosition (edit->getTempoSequence()); }

    };
}

//==============================================================================
TEST_F (LFOTest, EveryShapeFollowsItsFormula)
{
    // Free rate 1 Hz, full depth, no offset: the output at time t is the shape at phase t.
    struct Case { int wave; double time; float expected; };
    // Sine at 0.1 is 0.5 + 0.5 * sin (36 degrees) = 0.7939. Four steps at 0.6 give floor (2.4) =
    // 2, so 2/3, and the falling version gives 1 - 2/3. Eight steps at 0.6 give floor (4.8) = 4,
    // so 4/7. The square is already low at exactly 0.5. Waves 9 and -1 lie outside 0 to 8 and give
    // 0.
    const Case cases[] =
    {
        { 0, 0.1, 0.7938926f }, { 0, 0.25, 1.0f },      { 0, 0.6, 0.2061074f },
        { 1, 0.1, 0.2f },       { 1, 0.5, 1.0f },       { 1, 0.6, 0.8f },
        { 2, 0.1, 0.1f },       { 2, 0.6, 0.6f },
        { 3, 0.1, 0.9f },       { 3, 0.6, 0.4f },
        { 4, 0.1, 1.0f },       { 4, 0.5, 0.0f },       { 4, 0.6, 0.0f },
        { 5, 0.1, 0.0f },       { 5, 0.6, 2.0f / 3.0f }, { 5, 0.8, 1.0f },
        { 6, 0.1, 1.0f },       { 6, 0.6, 1.0f / 3.0f },
        { 7, 0.1, 0.0f },       { 7, 0.6, 4.0f / 7.0f }, { 7, 0.95, 1.0f },
        { 8, 0.1, 1.0f },       { 8, 0.6, 3.0f / 7.0f },
        { 9, 0.3, 0.0f },       { -1, 0.3, 0.0f },
    };

    const auto pos = startPosition();

    for (const auto& c : cases)
        EXPECT_NEAR (freeRunning (c.wave, c.time).getValue (pos), c.expected, 1.0e-5) << "wave " << c.wave << " t " << c.time;
}

TEST_F (LFOTest, StepShapesGiveOnlyTheirStepsAndAPhaseOfOneGivesTheTop)
{
    std::set<int> seen;
    const auto pos = startPosition();

    // Scaling by 3000 turns the steps 0, 1/3, 2/3 and 1 into whole numbers that a set can compare
    // exactly. A single output between two steps would add a fifth entry.
    for (int i = 0; i < 1000; ++i)
        seen.insert ((int) std::lround (freeRunning (5, i / 1000.0).getValue (pos) * 3.0f * 1000.0f));

    EXPECT_EQ (seen, (std::set<int> { 0, 1000, 2000, 3000 }));
    // A phase of exactly 1 is the edge case: 1.0 * 4 is 4, one past the last step index of 3. The
    // result still has to be the top step and not 4/3.
    EXPECT_FLOAT_EQ (LFO::getWaveShapeValue (5, 1.0f), 0.33333334f * 3.0f);
    EXPECT_FLOAT_EQ (LFO::getWaveShapeValue (7, 1.0f), 0.14285715f * 7.0f);
}

TEST_F (LFOTest, DepthAndOffsetScaleTheShapeAndLimitTheOutput)
{
    struct Case { float intensity, offset; int wave; double time; float expected; };
    // The output is 0.5 + offset + depth * (shape - 0.5), limited to 0..1. At depth 50 the saw's 0
    // gives 0.5 - 0.25 = 0.25. At depth 30 and offset -1 the triangle's peak gives 0.5 - 1 + 0.15
    // = -0.35, which is limited to 0. With depth 0 the shape drops out and 0.5 plus the offset
    // remains.
    const Case cases[] =
    {
        { 0.0f, 0.0f, 0, 0.25, 0.5f },  { 0.0f, 0.2f, 2, 0.9, 0.7f },  { 0.0f, -0.3f, 4, 0.1, 0.2f },
        { 50.0f, 0.0f, 2, 0.0, 0.25f }, { 50.0f, 0.0f, 4, 0.1, 0.75f },
        { 100.0f, 1.0f, 3, 0.5, 1.0f }, { 0.0f, 1.0f, 0, 0.7, 1.0f },
        { 100.0f, -1.0f, 4, 0.1, 0.0f }, { 30.0f, -1.0f, 1, 0.5, 0.0f },
    };

    const auto pos = startPosition();

    for (const auto& c : cases)
    {
        auto s = freeRunning (c.wave, c.time);
        s.intensity = c.intensity;
        s.offset = c.offset;
        EXPECT_NEAR (s.getValue (pos), c.expected, 1.0e-5) << c.intensity << " " << c.offset << " " << c.wave;
    }
}

TEST_F (LFOTest, FreeRatePhaseOffsetAndOtherSyncModes)
{
    const auto pos = startPosition();

    // 1 Hz with a phase of 90 degrees starts a quarter into the cycle.
    auto s = freeRunning (2, 0.0);
    s.phase = 90.0f;
    // The offset is in degrees, so 90 / 360 adds 0.25 to the phase. The period does not change
    // with it.
    EXPECT_NEAR (s.getPhase (pos), 0.25f, 1.0e-6);
    EXPECT_NEAR (s.getValue (pos), 0.25f, 1.0e-6);
    EXPECT_NEAR (s.getPeriod (pos), 1.0f, 1.0e-6);

    // 4 Hz: a cycle every 0.25 s.
    s = freeRunning (2, 0.3, 4.0f);
    // 0.3 s at 4 Hz is 1.2 cycles, and only the fraction 0.2 is the phase.
    EXPECT_NEAR (s.getPhase (pos), 0.2f, 1.0e-5);
    EXPECT_NEAR (s.getPeriod (pos), 0.25f, 1.0e-6);

    // A sync mode other than free or synced holds the shape at phase 0, phase offset ignored.
    for (double t : { 0.0, 0.37, 12.5 })
    {
        auto other = freeRunning (2, t);
        other.sync = 2;
        other.phase = 180.0f;
        EXPECT_EQ (other.getPhase (pos), 0.0f);
        EXPECT_EQ (other.getPeriod (pos), 0.0f);
    }

    // A rate of 0 has no period; the phase is still a number in range.
    auto still = freeRunning (0, 3.0, 0.0f);
    const float p = still.getPhase (pos);
    // Only the range is checked, since a rate of 0 defines no particular phase. A NaN fails both
    // comparisons, so it is caught here too.
    EXPECT_TRUE (p >= 0.0f && p <= 1.0f) << p;
}

TEST_F (LFOTest, SyncedCyclesFollowTheBeatsAndBarsOfTheTempo)
{
    // The default tempo: 120 beats per minute in 4/4, a beat every 0.5 s, a bar every 2 s.
    const auto pos = startPosition();

    // The snapshot keeps its 1 Hz rate, yet the period expected below is 0.5 s: in sync mode 1 the
    // length comes from beat and the tempo, not from the frequency.
    auto quarter = freeRunning (2, 0.0);
    quarter.sync = 1;
    quarter.beat = 2;

    for (double beatTime : { 0.0, 0.5, 1.0, 3.5, 10.0 })
    {
        quarter.time = beatTime;
        EXPECT_NEAR (quarter.getPhase (pos), 0.0f, 1.0e-5) << beatTime;
        // An eighth of a second is a quarter of the 0.5 s beat, so the phase must be 0.25 after
        // each beat, however far into the edit it lies.
        quarter.time = beatTime + 0.125;
        EXPECT_NEAR (quarter.getPhase (pos), 0.25f, 1.0e-5) << beatTime;
    }

    EXPECT_NEAR (quarter.getPeriod (pos), 0.5f, 1.0e-6);

    struct Case { int beat; double time; float phase; float period; };
    // A bar at 3.5 s is 1.5 s into the bar that began at 2 s, so 1.5 / 2 = 0.75. Lengths 1, 3 and
    // 4 last 1 s, 0.25 s and 0.125 s, and each of their times lands half way through a cycle.
    const Case cases[] =
    {
        { 0, 1.0, 0.5f, 2.0f },  { 0, 2.0, 0.0f, 2.0f },  { 0, 3.5, 0.75f, 2.0f },   // a bar restarts every cycle
        { 1, 1.5, 0.5f, 1.0f },  { 3, 0.125, 0.5f, 0.25f }, { 4, 0.0625, 0.5f, 0.125f },
        { 7, 0.25, 0.5f, 0.5f }, { -3, 0.75, 0.5f, 0.5f },   // unknown lengths: one quarter note
    };

    for (const auto& c : cases)
    {
        // Copying quarter keeps sync at 1, and leaves the original unchanged for the next case.
        auto s = quarter;
        s.beat = c.beat;
        s.time = c.time;
        EXPECT_NEAR (s.getPhase (pos), c.phase, 1.0e-5) << "beat " << c.beat << " t " << c.time;
        EXPECT_NEAR (s.getPeriod (pos), c.period, 1.0e-5) << "beat " << c.beat;
    }
}

//==============================================================================
TEST_F (LFOTest, ANewEmptyElementReadsTheDefaultsAndGetsAnID)
{
    auto* lfo = addLFO();
    ASSERT_NE (lfo, nullptr);

    EXPECT_TRUE (lfo->itemID.isValid());
    // The id has to be in the element and not just in the object, because parameters refer to
    // their LFO by this id and look it up again after loading.
    EXPECT_EQ (ProjectItemID::fromProperty (lfo->state, ModelIds::mediaId), lfo->itemID);

    EXPECT_EQ (lfo->enabled.get(), 1.0f);
    EXPECT_EQ (lfo->wave.get(), 0.0f);
    EXPECT_EQ (lfo->sync.get(), 1.0f);
    EXPECT_EQ (lfo->beat.get(), 2.0f);
    EXPECT_EQ (lfo->intensity.get(), 50.0f);
    EXPECT_EQ (lfo->frequency.get(), 5.0f);
    EXPECT_EQ (lfo->phase.get(), 0.0f);
    EXPECT_EQ (lfo->offset.get(), 0.0f);
    EXPECT_EQ (lfo->colour.get(), juce::Colour (255, 170, 0));

    // Only the id is written back; the rest stays absent.
    EXPECT_EQ (lfo->state.getNumProperties(), 1);

    juce::StringArray ids;

    for (auto* p : lfo->getAutomatableParameters())
        ids.add (p->getParamID());

    // The comparison includes the order, so adding or moving a parameter in the LFO means changing
    // this list too.
    EXPECT_EQ (ids, juce::StringArray ({ "enabled", "wave", "sync", "beat", "intensity", "frequency", "phase", "offset" }));
    // Building the degree sign from its code point keeps the comparison independent of the source
    // file's encoding.
    EXPECT_EQ (lfo->phaseParam->getLabel(), juce::String::charToString ((juce::juce_wchar) 0x00b0));
    EXPECT_EQ (lfo->frequencyParam->getLabel(), "Hz");
    EXPECT_EQ (lfo->waveParam->getLabelForValue (4.0f), "Square");
}

TEST_F (LFOTest, StoredValuesOutOfRangeAreLimitedLoggedAndNeverHang)
{
    // The logger has to exist before the LFO is made, because the messages looked for below are
    // written while the bad element is being read.
    CapturingLogger log;
    auto* lfo = addLFO ({ { ModelIds::wave, 42 }, { ModelIds::frequency, 1000.0 }, { ModelIds::beat, -5 },
                          { ModelIds::phase, "nonsense" }, { ModelIds::intensity, 1.0e30 }, { ModelIds::sync, 0 } });
    ASSERT_NE (lfo, nullptr);

    // Each number moves to the nearest end of its range: 42 to 8, 1000 to 20, -5 to 0 and 1e30 to
    // 100. Text that holds no number reads as 0, which is also the default phase.
    EXPECT_EQ (lfo->waveParam->getCurrentValue(), 8.0f);
    EXPECT_EQ (lfo->frequencyParam->getCurrentValue(), 20.0f);
    EXPECT_EQ (lfo->beatParam->getCurrentValue(), 0.0f);
    EXPECT_EQ (lfo->phaseParam->getCurrentValue(), 0.0f);
    EXPECT_EQ (lfo->intensityParam->getCurrentValue(), 100.0f);

    EXPECT_TRUE (log.contains ("wave")) << log.getLines().joinIntoString ("\n");
    EXPECT_TRUE (log.contains ("frequency")) << log.getLines().joinIntoString ("\n");

    // The large times, up to 1e6 s, would show a phase that is found by stepping cycle by cycle or
    // that leaves 0..1 when precision runs short.
    for (double t : { 0.0, 0.013, 1.0e6, 172800.0 })
    {
        const float v = lfo->getValueAt (t);
        EXPECT_TRUE (v >= 0.0f && v <= 1.0f) << t;
    }
}

TEST_F (LFOTest, PastingCreatesTheListAndInsertsBeforeTheIndexedLFO)
{
    // A track starts with neither the LFOS element nor a list object. The first paste creates
    // both, so code that asks for the list has to expect null.
    ASSERT_FALSE (track->state.getChildWithName (ModelIds::LFOS).isValid());
    EXPECT_EQ (track->getLFOList(), nullptr);

    SelectionManager sm;
    auto* first = addLFO();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (track->getLFOList(), nullptr);

    // Index 0 puts this LFO in front of the first one, while 99 lies past the end and appends.
    // Passing a selection manager also selects the pasted LFO.
    auto second = LFOList::pasteLFO (*track, 0, juce::ValueTree (ModelIds::LFO), &sm);
    auto third = LFOList::pasteLFO (*track, 99, juce::ValueTree (ModelIds::LFO), nullptr);
    ASSERT_NE (second, nullptr);
    ASSERT_NE (third, nullptr);
    EXPECT_TRUE (sm.isSelected (second.get()));

    const auto lfos = track->getLFOList()->getLFOs();
    ASSERT_EQ (lfos.size(), 3);
    EXPECT_EQ (lfos[0], second);
    EXPECT_EQ (lfos[1].get(), first);
    EXPECT_EQ (lfos[2], third);
    EXPECT_EQ (edit->getTrackContainingLFO (first), track);
    EXPECT_EQ (edit->getAllLFOs().size(), 3);

    // Removing the last one takes LFOS away, and the list with it.
    edit->getUndoManager().beginNewTransaction();

    // The braced list holds a reference to each LFO during the loop, so first, otherwise a plain
    // pointer, stays alive while it is removed. After the loop only second and third are still
    // held here, which is why the undo check looks for third.
    for (auto& l : { second, LFO::Ptr (first), third })
        track->removeLFO (*l);

    EXPECT_FALSE (track->state.getChildWithName (ModelIds::LFOS).isValid());
    EXPECT_EQ (track->getLFOList(), nullptr);

    // Undo puts them back as the very same objects while they are still referenced.
    edit->getUndoManager().beginNewTransaction();
    edit->getUndoManager().undo();
    ASSERT_NE (track->getLFOList(), nullptr);
    EXPECT_TRUE (track->getLFOList()->getLFOs().contains (third.get()));
}

//==============================================================================
TEST_F (LFOTest, ASourceIsStoredUndoablyAndNeverAnLFOsOwnParameter)
{
    auto* f = insertTestFilter<TestGainFilter> (*track->getFilterList());
    ASSERT_NE (f, nullptr);
    auto* lfo = addLFO();
    ASSERT_NE (lfo, nullptr);

    // A new transaction separates the assignment from the pasting and inserting before it, so the
    // undo below takes back the assignment alone.
    edit->getUndoManager().beginNewTransaction();
    f->gainParam->setAutomationSource (lfo);
    EXPECT_EQ (f->gainParam->getAutomationSource(), lfo);
    EXPECT_EQ (f->gainParam->getAutomationSourceID(), lfo->itemID);

    // The link is a small element that pairs the parameter's id with the LFO's id as text. The
    // plug-in itself stores no pointer to the LFO in its state.
    auto source = f->gainParam->getAutomationSourceTree();
    ASSERT_TRUE (source.isValid());
    EXPECT_EQ (source.getProperty (ModelIds::paramName).toString(), "gain");
    EXPECT_EQ (source.getProperty (ModelIds::lfoSource).toString(), lfo->itemID.toString());

    edit->getUndoManager().beginNewTransaction();
    edit->getUndoManager().undo();
    EXPECT_FALSE (f->gainParam->getAutomationSourceTree().isValid());
    EXPECT_EQ (f->gainParam->getAutomationSource(), nullptr);

    // An LFO driving its own parameter would need its output to work out its output. The call is
    // ignored completely: no source is set and no element is left behind.
    lfo->intensityParam->setAutomationSource (lfo);
    EXPECT_EQ (lfo->intensityParam->getAutomationSource(), nullptr);
    EXPECT_FALSE (lfo->intensityParam->getAutomationSourceTree().isValid());

    // A source naming no LFO of the edit leaves the parameter without one.
    juce::ValueTree stale (ModelIds::AUTOMATIONSOURCE);
    stale.setProperty (ModelIds::paramName, "gain", nullptr);
    stale.setProperty (ModelIds::lfoSource, ProjectItemID::createNewID (0).toString(), nullptr);
    f->state.appendChild (stale, nullptr);
    // The id is read straight from the element, whereas the source has to be found among the
    // edit's LFOs. A valid id therefore doesn't promise a source, and callers have to check for
    // null.
    EXPECT_TRUE (f->gainParam->getAutomationSourceID().isValid());
    EXPECT_EQ (f->gainParam->getAutomationSource(), nullptr);
}

TEST_F (LFOTest, NamesCarryTheTrackThePluginAndTheWave)
{
    auto* f = insertTestFilter<TestGainFilter> (*track->getFilterList());
    ASSERT_NE (f, nullptr);
    auto* lfo = addLFO ({ { ModelIds::wave, 3 } });
    ASSERT_NE (lfo, nullptr);

    // A track without a name of its own is named as the track list shows it.
    track->name = juce::String();
    ASSERT_EQ (track->getName(), "Track 1");
    EXPECT_EQ (f->gainParam->getFullName(), "Track 1 >> Test Gain >> Gain");
    EXPECT_EQ (lfo->frequencyParam->getFullName(), "Track 1 >> LFO (Saw Down) >> Frequency");

    track->name = "Drums";

    // The names are put together when asked for, so the new track name shows at once without
    // recreating the plug-in or the LFO.
    EXPECT_EQ (f->gainParam->getPluginAndParamName(), "Test Gain >> Gain");
    EXPECT_EQ (f->gainParam->getFullName(), "Drums >> Test Gain >> Gain");
    EXPECT_EQ (lfo->frequencyParam->getPluginAndParamName(), "LFO (Saw Down) >> Frequency");
    EXPECT_EQ (lfo->frequencyParam->getFullName(), "Drums >> LFO (Saw Down) >> Frequency");
}

TEST_F (LFOTest, RemovingAnLFOClearsEveryParameterThatUsedIt)
{
    // The three users sit in different places: a plug-in on the LFO's own track, one in the master
    // list and a parameter of another LFO. Removal has to search the whole edit, not just the
    // track.
    auto* f = insertTestFilter<TestGainFilter> (*track->getFilterList());
    auto* master = insertTestFilter<TestGainFilter> (*edit->getMasterFilterList());
    ASSERT_NE (f, nullptr);
    ASSERT_NE (master, nullptr);
    // These references keep both objects valid after removal, since lfo is still queried once it
    // has left the edit.
    LFO::Ptr lfo (addLFO());
    LFO::Ptr other (addLFO());
    ASSERT_NE (lfo, nullptr);

    SelectionManager sm;
    sm.select (lfo.get(), false);

    f->gainParam->setAutomationSource (lfo.get());
    master->gainParam->setAutomationSource (lfo.get());
    other->phaseParam->setAutomationSource (lfo.get());

    lfo->removeFromEdit();

    EXPECT_FALSE (sm.isSelected (lfo.get()));

    for (auto* p : { f->gainParam, master->gainParam, other->phaseParam.get() })
    {
        EXPECT_EQ (p->getAutomationSource(), nullptr) << p->getFullName();
        EXPECT_FALSE (p->getAutomationSourceTree().isValid()) << p->getFullName();
    }

    EXPECT_EQ (edit->getTrackContainingLFO (lfo.get()), nullptr);
    EXPECT_EQ (edit->getAllLFOs().size(), 1);
}

TEST_F (LFOTest, ParametersLetGoOfAnLFOThatLeftTheEditAndFollowItAgainAfterUndo)
{
    auto* f = insertTestFilter<TestGainFilter> (*track->getFilterList());
    ASSERT_NE (f, nullptr);
    auto* other = edit->insertNewAudioTrack ({}, nullptr);
    ASSERT_NE (other, nullptr);

    // Saw Up at 1 Hz, full depth, on the other track: gain = 4 * fmod (t, 1).
    juce::ValueTree v (ModelIds::LFO);
    v.setProperty (ModelIds::sync, 0, nullptr);
    v.setProperty (ModelIds::wave, 2, nullptr);
    v.setProperty (ModelIds::frequency, 1.0, nullptr);
    v.setProperty (ModelIds::intensity, 100.0, nullptr);
    // Holding the reference lets undo bring back this same object, which the checks in the loop
    // compare against.
    LFO::Ptr lfo (LFOList::pasteLFO (*other, -1, v, nullptr));
    ASSERT_NE (lfo, nullptr);
    f->gainParam->setAutomationSource (lfo.get());
    f->updateInterpolatedPoints();

    // Applies the automation at t and reads the result. When nothing drives the gain, it keeps its
    // previous value, and that is how the loop tells a released parameter from a driven one.
    const auto gainAt = [f] (double t)
    {
        f->applyInterpolatedPointsAt (t);
        return f->gainParam->getCurrentValue();
    };

    // Runs the message loop for 60 ms so that updates deferred to the message thread can happen.
    // After an undo this alone has to reconnect the parameter, as updateInterpolatedPoints isn't
    // called again.
    const auto settle = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (60); };

    // This leaves the gain at 1.0. After a removal it must stay there, whereas a parameter still
    // driven would read 2.0 at 0.5 s and 3.0 at 0.75 s.
    ASSERT_NEAR (gainAt (0.25), 1.0f, 1.0e-4);
    other = nullptr;   // an undone deletion may bring the track back as another object
    auto& um = edit->getUndoManager();

    struct Case { const char* what; std::function<void()> remove; };
    // The cases share one edit, and each is undone before the next. They look up the LFO's track
    // when they run, because the first case may leave a different track object behind.
    const Case cases[] = {
        { "its track deleted",     [&] { edit->deleteTrack (edit->getTrackContainingLFO (lfo.get())); } },
        { "removed from the edit", [&] { lfo->removeFromEdit(); } },
        { "its element removed",   [&] { edit->getTrackContainingLFO (lfo.get())->removeLFO (*lfo); } },
    };

    for (auto& c : cases)
    {
        um.beginNewTransaction();
        c.remove();

        // Not driven at once, on the audio thread's next block, nor after the rebuilds.
        EXPECT_NEAR (gainAt (0.5), 1.0f, 1.0e-4) << c.what;
        EXPECT_EQ (f->gainParam->getAutomationSource(), nullptr) << c.what;
        settle();
        EXPECT_NEAR (gainAt (0.75), 1.0f, 1.0e-4) << c.what;

        um.beginNewTransaction();
        ASSERT_TRUE (um.undo()) << c.what;
        settle();

        EXPECT_TRUE (lfo->isInEdit()) << c.what;
        EXPECT_EQ (f->gainParam->getAutomationSource(), lfo.get()) << c.what;
        EXPECT_NEAR (gainAt (0.5), 2.0f, 1.0e-4) << c.what;
        // Besides checking the value, this sets the gain back to 1.0, which the next case takes as
        // its starting point.
        EXPECT_NEAR (gainAt (0.25), 1.0f, 1.0e-4) << c.what;
    }
}

//==============================================================================
TEST_F (LFOTest, APluginParameterFollowsItsLFOInEverySubBlock)
{
    auto* f = insertTestFilter<TestGainFilter> (*track->getFilterList());
    ASSERT_NE (f, nullptr);
    f->recordCalls = false;

    // Saw Up at 3 Hz, full depth: gain = 4 * fmod (3 t, 1) over the parameter's 0..4.
    auto* lfo = addLFO ({ { ModelIds::sync, 0 }, { ModelIds::wave, 2 }, { ModelIds::frequency, 3.0 },
                          { ModelIds::intensity, 100.0 } });
    ASSERT_NE (lfo, nullptr);

    f->gainParam->setAutomationSource (lfo);
    f->updateInterpolatedPoints();
    ASSERT_TRUE (f->hasActiveAutomation());

    for (const bool offline : { false, true })
    {
        std::unique_ptr<AudioNode> node (f->createAudioNode (new PositionSourceNode (1), false));
        // The gains expected below change only at sub-block starts, so they hold for this node
        // type alone.
        ASSERT_NE (dynamic_cast<FineGrainFilterAudioNode*> (node.get()), nullptr);

        const double rate = 44100.0;
        const int subBlock = FineGrainFilterAudioNode::getSubBlockSizeForSampleRate (rate);
        FilterBlockRenderer r (1, 512, rate);
        r.prepare ({ node.get() });

        // Twenty blocks are 10240 samples, about 0.232 s or 0.70 of a cycle at 3 Hz, enough for
        // the gain to move through many steps.
        for (int block = 0; block < 20; ++block)
        {
            const auto first = r.samplesDone;
            r.renderBlock (512, AudioRenderContext::contiguous, offline);

            for (int s = 0; s < 512; s += 37)
            {
                const auto pos = first + s;
                // The whole-number division rounds s down to the start of its sub-block, counted
                // from the start of the block. If a sub-block were 128 samples, s = 185 would use
                // the gain worked out for sample 128.
                const double subBlockStart = (double) (first + (s / subBlock) * subBlock) / rate;
                const double expectedGain = 4.0 * std::fmod (3.0 * subBlockStart, 1.0);
                const float input = PositionSourceNode::valueAt (0, pos);

                // The gain is measured as output divided by input, so samples near zero are left
                // out: there the division would magnify small rounding errors beyond the
                // tolerance.
                if (std::abs (input) > 0.01f)
                {
                    EXPECT_NEAR (r.buffer.getSample (0, s) / input, expectedGain, 2.0e-3)
                        << "offline " << offline << " sample " << pos;
                }
            }
        }
    }
}

TEST_F (LFOTest, ADisabledLFOLeavesItsParametersWhereTheyAre)
{
    auto* f = insertTestFilter<TestGainFilter> (*track->getFilterList());
    ASSERT_NE (f, nullptr);
    auto* lfo = addLFO ({ { ModelIds::sync, 0 }, { ModelIds::wave, 2 }, { ModelIds::frequency, 1.0 },
                          { ModelIds::intensity, 100.0 } });
    ASSERT_NE (lfo, nullptr);
    f->gainParam->setAutomationSource (lfo);
    f->updateInterpolatedPoints();

    f->applyInterpolatedPointsAt (0.25);
    EXPECT_NEAR (f->gainParam->getCurrentValue(), 1.0f, 1.0e-5);

    lfo->enabledParam->setParameter (0.0f, false);
    // The saw would give 4 * 0.5 = 2 here. A disabled LFO doesn't send its parameters to 0 or to a
    // default; they keep the last value applied.
    f->applyInterpolatedPointsAt (0.5);
    EXPECT_NEAR (f->gainParam->getCurrentValue(), 1.0f, 1.0e-5);

    // An Enabled curve switches it on again from 0.6 s, whatever the property says.
    lfo->enabledParam->getCurve().addPoint (0.0, 0.0f, 1.0f);   // a step at the segment's end
    lfo->enabledParam->getCurve().addPoint (0.6, 1.0f, 0.0f);
    // The LFO has curves of its own, so it needs this call after they are edited, just as the
    // plug-in does after a change of source.
    lfo->updateInterpolatedPoints();

    // At 0.55 s the curve still holds 0, so the gain stays at 1. At 0.75 s it holds 1 and the saw
    // drives the gain to 4 * 0.75 = 3.
    f->applyInterpolatedPointsAt (0.55);
    EXPECT_NEAR (f->gainParam->getCurrentValue(), 1.0f, 1.0e-5);
    f->applyInterpolatedPointsAt (0.75);
    EXPECT_NEAR (f->gainParam->getCurrentValue(), 3.0f, 1.0e-5);
}

TEST_F (LFOTest, AnLFOsOwnCurvesShapeItsOutputWhileStopped)
{
    auto* f = insertTestFilter<TestGainFilter> (*track->getFilterList());
    ASSERT_NE (f, nullptr);
    auto* lfo = addLFO ({ { ModelIds::sync, 0 }, { ModelIds::wave, 2 }, { ModelIds::frequency, 1.0 } });
    ASSERT_NE (lfo, nullptr);
    f->gainParam->setAutomationSource (lfo);
    f->updateInterpolatedPoints();

    // Intensity rises from 0 to 100 over 10 s: at 5.5 s it is 55, the saw at 0.5.
    lfo->intensityParam->getCurve().addPoint (0.0, 0.0f, 0.0f);
    lfo->intensityParam->getCurve().addPoint (10.0, 100.0f, 0.0f);
    lfo->updateInterpolatedPoints();

    // One call on the plug-in also moves the LFO's own intensity to this time, before the LFO's
    // output is used for the gain.
    f->updateParametersAtTime (5.5);
    EXPECT_NEAR (lfo->intensityParam->getCurrentValue(), 55.0f, 1.0e-3);
    // The saw is at its midpoint here, so the gain is 2 at any intensity. It is the second time,
    // 2.25 s, that proves the intensity curve reaches the output: 4 * (0.5 - 0.05625) = 1.775.
    EXPECT_NEAR (f->gainParam->getCurrentValue(), 4.0f * 0.5f, 1.0e-4);

    // At 2.25 s: intensity 22.5, saw 0.25, output 0.5 + 0.225 * (0.25 - 0.5).
    f->updateParametersAtTime (2.25);
    EXPECT_NEAR (f->gainParam->getCurrentValue(), 4.0f * (0.5f - 0.225f * 0.25f), 1.0e-4);
}

TEST_F (LFOTest, ModulationSurvivesSavingAndReloading)
{
    quorvelle_test::ScopedTempFolder temp;
    const auto file = temp.folder.getChildFile ("Modulated.quorvelleedit");
    // Kept outside the block because the first edit and its objects are destroyed before the file
    // is loaded again.
    ProjectItemID lfoID;

    {
        auto saved = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
        auto* t = saved->getTracksOfType<AudioTrack>().getFirst();
        ASSERT_NE (t, nullptr);
        auto f = t->getFilterList()->insertFilter (AudioFilterList::createDefaultFilterState (TestGainFilter::getTypeName()), -1);
        ASSERT_NE (f, nullptr);
        auto lfo = LFOList::pasteLFO (*t, 0, juce::ValueTree (ModelIds::LFO), nullptr);
        ASSERT_NE (lfo, nullptr);
        lfoID = lfo->itemID;
        dynamic_cast<TestGainFilter*> (f.get())->gainParam->setAutomationSource (lfo.get());
        ASSERT_TRUE (saved->save (false, false, true, false));
    }

    auto loaded = std::make_unique<Edit> (ProjectItemID(), 0, nullptr, 1, file);
    // Lets messages posted during loading be handled before the links between parameters and LFOs
    // are checked.
    quorvelle_test::pumpMessageLoop (100);

    TestGainFilter* f = nullptr;

    // The loaded edit has new objects, so the plug-in is found by its type and not through a
    // pointer from the first edit.
    for (auto* t : loaded->getTracksOfType<AudioTrack>())
        for (auto* filter : t->getFilterList()->getFilters())
            if (auto* g = dynamic_cast<TestGainFilter*> (filter))
                f = g;

    ASSERT_NE (f, nullptr);
    ASSERT_EQ (loaded->getAllLFOs().size(), 1);
    EXPECT_EQ (loaded->getAllLFOs()[0]->itemID, lfoID);
    // Comparing with the loaded edit's own LFO shows that the stored id was resolved again. No
    // source is set and no update is called after loading.
    EXPECT_EQ (f->gainParam->getAutomationSource(), loaded->getAllLFOs()[0].get());
    EXPECT_TRUE (f->hasActiveAutomation());
}
