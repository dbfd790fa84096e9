#pragma once

// The fixture of the track list tests: a project, an edit of it with the look-and-feels
// made, a selection manager and the track list laid out at a given size, and synthesized
// mouse events on components without a window.

#include "../quorvelle_LookAndFeelTestSupport.h"
#include "quorvelle_TestEdits.h"

#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackItemHolder.h>
#include <ui/edit/MuteSoloComponent.h>
#include <ui/edit/InputDeviceComponent.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

namespace quorvelle_app_test
{
    /** A drag that ends on the target, as the framework delivers it: entering, one move
        and the drop, all with the same details.
    */
    inline void dragInAndDrop (juce::DragAndDropTarget& target, const juce::DragAndDropTarget::SourceDetails& details)
    {
        target.itemDragEnter (details);
        target.itemDragMove (details);
        target.itemDropped (details);
    }

    inline juce::MouseEvent mouseEventOn (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {},
                                          int numClicks = 1, juce::Point<float> downAt = { -1.0f, -1.0f })
    {
        const auto down = downAt.x < 0 ? p : downAt;
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), numClicks, false };
    }

    /** A press and a release at the same point; as on screen, no release reaches a
        component that its press deleted.
    */
    inline void clickOn (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        juce::Component::SafePointer<juce::Component> target (&c);
        juce::ModifierKeys::currentModifiers = mods;
        c.mouseDown (mouseEventOn (c, p, mods));
        juce::ModifierKeys::currentModifiers = mods.withoutMouseButtons();

        if (target != nullptr)
            c.mouseUp (mouseEventOn (c, p, mods));

        juce::ModifierKeys::currentModifiers = {};
    }

    class TrackListTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            manager = quorvelle_engine::ProjectManager::getInstance();
            manager->loadList();
            project = createListedProject (*manager, temp.folder, "Songs");
            ASSERT_NE (project, nullptr);
        }

        void TearDown() override
        {
            list.reset();
            selection.reset();
            edit.reset();
            project = nullptr;
            manager->loadList();
            juce::ModifierKeys::currentModifiers = {};
            LookAndFeelTest::TearDown();
        }

        /** An edit of the project with this many audio tracks (and whatever fixed tracks a
            new edit has), a list of the given size over it and the view from 0 to 20 s.
        */
        void makeEdit (int numAudioTracks, int width = 1000, int height = 600)
        {
            edit = quorvelle_engine::Edit::createNewEdit (project->createNewEdit()->getID());
            auto audio = edit->getTracksOfType<quorvelle_engine::AudioTrack>();

            for (int i = audio.size(); --i >= numAudioTracks;)
                edit->deleteTrack (audio[i]);

            edit->ensureNumberOfAudioTracks (numAudioTracks);
            edit->getViewState().setVisibleTimeRange (false, 0.0, 20.0);
            edit->getUndoManager().clearUndoHistory();
            selection = std::make_unique<quorvelle_engine::SelectionManager>();
            list = std::make_unique<TrackComponentHolder> (*edit, edit->getViewState(), *selection);
            list->setBounds (0, 0, width, height);
        }

        juce::Array<quorvelle_engine::AudioTrack*> audioTracks() const
        {
            return edit->getTracksOfType<quorvelle_engine::AudioTrack>();
        }

        TrackComponent& rowOf (quorvelle_engine::Track& t)
        {
            auto* row = list->getRowFor (&t);
            EXPECT_NE (row, nullptr);
            return *row;
        }

        /** Ends the undo transaction so that the next change is an undo step of its own. */
        void newTransaction()   { edit->getUndoManager().beginNewTransaction(); }

        quorvelle_engine::ProjectManager* manager = nullptr;
        quorvelle_engine::Project::Ptr project;
        std::unique_ptr<quorvelle_engine::Edit> edit;
        std::unique_ptr<quorvelle_engine::SelectionManager> selection;
        std::unique_ptr<TrackComponentHolder> list;
    };
}
