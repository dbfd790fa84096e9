#pragma once

// What the MIDI clip and MIDI event panel tests share: an edit at 120 bpm with MIDI
// clips on its first track, a selection manager, and reads and writes through the
// panel class of a selection.

#include "../../quorvelle_LookAndFeelTestSupport.h"
#include "../quorvelle_PanelTestSupport.h"

#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_app_test
{

class MidiPanelTest  : public LookAndFeelTest
{
protected:
    void SetUp() override
    {
        LookAndFeelTest::SetUp();

        // Note names count octaves from the default middle C, whatever other tests set.
        middleCBefore = ::getMiddleCOctave();
        ::setMiddleCOctave (4);
        edit = quorvelle_engine::Edit::createNewEdit();
        manager = std::make_unique<quorvelle_engine::SelectionManager>();
        manager->editViewState = &edit->getViewState();
        edit->getTempoSequence().getTempo (0)->set (0, 120.0, 0.0f, false);   // two beats a second
        track = edit->getTracksOfType<quorvelle_engine::AudioTrack>().getFirst();
        ASSERT_NE (track, nullptr);
        edit->getUndoManager().clearUndoHistory();
    }

    void TearDown() override
    {
        manager.reset();
        edit.reset();
        ::setMiddleCOctave (middleCBefore);
        LookAndFeelTest::TearDown();
    }

    /** A MIDI clip placed on the first track (start and length in seconds). */
    quorvelle_engine::MidiClip* addClip (double start, double length, double offset = 0.0)
    {
        return dynamic_cast<quorvelle_engine::MidiClip*> (addClipOfType ("midi", start, length, offset));
    }

    /** A clip of the type ("midi", "sequencer", ...) placed on the first track. */
    quorvelle_engine::Clip* addClipOfType (const char* type, double start, double length, double offset = 0.0)
    {
        namespace ids = ::ModelIds;
        juce::ValueTree v (ids::CLIP);
        v.setProperty (ids::type, type, nullptr);
        v.setProperty (ids::start, start, nullptr);
        v.setProperty (ids::length, length, nullptr);
        v.setProperty (ids::offset, offset, nullptr);
        track->state.appendChild (v, nullptr);

        for (auto* c : track->getClips())
            if (c->state == v)
                return c;

        return nullptr;
    }

    static quorvelle_engine::MidiNote* addNote (quorvelle_engine::MidiClip& c, int pitch, double start, double length,
                                                int velocity = 100)
    {
        return c.getSequence().addNote (pitch, start, length, velocity, 0, nullptr);
    }

    juce::var get (const quorvelle_engine::SelectableList& s, const char* id)
    {
        return panelOf (s).getProperty (readRequest (s, id, edit.get()));
    }

    void set (const quorvelle_engine::SelectableList& s, const char* id, const juce::var& value = true)
    {
        panelOf (s).setProperty (writeRequest (s, id, value, edit.get()));
    }

    SelectableClassWithPropertyPanel& panelOf (const quorvelle_engine::SelectableList& s)
    {
        auto* c = SelectableClassWithPropertyPanel::findPanelClassFor (s);
        EXPECT_NE (c, nullptr);
        return *c;
    }

    /** The ids of the set's rows, in order. */
    static juce::StringArray rowIds (const UIPropertySet& set)   { return quorvelle_app_test::rowIdsOf (set); }

    /** The set's row of the id, or null. */
    static PropertyComp* rowOf (const UIPropertySet& set, const juce::String& id)
    {
        for (auto* r : set.rows)
            if (r->propertyID.text == id)
                return r;

        return nullptr;
    }

    void newTransaction()                   { edit->getUndoManager().beginNewTransaction(); }
    juce::UndoManager& undo()               { return edit->getUndoManager(); }
    quorvelle_engine::TempoSequence& tempo() { return edit->getTempoSequence(); }

    std::unique_ptr<quorvelle_engine::Edit> edit;
    std::unique_ptr<quorvelle_engine::SelectionManager> manager;
    quorvelle_engine::AudioTrack* track = nullptr;
    int middleCBefore = 4;
};

} // namespace quorvelle_app_test
