// Track items inside a real edit tab: a clip whose file is missing has its strip, whose
// pop-up click opens the tab's edit operations, and goes with its strip when deleted
// (undo brings both back); the marker's sync toggle; the double-click on a strip's bar
// that grows its track; the audition a double-click starts, and what ends it.
#include "quorvelle_TrackItemTestSupport.h"
#include "../../../quorvelle_EditTabTestSupport.h"

#include <ui/edit/StripWindow.h>
#include <ui/edit/trackitems/AudioStripBase.h>
#include <ui/edit/trackitems/MarkerStrip.h>
#include <ui/edit/trackitems/PitchAndTimeSigStrips.h>
#include <ui/edit/trackitems/StripComponentButtons.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <ui/PreviewManager.h>
#include <ui/mainwindow/MainWindowContent.h>

#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipServices.h>
#include <quorvelle_DroppedFiles.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Blocks the test for the given time while the message loop runs, so that posted messages and
    // timer callbacks are delivered. Where a test reads a result without calling this first, the
    // result has to come from the call itself.
    void pumpTrackItems (int ms = 30)     { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    /** The first track item component under the component that shows the item. */
    TrackItemComponent* findComponent (juce::Component& c, const TrackItem* item)
    {
        // Matching is by the item's address alone, so an item that has already left its track can
        // still be searched for. Only the component the search starts from can lack a parent,
        // since each one below it is reached through its parent.
        if (auto* t = dynamic_cast<TrackItemComponent*> (&c); t != nullptr && t->getItemPointer() == item && t->getParentComponent() != nullptr)
            return t;

        // Depth first, in child order: a component is tested before its children, and the first
        // match ends the search.
        for (auto* child : c.getChildren())
            if (auto* found = findComponent (*child, item))
                return found;

        return nullptr;
    }
}

// Fixture whose state is filled in by openEdit(), which each test calls first and checks for null
// before using the tab.
class TrackItemEditTabTest  : public EditTabProjectsTest
{
protected:
    // The order matters: the content goes first, and its tab with it, while the projects still
    // exist. The manager's timer callback is then called by hand, so leftover components are dealt
    // with now and not in a later test, and only then does the base class take down its part. A
    // manager that was never made is not created just for this.
    void TearDown() override
    {
        content.reset();
        if (auto* m = TrackItemComponentManager::getInstanceWithoutCreating())
            m->timerCallback();
        EditTabProjectsTest::TearDown();
    }

    /** An edit of two tracks with a 4-second clip each (the second one's file deleted)
        and a marker, opened in a tab of a content 1200 × 800.
    */
    EditTab* openEdit()
    {
        auto item = projects.project->createNewEdit();
        missing = temp.folder.getChildFile ("missing.wav");

        quorvelle_test::TestEditSetup setup;
        setup.numTracks = 2;
        // The edit gets the ID of the project item whose source file it is later written to, so
        // the item and the edit on disk belong together.
        setup.itemID = item->getID();
        setup.clipFile = [this] (int track)
        {
            const auto f = quorvelle_test::getGeneratedWaveFile (track, { 44100.0, 16, 4.0 });

            if (track == 0)
                return f;

            // Only this copy in the temporary folder is deleted later; the generated wave itself
            // is left alone.
            f.copyFileTo (missing);
            return missing;
        };

        auto e = quorvelle_test::createTestEdit (setup);

        // An edit on disk names its clips' files through the items of its project: each
        // file becomes an item, as an import makes it, so that the opened edit finds it.
        for (auto* t : e->getTracksOfType<AudioTrack>())
            for (auto* c : t->getClips())
                if (auto* wave = dynamic_cast<WaveAudioClip*> (c))
                {
                    const auto file = wave->getSourceItemFile();

                    // Without an item the clip keeps the source it had. The null undo manager
                    // keeps the change of source out of the undo history.
                    if (auto fileItem = projects.project->createNewItem (file, "wave", file.getFileNameWithoutExtension(), {}, ProjectItem::imported, false))
                        wave->state.setProperty (ModelIds::source, fileItem->getID().toString(), nullptr);
                }

        // With 20 s in view, a 4-second clip takes a fifth of the lane (4 / 20), and the marker
        // runs from 30% to 50% of it (6 / 20 to 10 / 20), so the strips the tests press are all on
        // view.
        e->getViewState().viewLeft = 0.0;
        e->getViewState().viewRight = 20.0;

        for (auto* t : e->getTracksOfType<AudioTrack>())
            t->height = 80.0;

        if (auto* markers = e->getMarkerTrack (Track::markerTrack))
            insertNewClip (*markers, { 6.0, 10.0 }, TrackItem::Type::marker, nullptr);

        // The file is deleted only after the edit has been written and released: it had to exist
        // while its project item was made, and has to be gone before the tab loads the edit. These
        // are EXPECTs because a googletest ASSERT returns without a value, which a function
        // returning a pointer can't do.
        EXPECT_TRUE (e->writeToFile (item->getSourceFile()));
        e.reset();
        EXPECT_TRUE (missing.deleteFile());

        content = std::make_unique<MainWindowContent>();
        content->setSize (1200, 800);
        tab = content->showEdit (item);

        // The tab is looked at again after the wait, because the safe pointer becomes null if the
        // tab is deleted meanwhile. Null is how a failed load reaches the caller.
        if (! waitUntilLoaded (tab) || tab == nullptr || tab->getEdit() == nullptr)
            return nullptr;

        pumpTrackItems (100);
        return tab.getComponent();
    }

    // Owns the window content. The tab below is only watched: its pointer clears itself once the
    // component is deleted, which the closing test relies on.
    std::unique_ptr<MainWindowContent> content;
    juce::Component::SafePointer<EditTab> tab;
    juce::File missing;
};

TEST_F (TrackItemEditTabTest, AClipWhoseFileIsMissingHasAStripWithItsMenuAndIsDeletedWithUndo)
{
    ASSERT_NE (openEdit(), nullptr);
    auto& edit = *tab->getEdit();
    auto tracks = edit.getTracksOfType<AudioTrack>();
    ASSERT_GE (tracks.size(), 2);
    ASSERT_EQ (tracks[1]->getClips().size(), 1);
    auto* clip = tracks[1]->getClips()[0];
    // Confirms the setup: the rest of the test means something only if the opened edit really
    // can't find this file.
    EXPECT_FALSE (clip->currentSourceFile.existsAsFile());

    auto* strip = findComponent (*tab, clip);
    ASSERT_NE (strip, nullptr);
    EXPECT_GT (strip->getWidth(), 10);

    // A right click selects the clip and, once the release is handled, opens the
    // edit operations of the tab.
    const juce::Point<float> p (20.0f, 40.0f);
    const auto right = juce::ModifierKeys::rightButtonModifier;
    strip->mouseDown (mouseEventOn (*strip, p, right));
    strip->mouseUp (mouseEventOn (*strip, p, right));
    EXPECT_TRUE (tab->getSelectionManager()->isSelected (clip));
    // No menu yet straight after the release: it is opened from the message loop, which hasn't run
    // since the press.
    EXPECT_TRUE (responder.menusShown.empty());

    const auto end = juce::Time::getMillisecondCounter() + 5000;

    // Ends as soon as a menu is recorded; the 5 seconds are only the limit after which the
    // assertion below reports the failure.
    while (responder.menusShown.empty() && juce::Time::getMillisecondCounter() < end)
        pumpTrackItems();

    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_TRUE (responder.menusShown[0].contains ("Delete"));

    // "Delete" in the menu takes the clip and its strip away; undo brings both back.
    responder.menuTextAnswers.push_back ("Delete");
    // Starts a new undo step before the press, so that the single undo() further down reverts the
    // deletion and nothing done earlier.
    edit.getUndoManager().beginNewTransaction();
    strip->mouseDown (mouseEventOn (*strip, p, right));
    strip->mouseUp (mouseEventOn (*strip, p, right));

    const auto deleteEnd = juce::Time::getMillisecondCounter() + 5000;

    // Waits for the clip to go and not for the menu, since the deletion comes after the menu's
    // answer.
    while (! tracks[1]->getClips().isEmpty() && juce::Time::getMillisecondCounter() < deleteEnd)
        pumpTrackItems();

    // The list of menus keeps growing through the test: one from the first right click and one
    // from this.
    EXPECT_EQ (responder.menusShown.size(), 2u);
    EXPECT_TRUE (tracks[1]->getClips().isEmpty());
    EXPECT_EQ (tracks[0]->getClips().size(), 1);
    pumpTrackItems (100);
    EXPECT_EQ (findComponent (*tab, clip), nullptr);

    edit.getUndoManager().undo();
    pumpTrackItems (100);
    ASSERT_EQ (tracks[1]->getClips().size(), 1);
    // The clip is fetched from the track again, since the pointer from before the deletion need
    // not be the object that undo put back.
    clip = tracks[1]->getClips()[0];
    ASSERT_NE (findComponent (*tab, clip), nullptr);

    // The clip's own removal takes it and its strip away; undo brings both back.
    edit.getUndoManager().beginNewTransaction();
    clip->removeFromParent();
    pumpTrackItems (100);
    EXPECT_TRUE (tracks[1]->getClips().isEmpty());
    EXPECT_EQ (tracks[0]->getClips().size(), 1);
    EXPECT_EQ (findComponent (*tab, clip), nullptr);

    edit.getUndoManager().undo();
    pumpTrackItems (100);
    ASSERT_EQ (tracks[1]->getClips().size(), 1);
    auto* restored = tracks[1]->getClips()[0];
    // The restored clip must have its old place as well: from 0 s, with the 4-second length of the
    // generated wave.
    EXPECT_DOUBLE_EQ (restored->getStartTime(), 0.0);
    EXPECT_NEAR (restored->getLength(), 4.0, 1.0e-6);
    EXPECT_NE (findComponent (*tab, restored), nullptr);
}

TEST_F (TrackItemEditTabTest, TheMarkersToggleSwitchesItsSyncAndSelectsItAlone)
{
    ASSERT_NE (openEdit(), nullptr);
    auto& edit = *tab->getEdit();
    auto* markers = edit.getMarkerTrack (Track::markerTrack);
    ASSERT_NE (markers, nullptr);
    ASSERT_EQ (markers->getClips().size(), 1);
    auto* marker = dynamic_cast<MarkerClip*> (markers->getClips()[0]);
    ASSERT_NE (marker, nullptr);

    auto* strip = dynamic_cast<MarkerStrip*> (findComponent (*tab, marker));
    ASSERT_NE (strip, nullptr);
    ASSERT_TRUE (strip->getToggleSyncButton().isVisible());

    const int before = marker->syncType.get();
    // Another clip is selected first, so that the count of one after the toggle proves that the
    // old selection was replaced and not added to.
    tab->getSelectionManager()->select (edit.getTracksOfType<AudioTrack>()[0]->getClips()[0], false);

    // triggerClick() only posts the click, so the loop has to run before the sync type is read.
    strip->getToggleSyncButton().triggerClick();
    pumpTrackItems();
    EXPECT_NE (marker->syncType.get(), before);
    EXPECT_TRUE (tab->getSelectionManager()->isSelected (marker));
    EXPECT_EQ (tab->getSelectionManager()->getNumObjectsSelected(), 1);

    // The strip is looked up afresh, as the one found earlier may have been replaced after the
    // change. If there is none, the sync type is set back through the clip.
    if (auto* again = dynamic_cast<MarkerStrip*> (findComponent (*tab, marker)))
    {
        again->getToggleSyncButton().triggerClick();
        pumpTrackItems();
    }
    else
    {
        marker->setSyncType (before, edit.getViewState().markerMode.get());
    }

    EXPECT_EQ (marker->syncType.get(), before);
}

TEST_F (TrackItemEditTabTest, ADoubleClickOnAStripsBarGrowsItsTrackAndASecondShrinksIt)
{
    ASSERT_NE (openEdit(), nullptr);
    auto& edit = *tab->getEdit();
    auto* track = edit.getTracksOfType<AudioTrack>()[0];
    auto* clip = track->getClips()[0];
    auto* strip = findComponent (*tab, clip);
    ASSERT_NE (strip, nullptr);

    // Asks for the overlay directly, so no hover or selection is needed to get the bar.
    strip->createOverlay();
    auto* bar = dynamic_cast<StripComponentButtons*> (strip->getOverlayComponent());
    ASSERT_NE (bar, nullptr);

    const double before = track->height.get();
    bar->mouseDoubleClick (mouseEventOn (*bar, { 60.0f, 5.0f }, {}, 2));
    const double grown = track->height.get();
    EXPECT_NE (grown, before);

    bar->mouseDoubleClick (mouseEventOn (*bar, { 60.0f, 5.0f }, {}, 2));
    // The second double-click has to give back the exact height, not just a smaller one.
    EXPECT_DOUBLE_EQ (track->height.get(), before);
}

TEST_F (TrackItemEditTabTest, ADoubleClickAuditionsTheStripsClipUntilAPressOnAnotherItemOrTheStripGoes)
{
    ASSERT_NE (openEdit(), nullptr);
    auto& edit = *tab->getEdit();
    auto tracks = edit.getTracksOfType<AudioTrack>();
    auto* clip = tracks[0]->getClips()[0];
    auto* strip = dynamic_cast<AudioStripBase*> (findComponent (*tab, clip));
    ASSERT_NE (strip, nullptr);
    ASSERT_TRUE (dynamic_cast<AudioClipBase&> (*clip).getAudioFile().file.existsAsFile()) << "the opened edit did not find the clip's file";
    auto* markerStrip = findComponent (*tab, edit.getMarkerTrack (Track::markerTrack)->getClips()[0]);
    ASSERT_NE (markerStrip, nullptr);

    const auto left = juce::ModifierKeys::leftButtonModifier;
    // The middle of the strip, worked out once and used for the later presses too, including those
    // on the strip when it is looked up again.
    const juce::Point<float> p ((float) strip->getWidth() / 2.0f, (float) strip->getHeight() / 2.0f);

    // A single press selects and auditions nothing.
    strip->mouseDown (mouseEventOn (*strip, p, left));
    strip->mouseUp (mouseEventOn (*strip, p, left));
    // Asks without creating the manager; if there is none yet, nothing can be auditioning, so null
    // passes too.
    auto* previews = PreviewManager::getInstanceIfExists();
    EXPECT_TRUE (previews == nullptr || previews->getStripPreview() == nullptr);

    // A double-click auditions this strip's clip; the user's cursor stays.
    const double cursor = edit.getViewState().cursorPosition.get();
    // The click count of 2 in the event is what marks this press as a double-click.
    strip->mouseDown (mouseEventOn (*strip, p, left, 2));
    strip->mouseUp (mouseEventOn (*strip, p, left, 2));
    // Fetched again because the manager may not have existed before the double-click, which would
    // leave the earlier pointer null.
    previews = PreviewManager::getInstanceIfExists();
    ASSERT_NE (previews, nullptr);
    ASSERT_NE (previews->getStripPreview(), nullptr);
    EXPECT_TRUE (previews->getStripPreview()->belongsTo (*strip));
    EXPECT_DOUBLE_EQ (edit.getViewState().cursorPosition.get(), cursor);

    // A press on another item ends it.
    markerStrip->mouseDown (mouseEventOn (*markerStrip, { 5.0f, 5.0f }, left));
    markerStrip->mouseUp (mouseEventOn (*markerStrip, { 5.0f, 5.0f }, left));
    // Read with no message loop in between, so the press itself has to end the audition.
    EXPECT_EQ (previews->getStripPreview(), nullptr);

    // So does a press on a time signature.
    strip->mouseDown (mouseEventOn (*strip, p, left, 2));
    strip->mouseUp (mouseEventOn (*strip, p, left, 2));
    // A new audition must be running first, or the null check after the time signature's press
    // would pass without the press having done anything.
    ASSERT_NE (previews->getStripPreview(), nullptr);
    auto* sigStrip = dynamic_cast<TimeSigStrip*> (TrackItemComponent::createComponentFor (TrackItemComponentManager::getInstance(),
                                                      edit.getTempoSequence().getTimeSig (0), *tab->getSelectionManager(), true));
    ASSERT_NE (sigStrip, nullptr);
    // This strip is made by hand and gets no bounds from a lane, so it is given a size that
    // contains the press at (5, 5).
    sigStrip->setSize (20, 30);
    sigStrip->mouseDown (mouseEventOn (*sigStrip, { 5.0f, 5.0f }, left));
    sigStrip->mouseUp (mouseEventOn (*sigStrip, { 5.0f, 5.0f }, left));
    EXPECT_EQ (previews->getStripPreview(), nullptr) << "a press on a time signature left the audition playing";

    // An audition whose strip goes (the clip deleted) goes with it.
    strip = dynamic_cast<AudioStripBase*> (findComponent (*tab, clip));
    ASSERT_NE (strip, nullptr);
    strip->mouseDown (mouseEventOn (*strip, p, left, 2));
    strip->mouseUp (mouseEventOn (*strip, p, left, 2));
    ASSERT_NE (previews->getStripPreview(), nullptr);
    clip->removeFromParent();
    pumpTrackItems (200);
    EXPECT_EQ (findComponent (*tab, clip), nullptr);

    if (auto* m = TrackItemComponentManager::getInstanceWithoutCreating())
        m->timerCallback();   // the components of items that left their lanes are deleted

    EXPECT_EQ (previews->getStripPreview(), nullptr);
}

TEST_F (TrackItemEditTabTest, AClipsMenuOnTheClipAndOnItsBarOffersThePasteVariantsTheObscuredClipsAndTheExternalEditor)
{
    ASSERT_NE (openEdit(), nullptr);
    auto& edit = *tab->getEdit();
    auto* track = edit.getTracksOfType<AudioTrack>()[0];
    auto* clip = track->getClips()[0];

    // A short clip over the middle of the long one, behind it.
    auto* shortClip = insertNewClip (*track, { 1.5, 2.5 }, TrackItem::Type::midi, nullptr);
    ASSERT_NE (shortClip, nullptr);
    pumpTrackItems (100);
    auto* strip = dynamic_cast<StripComponent*> (findComponent (*tab, clip));
    auto* shortStrip = findComponent (*tab, shortClip);
    ASSERT_NE (strip, nullptr);
    ASSERT_NE (shortStrip, nullptr);
    // Child indices can be compared only between siblings, and the checks of which strip is in
    // front rest on that.
    ASSERT_EQ (strip->getParentComponent(), shortStrip->getParentComponent());

    // In JUCE a later child is drawn over an earlier one, so the higher index is the strip in
    // front.
    const auto indexOf = [] (juce::Component* c) { return c->getParentComponent()->getIndexOfChildComponent (c); };
    const auto right = juce::ModifierKeys::rightButtonModifier;
    // The whole menu is compared, in order, and the same list gives the positions of the enabled
    // flags: "Paste" is 2, the external editor 10 and the time reference 11, with the blank
    // entries counted.
    const juce::StringArray expected { "Cut", "Copy", "Paste", "Paste (after selected)", "Paste inserting", "Delete", "", "Deselect all", "",
                                       "Bring obscured clips to front", "Edit in the external audio editor",
                                       "Move to the file's BWAV time reference" };

    // A selected strip shows its bar.
    tab->getSelectionManager()->select (clip, false);
    pumpTrackItems (100);
    juce::Component* bar = nullptr;
    // A std::function, because the search calls itself. It goes through the whole tab and knows
    // the right bar by its owner, so the bar need not be a child of the strip.
    std::function<void (juce::Component&)> findBar = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* b = dynamic_cast<StripComponentButtons*> (child); b != nullptr && &b->getOwner() == strip)
                bar = b;

            findBar (*child);
        }
    };
    findBar (*tab);
    ASSERT_NE (bar, nullptr);

    for (auto* pressed : { static_cast<juce::Component*> (strip), bar })
    {
        SCOPED_TRACE (pressed == bar ? "the bar" : "the clip");
        // Puts the long clip in front again, since the first pass leaves the short one there;
        // without this the second pass would prove nothing.
        strip->toFront (false);
        ASSERT_LT (indexOf (shortStrip), indexOf (strip));
        const auto shown = responder.menusShown.size();
        responder.menuTextAnswers.push_back ("Bring obscured clips to front");

        // A tenth of the way in: on the 4-second strip that is about 0.4 s, well before the short
        // clip begins at 1.5 s.
        const juce::Point<float> p (pressed->getWidth() * 0.1f, pressed->getHeight() * 0.5f);
        pressed->mouseDown (mouseEventOn (*pressed, p, right));
        pressed->mouseUp (mouseEventOn (*pressed, p, right));

        const auto end = juce::Time::getMillisecondCounter() + 5000;

        while (responder.menusShown.size() == shown && juce::Time::getMillisecondCounter() < end)
            pumpTrackItems();

        ASSERT_EQ (responder.menusShown.size(), shown + 1);
        EXPECT_EQ (responder.menusShown.back(), expected);
        EXPECT_TRUE (tab->getSelectionManager()->isSelected (clip));

        // One audio clip selected: its file can go to the external editor; nothing is on
        // the clipboard, so neither paste can run.
        const auto& enabled = responder.menuItemsEnabled.back();
        EXPECT_TRUE (enabled[expected.indexOf ("Edit in the external audio editor")]);
        EXPECT_FALSE (enabled[expected.indexOf ("Paste")]);
        EXPECT_FALSE (enabled[expected.indexOf ("Paste (after selected)")]);
        EXPECT_FALSE (enabled[expected.indexOf ("Paste inserting")]);
        EXPECT_FALSE (enabled[expected.indexOf ("Move to the file's BWAV time reference")]) << "its file has no time stamp";

        EXPECT_GT (indexOf (shortStrip), indexOf (strip)) << "the short clip stayed hidden behind the long one";
    }

    // With the short clip selected too, the external editor has no single file to open.
    tab->getSelectionManager()->select (shortClip, true);
    // Zero is JUCE's result for a menu closed with nothing chosen, so this menu is only looked at.
    responder.menuAnswers.push_back (0);
    tab->createEditOpsMenu (true);
    // The position comes from the clip menu's list, so this menu has to keep its items in the same
    // order.
    EXPECT_FALSE (responder.menuItemsEnabled.back()[expected.indexOf ("Edit in the external audio editor")]);
}

TEST_F (TrackItemEditTabTest, PasteInAClipsMenuPutsTheCopiedClipAfterItAndUndoTakesItAway)
{
    ASSERT_NE (openEdit(), nullptr);
    auto& edit = *tab->getEdit();
    auto* track = edit.getTracksOfType<AudioTrack>()[0];
    ASSERT_EQ (track->getClips().size(), 1);
    auto* clip = track->getClips()[0];
    auto* strip = findComponent (*tab, clip);
    ASSERT_NE (strip, nullptr);

    auto& selection = *tab->getSelectionManager();
    selection.select (clip, false);
    ASSERT_TRUE (selection.copySelected());
    // The new undo step starts after the copy and before the paste, so the undo below takes back
    // the paste alone.
    edit.getUndoManager().beginNewTransaction();

    // The right-click on the selected clip opens its menu, answered with "Paste".
    responder.menuTextAnswers.push_back ("Paste");
    const juce::Point<float> p (20.0f, 40.0f);
    const auto right = juce::ModifierKeys::rightButtonModifier;
    strip->mouseDown (mouseEventOn (*strip, p, right));
    strip->mouseUp (mouseEventOn (*strip, p, right));

    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (track->getClips().size() < 2 && juce::Time::getMillisecondCounter() < end)
        pumpTrackItems();

    ASSERT_EQ (track->getClips().size(), 2) << "the menu's paste made no clip";
    // Takes whichever clip isn't the original, so the order in the track's list doesn't matter.
    auto* pasted = track->getClips()[0] == clip ? track->getClips()[1] : track->getClips()[0];
    EXPECT_NEAR (pasted->getStartTime(), clip->getEndTime(), 1.0e-6) << "the copy did not go after the clip";
    EXPECT_NEAR (pasted->getLength(), clip->getLength(), 1.0e-6);
    EXPECT_DOUBLE_EQ (clip->getStartTime(), 0.0);

    edit.getUndoManager().undo();
    pumpTrackItems (100);
    ASSERT_EQ (track->getClips().size(), 1);
    EXPECT_DOUBLE_EQ (track->getClips()[0]->getStartTime(), 0.0);
}

TEST_F (TrackItemEditTabTest, AWaveClipsMenuMovesItToItsFilesTimeStampAsOneUndoStep)
{
    ASSERT_NE (openEdit(), nullptr);
    auto& edit = *tab->getEdit();
    auto* track = edit.getTracksOfType<AudioTrack>()[0];
    auto* clip = dynamic_cast<WaveAudioClip*> (track->getClips()[0]);
    ASSERT_NE (clip, nullptr);

    // The clip plays a file stamped at 7 s.
    const auto stamped = quorvelle_test::addDroppedWave (*projects.project, "stamped", 7 * 44100);
    ASSERT_TRUE (stamped.isValid());
    clip->setPosition (2.0, 1.0, 0.0);
    // The source changes outside the undo history, and the loop then runs so that the clip can
    // take up the new file before its time stamp is asked for. The stamp is 7 * 44100 = 308700
    // samples, which is 7 s at 44100 Hz.
    clip->state.setProperty (ModelIds::source, stamped.toString(), nullptr);
    pumpTrackItems (100);
    ASSERT_TRUE (hasBWavTimeReference (*clip));
    // Placed after the clip was set to 2 s, so that one undo returns it there and not to its first
    // position at 0 s.
    edit.getUndoManager().beginNewTransaction();

    auto* strip = findComponent (*tab, clip);
    ASSERT_NE (strip, nullptr);
    responder.menuTextAnswers.push_back ("Move to the file's BWAV time reference");
    const juce::Point<float> p (10.0f, 40.0f);
    const auto right = juce::ModifierKeys::rightButtonModifier;
    strip->mouseDown (mouseEventOn (*strip, p, right));
    strip->mouseUp (mouseEventOn (*strip, p, right));

    const auto end = juce::Time::getMillisecondCounter() + 5000;

    while (std::abs (clip->getStartTime() - 7.0) > 1.0e-6 && juce::Time::getMillisecondCounter() < end)
        pumpTrackItems();

    ASSERT_FALSE (responder.menusShown.empty());
    // The flag's position is looked up in the menu actually shown, so this check doesn't depend on
    // the other entries.
    EXPECT_TRUE (responder.menuItemsEnabled.back()[responder.menusShown.back().indexOf ("Move to the file's BWAV time reference")]);
    EXPECT_NEAR (clip->getStartTime(), 7.0, 1.0e-6) << "the clip did not move to its file's time stamp";
    EXPECT_NEAR (clip->getLength(), 1.0, 1.0e-9);

    edit.getUndoManager().undo();
    pumpTrackItems (100);
    EXPECT_NEAR (clip->getStartTime(), 2.0, 1.0e-6);
}

TEST_F (TrackItemEditTabTest, ClosingTheTabLetsItsClipComponentsGoAtOnce)
{
    ASSERT_NE (openEdit(), nullptr);
    auto& edit = *tab->getEdit();
    // Collected while the edit is open; after the close these pointers serve only as addresses to
    // compare and are never followed.
    juce::Array<const TrackItem*> items;

    for (auto* t : edit.getTracksOfType<AudioTrack>())
        for (auto* c : t->getClips())
            items.add (c);

    auto* manager = TrackItemComponentManager::getInstanceWithoutCreating();
    ASSERT_NE (manager, nullptr);
    const auto countOfTheEdit = [&]
    {
        int n = 0;

        for (int i = 0; i < manager->getNumComponents(); ++i)
            if (items.contains (manager->getComponent (i)->getItemPointer()))
                ++n;

        return n;
    };

    // Without at least one component before the close, the zero expected afterwards would show
    // nothing.
    ASSERT_GT (countOfTheEdit(), 0);
    // Taken before the close, because the edit must not be read once its tab is gone.
    const auto id = edit.getProjectItemID();

    // No message loop turns between the close and the look: no purge timer has fired.
    ASSERT_TRUE (content->closeEditTabsForProjectItem (id));
    // The safe pointer is null only if the tab was really deleted during the call, not merely
    // hidden or left for later.
    EXPECT_EQ (tab.getComponent(), nullptr);
    EXPECT_EQ (countOfTheEdit(), 0) << "the closed tab's clip components are still held";
}
