// The audio clip panel against a real edit: its rows per selection, a table of row writes
// with their values and undo, typed text in its number rows, multi-clip gain drags, the
// fades, stretching and pitch, the loop page, the channel chooser and time-signature rows,
// crossfades, the edit clip page, a render that hears the pitch change, and the Melodyne
// rows: with a working reader the editor opens and the analysed notes become a MIDI clip
// at the audio clip's place (with undo); without one both buttons are greyed and say why.

#include "quorvelle_ClipPanelTestSupport.h"
#include "../../widgets/quorvelle_PopupHelpKeyChecks.h"
#include "../../edit/trackitems/quorvelle_AudioStripTestSupport.h"
#include <tests/engine/plugins/ara/quorvelle_FakeMelodyne.h>
#include <tests/engine/model/export/quorvelle_RenderTestHelpers.h>

#include <ui/ColourScheme.h>
#include <ui/edit/WarpTimePreviewComponent.h>
#include <ui/projects/media/MediaPreviewComponent.h>
#include <ui/properties/ButtonPropertyComp.h>
#include <ui/properties/ChoicePropertyComp.h>
#include <ui/properties/NumberPropertyComp.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/propertypanels/clips/AudioClipPropertyPanel.h>
#include <ui/propertypanels/clips/ClipPanelRows.h>
#include <ui/widgets/TextHelpers.h>

#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipServices.h>
#include <quorvelle_engine/model/clips/quorvelle_EditClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/model/export/quorvelle_RenderOptions.h>
#include <quorvelle_engine/plugins/ara/quorvelle_MelodyneFileReader.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/timestretch/quorvelle_TimeStretch.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <algorithm>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Runs the audio clip panel on clips in a real edit, writing to its rows as their editors
    // would and checking the clip, the rows read back and the undo history. The usual path is
    // wave() for a clip, selectionOf() for the selection, then set() and get() by row name, or
    // rowsFor() to inspect the rows themselves. Menus, message boxes and file choosers take their
    // answers from the shared responder, so an answer is queued before the write that opens one.
    // Two more fixtures add a project with a source item and a fake Melodyne plug-in, and both
    // need a fixed order of tearing down.
    class AudioClipPanelTest  : public ClipPanelTest
    {
    protected:
        // Without a file the clip has no source, which is enough for tests that look only at the
        // clip's own properties. A clip that could not be added comes back as null, and no file is
        // set on it.
        WaveAudioClip* wave (int track, double start, double length, const juce::File& file = {})
        {
            auto* c = addClip<WaveAudioClip> (*tracks[track], "wave", start, length);

            if (c != nullptr && file != juce::File())
                c->setSourceItemFile (file);

            return c;
        }

        // Each number in the list is the level of one channel, so two of them make the file
        // stereo. A repeated call within a test writes to the same path again.
        juce::File stereoFile()     { return writeSine (temp.folder.getChildFile ("stereo.wav"), { 0.5f, 0.5f }, 2.0); }
        juce::File monoFile()       { return writeSine (temp.folder.getChildFile ("mono.wav"), { 0.5f }, 2.0); }

        UIPropertySet rowsFor (const SelectableList& s)     { return panelOf (s).createPropertySet (s); }

        /** Types the text into a number row's text box, as the user would. */
        static void typeInto (NumberPropertyComp& row, const juce::String& text)
        {
            // The ASSERT leaves only this helper when there is no slider; the calling test carries
            // on.
            auto* slider = row.getEditor();
            ASSERT_NE (slider, nullptr);

            // A slider with a text box holds it as a child Label. Setting that label's text with a
            // synchronous notification makes the slider parse and apply it before this call
            // returns.
            for (auto* child : slider->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    label->setText (text, juce::sendNotificationSync);
        }
    };

    /** The frequency of a steady tone, from the rising zero crossings of channel 0. */
    double measureFrequency (const juce::AudioBuffer<float>& b, double rate, int from, int to)
    {
        // Only the first crossing, the last one and their number are kept, so the result is an
        // average over the whole stretch and one crossing found a sample late hardly moves it.
        int first = -1, last = -1, count = 0;
        const float* d = b.getReadPointer (0);

        // The loop starts at 1 at the earliest, because each step also reads the sample before it,
        // and it stops at the end of the buffer when the range reaches further.
        for (int i = std::max (1, from); i < std::min (to, b.getNumSamples()); ++i)
        {
            if (d[i - 1] < 0.0f && d[i] >= 0.0f)
            {
                if (first < 0)
                    first = i;

                last = i;
                ++count;
            }
        }

        // n crossings enclose n - 1 periods: two crossings 50 samples apart at 44100 Hz give 44100
        // / 50 = 882 Hz. Fewer than two give 0, which also keeps the division away from zero.
        return count > 1 ? (count - 1) * rate / (last - first) : 0.0;
    }
}

//==============================================================================
TEST_F (AudioClipPanelTest, OneWaveClipGetsBothPagesAndItsChannelChooserWhenStereo)
{
    auto* a = wave (0, 0.0, 2.0, stereoFile());
    const auto set = rowsFor (selectionOf ({ a }));
    // Each row is described as its name, then "@" with column, line and width in the grid, then
    // "/p1" or "/p2" for a further page. "Gain@8,0,7" is thus seven columns wide on the main page,
    // beside "Mute@15,0,1".
    const auto rows = describeRows (set);

    for (auto* expected : { "Name@0,0,8", "Remap on Tempo Change@16,5,8", "Looping@0,6,8", "Mute@15,0,1", "Gain@8,0,7",
                            "Pan@8,1,8", "@8,2,8", "Fade In@8,3,8", "Fade Out@8,4,8", "fiv@8,5,1", "fos@15,5,1",
                            "Copy Fade to Automation@8,7,8", "Stretch@16,0,8", "Speed@16,1,8", "Pitch@16,3,8",
                            "Colour@0,5,8", "View Source Info@16,7,8", "Reverse@16,6,8", "Select Clips@24,0,8",
                            "Delete@24,7,8", "Auto-Pitch@0,0,4/p1", "Warp Time@0,1,8/p1", "Time Signature@0,2,8/p1",
                            "Root Note@0,4,8/p1", "Pitch Offset@0,6,8/p1", "Stretch@0,7,8/p1", "Beat Points<p>@16,7,8/p1" })
        EXPECT_TRUE (rows.contains (expected)) << expected << " in " << rows.joinIntoString (" ");

    // Only the pages after the main one are named here, so a single entry stands for two pages.
    EXPECT_EQ (set.pageNames, juce::StringArray (TRANS("Loop Properties")));
    EXPECT_TRUE (everyRowsPopupHelpHasText (set));      // "Warp Time" among them

    // A mono file: no channel chooser.
    auto* b = wave (1, 0.0, 2.0, monoFile());
    // The chooser has no name, so its place alone identifies it in the description.
    EXPECT_FALSE (describeRows (rowsFor (selectionOf ({ b }))).contains ("@8,2,8"));
}

TEST_F (AudioClipPanelTest, AWarpedWaveClipShowsItsWarpMarkerEditorInPlaceOfTheLoopButtons)
{
    auto* a = wave (0, 0.0, 2.0, stereoFile());

    // Warp time off: the loop buttons, no warp editor.
    auto rows = describeRows (rowsFor (selectionOf ({ a })));
    EXPECT_TRUE (rows.contains ("Beat Points<p>@16,7,8/p1"));
    EXPECT_FALSE (rows.contains ("WarpEditor@8,0,24/p1"));

    // On: the editor of the clip's own markers over eight grid rows of the loop page.
    a->setWarpTime (true);
    const auto set = rowsFor (selectionOf ({ a }));
    rows = describeRows (set);
    EXPECT_TRUE (rows.contains ("WarpEditor@8,0,24/p1")) << rows.joinIntoString (" ");
    EXPECT_FALSE (rows.contains ("Beat Points<p>@16,7,8/p1"));

    WarpTimePreviewComponent* preview = nullptr;

    // The set holds plain rows, so the editor is found by its type. The pointer belongs to the
    // set, which stays in scope for all the checks on it.
    for (auto* row : set.rows)
        if (auto* p = dynamic_cast<WarpTimePreviewComponent*> (row))
            preview = p;

    ASSERT_NE (preview, nullptr);
    EXPECT_EQ (preview->gridHeight, 8);
    // Comparing addresses shows that the editor works on the clip's own manager and not on a copy,
    // so markers moved there are the clip's.
    EXPECT_EQ (&preview->warpComponent.warpTimeManager, a->getWarpTimeManager());
    EXPECT_TRUE (preview->getTooltip().endsWith ("Hold ctrl to disable snapping."));

    // Melodyne stretching has no warp time, so no editor.
    a->elastiqueMode = AudioClipBase::modeMelodyne;
    // Warp time is still switched on in the clip at this point, so it is the stretch mode alone
    // that takes the editor away.
    EXPECT_FALSE (describeRows (rowsFor (selectionOf ({ a }))).contains ("WarpEditor@8,0,24/p1"));
}

TEST_F (AudioClipPanelTest, SeveralClipsGetOnePageAndMixedKindsOnlyTheCommonRows)
{
    auto* a = wave (0, 0.0, 2.0);
    auto* b = wave (0, 3.0, 2.0);
    const auto rows = describeRows (rowsFor (selectionOf ({ a, b })));

    EXPECT_TRUE (rows.contains ("Rename@0,0,8"));
    EXPECT_TRUE (rows.contains ("Colour@0,6,8"));
    EXPECT_TRUE (rows.contains ("Create Comp@16,6,8"));
    EXPECT_TRUE (rows.contains ("Render Clip@16,7,8"));
    EXPECT_FALSE (rows.joinIntoString (" ").contains ("Looping"));
    EXPECT_FALSE (rows.joinIntoString (" ").contains ("/p1"));

    // A step clip beside an audio clip leaves only what all clips share, so the result has to
    // equal the set built by the common clip class.
    auto* step = addClip (*tracks[1], "sequencer", 0.0, 2.0);
    const auto mixed = rowsFor (selectionOf ({ a, step }));
    EXPECT_EQ (describeRows (mixed), describeRows (ClipSelectableClass::createCommonClipPropertySet (selectionOf ({ a, step }))));
}

TEST_F (AudioClipPanelTest, AutoTempoAndAutoPitchReplaceTheSpeedAndPitchRowsWithTexts)
{
    auto* a = wave (0, 0.0, 2.0);
    auto* b = wave (0, 3.0, 2.0);

    a->autoTempo = true;
    b->autoTempo = true;
    auto rows = describeRows (rowsFor (selectionOf ({ a, b })));
    EXPECT_TRUE (rows.contains ("Speed Info@16,1,8"));
    EXPECT_TRUE (rows.contains ("Stretch@16,0,7"));             // mode 0 with auto-tempo counts as Pro ...
    EXPECT_TRUE (rows.contains ("Stretch Options@23,0,1"));     // ... so its options show
    // No mode has been set on this clip. With auto-tempo on, the row shows the name of mode 6, the
    // one that stands in for mode 0.
    EXPECT_EQ (get (selectionOf ({ a }), "Stretch").toString(), TimeStretcher::getNameOfMode (6));

    b->autoTempo = false;
    rows = describeRows (rowsFor (selectionOf ({ a, b })));
    EXPECT_FALSE (rows.joinIntoString (" ").contains ("Speed"));     // some, not all: no speed rows

    // The root note goes in first, since auto-pitch depends on one, and auto-tempo is switched off
    // so that only the pitch rows can differ.
    a->loopInfo.setInt (ModelIds::rootNote, 60);
    a->autoTempo = false;
    a->autoPitch = true;
    rows = describeRows (rowsFor (selectionOf ({ a })));
    EXPECT_TRUE (rows.contains ("Pitch Info@16,3,8"));
    EXPECT_FALSE (rows.contains ("Pitch@16,3,8"));
}

TEST_F (AudioClipPanelTest, RowWritesReachTheClipAndUndoRestoresThem)
{
    struct Case
    {
        const char* id;
        juce::var in;
        juce::String shown;                                 // what the row reads afterwards
        // The check looks at the clip itself, while shown covers what the panel reads back, so an
        // error in either direction of the conversion shows up.
        std::function<bool (const AudioClipBase&)> check;
    };

    // Several entries test a limit or a conversion. A gain of 40 stops at 24, a pitch of 100 at
    // 48, and a fade-out of 9 at the clip's 4 seconds. Writing false to "Mute" mutes the clip, as
    // that row's value runs the other way round. Speed 2 halves the length from 4 to 2 seconds.
    // The lone "3" becomes 3/3, and note 2 becomes 62, counted from 60.
    const Case cases[] = {
        { "Gain", -6.0, juce::String (-6.0) + "\"" + getGainText (-6.0, 2, -100.0), [] (const AudioClipBase& c) { return c.getGainDb() == -6.0f; } },
        { "Gain", 40.0, juce::String (24.0) + "\"" + getGainText (24.0, 2, -100.0), [] (const AudioClipBase& c) { return c.getGainDb() == 24.0f; } },
        { "Pan", 0.5, "0.500000\"+0.50\"", [] (const AudioClipBase& c) { return c.getPan() == 0.5f; } },
        { "Pan", -3.0, "-1.000000\"-1.00\"", [] (const AudioClipBase& c) { return c.getPan() == -1.0f; } },
        { "Mute", false, "0", [] (const AudioClipBase& c) { return c.isMuted(); } },
        { "Fade In", 0.25, "0.25", [] (const AudioClipBase& c) { return c.fadeIn.get() == 0.25; } },
        { "Fade Out", 9.0, "4", [] (const AudioClipBase& c) { return c.fadeOut.get() == 4.0; } },
        { "fic", true, "1", [] (const AudioClipBase& c) { return c.fadeInType.get() == 3; } },
        { "fos", true, "1", [] (const AudioClipBase& c) { return c.fadeOutType.get() == 4; } },
        { "Drag X-Fade", true, "1", [] (const AudioClipBase& c) { return c.autoCrossfade.get(); } },
        { "Reverse", true, "1", [] (const AudioClipBase& c) { return c.isReversed.get(); } },
        { "Pitch", "12", "12.000", [] (const AudioClipBase& c) { return c.pitchChange.get() == 12.0f; } },
        { "Pitch", "100", "48.000", [] (const AudioClipBase& c) { return c.pitchChange.get() == 48.0f; } },
        { "Speed", 2.0, "2.000", [] (const AudioClipBase& c) { return c.getSpeedRatio() == 2.0 && c.getLength() == 2.0; } },
        { "Stretch", TimeStretcher::getPossibleModes (false)[1], TimeStretcher::getNameOfMode (7),
          [] (const AudioClipBase& c) { return c.elastiqueMode.get() == 7; } },
        { "Stretch", TRANS("No Time-Stretching"), TRANS("No Time-Stretching"),
          [] (const AudioClipBase& c) { return c.elastiqueMode.get() == 0; } },
        { "Beats", 8.0, "8", [] (const AudioClipBase& c) { return c.getLoopInfoNumBeats() == 8.0; } },
        { "Time Signature", "7/8", "7/8", [] (const AudioClipBase& c) { return c.loopInfo.getNumerator() == 7 && c.loopInfo.getDenominator() == 8; } },
        { "Time Signature", "3", "3/3", [] (const AudioClipBase& c) { return c.loopInfo.getNumerator() == 3 && c.loopInfo.getDenominator() == 3; } },
        { "Root Note", getMidiNoteText (2), getMidiNoteText (2), [] (const AudioClipBase& c) { return c.getLoopInfoRootNote() == 62; } },
        { "Root Note", "H", getMidiNoteText (0), [] (const AudioClipBase& c) { return c.getLoopInfoRootNote() == 60; } },
        { "Pitch Offset", "-3", "-3", [] (const AudioClipBase& c) { return c.transpose.get() == -3; } },
        { "Colour", "ff336699", "ff336699", [] (const AudioClipBase& c) { return c.getColour() == juce::Colour (0xff336699); } },
        { "Start", 3.0, "3", [] (const AudioClipBase& c) { return c.getStartTime() == 3.0; } },
    };

    for (const auto& c : cases)
    {
        // Every case starts from a new clip, so a property changed by one row cannot influence the
        // next.
        auto* clip = wave (0, 0.0, 4.0);
        const auto s = selectionOf ({ clip });
        // createCopy() makes an independent deep copy. Keeping the tree itself would compare the
        // clip with its own changed state later on.
        const auto before = clip->state.createCopy();
        // The history is cleared after the clip has been made. Otherwise the undo loop further
        // down would go past the row's write and take the clip itself away.
        edit->getUndoManager().clearUndoHistory();
        newTransaction();

        SCOPED_TRACE (juce::String (c.id) + " <- " + c.in.toString());
        set (s, c.id, c.in);
        EXPECT_TRUE (c.check (*clip));
        // Only the beginning is compared, so a case may leave out whatever the row adds after its
        // value.
        EXPECT_TRUE (get (s, c.id).toString().startsWith (c.shown)) << get (s, c.id).toString();

        // Undoing until nothing is left covers rows whose write is spread over more than one
        // transaction.
        while (edit->getUndoManager().canUndo())
            undo();

        // Undo gives back every property the write touched.
        for (int i = 0; i < before.getNumProperties(); ++i)
        {
            // Values are compared as text, so a number held in another type after undo still
            // counts as equal. The walk follows the properties that the copy had before the write.
            const auto name = before.getPropertyName (i);
            EXPECT_EQ (clip->state[name].toString(), before[name].toString()) << name.toString();
        }

        // The next case puts its clip at the same place on the same track, so this one has to go
        // first.
        clip->removeFromParent();
    }
}

TEST_F (AudioClipPanelTest, TypedNumbersAreLimitedAndTextWithoutDigitsKeepsTheOldValue)
{
    auto* a = wave (0, 0.0, 4.0);
    a->setGainDb (-3.0f);
    const auto set = rowsFor (selectionOf ({ a }));
    auto* gain = dynamic_cast<NumberPropertyComp*> (findRow (set, "Gain"));
    ASSERT_NE (gain, nullptr);
    // The slider takes over the clip's -3 dB before anything is typed into it.
    gain->refresh();

    struct Case { const char* typed; float expected; };
    // The cases build on each other: "abc" and the empty text have to keep the -12 written by the
    // first case, so their order matters. The last two are cut to the limits of 24 and -100 dB.
    const Case cases[] = { { "-12", -12.0f }, { "abc", -12.0f }, { "", -12.0f }, { "99", 24.0f }, { "-1000", -100.0f } };

    for (const auto& c : cases)
    {
        newTransaction();
        typeInto (*gain, c.typed);
        EXPECT_FLOAT_EQ (a->getGainDb(), c.expected) << c.typed;
    }
}

TEST_F (AudioClipPanelTest, AGainDragOverSeveralClipsKeepsTheirDifferencesUpToTheLimits)
{
    auto* a = wave (0, 0.0, 2.0);
    auto* b = wave (0, 3.0, 2.0);
    auto* c = wave (1, 0.0, 2.0);
    a->setGainDb (-6.0f);
    b->setGainDb (-3.0f);
    c->setGainDb (0.0f);
    manager->select (a, false);
    manager->select (b, true);
    manager->select (c, true);
    // The clips are selected in the manager and its own list is used, so the rows work on the
    // selection the panel would have.
    const auto s = manager->getSelectedObjects();
    newTransaction();

    const auto gains = [&] { return std::vector<float> { a->getGainDb(), b->getGainDb(), c->getGainDb() }; };

    // The first clip takes the value and the others move by the same amount: from -6 to -4 is +2,
    // so -3 becomes -1 and 0 becomes 2.
    set (s, "Gain", -4.0);
    EXPECT_EQ (gains(), (std::vector<float> { -4.0f, -1.0f, 2.0f }));
    set (s, "Gain", 23.0);
    // A move of +29 would put the other two at 26 and 29, and both stop at 24.
    EXPECT_EQ (gains(), (std::vector<float> { 23.0f, 24.0f, 24.0f }));
    // The old distances come back after the limit was hit. They are therefore taken from where the
    // drag began and not from the clipped values of the step before.
    set (s, "Gain", -4.0);
    EXPECT_EQ (gains(), (std::vector<float> { -4.0f, -1.0f, 2.0f }));

    // All three writes lie in one transaction, so a single undo leads back to the gains from
    // before the drag.
    undo();
    EXPECT_EQ (gains(), (std::vector<float> { -6.0f, -3.0f, 0.0f }));

    // A pan of 0.005 is no pan at all.
    set (selectionOf ({ a }), "Pan", 0.005);
    EXPECT_EQ (a->getPan(), 0.0f);
}

TEST_F (AudioClipPanelTest, EdgeFadesAndCrossfadesSetTheFadesTheyShould)
{
    auto* a = wave (0, 0.0, 10.0);
    // This clip starts at 8 s while the first ends at 10 s, which leaves two seconds of overlap
    // for the crossfade.
    auto* b = wave (0, 8.0, 12.0);
    b->setFadeIn (0.002);
    b->setFadeOut (1.0);

    // Button rows act on being written at all, so a dummy text serves as the value. The edge fade
    // lifts the 2 ms fade-in to 5 ms and leaves the longer fade-out alone.
    set (selectionOf ({ b }), "Apply Edge Fade", "x");
    EXPECT_DOUBLE_EQ (b->fadeIn.get(), 0.005);
    EXPECT_DOUBLE_EQ (b->fadeOut.get(), 1.0);

    set (selectionOf ({ b }), "Apply X-Fade", "x");
    // Both fades take the length of the overlap, 10 - 8 = 2 seconds, on the clip written to and on
    // its neighbour alike, and both get curve type 2.
    EXPECT_NEAR (b->fadeIn.get(), 2.0, 1.0e-9);
    EXPECT_NEAR (a->fadeOut.get(), 2.0, 1.0e-9);
    EXPECT_EQ (b->fadeInType.get(), 2);
    EXPECT_EQ (a->fadeOutType.get(), 2);

    // A clip that overlaps nothing: the message and no change.
    auto* alone = wave (1, 0.0, 2.0);
    // Track 1 holds no other clip, so there is no neighbour to fade with.
    set (selectionOf ({ alone }), "Apply X-Fade", "x");
    EXPECT_TRUE (bubbleShown (TRANS("To use auto-crossfade, first select a clip that partially overlaps another")));
    EXPECT_DOUBLE_EQ (alone->fadeIn.get(), 0.0);
}

TEST_F (AudioClipPanelTest, MenusChangePitchSpeedAndLooping)
{
    auto* a = wave (0, 0.0, 4.0, monoFile());
    const auto s = selectionOf ({ a });

    a->setPitchChange (5.0f);
    // The menu's item numbers are hundredths of a semitone to add: 1200 is +12, so 5 becomes 17.
    // Item 10000 sets the pitch back to 0.
    responder.menuAnswers = { 1200 };
    set (s, "Change Pitch<p>", "x");
    EXPECT_FLOAT_EQ (a->pitchChange.get(), 17.0f);
    responder.menuAnswers = { 10000 };
    set (s, "Change Pitch<p>", "x");
    EXPECT_FLOAT_EQ (a->pitchChange.get(), 0.0f);

    // Item 100 plays the clip at double speed, and the clip shrinks with it from 4 to 2 seconds.
    responder.menuAnswers = { 100 };
    set (s, "Change Speed<p>", "x");
    EXPECT_DOUBLE_EQ (a->getSpeedRatio(), 2.0);
    EXPECT_NEAR (a->getLength(), 2.0, 1.0e-9);

    // A dismissed menu changes nothing.
    set (s, "Change Speed<p>", "x");
    EXPECT_DOUBLE_EQ (a->getSpeedRatio(), 2.0);

    // Looping is switched on through a menu item. Once the clip loops, the row's caption changes
    // and the same write takes the loop away.
    responder.menuAnswers = { 4 };
    set (s, "Looping", "x");
    EXPECT_TRUE (a->isLooping());
    EXPECT_EQ (get (s, "Looping").toString(), TRANS("Disable Looping"));
    // The number of menus is noted before the second write, so the check does not depend on how
    // many were shown earlier in the test.
    const auto menus = responder.menusShown.size();
    set (s, "Looping", "x");
    EXPECT_FALSE (a->isLooping());
    EXPECT_EQ (responder.menusShown.size(), menus);     // switched off without a menu
}

TEST_F (AudioClipPanelTest, AutoPitchNeedsARootNote)
{
    auto* a = wave (0, 0.0, 4.0);
    // -1 stands for "no root note". It is set explicitly so that the test does not depend on what
    // a new clip holds.
    a->loopInfo.setInt (ModelIds::rootNote, -1);
    set (selectionOf ({ a }), "Auto-Pitch", true);
    EXPECT_FALSE (a->autoPitch.get());
    EXPECT_TRUE (bubbleShown (TRANS("Auto-Pitch") + "\n\n" + TRANS("A clip must have a root note set before it can be set to auto-pitch")));

    // With the root note in place the same write to "Auto-Pitch" is accepted, so the refusal above
    // came from the note alone.
    set (selectionOf ({ a }), "Root Note", getMidiNoteText (9));
    set (selectionOf ({ a }), "Auto-Pitch", true);
    EXPECT_TRUE (a->autoPitch.get());

    // "<None>" clears the root note and auto-pitch with it.
    set (selectionOf ({ a }), "Root Note", "<" + TRANS("None") + ">");
    EXPECT_EQ (a->getLoopInfoRootNote(), -1);
    EXPECT_FALSE (a->autoPitch.get());
}

TEST_F (AudioClipPanelTest, ThePitchOffsetListRunsFromTheTopOffsetDownAndNamesNotesWithARootNote)
{
    auto* a = wave (0, 0.0, 4.0);
    a->loopInfo.setInt (ModelIds::rootNote, -1);
    // Entry i of the list stands for the offset 24 - i, so index 0 is +24, index 24 is no offset
    // and index 48 is -24.
    auto choices = getTransposeChoices (*a);
    ASSERT_EQ (choices.size(), 49);
    EXPECT_EQ (choices[0], "+24");
    EXPECT_EQ (choices[24], "0");
    EXPECT_EQ (choices[48], "-24");

    a->loopInfo.setInt (ModelIds::rootNote, 60);
    choices = getTransposeChoices (*a);
    // With a root note of 60 each entry also names the note it leads to: index 22 is +2 and
    // therefore note 62.
    EXPECT_EQ (choices[24], "0 : " + getMidiNoteText (60));
    EXPECT_EQ (choices[22], "+2 : " + getMidiNoteText (62));

    // The whole entry is written, note name included, and the offset is read from it. A text that
    // matches no entry leaves the offset of 2 as it was.
    set (selectionOf ({ a }), "Pitch Offset", choices[22]);
    EXPECT_EQ (a->transpose.get(), 2);
    set (selectionOf ({ a }), "Pitch Offset", "no such entry");
    EXPECT_EQ (a->transpose.get(), 2);
    EXPECT_EQ (get (selectionOf ({ a }), "Pitch Offset").toString(), "+2 : " + getMidiNoteText (62));
}

TEST_F (AudioClipPanelTest, AClipFollowingTheEditsKeyNamesItsPitchOffsetsFromThatKey)
{
    // Root note C; the edit is in D: with auto-pitch the offsets count from D.
    auto* a = wave (0, 0.0, 4.0);
    a->loopInfo.setInt (ModelIds::rootNote, 60);
    // The first pitch of the edit's sequence sets its key, here 62 against the clip's own root
    // note of 60.
    edit->getPitchSequence().getPitch (0)->pitch = 62;
    set (selectionOf ({ a }), "Auto-Pitch", true);
    ASSERT_TRUE (a->autoPitch.get());

    const auto s = selectionOf ({ a });
    EXPECT_EQ (get (s, "Pitch Offset").toString(), "0 : " + getMidiNoteText (62));

    // The names count from the edit's key, so +2 is 62 + 2 = 64. Counted from the clip's root note
    // it would have been 62.
    set (s, "Pitch Offset", "+2 : " + getMidiNoteText (64));
    EXPECT_EQ (a->transpose.get(), 2);
    EXPECT_EQ (get (s, "Pitch Offset").toString(), "+2 : " + getMidiNoteText (64));

    // The row's own list holds the same texts.
    auto rows = rowsFor (s);
    ChoicePropertyComp* row = nullptr;

    for (auto* r : rows.rows)
        if (r->propertyID.text == "Pitch Offset")
            row = dynamic_cast<ChoicePropertyComp*> (r);

    ASSERT_NE (row, nullptr);
    ASSERT_NE (row->getEditor(), nullptr);
    // One step below the key is 62 - 1 = 61, so the list held by the button is named from the
    // edit's key too.
    EXPECT_TRUE (row->getEditor()->options.contains ("-1 : " + getMidiNoteText (61)));
}

TEST_F (AudioClipPanelTest, BeatPointsAreAddedAtEveryBeatOfTheMarkedPart)
{
    auto* a = wave (0, 0.0, 2.0, monoFile());
    // The marked part of 44100 samples holds 4 beats, so the points lie 44100 / 4 = 11025 samples
    // apart at 0, 11025, 22050 and 33075. The end of the part gets no point of its own.
    a->loopInfo.setInt64 (ModelIds::inMarker, 0);
    a->loopInfo.setInt64 (ModelIds::outMarker, 44100);
    a->loopInfo.setDouble (ModelIds::numBeats, 4.0);

    responder.menuAnswers = { 2 };
    set (selectionOf ({ a }), "Beat Points<p>", "x");
    ASSERT_EQ (a->loopInfo.getNumLoopPoints(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (a->loopInfo.getLoopPoint (i).value, (juce::int64) (i * 11025));

    responder.menuAnswers = { 6 };
    // Menu item 6 doubles the number of beats: 300 would become 600 and is held at 512.
    a->loopInfo.setDouble (ModelIds::numBeats, 300.0);
    set (selectionOf ({ a }), "Beat Points<p>", "x");
    EXPECT_DOUBLE_EQ (a->getLoopInfoNumBeats(), 512.0);

    // Item 3 removes the points, including those added at the start of this test.
    responder.menuAnswers = { 3 };
    set (selectionOf ({ a }), "Beat Points<p>", "x");
    EXPECT_EQ (a->loopInfo.getNumLoopPoints(), 0);
}

TEST_F (AudioClipPanelTest, LoopStartAndEndComeFromTheClipsPlace)
{
    auto* a = wave (0, 0.0, 4.0, writeSine (temp.folder.getChildFile ("long.wav"), { 0.5f }, 8.0));
    // The third value is the offset into the source. The clip plays seconds 2 to 6 of its 8-second
    // file, and those become the loop's start and end.
    a->setPosition (0.0, 4.0, 2.0);
    const double rate = a->getWaveInfo().sampleRate;
    ASSERT_GT (rate, 0.0);

    responder.menuAnswers = { 3 };
    set (selectionOf ({ a }), "Loop Start/End<p>", "x");
    // The markers are in samples of the source, so the seconds are multiplied by the file's own
    // rate.
    EXPECT_EQ (a->loopInfo.getInMarker(), (juce::int64) (2.0 * rate));
    EXPECT_EQ (a->loopInfo.getOutMarker(), (juce::int64) (6.0 * rate));
}

//==============================================================================
TEST_F (AudioClipPanelTest, TheChannelChooserSwitchesOneChannelAtATime)
{
    auto* a = wave (0, 0.0, 2.0, stereoFile());
    ChannelChooserComponent row (selectionOf ({ a }));
    // An odd width shows which half gets the spare pixel: 101 splits into 51 on the left and 50 on
    // the right.
    row.setBounds (0, 0, 101, 20);
    EXPECT_EQ (row.leftButton.getBounds(), juce::Rectangle<int> (0, 0, 51, 20));
    EXPECT_EQ (row.rightButton.getBounds(), juce::Rectangle<int> (51, 0, 50, 20));

    // An empty text means both channels, "l" the left only and "r" the right only. A click
    // switches the clicked channel, but one channel always stays on: with only the left playing, a
    // click on the left gives "r" and not silence.
    struct Case { juce::String before; bool clickLeft; juce::String after; };
    const Case cases[] = { { "", true, "r" }, { "l", true, "r" }, { "r", true, "" }, { "", false, "l" }, { "l", false, "" } };

    for (const auto& c : cases)
    {
        // The property is set directly on the clip, so the buttons have to be refreshed before
        // their lights can be compared.
        a->channels = c.before;
        row.refresh();
        EXPECT_EQ (row.leftButton.isHighlighted(), c.before != "r");
        EXPECT_EQ (row.rightButton.isHighlighted(), c.before != "l");
        (c.clickLeft ? row.leftButton : row.rightButton).triggerClick();
        // The triggered click arrives as a message. The loop is run briefly here, and the wait
        // below covers a delivery that takes longer.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return a->channels.get() == c.after; })) << c.before << " -> " << c.after;
    }
}

TEST_F (AudioClipPanelTest, TheTimeSignatureRowCutsItsValueAreaIntoThreeCells)
{
    auto* a = wave (0, 0.0, 2.0);
    TimeSigComp row (selectionOf ({ a }));

    struct Case { int width; juce::Array<int> widths; };
    // The label takes half of a row outside a panel (4 of 8 columns): 30 pixels after the
    // label of a 60-pixel row leave 22 for the cells; a wide row gets 100, centred.
    const Case cases[] = { { 60, { 7, 7, 8 } }, { 300, { 33, 33, 34 } } };

    for (const auto& c : cases)
    {
        row.setBounds (0, 0, c.width, 20);
        const auto cells = row.getCells();
        // The first two cells get a third rounded down and the last one takes the rest: 22 splits
        // into 7, 7 and 8, and 100 into 33, 33 and 34.
        EXPECT_EQ (juce::Array<int> ({ cells.numerator.getWidth(), cells.separator.getWidth(), cells.denominator.getWidth() }), c.widths);
        EXPECT_EQ (cells.numerator.getY(), 1);
        EXPECT_EQ (cells.numerator.getHeight(), 18);
        // The position repeats the row's own sum. At width 60, l is 30 and w is 22, so the cells
        // start at 34. At width 300, l is 150 and w is 142; the 100 used are centred with 21 on
        // each side, so they start at 150 + 21 + 4 = 175.
        const int l = c.width / 2, w = std::max (0, c.width - l - 8);
        EXPECT_EQ (cells.numerator.getX(), l + (w - std::min (w, 100)) / 2 + 4);
    }

    a->loopInfo.setInt (ModelIds::numerator, 3);
    a->loopInfo.setInt (ModelIds::denominator, 4);
    // The row keeps its own copy of both numbers, so a change made in the clip shows only after a
    // refresh.
    row.refresh();
    EXPECT_EQ (row.numerator, 3);
    EXPECT_EQ (row.denominator, 4);

    // A choice from the numerator menu writes it with the old denominator.
    const auto cells = row.getCells();
    // The chosen item number is the numerator itself, so item 6 turns 3/4 into 6/4.
    responder.menuAnswers = { 6 };
    // The event is built by hand in the middle of the numerator's cell, because the position
    // decides which of the two menus opens. The result is checked without a pump, so the menu is
    // answered within the press.
    row.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), cells.numerator.getCentre().toFloat(),
                                     {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &row, &row, juce::Time::getCurrentTime(),
                                     cells.numerator.getCentre().toFloat(), juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ (a->loopInfo.getNumerator(), 6);
    EXPECT_EQ (a->loopInfo.getDenominator(), 4);

    // Leading spaces and a sign are accepted and reading stops at the first other character. A
    // text that does not begin with a number gives 0.
    EXPECT_EQ (TimeSigComp::readLeadingInt ("  -12x"), -12);
    EXPECT_EQ (TimeSigComp::readLeadingInt ("x12"), 0);
    EXPECT_EQ (TimeSigComp::readLeadingInt (""), 0);
}

//==============================================================================
TEST_F (AudioClipPanelTest, PitchUpTwelveSemitonesDoublesTheRenderedFrequency)
{
    auto* a = wave (0, 0.0, 2.0, monoFile());
    ASSERT_NE (a, nullptr);
    // The pitch is written through the row, so the render tests the whole way from the panel to
    // the sound.
    set (selectionOf ({ a }), "Pitch", "12");
    ASSERT_FLOAT_EQ (a->pitchChange.get(), 12.0f);

    const auto dest = temp.folder.getChildFile ("render.wav");
    // The wrapper turns a fatal failure inside the render helper into a stop here, as an ASSERT in
    // a called function ends only that function.
    ASSERT_NO_FATAL_FAILURE (quorvelle_test::renderEditToWav (*edit, dest, { 0.0, 2.0 }, 44100.0, 32, 256));

    juce::AudioFormatManager formats;
    // A new AudioFormatManager knows no formats, and without this call no reader could be made for
    // the rendered file.
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (dest));
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, (int) reader->lengthInSamples, 0, true, true);

    // Away from the clip's edges, where the stretcher starts and stops.
    const double f = measureFrequency (b, reader->sampleRate, (int) (0.3 * reader->sampleRate), (int) (1.7 * reader->sampleRate));
    // The source tone is 441 Hz and twelve semitones are one octave, so 882 Hz is expected. One
    // per cent allows for about 9 Hz of error from the stretcher and the crossing count.
    EXPECT_NEAR (f, 882.0, 882.0 * 0.01);
}

//==============================================================================
namespace
{
    /** An audio clip panel test whose clip plays a file of a listed project. */
    class AudioClipSourceTest  : public AudioClipPanelTest
    {
    protected:
        void SetUp() override
        {
            // The base class goes first, since it provides the temporary folder and the edit used
            // below.
            AudioClipPanelTest::SetUp();
            auto* pm = ProjectManager::getInstance();
            pm->loadList();
            project = createListedProject (*pm, temp.folder, "Songs");
            ASSERT_NE (project, nullptr);
            file = writeSine (project->getProjectFolder().getChildFile ("take.wav"), { 0.5f }, 4.0);
            item = project->createNewItem (file, "wave", "take", {}, 0, false);
            ASSERT_NE (item, nullptr);
            clip = wave (0, 2.0, 4.0);
            ASSERT_NE (clip, nullptr);
            // Setting the source ID only names the item. updateSourceReference() then looks up the
            // file behind it, which is why it comes second and the file is checked right after it.
            clip->sourceId = item->getID();
            clip->updateSourceReference();
            ASSERT_EQ (clip->currentSourceFile, file);
        }

        void TearDown() override
        {
            // The references to the item and the project are let go before the base class clears
            // away what they were made from.
            item = nullptr;
            project = nullptr;
            AudioClipPanelTest::TearDown();
        }

        Project::Ptr project;
        ProjectItem::Ptr item;
        juce::File file;
        // This is a plain pointer to a clip that the edit owns, so it is valid only while the clip
        // stays in its track.
        WaveAudioClip* clip = nullptr;
    };
}

TEST_F (AudioClipSourceTest, MarkersAreAddedMovedAndDeletedAtTheCursor)
{
    const auto s = selectionOf ({ clip });
    auto& view = edit->getViewState();

    view.setCursorPosition (3.0, false);          // 1 s into the clip
    responder.menuAnswers = { 1 };
    set (s, "Adjust Markers<p>", "x");
    // The marker is stored in the clip's time: the cursor at 3 s minus the clip's start at 2 s
    // gives 1.0.
    EXPECT_EQ (clip->getRescaledMarkPoints(), juce::Array<double> ({ 1.0 }));

    // This adds a second marker at 5.5 - 2 = 3.5 s, which the next step moves.
    view.setCursorPosition (5.5, false);
    responder.menuAnswers = { 1 };
    set (s, "Adjust Markers<p>", "x");
    view.setCursorPosition (5.0, false);
    responder.menuAnswers = { 2 };                // the nearest, 3.5, moves to 3
    set (s, "Adjust Markers<p>", "x");
    EXPECT_EQ (clip->getRescaledMarkPoints(), juce::Array<double> ({ 1.0, 3.0 }));

    // The cursor is 0.4 s into the clip. The marker at 1.0 is nearer than the one at 3.0, so it is
    // the one deleted.
    view.setCursorPosition (2.4, false);
    responder.menuAnswers = { 3 };
    set (s, "Adjust Markers<p>", "x");
    EXPECT_EQ (clip->getRescaledMarkPoints(), juce::Array<double> ({ 3.0 }));

    // Before the clip only deleting and showing are offered.
    view.setCursorPosition (0.5, false);
    // No answer is queued for this menu, so it counts as dismissed, and only its entries are
    // looked at.
    set (s, "Adjust Markers<p>", "x");
    const auto& shown = responder.menusShown.back();
    EXPECT_TRUE (shown.contains (TRANS("Delete the marker nearest to the cursor")));
}

TEST_F (AudioClipSourceTest, MarkersOfALoopedClipAreWrittenBackAsTheSourcesOwnMarks)
{
    // The clip starts at 2 s and plays from 0.5 s into a loop of the source's 1..3 s; a
    // mark stored at 2 s of the source shows at 0.5 s and again every 2 s of the clip.
    // A second, plain clip of the same file shows the source's marks as they are.
    clip->setPosition (2.0, 6.0, 0.5);
    // The range is given as start and length: 1.0 and 2.0 cover seconds 1 to 3 of the source. The
    // checks after it make sure that setting the loop left the length and offset alone, as the
    // sums below rely on both.
    clip->setLoopRange (1.0, 2.0);
    ASSERT_TRUE (clip->isLooping());
    ASSERT_NEAR (clip->getLength(), 6.0, 1e-9);
    ASSERT_NEAR (clip->getOffset(), 0.5, 1e-9);

    auto* plain = wave (1, 10.0, 4.0);
    ASSERT_NE (plain, nullptr);
    plain->sourceId = item->getID();
    plain->updateSourceReference();

    setMarkedPoints (*item, { 2.0 });
    ASSERT_EQ (clip->getRescaledMarkPoints().size(), 4);
    // The second showing lies one loop length after the first: 0.5 + 2 = 2.5 s.
    EXPECT_NEAR (clip->getRescaledMarkPoints()[1], 2.5, 1e-9);

    // The stored marks run through all the steps, so each step starts from the result of the one
    // before. A clip time t belongs to source second 1 + (t + 0.5) mod 2: for the cursor at 5.2 s,
    // t is 3.2, and 3.7 mod 2 is 1.7, so 2.7 is stored.
    struct Step { const char* what; double cursor; int choice; std::vector<double> stored; };

    // The cursor is in edit time; the clip's times are 2 s less.
    const Step steps[] =
    {
        { "add in the second pass", 5.2, 1, { 2.0, 2.7 } },    // 3.2 s into the clip: 1.7 s into the loop
        { "move the nearest shown",  4.6, 2, { 2.1, 2.7 } },    // 2.5 s, the first mark's second pass, moves to 2.6 s
        { "delete the nearest",      7.3, 3, { 2.1 } },         // 5.2 s, the second mark's third pass
    };

    const auto s = selectionOf ({ clip });
    auto& view = edit->getViewState();

    for (auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        view.setCursorPosition (step.cursor, false);
        responder.menuAnswers = { step.choice };
        set (s, "Adjust Markers<p>", "x");

        // The marks are sorted first, so the test does not depend on the order in which the item
        // keeps them.
        auto stored = item->getMarkedPoints();
        std::sort (stored.begin(), stored.end());
        ASSERT_EQ (stored.size(), (int) step.stored.size()) << item->getNamedProperty ("marks");

        for (int i = 0; i < stored.size(); ++i)
            EXPECT_NEAR (stored[i], step.stored[(size_t) i], 1e-9) << i;

        // The plain clip (offset 0, speed 1) shows the stored marks themselves.
        auto shown = plain->getRescaledMarkPoints();
        std::sort (shown.begin(), shown.end());
        ASSERT_EQ (shown.size(), stored.size());

        for (int i = 0; i < shown.size(); ++i)
            EXPECT_NEAR (shown[i], stored[i], 1e-9) << i;
    }
}

TEST_F (AudioClipSourceTest, SetSourceFileSearchesAFolderAndStopsAtTheFirstAcceptedFile)
{
    // The clip's file goes missing; two files of its name lie in a folder to search.
    ASSERT_TRUE (file.deleteFile());
    // The clip also has to forget its file. Together with the deletion this puts it in the state
    // in which the row offers a search.
    clip->currentSourceFile = juce::File();
    const auto folder = temp.folder.getChildFile ("search");
    ASSERT_TRUE (folder.getChildFile ("a").createDirectory() && folder.getChildFile ("b").createDirectory());
    const auto one = writeSine (folder.getChildFile ("a").getChildFile ("take.wav"), { 0.5f }, 1.0);
    const auto two = writeSine (folder.getChildFile ("b").getChildFile ("take.wav"), { 0.5f }, 1.0);

    // Three queues answer in turn: the question whether to search, the folder to search in, and
    // one yes or no for every file found. Refusing the first file has to let the search go on to
    // the second.
    responder.yesNoCancelAnswers = { 1 };               // "Search Directory"
    responder.fileAnswers = { { folder } };
    responder.okCancelAnswers = { false, true };         // the second file found is taken
    set (selectionOf ({ clip }), "Set Source File...", "x");

    ASSERT_TRUE (one.existsAsFile() && two.existsAsFile());
    // One question and two found files make three boxes, so the search stopped after the accepted
    // file.
    ASSERT_EQ (responder.boxes.size(), 3u);
    EXPECT_EQ (responder.boxes[0].title, TRANS("Search for file"));
    EXPECT_TRUE (responder.boxes[0].message.contains ("\"take.wav\""));
    EXPECT_EQ (responder.boxes[1].title, TRANS("Found file"));
    // The order in which a folder is walked is not fixed, so the test reads from the last box
    // which of the two files was offered second.
    const auto taken = responder.boxes[2].message.contains (one.getFullPathName()) ? one : two;
    EXPECT_EQ (clip->currentSourceFile, taken);

    // With the file present the chooser opens at once.
    responder.boxes.clear();
    responder.fileAnswers = { { one } };
    set (selectionOf ({ clip }), "Set Source File...", "x");
    EXPECT_TRUE (responder.boxes.empty());
    // The chosen file is taken directly. No box appears, as there was nothing to search for.
    EXPECT_EQ (clip->currentSourceFile, one);
    ASSERT_FALSE (responder.fileRequests.empty());
    EXPECT_NE (responder.fileRequests.back().preview, nullptr) << "the browse chooser previews audio";
}

// The folder search takes the file's name as it is, not as a pattern, walks a folder
// that links back into itself once, and runs as a task the user can watch and stop.
TEST_F (AudioClipSourceTest, SetSourceFileSearchesForTheLiteralNameInTheBackgroundWithoutFollowingLinkCycles)
{
    // In a file pattern "?" stands for any one character, so a search by pattern would also match
    // "takeX.wav", which is written below.
    const auto odd = writeSine (project->getProjectFolder().getChildFile ("take?.wav"), { 0.5f }, 1.0);
    auto oddItem = project->createNewItem (odd, "wave", "take?", {}, 0, false);
    ASSERT_NE (oddItem, nullptr);
    clip->sourceId = oddItem->getID();
    clip->updateSourceReference();
    ASSERT_TRUE (odd.deleteFile());
    clip->currentSourceFile = juce::File();

    const auto folder = temp.folder.getChildFile ("search");
    ASSERT_TRUE (folder.createDirectory());
    const auto same = writeSine (folder.getChildFile ("take?.wav"), { 0.5f }, 1.0);
    writeSine (folder.getChildFile ("takeX.wav"), { 0.5f }, 1.0);     // matches only as a pattern
    // The link points from inside the folder back to the folder itself, so a walk that followed it
    // would meet the same files again at ever deeper paths.
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("loop"), true));

    responder.yesNoCancelAnswers = { 1 };               // "Search Directory"
    responder.fileAnswers = { { folder } };
    responder.okCancelAnswers = { true };
    set (selectionOf ({ clip }), "Set Source File...", "x");

    // There is one question and one found file, and the path in the second box shows that the
    // literal name was the one offered.
    ASSERT_EQ (responder.boxes.size(), 2u);
    EXPECT_EQ (responder.boxes[1].title, TRANS("Found file"));
    EXPECT_TRUE (responder.boxes[1].message.contains (same.getFullPathName())) << responder.boxes[1].message;
    EXPECT_EQ (clip->currentSourceFile, same);
    // The task has to have reported its end as well, so that a progress display opened for it can
    // close.
    ASSERT_EQ (responder.tasks.size(), 1u);
    EXPECT_TRUE (responder.tasks[0].reportedFinished);
}

TEST_F (AudioClipSourceTest, ViewSourceInfoSelectsTheSourceItem)
{
    manager->select (clip, false);
    set (selectionOf ({ clip }), "View Source Info", "x");
    // The row replaces the selection instead of adding to it: the clip selected before is gone and
    // only the source item remains.
    EXPECT_EQ (manager->getSelectedObjects(), selectionOf ({ item.get() }));
    EXPECT_EQ (get (selectionOf ({ clip }), "File").toString(), file.getFullPathName());
}

//==============================================================================
TEST_F (AudioClipPanelTest, OneEditClipGetsTheSourceEditPageAndItsSwitches)
{
    auto* a = addClip<EditClip> (*tracks[0], "edit", 0.0, 4.0);
    auto* b = addClip<EditClip> (*tracks[0], "edit", 6.0, 4.0);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    const auto one = rowsFor (selectionOf ({ a }));
    // An edit clip has one page more than a wave clip. Its own rows lie on "/p2", while the loop
    // page keeps "/p1".
    EXPECT_EQ (one.pageNames, juce::StringArray (TRANS("Loop Properties"), TRANS("Edit Properties")));
    const auto rows = describeRows (one);

    for (auto* expected : { "Clip Loop Points<p>@0,0,8/p2", "Copy Colour from Marker@0,1,8/p2", "Trim Clip from Marker@0,2,8/p2",
                            "Create Unique Copy@0,3,8/p2", "Open Source Edit@0,4,8/p2", "Enable Render@8,4,8/p2",
                            "Source Edit@0,5,24/p2", "Render Progress@0,6,32/p2", "Gain@8,0,7" })
        EXPECT_TRUE (rows.contains (expected)) << expected << " in " << rows.joinIntoString (" ");

    // An edit clip refers to no media of its own: no "Set Source File...".
    EXPECT_FALSE (rows.joinIntoString (" ").contains ("Set Source File"));
    // With two clips selected there are no further pages at all, so nothing may end in a page
    // mark.
    EXPECT_FALSE (describeRows (rowsFor (selectionOf ({ a, b }))).joinIntoString (" ").contains ("/p"));

    const auto s = selectionOf ({ a, b });
    newTransaction();
    // One write goes to every selected clip, and the two switches share a transaction, so the
    // single undo below has to clear both.
    set (s, "Copy Colour from Marker", true);
    set (s, "Trim Clip from Marker", true);
    EXPECT_TRUE (a->copyColour.get() && b->copyColour.get());
    EXPECT_TRUE (b->trimToMarker.get());
    EXPECT_TRUE ((bool) get (s, "Trim Clip from Marker"));
    undo();
    EXPECT_FALSE (a->copyColour.get() || b->trimToMarker.get());

    // Without a source edit: the name in brackets and the one-item loop-point menu.
    EXPECT_EQ (get (selectionOf ({ a }), "Source Edit").toString(), "<" + TRANS("None") + ">");
    // Neither clip has been given a source, so the menu has just the one entry that says so.
    set (selectionOf ({ a }), "Clip Loop Points<p>", "x");
    ASSERT_FALSE (responder.menusShown.empty());
    EXPECT_EQ (responder.menusShown.back(), juce::StringArray (TRANS("Invalid source Edit set")));

    // Rows that are not the edit clip's own go to the audio clip panel.
    set (selectionOf ({ a }), "Gain", -2.0);
    // The gain row comes from the audio clip panel, so this shows that the edit clip's panel
    // passes on names it does not handle.
    EXPECT_FLOAT_EQ (a->getGainDb(), -2.0f);
}

TEST_F (AudioClipPanelTest, AnEditClipsRenderRowsStoreASampleRateAsTheUsersDefaultOnlyWhenTheUserPickedOne)
{
    auto* a = addClip<EditClip> (*tracks[0], "edit", 0.0, 4.0);
    auto* b = addClip<EditClip> (*tracks[0], "edit", 6.0, 4.0);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    ASSERT_NE (a->getRenderOptions(), nullptr);
    ASSERT_NE (b->getRenderOptions(), nullptr);

    auto& settings = UserSettings::getInstance();
    const auto name = RenderOptions::getUserSettingsName (RenderOptions::editClip);
    // Defaults left by an earlier run would change the expected rate of the first step, so the
    // setting is removed at the start and again at the end.
    settings.removeSetting (name);

    // Row writes in order: the clip, the row and its value, then the defaults stored
    // afterwards: their sample rate (0: none) and bit depth.
    const struct { EditClip* clip; const char* row; juce::var value; int storedRate, storedDepth; } steps[] =
    {
        { a, "Sample Size", "24",    0,     24 },   // the clip's own rate was never picked
        { a, "Stereo",      false,   0,     24 },
        { a, "Sample Rate", "96000", 96000, 24 },
        { b, "Sample Size", "16",    96000, 16 },   // another clip keeps the picked rate
        { b, "Sample Rate", "48000", 48000, 16 },
        { a, "Stereo",      true,    48000, 24 },   // not the rate this clip renders at
    };

    for (auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.clip == a ? "a: " : "b: ") + step.row + " " + step.value.toString());
        set (selectionOf ({ step.clip }), step.row, step.value);

        // The element is fetched anew at each step, since a write may have replaced the one seen
        // before.
        const auto* stored = settings.getSettingElement (name);
        ASSERT_NE (stored, nullptr);
        EXPECT_EQ (stored->getIntAttribute ("renderSampleRate", 0), step.storedRate);
        EXPECT_EQ (stored->getIntAttribute ("renderBitDepth", 0), step.storedDepth);
    }

    EXPECT_EQ (a->getRenderOptions()->sampleRate.get(), 96000);
    EXPECT_EQ (b->getRenderOptions()->sampleRate.get(), 48000);
    settings.removeSetting (name);
}

//==============================================================================
TEST_F (AudioClipPanelTest, TheBeatSensitivityItemAppliesAMovedValueOnceAndSwitchesDetectionOn)
{
    auto* a = wave (0, 0.0, 2.0, monoFile());
    // The starting state is set directly and the history cleared afterwards, so the later checks
    // with canUndo() see only what the item itself writes.
    a->beatSensitivity = 0.5f;
    a->autoDetectBeats = false;
    edit->getUndoManager().clearUndoHistory();
    using Item = AudioClipBaseSelectableClass::BeatSensitivityComp;

    Item item (*a);
    int w = 0, h = 0;
    // The menu item asks for its own size. The label and the slider then share the width evenly,
    // which puts the slider at 115 of 230.
    item.getIdealSize (w, h);
    EXPECT_EQ (w, 230);
    EXPECT_EQ (h, 24);
    item.setSize (w, h);
    EXPECT_EQ (item.slider.getBounds(), juce::Rectangle<int> (115, 0, 115, 24));
    // The pending value is static, so all items share it. Building the item has loaded it with
    // this clip's sensitivity.
    EXPECT_FLOAT_EQ (Item::pendingSensitivity, 0.5f);

    // Within 0.001 of the clip's value: nothing is written.
    Item::pendingSensitivity = 0.5005f;
    Item::applyPendingSensitivity (*a);
    // The difference is 0.5005 - 0.5 = 0.0005. Neither the value nor the detection switch may be
    // touched, or merely opening the menu would leave an undo step.
    EXPECT_FALSE (a->autoDetectBeats.get());
    EXPECT_FALSE (edit->getUndoManager().canUndo());

    // A drag: each value replaces the one before in the open transaction.
    newTransaction();

    // Three values stand for a slider on the move. Each has to reach the clip at once and still
    // end in the same undo step.
    for (float v : { 0.6f, 0.7f, 0.8f })
    {
        Item::pendingSensitivity = v;
        Item::applyPendingSensitivity (*a);
        EXPECT_FLOAT_EQ (a->beatSensitivity.get(), v);
    }

    EXPECT_TRUE (a->autoDetectBeats.get());
    // One undo takes back all three values and the detection switch together, and nothing is left
    // to undo after it.
    undo();
    EXPECT_FLOAT_EQ (a->beatSensitivity.get(), 0.5f);
    EXPECT_FALSE (a->autoDetectBeats.get());
    EXPECT_FALSE (edit->getUndoManager().canUndo());

    // The slider applies its value through the timer, 100 ms after it moves.
    item.slider.setValue (0.25, juce::sendNotificationSync);
    // The wait is needed because the slider starts a timer instead of writing at once. The
    // tolerance covers the step from double to float.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return std::abs (a->beatSensitivity.get() - 0.25f) < 1.0e-6f; }));
}

TEST_F (AudioClipSourceTest, TheLoopPageShowsTheClipsFileBetweenItsLoopMarkersAboveTheLoopButtons)
{
    // It returns null when the set holds no preview, which is also how the end of the test shows
    // that there is none. The result belongs to the set it was found in, so the set has to be kept
    // while the pointer is used.
    auto previewOf = [] (const UIPropertySet& set) -> MediaPreviewComponent*
    {
        for (auto* row : set.rows)
            if (auto* p = dynamic_cast<MediaPreviewComponent*> (row))
                return p;

        return nullptr;
    };

    // The preview over seven grid rows of the loop page, the three buttons under it.
    auto set = rowsFor (selectionOf ({ clip }));
    const auto rows = describeRows (set);

    for (auto* expected : { "preview@8,0,24/p1", "Loop Start/End<p>@8,7,8/p1", "Beat Points<p>@16,7,8/p1", "Add to Library@24,7,8/p1" })
        EXPECT_TRUE (rows.contains (expected)) << expected << " in " << rows.joinIntoString (" ");

    auto* preview = previewOf (set);
    ASSERT_NE (preview, nullptr);
    EXPECT_EQ (preview->gridHeight, 7);
    ASSERT_NE (preview->overlay, nullptr);
    // The preview gets the clip's file itself, and its view spans all four seconds of it.
    EXPECT_EQ (preview->overlay->file, file);
    EXPECT_NEAR (preview->overlay->viewEnd, 4.0, 1.0e-6);
    EXPECT_TRUE (preview->infoText.startsWith ("4 secs, 44100 Hz")) << preview->infoText;

    // Without markers the whole file plays; with them the part between them does.
    EXPECT_DOUBLE_EQ (preview->overlay->loopStart, 0.0);
    EXPECT_NEAR (preview->overlay->loopEnd, 4.0, 1.0e-6);

    struct Case { juce::int64 in, out; double start, end; };
    // Markers are in samples and the overlay in seconds. An out marker of -1 means none, so the
    // loop runs to the file's end. One at ten seconds lies past the end and is pulled back to 4.0.
    const Case cases[] = { { 44100, 3 * 44100, 1.0, 3.0 }, { 88200, -1, 2.0, 4.0 }, { 0, 10 * 44100, 0.0, 4.0 } };

    for (auto& c : cases)
    {
        clip->loopInfo.setInt64 (ModelIds::inMarker, c.in);
        clip->loopInfo.setInt64 (ModelIds::outMarker, c.out);
        // The preview takes the markers over when it is built, so the rows are made again for each
        // pair. The set stays in a variable because it owns the preview.
        auto again = rowsFor (selectionOf ({ clip }));
        auto* p = previewOf (again);
        ASSERT_NE (p, nullptr);
        ASSERT_NE (p->overlay, nullptr);
        EXPECT_NEAR (p->overlay->loopStart, c.start, 1.0e-6) << c.in << " " << c.out;
        EXPECT_NEAR (p->overlay->loopEnd, c.end, 1.0e-6) << c.in << " " << c.out;
    }

    // The clip given another file: a refresh shows that file.
    const auto other = writeSine (project->getProjectFolder().getChildFile ("other.wav"), { 0.5f, 0.5f }, 1.0);
    clip->setSourceItemFile (other);
    // The same row is refreshed in place. It has to drop the old file, and the info text has to
    // follow with the new length.
    preview->refresh();
    ASSERT_NE (preview->overlay, nullptr);
    EXPECT_EQ (preview->audioFile.file, other);
    EXPECT_TRUE (preview->infoText.startsWith ("1 sec, 44100 Hz")) << preview->infoText;

    // A warped clip shows its warp editor instead, and no preview.
    clip->setWarpTime (true);
    EXPECT_EQ (previewOf (rowsFor (selectionOf ({ clip }))), nullptr);
}

TEST_F (AudioClipSourceTest, DraggingTheLoopMarkersOfThePreviewMovesTheClipsLoopOneUndoStepAtATime)
{
    MediaPreviewComponent preview (*clip, selectionOf ({ clip }));
    // At this scale one pixel is 441 samples. The sums in the cases below rest on that.
    preview.setBounds (0, 0, 430, 100);   // 400 pixels over the 4-second file: 100 a second
    ASSERT_NE (preview.overlay, nullptr);
    ASSERT_NE (preview.inMarker, nullptr);
    ASSERT_NE (preview.outMarker, nullptr);
    ASSERT_EQ (preview.overlay->getWidth(), 400);
    const juce::int64 second = 44100, length = 4 * second;

    // Without loop markers: at the file's two ends.
    EXPECT_EQ (preview.inMarker->getBounds(), juce::Rectangle<int> (2, 1, 4, 98));
    EXPECT_EQ (preview.outMarker->getBounds(), juce::Rectangle<int> (400, 1, 4, 98));

    // Each is drawn as a bar of the scheme's warning colour over the waveform, at the
    // clip's loop start and end.
    {
        clip->loopInfo.setInt64 (ModelIds::inMarker, second);
        clip->loopInfo.setInt64 (ModelIds::outMarker, 3 * second);
        // The markers were set directly in the clip, and laying the preview out again moves the
        // bars to them.
        preview.resized();
        // The waveform is read in the background, so the picture is taken only after it is
        // complete. The wait has a limit, so a file that cannot be read fails the test instead of
        // hanging it.
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return preview.thumbnail->getTotalLength() > 0 && preview.thumbnail->isFullyLoaded(); }, 20000));
        const auto image = preview.createComponentSnapshot (preview.getLocalBounds());

        // The sample is taken one pixel inside the bar and halfway down, where the waveform would
        // show if the bar were drawn beneath it.
        for (auto* m : { preview.inMarker.get(), preview.outMarker.get() })
            EXPECT_EQ (image.getPixelAt (m->getX() + 1, 50), schemeColours.warning) << m->getX();

        EXPECT_EQ (preview.inMarker->getX(), 100);
        EXPECT_EQ (preview.outMarker->getX(), 300);
    }

    // Events in the marker's coordinates of the moment, as a marker that moves under the
    // pointer gets them.
    auto drag = [&] (MarkerComponent& m, int dx, int dy)
    {
        // The press is fixed in the preview's coordinates, two pixels into the bar and 40 down,
        // because the marker's own coordinates shift as it moves.
        const auto downInPreview = m.getPosition().toFloat() + juce::Point<float> (2.0f, 40.0f);
        auto event = [&] (juce::Point<float> inPreview)
        {
            // The origin is read again for every event. Using the one from the press would count
            // the marker's movement twice.
            const auto origin = m.getPosition().toFloat();
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), inPreview - origin,
                                     juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &m, &m,
                                     juce::Time::getCurrentTime(), downInPreview - origin, juce::Time::getCurrentTime(), 1,
                                     inPreview != downInPreview);
        };

        m.mouseDown (event (downInPreview));
        // Going halfway first gives two drag events, so a marker that added each distance to its
        // last position would overshoot.
        m.mouseDrag (event (downInPreview + juce::Point<float> ((float) dx / 2, (float) dy / 2)));
        m.mouseDrag (event (downInPreview + juce::Point<float> ((float) dx, (float) dy)));
        m.mouseUp (event (downInPreview + juce::Point<float> ((float) dx, (float) dy)));
    };

    struct Case { const char* what; juce::int64 in, out; bool dragOut; int dx, dy; juce::int64 newIn, newOut; };
    // 50 pixels are half a second, so 1 s becomes 1.5 s. An in marker moved by 250 lands at 3.5 s,
    // past the out marker at 3 s, and the two change roles. Moves beyond the file stop at 0 or at
    // its length. Three pixels across do not count as a drag even with ten down, and eleven down
    // count as one but move the marker nowhere sideways.
    const Case cases[] = {
        { "the in marker half a second on",     second, 3 * second, false,  50,  0, 3 * second / 2, 3 * second },
        { "the out marker a second back",       second, 3 * second, true,  -100, 0, second, 2 * second },
        { "the in marker past the out one",     second, 3 * second, false, 250,  0, 3 * second, 7 * second / 2 },
        { "past the end with no out marker",    second, -1,         false, 400,  0, length, -1 },
        { "the out marker before the start",    second, 3 * second, true,  -400, 0, 0, second },
        { "three pixels across is no drag",     second, 3 * second, false,   3, 10, second, 3 * second },
        { "eleven pixels down is a drag",       second, 3 * second, false,   0, 11, second, 3 * second },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        clip->loopInfo.setInt64 (ModelIds::inMarker, c.in);
        clip->loopInfo.setInt64 (ModelIds::outMarker, c.out);
        preview.resized();
        // The markers have just been set through the clip's state. A new transaction keeps the
        // undo of the drag from reaching back into that.
        edit->getUndoManager().beginNewTransaction();

        drag (c.dragOut ? *preview.outMarker : *preview.inMarker, c.dx, c.dy);
        // One sample of tolerance allows for rounding between seconds and samples.
        EXPECT_NEAR ((double) clip->loopInfo.getInMarker(), (double) c.newIn, 1.0);
        EXPECT_NEAR ((double) clip->loopInfo.getOutMarker(), (double) c.newOut, 1.0);

        // The overlay plays the new loop; the markers sit at its ends.
        const auto loop = preview.getClipLoopSamples();
        EXPECT_NEAR (preview.overlay->loopStart, loop.getStart() / 44100.0, 1.0e-9);
        // 44100 samples over 100 pixels a second make 441 samples a pixel. The added 2 is half the
        // bar's width, and the inner 2 is the smallest left edge a bar may have.
        EXPECT_NEAR (preview.inMarker->getBounds().getCentreX(), std::max (loop.getStart() / 441.0, 2.0) + 2.0, 1.0);

        // A gesture that changed nothing leaves no step of its own, so an undo there would take
        // back the setting up of the case.
        if (c.newIn != c.in || c.newOut != c.out)
        {
            edit->getUndoManager().undo();
            EXPECT_EQ (clip->loopInfo.getInMarker(), c.in);
            EXPECT_EQ (clip->loopInfo.getOutMarker(), c.out);
        }
    }
}

TEST_F (AudioClipSourceTest, ThePreviewDrawsTheLoopsBeatsAsGreyLinesBetweenItsMarkers)
{
    // 400 pixels over the 4-second file: 100 a second, the markers at 1 s and 3 s.
    clip->loopInfo.setInt64 (ModelIds::inMarker, 44100);
    clip->loopInfo.setInt64 (ModelIds::outMarker, 3 * 44100);

    // Four beats between the markers start at 0, 50, 100 and 150 pixels from the in marker. The
    // first is hidden by the marker, which leaves three to count, and no beats leave none.
    struct Case { double beats; int lines; };

    for (auto c : { Case { 4.0, 3 }, Case { 0.0, 0 } })
    {
        SCOPED_TRACE (c.beats);
        clip->loopInfo.setDouble (ModelIds::numBeats, c.beats);
        MediaPreviewComponent preview (*clip, selectionOf ({ clip }));
        preview.setBounds (0, 0, 430, 100);
        ASSERT_TRUE (preview.inMarker != nullptr && preview.outMarker != nullptr);

        const int lo = preview.inMarker->getX(), hi = preview.outMarker->getX();
        // This guards the picture test: with the markers closer together, a line and its halfway
        // point would lie too near each other to compare.
        ASSERT_GT (hi - lo, 150);
        const auto image = preview.createComponentSnapshot (preview.getLocalBounds());

        // Near the top, above the waveform: a line where each beat starts, none halfway
        // between two of them.
        int lines = 0;
        // The step is a quarter of the loop in both cases, so the case without beats is checked at
        // the very places where lines would have been.
        const double step = (hi - lo) / 4.0;

        for (int i = 1; i < 4; ++i)   // the first line lies under the in marker
        {
            // For markers at 100 and 300 this gives x = 150, 200 and 250, each compared with a
            // point 25 pixels to its right in the same line of pixels.
            const int x = (int) (lo + 0.5 + i * step);
            lines += image.getPixelAt (x, 6) != image.getPixelAt ((int) (x + step / 2), 6) ? 1 : 0;
        }

        EXPECT_EQ (lines, c.lines);
    }
}

//==============================================================================

namespace
{
    // Fixture for clips in the Melodyne mode. A test installs the fake plug-in before it makes its
    // clip, and the fake has to outlive the edit, since the clips hold objects that belong to it.
    // The window creator is a hook shared by the whole program and is put back after every test.
    class AudioClipMelodyneRowsTest  : public ClipPanelTest
    {
    protected:
        void TearDown() override
        {
            // The hook goes back first, because a test's replacement refers to local variables
            // that no longer exist here. The fake is released last, after the base class has torn
            // down the edit.
            VSTPlugin::WindowState::windowCreator = savedWindowCreator;
            ClipPanelTest::TearDown();
            fake.reset();
        }

        /** A new edit with one audio track, and no fake: the edit goes first, as its clips
            hold objects of the fake.
        */
        void startAfresh()
        {
            // The list of tracks points into the edit, so it is emptied before the edit is
            // deleted.
            tracks.clear();
            edit.reset();
            fake.reset();
            edit = Edit::createNewEdit();
            // The manager still holds the address of the old edit's view state, and without this
            // line it would go on using it after the edit was deleted.
            manager->editViewState = &edit->getViewState();
        }

        /** A wave clip of a stereo sine file on the first track, in the Melodyne mode. */
        WaveAudioClip* melodyneClip (double start, double length)
        {
            auto* c = addClip<WaveAudioClip> (*tracks[0], "wave", start, length);

            if (c != nullptr)
            {
                c->setSourceItemFile (writeSine (temp.folder.getChildFile ("voice.wav"), { 0.5f, 0.5f }, 2.0));
                // The mode is set directly on the clip, not through the panel, and the history is
                // cleared next so that a test's own undo cannot take the mode back.
                c->elastiqueMode = AudioClipBase::modeMelodyne;
                edit->getUndoManager().clearUndoHistory();
            }

            return c;
        }

        juce::Array<MidiClip*> midiClipsOf (AudioTrack& t)
        {
            juce::Array<MidiClip*> result;

            for (auto* c : t.getClips())
                if (auto* m = dynamic_cast<MidiClip*> (c))
                    result.add (m);

            return result;
        }

        /** The button of a row of the panel the holder shows, or null. */
        static ButtonComp* buttonOf (DetailComponentHolder& holder, const char* id)
        {
            // Each step may find nothing yet, as the panel is built later in the message loop.
            // Returning null lets a caller poll this until the button appears.
            auto* panel = holder.getPanel();
            auto* row = panel != nullptr ? dynamic_cast<ButtonPropertyComp*> (panel->getPropertySet().findProperty (id)) : nullptr;
            return row != nullptr ? row->getEditor() : nullptr;
        }

        std::unique_ptr<quorvelle_test::FakeMelodyne> fake;
        // The copy is made when the fixture is constructed, which is before any test body can
        // replace the hook.
        const std::function<std::unique_ptr<juce::Component> (VSTPlugin&)> savedWindowCreator = VSTPlugin::WindowState::windowCreator;
    };
}

//==============================================================================
TEST_F (AudioClipMelodyneRowsTest, ConvertToMidiClipPutsTheAnalysedNotesInAMidiClipAtTheClipsPlaceAndUndoTakesItAway)
{
    fake = std::make_unique<quorvelle_test::FakeMelodyne>();
    // The first number of each note is its pitch and the last two are its start and length in
    // seconds, as the comparison with the finished clip shows.
    fake->notes = { { 60, 0.5, 1.0, 0.25 }, { 67, 1.0, 1.5, 0.5 } };
    auto* a = melodyneClip (4.0, 2.0);
    ASSERT_NE (a, nullptr);

    DetailComponentHolder holder (*manager);
    holder.setBounds (0, 0, 1200, 220);
    manager->select (a, false);
    // The selection reaches the holder through a message, so the test waits until the row exists
    // before it takes the button.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return buttonOf (holder, "Convert to MIDI clip") != nullptr; }));

    auto* convert = buttonOf (holder, "Convert to MIDI clip");
    ASSERT_TRUE (convert->isEnabled());
    EXPECT_EQ (convert->getTooltip(), TRANS("Use Melodyne to convert this audio clip to MIDI."));
    ASSERT_NE (a->getMelodyneReader(), nullptr);
    EXPECT_TRUE (a->getMelodyneReader()->isValid());

    // A fresh transaction separates the conversion from the making of the clip, so that one undo
    // can remove just the new MIDI clip.
    newTransaction();
    convert->triggerClick();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return midiClipsOf (*tracks[0]).size() == 1; }));

    auto* midi = midiClipsOf (*tracks[0]).getFirst();
    EXPECT_DOUBLE_EQ (midi->getStartTime(), 4.0);
    EXPECT_DOUBLE_EQ (midi->getLength(), 2.0);
    EXPECT_EQ (midi->getName(), a->getName());

    // The notes in the order they sound, their times in beats at the edit's 120 bpm.
    const auto notes = midi->state.getChildWithName (ModelIds::MIDISEQUENCE);
    ASSERT_EQ (notes.getNumChildren(), 2);

    struct Expected { int pitch; double beat, length; };
    // At 120 bpm a second holds two beats: a start of 1.0 s is beat 2.0 and a length of 0.25 s is
    // 0.5 beats. The beats count from the clip's start, so the clip's own place at 4 s adds
    // nothing.
    const Expected expected[] = { { 60, 2.0, 0.5 }, { 67, 3.0, 1.0 } };

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ ((int) notes.getChild (i).getProperty (ModelIds::p), expected[i].pitch) << i;
        EXPECT_DOUBLE_EQ ((double) notes.getChild (i).getProperty (ModelIds::b), expected[i].beat) << i;
        EXPECT_DOUBLE_EQ ((double) notes.getChild (i).getProperty (ModelIds::l), expected[i].length) << i;
    }

    // The audio clip is left as it was; undo removes the new clip only.
    EXPECT_EQ (tracks[0]->getClips().size(), 2);
    newTransaction();
    ASSERT_TRUE (undo());
    EXPECT_TRUE (midiClipsOf (*tracks[0]).isEmpty());
    // The clip that is left has to be the very same object, which shows that undo did not rebuild
    // the audio clip.
    ASSERT_EQ (tracks[0]->getClips().size(), 1);
    EXPECT_EQ (tracks[0]->getClips().getFirst(), a);
}

TEST_F (AudioClipMelodyneRowsTest, ConvertingAClipWithoutNotesSaysSoAndMakesNothing)
{
    fake = std::make_unique<quorvelle_test::FakeMelodyne>();
    // The fake is installed but holds no notes, so the reader works, the row is enabled and only
    // the result is empty.
    auto* a = melodyneClip (1.0, 2.0);
    ASSERT_NE (a, nullptr);

    const auto rows = panelOf (selectionOf ({ a })).createPropertySet (selectionOf ({ a }));
    auto* row = findRow (rows, "Convert to MIDI clip");
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (row->isEnabled());

    // The value is the button's caption, which is what a click on such a button writes.
    set (selectionOf ({ a }), "Convert to MIDI clip", TRANS("Convert to MIDI clip"));
    EXPECT_TRUE (bubbleShown (TRANS("No MIDI notes were found by the plugin!")));
    EXPECT_EQ (tracks[0]->getClips().size(), 1);
}

TEST_F (AudioClipMelodyneRowsTest, ShowMelodyneUIOpensTheWindowOfTheClipsPlugIn)
{
    fake = std::make_unique<quorvelle_test::FakeMelodyne>();
    int windowsMade = 0;
    // The creator counts its calls and returns an empty component, so no real plug-in editor is
    // needed for a window to open.
    VSTPlugin::WindowState::windowCreator = [&] (VSTPlugin&) { ++windowsMade; return std::make_unique<juce::Component>(); };

    auto* a = melodyneClip (0.0, 2.0);
    ASSERT_NE (a, nullptr);
    const auto rows = panelOf (selectionOf ({ a })).createPropertySet (selectionOf ({ a }));
    auto* row = findRow (rows, "Show Melodyne UI");
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (row->isEnabled());

    auto* reader = a->getMelodyneReader();
    ASSERT_TRUE (reader != nullptr && reader->isValid());
    // The window state belongs to the plug-in behind this clip's reader, so the check is about
    // that plug-in's window and not just any window.
    auto& window = reader->player->binding->plugin->windowState;
    EXPECT_FALSE (window.isWindowShowing());

    set (selectionOf ({ a }), "Show Melodyne UI", TRANS("Show Melodyne UI"));
    EXPECT_EQ (windowsMade, 1);
    EXPECT_TRUE (window.isWindowShowing());
}

TEST_F (AudioClipMelodyneRowsTest, WithoutAWorkingReaderBothButtonsAreGreyedAndSayWhy)
{
    struct Case
    {
        const char* name;
        bool fakeKnown, refuseController, firstIsMelodyne;
        juce::String reason;
    };

    // Each case breaks one condition: no plug-in at all, a plug-in that turns the edit down, and a
    // working one whose clip is not first in the selection.
    const Case cases[] = {
        { "no Melodyne plug-in known",     false, false, true,  TRANS("no ARA-compatible plugins were found") },
        { "the plug-in refuses the edit",  true,  true,  true,  TRANS("Melodyne could not be set up for this clip") },
        { "the first clip is not Melodyne", true, false, false, TRANS("the first selected clip does not use Melodyne") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The edit, the clips and the fake of the case before are dropped here, so a plug-in from
        // one case cannot be found in the next.
        startAfresh();
        tracks.add (edit->insertNewAudioTrack ({}, nullptr));

        if (c.fakeKnown)
        {
            fake = std::make_unique<quorvelle_test::FakeMelodyne>();
            // The refusal is set before the clip exists, since the clip's reader may ask the
            // plug-in as soon as the Melodyne mode is on.
            fake->refuseController = c.refuseController;
            fake->notes = { { 60, 0.5, 1.0, 0.25 } };
        }

        auto* melodyne = melodyneClip (3.0, 2.0);
        ASSERT_NE (melodyne, nullptr);
        juce::Array<Selectable*> clips { melodyne };

        // The plain clip is put at the front of the list, because the first selected clip decides.
        // It ends at 2 s and so does not overlap the Melodyne clip at 3 s.
        if (! c.firstIsMelodyne)
            clips.insert (0, addClip<WaveAudioClip> (*tracks[0], "wave", 0.0, 2.0));

        SelectableList list;

        for (auto* s : clips)
            list.add (s);

        const auto rows = panelOf (list).createPropertySet (list);

        for (const auto& [id, tip] : { std::pair<const char*, juce::String> { "Show Melodyne UI", TRANS("Show Melodyne's editor") },
                                       { "Convert to MIDI clip", TRANS("Use Melodyne to convert this audio clip to MIDI.") } })
        {
            auto* row = dynamic_cast<ButtonPropertyComp*> (findRow (rows, id));
            ASSERT_NE (row, nullptr) << id;
            EXPECT_FALSE (row->isEnabled()) << id;
            EXPECT_FALSE (row->getEditor()->isEnabled()) << id;
            // The reason is added in brackets to the usual tooltip, so the user still reads what
            // the button would do.
            EXPECT_EQ (row->getEditor()->getTooltip(), tip + " (" + c.reason + ")") << id;
        }

        // Asked anyway (a stale panel), the actions change nothing and say nothing.
        const int clipsBefore = tracks[0]->getClips().size();
        // Writing to the panel goes round the greyed button, so the action has to check the reader
        // for itself.
        set (list, "Convert to MIDI clip", TRANS("Convert to MIDI clip"));
        set (list, "Show Melodyne UI", TRANS("Show Melodyne UI"));
        EXPECT_EQ (tracks[0]->getClips().size(), clipsBefore);
        EXPECT_TRUE (responder.bubbles.empty());
    }
}

TEST_F (AudioClipMelodyneRowsTest, GreyedButtonsPaintDimmerThanWorkingOnes)
{
    // The same clip, painted with a working reader and without: the disabled face is
    // drawn differently from the enabled one.
    auto paintRow = [&] (bool withFake)
    {
        // Each picture comes from a completely new edit, so the two differ only in whether a
        // plug-in is there.
        startAfresh();
        tracks.add (edit->insertNewAudioTrack ({}, nullptr));

        if (withFake)
            fake = std::make_unique<quorvelle_test::FakeMelodyne>();

        auto* a = melodyneClip (0.0, 2.0);
        const auto rows = panelOf (selectionOf ({ a })).createPropertySet (selectionOf ({ a }));
        auto* row = findRow (rows, "Convert to MIDI clip");
        // The image starts out cleared, so pixels the row does not paint are equal in both
        // pictures and do not count as differences.
        juce::Image image (juce::Image::ARGB, 200, 24, true);

        // Without the row the blank image is returned. The comparison at the end would then not
        // find the difference it asks for if both were blank.
        if (row != nullptr)
        {
            row->setBounds (0, 0, 200, 24);
            juce::Graphics g (image);
            row->paintEntireComponent (g, false);
        }

        return image;
    };

    // The pictures are returned by value, so the first stays valid although the second call
    // deletes the edit and the fake it was painted from.
    const auto working = paintRow (true), greyed = paintRow (false);
    int differing = 0;

    for (int y = 0; y < working.getHeight(); ++y)
        for (int x = 0; x < working.getWidth(); ++x)
            differing += working.getPixelAt (x, y) != greyed.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (differing, 50);
}

//==============================================================================
TEST_F (AudioClipSourceTest, AMarkerChosenForAReversedEditClipLoopsTheMarkersRangeAndTakesTheSourcesLoopMarkersOnce)
{
    // A source edit of 4 s: the take on one track, the marker "Chorus" from 1 s to 2.5 s.
    auto source = project->createNewEdit();
    ASSERT_NE (source, nullptr);
    juce::String text;
    // The source edit is written as text instead of being built from objects. Both tracks get IDs
    // in the project's own range, and the wave clip refers to the fixture's item, so the file
    // behind it can be found.
    text << "<EDIT mediaId=\"" << source->getID().toString() << "\" lastSignificantChange=\"1a2b\">"
         << "<TEMPOSEQUENCE><TEMPO startBeat=\"0.0\" bpm=\"120.0\"/>"
         << "<TIMESIG startBeat=\"0.0\" numerator=\"4\" denominator=\"4\"/></TEMPOSEQUENCE>"
         << "<TRACK mediaId=\"" << ProjectItemID (project->getProjectId(), 7001).toString() << "\" name=\"A\">"
         << "<CLIP type=\"wave\" name=\"w\" start=\"0\" length=\"4\" offset=\"0\" source=\"" << item->getID().toString() << "\"/></TRACK>"
         << "<MARKERTRACK mediaId=\"" << ProjectItemID (project->getProjectId(), 7002).toString() << "\" name=\"Markers\">"
         << "<CLIP type=\"marker\" name=\"Chorus\" start=\"1\" length=\"1.5\"/></MARKERTRACK></EDIT>";
    ASSERT_TRUE (source->getSourceFile().replaceWithText (text));
    // The project item keeps a length of its own, which replacing the file's text does not change,
    // so it is set to the four seconds the edit now lasts.
    source->setLength (4.0);

    // The clip is described completely, source included, before it joins the track, so it starts
    // out with its source edit. Passing no undo manager keeps these changes out of the history.
    juce::ValueTree v (ModelIds::CLIP);
    v.setProperty (ModelIds::type, "edit", nullptr);
    v.setProperty (ModelIds::name, "e", nullptr);
    v.setProperty (ModelIds::start, 0.0, nullptr);
    v.setProperty (ModelIds::length, 4.0, nullptr);
    v.setProperty (ModelIds::offset, 0.0, nullptr);
    v.setProperty (ModelIds::source, source->getID().toString(), nullptr);
    v.setProperty (ModelIds::id, edit->createNewItemID().toString(), nullptr);
    tracks[1]->state.appendChild (v, nullptr);
    auto* e = dynamic_cast<EditClip*> (tracks[1]->getClips().getLast());
    ASSERT_NE (e, nullptr);

    // The render counts as done when no job is left, the file exists and its header gives a sample
    // rate. A file still being written could pass one of these tests alone.
    auto rendered = [e]
    {
        const auto f = e->getAudioFile();
        return e->getRenderJob() == nullptr && f.file.existsAsFile() && f.getInfo().sampleRate > 0.0;
    };

    // The source has to be loaded and rendered once before the clip is reversed, because the
    // reversal starts another render that is waited for separately.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return e->getSourceEdit() != nullptr && rendered(); }, 30000));
    ASSERT_EQ (e->getSourceEdit()->markers.size(), 1);
    e->setIsReversed (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil (rendered, 30000));

    // A loop marker the reversed clip holds; the source's render has none.
    e->loopInfo.setInt64 (ModelIds::inMarker, 44100);
    // The new transaction keeps the choice from the menu apart from the marker set just before it.
    newTransaction();
    responder.menuAnswers.push_back (4096);      // "Markers List" > "Chorus"
    set (selectionOf ({ e }), "Clip Loop Points<p>", "x");

    ASSERT_FALSE (responder.menusShown.empty());
    EXPECT_TRUE (responder.menusShown.back().contains ("Chorus"));
    // The loop takes the marker's own start and length from the source edit, 1 s and 1.5 s. They
    // are not mirrored for the reversed sound, where the same stretch would begin at 4 - 2.5 = 1.5
    // s.
    EXPECT_NEAR (e->getLoopStart(), 1.0, 1e-6);
    EXPECT_NEAR (e->getLoopLength(), 1.5, 1e-6);
    // The in marker of 44100 has given way to the source's values, 0 and -1, which stand for a
    // file without loop markers.
    EXPECT_EQ (e->loopInfo.getInMarker(), 0);
    EXPECT_EQ (e->loopInfo.getOutMarker(), -1);
}
