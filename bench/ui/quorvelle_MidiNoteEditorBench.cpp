// The MIDI note editor of a clip of 20,000 notes: painting it whole at full size (1920
// pixels wide, a 600-pixel row), and one step of dragging 1,000 selected notes with its
// repaint, which must fit a 60 Hz frame.

#include "quorvelle_UiBenchSupport.h"
#include <benchmark/benchmark.h>

#include "quorvelle_TestEdits.h"
#include "quorvelle_TestSupport.h"
#include "../../tests/app/ui/midi/quorvelle_TestMidiStrip.h"

#include <ui/LookAndFeelInstances.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/TrackItemHolder.h>

#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include "../quorvelle_BenchSetUps.h"

using namespace quorvelle_engine;

namespace
{
    constexpr int numNotes = 20000;
    // The drag takes every seventh note, so the highest index it reads is 999 * 7 = 6993; numNotes
    // has to stay above that.
    constexpr int numDragged = 1000;
    // The 1200.0 in the note loop is this length in beats, so the two have to change together.
    constexpr double noteEditorClipSeconds = 600.0;   // 1,200 beats at 120 bpm

    struct NoteEditorSetup
    {
        NoteEditorSetup()
        {
            quorvelle_bench::useDefaultSchemeLookAndFeels();
            GlobalFunctions::PropsFileHolder::getInstance().setFile (settings.getFile());

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 1;
            edit = quorvelle_test::createTestEdit (setup);
            track = edit->getTracksOfType<AudioTrack>().getFirst();
            track->height = 602.0;

            // The notes are in the clip's tree before the clip is made, as when an edit loads.
            juce::ValueTree clipState (ModelIds::CLIP);
            clipState.setProperty (ModelIds::type, "midi", nullptr);
            clipState.setProperty (ModelIds::start, 0.0, nullptr);
            clipState.setProperty (ModelIds::length, noteEditorClipSeconds, nullptr);
            auto sequence = MidiList::createDefaultState();

            for (int i = 0; i < numNotes; ++i)
            {
                juce::ValueTree n (ModelIds::NOTE);
                // 7 and 48 share no factor, so any 48 notes in a row get 48 different values from
                // 36 to 83. For i = 7 it is 36 + 49 % 48 = 37.
                n.setProperty (ModelIds::p, 36 + (i * 7) % 48, nullptr);
                // The double 1200.0 keeps this from being an integer division, which would give
                // whole numbers only. The values rise in steps of 0.06, from 0 to 1199.94.
                n.setProperty (ModelIds::b, i * 1200.0 / numNotes, nullptr);
                n.setProperty (ModelIds::l, 0.25 + (i % 4) * 0.25, nullptr);
                n.setProperty (ModelIds::v, 20 + i % 100, nullptr);
                n.setProperty (ModelIds::c, i % 5, nullptr);
                sequence.appendChild (n, nullptr);
            }

            clipState.appendChild (sequence, nullptr);
            track->state.appendChild (clipState, nullptr);
            // Null if the track made no clip or one of another kind; the strip is then never
            // built.
            clip = dynamic_cast<MidiClip*> (track->getClips().getLast());

            list = std::make_unique<TrackComponentHolder> (*edit, edit->getViewState(), selection);
            list->setBounds (0, 0, 2400, 700);
            row = list->getRowFor (track);

            // The lane is narrower or wider than the holder by an amount not known here, so each
            // pass adds what the lane lacks. With the holder at 2400 and the lane at 2100, the
            // holder becomes 2400 + 1920 - 2100 = 2220. Four passes at most, in case the lane
            // never lands on 1920.
            for (int i = 0; i < 4 && row != nullptr && lane().getWidth() != 1920; ++i)
            {
                list->setSize (list->getWidth() + 1920 - lane().getWidth(), list->getHeight());
                list->resized();
            }

            // 100 seconds past the clip's end, and so outside the visible range set next, which
            // ends with the clip.
            edit->getViewState().setCursorPosition (noteEditorClipSeconds + 100.0, false);
            // The whole clip is in view: 600 seconds over 1920 pixels is 3.2 pixels a second, with
            // about ten notes starting in each pixel column.
            edit->getViewState().setVisibleTimeRange (false, 0.0, noteEditorClipSeconds);
            track->setMidiVerticalPos (0.5, 0.25);

            // Without a clip or a row the strip stays null. Both benchmarks test for that and
            // report an error instead of using it.
            if (clip != nullptr && row != nullptr)
            {
                strip = std::make_unique<quorvelle_app_test::TestMidiStrip> (*clip, selection);
                lane().addAndMakeVisible (*strip);
                strip->setBounds (lane().getLocalBounds());
            }
        }

        // Dereferences row, so it may only be called once row is known not to be null.
        TrackItemHolder& lane()   { return row->getTrackItemHolder(); }

        // The order of the members matters, as they are destroyed from the last to the first: the
        // strip goes before the list whose lane it sits in, and both go before the selection and
        // the edit they were built on.
        juce::TemporaryFile settings { ".settings" };
        std::unique_ptr<Edit> edit;
        SelectionManager selection;
        std::unique_ptr<TrackComponentHolder> list;
        TrackComponent* row = nullptr;
        AudioTrack* track = nullptr;
        MidiClip* clip = nullptr;
        std::unique_ptr<quorvelle_app_test::TestMidiStrip> strip;
    };

    NoteEditorSetup& getNoteEditorSetup()
    {
        // One setup serves both benchmarks, so whatever one of them changes in the edit is there
        // for the other.
        static auto& setup = quorvelle_bench::keepForRun<NoteEditorSetup>();
        return setup;
    }

    // Both points are in c's own coordinates, as c is given as the event's component and as its
    // original one. The last value marks the mouse as moved since the press, which is so whenever
    // p differs from down.
    juce::MouseEvent noteEventAt (juce::Component& c, juce::Point<float> p, juce::Point<float> down)
    {
        const auto mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, p != down };
    }
}

static void BM_PaintNoteEditorOf20000Notes (benchmark::State& state)
{
    auto& s = getNoteEditorSetup();

    if (s.strip == nullptr)
    {
        state.SkipWithError ("no strip");
        return;
    }

    auto& panel = *s.strip->noteEditor;
    juce::Image image (juce::Image::RGB, panel.getWidth(), panel.getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        panel.paintEntireComponent (g, false);
    }

    state.counters["width"] = panel.getWidth();
    state.counters["height"] = panel.getHeight();
    state.counters["notes"] = s.clip->getSequence().getNumNotes();
}

static void BM_DragStepOf1000SelectedNotes (benchmark::State& state)
{
    auto& s = getNoteEditorSetup();

    if (s.strip == nullptr)
    {
        state.SkipWithError ("no strip");
        return;
    }

    auto& panel = *s.strip->noteEditor;
    const auto& notes = s.clip->getSequence().getNotes();
    juce::Array<MidiNote*> dragged;

    // Takes the notes at 0, 7, 14 and so on up to 6993, so unselected notes lie between the
    // dragged ones.
    for (int i = 0; i < numDragged; ++i)
        dragged.add (notes[i * 7]);

    // Has to come before the press, so that the drag starts with the thousand notes already
    // selected.
    s.strip->ensureSelectedEvents().setSelected (s.selection, dragged, false);

    // Grab the first selected note in its middle with the pencil.
    auto* grabbed = dragged.getFirst();
    auto& tool = MidiToolStatus::getInstance();
    tool.currentTool = MidiTool::pencil;
    tool.playGuideNotes = false;
    // Halfway along the note: one that starts at beat 0 and lasts 0.25 beats is grabbed at beat
    // 0.125. The y below is one pixel above the bottom of its row.
    const auto x = (float) panel.getXOfSequenceBeat (grabbed->getStartBeat() + grabbed->getLengthBeats() / 2.0);
    const auto y = (float) (panel.getRowBottom (grabbed->getNoteNumber()) - 1);
    const juce::Point<float> down (x, y);

    // No real button is down, so the global modifiers are set by hand for code that reads them
    // instead of the event's. They are cleared again after the release.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    panel.mouseDown (noteEventAt (panel, down, down));

    juce::Image image (juce::Image::RGB, panel.getWidth(), panel.getHeight(), true);
    int step = 0;

    for (auto _ : state)
    {
        ++step;
        // Offsets are taken from the press, not from the last step, so the drag stays within 39
        // pixels to the right and 4 up however many iterations run. Step 41 gives (1, 1) again, as
        // step 1 did.
        const juce::Point<float> p (x + (float) (step % 40), y - (float) (step % 5));
        panel.mouseDrag (noteEventAt (panel, p, down));

        juce::Graphics g (image);
        panel.paintEntireComponent (g, false);
    }

    panel.mouseUp (noteEventAt (panel, down, down));
    juce::ModifierKeys::currentModifiers = {};
    // The edit outlives this function, so the drag is undone once the mouse is up.
    s.edit->getUndoManager().undo();

    state.counters["selected"] = dragged.size();
}

BENCHMARK (BM_PaintNoteEditorOf20000Notes)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DragStepOf1000SelectedNotes)->Unit (benchmark::kMillisecond);
