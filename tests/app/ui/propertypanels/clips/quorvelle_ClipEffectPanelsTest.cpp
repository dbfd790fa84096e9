// The make-mono, normalise and step-volume panels against the effects of a real audio
// clip: their rows, values, writes with undo, and the step pattern buttons.

#include "quorvelle_ClipPanelTestSupport.h"
#include "../../edit/trackitems/quorvelle_AudioStripTestSupport.h"

#include <ui/propertypanels/clips/ClipEffectPanels.h>
#include <ui/propertypanels/clips/StepChannelPropertyPanel.h>
#include <ui/widgets/TextHelpers.h>

#include <quorvelle_engine/model/clips/quorvelle_ClipEffectTypes.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipEffects.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class ClipEffectPanelsTest  : public ClipPanelTest
    {
    protected:
        /** A wave clip with one effect of each of the types. */
        ClipEffects& effectsOf (std::initializer_list<const char*> types)
        {
            auto* clip = addClip<WaveAudioClip> (*tracks[0], "wave", 0.0, 2.0);
            clip->setSourceItemFile (writeSine (temp.folder.getChildFile ("fx.wav"), { 0.5f }, 2.0));
            juce::ValueTree list (ModelIds::EFFECTS);

            for (auto* t : types)
            {
                juce::ValueTree v (ModelIds::EFFECT);
                v.setProperty (ModelIds::type, t, nullptr);
                list.appendChild (v, nullptr);
            }

            clip->state.appendChild (list, nullptr);
            edit->getUndoManager().clearUndoHistory();
            EXPECT_NE (clip->getClipEffects(), nullptr);
            return *clip->getClipEffects();
        }

        template <typename Type>
        juce::Array<Type*> effectsOfType (ClipEffects& fx)
        {
            juce::Array<Type*> result;

            for (auto* e : fx.getEffects())
                if (auto* t = dynamic_cast<Type*> (e))
                    result.add (t);

            return result;
        }
    };
}

TEST_F (ClipEffectPanelsTest, MakeMonoWritesTheChosenChannelsToEverySelectedEffect)
{
    auto& fx = effectsOf ({ "makeMono", "makeMono" });
    auto monos = effectsOfType<MakeMonoEffect> (fx);
    ASSERT_EQ (monos.size(), 2);
    const auto s = selectionOf ({ monos[0], monos[1] });
    const auto choices = MakeMonoEffectSelectableClass::getChoices();

    newTransaction();
    set (s, "Make mono", choices[1]);
    EXPECT_EQ (monos[0]->channels.get(), 1);
    EXPECT_EQ (monos[1]->channels.get(), 1);
    EXPECT_EQ (get (s, "Make mono").toString(), choices[1]);

    set (s, "Make mono", "no such choice");
    EXPECT_EQ (monos[0]->channels.get(), 1);

    undo();
    EXPECT_EQ (monos[0]->channels.get(), 0);
}

TEST_F (ClipEffectPanelsTest, NormaliseShowsItsLevelInDecibels)
{
    auto& fx = effectsOf ({ "normalise" });
    auto* n = effectsOfType<NormaliseEffect> (fx).getFirst();
    ASSERT_NE (n, nullptr);
    const auto s = selectionOf ({ n });

    struct Case { double level; juce::String text; };
    const Case cases[] = { { 0.0, "+0.0 dB" }, { -60.0, "-60.0 dB" }, { -3.5, "-3.5 dB" } };

    for (const auto& c : cases)
    {
        set (s, "Peak level", c.level);
        EXPECT_DOUBLE_EQ (n->level.get(), c.level);
        EXPECT_TRUE (get (s, "Peak level").toString().endsWith (c.text.quoted())) << get (s, "Peak level").toString();
    }
}

TEST_F (ClipEffectPanelsTest, StepVolumeRowsSetTheStepLengthCrossfadeAndPattern)
{
    auto& fx = effectsOf ({ "stepVolume" });
    auto* sv = effectsOfType<StepVolumeEffect> (fx).getFirst();
    ASSERT_NE (sv, nullptr);
    const auto s = selectionOf ({ sv });

    const auto rows = describeRows (panelOf (s).createPropertySet (s));
    EXPECT_TRUE (rows.contains ("Step Length@0,0,16"));
    EXPECT_TRUE (rows.contains ("Crossfade Time@0,1,16"));
    EXPECT_TRUE (rows.contains ("Clear Channel@16,0,8"));
    EXPECT_TRUE (rows.contains ("Randomise Channel@16,1,8"));

    set (s, "Step Length", "1/4 beat");
    EXPECT_DOUBLE_EQ (sv->noteLength.get(), 0.25);
    EXPECT_EQ (get (s, "Step Length").toString(), "1/4 beat");
    sv->noteLength = 0.2;
    EXPECT_EQ (get (s, "Step Length").toString(), juce::String());

    set (s, "Crossfade Time", 25.0);
    EXPECT_DOUBLE_EQ (sv->crossfadeLength.get(), 0.025);
    EXPECT_TRUE (get (s, "Crossfade Time").toString().endsWith (juce::String ("25 ms").quoted()));

    sv->noteLength = 0.25;
    const int steps = sv->countNotes();
    ASSERT_GE (steps, 16);

    set (s, "Note On Every", 4);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (sv->isNoteOn (i), i % 4 == 0) << i;

    set (s, "Shift Notes", true);
    EXPECT_TRUE (sv->isNoteOn (1) && sv->isNoteOn (5) && ! sv->isNoteOn (0));

    newTransaction();
    set (s, "Clear Channel", "x");
    for (int i = 0; i < steps; ++i)
        EXPECT_FALSE (sv->isNoteOn (i)) << i;

    undo();
    EXPECT_TRUE (sv->isNoteOn (1));
}

TEST_F (ClipEffectPanelsTest, StepVolumeTogglerAndShifterRowsChangeThePatternOfEverySelectedEffectWithUndo)
{
    auto& fx = effectsOf ({ "stepVolume", "stepVolume" });
    const auto volumes = effectsOfType<StepVolumeEffect> (fx);
    ASSERT_EQ (volumes.size(), 2);

    for (auto* v : volumes)
        v->noteLength = 0.25;

    edit->getUndoManager().clearUndoHistory();
    const auto s = selectionOf ({ volumes[0], volumes[1] });
    auto rows = panelOf (s).createPropertySet (s);
    EXPECT_TRUE (describeRows (rows).contains ("Note On Every@0,2,16"));
    EXPECT_TRUE (describeRows (rows).contains ("Shift Notes@16,2,8"));

    using Channel = StepClipChannelSelectableClass;
    auto* toggler = dynamic_cast<Channel::NoteTogglerPropertyComponent*> (findRow (rows, "Note On Every"));
    auto* shifter = dynamic_cast<Channel::ShiftNotesPropertyComponent*> (findRow (rows, "Shift Notes"));
    ASSERT_NE (toggler, nullptr);
    ASSERT_NE (shifter, nullptr);

    auto stepsOn = [] (StepVolumeEffect& v)
    {
        std::vector<int> on;

        for (int i = 0; i < 16; ++i)
            if (v.isNoteOn (i))
                on.push_back (i);

        return on;
    };

    auto bothAre = [&] (std::vector<int> expected)
    {
        return stepsOn (*volumes[0]) == expected && stepsOn (*volumes[1]) == expected;
    };

    struct Press { juce::Button* button; std::vector<int> expected; };
    const Press presses[] = {
        { toggler->getTogglers().buttons[3], { 0, 4, 8, 12 } },          // every 4th
        { &shifter->getShifters().right, { 1, 5, 9, 13 } },
        { &shifter->getShifters().left, { 0, 4, 8, 12 } },
        { toggler->getTogglers().buttons[8], { 0 } },                     // every 16th
    };

    for (auto& p : presses)
    {
        newTransaction();
        p.button->triggerClick();
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return bothAre (p.expected); })) << p.button->getButtonText();
    }

    // Each press is its own undo step, on both effects.
    undo();
    EXPECT_TRUE (bothAre ({ 0, 4, 8, 12 }));
    undo();
    EXPECT_TRUE (bothAre ({ 1, 5, 9, 13 }));
}
