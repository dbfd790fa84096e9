#pragma once

// The fixture of the MIDI editor tests: an edit with one audio track whose row shows the
// whole note range at 8 pixels a note, a MIDI clip on it, and a strip component in the
// row's lane that hosts the note editor over the real clip. Mouse gestures are
// synthesized and go through the panel's own callbacks.

#include "../edit/quorvelle_TrackListTestSupport.h"

#include "quorvelle_TestMidiStrip.h"
#include <ui/midi/MidiNoteEditorPanel.h>
#include <ui/midi/MidiToolStatus.h>

#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>

namespace quorvelle_app_test
{
    /** A note's number, start and length in beats. */
    struct NoteValues
    {
        int noteNumber;
        double start, length;
        bool operator== (const NoteValues& o) const
        {
            return noteNumber == o.noteNumber && std::abs (start - o.start) < 1.0e-6 && std::abs (length - o.length) < 1.0e-6;
        }
    };

    inline std::ostream& operator<< (std::ostream& os, const std::vector<NoteValues>& v)
    {
        for (auto& n : v)
            os << "[" << n.noteNumber << " @" << n.start << " +" << n.length << "] ";

        return os;
    }

    //==============================================================================
    class MidiEditorTest  : public TrackListTest
    {
    protected:
        static constexpr int rowPixelsPerNote = 8;
        static constexpr int noteAreaTop = 18;
        static constexpr int rowHeight = 22 + 128 * rowPixelsPerNote;

        void SetUp() override
        {
            TrackListTest::SetUp();
            resetToolStatus();
            makeEdit (1, 1000, rowHeight + 100);
            edit->getTempoSequence();   // 120 bpm, 4/4: two beats a second
            track = audioTracks()[0];
            track->height = (double) rowHeight + 2.0;   // the row is 2 pixels less than the track's height
            clip = dynamic_cast<quorvelle_engine::MidiClip*> (quorvelle_engine::insertNewClip (*track, { 0.0, 8.0 },
                                                                                               quorvelle_engine::TrackItem::Type::midi, nullptr));
            ASSERT_NE (clip, nullptr);
            edit->getViewState().setCursorPosition (30.0, false);   // off the view: presses near its line belong to the strip
            edit->getViewState().setVisibleTimeRange (false, 0.0, 10.0);
            edit->getViewState().setSnapToTimecode (false);
            list->resized();

            auto& row = rowOf (*track);
            ASSERT_EQ (row.getHeight(), rowHeight);
            auto& lane = row.getTrackItemHolder();
            strip = std::make_unique<TestMidiStrip> (*clip, *selection);
            lane.addAndMakeVisible (*strip);
            strip->setBounds (0, 0, lane.getWidth(), lane.getHeight());
            track->setMidiVerticalPos (1.0, 0.0);
            ASSERT_EQ (track->midiVProp.get(), 1.0);
            ASSERT_EQ (strip->getVisibleTimeRange(), juce::Range<double> (0.0, 10.0));
            edit->getUndoManager().clearUndoHistory();
        }

        void TearDown() override
        {
            strip.reset();
            resetToolStatus();
            TrackListTest::TearDown();
        }

        static void resetToolStatus()
        {
            auto& s = MidiToolStatus::getInstance();
            s.defaultVelocity = 96;
            s.defaultNoteLength = 3840;
            s.defaultColour = 0;
            s.currentTool = s.previousTool = MidiTool::pencil;
            s.showVelocities = s.showControllers = false;
            s.playGuideNotes = true;
        }

        MidiNoteEditorPanel& panel()                  { return *strip->noteEditor; }
        quorvelle_engine::MidiList& take()            { return clip->getSequence(); }

        // Geometry worked out from the row's layout, not from the panel: the lane's
        // whole width shows 0 .. 10 s, two beats a second, and note n's row ends
        // (128 - n) * 8 + 18 pixels below the row's top.
        float xOfBeat (double beat) const             { return (float) (strip->getWidth() * (beat / 2.0) / 10.0); }
        double beatOfX (float x) const                { return x * 10.0 / strip->getWidth() * 2.0; }

        int panelTopInRow()
        {
            return rowOf (*track).getLocalPoint (&panel(), juce::Point<int>()).y;
        }

        /** The panel y of the middle of a note's row. */
        float yOfNote (int n)
        {
            return (float) ((128 - n) * rowPixelsPerNote + noteAreaTop - rowPixelsPerNote / 2 - panelTopInRow());
        }

        void setTool (MidiTool t)                     { MidiToolStatus::getInstance().currentTool = t; }

        /** A press, drags through the points (the last one is the release point) and a
            release on a panel; a point counts as dragged when it is more than 2 pixels
            from the press (JUCE's drag threshold).
        */
        void gestureOn (juce::Component& c, std::vector<juce::Point<float>> points, juce::ModifierKeys mods = {})
        {
            const auto buttonMods = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
            const auto down = points.front();
            auto ev = [&] (juce::Point<float> at)
            {
                return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, buttonMods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         &c, &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1,
                                         at.getDistanceFrom (down) > 2.0f);
            };

            juce::ModifierKeys::currentModifiers = buttonMods;
            c.mouseDown (ev (down));

            for (size_t i = 1; i < points.size(); ++i)
                c.mouseDrag (ev (points[i]));

            juce::ModifierKeys::currentModifiers = mods;
            c.mouseUp (ev (points.back()));
            juce::ModifierKeys::currentModifiers = {};
        }

        /** A gesture on the note editor. */
        void gesture (std::vector<juce::Point<float>> points, juce::ModifierKeys mods = {})   { gestureOn (panel(), std::move (points), mods); }

        void click (juce::Point<float> p, juce::ModifierKeys mods = {})   { gesture ({ p }, mods); }

        void doubleClick (juce::Point<float> at, juce::ModifierKeys mods = {})
        {
            click (at, mods);
            juce::ModifierKeys::currentModifiers = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
            panel().mouseDoubleClick (event (at, at, juce::ModifierKeys::currentModifiers, 2));
            juce::ModifierKeys::currentModifiers = {};
        }

        juce::MouseEvent event (juce::Point<float> p, juce::Point<float> downAt, juce::ModifierKeys mods, int clicks)
        {
            auto& c = panel();
            return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                     &c, &c, juce::Time::getCurrentTime(), downAt, juce::Time::getCurrentTime(), clicks, p != downAt };
        }

        /** The notes of the take as (note number, start, length) sorted by start then number. */
        std::vector<NoteValues> notes()
        {
            std::vector<NoteValues> v;

            for (auto* n : take().getNotes())
                v.push_back ({ n->getNoteNumber(), n->getStartBeat(), n->getLengthBeats() });

            std::sort (v.begin(), v.end(), [] (auto& a, auto& b) { return a.start != b.start ? a.start < b.start : a.noteNumber < b.noteNumber; });
            return v;
        }

        juce::Array<quorvelle_engine::MidiNote*> selectedNotes()
        {
            if (auto* s = strip->getSelectedEventsIfMade(); s != nullptr && s->isSelectedAnywhere())
                return s->selectedNotes;

            return {};
        }

        quorvelle_engine::MidiNote* addNote (int n, double start, double length, int velocity = 100)
        {
            return take().addNote (n, start, length, velocity, 0, nullptr);
        }

        void selectNotes (juce::Array<quorvelle_engine::MidiNote*> list)
        {
            strip->ensureSelectedEvents().setSelected (*selection, list, false);
        }

        quorvelle_engine::AudioTrack* track = nullptr;
        quorvelle_engine::MidiClip* clip = nullptr;
        std::unique_ptr<TestMidiStrip> strip;
    };

}
