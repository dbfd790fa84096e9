// New clips dropped on the track list: a plain new clip makes a clip of a kind the
// track takes (asked when it takes several) at the drop time; edits dropped as clips
// are made once the drop has finished, end to end, with the tempo question for an edit
// without clips, and edits of another project, empty edits and an edit's own clip
// refused in one bubble; a clip preset dropped on a lane pastes its clip at the drop
// time in one undo step, and a damaged one places nothing.

#include "quorvelle_TrackListTestSupport.h"
#include "../../quorvelle_EditTabTestSupport.h"

#include <ui/edit/NewClipsCallback.h>
#include <ui/edit/NewItemGenerators.h>
#include <ui/propertypanels/clips/StepClipPropertyPanel.h>
#include <projects/PresetDetailsDialog.h>
#include <projects/PresetLibrary.h>

#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_EditClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/clips/quorvelle_StepClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/utilities/quorvelle_ReferenceCountedValueTree.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;

namespace
{
    juce::var newClipDrag (std::initializer_list<ProjectItemID> ids = {})
    {
        auto* drag = new NewClipDrag();

        for (auto id : ids)
            drag->itemIDs.add (id);

        return juce::var (drag);
    }

    void clearClips (ClipTrack& t)
    {
        for (auto* c : juce::Array<Clip*> (t.getClips()))
            c->removeFromParent();
    }

    /** An edit item of the project whose file holds an edit at the tempo, with one
        3-second marker so that it has a length.
    */
    ProjectItem::Ptr createSourceEdit (Project& project, double bpm)
    {
        auto item = project.createNewEdit();
        auto e = Edit::createNewEdit (item->getID());
        e->getTempoSequence().getTempo (0)->set (0, bpm, 0.0f, false);
        EXPECT_TRUE (e->writeToFile (item->getSourceFile()));
        item->setLength (8.0);
        return item;
    }
}

class NewClipDropTest  : public TrackListTest
{
protected:
    /** Enters, moves and drops the description on the lane at x. */
    void dropOn (TrackItemHolder& lane, const juce::var& description, int x)
    {
        juce::DragAndDropTarget::SourceDetails d (description, &source, { x, 5 });
        ASSERT_TRUE (lane.isInterestedInDragSource (d));
        dragInAndDrop (lane, d);
    }

    juce::StringArray bubbleTexts()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return responder.getBubbleTexts();
    }

    juce::Component source;
};

TEST_F (NewClipDropTest, APlainNewClipBecomesAClipOfTheKindTheTrackTakesAtTheDropTime)
{
    makeEdit (1);
    auto& view = edit->getViewState();
    view.snapToTimecode = false;
    UserSettings::getInstance().setValue ("fitClipsToRegion", false);
    struct Restore { ~Restore() { UserSettings::getInstance().setValue ("fitClipsToRegion", true); } } restore;

    auto* audio = audioTracks()[0];
    auto& lane = rowOf (*audio).getTrackItemHolder();
    const double dropTime = 250 * 20.0 / lane.getWidth();

    struct Case { const char* menuAnswer; TrackItem::Type made; };
    const Case cases[] =
    {
        { "Insert new MIDI Clip",  TrackItem::Type::midi },
        { "Insert new Step Clip",  TrackItem::Type::step },
        { "Insert new Audio Clip", TrackItem::Type::wave },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.menuAnswer);
        clearClips (*audio);
        ASSERT_EQ (audio->getClips().size(), 0);
        responder.menuTextAnswers.push_back (c.menuAnswer);
        dropOn (lane, newClipDrag(), 250);

        ASSERT_EQ (audio->getClips().size(), 1);
        auto* clip = audio->getClips()[0];
        EXPECT_EQ (clip->type, c.made);
        EXPECT_NEAR (clip->getStartTime(), dropTime, 1.0e-6);
        EXPECT_GT (clip->getLength(), 0.0);
        EXPECT_TRUE (lane.getDragTarget().getDropPreviewItems().isEmpty());
    }

    // Dismissing the menu makes nothing.
    clearClips (*audio);
    responder.menuAnswers.push_back (0);
    dropOn (lane, newClipDrag(), 250);
    EXPECT_EQ (audio->getClips().size(), 0);

    // While the drag is over the lane its preview has the length the clip would get.
    juce::DragAndDropTarget::SourceDetails over (newClipDrag(), &source, { 300, 5 });
    lane.itemDragEnter (over);
    ASSERT_EQ (lane.getDragTarget().getDropPreviewItems().size(), 1);
    const auto expected = TrackDragTarget::getNewClipTimeRange (view, 0, lane.xToTime (300));
    EXPECT_NEAR (lane.getDragTarget().getDropPreviewItems()[0]->length, expected.getLength(), 1.0e-9);
    EXPECT_GT (expected.getLength(), 0.0);
    lane.itemDragExit (over);

    // Folder and automation tracks take no new clips.
    auto* folder = edit->insertNewFolderTrack (TrackPlacement(), nullptr, false);
    ASSERT_NE (folder, nullptr);
    list->resized();
    juce::DragAndDropTarget::SourceDetails onFolder (newClipDrag(), &source, { 300, 5 });
    EXPECT_FALSE (rowOf (*folder).getTrackItemHolder().isInterestedInDragSource (onFolder));
}

TEST_F (NewClipDropTest, APlainNewClipOnAMarkerTrackIsAMarkerOfTheTracksKind)
{
    makeEdit (1);
    edit->getViewState().snapToTimecode = false;
    list->resized();

    // The marker track of both kinds, shown in marker mode 0.
    MarkerTrack* track = nullptr;

    for (auto* m : edit->getTracksOfType<MarkerTrack>())
        if (m->type == Track::markerTrack)
            track = m;

    ASSERT_NE (track, nullptr);
    edit->getViewState().markerMode = 0;
    list->resized();
    ASSERT_NE (list->getRowFor (track), nullptr);
    auto& lane = rowOf (*track).getTrackItemHolder();

    // A marker track of both kinds asks which; the absolute kind syncs to timecode.
    struct Case { const char* menuAnswer; Clip::SyncType sync; };
    const Case cases[] = { { "Add bars and beats marker", Clip::syncBarsBeats }, { "Add absolute timecode marker", Clip::syncAbsolute } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.menuAnswer);
        const auto before = track->getClips();

        responder.menuTextAnswers.push_back (c.menuAnswer);

        dropOn (lane, newClipDrag(), 200);
        ASSERT_EQ (track->getClips().size(), before.size() + 1);

        // The new marker stands among the others in order of start: the one not there before.
        Clip* made = nullptr;

        for (auto* clip : track->getClips())
            if (! before.contains (clip))
                made = clip;

        ASSERT_NE (made, nullptr);
        EXPECT_EQ (made->type, TrackItem::Type::marker);
        EXPECT_EQ (made->getSyncType(), c.sync);
    }
}

TEST_F (NewClipDropTest, EditsDroppedAsClipsAreMadeAfterTheDropEndToEndWithTheTempoQuestion)
{
    makeEdit (1);
    edit->getViewState().snapToTimecode = false;
    edit->getTempoSequence().getTempo (0)->set (0, 120.0, 0.0f, false);
    auto* audio = audioTracks()[0];
    auto& lane = rowOf (*audio).getTrackItemHolder();

    auto first = createSourceEdit (*project, 90.0);
    auto second = createSourceEdit (*project, 140.0);
    auto drag = newClipDrag ({ first->getID() });

    // The drop posts the work: nothing is made inside the drop call.
    responder.okCancelAnswers.push_back (true);     // "Match Tempo?"
    dropOn (lane, drag, 200);
    EXPECT_EQ (audio->getClips().size(), 0);
    ASSERT_TRUE (pumpUntil ([&] { return audio->getClips().size() == 1; }, 3000));

    auto* clip = dynamic_cast<EditClip*> (audio->getClips()[0]);
    ASSERT_NE (clip, nullptr);
    EXPECT_EQ (clip->sourceId.get(), first->getID());
    EXPECT_DOUBLE_EQ (edit->getTempoSequence().getTempo (0)->getBpm(), 90.0) << "the edit took its source's tempo";

    // Dropped at 200 px at 120 bpm, the clip keeps its beat when the tempo becomes 90.
    EXPECT_NEAR (clip->getStartTime(), 200 * 20.0 / lane.getWidth() * 120.0 / 90.0, 1.0e-6);
    EXPECT_NEAR (clip->getLength(), 8.0, 1.0e-6);

    // Once the edit has a clip the question is not asked again.
    const auto asked = responder.okCancelAnswers.size();
    dropOn (lane, newClipDrag ({ second->getID() }), 600);
    ASSERT_TRUE (pumpUntil ([&] { return audio->getClips().size() == 2; }, 3000));
    EXPECT_EQ (responder.okCancelAnswers.size(), asked);
    EXPECT_DOUBLE_EQ (edit->getTempoSequence().getTempo (0)->getBpm(), 90.0);

    // Records made together follow each other end to end.
    clearClips (*audio);
    auto callback = std::make_unique<NewClipsCallback> (*audio);

    for (auto& [item, start, end] : { std::tuple { first, 1.0, 9.0 }, std::tuple { second, 9.0, 17.0 } })
    {
        auto* info = callback->clips.add (new NewClipInfo());
        info->type = (int) TrackItem::Type::edit;
        info->name = NewClipInfo::getNameForType (info->type);
        info->source = item->getID();
        info->startTime = start;
        info->endTime = end;
    }

    responder.okCancelAnswers.push_back (false);    // keep the tempo
    callback->messageCallback();
    ASSERT_EQ (audio->getClips().size(), 2);
    EXPECT_EQ (audio->getClips()[0]->getName(), "New Edit Clip");
    EXPECT_NEAR (audio->getClips()[0]->getEndTime(), audio->getClips()[1]->getStartTime(), 1.0e-6);
    EXPECT_DOUBLE_EQ (edit->getTempoSequence().getTempo (0)->getBpm(), 90.0);
}

TEST_F (NewClipDropTest, EditsOfAnotherProjectEmptyEditsAndTheEditItselfAreRefusedInOneBubble)
{
    makeEdit (1);
    auto* audio = audioTracks()[0];
    auto other = createListedProject (*manager, temp.folder, "Other");
    ASSERT_NE (other, nullptr);
    auto foreign = createSourceEdit (*other, 120.0);
    auto good = createSourceEdit (*project, 120.0);

    struct Case { const char* name; ProjectItemID source; double start, end; bool made; const char* bubble; };
    const Case cases[] =
    {
        { "another project", foreign->getID(), 0.0, 8.0, false, "You can only create Edit clips from Edits in the same project" },
        { "an empty edit", good->getID(), 4.0, 4.0, false, "The source Edit was empty" },
        { "the edit itself", edit->getProjectItemID(), 0.0, 8.0, false, "An Edit can't hold an Edit clip that plays itself" },
        { "an edit of the project", good->getID(), 0.0, 8.0, true, nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        clearClips (*audio);
        responder.bubbles.clear();

        NewClipsCallback callback (*audio);
        auto* info = callback.clips.add (new NewClipInfo());
        info->type = (int) TrackItem::Type::edit;
        info->source = c.source;
        info->startTime = c.start;
        info->endTime = c.end;
        callback.messageCallback();

        EXPECT_EQ (audio->getClips().size(), c.made ? 1 : 0);
        const auto bubbles = bubbleTexts().joinIntoString ("|");

        if (c.bubble == nullptr)
            EXPECT_FALSE (bubbles.contains ("Failed to create Edit clip")) << bubbles;
        else
            EXPECT_TRUE (bubbles.contains (juce::String ("Failed to create Edit clip\n\n") + c.bubble)) << bubbles;
    }

    // Two refusals of different kinds share one bubble; the good record is still made.
    clearClips (*audio);
    responder.bubbles.clear();
    NewClipsCallback callback (*audio);

    for (auto& [source, start, end] : { std::tuple { foreign->getID(), 0.0, 8.0 }, std::tuple { good->getID(), 2.0, 2.0 },
                                        std::tuple { good->getID(), 10.0, 18.0 } })
    {
        auto* info = callback.clips.add (new NewClipInfo());
        info->type = (int) TrackItem::Type::edit;
        info->source = source;
        info->startTime = start;
        info->endTime = end;
    }

    callback.messageCallback();
    EXPECT_EQ (audio->getClips().size(), 1);
    EXPECT_TRUE (bubbleTexts().contains ("Failed to create Edit clip\n\nYou can only create Edit clips from Edits in the same project"
                                         "\n\nThe source Edit was empty"));

    // A track deleted before the message arrives makes it do nothing.
    NewClipsCallback late (*audio);
    auto* info = late.clips.add (new NewClipInfo());
    info->type = (int) TrackItem::Type::edit;
    info->source = good->getID();
    info->startTime = 20.0;
    info->endTime = 28.0;
    list.reset();
    edit->deleteTrack (audio);
    late.messageCallback();
    EXPECT_EQ (late.track.get(), nullptr);
}

//==============================================================================
// With the application's windows: the source edit open in a tab of its own window.
#include "../../quorvelle_InProcessAppSupport.h"
#include <ui/edit/StripWindow.h>
#include <ui/mainwindow/ProjectTab.h>
#include <ui/edit/TrackComponentHolder.h>
#include <quorvelle_engine/model/export/quorvelle_RenderOptions.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

namespace
{
    class NewClipDropScreenTest  : public InProcessAppTest
    {
    protected:
        void SetUp() override
        {
            InProcessAppTest::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            auto& project = *inProcess.projects.project;
            auto targetItem = createEditItem (project, "target");
            sourceItem = createEditItem (project, "source");
            ASSERT_NE (targetItem, nullptr);
            ASSERT_NE (sourceItem, nullptr);

            target = inProcess.openEditInNewWindow (targetItem, { 20, 20, 1000, 700 });
            source = inProcess.openEditInNewWindow (sourceItem, { 200, 200, 1000, 700 });
            ASSERT_NE (target, nullptr);
            ASSERT_NE (source, nullptr);
            target->getEdit()->getViewState().snapToTimecode = false;
            source->getEdit()->ensureNumberOfAudioTracks (3);
        }

        AudioTrack* targetTrack() const     { return target->getEdit()->getTracksOfType<AudioTrack>().getFirst(); }

        /** A callback for one edit clip of the source from 1 s to 9 s on the target's first track. */
        std::unique_ptr<NewClipsCallback> makeCallback()
        {
            auto callback = std::make_unique<NewClipsCallback> (*targetTrack());
            auto* info = callback->clips.add (new NewClipInfo());
            info->type = (int) TrackItem::Type::edit;
            info->name = NewClipInfo::getNameForType (info->type);
            info->source = sourceItem->getID();
            info->startTime = 1.0;
            info->endTime = 9.0;
            return callback;
        }

        ProjectItem::Ptr sourceItem;
        juce::Component::SafePointer<EditTab> target, source;
    };
}

TEST_F (NewClipDropScreenTest, TheSourcesSelectedTracksAreOfferedAndTheClipPlaysOnlyThoseWhenAsked)
{
    auto* sm = source->getSelectionManager();
    ASSERT_NE (sm, nullptr);
    const auto sourceTracks = source->getEdit()->getTracksOfType<AudioTrack>();
    ASSERT_GE (sourceTracks.size(), 3);
    sm->select (sourceTracks[2], false);
    sm->select (sourceTracks[0], true);

    struct Case { const char* name; int menuAnswer; bool made; bool onlySelected; };
    const Case cases[] =
    {
        { "dismissed",                    0, false, false },
        { "all tracks",                   1, true,  false },
        { "only the selected tracks",     2, true,  true  },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (auto* clip : juce::Array<Clip*> (targetTrack()->getClips()))
            clip->removeFromParent();

        responder.menusShown.clear();
        responder.menuAnswers.push_back (c.menuAnswer);
        responder.okCancelAnswers.push_back (false);    // "Save Source Edit?" when asked: not now
        auto callback = makeCallback();
        callback->messageCallback();
        responder.okCancelAnswers.clear();

        ASSERT_EQ (responder.menusShown.size(), 1u);
        EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Enable all tracks", "Enable only selected tracks" }));

        // The record took the source tab's selected audio tracks, in selection order.
        ASSERT_EQ (callback->clips[0]->selectedTracks.size(), 2);
        EXPECT_EQ (callback->clips[0]->selectedTracks[0], sourceTracks[2]->itemID);
        EXPECT_EQ (callback->clips[0]->selectedTracks[1], sourceTracks[0]->itemID);

        ASSERT_EQ (targetTrack()->getClips().size(), c.made ? 1 : 0);

        if (! c.made)
            continue;

        auto* clip = dynamic_cast<EditClip*> (targetTrack()->getClips()[0]);
        ASSERT_NE (clip, nullptr);
        EXPECT_NEAR (clip->getStartTime(), 1.0, 1.0e-9);
        ASSERT_NE (clip->getRenderOptions(), nullptr);
        const auto tracksText = clip->getRenderOptions()->tracksText.get();

        if (c.onlySelected)
        {
            EXPECT_TRUE (tracksText.contains (sourceTracks[0]->itemID.toString())) << tracksText;
            EXPECT_TRUE (tracksText.contains (sourceTracks[2]->itemID.toString())) << tracksText;
            EXPECT_FALSE (tracksText.contains (sourceTracks[1]->itemID.toString())) << tracksText;
        }
        else
        {
            EXPECT_FALSE (tracksText.contains (sourceTracks[1]->itemID.toString())
                           && ! tracksText.contains (sourceTracks[0]->itemID.toString()))
                << "all tracks stay enabled: " << tracksText;
        }
    }
}

TEST_F (NewClipDropScreenTest, ASourceWithoutASavedRecordIsOfferedASaveThatNeverStopsTheClip)
{
    // The source has changes and its record holds no length yet: the callback asks.
    auto* record = source->getEdit()->getXmlEdit();
    ASSERT_NE (record, nullptr);
    record->length = 0.0;
    const auto file = sourceItem->getSourceFile();
    const auto before = file.getLastModificationTime();
    juce::Thread::sleep (1100);     // file times are kept to the second

    for (bool save : { false, true })
    {
        SCOPED_TRACE (save ? "saved" : "not saved");

        for (auto* clip : juce::Array<Clip*> (targetTrack()->getClips()))
            clip->removeFromParent();

        responder.okCancelAnswers.push_back (save);
        auto callback = makeCallback();
        callback->messageCallback();

        EXPECT_TRUE (responder.okCancelAnswers.empty()) << "the save question was not asked";
        EXPECT_EQ (targetTrack()->getClips().size(), 1);
        EXPECT_EQ (file.getLastModificationTime() != before, save);
        record->length = 0.0;
    }
}

TEST_F (NewClipDropScreenTest, ADraggedEditTabCarriesItsEditForTheTracksOfAnotherWindow)
{
    auto& content = source->getContent();
    const int index = content.getTabs().indexOf (source.getComponent());
    ASSERT_GE (index, 0);
    const juce::var description (content.createTabDragInfo (index).get());
    auto* drag = getNewClipDrag (description);
    ASSERT_NE (drag, nullptr);
    ASSERT_EQ (drag->itemIDs.size(), 1);
    EXPECT_EQ (drag->itemIDs[0], sourceItem->getID());

    // The projects tab belongs to its window and is not dragged.
    int projectTabs = 0;

    for (int i = 0; i < content.getTabs().size(); ++i)
        if (dynamic_cast<ProjectTab*> (content.getTabs()[i]) != nullptr)
        {
            ++projectTabs;
            EXPECT_EQ (content.createTabDragInfo (i), nullptr);
        }

    EXPECT_EQ (projectTabs, 1);

    // The other window's lanes take it.
    auto* list = dynamic_cast<TrackComponentHolder*> (target->getStripWindow()->getTrackList());
    ASSERT_NE (list, nullptr);
    auto* row = list->getRowFor (targetTrack());
    ASSERT_NE (row, nullptr);
    juce::DragAndDropTarget::SourceDetails d (description, nullptr, { 100, 5 });
    EXPECT_TRUE (row->getTrackItemHolder().isInterestedInDragSource (d));
    row->getTrackItemHolder().itemDragEnter (d);
    ASSERT_EQ (row->getTrackItemHolder().getDragTarget().getDropPreviewItems().size(), 1);
    EXPECT_EQ (row->getTrackItemHolder().getDragTarget().getDropPreviewItems()[0]->type, (int) TrackItem::Type::edit);
    row->getTrackItemHolder().itemDragExit (d);
}

TEST_F (NewClipDropTest, AClipPresetDroppedOnALanePastesItsClipAtTheDropTimeInOneUndoStep)
{
    // The preset library of a home of this test's own.
    auto config = temp.folder.getChildFile ("config");
    ASSERT_TRUE (config.createDirectory());
    quorvelle_test::ScopedEnvironmentVariable configHome ("XDG_CONFIG_HOME", config.getFullPathName());
    juce::SharedResourcePointer<PresetLibrary> library;
    ASSERT_TRUE (pumpUntil ([&] { return library->state.isValid(); }, 10000));

    makeEdit (2);
    auto& view = edit->getViewState();
    view.snapToTimecode = false;
    const auto tracks = audioTracks();

    // A step clip 3 s long with a pattern of its own, saved as a preset (with its
    // patterns) as its properties panel saves it.
    auto* made = insertClipAtNewPosition (*tracks[0], view, TrackItem::Type::step, nullptr);
    auto* step = dynamic_cast<StepClip*> (made);
    ASSERT_NE (step, nullptr);
    step->setPosition (0.0, 3.0, 0.0);
    step->setName ("Groove");
    const auto patterns = step->state.getChildWithName (ModelIds::PATTERNS).createXml();
    ASSERT_NE (patterns, nullptr);

    responder.dialogAnswers.push_back ([] (juce::Component& c)
    {
        dynamic_cast<PresetDetailsDialog&> (c).nameEditor.setText ("Groove preset");
        return 1;
    });
    const int before = library->state.getNumChildren();
    StepClipSelectableClass::saveStepClipPreset (2, step);
    ASSERT_EQ (library->state.getNumChildren(), before + 1);
    const auto preset = library->state.getChildWithProperty (ModelIds::name, "Groove preset");
    ASSERT_TRUE (preset.isValid());
    clearClips (*tracks[0]);
    edit->getUndoManager().clearUndoHistory();

    // Dragged over the second track's lane, it shows as a 3-second step clip; dropped, the
    // clip is there at the drop time with the preset's patterns.
    auto& lane = rowOf (*tracks[1]).getTrackItemHolder();
    const juce::DragAndDropTarget::SourceDetails d (juce::var (new ReferenceCountedValueTree (preset)), &source, { 250, 5 });
    ASSERT_TRUE (lane.isInterestedInDragSource (d));
    lane.itemDragEnter (d);
    ASSERT_EQ (lane.getDragTarget().getDropPreviewItems().size(), 1);
    EXPECT_EQ (lane.getDragTarget().getDropPreviewItems()[0]->type, (int) TrackItem::Type::step);
    EXPECT_NEAR (lane.getDragTarget().getDropPreviewItems()[0]->length, 3.0, 1.0e-9);
    lane.itemDragMove (d);
    lane.itemDropped (d);

    ASSERT_EQ (tracks[1]->getClips().size(), 1);
    EXPECT_EQ (tracks[0]->getClips().size(), 0);
    auto* pasted = dynamic_cast<StepClip*> (tracks[1]->getClips()[0]);
    ASSERT_NE (pasted, nullptr);
    EXPECT_NEAR (pasted->getStartTime(), lane.xToTime (250), 1.0e-6);
    EXPECT_NEAR (pasted->getLength(), 3.0, 1.0e-6);
    EXPECT_EQ (pasted->getName(), "Groove");
    const auto pastedPatterns = pasted->state.getChildWithName (ModelIds::PATTERNS).createXml();
    ASSERT_NE (pastedPatterns, nullptr);
    EXPECT_TRUE (pastedPatterns->isEquivalentTo (patterns.get(), true));
    EXPECT_TRUE (lane.getDragTarget().getDropPreviewItems().isEmpty());

    edit->getUndoManager().undo();
    EXPECT_EQ (tracks[1]->getClips().size(), 0);

    // Below the tracks it goes on a new track; on a folder track nothing is placed.
    const juce::DragAndDropTarget::SourceDetails below (juce::var (new ReferenceCountedValueTree (preset)), &source,
                                                        { 250, list->getHeight() - 5 });
    ASSERT_TRUE (list->isInterestedInDragSource (below));
    dragInAndDrop (*list, below);
    ASSERT_EQ (audioTracks().size(), 3);
    EXPECT_EQ (audioTracks()[2]->getClips().size(), 1);

    auto* folder = edit->insertNewFolderTrack (TrackPlacement(), nullptr, false);
    ASSERT_NE (folder, nullptr);
    list->resized();
    const int clipsBefore = [&] { int n = 0; for (auto* t : audioTracks()) n += t->getClips().size(); return n; }();
    dragInAndDrop (rowOf (*folder).getTrackItemHolder(), d);
    int clipsAfter = 0;

    for (auto* t : audioTracks())
        clipsAfter += t->getClips().size();

    EXPECT_EQ (clipsAfter, clipsBefore);

    // A preset whose clip cannot be read (a byte count its text cannot hold, or bytes that
    // are no tree) shows nothing and places nothing.
    for (const char* damaged : { "2000000000.AAAA", "12.AAAAAAAAAAAAAAAA", "-5.AAAA", "garbage" })
    {
        SCOPED_TRACE (damaged);
        auto broken = preset.createCopy();
        broken.getChildWithName (ModelIds::CLIP).setProperty (ModelIds::state, damaged, nullptr);
        const juce::DragAndDropTarget::SourceDetails bad (juce::var (new ReferenceCountedValueTree (broken)), &source, { 250, 5 });
        dragInAndDrop (lane, bad);
        EXPECT_EQ (tracks[1]->getClips().size(), 0);
    }
}
