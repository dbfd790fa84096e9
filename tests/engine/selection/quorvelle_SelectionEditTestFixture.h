// A fixture for tests of edit operations that act on a selection: an edit, a selection
// manager on it, and audio tracks made on demand.
#pragma once

#include <tests/support/quorvelle_TestSupport.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

namespace quorvelle_test
{

/** An edit with `selection` set on it and no bubble errors left from earlier tests. */
class SelectionEditTest  : public EditTest
{
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        TestCallouts::get().bubbleErrors.clear();
        selection.editViewState = &edit->getViewState();
        selection.edit = edit.get();
    }

    void TearDown() override
    {
        selection.deselectAll();
        selection.editViewState = nullptr;
        EditTest::TearDown();
    }

    /** The edit's audio track at index, appending audio tracks until there is one. */
    quorvelle_engine::AudioTrack& audioTrack (int index)
    {
        using quorvelle_engine::AudioTrack;

        while (edit->getTracksOfType<AudioTrack>().size() <= index)
            edit->findOrAppendAudioTrack (edit->getAllTracks (true).size());

        return *edit->getTracksOfType<AudioTrack>()[index];
    }

    quorvelle_engine::SelectionManager selection;
};

} // namespace quorvelle_test
