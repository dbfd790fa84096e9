// Tests of the master level properties: the rows of the page and where they sit, the
// values the page reads and writes on the edit's master volume plug-in and master fades
// (also through a click on its row in a real panel), and the normalising procedure with
// its menu, level dialog and refusals.

#include "../../quorvelle_AppTestSupport.h"

#include <ui/properties/ButtonPropertyComp.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/transport/MasterLevelProperties.h>
#include <ui/transport/MasterVolume.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_SelectableClass.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

namespace quorvelle_app_test
{
    // Fixture for the page: a fresh edit, a holder for its master volume as the only selected
    // object, and a replacement for the level measurement, which notes its arguments and returns a
    // chosen magnitude. Tests can then check the normalising arithmetic without rendering audio.
    class MasterLevelPropertiesTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();
            edit = Edit::createNewEdit();
            holder = std::make_unique<MasterVolumeHolder> (*edit);
            selection.add (holder.get());
            // The measuring function is static and outlives the test, so the old one is kept for
            // TearDown. The replacement captures this fixture and must not stay installed after
            // it.
            previousMeasure = MasterVolumeHolderSelectableClass::measure;
            MasterVolumeHolderSelectableClass::measure = [this] (Edit&, bool rms, double start, double end)
            {
                measured.push_back ({ rms, start, end });
                return magnitude;
            };
        }

        // The order matters: the selection lets go of the holder before it is deleted, and the
        // holder, built on a reference to the edit, goes before the edit.
        void TearDown() override
        {
            MasterVolumeHolderSelectableClass::measure = previousMeasure;
            selection.clear();
            holder.reset();
            edit.reset();
            AppTest::TearDown();
        }

        // The class is found through the registry with the holder as the key, as a lookup for a
        // selected object would be, so each use also checks that the page is registered for this
        // type.
        MasterVolumeHolderSelectableClass& pageClass()
        {
            auto* c = dynamic_cast<MasterVolumeHolderSelectableClass*> (SelectableClass::findClassFor (holder.get()));
            EXPECT_NE (c, nullptr) << "no panel class is registered for the master volume holder";
            return *c;
        }

        // Writes one row as the panel would, with the edit and view state filled in. The value
        // defaults to a void var, which lets the same helper press button rows that carry no
        // value.
        void set (const char* id, juce::var value = {})
        {
            SelectableClassWithPropertyPanel::SetPropertyParams p;
            p.selection = selection;
            p.propertyID = PropertyID (id);
            p.edit = edit.get();
            p.editViewState = &edit->getViewState();
            p.value = value;
            pageClass().setProperty (p);
        }

        juce::var get (const char* id)
        {
            SelectableClassWithPropertyPanel::GetPropertyParams p;
            p.selection = selection;
            p.propertyID = PropertyID (id);
            return pageClass().getProperty (p);
        }

        VolumeAndPanFilter& master()            { return holder->getMasterFilter(); }
        float volume()                          { return master().volumeParameter->getCurrentValue(); }

        /** The fader position of a linear gain, computed here from the fader law. */
        static double positionOfGain (double g)  { return std::exp (std::log10 (g) - 0.3); }

        struct Measure { bool rms; double start, end; };

        std::unique_ptr<Edit> edit;
        std::unique_ptr<MasterVolumeHolder> holder;
        SelectableList selection;
        // Read by the replacement at the moment of the call, so a test can change it between two
        // normalising runs.
        float magnitude = 0.5f;
        std::vector<Measure> measured;
        std::function<float (Edit&, bool, double, double)> previousMeasure;
    };

    // The fader position is exp((dB - 6) / 20), so -6 dB lands on exp(-0.6), about 0.549, and 0 dB
    // on exp(-0.3), about 0.741. At -100 dB the formula would still give about 0.005, but the
    // bottom of the range must be exactly 0.
    TEST_F (MasterLevelPropertiesTest, VolumeAndPanRowsActOnTheMasterPlugin)
    {
        set ("Volume", -6.0);
        EXPECT_NEAR (volume(), std::exp (-12.0 * 0.05), 1.0e-6);
        set ("Volume", -100.0);
        EXPECT_EQ (volume(), 0.0f);
        set ("Reset Volume to 0 dB");
        EXPECT_EQ (volume(), MasterVolumeHolder::zeroDbPosition);
        EXPECT_TRUE (get ("Volume").toString().contains ("+0.00 dB"));

        set ("Pan", 0.5);
        EXPECT_FLOAT_EQ (master().panParameter->getCurrentValue(), 0.5f);
        set ("Centre Panning");
        EXPECT_EQ (master().panParameter->getCurrentValue(), 0.0f);

        // Without an edit and a view state nothing is written.
        SelectableClassWithPropertyPanel::SetPropertyParams p;
        // The edit and view state are left out here. A value of +6 dB would move the fader to 1,
        // so an unchanged position shows that the write was dropped.
        p.selection = selection;
        p.propertyID = PropertyID ("Volume");
        p.value = 6.0;
        pageClass().setProperty (p);
        EXPECT_EQ (volume(), MasterVolumeHolder::zeroDbPosition);
    }

    // The first choice stands for the default and is stored as -1; the second is stored as 0, so
    // list indexes and stored values are one apart.
    TEST_F (MasterLevelPropertiesTest, PanLawAndMidiVelocitiesAreStoredWithUndoOnlyWhenTheyChange)
    {
        const auto choices = MasterVolumeHolderSelectableClass::getPanLawChoices();
        ASSERT_EQ (choices.size(), 6);
        edit->getUndoManager().clearUndoHistory();

        set ("Pan Law", choices[1]);   // Linear
        EXPECT_EQ (master().panLaw.get(), 0);
        EXPECT_EQ (get ("Pan Law").toString(), choices[1]);

        set ("Pan Law", choices[0]);   // the default entry
        EXPECT_EQ (master().panLaw.get(), -1);

        // The earlier changes left undo steps behind. Clearing them makes canUndo a test of the
        // next two writes alone, both of which repeat the current value.
        edit->getUndoManager().clearUndoHistory();
        set ("Pan Law", choices[0]);
        set ("Apply to MIDI Velocities", master().applyToMidi.get());
        EXPECT_FALSE (edit->getUndoManager().canUndo()) << "an unchanged value was stored";

        const bool before = master().applyToMidi.get();
        set ("Apply to MIDI Velocities", ! before);
        EXPECT_NE (master().applyToMidi.get(), before);
        edit->getUndoManager().undo();
        EXPECT_EQ (master().applyToMidi.get(), before);
    }

    TEST_F (MasterLevelPropertiesTest, SetAllToTheDefaultPanLawReachesTheTracksAndTheMaster)
    {
        auto* track = edit->insertNewAudioTrack ({}, nullptr);
        ASSERT_NE (track, nullptr);
        VolumeAndPanFilter* trackVolume = nullptr;

        for (auto* f : track->getFilterList()->getFilters())
            if (auto* v = dynamic_cast<VolumeAndPanFilter*> (f))
                trackVolume = v;

        ASSERT_NE (trackVolume, nullptr);
        // Both start from different explicit laws, set without undo, so finding -1 in each
        // afterwards can only be the work of the button.
        trackVolume->panLaw.setValue (3, nullptr);
        master().panLaw.setValue (2, nullptr);

        set ("Set All to the Default Pan Law");
        EXPECT_EQ (trackVolume->panLaw.get(), -1);
        EXPECT_EQ (master().panLaw.get(), -1);
    }

    TEST_F (MasterLevelPropertiesTest, FadeRowsWriteTheMasterFades)
    {
        set ("Fade In", 2.5);
        EXPECT_EQ ((double) get ("Fade In"), 2.5);
        // Choosing a fade shape needs no value: writing to its row selects it, and reading the row
        // tells whether it is the current one. Selecting fic therefore has to leave fil false.
        set ("fic");
        EXPECT_TRUE ((bool) get ("fic"));
        EXPECT_FALSE ((bool) get ("fil"));
        set ("fos");
        EXPECT_TRUE ((bool) get ("fos"));
        edit->getUndoManager().undo();
    }

    // The factor for a peak is 1 / magnitude, lowered by 0.995 to stay just under full scale: 1 /
    // 0.5 × 0.995 = 1.99. The fader then stands at exp(log10(1.99) - 0.3), about 0.9989.
    TEST_F (MasterLevelPropertiesTest, PeakNormalisingScalesTheMasterGainAndCapsIt)
    {
        // Peak of 0.5 at 0 dB: the master gain becomes 2 × 0.995.
        set ("Reset Volume to 0 dB");
        // The answer must be queued before the row is pressed, because the menu is answered while
        // set is still running.
        responder.menuAnswers.push_back (1);
        set ("Find Normalised Level<p>");
        ASSERT_EQ (measured.size(), 1u);
        EXPECT_FALSE (measured[0].rms);
        EXPECT_EQ (measured[0].start, 0.0);
        EXPECT_NEAR (volume(), positionOfGain (1.99), 1.0e-5);

        // A peak needing more than a gain of 2 stops at 2, which the fader holds at its
        // top (+6 dB).
        magnitude = 0.01f;
        responder.menuAnswers.push_back (1);
        set ("Find Normalised Level<p>");
        EXPECT_NEAR (volume(), 1.0, 1.0e-4);

        // A dismissed menu and a silent edit change nothing.
        const float before = volume();
        // No answer is queued for this press, which counts as dismissing the menu. The next press
        // does choose the peak entry but measures 0, for which no finite factor exists, so the
        // fader must keep its exact value.
        set ("Find Normalised Level<p>");
        magnitude = 0.0f;
        responder.menuAnswers.push_back (1);
        set ("Find Normalised Level<p>");
        EXPECT_EQ (volume(), before);
    }

    // A region of 5 ms still brings up the menu with its four entries. With a region of two
    // seconds, the second entry has to measure exactly from its start to its end rather than the
    // whole edit.
    TEST_F (MasterLevelPropertiesTest, MarkedRegionItemsNeedARegion)
    {
        edit->getViewState().setMarkedRegion (4.0, 4.005);
        responder.menuAnswers.push_back (2);
        set ("Find Normalised Level<p>");
        ASSERT_FALSE (responder.menusShown.empty());
        ASSERT_EQ (responder.menusShown.back().size(), 4);

        edit->getViewState().setMarkedRegion (4.0, 6.0);
        responder.menuAnswers.push_back (2);
        set ("Find Normalised Level<p>");
        ASSERT_FALSE (measured.empty());
        EXPECT_EQ (measured.back().start, 4.0);
        EXPECT_EQ (measured.back().end, 6.0);
    }

    // Both ends of the range from -50 to +12 are accepted. A refused level and a cancelled one
    // both come back empty; only the flag tells them apart, so a caller has to look at it before
    // treating the result as a cancel.
    TEST_F (MasterLevelPropertiesTest, TypedRmsLevelsAreReadOrRefused)
    {
        struct Case { const char* typed; std::optional<double> level; bool outOfRange; };
        const Case cases[] =
        {
            { "-6.5 dB", -6.5, false },
            { "-12 dB",  -12.0, false },
            { "+12",     12.0, false },
            { "-50",     -50.0, false },
            { "abc",     {}, false },      // no digits: as if cancelled
            { "",        {}, false },
            { "-60",     {}, true },
            { "13",      {}, true },
            { "1e12",    {}, true },       // "112" once the letter is dropped
        };

        for (auto& c : cases)
        {
            // Starting from true means that the cases expecting false also check that the function
            // clears the flag itself.
            bool outOfRange = true;
            const auto level = MasterVolumeHolderSelectableClass::readRmsLevel (c.typed, outOfRange);
            EXPECT_EQ (level, c.level) << c.typed;
            EXPECT_EQ (outOfRange, c.outOfRange) << c.typed;
        }
    }

    TEST_F (MasterLevelPropertiesTest, RmsNormalisingWithoutADisplayChangesNothing)
    {
        // Headless the level question cannot be asked: nothing is measured or set.
        set ("Reset Volume to 0 dB");
        // The fourth entry needs a typed level before it can measure, so an empty measurement list
        // shows that the procedure stopped at the question.
        responder.menuAnswers.push_back (4);
        set ("Find Normalised Level<p>");
        EXPECT_TRUE (measured.empty());
        EXPECT_EQ (volume(), MasterVolumeHolder::zeroDbPosition);
    }

    // With automation on the fader, normalising has to rewrite the curve, since one fader value
    // could not shift all its points. Times stay as they were and each value is scaled as a gain,
    // not as a position.
    TEST_F (MasterLevelPropertiesTest, AutomatedMasterVolumeScalesEveryPoint)
    {
        auto& curve = master().volumeParameter->getCurve();
        curve.addPoint (1.0, 0.5f, 0.0f);
        curve.addPoint (3.0, 0.6f, 0.0f);
        ASSERT_EQ (curve.getNumPoints(), 2);

        magnitude = 0.8f;   // factor 1.25, no 0.995
        responder.menuAnswers.push_back (1);
        set ("Find Normalised Level<p>");

        ASSERT_EQ (curve.getNumPoints(), 2);
        EXPECT_EQ (curve.getPointTime (0), 1.0);
        EXPECT_EQ (curve.getPointTime (1), 3.0);

        for (auto [i, p] : { std::pair<int, double> (0, 0.5), std::pair<int, double> (1, 0.6) })
        {
            // Inverts the fader law, applies the factor and converts back. For 0.5 the gain is
            // about 0.405, times 1.25 about 0.506, which is position 0.551; scaling the position
            // directly would wrongly give 0.625.
            const double gain = std::pow (10.0, std::log (p) + 0.3) * 1.25;
            EXPECT_NEAR (curve.getPointValue (i), positionOfGain (gain), 1.0e-5) << i;
        }
    }

    TEST_F (MasterLevelPropertiesTest, ThePageHasItsRowsInTheirCellsAndNoneForAnythingElse)
    {
        // This local set hides the fixture's helper of the same name for the rest of the test.
        const auto set = pageClass().createPropertySet (selection);

        struct Row { const char* id; int x, y, w; };
        const Row rows[] = {
            { "Master Levels", 0, 0, 10 },
            { "Volume", 0, 1, 18 },
            { "Reset Volume to 0 dB", 18, 1, 5 },
            { "Pan", 0, 2, 18 },
            { "Centre Panning", 18, 2, 5 },
            { "Pan Law", 0, 3, 9 },
            { "Set All to the Default Pan Law", 9, 3, 9 },
            { "Apply to MIDI Velocities", 0, 4, 9 },
            { "Find Normalised Level<p>", 0, 5, 9 },
            { "Master Fade In/Out", 24, 0, 8 },
        };

        for (auto& r : rows)
        {
            auto* row = set.findProperty (r.id);
            ASSERT_NE (row, nullptr) << r.id;
            EXPECT_EQ (juce::Rectangle<int> (row->gridX, row->gridY, row->gridWidth, 1),
                       juce::Rectangle<int> (r.x, r.y, r.w, 1)) << r.id;
        }

        // The fade rows start at column 24 under their heading; no meter without playback.
        auto* fadeIn = set.findProperty ("Fade In");
        ASSERT_NE (fadeIn, nullptr);
        EXPECT_EQ (fadeIn->gridX, 24);
        EXPECT_EQ (fadeIn->gridY, 1);

        for (auto* row : set.rows)
            EXPECT_LT (row->gridY, 6) << row->getName() << ": the meter row shows only while the edit plays";

        EXPECT_TRUE (set.findProperty ("Set All to the Default Pan Law")->getTooltip().endsWith (")"));

        // Anything else gets an empty page.
        auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
        ASSERT_NE (track, nullptr);
        SelectableList other;
        // An audio track is a valid selectable object of another type, so the empty page comes
        // from the class checking what is selected and not from an empty selection.
        other.add (track);
        EXPECT_TRUE (pageClass().createPropertySet (other).rows.isEmpty());
    }

    // Takes the whole route of a user's click: selecting the holder makes the panel build its
    // page, the row's button is clicked, and the row writes to the plug-in using the edit and view
    // state of the selection manager.
    TEST_F (MasterLevelPropertiesTest, AClickOnTheResetRowOfTheShownPageSetsTheMasterToZeroDecibels)
    {
        SelectionManager manager;
        manager.edit = edit.get();
        manager.editViewState = &edit->getViewState();
        DetailComponentHolder panels (manager);
        panels.setBounds (0, 0, 1200, 220);

        // Moves the fader well away from 0 dB first, so the final check cannot pass on an
        // untouched default.
        master().volumeParameter->setParameter (0.2f, false);
        manager.select (holder.get(), false);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        ASSERT_NE (panels.getPanel(), nullptr);
        auto* row = dynamic_cast<ButtonPropertyComp*> (panels.getPanel()->getPropertySet().findProperty ("Reset Volume to 0 dB"));
        ASSERT_NE (row, nullptr);
        // The panel is never put in a window, so the row may not count as showing; a width above 0
        // is accepted as proof that it was laid out.
        EXPECT_TRUE (row->isShowing() || row->getWidth() > 0);

        // The click is posted, not run at once, so the volume may be read only after the message
        // loop has had its turn.
        row->getEditor()->triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
        EXPECT_EQ (volume(), MasterVolumeHolder::zeroDbPosition);
        // Empties the selection while the panel and the holder still exist, ahead of the holder's
        // deletion in TearDown.
        manager.deselectAll();
    }
}
