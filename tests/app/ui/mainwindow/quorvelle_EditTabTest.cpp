// The edit tab, headless: opening an edit item of a project in a main window's
// content, the background load and its end, the temporary-copy question, closing with
// and without saving, and the tab's part of the saved window layout.

#include "quorvelle_EditTabTestSupport.h"

#include <misc/LanguageManager.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/mainwindow/AutoSaveTimer.h>
#include <ui/mainwindow/EditTab.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/ProjectTab.h>
#include <ui/edit/EditSidePanel.h>
#include <ui/edit/StripWindow.h>
#include <ui/midi/MidiToolStatus.h>
#include <ui/transport/MasterVolume.h>
#include <ui/transport/TransportComponent.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipSetClipboard.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Runs the message loop for about ms milliseconds whatever happens in it. That suits checks
    // that nothing more arrives; a wait for a certain event goes through waitUntilLoaded or
    // pumpUntil instead.
    void pumpEditTabMessages (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    // Looks a job up by the name it is listed under and returns null when no record matches. The
    // pointer is handed out after the lock has gone, so use it only while the job cannot finish:
    // the cancel test holds the pool with a PoolBlocker, and other callers just compare it with
    // null.
    ThreadPoolJobWithProgress* findListedJob (const juce::String& name)
    {
        auto* jobs = BackgroundJobManager::getInstance();
        // Held for the whole walk, the early return included, so the records are not read while
        // another thread holding the same lock changes them.
        const juce::ScopedLock sl (jobs->getLock());

        for (auto* r : jobs->getJobRecords())
            if (r->name == name)
                return r->job;

        return nullptr;
    }

    // Overwrites the result at each audio track it meets, so the last one in the order of
    // getAllTracks wins. Other kinds of track are skipped by the cast, and an edit without audio
    // tracks gives null.
    AudioTrack* lastAudioTrack (Edit& e)
    {
        AudioTrack* track = nullptr;

        for (auto* t : e.getAllTracks (true))
            if (auto* a = dynamic_cast<AudioTrack*> (t))
                track = a;

        return track;
    }

    // Tells which file an edit was loaded from: createEditItem ("disk") leads to a track named
    // "Track from disk". Tracks without that prefix are passed over, and an empty string means
    // that no marked track came in, which is how the corrupt file test knows an empty edit.
    juce::String firstTrackName (Edit& e)
    {
        auto tracks = e.getAllTracks (true);

        for (auto* t : tracks)
            if (t->getName().startsWith ("Track from "))
                return t->getName();

        return {};
    }
}

// Gives each test one project to make edit items in. Tests written straight on this fixture keep
// their MainWindowContent in a local, so their tabs and edits are gone before TearDown lets go of
// the project.
class EditTabTest : public DefaultSchemeAppTest
{
protected:
    // The base is set up first and torn down last, with the projects in between. The two members
    // filled in here are shortcuts to what projects has already made.
    void SetUp() override
    {
        DefaultSchemeAppTest::SetUp();
        projects.setUp (temp.folder);
        manager = projects.manager;
        project = projects.project;
    }

    void TearDown() override
    {
        // The fixture's own reference goes first, so that it does not keep the project alive
        // beyond the projects' tear-down.
        project = nullptr;
        projects.tearDown();
        DefaultSchemeAppTest::TearDown();
    }

    ProjectItem::Ptr createEditItem (const juce::String& trackName)
    {
        // The qualification is needed: inside the class the plain name finds this one-argument
        // method, which hides the support function of the same name.
        return quorvelle_app_test::createEditItem (*project, trackName);
    }

    EditTabProjects projects;
    ProjectManager* manager = nullptr;
    Project::Ptr project;
};

//==============================================================================
TEST_F (EditTabTest, OpeningAnEditItemMakesOneTabThatLoadsInTheBackgroundAndASecondOpenSelectsIt)
{
    // Follows one item from the first open, through the load, to a second open of the same item.
    // The checks made before waitUntilLoaded describe the waiting tab, those after it the finished
    // one.
    auto item = createEditItem ("disk");
    ASSERT_NE (item, nullptr);

    MainWindowContent content;
    // Sized before the tab opens, so that the spinner check compares real bounds: a square of 40
    // by 40 in the middle of the tab.
    content.setSize (900, 600);

    // The safe pointer turns null when the tab is deleted, so the checks after the wait can tell a
    // tab that closed itself from one that loaded.
    juce::Component::SafePointer<EditTab> tab (content.showEdit (item));
    ASSERT_NE (tab.getComponent(), nullptr);

    // The tab is there at once, selected, with its spinner; the edit comes later.
    ASSERT_EQ (content.getTabs().size(), 3);
    // Index 2 is the first edit tab, because the projects and settings tabs take 0 and 1. The tab
    // counts in the other tests start from those two as well.
    EXPECT_EQ (content.getTabs()[2], tab.getComponent());
    EXPECT_EQ (content.getCurrentTab(), tab.getComponent());
    EXPECT_EQ (content.getTabBar().getTabNames()[2], item->getName());
    // No message loop runs between showEdit and these checks, so nothing that arrives through
    // messages, such as a timer poll, can alter the tab in between.
    EXPECT_TRUE (tab->isLoading());
    EXPECT_EQ (tab->getEdit(), nullptr);
    EXPECT_EQ (content.getCurrentEdit(), nullptr);
    EXPECT_EQ (content.getCurrentEditTab(), tab.getComponent());
    ASSERT_NE (tab->getSpinner(), nullptr);
    EXPECT_TRUE (tab->getSpinner()->isVisible());
    EXPECT_EQ (tab->getSpinner()->getBounds(), tab->getLocalBounds().withSizeKeepingCentre (40, 40));
    EXPECT_NE (findListedJob ("Loading Edit"), nullptr);

    ASSERT_TRUE (waitUntilLoaded (tab));
    ASSERT_NE (tab.getComponent(), nullptr);
    auto* edit = tab->getEdit();
    ASSERT_NE (edit, nullptr);
    EXPECT_EQ (firstTrackName (*edit), "Track from disk");
    EXPECT_EQ (edit->getProjectItemID(), item->getID());
    // These compare addresses, not values: the tab, its selection manager and its transport must
    // all belong to the one loaded edit.
    EXPECT_EQ (tab->getViewState(), &edit->getViewState());
    EXPECT_EQ (tab->getTransport(), edit->getTransport());
    EXPECT_EQ (tab->getSelectionManager()->editViewState, &edit->getViewState());
    EXPECT_EQ (tab->getSelectionManager()->edit, edit);
    EXPECT_EQ (tab->getSpinner(), nullptr);
    EXPECT_EQ (findListedJob ("Loading Edit"), nullptr);
    EXPECT_EQ (content.getCurrentEdit(), edit);

    // With the projects tab selected the first edit tab still answers.
    content.showWorkspace();
    EXPECT_EQ (content.getCurrentTab(), &content.getProjectTab());
    EXPECT_EQ (content.getCurrentEditTab(), tab.getComponent());
    EXPECT_EQ (content.getCurrentEdit(), edit);

    // The same tab pointer, an unchanged count and the same edit pointer together show that the
    // second open neither adds a tab nor loads the file again.
    EXPECT_EQ (content.showEdit (item), tab.getComponent());
    EXPECT_EQ (content.getTabs().size(), 3);
    EXPECT_EQ (content.getCurrentTab(), tab.getComponent());
    EXPECT_EQ (tab->getEdit(), edit);

    // The opened file heads the recent edit files.
    juce::RecentlyOpenedFilesList recent;
    // The property holds the list in the text form of juce::RecentlyOpenedFilesList, so it is read
    // back with that class. Its entry 0 is the latest file.
    recent.restoreFromString (GlobalFunctions::getProperty ("recentEditFilesList").toString());
    EXPECT_EQ (recent.getFile (0), item->getSourceFile());
}

// Both ways of having nothing to open, a missing file and a null item, return null, leave the two
// fixed tabs alone and show a bubble each.
TEST_F (EditTabTest, AnItemWhoseFileIsMissingIsReportedAndOpensNoTab)
{
    auto item = createEditItem ("gone");
    ASSERT_NE (item, nullptr);
    ASSERT_TRUE (item->getSourceFile().deleteFile());

    MainWindowContent content;
    EXPECT_EQ (content.openEditForProjectItem (item), nullptr);
    EXPECT_EQ (content.openEditForProjectItem (nullptr), nullptr);
    EXPECT_EQ (content.getTabs().size(), 2);
    pumpEditTabMessages (50);   // the bubble is shown from the message loop
    ASSERT_EQ (responder.bubbles.size(), 2u);
    EXPECT_EQ (responder.bubbles[0].text, "Can't find the source file for this edit");
}

TEST_F (EditTabTest, ACorruptEditFileOpensAnEmptyEditAndTheFileIsNeverLost)
{
    auto item = createEditItem ("unused");
    ASSERT_NE (item, nullptr);
    const auto file = item->getSourceFile();
    // The text stops inside a quoted attribute value, so it starts like an edit but cannot be
    // parsed as XML.
    const juce::String garbage ("<EDIT appVersion=\"Quorvelle\"><TRACK name=\"half");
    ASSERT_TRUE (file.replaceWithText (garbage));

    {
        MainWindowContent content;
        juce::Component::SafePointer<EditTab> tab (content.openEditForProjectItem (item));
        ASSERT_TRUE (waitUntilLoaded (tab));
        ASSERT_NE (tab.getComponent(), nullptr);
        ASSERT_NE (tab->getEdit(), nullptr);
        EXPECT_EQ (firstTrackName (*tab->getEdit()), "");

        // Looks for a single line that has both the message and the file's full path. Its place in
        // the log does not matter, as other lines may come before or after it.
        bool logged = false;

        for (auto& line : log->getLines())
            logged = logged || (line.startsWith ("*** ERROR: Couldn't load edit file: ") && line.contains (file.getFullPathName()));

        EXPECT_TRUE (logged) << log->getLines().joinIntoString ("\n");

        // Closing without saving leaves the file as it was.
        EXPECT_TRUE (content.removeEditTab (content.getTabs().indexOf (tab.getComponent()), false, false));
        EXPECT_EQ (tab.getComponent(), nullptr);
    }

    // Read after the content has been destroyed, so anything written while the tab and its window
    // content went away would show up here too.
    EXPECT_EQ (file.loadFileAsString(), garbage);
}

// Each case damages the file in another way and then follows it through opening, the box, the kept
// copy, a save and a fresh load.
TEST_F (EditTabTest, AnEditFileNotReadWholeOpensWithABoxNamingTheFileTheFaultAndTheKeptCopy)
{
    const auto keptFault = quorvelle_test::getTestDataFile ("faults/unreadable-edit-opens-empty.quorvelleedit");
    juce::MemoryBlock cutShort;
    ASSERT_TRUE (keptFault.loadFileAsData (cutShort));

    const auto bytesOf = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    // 30000 opening tags followed by as many closing ones: the text is well formed, so its depth
    // is the one thing wrong with it.
    const auto nested = juce::String::repeatedString ("<TRACK>", 30000) + juce::String::repeatedString ("</TRACK>", 30000);
    // The byte e9 announces a three-byte UTF-8 character, but a plain T follows, so the sequence
    // is invalid. The T also ends the hex escape, as it is no hex digit. Where the array is used,
    // one is taken from its size to leave out the closing zero.
    const char notUtf8[] = "<EDIT><\xe9TRACK/></EDIT>";

    // The last field is the number of audio tracks the opened edit must have. A file that cannot
    // be read gives an edit with 8; the one with 405 tracks keeps its first 400 and drops 5.
    struct Case { const char* what; juce::MemoryBlock bytes; const char* title; const char* fault; int audioTracks; };
    const Case cases[] =
    {
        { "cut short", cutShort, "Couldn't open edit", "text ends inside a tag", 8 },
        { "nested too deep", bytesOf ("<EDIT>" + nested + "</EDIT>"), "Couldn't open edit", "elements nested too deep", 8 },
        { "text before its root", bytesOf ("Song notes\n<EDIT/>"), "Couldn't open edit", "text before the root element", 8 },
        { "not UTF-8", juce::MemoryBlock (notUtf8, sizeof (notUtf8) - 1), "Couldn't open edit", "not ASCII", 8 },
        { "more tracks than an edit holds", bytesOf ("<EDIT>" + juce::String::repeatedString ("<TRACK/>", 405) + "</EDIT>"),
          "Edit opened in part", "it holds 405 tracks, of which only the first 400 were loaded", 400 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        responder.boxes.clear();
        auto item = createEditItem ("unused");
        ASSERT_NE (item, nullptr);
        const auto file = item->getSourceFile();
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        // Searches the folder anew at each call, so the same lambda serves before opening, after
        // it and after the save. For a file called a.x it finds names that begin with "a
        // (unreadable)".
        const auto keptCopies = [&] { return file.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                                        file.getFileNameWithoutExtension() + " (unreadable)*"); };
        // With no copy there beforehand, the one found later must come from this open.
        ASSERT_TRUE (keptCopies().isEmpty());

        MainWindowContent content;
        juce::Component::SafePointer<EditTab> tab (content.openEditForProjectItem (item));
        ASSERT_TRUE (waitUntilLoaded (tab));
        ASSERT_NE (tab.getComponent(), nullptr);
        auto* edit = tab->getEdit();
        ASSERT_NE (edit, nullptr);
        EXPECT_NE (tab->getStripWindow(), nullptr);
        EXPECT_EQ (edit->getTracksOfType<AudioTrack>().size(), c.audioTracks);

        // The copy is kept as the box opens, and holds the file's bytes; the file is untouched.
        const auto kept = keptCopies();
        ASSERT_EQ (kept.size(), 1);
        juce::MemoryBlock keptBytes, fileBytes;
        ASSERT_TRUE (kept[0].loadFileAsData (keptBytes));
        ASSERT_TRUE (file.loadFileAsData (fileBytes));
        EXPECT_TRUE (keptBytes == c.bytes);
        EXPECT_TRUE (fileBytes == c.bytes);

        ASSERT_EQ (responder.boxes.size(), 1u);
        const auto& box = responder.boxes[0];
        EXPECT_EQ (box.kind, TestResponder::Box::Kind::message);
        EXPECT_EQ (box.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (box.title, c.title);
        // The path is looked for with its quotation marks, so a longer path that merely contains
        // it does not count.
        EXPECT_TRUE (box.message.contains ("\"" + file.getFullPathName() + "\"")) << box.message;
        EXPECT_TRUE (box.message.contains (c.fault)) << box.message;
        EXPECT_TRUE (box.message.contains ("\"" + kept[0].getFullPathName() + "\"")) << box.message;

        // Saved as the save command saves, the edit replaces the file; the kept copy stays
        // as it was, and no second one is made.
        ASSERT_TRUE (edit->save (true, true, true, false));
        // Compares the lists of files, so a second copy or a renamed one fails here. The bytes
        // inside are checked separately below.
        EXPECT_TRUE (keptCopies() == kept);
        // Needed because loadFileAsData appends to the block: without the reset it would hold the
        // file's bytes twice and the comparison would fail.
        keptBytes.reset();
        ASSERT_TRUE (kept[0].loadFileAsData (keptBytes));
        EXPECT_TRUE (keptBytes == c.bytes);
        EXPECT_EQ (responder.boxes.size(), 1u);

        EXPECT_TRUE (content.removeEditTab (content.getTabs().indexOf (tab.getComponent()), false, false));
        // Loads the saved file once more, outside a tab, to show that the save wrote a sound edit.
        // In the last case that means 400 tracks, while all 405 are still in the kept copy.
        Edit reopened (item->getID(), Edit::roleNotLiveEdit, nullptr, 1);
        EXPECT_EQ (reopened.getLoadFault(), Edit::LoadFault::none);
        EXPECT_EQ (reopened.getTracksOfType<AudioTrack>().size(), c.audioTracks);
    }
}

// Checks the chain from the fader to the edit: the panel's holder must point at the very filter
// that the edit calls its master volume, or moving the fader would change some other plugin.
TEST_F (EditTabTest, AnEditWhoseMasterVolumeIsAnotherPluginOpensWithAWorkingMasterFader)
{
    for (auto* name : { "master-volume-filter-midi.quorvelleedit", "master-volume-filter-4-0.quorvelleedit" })
    {
        SCOPED_TRACE (name);
        // The item is made just for its project entry and its path; the file behind it is then
        // swapped for the test data.
        auto item = createEditItem ("unused");
        ASSERT_NE (item, nullptr);
        const auto file = item->getSourceFile();
        ASSERT_TRUE (file.deleteFile());
        ASSERT_TRUE (quorvelle_test::getTestDataFile (juce::String ("faults/") + name).copyFileTo (file));

        std::unique_ptr<MainWindowContent> content;
        auto* tab = showEditInNewContent (content, item);
        ASSERT_NE (tab, nullptr);
        auto* edit = tab->getEdit();
        auto* panel = tab->getTransportPanel();
        ASSERT_NE (panel, nullptr);
        ASSERT_NE (panel->masterVolume, nullptr);

        auto& holder = *panel->masterVolume;
        auto* master = edit->getMasterVolumeFilter();
        ASSERT_NE (master, nullptr);
        EXPECT_EQ (&holder.getMasterFilter(), master);
        EXPECT_EQ (master->getPluginType(), "volume");

        // The fader moves the edit's master volume; undo puts it back.
        const float before = master->volumeParameter->getCurrentValue();
        // Starts a step of its own for the fader move, so that the undo below takes back that move
        // and nothing the load did before it.
        edit->getUndoManager().beginNewTransaction();
        holder.volumeControl->setVolumeFaderPosition (0.9f);
        EXPECT_FLOAT_EQ (master->volumeParameter->getCurrentValue(), 0.9f);
        EXPECT_EQ (holder.volumeControl->getVolumeText(), MasterVolumeHolder::getLevelText (0.9, 1));
        edit->getUndoManager().beginNewTransaction();
        ASSERT_TRUE (edit->getUndoManager().undo());
        EXPECT_FLOAT_EQ (master->volumeParameter->getCurrentValue(), before);

        // The file loaded: no box. Closed without saving, the file is as it was.
        EXPECT_TRUE (responder.boxes.empty());
        EXPECT_TRUE (content->removeEditTab (content->getTabs().indexOf (tab), false, false));
        EXPECT_TRUE (file.hasIdenticalContentTo (quorvelle_test::getTestDataFile (juce::String ("faults/") + name)));
    }
}

TEST_F (EditTabTest, ALoadCancelledFromTheTaskListClosesTheTabAtTheNextPoll)
{
    auto item = createEditItem ("cancelled");
    ASSERT_NE (item, nullptr);
    MainWindowContent content;

    juce::Component::SafePointer<EditTab> tab;

    {
        // Keeps the load job waiting in the pool, so it can neither run nor finish before the test
        // has found it and removed it.
        PoolBlocker blocker;
        tab = content.showEdit (item);
        ASSERT_NE (tab.getComponent(), nullptr);
        auto* job = findListedJob ("Loading Edit");
        ASSERT_NE (job, nullptr);

        // What the task list's cancel does: the queued job leaves the pool unstarted.
        EXPECT_TRUE (BackgroundJobManager::getInstance()->getThreadPool().removeJob (job, true, 1000));
        // The poll is called by hand instead of waiting for the timer. It can delete the very tab
        // it is called on, which is why the safe pointer is declared outside this block.
        tab->timerCallback();
    }

    // The tab before the closed one takes its place in the bar.
    EXPECT_EQ (tab.getComponent(), nullptr);
    ASSERT_EQ (content.getTabs().size(), 2);
    EXPECT_EQ (content.getCurrentTab(), content.getTabs()[1]);
    EXPECT_TRUE (content.getTabs()[1]->isVisible());
    EXPECT_FALSE (content.getTabs()[0]->isVisible());
    EXPECT_EQ (content.getCurrentEditTab(), nullptr);
    EXPECT_TRUE (item->getSourceFile().existsAsFile());
}

TEST_F (EditTabTest, ClosingATabWhileItsEditLoadsStopsTheJobAndBuildsNothing)
{
    auto item = createEditItem ("closed early");
    ASSERT_NE (item, nullptr);
    MainWindowContent content;

    {
        PoolBlocker blocker;
        auto* tab = content.showEdit (item);
        ASSERT_NE (tab, nullptr);
        // The pool is let go just before the tab is removed, so the job may be queued, running or
        // already done at that moment. The close has to cope with each of these.
        blocker.release();
        EXPECT_TRUE (content.removeEditTab (content.getTabs().indexOf (tab), false, true));
    }

    EXPECT_EQ (content.getTabs().size(), 2);
    EXPECT_EQ (findListedJob ("Loading Edit"), nullptr);
    EXPECT_TRUE (responder.boxes.empty());

    // A half-built edit, if the job had begun, goes to the deferred deleter.
    pumpEditTabMessages (50);
    // A null instance means that no deleter exists, and then there is nothing pending to check.
    if (auto* deleter = Edit::EditDeleter::getInstance())
    {
        EXPECT_EQ (deleter->getNumPending(), 0);
    }
}

// Runs the three answers of the closing question, each on a fresh item with one unsaved rename,
// and compares the tab, the box and the file afterwards.
TEST_F (EditTabTest, ClosingAnEditWithChangesAsksAndStaysOnlyWhenCancelled)
{
    // The answer is the number the question box returns: 0 for Cancel, 1 for Save and 2 for
    // Discard changes. A tab that closes leaves 2 tabs in the window, one that stays leaves 3.
    struct Case { int answer; bool closes; bool fileHasChange; const char* what; };
    const Case cases[] = {
        { 0, false, false, "Cancel keeps the tab" },
        { 2, true,  false, "Discard changes closes it and leaves the file" },
        { 1, true,  true,  "Save closes it and writes the change" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto item = createEditItem ("before");
        ASSERT_NE (item, nullptr);
        responder.boxes.clear();

        MainWindowContent content;
        juce::Component::SafePointer<EditTab> tab (content.showEdit (item));
        ASSERT_TRUE (waitUntilLoaded (tab));
        ASSERT_NE (tab->getEdit(), nullptr);

        auto* track = tab->getEdit()->getAllTracks (true).getLast();
        ASSERT_NE (track, nullptr);
        track->setName ("Track from after");
        ASSERT_TRUE (tab->getEdit()->hasChangedSinceSaved());

        responder.yesNoCancelAnswers = { c.answer };
        const bool closed = content.removeEditTab (content.getTabs().indexOf (tab.getComponent()), false, true);

        EXPECT_EQ (closed, c.closes);
        EXPECT_EQ (tab.getComponent() == nullptr, c.closes);
        EXPECT_EQ (content.getTabs().size(), c.closes ? 2 : 3);
        ASSERT_EQ (responder.boxes.size(), 1u);
        EXPECT_EQ (responder.boxes[0].title, "Closing Edit");
        EXPECT_EQ (item->getSourceFile().loadFileAsString().contains ("Track from after"), c.fileHasChange);

        // Forced and without asking, a tab always goes.
        if (! closed)
        {
            EXPECT_TRUE (content.removeEditTab (content.getTabs().indexOf (tab.getComponent()), true, false));
        }

        // Still the single box of the first attempt: the forced removal of the tab that stayed has
        // not asked again.
        EXPECT_EQ (responder.boxes.size(), 1u);
    }
}

TEST_F (EditTabTest, TheTabsOfAnItemOrAProjectCloseTogether)
{
    auto first = createEditItem ("first");
    auto second = createEditItem ("second");
    // An edit of another project is opened alongside, to show that closing by project leaves
    // foreign tabs open.
    auto otherProject = createListedProject (*manager, temp.folder, "Other");
    ASSERT_NE (otherProject, nullptr);
    auto elsewhere = otherProject->createNewEdit();
    ASSERT_NE (elsewhere, nullptr);
    writeEditFile (elsewhere, "elsewhere");

    MainWindowContent content;
    auto* a = content.showEdit (first);
    auto* b = content.showEdit (second);
    auto* c = content.showEdit (elsewhere);
    ASSERT_EQ (content.getTabs().size(), 5);

    for (auto* t : { a, b, c })
        ASSERT_TRUE (waitUntilLoaded (t));

    for (auto* t : { a, b, c })   // a loaded edit counts as unchanged once its load has settled
        ASSERT_TRUE (waitUntilSettled (t));

    // Not an edit tab: nothing to remove.
    EXPECT_FALSE (content.removeEditTab (0, true, false));
    // Index 17 lies beyond the five tabs. It is refused like the projects tab at index 0, even
    // though the removal is forced.
    EXPECT_FALSE (content.removeEditTab (17, true, false));

    EXPECT_TRUE (content.closeEditTabsForProjectItem (second->getID()));
    EXPECT_EQ (content.getEditTabs(), juce::Array<EditTab*> ({ a, c }));

    EXPECT_TRUE (content.closeEditsOfProject (*project));
    EXPECT_EQ (content.getEditTabs(), juce::Array<EditTab*> ({ c }));
    EXPECT_TRUE (responder.boxes.empty());   // nothing had changed

    EXPECT_TRUE (content.closeEditTabsForProjectItem (first->getID()));   // none left: nothing refused
    EXPECT_EQ (content.getEditTabs(), juce::Array<EditTab*> ({ c }));
    EXPECT_EQ (content.getCurrentEdit(), c->getEdit());
}

// The copy counts as newer by whole seconds. The cases put its time 10 seconds after the edit's,
// within the same second and 10 seconds before it, and one puts a folder in its place.
TEST_F (EditTabTest, ANewerTemporaryCopyIsOfferedAndOnlyTakenWhenChosen)
{
    struct Case { int tempAgeSeconds; bool isFolder; bool asked; bool takeTemporary; const char* loads; const char* what; };
    const Case cases[] = {
        { 10,  false, true,  true,  "temporary", "a newer copy, taken" },
        { 10,  false, true,  false, "original",  "a newer copy, declined" },
        { 0,   false, false, false, "original",  "written in the same second" },
        { -10, false, false, false, "original",  "older than the edit" },
        { 10,  true,  false, false, "original",  "a folder of that name" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto item = createEditItem ("original");
        ASSERT_NE (item, nullptr);
        const auto file = item->getSourceFile();
        const auto temp = getTempVersionOfEditFile (file);
        const auto originalText = file.loadFileAsString();
        const auto now = juce::Time::getCurrentTime();
        // Integer division cuts the time down to a full second: 12345 ms becomes 12000 ms. Half a
        // second added later then surely stays in the same second as the edit file.
        const auto thisSecond = juce::Time ((now.toMilliseconds() / 1000) * 1000);
        file.setLastModificationTime (thisSecond);

        if (c.isFolder)
            ASSERT_TRUE (temp.createDirectory());
        else
        {
            // Written elsewhere first: an edit of the item deletes the item's temporary
            // copy when it goes without unsaved work.
            const auto scratch = file.getSiblingFile ("scratch.xml");
            writeEditFile (item, "temporary", scratch);
            ASSERT_TRUE (scratch.moveFileTo (temp));
        }

        // Set last, because writing the copy gives it the present time. With an age of 0 the copy
        // gets 500 ms on top: later than the edit, but in the same second, so no question is
        // expected.
        temp.setLastModificationTime (thisSecond + juce::RelativeTime::seconds (c.tempAgeSeconds) + juce::RelativeTime::milliseconds (c.tempAgeSeconds == 0 ? 500 : 0));

        responder.boxes.clear();
        // True stands for the first button, "Open Temporary". The answer is also set in the cases
        // that expect no question, where the number of boxes shows whether it was used.
        responder.okCancelAnswers = { c.takeTemporary };

        MainWindowContent content;
        juce::Component::SafePointer<EditTab> tab (content.showEdit (item));
        // Checked straight after showEdit with no messages run in between, so the question must
        // come up during that call, before the load has delivered an edit.
        EXPECT_EQ (responder.boxes.size(), c.asked ? 1u : 0u);

        // Guards the access to the first box: the count above is an EXPECT, so the test goes on
        // even when the box did not come.
        if (c.asked && ! responder.boxes.empty())
        {
            auto& box = responder.boxes[0];
            EXPECT_EQ (box.title, "Loading edit: " + item->getName());
            EXPECT_EQ (box.buttons, juce::StringArray ({ "Open Temporary", "Open Original" }));
            EXPECT_TRUE (box.message.startsWith ("Quorvelle has found a temporary copy of this edit"));
            EXPECT_EQ (box.icon, juce::MessageBoxIconType::QuestionIcon);
        }

        ASSERT_TRUE (waitUntilLoaded (tab));
        ASSERT_NE (tab->getEdit(), nullptr);
        EXPECT_EQ (firstTrackName (*tab->getEdit()), juce::String ("Track from ") + c.loads);

        // Taking the copy keeps the edit file as it was beside the edit.
        const auto backup = file.withFileExtension (file.getFileExtension() + ".bak");
        EXPECT_EQ (backup.existsAsFile(), c.takeTemporary);

        if (c.takeTemporary)
        {
            EXPECT_EQ (backup.loadFileAsString(), originalText);
        }

        // A copy that was taken is used up. One that was declined, too old or a folder stays where
        // it was.
        EXPECT_EQ (temp.exists(), ! c.takeTemporary);
        // Works for a file as well as for the folder case, and does nothing harmful when the copy
        // is already gone.
        temp.deleteRecursively();
    }
}

TEST_F (EditTabTest, TheUndoDepthIsTheSavedValueKeptWithinItsLimits)
{
    EXPECT_EQ (EditTab::getUndoLevelsToLoadWith(), 30);   // nothing saved

    struct Case { int saved, expected; };
    // The saved number is held between 5 and 1000: 2 is raised to 5 and 5000 lowered to 1000,
    // while the limits themselves and 250 pass unchanged.
    const Case cases[] = { { 2, 5 }, { 5, 5 }, { 250, 250 }, { 1000, 1000 }, { 5000, 1000 } };

    for (auto& c : cases)
    {
        GlobalFunctions::setProperty ("maxUndoLevels", c.saved);
        EXPECT_EQ (EditTab::getUndoLevelsToLoadWith(), c.expected) << c.saved;
    }
}

// The two clips go into separate undo steps, so one undo removes the second clip and leaves the
// first both in the edit and selected.
TEST_F (EditTabTest, ADeletedSelectedClipLeavesTheSelectionOnTheNextLoopTurn)
{
    auto item = createEditItem ("clips");
    ASSERT_NE (item, nullptr);
    MainWindowContent content;
    juce::Component::SafePointer<EditTab> tab (content.showEdit (item));
    ASSERT_TRUE (waitUntilLoaded (tab));
    auto* edit = tab->getEdit();
    ASSERT_NE (edit, nullptr);

    auto* track = lastAudioTrack (*edit);
    ASSERT_NE (track, nullptr);

    // The new clip is selected with its creation; undoing that takes it out of the edit
    // and out of the tab's selection, while other selected objects stay. (The other one
    // is a clip made before: clips have a panel class that goes only with other clips.)
    auto& selection = *tab->getSelectionManager();
    edit->getUndoManager().beginNewTransaction();
    auto* kept = insertNewClip (*track, { 4.0, 2.0 }, TrackItem::Type::midi, &selection);
    ASSERT_NE (kept, nullptr);
    edit->getUndoManager().beginNewTransaction();
    // Made without a selection manager, so that the creation does not touch the selection. The
    // clip is then added to it by hand, beside the one already there.
    auto* clip = insertNewClip (*track, { 0.0, 2.0 }, TrackItem::Type::midi, nullptr);
    ASSERT_NE (clip, nullptr);
    selection.select (clip, true);
    ASSERT_TRUE (selection.isSelected (clip));
    ASSERT_TRUE (selection.isSelected (kept));
    // Beginning a transaction adds no undo step until something is done in it, so the undo below
    // still takes back the insertion of the second clip.
    edit->getUndoManager().beginNewTransaction();

    ASSERT_TRUE (edit->getUndoManager().undo());
    pumpEditTabMessages (50);
    // Counts the selection instead of asking about the removed clip, whose object may no longer
    // exist after the undo.
    EXPECT_EQ (getClipsFromSelection (selection).size(), 1);
    EXPECT_TRUE (selection.isSelected (kept));
}

TEST_F (EditTabTest, TheLayoutNamesEachEditTabAndBringsItBack)
{
    auto first = createEditItem ("first");
    auto second = createEditItem ("second");
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    juce::XmlElement saved ("WINDOW");

    {
        MainWindowContent content;
        auto* a = content.showEdit (first);
        content.showEdit (second);
        // Goes back to the first edit so that the saved tab is not simply the last one opened. It
        // has index 2, behind the projects and settings tabs.
        content.showTab (a);
        content.saveLayout (saved);
    }

    auto edits = saved.getChildWithTagNameIterator ("EDIT");
    juce::StringArray ids;

    for (auto* e : edits)
        ids.add (e->getStringAttribute ("id"));

    EXPECT_EQ (ids, juce::StringArray (first->getID().toString(), second->getID().toString()));
    EXPECT_EQ (saved.getIntAttribute ("currentTab"), 2);

    // An id that names nothing known is logged and left out.
    saved.createNewChildElement ("EDIT")->setAttribute ("id", ProjectItemID (project->getProjectId(), 0x7777).toString());
    // This id cannot be read at all, while the one before it is well formed but fits no item of
    // the project. Each must be logged once, hence the two errors expected below.
    saved.createNewChildElement ("EDIT")->setAttribute ("id", "not an id");

    MainWindowContent restored;
    // The tabs come back before the layout, since the saved current tab, 2, can be selected only
    // when an edit tab exists at that index.
    restored.restoreEditTabs (saved);
    EXPECT_TRUE (restored.restoreLayout (saved));

    auto tabs = restored.getEditTabs();
    ASSERT_EQ (tabs.size(), 2);
    EXPECT_EQ (tabs[0]->getProjectItemID(), first->getID());
    EXPECT_EQ (tabs[1]->getProjectItemID(), second->getID());
    EXPECT_EQ (restored.getCurrentTab(), tabs[0]);

    int errors = 0;

    for (auto& line : log->getLines())
        if (line.startsWith ("*** ERROR: A saved edit tab names no edit"))
            ++errors;

    EXPECT_EQ (errors, 2);

    for (auto* t : tabs)
        ASSERT_TRUE (waitUntilLoaded (t));
}

TEST_F (EditTabTest, HidingATabWritesTheTemporaryCopyOnlyWhenTheEditHasUnsavedChanges)
{
    auto item = createEditItem ("before");
    ASSERT_NE (item, nullptr);
    const auto temp = getTempVersionOfEditFile (item->getSourceFile());

    MainWindowContent content;
    juce::Component::SafePointer<EditTab> tab (content.showEdit (item));
    ASSERT_TRUE (waitUntilLoaded (tab));
    // Without this the load itself might still count as a change, and the first hiding below would
    // have a reason to write the copy.
    ASSERT_TRUE (waitUntilSettled (tab));   // nothing unsaved
    ASSERT_NE (tab->getEdit(), nullptr);
    ASSERT_TRUE (tab->isVisible());

    content.showWorkspace();
    EXPECT_FALSE (tab->isVisible());
    EXPECT_FALSE (temp.exists());

    content.showTab (tab);
    EXPECT_TRUE (tab->isVisible());
    auto& undo = tab->getEdit()->getUndoManager();
    // Puts the rename in an undo step of its own. The canUndo check below makes sure that there is
    // something to write before the tab is hidden.
    undo.beginNewTransaction();
    tab->getEdit()->getAllTracks (true).getLast()->setName ("Track from after");
    undo.beginNewTransaction();
    ASSERT_TRUE (undo.canUndo());

    // Hiding the tab is the trigger. The change goes to the temporary copy alone, and the edit
    // file keeps its old text.
    content.showWorkspace();
    ASSERT_TRUE (temp.existsAsFile());
    EXPECT_TRUE (temp.loadFileAsString().contains ("Track from after"));
    EXPECT_FALSE (item->getSourceFile().loadFileAsString().contains ("Track from after"));
}

//==============================================================================
class EditTabAutoSaveTest : public EditTabTest
{
protected:
    /** Opens an edit, lets its load settle and makes one change that can be undone. */
    void openAndChange()
    {
        // Leaves the fixture just after the timer has noticed the change: the item, its tab and
        // the timer are set, no copy has been written, and changeSeenAt is the moment from which
        // tickAt counts.
        item = createEditItem ("before");
        ASSERT_NE (item, nullptr);
        temp = getTempVersionOfEditFile (item->getSourceFile());

        content = std::make_unique<MainWindowContent>();
        tab = content->showEdit (item);
        ASSERT_TRUE (waitUntilLoaded (tab));
        ASSERT_NE (tab->getEdit(), nullptr);
        ASSERT_TRUE (waitUntilSettled (tab));

        timer = tab->getAutoSaveTimer();
        ASSERT_NE (timer, nullptr);
        // The timer now takes the time and the mouse button from the fixture, so hours can pass in
        // a test without waiting. These are put in after the load has settled and before the
        // change is made.
        timer->now = [this] { return clock; };
        timer->isMouseButtonDown = [this] { return mouseDown; };

        auto& undo = tab->getEdit()->getUndoManager();
        undo.beginNewTransaction();
        tab->getEdit()->getAllTracks (true).getLast()->setName ("Track from after");
        undo.beginNewTransaction();
        ASSERT_TRUE (tab->getEdit()->hasChangedSinceSaved());

        // The test's clock starts at the real time and after that moves only when a test sets it.
        clock = juce::Time::currentTimeMillis();
        changeSeenAt = clock;
        // The first attempt only notes when the change was seen and writes nothing. The interval
        // runs from this moment, not from the rename.
        timer->attemptAutoSave();
        ASSERT_EQ (timer->getChangedSince(), changeSeenAt);
        ASSERT_FALSE (temp.exists());
    }

    // Moves the clock to a distance from changeSeenAt, not from the tick before, and makes one
    // attempt there. So tickAt (90000) means a minute and a half after the change was seen,
    // however many ticks came earlier.
    void tickAt (juce::int64 msAfterChangeSeen)
    {
        clock = changeSeenAt + msAfterChangeSeen;
        timer->attemptAutoSave();
    }

    ProjectItem::Ptr item;
    juce::File temp;
    std::unique_ptr<MainWindowContent> content;
    juce::Component::SafePointer<EditTab> tab;
    // Belongs to the tab and is gone once the content is reset. openAndChange fetches it again for
    // each new tab.
    AutoSaveTimer* timer = nullptr;
    juce::int64 clock = 0, changeSeenAt = 0;
    bool mouseDown = false;
};

TEST_F (EditTabAutoSaveTest, TheTemporaryCopyIsWrittenOnceTheIntervalHasPassedWhileTheUserIsIdle)
{
    struct Case { const char* interval; juce::int64 notYet, due; const char* what; };
    // The interval is in minutes: 1.5 gives 90000 ms, and 120 is cut to 60, which gives 3600000
    // ms. Each notYet value is one millisecond short of the due time, so the limit is tested from
    // both sides.
    const Case cases[] = {
        { nullptr, 299999,  300000,  "the default five minutes" },
        { "1.5",   89999,   90000,   "a minute and a half" },
        { "120",   3599999, 3600000, "more than an hour counts as an hour" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // A null interval leaves the setting untouched. The default can be tested only before a
        // value has been stored, so that case has to stay first in the table.
        if (c.interval != nullptr)
            UserSettings::getInstance().setValue ("autoSaveInterval", juce::String (c.interval).getDoubleValue());

        openAndChange();

        tickAt (c.notYet);
        EXPECT_FALSE (temp.exists());

        // A held mouse button (a clip being dragged) puts it off to the next idle tick.
        mouseDown = true;
        tickAt (c.due);
        EXPECT_FALSE (temp.exists());

        mouseDown = false;
        tickAt (c.due + AutoSaveTimer::periodMs);
        ASSERT_TRUE (temp.existsAsFile());
        EXPECT_TRUE (temp.loadFileAsString().contains ("Track from after"));
        EXPECT_FALSE (item->getSourceFile().loadFileAsString().contains ("Track from after"));
        // After the write the change is forgotten, and the next attempt is held off from the time
        // of this tick.
        EXPECT_EQ (timer->getChangedSince(), 0);
        EXPECT_EQ (timer->getNotBefore(), clock + AutoSaveTimer::holdOffMs);

        content.reset();
        temp.deleteFile();
    }
}

// Three ways in which a long wait must still write nothing. Each block opens its own edit and
// drops the content at the end, so no tab is carried over to the next.
TEST_F (EditTabAutoSaveTest, NothingIsWrittenWhenSwitchedOffSavedByHandOrUndoneToNothing)
{
    {
        SCOPED_TRACE ("switched off");
        UserSettings::getInstance().setValue ("autoSaveInterval", 0.0);
        openAndChange();
        // A whole day, 86400000 ms, which is far beyond the longest interval of an hour. An
        // interval of 0 therefore means off and not at once.
        tickAt (24 * 3600 * 1000);
        EXPECT_FALSE (temp.exists());
        content.reset();
    }

    // Back to five minutes, so that the ticks at 600000 ms in the next two blocks would be due.
    // When no copy appears there, the setting is not the cause.
    UserSettings::getInstance().setValue ("autoSaveInterval", 5.0);

    {
        SCOPED_TRACE ("saved by hand");
        openAndChange();
        ASSERT_TRUE (tab->getEdit()->save (false, true, false, false));
        // The clock has stood still since openAndChange, so it is moved just past the present to
        // make this attempt come after the save.
        clock = juce::Time::currentTimeMillis() + 1;
        timer->attemptAutoSave();
        EXPECT_EQ (timer->getChangedSince(), 0);
        EXPECT_EQ (timer->getNotBefore(), clock + AutoSaveTimer::holdOffMs);
        tickAt (600000);
        EXPECT_FALSE (temp.exists());
        content.reset();
    }

    {
        SCOPED_TRACE ("a change that cannot be undone");
        openAndChange();
        // The edit keeps its new track name but has no undo step left, and without one the
        // auto-save finds nothing to write.
        tab->getEdit()->getUndoManager().clearUndoHistory();
        tickAt (600000);
        EXPECT_FALSE (temp.exists());
        // True means that nothing went wrong, not that a file was written, as the next check
        // shows.
        EXPECT_TRUE (tab->autoSaveNow());   // nothing to write
        EXPECT_FALSE (temp.exists());
        content.reset();
    }
}

TEST_F (EditTabAutoSaveTest, AMovingTransportHoldsTheAutoSaveOffForFiveSeconds)
{
    openAndChange();
    auto* transport = tab->getTransport();
    ASSERT_NE (transport, nullptr);
    ASSERT_NE (transport->listener, nullptr);

    // The interval has passed, but the transport tells the tab it moves (as it does every
    // tenth tick while it plays): nothing is written for five seconds from then.
    clock = changeSeenAt + 300000;
    transport->listener->deferAutoSave();
    EXPECT_EQ (timer->getNotBefore(), clock + AutoSaveTimer::holdOffMs);

    tickAt (300000);
    // One millisecond before the hold-off ends there is still no copy. The tick exactly at its end
    // writes, so the end of the hold-off already counts as free.
    tickAt (300000 + AutoSaveTimer::holdOffMs - 1);
    EXPECT_FALSE (temp.exists());

    tickAt (300000 + AutoSaveTimer::holdOffMs);
    ASSERT_TRUE (temp.existsAsFile());
    EXPECT_TRUE (temp.loadFileAsString().contains ("Track from after"));
}

TEST_F (EditTabTest, TheEditsUndoStateReachesTheControlSurfacesOnlyWhileTheyFollowIt)
{
    // Stands in for a control surface and records each notice as text: "undo/-" when the edit can
    // only undo, "-/redo" when it can only redo.
    struct UndoLightSurface  : public ControlSurface
    {
        using ControlSurface::ControlSurface;
        void initialiseDevice (bool) override {}
        void shutDownDevice() override {}
        void undoStateChanged (bool canUndo, bool canRedo) override
        {
            notices.add (juce::String (canUndo ? "undo" : "-") + "/" + (canRedo ? "redo" : "-"));
        }
        juce::StringArray notices;
    };

    auto& surfaces = ExternalControllerManager::getInstance();
    auto owned = std::make_unique<UndoLightSurface> (surfaces);
    // Keeps hold of the surface after its ownership passes to the manager. Moving the unique_ptr
    // does not move the object, so the reference stays good until the manager lets it go.
    auto& surface = *owned;
    surfaces.addController (std::move (owned));

    auto item = createEditItem ("surfaces");
    ASSERT_NE (item, nullptr);
    auto content = std::make_unique<MainWindowContent>();
    juce::Component::SafePointer<EditTab> tab = content->showEdit (item);
    ASSERT_TRUE (waitUntilLoaded (tab));
    auto* edit = tab->getEdit();
    auto& undo = edit->getUndoManager();
    pumpEditTabMessages (50);

    surfaces.setCurrentEdit (tab->getViewState(), tab->getSelectionManager());
    // Emptied after the surfaces start to follow the edit, so a notice sent on joining does not
    // count as one caused by the rename.
    surface.notices.clear();

    undo.beginNewTransaction();
    edit->getAllTracks (true).getLast()->setName ("Renamed for the lights");
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return surface.notices.contains ("undo/-"); }, 2000));

    edit->undoOrRedo (true);
    // Looks at the last notice alone, since others may come before it. While the list is empty the
    // index is -1, for which a StringArray gives an empty string, and the wait goes on.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return surface.notices[surface.notices.size() - 1] == "-/redo"; }, 2000))
        << surface.notices.joinIntoString (", ");

    // Following no edit, the surfaces hear nothing of this one's history.
    surfaces.setCurrentEdit (nullptr, nullptr);
    surface.notices.clear();
    edit->undoOrRedo (false);
    // Nothing is expected, so there is no event to wait for. The loop runs for a fixed time to
    // give a wrong notice the chance to arrive.
    pumpEditTabMessages (100);
    EXPECT_TRUE (surface.notices.isEmpty()) << surface.notices.joinIntoString (", ");

    // The tab and its edit go before the surfaces are shut down, so the edit has no more changes
    // to report by then.
    content.reset();
    surfaces.shutdown();
}

TEST_F (EditTabTest, AnEditTabDroppedOnAnotherWindowMovesThereWithItsEdit)
{
    auto item = createEditItem ("moving");
    ASSERT_NE (item, nullptr);

    MainWindowContent from, to;
    from.setSize (800, 500);
    to.setSize (800, 500);
    juce::Component::SafePointer<EditTab> tab (from.showEdit (item));
    ASSERT_TRUE (waitUntilLoaded (tab));
    auto* edit = tab->getEdit();
    ASSERT_NE (edit, nullptr);

    // Only edit and Marketplace tabs are dragged, and only through a drag container (a
    // main window).
    EXPECT_FALSE (from.startTabDrag (0));
    EXPECT_FALSE (from.startTabDrag (2));

    // The info is reference counted, and the var in the drag details holds a reference of its own,
    // so both the test and the details can use it.
    juce::ReferenceCountedObjectPtr<MainWindowContent::TabDragInfo> info (new MainWindowContent::TabDragInfo());
    info->source = &from;
    info->tab = tab.getComponent();
    const juce::DragAndDropTarget::SourceDetails details (juce::var (info.get()), nullptr, {});

    EXPECT_EQ (MainWindowContent::getTabDragInfo (details.description), info.get());
    EXPECT_EQ (MainWindowContent::getTabDragInfo (juce::var ("a file")), nullptr);
    EXPECT_FALSE (from.isInterestedInDragSource (details));   // dropped where it came from
    EXPECT_TRUE (to.isInterestedInDragSource (details));

    // Called directly in place of a mouse drag. From here on the tab belongs to the other content,
    // and the two lists of edit tabs must agree on that.
    to.itemDropped (details);

    EXPECT_TRUE (from.getEditTabs().isEmpty());
    EXPECT_EQ (from.getTabs().size(), 2);
    EXPECT_TRUE (from.getCurrentTab()->isVisible());
    ASSERT_EQ (to.getEditTabs(), juce::Array<EditTab*> ({ tab.getComponent() }));
    EXPECT_EQ (to.getCurrentTab(), tab.getComponent());
    EXPECT_EQ (tab->getParentComponent(), &to);
    EXPECT_EQ (&tab->getContent(), &to);
    // The same edit pointer as before the move: the tab took its edit along and did not load the
    // file again.
    EXPECT_EQ (tab->getEdit(), edit);
    EXPECT_EQ (to.getTabBar().getTabNames()[2], item->getName());
    EXPECT_EQ (tab->getBounds(), to.getLocalBounds().withTrimmedTop (MainWindowContent::tabBarDepth));

    // A second drop of the same drag moves nothing; the tab now closes from its new home.
    EXPECT_FALSE (to.endDragForWindow (*info));
    EXPECT_TRUE (to.closeEditTabsForProjectItem (item->getID()));
    EXPECT_EQ (tab.getComponent(), nullptr);
}

TEST_F (EditTabTest, OnlyATabMadeWhileNoUnheardNoteCallbackIsSetInstallsOne)
{
    // A manager of the test's own serves as the instance while it lives; the process-wide
    // one, once made, would stay the instance for every later test in the process.
    ASSERT_EQ (DeviceManager::getInstanceIfExists(), nullptr);
    // Declared before the content, so it is destroyed after it: the tabs are gone before the
    // manager whose callback they may have set.
    auto owned = std::make_unique<DeviceManager>();
    auto* devices = DeviceManager::getInstanceIfExists();
    ASSERT_EQ (devices, owned.get());

    auto first = createEditItem ("first");
    auto second = createEditItem ("second");
    MainWindowContent content;
    juce::Component::SafePointer<EditTab> a (content.showEdit (first));
    EXPECT_TRUE ((bool) devices->unheardNoteCallback);

    // The installed callback only posts; with no application to ask, the posted call
    // finds no front window and does nothing.
    devices->unheardNoteCallback (nullptr);
    pumpEditTabMessages (20);

    int calls = 0;
    // Takes the place of the callback that the first tab installed. The second tab finds one set
    // and leaves it, so the call below raises the count to 1.
    devices->unheardNoteCallback = [&calls] (InputDevice*) { ++calls; };
    juce::Component::SafePointer<EditTab> b (content.showEdit (second));
    devices->unheardNoteCallback (nullptr);
    EXPECT_EQ (calls, 1);

    ASSERT_TRUE (waitUntilLoaded (a));
    ASSERT_TRUE (waitUntilLoaded (b));
    // The lambda refers to the local counter, so it is taken off before that counter goes out of
    // scope.
    devices->unheardNoteCallback = nullptr;
}

TEST_F (EditTabTest, EachShowingOfAnEditWithAPluginThatIsNotInstalledSaysSo)
{
    const juce::String warning ("This edit contains references to plugins which are not installed on this machine");

    // Counts the warnings shown so far in this round, not those since the last call. That is why
    // the two showings give 1 and then 2.
    auto countWarnings = [&]
    {
        pumpEditTabMessages (50);
        int n = 0;

        for (auto& b : responder.bubbles)
            if (b.text == warning)
                ++n;

        return n;
    };

    for (const bool withMissingPlugin : { false, true })
    {
        SCOPED_TRACE (withMissingPlugin ? "a plug-in nobody knows" : "no external plug-ins");
        responder.bubbles.clear();
        auto item = createEditItem ("plug-ins");
        ASSERT_NE (item, nullptr);

        // Puts an element for a plug-in that no machine has into the first track of the file. This
        // is done before the edit opens, so it is read like any saved plug-in.
        if (withMissingPlugin)
        {
            auto xml = juce::parseXML (item->getSourceFile());
            ASSERT_NE (xml, nullptr);
            auto* track = xml->getChildByName ("TRACK");
            ASSERT_NE (track, nullptr);
            auto* filter = track->createNewChildElement ("FILTER");
            filter->setAttribute ("type", "vst");
            filter->setAttribute ("name", "Nowhere Reverb");
            ASSERT_TRUE (xml->writeTo (item->getSourceFile()));
        }

        MainWindowContent content;
        juce::Component::SafePointer<EditTab> tab (content.showEdit (item));
        ASSERT_TRUE (waitUntilLoaded (tab));
        ASSERT_NE (tab->getEdit(), nullptr);
        EXPECT_EQ (countWarnings(), withMissingPlugin ? 1 : 0);

        // Leaves the tab and comes back without closing it, so the second warning stems from the
        // showing and not from another load.
        content.showWorkspace();
        content.showTab (tab);
        EXPECT_EQ (countWarnings(), withMissingPlugin ? 2 : 0);
    }
}

TEST_F (EditTabTest, NumberedActionsPasteAndClearTheClipboardOnlyOnceTheEditIsThere)
{
    auto item = createEditItem ("actions");
    ASSERT_NE (item, nullptr);
    MainWindowContent content;
    auto& clipboard = *Clipboard::getInstance();
    clipboard.clear();
    // Gives the clipboard something to lose, so that a clear action carried out too early would
    // show as an empty clipboard.
    clipboard.addItem (juce::XmlElement ("CLIPSET"));

    juce::Component::SafePointer<EditTab> tab;

    {
        // Holds the load back while the action is tried. The blocker goes away at the end of this
        // block, and the load can then finish.
        PoolBlocker blocker;
        tab = content.showEdit (item);
        tab->performTabAction (30);   // no edit yet: nothing happens
        EXPECT_EQ (clipboard.getItems().size(), 1);
    }

    ASSERT_TRUE (waitUntilLoaded (tab));
    auto* edit = tab->getEdit();
    ASSERT_NE (edit, nullptr);

    auto* track = lastAudioTrack (*edit);
    ASSERT_NE (track, nullptr);
    auto& selection = *tab->getSelectionManager();
    ASSERT_NE (insertNewClip (*track, { 0.0, 2.0 }, TrackItem::Type::midi, &selection), nullptr);
    ASSERT_EQ (track->getClips().size(), 1);

    // What a copy of the clip puts on the clipboard.
    juce::OwnedArray<juce::XmlElement> copied;
    writeClipSet (selection.getSelectedObjects(), copied, 0.0, 2.0);
    ASSERT_EQ (copied.size(), 1);
    clipboard.clear();
    clipboard.addItem (*copied[0]);

    struct Case { int action; int clipsAfter; int clipboardItemsAfter; const char* what; };
    // The cases build on each other and their order matters: three pastes take the clips from 1 to
    // 4, then the clear empties the clipboard, so the last paste has nothing to add.
    const Case cases[] = {
        { 99, 1, 1, "a number the tab does not know" },
        { 10, 2, 1, "paste at the insert point" },
        { 11, 3, 1, "paste after the selection" },
        { 12, 4, 1, "insert space and paste" },
        { 30, 4, 0, "clear the clipboard" },
        { 10, 4, 0, "paste with nothing on the clipboard" },
    };

    // Adds up the clips of every clip track, so a paste is counted on whichever track it lands.
    auto countClips = [edit]
    {
        int n = 0;

        for (auto* t : edit->getAllTracks (true))
            if (auto* ct = dynamic_cast<ClipTrack*> (t))
                n += ct->getClips().size();

        return n;
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        tab->performTabAction (c.action);
        pumpEditTabMessages (20);
        EXPECT_EQ (countClips(), c.clipsAfter);
        EXPECT_EQ (clipboard.getItems().size(), c.clipboardItemsAfter);
    }

    EXPECT_TRUE (responder.bubbles.empty()) << "a paste was refused";

    // Every action is grouped into one undo step by the edit's transaction timer.
    EXPECT_NE (edit->getUndoTransactionTimer(), nullptr);
}

TEST_F (EditTabTest, NumberedActionsPickTheMidiToolAndShowTheClipboardPane)
{
    auto item = createEditItem ("tools");
    ASSERT_NE (item, nullptr);
    MainWindowContent content;
    content.setSize (1200, 800);
    juce::Component::SafePointer<EditTab> tab = content.showEdit (item);
    ASSERT_TRUE (waitUntilLoaded (tab));
    ASSERT_NE (tab->getStripWindow(), nullptr);

    // Counts the notices of a changed tool, which tells a real change from a request for the tool
    // that is already current.
    struct ToolCounter  : public MidiToolStatus::Listener
    {
        void currentToolChanged (MidiToolStatus&, MidiTool) override   { ++changes; }
        void toolPropertyChanged (MidiToolStatus&) override {}
        int changes = 0;
    } counter;

    auto& tools = MidiToolStatus::getInstance();
    // Sets a known starting tool before the counter listens, so this step is not counted and the
    // first case finds the pencil as the previous tool.
    tools.setCurrentTool (MidiTool::pencil);
    tools.addListener (&counter);

    struct Case { int action; MidiTool current, previous; int changes; const char* what; };
    // Each row carries on from the one before. Asking for the eraser twice leaves the count at 2
    // and the selection tool as the previous one, so a repeat must not overwrite the previous
    // tool.
    const Case cases[] = {
        { 20, MidiTool::selection, MidiTool::pencil,    1, "the selection tool" },
        { 22, MidiTool::eraser,    MidiTool::selection, 2, "the eraser" },
        { 22, MidiTool::eraser,    MidiTool::selection, 2, "the current tool again changes nothing" },
        { 24, MidiTool::line,      MidiTool::eraser,    3, "the line tool" },
        { 23, MidiTool::line,      MidiTool::eraser,    3, "23 is no tool" },
        { 21, MidiTool::pencil,    MidiTool::line,      4, "the pencil" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        tab->performTabAction (c.action);
        EXPECT_EQ (tools.currentTool, c.current);
        EXPECT_EQ (tools.previousTool, c.previous);
        EXPECT_EQ (counter.changes, c.changes);
    }

    // The tool status lives on after this test while the counter is a local, so it has to be taken
    // off the list before it goes.
    tools.removeListener (&counter);

    // 16 opens the side panels at the first panel's clipboard pane.
    auto& view = *tab->getViewState();
    // Starts with the panels hidden and another pane chosen, so that the action has to change
    // both.
    view.sidePanelsShown = false;
    view.currentSidePanel = "Files";
    tab->performTabAction (16);
    pumpEditTabMessages (20);
    EXPECT_TRUE (view.sidePanelsShown.get());
    EXPECT_EQ (EditSidePanel::readPaneList (view.currentSidePanel.get())[0], juce::String ("Clipboard"));
    ASSERT_GT (tab->getStripWindow()->getNumSidePanels(), 0);
    auto* pane = tab->getStripWindow()->getSidePanel (0)->getCurrentPane();
    ASSERT_NE (pane, nullptr);
    // The view state alone could change without the panel following it, so the pane really on show
    // is compared with the one found by name.
    EXPECT_EQ (pane, tab->getStripWindow()->getSidePanel (0)->findPane ("Clipboard"));
}

TEST_F (EditTabTest, ShowTabForEditSelectsTheTabOfTheCurrentEdit)
{
    auto item = createEditItem ("shown");
    ASSERT_NE (item, nullptr);
    MainWindowContent content;
    content.showTabForEdit();   // no edit tab: the selection stays
    EXPECT_EQ (content.getCurrentTab(), &content.getProjectTab());

    auto* tab = content.showEdit (item);
    // Moves the selection away from the edit tab, so that the next call has something to bring
    // back.
    content.showSettingsPage();
    content.showTabForEdit();
    EXPECT_EQ (content.getCurrentTab(), tab);
    ASSERT_TRUE (waitUntilLoaded (tab));
}

// Opens by file and not by item, in three situations: the project is listed, the project is
// unlisted but its file lies beside the edit, or no project holds the file.
TEST_F (EditTabTest, AnEditFileOpensInATabThroughTheProjectThatHoldsIt)
{
    auto listedItem = createEditItem ("listed");
    ASSERT_NE (listedItem, nullptr);

    // An edit of a project that is not listed: its project file lies beside it.
    auto other = createListedProject (*manager, temp.folder, "Unlisted");
    ASSERT_NE (other, nullptr);
    auto unlistedItem = quorvelle_app_test::createEditItem (*other, "unlisted");
    ASSERT_NE (unlistedItem, nullptr);
    const auto unlistedFile = unlistedItem->getSourceFile();
    const auto otherProjectFile = other->getProjectFile();
    // The project is written to disk first, because it is about to be forgotten and must then be
    // found again through its file alone.
    ASSERT_TRUE (other->save());
    // Both references are dropped before the project leaves the list, so the test itself does not
    // keep the old objects alive.
    other = nullptr;
    unlistedItem = nullptr;
    manager->removeProjectFromList (otherProjectFile);
    ASSERT_EQ (manager->getProjectForFile (otherProjectFile), nullptr);

    const auto stray = temp.folder.getChildFile ("Stray").getChildFile ("stray.quorvelleedit");
    stray.getParentDirectory().createDirectory();
    ASSERT_TRUE (stray.replaceWithText ("<EDIT/>"));

    MainWindowContent content;
    juce::Component::SafePointer<EditTab> first (content.openEditFile (listedItem->getSourceFile()));
    ASSERT_NE (first.getComponent(), nullptr);
    EXPECT_EQ (first->getProjectItemID(), listedItem->getID());

    juce::Component::SafePointer<EditTab> second (content.openEditFile (unlistedFile));
    ASSERT_NE (second.getComponent(), nullptr);
    // Opening the edit has made its project known to the manager again, which it was not a moment
    // ago.
    EXPECT_NE (manager->getProjectForFile (otherProjectFile), nullptr);
    EXPECT_EQ (second->getProjectItem().getSourceFile(), unlistedFile);

    EXPECT_EQ (content.openEditFile (stray), nullptr);
    EXPECT_EQ (content.getEditTabs().size(), 2);

    bool logged = false;

    for (auto& line : log->getLines())
        logged = logged || line == "*** ERROR: The edit file belongs to no project that can be opened: " + stray.getFullPathName();

    EXPECT_TRUE (logged) << log->getLines().joinIntoString ("\n");

    ASSERT_TRUE (waitUntilLoaded (first));
    ASSERT_TRUE (waitUntilLoaded (second));
    EXPECT_EQ (firstTrackName (*second->getEdit()), "Track from unlisted");
}

TEST_F (EditTabTest, AnEditTabIsCaptionedWithItsItemsCurrentNameUntranslated)
{
    auto item = createEditItem ("caption");
    ASSERT_NE (item, nullptr);
    MainWindowContent content;
    juce::Component::SafePointer<EditTab> tab (content.showEdit (item));
    const auto name = item->getName();
    EXPECT_EQ (content.getTabBar().getTabNames()[2], name);

    // A translation that happens to hold the edit's name leaves the name alone.
    auto french = temp.folder.getChildFile ("French.lang");
    // "Projects" is translated to show that the language is really in use, and "Settings" has no
    // entry and so stays as it is. The edit's name does have an entry, which must not be applied
    // to the caption.
    french.replaceWithText ("language: French\n\"Projects\" = \"Projets\"\n\"" + name + "\" = \"Traduit\"\n");
    ASSERT_TRUE (LanguageManager::getInstance().installLanguageFile (french, true));
    content.updateTabCaptions();
    EXPECT_EQ (content.getTabBar().getTabNames(), juce::StringArray ("Projets", "Settings", name));

    item->setName ("Renamed Song", 2);
    // The caption is read afresh from the item, and the new name reaches both the tab bar and the
    // tab component.
    content.updateTabCaptions();
    EXPECT_EQ (content.getTabBar().getTabNames()[2], "Renamed Song");
    EXPECT_EQ (tab->getName(), "Renamed Song");

    // Goes back to English and drops the language manager, so the translation installed here does
    // not reach later tests in the same process.
    ASSERT_TRUE (LanguageManager::getInstance().setCurrentLanguage ("English"));
    LanguageManager::deleteInstance();
    ASSERT_TRUE (waitUntilLoaded (tab));
}
