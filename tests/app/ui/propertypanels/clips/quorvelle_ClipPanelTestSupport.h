#pragma once

// What the clip panel tests share: an edit with audio tracks and a selection manager,
// clips made from CLIP trees, and the reads and writes the panels' rows make.

#include "../../../quorvelle_AppTestSupport.h"
#include "../quorvelle_PanelTestSupport.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"

#include <ui/propertypanels/clips/ClipPropertyPanelBase.h>

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_app_test
{
    class ClipPanelTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            edit = quorvelle_engine::Edit::createNewEdit();
            manager = std::make_unique<quorvelle_engine::SelectionManager>();
            manager->editViewState = &edit->getViewState();

            for (int i = 0; i < 2; ++i)
                tracks.add (edit->insertNewAudioTrack ({}, nullptr));

            edit->getUndoManager().clearUndoHistory();
        }

        void TearDown() override
        {
            manager.reset();
            tracks.clear();
            edit.reset();
            LookAndFeelTest::TearDown();
        }

        /** A clip of the kind ("wave", "midi", "step", ...) made from a CLIP tree on the track. */
        template <typename ClipType = quorvelle_engine::Clip>
        ClipType* addClip (quorvelle_engine::Track& track, const char* type, double start, double length,
                           double offset = 0.0)
        {
            juce::ValueTree v (ModelIds::CLIP);
            v.setProperty (ModelIds::type, type, nullptr);
            v.setProperty (ModelIds::name, juce::String (type) + " clip", nullptr);
            v.setProperty (ModelIds::start, start, nullptr);
            v.setProperty (ModelIds::length, length, nullptr);
            v.setProperty (ModelIds::offset, offset, nullptr);
            v.setProperty (ModelIds::id, edit->createNewItemID().toString(), nullptr);
            track.state.appendChild (v, nullptr);

            // What the new clip wrote while it set itself up is no step of the tests.
            edit->getUndoManager().clearUndoHistory();

            if (auto* ct = dynamic_cast<quorvelle_engine::ClipTrack*> (&track))
                for (auto* c : ct->getClips())
                    if (c->state == v)
                        return dynamic_cast<ClipType*> (c);

            ADD_FAILURE() << "no clip was made of type " << type;
            return nullptr;
        }

        SelectableClassWithPropertyPanel& panelOf (const quorvelle_engine::SelectableList& s)
        {
            auto* c = dynamic_cast<SelectableClassWithPropertyPanel*> (quorvelle_engine::SelectableClass::findClassFor (s.getFirst()));
            EXPECT_NE (c, nullptr);
            return *c;
        }

        void set (const quorvelle_engine::SelectableList& s, const char* id, const juce::var& value = true)
        {
            panelOf (s).setProperty (writeRequest (s, id, value, edit.get()));
        }

        juce::var get (const quorvelle_engine::SelectableList& s, const char* id)
        {
            return panelOf (s).getProperty (readRequest (s, id, edit.get()));
        }

        /** The ids of the set's rows, in order, with their grid places "id@x,y,w". */
        static juce::StringArray describeRows (const UIPropertySet& set)   { return quorvelle_app_test::describeRows (set); }

        static bool hasRow (const UIPropertySet& set, const char* id)
        {
            for (auto* row : set.rows)
                if (row->propertyID == PropertyID (id))
                    return true;

            return false;
        }

        static PropertyComp* findRow (const UIPropertySet& set, const char* id)
        {
            for (auto* row : set.rows)
                if (row->propertyID == PropertyID (id))
                    return row;

            return nullptr;
        }

        /** Waits for a bubble of the text (bubbles are posted to the message loop). */
        bool bubbleShown (const juce::String& text)
        {
            return quorvelle_test::pumpUntil ([&]
            {
                for (const auto& b : responder.bubbles)
                    if (b.text == text)
                        return true;

                return false;
            });
        }

        void newTransaction()   { edit->getUndoManager().beginNewTransaction(); }
        bool undo()             { return edit->getUndoManager().undo(); }

        std::unique_ptr<quorvelle_engine::Edit> edit;
        std::unique_ptr<quorvelle_engine::SelectionManager> manager;
        juce::Array<quorvelle_engine::AudioTrack*> tracks;
    };
}
