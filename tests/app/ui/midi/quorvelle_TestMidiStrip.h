/*
 * Builds four editor panels over one MIDI clip and answers, through MidiEditingStrip, what they
 * ask about that clip, its visible time and its selected events. The panels share the strip, the
 * selection manager and the tool status singleton, while the time range and the lane heights are
 * read from the edit's view state at each call. Every resize goes to one layout method, which
 * splits the height between the note editor and whichever lane is visible.
 */
#pragma once

// A MIDI clip strip for tests and benchmarks: it shows its clip across its whole width
// over the edit's visible range, without header, takes or loop handles, and lays its note
// editor over itself.

#include <ui/edit/TrackComponent.h>
#include <ui/midi/MidiEditingStrip.h>
#include <ui/midi/MidiNoteEditorPanel.h>
#include <ui/midi/MidiToolStatus.h>
#include <ui/midi/MidiVelocityEditorPanel.h>
#include <ui/midi/MidiControllerEditorPanel.h>
#include <ui/midi/MidiSysexEditorPanel.h>

#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>

namespace quorvelle_app_test
{
    /** A strip that shows its clip across the whole lane, without header, takes or loop
        handles, and lays its note editor over itself.
    */
    class TestMidiStrip  : public juce::Component,
                           public MidiEditingStrip
    {
    public:
        // The clip is held by reference and must outlive the strip. Setting a size in here before
        // the last panel exists would reach the layout, which dereferences all four panels
        // unchecked.
        TestMidiStrip (quorvelle_engine::MidiClip& c, quorvelle_engine::SelectionManager& sm)
            : clip (c)
        {
            noteEditor = std::make_unique<MidiNoteEditorPanel> (MidiToolStatus::getInstance(), *this, sm);
            addAndMakeVisible (*noteEditor);
            velocityEditor = std::make_unique<MidiVelocityEditorPanel> (MidiToolStatus::getInstance(), *this, sm);
            // Added without being shown, as are the two lanes below, so the note editor has the
            // full height until a lane is made visible.
            addChildComponent (*velocityEditor);
            controllerEditor = std::make_unique<MidiControllerEditorPanel> (MidiToolStatus::getInstance(), *this, sm);
            addChildComponent (*controllerEditor);
            sysexEditor = std::make_unique<MidiSysexEditorPanel> (MidiToolStatus::getInstance(), *this, sm);
            addChildComponent (*sysexEditor);
        }

        ~TestMidiStrip() override
        {
            // The panels were built with a reference to this strip and can reach the selection
            // through it, so they go first and the selection last.
            sysexEditor.reset();
            controllerEditor.reset();
            velocityEditor.reset();
            noteEditor.reset();
            selected.reset();
        }

        juce::Component& getStripComponent() override                      { return *this; }
        quorvelle_engine::MidiClip& getMidiClip() const override            { return clip; }

        juce::Range<double> getVisibleTimeRange() const override
        {
            // Nothing is cached, so a scroll or zoom counts from the next call. juce::Range turns
            // a right edge before the left one into an empty range.
            auto& vs = clip.edit.getViewState();
            return { vs.viewLeft.get(), vs.viewRight.get() };
        }

        double getItemStartTime() const override                            { return clip.getStartTime(); }

        // Makes the selection on first use and returns the same object until the strip is
        // destroyed.
        quorvelle_engine::SelectedMidiEvents& ensureSelectedEvents() override
        {
            if (selected == nullptr)
                selected = std::make_unique<quorvelle_engine::SelectedMidiEvents> (clip);

            return *selected;
        }

        // Null until ensureSelectedEvents() has run; asking here never creates the selection.
        quorvelle_engine::SelectedMidiEvents* getSelectedEventsIfMade() const override   { return selected.get(); }
        quorvelle_engine::EditViewState* getViewState() const override      { return &clip.edit.getViewState(); }
        TrackComponent* getTrackRow() const override                        { return findParentComponentOfClass<TrackComponent>(); }
        bool isShowingEditors() const override                              { return true; }
        juce::Component* getHeaderBar() const override                      { return nullptr; }
        /** The note editor over the strip, less the share of the open lane. */
        void layOutEditorPanels() override
        {
            auto& vs = clip.edit.getViewState();
            // The velocity lane's height wins if several lanes are visible. With
            // midiVelocityHeight at 0.2 and a strip 600 high, the note editor gets 480 and the
            // lane 120.
            const auto share = velocityEditor->isVisible() ? 1.0 - vs.midiVelocityHeight.get()
                             : (controllerEditor->isVisible() || sysexEditor->isVisible()) ? 1.0 - vs.midiControllerHeight.get() : 1.0;
            const auto noteHeight = juce::roundToInt (share * getHeight());
            noteEditor->setBounds (0, 0, getWidth(), noteHeight);
            // The lanes share one rectangle and take what the rounded note height leaves, so there
            // is no gap or overlap; with none open its height is 0.
            velocityEditor->setBounds (0, noteHeight, getWidth(), getHeight() - noteHeight);
            controllerEditor->setBounds (0, noteHeight, getWidth(), getHeight() - noteHeight);
            sysexEditor->setBounds (0, noteHeight, getWidth(), getHeight() - noteHeight);
        }
        int findLoopBoundaryAt (int) const override                         { return -1; }
        void dragLoopBoundary (LoopDrag&, int, juce::ModifierKeys) override {}
        void resized() override                                             { layOutEditorPanels(); }

        quorvelle_engine::MidiClip& clip;
        std::unique_ptr<quorvelle_engine::SelectedMidiEvents> selected;
        std::unique_ptr<MidiNoteEditorPanel> noteEditor;
        std::unique_ptr<MidiVelocityEditorPanel> velocityEditor;
        std::unique_ptr<MidiControllerEditorPanel> controllerEditor;
        std::unique_ptr<MidiSysexEditorPanel> sysexEditor;
    };

}
