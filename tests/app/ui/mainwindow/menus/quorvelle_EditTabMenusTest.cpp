// The edit tab's Save, Import, Snapping, Tracks, Export, Timecode, Options, Automation
// and Click Track menus: each
// answered through the dialog seam, then the edit, its files and the settings checked.
// The timecode group runs over MIDI ports that exist only in memory; templates and
// archives are read back from the files written.

#include "../../../quorvelle_EditTabTestSupport.h"
#include "../../edit/trackitems/quorvelle_AudioStripTestSupport.h"
#include "../../../../engine/quorvelle_DeviceTestHelpers.h"

#include <quorvelle_FakeAudioDevice.h>
#include <import/Import.h>
#include <projects/LibraryManager.h>
#include <ui/projects/import/AudioFilePreviewComponent.h>
#include <ui/mainwindow/VideoOffsetDialog.h>
#include <ui/projects/ExportDialogue.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/edit/quorvelle_EditMidiSync.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <sys/stat.h>
#include <unistd.h>

#include <misc/Launcher.h>
#include <misc/LanguageManager.h>
#include <ui/mainwindow/EditTab.h>
#include <ui/plugins/PluginWindowBase.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/menus/AutomationOptionsBox.h>
#include <ui/mainwindow/menus/ClickDialog.h>
#include <ui/midi/GrooveTemplateEditor.h>
#include <ui/midi/MidiToolStatus.h>
#include <ui/mainwindow/menus/EditTabMenus.h>
#include <ui/mainwindow/menus/TemplateDialog.h>
#include <ui/render/GeneralExporter.h>
#include <ui/edit/TrackItemHolder.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableEditElement.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationRecordManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_TrackPlacement.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_UndoTransactionTimer.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOperations.h>
#include <quorvelle_engine/utilities/quorvelle_EditWindowCallouts.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{

    /** A test responder that also keeps each menu shown, for its ticks and enabled flags. */
    struct MenuKeepingResponder  : public TestResponder
    {
        // The copy is stored before the base class answers the menu, so it holds the ticks and
        // enabled flags as they stood when the menu opened. A command chosen from that menu acts
        // afterwards, so its effect on a tick is seen in the next menu shown.
        int showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& o) override
        {
            menus.push_back (menu);
            return TestResponder::showPopupMenu (menu, o);
        }

        /** The item with the text in the last menu shown (submenus included). */
        const juce::PopupMenu::Item* find (const juce::String& text) const
        {
            // Calling back() on an empty vector is undefined, so a search before the first menu
            // gives nullptr, the same answer as an unknown text.
            if (menus.empty())
                return nullptr;

            // The search goes down into submenus and the first match wins, so a text used twice
            // gives the earlier item. The pointer leads into the stored copy: use it before
            // another menu is shown or the list is cleared.
            for (juce::PopupMenu::MenuItemIterator it (menus.back(), true); it.next();)
                if (it.getItem().text == text)
                    return &it.getItem();

            // Many tests use the result without checking it, so a menu text that is renamed ends
            // those tests in a null dereference rather than a failed expectation.
            return nullptr;
        }

        // One entry for each menu shown, oldest first. The helpers read the last one, so a check
        // has to come before the next choose() or it looks at another menu.
        std::vector<juce::PopupMenu> menus;
    };

    // A property that makeChange() puts on the edit's root state. Its name can be looked for in a
    // saved file to tell whether a change reached the disk, or on a reopened edit to tell whether
    // it was thrown away.
    const juce::Identifier probeProperty ("menusTestProbe");
}

// Each test works on an edit loaded into a real tab. choose() queues the answer for a menu and
// triggers its button, the responder records what was shown and asked, and the test then reads the
// edit's state, the settings or the files. Answers for dialogs, file choosers and message boxes
// have to be queued before choose(), because they are used up while it runs.
class EditTabMenusTest : public DefaultSchemeAppTest
{
protected:
    // The base class goes first because its temp folder is used below. A failed ASSERT here skips
    // the test's body but not TearDown(), which therefore has to cope with a tab, devices or ports
    // that were never made.
    void SetUp() override
    {
        DefaultSchemeAppTest::SetUp();

        // An export stores the project list (and its temporary project among the recent
        // ones): both are put back at the end, so that the next test starts as this did.
        for (auto* key : storedLists)
            listsBefore.set (key, GlobalFunctions::getProperty (key).toString());

        // The stored lists are read above, before this test has any project, so what TearDown()
        // writes back cannot contain one of them.
        projects.setUp (temp.folder.getChildFile ("projects"));
        item = createEditItem (*projects.project, "menus");
        ASSERT_NE (item, nullptr);

        tab = showEditInNewContent (content, item);
        ASSERT_TRUE (tab != nullptr);
        // The tests call edit() straight away, and that dereferences the tab's edit without a
        // check, so the fixture waits here before any body runs.
        ASSERT_TRUE (waitUntilSettled (tab));
    }

    // Things go in the reverse of the order they were made: the kept menus and the content with
    // its tab, then the device manager, its ports, the project item and lastly the projects. The
    // stored lists are written back while the base fixture is still up.
    void TearDown() override
    {
        // A test's starter captures that test's local variables by reference. Replacing it with an
        // empty function keeps a later test from calling into variables that are gone.
        Launcher::setProgramStarter ({});
        menus.menus.clear();   // their custom items refer to the edit
        // The tab and its edit go while the device manager and the project still exist. The
        // SafePointer in tab becomes null here, so edit() must not be called after this line.
        content.reset();
        // The manager was built over the in-memory ports, so it is destroyed before them.
        devices.reset();
        midiPorts.reset();
        item = nullptr;

        // The values were kept as text, so a key that had no value before comes back as an empty
        // string.
        for (auto* key : storedLists)
            GlobalFunctions::setProperty (key, listsBefore[key]);

        projects.tearDown();
        DefaultSchemeAppTest::TearDown();
    }

    /** Empties the templates folder, which the tests of this process share. */
    static void clearTemplates()
    {
        // The search is not recursive, but deleteRecursively() takes a folder with its contents,
        // so files and folders both go. Tests that count what the templates folder holds call this
        // first.
        for (auto& f : LibraryManager::getTemplatesFolder().findChildFiles (juce::File::findFilesAndDirectories, false))
            f.deleteRecursively();
    }

    /** A device manager over in-memory MIDI ports with these names. */
    void startMidiDevices (const juce::StringArray& inputs, const juce::StringArray& outputs)
    {
        // A second manager would take the place of one already running, so there must be none yet.
        // The ASSERTs in this helper end the helper and not the test that called it.
        ASSERT_EQ (DeviceManager::getInstanceIfExists(), nullptr);
        // The ports and their names are in place before the manager is created and initialised, so
        // its device lists follow the names given: with inputs "Sync In" and "Keys In",
        // midiInputs[0] is the first and midiInputs[1] the second.
        midiPorts = std::make_unique<quorvelle_test::FakeMidiPorts>();
        midiPorts->inputs = inputs;
        midiPorts->outputs = outputs;
        devices = std::make_unique<DeviceManager>();
        // The manager gets a fake audio device type before initialise(), built over the audioSetup
        // that the fixture shares with it.
        devices->deviceManager.addAudioDeviceType (std::make_unique<quorvelle_test::FakeAudioIODeviceType> (audioSetup));
        devices->initialise();
        ASSERT_EQ (DeviceManager::getInstanceIfExists(), devices.get());
    }

    // Reads the stored value from the edit's state and not from the view state object, so it shows
    // what would be saved. A missing child or property gives a void var, which reads as "" or
    // false, so an empty result does not prove that something was written.
    juce::var view (const juce::Identifier& property) const
    {
        return edit().state.getChildWithName (ModelIds::VIEWSTATE)[property];
    }

    /** The texts of a submenu of the last menu shown, with each item's enabled and ticked
        flags as "+" / "-" and "*".
    */
    juce::StringArray submenuItems (const juce::String& submenu) const
    {
        // An enabled, ticked item "Sync In" comes out as "+Sync In*", and a disabled, unticked one
        // as "-<No MIDI inputs found>". Separators are left out, and a submenu that isn't found
        // gives an empty array.
        juce::StringArray result;

        // Unlike find(), this needs a menu to have been shown already. The outer walk stays on the
        // top level, so a submenu nested inside another one is not found.
        for (juce::PopupMenu::MenuItemIterator it (menus.menus.back()); it.next();)
            if (it.getItem().text == submenu && it.getItem().subMenu != nullptr)
                for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                    if (! sub.getItem().isSeparator)
                        result.add ((sub.getItem().isEnabled ? "+" : "-") + sub.getItem().text
                                     + (sub.getItem().isTicked ? "*" : ""));

        return result;
    }

    /** A wave file in the project, an item for it, and a clip of it on the first track. */
    ProjectItem::Ptr addWaveClip (const juce::String& name)
    {
        // The file lies inside the project's own folder, under "Audio", which is created if
        // needed. The name is used for the file, the project item and the clip, so a test can look
        // for it among an archive's stored names.
        const auto target = projects.project->getProjectFolder().getChildFile ("Audio/" + name + ".wav");
        EXPECT_TRUE (target.getParentDirectory().createDirectory());
        const auto file = writeWave (target, 1, 1.0, [] (int, int i) { return sine441 (i) * 0.5f; });

        // The method returns a value, so it cannot use ASSERT, which needs a void function. It
        // returns null on failure instead, and the callers stop on that.
        if (! file.existsAsFile())
            return {};

        // The item has to exist before the clip, because the clip's source is the item's ID and
        // not a file path.
        auto wave = projects.project->createNewItem (file, "wave", name, {}, ProjectItem::recorded, true);

        if (wave == nullptr)
            return {};

        auto clip = newClipState ("wave", name, 1.0, 0.5);
        clip.setProperty (ModelIds::source, wave->getID().toString(), nullptr);
        // The clip goes straight into the track's state with no undo manager, so adding it leaves
        // no undo step. The edit needs at least one audio track, since getFirst() is used
        // unchecked.
        edit().getTracksOfType<AudioTrack>().getFirst()->state.appendChild (clip, nullptr);
        return wave;
    }

    /** What an archive holds: its stored names, and the clips of the edit it carries. */
    struct ArchiveContents
    {
        juce::StringArray names;
        // -1 means that no edit could be read: the archive was invalid, unpacking failed, or it
        // held no edit file that parses. 0 means an edit was read and has no clips, so a test
        // expecting 0 also proves that the archive is readable.
        int numClips = -1;
    };

    // Reads the index for the stored names, unpacks everything into the test's temp folder and
    // counts the clips in the edit file found there. The checks therefore rest on the bytes
    // written and not on what the exporter reported.
    ArchiveContents readArchive (const juce::File& file)
    {
        ArchiveContents result;
        ArchiveFile archive (file);
        archive.readIndex();

        // An invalid archive gives no names and a clip count of -1. A valid one that fails to
        // unpack further down keeps its names but still gives -1.
        if (! archive.isValid())
            return result;

        for (int i = 0; i < archive.getNumFiles(); ++i)
            result.names.add (archive.getEntry (i)->storedName);

        // A test may read several archives, so each call unpacks into a folder name not yet in use
        // and never mixes its files with an earlier call's.
        const auto unpacked = temp.folder.getChildFile ("unpacked").getNonexistentSibling();
        juce::Array<juce::File> written;

        if (! archive.extractAll (unpacked, written).wasOk())
            return result;

        for (auto& f : written)
        {
            if (f.hasFileExtension (".quorvelleedit"))
            {
                if (auto xml = juce::parseXML (f))
                {
                    // Replaces the -1 once the file has parsed. It also restarts the count for
                    // each edit file, so with several in one archive the last one read decides.
                    result.numClips = 0;
                    // A std::function rather than auto, because the lambda has to name itself to
                    // recurse. For an EDIT holding a TRACK holding a CLIP, the call for EDIT adds
                    // 0 for the track and goes into it, and the call for TRACK adds 1.
                    std::function<void (const juce::XmlElement&)> count = [&] (const juce::XmlElement& e)
                    {
                        for (auto* c : e.getChildIterator())
                        {
                            result.numClips += c->hasTagName ("CLIP") ? 1 : 0;
                            count (*c);
                        }
                    };
                    count (*xml);
                }
            }
        }

        return result;
    }

    /** Presses the button as the user would, answering its menu with the item id. */
    void choose (const char* button, int itemId)
    {
        // The answer is queued first because the menu is shown and answered inside
        // processMainMenuCommand(). An id of 0 dismisses the menu, which is how the tests look at
        // ticks and texts without running a command. A failed ASSERT here ends this helper and not
        // the test.
        menus.menuAnswers.push_back (itemId);
        ASSERT_TRUE (tab->processMainMenuCommand (translateLabel (button))) << button;
    }

    // Fetches the edit from the tab on each call, with no check for null. Once a revert has closed
    // the tab this must not be used.
    Edit& edit() const   { return *tab->getEdit(); }

    // Starts a new transaction so that the change is an undo step of its own. The value 42 differs
    // from the 43 that the full-disk test sets later, so the two saves can be told apart.
    void makeChange()
    {
        edit().getUndoManager().beginNewTransaction();
        edit().state.setProperty (probeProperty, 42, &edit().getUndoManager());
    }

    // The counterpart of view() for the click track's part of the state, with the same rule: a
    // property that was never written reads as 0, false or an empty text.
    juce::var click (const juce::Identifier& property) const
    {
        return edit().state.getChildWithName (ModelIds::CLICKTRACK)[property];
    }

    static juce::String readFile (const juce::File& f)   { return f.loadFileAsString(); }

    // The settings keys that SetUp() copies and TearDown() writes back. A test that changes
    // another stored list needs its key added here.
    static constexpr const char* storedLists[] = { "projectList", "recentProjects" };
    juce::StringPairArray listsBefore;
    MenuKeepingResponder menus;   // installed over the fixture's own responder
    // Shared with the fake audio device type that startMidiDevices() hands to the manager, so it
    // lives as long as either of them needs it.
    std::shared_ptr<quorvelle_test::FakeAudioDeviceSetup> audioSetup = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
    // Declared before devices. Members are destroyed in reverse order, so the ports outlive the
    // manager even when TearDown() did not reset them.
    std::unique_ptr<quorvelle_test::FakeMidiPorts> midiPorts;
    std::unique_ptr<DeviceManager> devices;
    EditTabProjects projects;
    ProjectItem::Ptr item;
    std::unique_ptr<MainWindowContent> content;
    // Becomes null by itself when the content deletes the tab. The revert test relies on this to
    // see that the old tab has gone.
    juce::Component::SafePointer<EditTab> tab;
};

//==============================================================================
TEST_F (EditTabMenusTest, EveryMenuButtonBelongsToTheTabAndShowsItsMenu)
{
    // The button labels are put through translateLabel() in choose(), while the first items are
    // compared with the menu's own text.
    const struct { const char* button; const char* firstItem; } cases[] =
    {
        { "Save<p>", "Save edit" }, { "Import<p>", "Import an audio or MIDI file..." },
        { "Click Track<p>", "Turn on click track" }, { "Snapping<p>", "Enable snapping" },
        { "Tracks<p>", "Create a new track" }, { "Export<p>", "Render to a file..." },
        { "Movies<p>", "Show video window" },
    };

    for (auto& c : cases)
    {
        // The count before the press shows that this button opened exactly one menu. Without it a
        // button that opens none would be checked against the menu of the case before.
        const auto before = menus.menusShown.size();
        choose (c.button, 0);
        ASSERT_EQ (menus.menusShown.size(), before + 1) << c.button;
        EXPECT_EQ (menus.menusShown.back()[0], c.firstItem) << c.button;
    }
}

TEST_F (EditTabMenusTest, SaveEditWritesTheFileAndAFullDiskKeepsTheLastGoodFileAndSaysWhy)
{
    const auto file = edit().getEditFile();
    makeChange();
    // The edit's file is read back from the disk, so the check shows that the change was written
    // and not just marked as saved.
    choose ("Save<p>", EditTabMenus::saveItem);
    EXPECT_TRUE (readFile (file).contains (probeProperty.toString()));
    EXPECT_FALSE (edit().hasChangedSinceSaved());
    EXPECT_FALSE (menus.find ("Save edit")->text.isEmpty());

    // A second change meets a full disk: the file stays the last good one, and the box
    // names the edit and the file it could not write.
    const auto lastGood = readFile (file);
    // This change is not undone or saved before the limit applies, so memory holds 43 while the
    // file still holds 42.
    edit().state.setProperty (probeProperty, 43, &edit().getUndoManager());

    {
        // The limit holds inside this block alone. It has to end before the checks and the last
        // save, which needs the room again. 256 stands for a size that the edit's file does not
        // fit in.
        quorvelle_test::ScopedFileSizeLimit full (256);
        choose ("Save<p>", EditTabMenus::saveItem);
    }

    // The whole text is compared, so a save that truncated or half replaced the file before
    // failing would show here.
    EXPECT_EQ (readFile (file), lastGood);
    ASSERT_FALSE (menus.boxes.empty());
    EXPECT_EQ (menus.boxes.back().title, "Save edit");
    EXPECT_TRUE (menus.boxes.back().message.contains ("Unable to save edit")) << menus.boxes.back().message;
    EXPECT_TRUE (menus.boxes.back().message.contains (file.getFileNameWithoutExtension())) << menus.boxes.back().message;
    // A failed save leaves the edit marked as changed, so the unsaved work is still known about.
    // The failure flag stays until a save succeeds, as the last check of this test shows.
    EXPECT_TRUE (edit().didLastSaveFail());
    EXPECT_TRUE (edit().hasChangedSinceSaved());

    // With room again the save goes through.
    choose ("Save<p>", EditTabMenus::saveItem);
    // Looks for the attribute with its value, because the name alone was already in the file from
    // the first save.
    EXPECT_TRUE (readFile (file).contains ("menusTestProbe=\"43\""));
    EXPECT_FALSE (edit().didLastSaveFail());
}

TEST_F (EditTabMenusTest, SaveAsMovesTheTabToTheNewItemAndKeepsTheOldFile)
{
    const auto oldID = tab->getProjectItemID();
    const auto oldFile = edit().getEditFile();
    // Kept to show that the change made below goes to the new file and leaves the old one as it
    // was.
    const auto oldText = readFile (oldFile);
    const auto target = projects.project->getProjectFolder().getChildFile ("Copy of menus.qvledit");

    makeChange();
    // The chosen path takes the extension of the edit's present file, whatever the target's own
    // extension is. Both save items of this test go through the responder's file chooser, which
    // uses up one queued answer for each request.
    menus.fileAnswers.push_back ({ target.withFileExtension (oldFile.getFileExtension()) });
    choose ("Save<p>", EditTabMenus::saveAsItem);

    ASSERT_FALSE (menus.fileRequests.empty());
    EXPECT_NE (tab->getProjectItemID(), oldID);
    EXPECT_EQ (tab->getProjectItemID(), edit().getProjectItemID());
    EXPECT_TRUE (edit().getEditFile().existsAsFile());
    EXPECT_TRUE (readFile (edit().getEditFile()).contains (probeProperty.toString()));
    // The edit had an unsaved change when it was saved under the new name. The old file must not
    // receive it.
    EXPECT_EQ (readFile (oldFile), oldText);
    EXPECT_EQ (tab->getCaption(), tab->getProjectItem().getName());

    // Cancelled, the tab stays on its item.
    const auto newID = tab->getProjectItemID();
    // No file answer is queued this time, which the chooser reports as cancelled. The ID must stay
    // that of the item made by the first save.
    choose ("Save<p>", EditTabMenus::saveAsItem);
    EXPECT_EQ (tab->getProjectItemID(), newID);
}

TEST_F (EditTabMenusTest, AnEditSavedAsWithoutTheMenuMovesItsTabAndCaptionToTheNewItem)
{
    // The key command and the control surfaces save the edit under a new name without
    // going through the tab: the edit window sees the edit's new item, and the tab and
    // its caption follow.
    const auto oldID = tab->getProjectItemID();
    const auto target = projects.project->getProjectFolder().getChildFile ("Take two.quorvelleedit");
    menus.fileAnswers.push_back ({ target });
    ASSERT_TRUE (edit().saveAs());

    EXPECT_NE (tab->getProjectItemID(), oldID);
    EXPECT_EQ (tab->getProjectItemID(), edit().getProjectItemID());
    // The new item takes its name from the chosen file without the extension: "Take
    // two.quorvelleedit" gives "Take two".
    EXPECT_EQ (tab->getProjectItem().getName(), "Take two");
    EXPECT_TRUE (content->getTabBar().getTabNames().contains ("Take two")) << content->getTabBar().getTabNames().joinIntoString (", ");
}

TEST_F (EditTabMenusTest, RevertThrowsTheChangesAwayAndReopensTheEditOnceFromItsFile)
{
    // A second tab of the same edit is closed too.
    auto second = content->openEditForProjectItem (item);
    // The second tab is not looked at again. That it was closed shows in the count of one edit tab
    // after the revert.
    juce::ignoreUnused (second);
    makeChange();
    // The revert has to remove the edit's temporary version as well, so one is made here and its
    // existence checked. Otherwise the check that it has gone would pass for a file that never
    // was.
    ASSERT_TRUE (edit().saveTempVersion (true));
    const auto tempFile = edit().getTempVersionFile();
    ASSERT_TRUE (tempFile.existsAsFile());

    // Cancelled, nothing changes.
    choose ("Save<p>", EditTabMenus::revertItem);
    // No OK answer is queued, so the question counts as cancelled and the change must survive.
    ASSERT_EQ (menus.boxes.size(), 1u);
    EXPECT_EQ (menus.boxes[0].title, "Revert");
    EXPECT_EQ (menus.boxes[0].icon, juce::MessageBoxIconType::QuestionIcon);
    EXPECT_TRUE (edit().state.hasProperty (probeProperty));

    menus.okCancelAnswers.push_back (true);
    choose ("Save<p>", EditTabMenus::revertItem);
    // The closing and reopening get time on the message loop before the result is checked.
    quorvelle_test::pumpMessageLoop (60);
    EXPECT_EQ (tab.getComponent(), nullptr);
    EXPECT_FALSE (tempFile.existsAsFile());

    const auto tabs = content->getEditTabs();
    // Stops the test unless exactly one tab is left, since tabs[0] is used next. Two tabs showed
    // the edit before, so this also proves that it was not reopened once for each.
    ASSERT_EQ (tabs.size(), 1);
    juce::Component::SafePointer<EditTab> reopened (tabs[0]);
    // The reopened tab loads its edit after it appears, so its contents can be checked only after
    // this wait.
    ASSERT_TRUE (waitUntilLoaded (reopened));
    ASSERT_NE (reopened->getEdit(), nullptr);
    EXPECT_EQ (reopened->getProjectItemID(), item->getID());
    // The change was never saved to the edit's own file, so an edit read from that file cannot
    // have it.
    EXPECT_FALSE (reopened->getEdit()->state.hasProperty (probeProperty));
}

TEST_F (EditTabMenusTest, TheFolderItemNamesTheFileAndOpensItsFolderWithoutAShell)
{
    juce::StringArray started;
    // The starter records the arguments and reports success, so no program runs.
    Launcher::setProgramStarter ([&] (const juce::StringArray& a) { started = a; return true; });

    choose ("Save<p>", EditTabMenus::openFolderItem);
    const auto file = edit().getEditFile();
    EXPECT_TRUE (menus.menusShown.back().contains ("Open the directory containing \"" + file.getFileName() + "\""));
    // The program and the folder are two separate arguments. A path with spaces or shell
    // characters therefore reaches the program as it is, and joining the two into one command line
    // would break that.
    EXPECT_EQ (started, juce::StringArray (juce::String ("xdg-open"), file.getParentDirectory().getFullPathName()));

    ASSERT_NE (menus.find ("Save edit as template..."), nullptr);
    EXPECT_TRUE (menus.find ("Save edit as template...")->isEnabled);

    // A folder that has gone opens nothing.
    started.clear();
    // The return value alone would not show that nothing was started, so the recorded list is
    // cleared first and checked afterwards.
    EXPECT_FALSE (Launcher::revealFolder (temp.folder.getChildFile ("gone")));
    EXPECT_TRUE (started.isEmpty());
}

TEST_F (EditTabMenusTest, TheSnapSettingsAreEnabledOnlyWhileSnappingIsOnAndFlipTheirStoredValues)
{
    auto* vs = tab->getViewState();
    vs->setSnapToTimecode (false);
    // Stored as on while snapping itself is off, so that the disabled item has a tick to show.
    UserSettings::getInstance().setString ("snapCursor", "1");

    choose ("Snapping<p>", 0);
    EXPECT_FALSE (menus.find ("Enable snapping")->isTicked);
    EXPECT_FALSE (menus.find ("Snap clips to neighbours")->isEnabled);
    EXPECT_FALSE (menus.find ("Snap cursor movement")->isEnabled);
    EXPECT_TRUE (menus.find ("Snap cursor movement")->isTicked);   // the tick stays while disabled
    EXPECT_TRUE (menus.find ("Edit groove templates...")->isEnabled);   // always

    choose ("Snapping<p>", EditTabMenus::enableSnapItem);
    EXPECT_TRUE (vs->snapToTimecode.get());

    // The checks on the kept menu see it as it opened: after snapping was turned on by the choice
    // before, and before this choice changed the neighbour setting.
    choose ("Snapping<p>", EditTabMenus::snapToNeighboursItem);
    EXPECT_TRUE (menus.find ("Snap clips to neighbours")->isEnabled);
    // The setting exists twice, as stored text and as a member that is read with load(). Both are
    // checked, because a change that updated one alone would leave them apart until something
    // reads the store again.
    EXPECT_EQ (UserSettings::getInstance().getString ("snapToNeighbouringClips", {}), "1");
    EXPECT_TRUE (UserSettings::getInstance().snapToNeighbouringClips.load());

    // Goes from the "1" stored at the top of the test to "0", and the member follows.
    choose ("Snapping<p>", EditTabMenus::snapCursorItem);
    EXPECT_EQ (UserSettings::getInstance().getString ("snapCursor", {}), "0");
    EXPECT_FALSE (UserSettings::getInstance().snapCursor.load());
}

TEST_F (EditTabMenusTest, TheTracksMenuInsertsSixteenTracksAtOnePointAsOneUndoStep)
{
    // Kept so that the new tracks can be told from the old ones by pointer.
    const auto old = edit().getTracksOfType<AudioTrack>();
    const int before = old.size();
    // The item's id carries the number of tracks: the first id plus 16 inserts sixteen.
    choose ("Tracks<p>", EditTabMenus::firstSeveralTracksItem + 16);
    EXPECT_TRUE (menus.menusShown.back().contains ("16 new tracks"));
    EXPECT_TRUE (menus.menusShown.back().contains ("2 new tracks"));

    const auto after = edit().getTracksOfType<AudioTrack>();
    EXPECT_EQ (after.size(), before + 16);

    // All went in at one point: the sixteen new tracks sit next to each other.
    juce::Array<int> indexes;

    // Tracks that were there before are skipped. The position in the edit's own list of tracks is
    // used, since the array of audio tracks leaves out the other kinds.
    for (auto* t : after)
        if (! old.contains (t))
            indexes.add (t->getIndexInEditTrackList());

    indexes.sort();
    ASSERT_EQ (indexes.size(), 16);
    // Sixteen different positions are adjacent exactly when the last is 15 above the first, for
    // instance 3 and 18. A track standing between them would make the distance larger.
    EXPECT_EQ (indexes.getLast() - indexes.getFirst(), 15);
    // The message loop runs for a while before the undo. If later work split the insertion into
    // several transactions, the single undo would leave some of the new tracks behind.
    quorvelle_test::pumpMessageLoop (200);

    // One undo step takes all sixteen away again.
    edit().undoOrRedo (true);
    EXPECT_EQ (edit().getTracksOfType<AudioTrack>().size(), before);
}

TEST_F (EditTabMenusTest, TheTracksMenuTextsFollowTheNumberOfAudioTracksAndADismissedMenuStillGroupsTheUndo)
{
    // Empty the edit of audio tracks, then add them one by one.
    for (auto* t : edit().getTracksOfType<AudioTrack>())
        edit().deleteTrack (t);

    // The cases have to stay in rising order, because the loop adds tracks and never removes any.
    // With one track the texts are in the singular, with two in the plural, and with none the
    // items are missing.
    const struct { int numTracks; const char* fitText; const char* heightText; } cases[] =
    {
        { 0, nullptr, nullptr },
        { 1, "Fit track on screen", "Set track to default height" },
        { 2, "Fit all tracks on screen", "Set all tracks to default height" },
    };

    for (auto& c : cases)
    {
        // Uses the function behind the menu's own items, one track at a time, until the case's
        // number is reached.
        while (edit().getTracksOfType<AudioTrack>().size() < c.numTracks)
            EditTabMenus::insertAudioTracks (*tab, 1);

        choose ("Tracks<p>", 0);
        const auto& texts = menus.menusShown.back();

        if (c.fitText == nullptr)
        {
            // The new-track item, the submenu and its fifteen items and the folder item.
            EXPECT_EQ (texts.size(), 18) << texts.joinIntoString ("|");
            EXPECT_FALSE (texts.contains ("Fit track on screen"));
        }
        else
        {
            EXPECT_TRUE (texts.contains (c.fitText)) << c.numTracks;
            EXPECT_TRUE (texts.contains (c.heightText)) << c.numTracks;
        }

        // The menu above was answered with 0, so the running timer comes from showing the menu and
        // not from a command.
        ASSERT_NE (edit().getUndoTransactionTimer(), nullptr);
        EXPECT_TRUE (edit().getUndoTransactionTimer()->isTimerRunning());
    }

    // A folder track, and the default height back on a track made taller.
    choose ("Tracks<p>", EditTabMenus::newFolderTrackItem);
    EXPECT_EQ (edit().getTracksOfType<FolderTrack>().size(), 1);

    auto* track = edit().getTracksOfType<AudioTrack>().getFirst();
    // Doubling the height makes sure that it differs from the default, or the menu item could do
    // nothing and still pass.
    track->height = track->defaultHeight * 2;
    choose ("Tracks<p>", EditTabMenus::defaultHeightItem);
    EXPECT_DOUBLE_EQ (track->height.get(), track->defaultHeight);
}

TEST_F (EditTabMenusTest, TheExportMenuRunsTheRenderDialogForTheTabsEdit)
{
    // The dialog deletes itself, so it is followed by a SafePointer. That pointer is also how the
    // wait below learns that the dialog has gone.
    juce::Component::SafePointer<GeneralExporter> shown;

    // An open plug-in window is hidden (not closed) before the dialog comes up.
    juce::Component pluginWindow;
    pluginWindow.setVisible (true);
    // A plain component is enough here, since what matters is that the windows on this list are
    // hidden.
    PluginWindowBase::getAllWindows().add (&pluginWindow);
    bool hiddenForTheDialog = false;

    // The dialog is answered with "Cancel", which closes it once its render has stopped.
    menus.dialogAnswers.push_back ([&] (juce::Component& c)
    {
        auto* dialog = dynamic_cast<GeneralExporter*> (&c);
        shown = dialog;
        // Read while the dialog is up, from inside its answer. A check after choose() could not
        // tell at which moment the window was hidden.
        hiddenForTheDialog = ! pluginWindow.isVisible();

        if (dialog != nullptr)
        {
            EXPECT_EQ (&dialog->getEdit(), &edit());
            dialog->closeButtonPressed();
        }

        return 0;
    });

    choose ("Export<p>", EditTabMenus::renderItem);
    EXPECT_TRUE (menus.find ("Render to a file...")->isEnabled);
    EXPECT_TRUE (menus.find ("Create an archive of this edit...")->isEnabled);
    ASSERT_EQ (menus.dialogsRun.size(), 1u);
    // The queued answer is gone only if the dialog was really run, and without that the checks
    // inside it would never have happened.
    EXPECT_TRUE (menus.dialogAnswers.empty());
    EXPECT_TRUE (hiddenForTheDialog);
    // The list lives longer than this test and pluginWindow is a local variable, so it is taken
    // off before it goes out of scope.
    PluginWindowBase::getAllWindows().removeIf ([&] (auto& w) { return w.get() == &pluginWindow; });

    const auto end = juce::Time::getMillisecondCounter() + 10000;

    // Closing is not immediate, so the message loop runs until the dialog has deleted itself or
    // ten seconds have passed. A dialog that stays is then reported by the check after the loop,
    // and the test does not hang.
    while (shown != nullptr && juce::Time::getMillisecondCounter() < end)
        quorvelle_test::pumpMessageLoop (20);

    EXPECT_EQ (shown.getComponent(), nullptr);
    EXPECT_EQ (GeneralExporter::getCurrentExporter(), nullptr);
}

TEST_F (EditTabMenusTest, ImportPlacesAReadableFileAndADamagedOneGivesABubbleNamingItAndAddsNothing)
{
    const auto good = writeSine (temp.folder.getChildFile ("tone.wav"), { 0.5f }, 1.0);
    auto damaged = temp.folder.getChildFile ("broken.wav");
    // The extension and the first four letters look like a wave file, so it has to be the reading
    // of the contents that refuses it.
    ASSERT_TRUE (damaged.replaceWithText ("RIFF this is not a wave file at all"));

    const auto countClips = [this]
    {
        int n = 0;

        for (auto* t : edit().getTracksOfType<AudioTrack>())
            n += t->getClips().size();

        return n;
    };

    // The damaged file: a bubble that names it, and no clip.
    menus.fileAnswers.push_back ({ damaged });
    choose ("Import<p>", EditTabMenus::importFileItem);
    quorvelle_test::pumpMessageLoop (60);   // the bubble is shown from the message loop
    ASSERT_EQ (menus.fileRequests.size(), 1u);
    EXPECT_EQ (menus.fileRequests[0].mode, UIResponder::FileChooserRequest::Mode::openFiles);
    EXPECT_TRUE (menus.fileRequests[0].filePatterns.contains ("*.wav"));
    EXPECT_TRUE (menus.fileRequests[0].filePatterns.contains ("*.mid"));
    ASSERT_FALSE (menus.bubbles.empty());
    EXPECT_TRUE (menus.bubbles.back().text.contains ("broken.wav")) << menus.bubbles.back().text;
    // The edit had no clips to begin with, so 0 shows that the damaged file added none and left no
    // empty clip behind.
    EXPECT_EQ (countClips(), 0);
    EXPECT_TRUE (menus.find ("Import a RADAR project...")->isEnabled);
    EXPECT_TRUE (menus.find ("Import a Mackie HDR project...")->isEnabled);

    // The good one becomes one clip; the macro form skips the menu. The file lies
    // outside the project's folder, so the user is asked whether to copy it there, and
    // then whether to detect the tempo of its clip.
    const auto menusBefore = menus.menusShown.size();
    const auto dialogsBefore = menus.dialogsRun.size();
    auto* selection = tab->getSelectionManager();
    ASSERT_NE (selection, nullptr);
    // The first track is selected as the place for the import, and the checks below look for the
    // clip there. The selection also has to change from the track to the new clip.
    selection->select (edit().getTracksOfType<AudioTrack>()[0], false);
    menus.fileAnswers.push_back ({ good });
    menus.dialogAnswers.push_back ([] (juce::Component&) { return 2; });   // "Don't Copy"
    menus.dialogAnswers.push_back ([] (juce::Component&) { return 2; });   // "No"
    // Called directly and not through choose(), so no menu answer may be queued: it would stay in
    // the queue and be used by the next menu.
    tab->importIntoEdit (true);
    EXPECT_EQ (menus.menusShown.size(), menusBefore);
    // Two more dialogs, checked by name in the order they came. The two queued answers are both 2,
    // so exchanging the questions would not show in the result, only in these names.
    ASSERT_EQ (menus.dialogsRun.size(), dialogsBefore + 2);
    EXPECT_EQ (menus.dialogsRun[dialogsBefore], "Import");
    EXPECT_EQ (menus.dialogsRun[dialogsBefore + 1], "Detect Tempo");
    ASSERT_EQ (countClips(), 1);

    // The clip plays the project's item of the file itself, and is what the tab has
    // selected (the item was selected only to be copied).
    auto* clip = edit().getTracksOfType<AudioTrack>()[0]->getClips().getFirst();
    ASSERT_NE (clip, nullptr);
    auto source = ProjectManager::getInstance()->getProjectItem (clip->sourceId.get());
    ASSERT_NE (source, nullptr);
    // "Don't Copy" was answered, so the item has to point at the file in the temp folder itself.
    EXPECT_EQ (source->getSourceFile(), good);
    ASSERT_EQ (selection->getNumObjectsSelected(), 1);
    EXPECT_EQ (selection->getSelectedObject (0), clip);
}

TEST_F (EditTabMenusTest, TheImportMenusChooserPlaysTheSelectedFileInItsAudioPreview)
{
    // Selecting the file in the chooser describes it in the preview (which plays it only
    // when asked: no device here).
    UserSettings::getInstance().setValue ("audioPreviewAutoPlay", false);
    const auto tone = writeSine (edit().getProject()->getProjectFolder().getChildFile ("preview tone.wav"), { 0.5f }, 1.0);
    juce::String previewShown;
    // Called while the chooser's request is open, which is when the preview component exists. The
    // function captures this test's variables by reference, so it must not run after the test
    // body.
    menus.whileChooserShows = [&] (const UIResponder::FileChooserRequest& request)
    {
        if (auto* preview = dynamic_cast<AudioFilePreviewComponent*> (request.preview))
        {
            preview->selectedFileChanged (tone);
            previewShown = preview->getDescriptionLabel().getText();
        }
        else
        {
            // Recorded as text so that a failing comparison says whether the preview was missing
            // or of another type.
            previewShown = request.preview == nullptr ? "no preview" : "another preview";
        }
    };

    // No file answer is queued, so the chooser counts as cancelled and nothing is imported. The
    // preview has done its work by then.
    choose ("Import<p>", EditTabMenus::importFileItem);
    ASSERT_EQ (menus.fileRequests.size(), 1u);
    EXPECT_EQ (previewShown, AudioFile (tone).getInfo().getDescription());
}

namespace
{
    /** A Standard MIDI File of one note, for the tempo question's table. */
    juce::File writeTempoTableMidi (const juce::File& file)
    {
        // One note of 960 ticks, which at 960 ticks per quarter note lasts one beat.
        juce::MidiMessageSequence seq;
        seq.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        seq.addEvent (juce::MidiMessage::noteOff (1, 60), 960);
        seq.updateMatchedPairs();

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (seq);
        // A FileOutputStream on an existing file appends to it, so the old file is deleted first.
        // The stream closes when the function returns, and the file is complete by then.
        file.deleteFile();
        juce::FileOutputStream out (file);
        midi.writeTo (out);
        return file;
    }
}

TEST_F (EditTabMenusTest, ImportedAudioHasItsTempoDetectedAsTheAutoDetectSettingSays)
{
    // Both files lie inside the project's folder, so the question whether to copy them is not
    // asked. The one dialog that may come up is then the tempo question.
    const auto folder = edit().getProject()->getProjectFolder();
    const auto tone = writeSine (folder.getChildFile ("tempo tone.wav"), { 0.5f }, 1.0);
    const auto notes = writeTempoTableMidi (folder.getChildFile ("tempo notes.mid"));
    const auto countClips = [this]
    {
        int n = 0;

        for (auto* t : edit().getTracksOfType<AudioTrack>())
            n += t->getClips().size();

        return n;
    };

    // The question's answer: whether to tick "Remember my Choice", then the button.
    const auto answer = [] (int button, bool remember)
    {
        // Captures the button and the tick by value, because the answer is kept in a queue after
        // answer() has returned. The tick is set without a notification, so the box has to read it
        // when it closes.
        return [=] (juce::Component& box)
        {
            if (auto* b = dynamic_cast<juce::Button*> (box.findChildWithID ("rememberChoice")))
                b->setToggleState (remember, juce::dontSendNotification);
            else
                ADD_FAILURE() << "the question has no \"Remember my Choice\"";

            return button;
        };
    };

    // Setting "0" asks, "1" detects without asking and "2" neither asks nor detects. Button 1 is
    // Yes and 2 is No. The answer is stored only when remembered: No with the tick turns "0" into
    // "2", and No without it leaves "0", so the question comes again.
    const struct Case { const char* setting; bool midi; int button; bool remember; bool asked; bool detected; const char* stored; } cases[] =
    {
        { "0", false, 1, true,  true,  true,  "1" },   // Yes, remembered
        { "0", false, 2, false, true,  false, "0" },   // No, asked again next time
        { "0", false, 2, true,  true,  false, "2" },   // No, remembered
        { "1", false, 0, false, false, true,  "1" },
        { "2", false, 0, false, false, false, "2" },
        { "0", true,  0, false, false, false, "0" },   // a MIDI file: no tempo to detect
        { "1", true,  0, false, false, false, "1" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.setting) + (c.midi ? " midi" : " audio") + " button " + juce::String (c.button));
        // Every case sets its own starting value and empties the records, so the counts below
        // belong to this case and the order of the cases does not matter.
        UserSettings::getInstance().setString (Import::tempoDetectSetting, c.setting);
        menus.dialogsRun.clear();
        menus.tasks.clear();

        // An answer is queued only when the question is expected. One left over would be used by
        // the next case's dialog, and the check for an empty queue at the end of the loop catches
        // that.
        if (c.asked)
            menus.dialogAnswers.push_back (answer (c.button, c.remember));

        const auto clipsBefore = countClips();
        menus.fileAnswers.push_back ({ c.midi ? notes : tone });
        choose ("Import<p>", EditTabMenus::importFileItem);
        // The clip has to be placed whatever was answered, since the answer decides about the
        // tempo and not about the import.
        EXPECT_EQ (countClips(), clipsBefore + 1) << "the file was not placed";

        EXPECT_EQ (menus.dialogsRun.size(), c.asked ? 1u : 0u);

        if (c.asked && ! menus.dialogsRun.empty())
        {
            EXPECT_EQ (menus.dialogsRun[0], "Detect Tempo");
        }

        int detections = 0;

        // Counts the background tasks by name, so other tasks that the import may run do not
        // disturb the result.
        for (auto& t : menus.tasks)
            detections += t.name == "Detecting tempo" ? 1 : 0;

        EXPECT_EQ (detections, c.detected ? 1 : 0);
        EXPECT_EQ (UserSettings::getInstance().getString (Import::tempoDetectSetting), juce::String (c.stored));
        EXPECT_TRUE (menus.dialogAnswers.empty());
    }
}

TEST_F (EditTabMenusTest, TheClickTrackMenuSwitchesTheClickAndSetsItsVolumeCountInAndOptions)
{
    choose ("Click Track<p>", EditTabMenus::clickOnItem);
    EXPECT_TRUE ((bool) click (ModelIds::active));
    // The menu kept here opened while the click was on, so it offers to turn it off. The item's
    // text follows the state when the menu opens.
    choose ("Click Track<p>", EditTabMenus::clickOffItem);
    EXPECT_TRUE (menus.menusShown.back().contains ("Turn off click track"));
    EXPECT_FALSE ((bool) click (ModelIds::active));

    const struct { int item; float level; const char* ticked; } volumes[] =
    {
        { EditTabMenus::lowVolumeItem, 0.2f, "Low volume" },
        { EditTabMenus::fullVolumeItem, 1.0f, "Full volume" },
        { EditTabMenus::mediumVolumeItem, 0.6f, "Medium volume" },
    };

    for (auto& v : volumes)
    {
        choose ("Click Track<p>", v.item);
        EXPECT_FLOAT_EQ ((float) click (ModelIds::level), v.level);
        // The menu has to be opened again to see the tick, as the one used for the choice was
        // recorded before the level changed.
        choose ("Click Track<p>", 0);
        EXPECT_TRUE (menus.find (v.ticked)->isTicked) << v.ticked;
    }

    // The id carries the mode: the first count-in item plus 2 stores "2", which the menu shows as
    // the 2 bar count-in.
    choose ("Click Track<p>", EditTabMenus::firstCountInItem + 2);
    EXPECT_EQ (UserSettings::getInstance().getString ("countInMode", {}), "2");
    choose ("Click Track<p>", EditTabMenus::onlyRecordingItem);
    EXPECT_TRUE ((bool) click (ModelIds::onlyRecording));
    choose ("Click Track<p>", EditTabMenus::emphasiseBarsItem);
    EXPECT_TRUE ((bool) click (ModelIds::emphasiseBars));
    // This looks at the menu opened for the emphasis choice above, by which time the count-in had
    // been stored.
    EXPECT_TRUE (menus.find ("Use a 2 bar count-in")->isTicked);
    EXPECT_TRUE (menus.find ("Change click settings...")->isEnabled);

    choose ("Click Track<p>", EditTabMenus::defaultMidiOutItem);
    EXPECT_EQ (click (ModelIds::outputDevice).toString(), "(default MIDI output)");
}

TEST_F (EditTabMenusTest, TheClickVolumeSliderShowsDecibelsAndClampsTheLevelButNotTheStoredLastLevel)
{
    // The level has to be set before the component is built, since its slider is expected to show
    // it from the start.
    edit().setClickTrackVolume (0.6f);
    EditTabMenus::ClickTrackVolComp comp (edit());
    EXPECT_NEAR (comp.slider.getValue(), 20.0 * std::log10 (0.6), 0.05);   // about -4.4 dB

    int w = 0, h = 0;
    comp.getIdealSize (w, h);
    EXPECT_EQ (w, 230);
    EXPECT_EQ (h, 24);
    comp.setSize (230, 24);
    // The label keeps the columns left of 121. The painting check below searches just that part,
    // so a change to these bounds has to be made there too.
    EXPECT_EQ (comp.slider.getBounds(), juce::Rectangle<int> (121, 1, 103, 22));

    // +3 dB is a gain of 10^(3/20), about 1.41. The click's level is held at its highest value of
    // 1.0, while the remembered last level keeps 1.41.
    comp.slider.setValue (3.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ ((float) click (ModelIds::level), 1.0f);
    EXPECT_NEAR ((double) GlobalFunctions::getProperty ("lastClickTrackLevel", 0), std::pow (10.0, 0.15), 0.001);

    // -15 dB is a gain of about 0.18, below the lowest level, so 0.2 is stored.
    comp.slider.setValue (-15.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ ((float) click (ModelIds::level), 0.2f);

    // Painted, the label stands left of the slider in the menu's text colour.
    juce::Image image (juce::Image::ARGB, 230, 24, true);
    {
        juce::Graphics g (image);
        comp.paintEntireComponent (g, false);
    }

    bool labelDrawn = false;

    // The image starts fully transparent, so a pixel more than half opaque in this range must come
    // from the label. The search stops at x 120, just before the slider, so the slider's own
    // drawing cannot pass for the text.
    for (int x = 24; x < 121 && ! labelDrawn; ++x)
        for (int y = 0; y < 24 && ! labelDrawn; ++y)
            labelDrawn = image.getPixelAt (x, y).getAlpha() > 128;

    EXPECT_TRUE (labelDrawn);
}

TEST_F (EditTabMenusTest, TheTimecodeMenuTicksTheEditsDisplayTypeAndStoresTheChosenOneWithUndo)
{
    // The order matters: the ticked numbers in the table below are indexes into this list.
    const char* const texts[] = { "Show seconds/millisecs", "Show bars/beats", "Show seconds/frames (24 FPS)",
                                  "Show seconds/frames (25 FPS)", "Show seconds/frames (30 FPS)" };

    // The format and rate stored, and the one item that must be ticked.
    const struct { const char* format; int fps; int ticked; } cases[] =
    {
        { "millisecs", 0, 0 }, { "beats", 0, 1 }, { "frames", 24, 2 }, { "frames", 25, 3 }, { "frames", 30, 4 },
        { "frames", 29, 1 }, { "nonsense", 25, 1 },
    };

    // A rate without an item of its own (29) and an unknown format ("nonsense") both tick "Show
    // bars/beats", index 1, so some item has a tick for any stored value.
    for (auto& c : cases)
    {
        edit().state.setProperty (ModelIds::timecodeFormat, c.format, nullptr);
        edit().state.setProperty (ModelIds::fps, c.fps, nullptr);
        choose ("Timecode<p>", 0);

        for (int i = 0; i < 5; ++i)
        {
            ASSERT_NE (menus.find (texts[i]), nullptr) << texts[i];
            // Checks all five items, so a second tick would fail as well as a missing one.
            EXPECT_EQ (menus.find (texts[i])->isTicked, i == c.ticked) << c.format << " " << c.fps << ": " << texts[i];
        }

        // The button shows no zoom items.
        EXPECT_FALSE (menus.menusShown.back().contains ("Zoom to show the marked region"));
    }

    // Chosen: the item's format, and its rate for frames; undo gives the old one back.
    const struct { int item; const char* format; int fps; } choices[] =
    {
        { EditTabMenus::millisecsItem, "millisecs", 25 }, { EditTabMenus::frames24Item, "frames", 24 },
        { EditTabMenus::frames30Item, "frames", 30 }, { EditTabMenus::barsBeatsItem, "beats", 30 },
    };

    // The starting point for the rates in the table. Choosing milliseconds leaves the 25 from
    // here, 24 and 30 frames set their own rate, and bars and beats leaves the 30 of the case
    // before it. The order of the cases therefore matters.
    edit().state.setProperty (ModelIds::timecodeFormat, "frames", nullptr);
    edit().state.setProperty (ModelIds::fps, 25, nullptr);

    for (auto& c : choices)
    {
        const auto formatBefore = edit().state[ModelIds::timecodeFormat].toString();
        // Gives each choice a transaction of its own, so the one undo below takes back this choice
        // and no earlier one.
        edit().getUndoManager().beginNewTransaction();
        choose ("Timecode<p>", c.item);
        EXPECT_EQ (edit().state[ModelIds::timecodeFormat].toString(), c.format);
        EXPECT_EQ ((int) edit().state[ModelIds::fps], c.fps);

        edit().getUndoManager().undo();
        EXPECT_EQ (edit().state[ModelIds::timecodeFormat].toString(), formatBefore);
        // The undone choice is put back, since the next case expects to start from it.
        edit().getUndoManager().redo();
    }

    // The same type again stores nothing.
    edit().getUndoManager().clearUndoHistory();
    // The table's last choice was bars and beats and it was redone, so this picks the value
    // already stored. An empty history that stays empty shows that no write was made.
    choose ("Timecode<p>", EditTabMenus::barsBeatsItem);
    EXPECT_FALSE (edit().getUndoManager().canUndo());
}

TEST_F (EditTabMenusTest, TheRemappingOptionsFlipTheirFlagsAndStoreThem)
{
    const struct { int item; const char* text; const char* key; } cases[] =
    {
        { EditTabMenus::remapAudioItem, "Remap audio clips", "remapAudioOnTempo" },
        { EditTabMenus::remapAutoTempoItem, "Remap auto-tempo audio clips", "remapAutoTempoOnTempo" },
        { EditTabMenus::remapMidiItem, "Remap MIDI clips", "remapMidiOnTempo" },
        { EditTabMenus::remapPluginAutomationItem, "Remap plugin automation", "remapPluginAutomationOnTempo" },
    };

    for (auto& c : cases)
    {
        choose ("Timecode<p>", 0);
        // The starting value is read from the menu rather than assumed, so the test does not
        // depend on the defaults or on what was stored before.
        const bool before = menus.find (c.text)->isTicked;
        choose ("Timecode<p>", c.item);
        // The old value is passed as the fallback. If the command stored nothing, the read returns
        // that old value and the comparison fails.
        EXPECT_EQ ((bool) GlobalFunctions::getProperty (c.key, before), ! before) << c.key;
        choose ("Timecode<p>", 0);
        EXPECT_EQ (menus.find (c.text)->isTicked, ! before) << c.text;
    }

    EXPECT_TRUE (menus.find ("Change timecode offset...")->isEnabled);
    EXPECT_TRUE (menus.find ("Insert tempo change at cursor")->isEnabled);
}

TEST_F (EditTabMenusTest, TheOptionsMenuTicksTheStoredRangesAndBuffers)
{
    auto& settings = UserSettings::getInstance();
    const char* const octaveTexts[] = { "2 octaves", "4 octaves", "6 octaves", "Full scale" };
    // "3" ticks "2 octaves", and "5", which has no item, ticks none: no index equals -1. The texts
    // and the ticked indexes have to stay in the same order.
    const struct { const char* stored; int ticked; } octaves[] = { { "3", 0 }, { "4", 1 }, { "6", 2 }, { "8", 3 }, { "5", -1 } };

    for (auto& c : octaves)
    {
        settings.setString ("midiEditorOctaves", c.stored);
        choose ("Options<p>", 0);

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (menus.find (octaveTexts[i])->isTicked, i == c.ticked) << c.stored << " " << octaveTexts[i];
    }

    const char* const bufferTexts[] = { "Disabled", "30 second buffer", "1 minute buffer", "2 minute buffer",
                                        "5 minute buffer", "10 minute buffer" };
    // The stored text is a number of seconds: "600" ticks the 10 minute item. "45" belongs to no
    // item and ticks none.
    const struct { const char* stored; int ticked; } buffers[] = { { "0", 0 }, { "30", 1 }, { "600", 5 }, { "45", -1 } };

    for (auto& c : buffers)
    {
        settings.setString ("retrospectiveRecord", c.stored);
        choose ("Options<p>", 0);

        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (menus.find (bufferTexts[i])->isTicked, i == c.ticked) << c.stored << " " << bufferTexts[i];
    }

    EXPECT_TRUE (menus.find ("Show big input level meters")->isEnabled);
    EXPECT_TRUE (menus.find ("Use incoming velocities for MIDI step entry")->isEnabled);
}

TEST_F (EditTabMenusTest, ShowBigInputLevelMetersSwitchesTheMetersAndShowsItsTick)
{
    // The switch lives while the program runs; it is off at start and off again after.
    ASSERT_FALSE (TrackItemHolder::isBigInputMeterShown());
    // The destructor switches the meters off when the test leaves by any path, a failed ASSERT
    // included. The switch belongs to the program and not to this edit, so a later test would
    // otherwise start with it on.
    struct Off { ~Off() { setBigInputLevelMetersShown (false); } } off;

    for (bool expected : { true, false })
    {
        choose ("Options<p>", 13);
        EXPECT_EQ (TrackItemHolder::isBigInputMeterShown(), expected);
        choose ("Options<p>", 0);
        ASSERT_NE (menus.find ("Show big input level meters"), nullptr);
        EXPECT_EQ (menus.find ("Show big input level meters")->isTicked, expected);
    }
}

TEST_F (EditTabMenusTest, UseIncomingVelocitiesFlipsTheStepEntrySettingAndShowsItsTick)
{
    auto& status = MidiToolStatus::getInstance();
    // The tool state is one object for the whole program, so the test sets a known start before it
    // counts flips.
    status.useIncomingVelocities = false;

    // The tool state's listeners hear of each flip, the last added first.
    struct Heard  : public MidiToolStatus::Listener
    {
        // Both listeners write their number into one shared log, which gives the order of the
        // calls. Each also keeps the flag it saw, to show that the value had changed before the
        // listener was told.
        Heard (std::vector<int>& l, int n) : log (l), number (n) {}
        void toolPropertyChanged (MidiToolStatus& s) override   { log.push_back (number); flags.push_back (s.useIncomingVelocities); }
        std::vector<int>& log;
        int number;
        std::vector<bool> flags;
    };

    std::vector<int> log;
    Heard first (log, 1), second (log, 2);
    status.addListener (&first);
    status.addListener (&second);

    for (bool expected : { true, false })
    {
        choose ("Options<p>", 14);
        EXPECT_EQ (status.useIncomingVelocities, expected);
        ASSERT_FALSE (first.flags.empty());
        EXPECT_EQ (first.flags.back(), expected);
        choose ("Options<p>", 0);
        EXPECT_EQ (menus.find ("Use incoming velocities for MIDI step entry")->isTicked, expected);
    }

    // The listeners are local variables and the tool state outlives the test, so both are taken
    // off before they are destroyed.
    status.removeListener (&first);
    status.removeListener (&second);
    // Two flips, each telling the second listener before the first: 2, 1 for switching on and 2, 1
    // for switching off. One missed or doubled call would change the list.
    EXPECT_EQ (log, (std::vector<int> { 2, 1, 2, 1 }));
}

TEST_F (EditTabMenusTest, TheOptionsMenuItemsWriteTheirSettings)
{
    auto& settings = UserSettings::getInstance();

    // Boolean user settings flip between "1" and "0" from their default.
    const struct { int item; const char* key; bool defaultValue; } flags[] =
    {
        { 2, "audibleTrim", false }, { 9, "resetCursorOnStop", false }, { 8, "fitClipsToRegion", true },
        { 7, "stopPlayWhenMinimised", true }, { 4, "showMidiLossWarning", true }, { 18, "autoShowMidiToolbar", true },
        { 19, "safeRecord", false },
    };

    // Starts from settings not yet stored. For a default of true the first choice gives "0" and
    // the second "1"; for a default of false it is the other way round.
    for (auto& f : flags)
    {
        choose ("Options<p>", f.item);
        EXPECT_EQ (settings.getString (f.key), f.defaultValue ? "0" : "1") << f.key;
        choose ("Options<p>", f.item);
        EXPECT_EQ (settings.getString (f.key), f.defaultValue ? "1" : "0") << f.key;
    }

    // View options: flipped, or set to the item's value.
    const struct { int item; int option; bool expected; } views[] =
    {
        { 40, UserSettings::clipNamesVisible, false }, { 1, UserSettings::waveformsVisible, false },
        { 20, UserSettings::canScrollOverClips, true }, { 21, UserSettings::canScrollOverMidiClips, false },
        { 11, UserSettings::needShiftMouseWheelToScroll, false }, { 10, UserSettings::needShiftMouseWheelToScroll, true },
        { 24, UserSettings::timelineScrubbing, true }, { 23, UserSettings::timelineScrubbing, false },
        { 33, UserSettings::scrollTracksWhenDragging, true }, { 32, UserSettings::scrollTracksWhenDragging, false },
    };

    // Each item is chosen once, so a flipping item ends at the opposite of its default. The pairs
    // 11 and 10, 24 and 23, and 33 and 32 set one option to two fixed values, so both directions
    // are covered.
    for (auto& v : views)
    {
        choose ("Options<p>", v.item);
        EXPECT_EQ (settings.getViewOption (v.option), v.expected) << v.item;
    }

    // Ranges and buffers are stored as numbers.
    choose ("Options<p>", 220);
    // The stored number is the item's id less 200: 220 gives "20".
    EXPECT_EQ (settings.getString ("midiEditorOctaves"), "20");
    // Here it is the id less 1000, the length in seconds: 1000 stores "0" and 1120 stores "120".
    choose ("Options<p>", 1000);
    EXPECT_EQ (settings.getString ("retrospectiveRecord"), "0");
    choose ("Options<p>", 1120);
    EXPECT_EQ (settings.getString ("retrospectiveRecord"), "120");

    // The view's own properties, saved with the edit and not undoable.
    auto* vs = tab->getViewState();
    const bool scrolling = vs->scrollWhenPlaying.get();
    choose ("Options<p>", 26);
    EXPECT_EQ (vs->scrollWhenPlaying.get(), ! scrolling);
    choose ("Options<p>", 25);
    EXPECT_TRUE (vs->keepCursorOnScreen.get());

    auto viewTree = edit().state.getChildWithName (ModelIds::VIEWSTATE);
    // The property may not be stored yet. Both reads pass the same default of true, so the
    // comparison holds either way.
    const bool endToEnd = viewTree.getProperty (ModelIds::endToEnd, true);
    choose ("Options<p>", 5);
    EXPECT_EQ ((bool) viewTree.getProperty (ModelIds::endToEnd, true), ! endToEnd);
    // Covers everything this test chose: none of the settings and view properties may have gone
    // through the undo manager, or an undo would change the view instead of the edit.
    EXPECT_FALSE (edit().getUndoManager().canUndo());
}

TEST_F (EditTabMenusTest, TheAutomationMenuHidesEveryCurveAndShowsEachTracksDefault)
{
    // A folder with a sub-track, beside the edit's own tracks.
    auto* folder = edit().insertNewFolderTrack ({}, nullptr, false);
    ASSERT_NE (folder, nullptr);
    // The placement names the folder as the parent, which the ASSERT below confirms. A track
    // beside the folder would not test whether the commands reach inside it.
    auto* inside = edit().insertNewAudioTrack (TrackPlacement (folder->itemID, {}), nullptr);
    ASSERT_NE (inside, nullptr);
    ASSERT_EQ (inside->getParentFolderTrack(), folder);
    // Expanded beforehand, so that the check on collapsed tracks at the end has something to
    // detect.
    folder->setExpanded (true);

    // Without a recording both punch-out items are disabled.
    choose ("Automation<p>", 0);
    EXPECT_FALSE (menus.find ("Punch out")->isEnabled);
    EXPECT_FALSE (menus.find ("Punch out (to end)")->isEnabled);
    EXPECT_TRUE (menus.find ("Automation options...")->isEnabled);
    EXPECT_TRUE (menus.find ("Create MIDI controller mappings...")->isEnabled);

    // Each track's default: a track with points shows the last parameter that has them,
    // else its volume.
    auto* first = edit().getTracksOfType<AudioTrack>().getFirst();
    juce::Array<AutomatableParameter*> params;

    for (auto* element : first->getAllAutomatableEditElements())
        for (int i = 0; i < element->getNumAutomatableParameters(); ++i)
            params.add (element->getAutomatableParameter (i));

    // The test needs the volume and one other parameter.
    ASSERT_GE (params.size(), 2);
    // No curve of this track has points yet, so this gives the fallback, the volume.
    auto* volume = findAutomationParamToShow (*first);
    ASSERT_NE (volume, nullptr);
    EXPECT_TRUE (volume->getParameterName().containsIgnoreCase ("Volume"));

    auto* other = params[0] == volume ? params[1] : params[0];
    // One point on a parameter other than the volume is enough to make that parameter the track's
    // default.
    other->getCurve().addPoint (1.0, 0.5f, 0.0f);
    choose ("Automation<p>", EditTabMenus::showDefaultCurvesItem);
    EXPECT_EQ (first->getCurrentAutoParam(), other);
    // The track in the folder was given no points, yet it has to show a curve too, so the command
    // must reach sub-tracks.
    EXPECT_NE (inside->getCurrentAutoParam(), nullptr);

    // Hiding shows no curve anywhere and collapses every track, the folder included.
    choose ("Automation<p>", EditTabMenus::hideCurvesItem);

    for (auto* t : edit().getAllTracks (true))
    {
        EXPECT_EQ (t->getCurrentAutoParam(), nullptr) << t->getName();
        EXPECT_FALSE (t->expanded.get()) << t->getName();
    }
}

TEST_F (EditTabMenusTest, TheAutomationMenuOpensTheMidiControllerMappingsWindow)
{
    choose ("Automation<p>", EditTabMenus::controllerMappingsItem);
    // The window is recorded by the responder like any other dialog, so the test needs no real
    // window on the screen.
    ASSERT_EQ (menus.dialogsRun.size(), (size_t) 1);
    EXPECT_EQ (menus.dialogsRun[0], TRANS("MIDI Controller Mappings"));
}

TEST_F (EditTabMenusTest, TheAutomationOptionsBoxShowsAndStoresTheGlideAndTheSimplifyChoice)
{
    choose ("Automation<p>", EditTabMenus::automationOptionsItem);
    // Followed by a SafePointer because the box deletes itself at the end of this test.
    juce::Component::SafePointer<AutomationOptionsBox> box (AutomationOptionsBox::getCurrent());
    ASSERT_NE (box.getComponent(), nullptr);
    EXPECT_EQ (box->getName(), "Automation Options");
    ASSERT_NE (box->getContentComponent(), nullptr);
    // 412 by 202 pixels.
    EXPECT_EQ (box->getContentComponent()->getWidth(), 8 * 50 + 12);
    EXPECT_EQ (box->getContentComponent()->getHeight(), 6 * 24 + 58);

    auto& recorder = getAutomationRecordManager (edit());

    // The glide shows whole milliseconds, cut rather than rounded.
    recorder.setGlideLength (0.0375);
    // 0.0375 seconds are 37.5 ms, shown as 37. The text carries the value first and then, in
    // quotes, the label to display.
    EXPECT_EQ (box->getProperty ("Glide").toString(), "37\"37 ms\"");

    // An impossible value as a marker. Any write to the setting would replace it, even a write of
    // the same length, which comparing numbers could not show.
    UserSettings::getInstance().setString ("glideLength", "marker");
    box->setProperty ("Glide", 37.5);   // the same length: nothing is written
    EXPECT_EQ (UserSettings::getInstance().getString ("glideLength"), "marker");

    box->setProperty ("Glide", 250.0);
    // The property is in milliseconds while the recorder and the setting hold seconds, so 250
    // becomes 0.25 in both.
    EXPECT_DOUBLE_EQ (recorder.getGlideLength(), 0.25);
    EXPECT_DOUBLE_EQ (UserSettings::getInstance().getString ("glideLength").getDoubleValue(), 0.25);

    // The toggle flips the stored choice whatever it passes; twice gives the first back.
    const bool first = GlobalFunctions::getProperty ("simplifyAfterRecording", true);
    // Passes the value that is already stored and still expects the opposite, which shows that the
    // argument is ignored.
    box->setProperty ("Simplify newly-recorded automation", first);
    EXPECT_EQ ((bool) GlobalFunctions::getProperty ("simplifyAfterRecording", true), ! first);
    EXPECT_EQ ((bool) box->getProperty ("Simplify newly-recorded automation"), ! first);
    box->setProperty ("Simplify newly-recorded automation", first);
    EXPECT_EQ ((bool) GlobalFunctions::getProperty ("simplifyAfterRecording", true), first);

    // "Done" deletes it.
    box->dialogButtonPressed (0);
    EXPECT_EQ (box.getComponent(), nullptr);
    EXPECT_EQ (AutomationOptionsBox::getCurrent(), nullptr);
}

TEST_F (EditTabMenusTest, EditGrooveTemplatesOpensTheGrooveTemplatesDialog)
{
    choose ("Snapping<p>", EditTabMenus::grooveTemplatesItem);
    GrooveTemplateEditor* dialog = nullptr;

    // The dialog is looked for among the top-level windows and, if it isn't there, as the current
    // modal component.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* d = dynamic_cast<GrooveTemplateEditor*> (juce::Desktop::getInstance().getComponent (i)))
            dialog = d;

    if (dialog == nullptr)
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            dialog = dynamic_cast<GrooveTemplateEditor*> (modal);

    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getName(), "Groove Templates");
    dialog->dialogButtonPressed (0);   // "Done" deletes it
    // The pointer is no longer valid here, so the check asks for the modal component instead of
    // the dialog.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (EditTabMenusTest, TheClickSettingsDialogShowsAndStoresTheNotesAndSounds)
{
    choose ("Click Track<p>", EditTabMenus::clickSettingsItem);
    juce::Component::SafePointer<ClickDialog> dialog (ClickDialog::getCurrent());
    ASSERT_NE (dialog.getComponent(), nullptr);
    EXPECT_EQ (dialog->getName(), "Click Track Settings");

    // Notes: stored ones outside 0 ... 127 read as the default; the drum notes carry
    // their name.
    GlobalFunctions::setProperty ("clickTrackMidiNoteBig", "200");
    EXPECT_EQ (dialog->getProperty ("Note (loud)").toString(), "37\"37 (Side Stick)\"");
    // 34 has no drum name and is given as the bare number, while 36 has one and is followed by a
    // quoted label.
    EXPECT_EQ (ClickDialog::describeNote (34).toString(), "34");
    EXPECT_EQ (ClickDialog::describeNote (36).toString(), "36\"36 (Bass Drum 1)\"");

    // A slider can pass a fraction. Notes are rounded, so 41.6 is stored as 42.
    dialog->setProperty ("Note (quiet)", 41.6);
    EXPECT_EQ (GlobalFunctions::getProperty ("clickTrackMidiNoteLittle", {}).toString(), "42");

    // Sounds: a typed path is stored as it is; the browse button's chooser refuses a file
    // that is not audio, with a message, and takes one that is.
    dialog->setProperty ("File (loud)", "/somewhere/click.wav");
    EXPECT_EQ (dialog->getProperty ("File (loud)").toString(), "/somewhere/click.wav");

    auto notAudio = temp.folder.getChildFile ("notes.wav");
    ASSERT_TRUE (notAudio.replaceWithText ("not a wave file"));
    menus.fileAnswers.push_back ({ notAudio });
    // The value "$browse" stands for the browse button: it opens the chooser instead of being
    // stored as a path.
    dialog->setProperty ("File (quiet)", "$browse");
    ASSERT_FALSE (menus.boxes.empty());
    EXPECT_EQ (menus.boxes.back().message, "This wasn't a valid wave file");
    // The refused file must not be stored, so the property is still empty.
    EXPECT_TRUE (dialog->getProperty ("File (quiet)").toString().isEmpty());

    const auto good = writeSine (temp.folder.getChildFile ("tick.wav"), { 0.5f }, 0.05);
    menus.fileAnswers.push_back ({ good });
    dialog->setProperty ("File (quiet)", "$browse");
    EXPECT_EQ (dialog->getProperty ("File (quiet)").toString(), good.getFullPathName());
    EXPECT_EQ (menus.fileRequests.back().title, "Choose a new click sound");

    dialog->dialogButtonPressed (0);
    EXPECT_EQ (dialog.getComponent(), nullptr);
}

TEST_F (EditTabMenusTest, TheClickSettingsHeadingsShowAndTheSoundChooserPreviewsAndKeepsItsFolder)
{
    choose ("Click Track<p>", EditTabMenus::clickSettingsItem);
    juce::Component::SafePointer<ClickDialog> dialog (ClickDialog::getCurrent());
    ASSERT_NE (dialog.getComponent(), nullptr);

    // A heading is a property whose value is its own name with a colon, so a heading that is
    // renamed in one place would show here.
    for (juce::String heading : { "MIDI note numbers to use for MIDI devices",
                                  "Audio files to use for audio devices (leave these blank for default sounds)" })
        EXPECT_EQ (dialog->getProperty (heading).toString(), heading + ":");

    // The chooser starts where the last click sound was chosen, and previews.
    const auto folder = temp.folder.getChildFile ("clicks");
    ASSERT_TRUE (folder.createDirectory());
    const auto good = writeSine (folder.getChildFile ("tick.wav"), { 0.5f }, 0.05);
    // Sets the remembered folder, so that the first chooser has a known place to start that
    // differs from the folder of the file it returns.
    setLastUsedPath ("click", temp.folder);
    menus.fileAnswers.push_back ({ good });
    dialog->setProperty ("File (loud)", "$browse");
    ASSERT_FALSE (menus.fileRequests.empty());
    EXPECT_EQ (menus.fileRequests.back().initialLocation, temp.folder);
    EXPECT_NE (menus.fileRequests.back().preview, nullptr);

    // No answer is queued, so this chooser is cancelled. Its request is still recorded, and shows
    // that the folder of the sound chosen before is now the remembered one, shared by both sound
    // fields.
    dialog->setProperty ("File (quiet)", "$browse");
    EXPECT_EQ (menus.fileRequests.back().initialLocation, folder);

    dialog->dialogButtonPressed (0);
}

//==============================================================================
TEST_F (EditTabMenusTest, TheTimecodeDeviceSubmenusListTheMidiDevicesAndTickTheOnesTheEditUses)
{
    startMidiDevices ({ "Sync In", "Keys In" }, { "Deck Out" });
    const char* const timecodeMenu = "MIDI timecode input device";
    const char* const sourceMenu = "Respond to MIDI machine control from device";
    const char* const destMenu = "Send MIDI machine control to device";

    // Nothing stored: the first input is the timecode source, no machine control.
    choose ("Timecode<p>", 0);
    // The expected text marks the first input as ticked although the edit stores no source, and
    // the machine control lists tick "<None>".
    EXPECT_EQ (submenuItems (timecodeMenu), juce::StringArray ({ "+Sync In*", "+Keys In" }));
    EXPECT_EQ (submenuItems (sourceMenu), juce::StringArray ({ "+<None>*", "+Sync In", "+Keys In" }));
    EXPECT_EQ (submenuItems (destMenu), juce::StringArray ({ "+<None>*", "+Deck Out" }));
    EXPECT_TRUE (menus.find ("Change timecode offset...")->isEnabled);
    EXPECT_TRUE (menus.find ("Ignore hours from incoming timecode")->isEnabled);

    // Each choice is stored in the edit and reaches the devices at once.
    choose ("Timecode<p>", EditTabMenus::firstTimecodeSourceItem + 1);
    // The id is the first source's id plus the index of the device in the list, counted from 0, so
    // plus 1 picks the second input.
    EXPECT_EQ (view (ModelIds::midiTimecodeSourceDevice).toString(), "Keys In");
    choose ("Timecode<p>", EditTabMenus::firstMmcSourceItem + 1);
    EXPECT_EQ (view (ModelIds::midiMachineControlSourceDevice).toString(), "Keys In");
    choose ("Timecode<p>", EditTabMenus::firstMmcDestItem);
    EXPECT_EQ (view (ModelIds::midiMachineControlDestDevice).toString(), "Deck Out");

    // The in-memory ports keep the order they were named in. The cast is needed because the
    // machine control flag is read from the physical device type.
    auto* keys = dynamic_cast<PhysicalMidiInputDevice*> (devices->midiInputs[1]);
    auto* sync = dynamic_cast<PhysicalMidiInputDevice*> (devices->midiInputs[0]);
    ASSERT_NE (keys, nullptr);
    ASSERT_NE (sync, nullptr);
    EXPECT_TRUE (keys->acceptsMMC.load());
    // The other input has to stay off, since a choice names one device and not the whole list.
    EXPECT_FALSE (sync->acceptsMMC.load());
    EXPECT_TRUE (devices->midiOutputs[0]->isSendingMMC());

    choose ("Timecode<p>", 0);
    EXPECT_EQ (submenuItems (timecodeMenu), juce::StringArray ({ "+Sync In", "+Keys In*" }));
    EXPECT_EQ (submenuItems (sourceMenu), juce::StringArray ({ "+<None>", "+Sync In", "+Keys In*" }));
    EXPECT_EQ (submenuItems (destMenu), juce::StringArray ({ "+<None>", "+Deck Out*" }));

    // The none items, and ids past the lists, take the devices away again.
    const struct { int item; juce::Identifier property; } nones[] =
    {
        { EditTabMenus::noMmcSourceItem, ModelIds::midiMachineControlSourceDevice },
        { EditTabMenus::noMmcDestItem, ModelIds::midiMachineControlDestDevice },
    };

    for (auto& c : nones)
    {
        // The device was chosen above, so an empty value here means that it was cleared.
        choose ("Timecode<p>", c.item);
        EXPECT_EQ (view (c.property).toString(), "") << c.property.toString();
    }

    // The devices have to follow as well as the stored names, or they would go on with machine
    // control that the edit no longer asks for.
    EXPECT_FALSE (keys->acceptsMMC.load());
    EXPECT_FALSE (devices->midiOutputs[0]->isSendingMMC());

    // Puts "Deck Out" back first, so that the next choice has something to clear. Its index, 5,
    // lies past the single output in the list and has to count as none.
    choose ("Timecode<p>", EditTabMenus::firstMmcDestItem);
    choose ("Timecode<p>", EditTabMenus::firstMmcDestItem + 5);
    EXPECT_EQ (view (ModelIds::midiMachineControlDestDevice).toString(), "");

    // A stored source that has gone reads as the first input.
    edit().state.getChildWithName (ModelIds::VIEWSTATE).setProperty (ModelIds::midiTimecodeSourceDevice, "Unplugged", nullptr);
    choose ("Timecode<p>", 0);
    EXPECT_EQ (submenuItems (timecodeMenu), juce::StringArray ({ "+Sync In*", "+Keys In" }));
}

TEST_F (EditTabMenusTest, WithoutMidiDevicesTheTimecodeSubmenusSaySoAndKeepTheirNoneItems)
{
    startMidiDevices ({}, {});
    choose ("Timecode<p>", 0);
    // The leading "-" marks the line as disabled: it is there to be read and not to be chosen.
    EXPECT_EQ (submenuItems ("MIDI timecode input device"), juce::StringArray ({ "-<No MIDI inputs found>" }));
    EXPECT_EQ (submenuItems ("Respond to MIDI machine control from device"),
               juce::StringArray ({ "+<None>*", "-<No MIDI inputs found>" }));
    EXPECT_EQ (submenuItems ("Send MIDI machine control to device"),
               juce::StringArray ({ "+<None>*", "-<No MIDI outputs found>" }));

    // A timecode choice with no inputs names none.
    choose ("Timecode<p>", EditTabMenus::firstTimecodeSourceItem);
    // With an empty list even the first index lies past its end, so no name may be stored.
    EXPECT_EQ (view (ModelIds::midiTimecodeSourceDevice).toString(), "");
}

TEST_F (EditTabMenusTest, IgnoreHoursFlipsTheEditsSettingAndShowsItsTick)
{
    startMidiDevices ({ "Sync In" }, {});
    auto* sync = dynamic_cast<PhysicalMidiInputDevice*> (devices->midiInputs[0]);
    ASSERT_NE (sync, nullptr);

    for (bool expected : { true, false })
    {
        choose ("Timecode<p>", EditTabMenus::ignoreHoursItem);
        EXPECT_EQ ((bool) view (ModelIds::midiTimecodeIgnoringHours), expected);
        // The flag has to reach the running input device and not just the edit's state, since both
        // are checked after each flip.
        EXPECT_EQ (sync->ignoreTimecodeHours.load(), expected);
        choose ("Timecode<p>", 0);
        EXPECT_EQ (menus.find ("Ignore hours from incoming timecode")->isTicked, expected);
    }
}

TEST_F (EditTabMenusTest, TheTimecodeOffsetIsAskedInSecondsForBarsAndBeatsAndStoredAsOneUndoStep)
{
    // The field's type for each edit format: bars and beats become seconds.
    const struct { const char* format; int fps; int fieldType; } cases[] =
    {
        { "beats", 0, 0 }, { "millisecs", 0, 0 }, { "frames", 25, 3 },
    };

    for (auto& c : cases)
    {
        edit().state.setProperty (ModelIds::timecodeFormat, c.format, nullptr);
        edit().state.setProperty (ModelIds::fps, c.fps, nullptr);
        // -1 is none of the expected types, so a dialog that never opens is reported as a wrong
        // type.
        int shownType = -1;
        juce::String title;

        // The answer writes into this round's local variables by reference. That works because
        // choose() runs the dialog and uses the answer up before the round ends.
        menus.dialogAnswers.push_back ([&] (juce::Component& d)
        {
            auto* box = dynamic_cast<VideoOffsetDialog*> (&d);
            EXPECT_NE (box, nullptr);

            if (box != nullptr)
            {
                shownType = box->getTimeField().getFormatType();
                title = box->title;
            }

            // 0 cancels, so this part of the test leaves the offset as it was for the next one.
            return 0;
        });

        choose ("Timecode<p>", EditTabMenus::timecodeOffsetItem);
        EXPECT_EQ (shownType, c.fieldType) << c.format;
        EXPECT_EQ (title, "Change MIDI timecode offset");
    }

    // Cancel stores nothing; OK stores the time typed, undone in one step.
    edit().getUndoManager().clearUndoHistory();
    EXPECT_FALSE (edit().getUndoManager().canUndo());

    // The same time is entered in all three rounds. Cancelled, the offset stays 0; with OK it
    // becomes 12.5 and can be undone; entered again it equals the stored value and makes no undo
    // step.
    const struct { int result; double entered; double stored; bool undoable; } answers[] =
    {
        { 0, 12.5, 0.0, false },    // cancelled
        { 1, 12.5, 12.5, true },
        { 1, 12.5, 12.5, false },   // the same offset again writes nothing
    };

    for (auto& a : answers)
    {
        // Cleared in each round, so canUndo() speaks for this answer alone.
        edit().getUndoManager().clearUndoHistory();
        menus.dialogAnswers.push_back ([&] (juce::Component& d)
        {
            // The time is entered for the cancelled round too, so the stored 0 shows that the
            // dialog's result decides and not the field.
            if (auto* box = dynamic_cast<VideoOffsetDialog*> (&d))
                box->getTimeField().setTime (a.entered, false);

            return a.result;
        });

        choose ("Timecode<p>", EditTabMenus::timecodeOffsetItem);
        EXPECT_DOUBLE_EQ (EditMidiSync::getMidiTimecodeOffset (edit()), a.stored);
        EXPECT_EQ (edit().getUndoManager().canUndo(), a.undoable);
    }

    menus.dialogAnswers.push_back ([] (juce::Component& d)
    {
        if (auto* box = dynamic_cast<VideoOffsetDialog*> (&d))
            box->getTimeField().setTime (3.0, false);

        return 1;
    });

    choose ("Timecode<p>", EditTabMenus::timecodeOffsetItem);
    EXPECT_DOUBLE_EQ (EditMidiSync::getMidiTimecodeOffset (edit()), 3.0);
    // A single undo has to lead back to 12.5, the value stored before this choice. An offset
    // written in two steps would stop in between.
    edit().getUndoManager().undo();
    EXPECT_DOUBLE_EQ (EditMidiSync::getMidiTimecodeOffset (edit()), 12.5);
}

//==============================================================================
namespace
{
    /** Answers the template dialog with a name and the include-clips choice. */
    std::function<int (juce::Component&)> answerTemplateBox (const juce::String& name, bool includeClips,
                                                              juce::String* presetName = nullptr)
    {
        // Captured by value, because the answer runs after this function has returned. The pointer
        // is copied too, so the string it leads to has to live until the dialog has been answered.
        return [=] (juce::Component& c)
        {
            auto* box = dynamic_cast<TemplateDialog*> (&c);
            // EXPECT and a return of 0 instead of ASSERT, since the function returns a value.
            EXPECT_NE (box, nullptr);

            if (box == nullptr)
                return 0;

            EXPECT_EQ (box->getName(), "New project template");
            EXPECT_EQ (box->getNameField().getName(), "templateName");
            EXPECT_FALSE (box->getIncludeClipsButton().getToggleState()) << "off at first";

            // Read before the field is overwritten below, to give the test the name that the box
            // proposed.
            if (presetName != nullptr)
                *presetName = box->getNameField().getText();

            box->getNameField().setText (name);
            box->getIncludeClipsButton().setToggleState (includeClips, juce::dontSendNotification);
            return 1;
        };
    }
}

TEST_F (EditTabMenusTest, SaveAsTemplateArchivesTheEditIntoTheTemplatesFolderWithOrWithoutItsClips)
{
    // The templates folder is shared by the tests of the process, and this one counts its entries
    // at the end.
    clearTemplates();
    ASSERT_NE (addWaveClip ("Groove"), nullptr);
    ASSERT_NE (addWaveClip ("Fill"), nullptr);

    const struct { const char* name; bool withClips; int clips; } cases[] =
    {
        { "Band setup", false, 0 },
        { "Band with takes", true, 2 },
    };

    // The case without clips runs first and with the clips still in the edit, so the second case
    // also shows that the first took them out of the archive and not out of the edit.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::String preset;
        menus.dialogAnswers.push_back (answerTemplateBox (c.name, c.withClips, &preset));
        choose ("Save<p>", EditTabMenus::saveAsTemplateItem);
        EXPECT_EQ (preset, item->getName());

        const auto file = LibraryManager::getTemplatesFolder().getChildFile (juce::String (c.name) + ".qvlarch");
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_TRUE (LibraryManager::getTemplateNames (false).contains (c.name)) << "listed by the New Project dialog";

        const auto contents = readArchive (file);
        // An expected 0 is a real count of an edit that was read. An unreadable archive would give
        // -1 and fail.
        EXPECT_EQ (contents.numClips, c.clips) << contents.names.joinIntoString (", ");
        EXPECT_EQ (contents.names.joinIntoString ("|").contains ("Groove"), c.withClips) << contents.names.joinIntoString (", ");
        EXPECT_EQ (contents.names.joinIntoString ("|").contains ("Fill"), c.withClips) << contents.names.joinIntoString (", ");
        // The text after << is evaluated only when the check fails, that is when there is a box,
        // so back() is never called on an empty list.
        EXPECT_TRUE (menus.boxes.empty()) << menus.boxes.back().title << ": " << menus.boxes.back().message;
    }

    // Nothing is left beside the templates but the templates.
    EXPECT_EQ (LibraryManager::getTemplatesFolder().findChildFiles (juce::File::findFilesAndDirectories, false).size(), 2);

    // The folder is the user's own.
    struct stat info;
    ASSERT_EQ (::stat (LibraryManager::getTemplatesFolder().getFullPathName().toRawUTF8(), &info), 0);
    // The mask keeps the nine permission bits and drops the file type. 0700 leaves the owner all
    // rights, and the group and others none.
    EXPECT_EQ (info.st_mode & 0777, 0700u);

    // The edit itself keeps its clips.
    int clips = 0;

    for (auto* t : edit().getTracksOfType<AudioTrack>())
        clips += t->getClips().size();

    EXPECT_EQ (clips, 2);
}

TEST_F (EditTabMenusTest, ATemplateNameThatIsNoPlainFileNameIsRefusedAndNothingIsWritten)
{
    clearTemplates();
    // Covers an empty and a blank name, the two directory names, both kinds of slash and
    // characters that are no part of a plain file name.
    const char* const names[] = { "", "   ", ".", "..", "../escape", "sub/name", "a\\b", "what?", "x:y" };

    for (auto* name : names)
    {
        const auto boxesBefore = menus.boxes.size();
        menus.dialogAnswers.push_back (answerTemplateBox (name, false));
        choose ("Save<p>", EditTabMenus::saveAsTemplateItem);

        // Exactly one more box for each name, so one that was accepted without a word fails here
        // and is named in the message.
        ASSERT_EQ (menus.boxes.size(), boxesBefore + 1) << "[" << name << "]";
        EXPECT_EQ (menus.boxes.back().title, "New project template");
        EXPECT_TRUE (menus.boxes.back().message.contains ("can't be used as the name of a template")) << menus.boxes.back().message;
    }

    // Searches subfolders as well, since "sub/name" would have put its file one level down.
    EXPECT_TRUE (LibraryManager::getTemplatesFolder().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
    // "../escape" would have ended up beside the templates folder, where the search above does not
    // look.
    EXPECT_FALSE (LibraryManager::getTemplatesFolder().getParentDirectory().getChildFile ("escape.qvlarch").exists());

    // Cancel writes nothing and says nothing.
    const auto boxesBefore = menus.boxes.size();
    menus.dialogAnswers.push_back ([] (juce::Component&) { return 0; });
    choose ("Save<p>", EditTabMenus::saveAsTemplateItem);
    EXPECT_EQ (menus.boxes.size(), boxesBefore);
    EXPECT_TRUE (LibraryManager::getTemplatesFolder().findChildFiles (juce::File::findFiles, true).isEmpty());
}

TEST_F (EditTabMenusTest, AnExistingTemplateIsReplacedOnlyWhenTheUserAgrees)
{
    clearTemplates();
    const auto file = LibraryManager::getTemplatesFolder().getChildFile ("Mine.qvlarch");
    // Plain text rather than an archive, so that keeping and replacing the file can be told apart
    // by its contents.
    ASSERT_TRUE (file.replaceWithText ("an older template"));

    menus.okCancelAnswers.push_back (false);
    menus.dialogAnswers.push_back (answerTemplateBox ("Mine", false));
    choose ("Save<p>", EditTabMenus::saveAsTemplateItem);
    ASSERT_FALSE (menus.boxes.empty());
    EXPECT_EQ (menus.boxes.back().title, "Create archive");
    // The question names the full path of the file that would be replaced.
    EXPECT_TRUE (menus.boxes.back().message.contains (file.getFullPathName()));
    EXPECT_EQ (file.loadFileAsString(), "an older template");

    menus.okCancelAnswers.push_back (true);
    menus.dialogAnswers.push_back (answerTemplateBox ("Mine", false));
    choose ("Save<p>", EditTabMenus::saveAsTemplateItem);
    // The old text is no archive and would give -1, so 0 proves that the file was replaced by one
    // holding an edit without clips.
    EXPECT_EQ (readArchive (file).numClips, 0) << "now an archive of the edit";
}

//==============================================================================
TEST_F (EditTabMenusTest, CreateAnArchiveProposesANumberedFileAndWritesTheEditWithItsMedia)
{
    ASSERT_NE (addWaveClip ("Groove"), nullptr);
    // The clip was added directly to the state in memory, so the edit is saved to have it in its
    // file before the archive is made.
    ASSERT_TRUE (edit().save (false, true, false, false));

    const auto folder = projects.project->getDirectoryForMedia (ProjectItem::archived);
    const auto first = folder.getChildFile (item->getName() + " Archive 1.qvlarch");
    // Takes the first number, so the dialog has to propose "Archive 2" and leave this file as it
    // is.
    ASSERT_TRUE (first.replaceWithText ("taken"));

    juce::File proposed;
    juce::StringArray rowsShown;

    menus.dialogAnswers.push_back ([&] (juce::Component& c)
    {
        auto* dialogue = dynamic_cast<ExportDialogue*> (&c);
        EXPECT_NE (dialogue, nullptr);

        if (dialogue == nullptr)
            return 0;

        // Kept for the checks after the dialog, and compared again when the type is switched back.
        proposed = juce::File (dialogue->getProperty (TRANS("Destination")).toString());
        EXPECT_EQ (dialogue->getProperty (TRANS("Compression")).toString(), "Lossless (approx 2:1)");

        // Files in a folder have no compression; back to the archive.
        dialogue->setProperty (TRANS("Export Type"), "Export as files in a directory");
        // The destination follows the export type: for files in a folder it is the folder itself,
        // without an archive name.
        EXPECT_EQ (dialogue->getProperty (TRANS("Destination")).toString(), folder.getFullPathName());
        EXPECT_EQ (dialogue->getProperty (TRANS("Compression")).toString(), "Lossless (approx 2:1)");

        for (auto* row : dialogue->getContentComponent() != nullptr ? dialogue->getContentComponent()->getChildren()
                                                                    : juce::Array<juce::Component*>())
            rowsShown.add (row->getName());

        dialogue->setProperty (TRANS("Export Type"), "Export as a single Quorvelle Archive file");
        // Switching there and back has to give the same proposal, not the next number.
        EXPECT_EQ (juce::File (dialogue->getProperty (TRANS("Destination")).toString()), proposed);
        dialogue->okPressed();
        return 1;
    });

    choose ("Export<p>", EditTabMenus::archiveItem);
    ASSERT_EQ (menus.dialogsRun.size(), 1u);
    EXPECT_EQ (menus.dialogsRun[0], "Create Archive");
    EXPECT_EQ (proposed, folder.getChildFile (item->getName() + " Archive 2.qvlarch"));
    // Guards against an export that writes to the first name in spite of what the dialog showed.
    EXPECT_EQ (first.loadFileAsString(), "taken");

    ASSERT_TRUE (proposed.existsAsFile());
    EXPECT_TRUE (menus.boxes.empty()) << menus.boxes.back().title << ": " << menus.boxes.back().message;
    const auto contents = readArchive (proposed);
    EXPECT_EQ (contents.numClips, 1);
    EXPECT_TRUE (contents.names.joinIntoString ("|").contains ("Groove")) << contents.names.joinIntoString (", ");

    // No working folder is left beside it, and the temporary project is off the list.
    EXPECT_EQ (folder.findChildFiles (juce::File::findDirectories, false).size(), 0);
    EXPECT_EQ (projects.manager->getTempProjectsNode().getNumChildren(), 0);
}

TEST_F (EditTabMenusTest, AnArchiveDestinationThatCannotBeWrittenIsRefusedWithAMessage)
{
    // Calls the export without its dialog, so a destination can be tried that the dialog might not
    // offer. Only the destination differs between the cases.
    auto exportTo = [&] (const juce::File& dest)
    {
        return ExportDialogue::performExport (&edit(), item, projects.project, false, true, dest, 0.01, true, 0, true, true);
    };

    // A folder with the extension of an archive, so the name alone looks like a proper
    // destination.
    const auto folder = temp.folder.getChildFile ("a folder.qvlarch");
    ASSERT_TRUE (folder.createDirectory());
    const auto plainFile = temp.folder.getChildFile ("plain.txt");
    ASSERT_TRUE (plainFile.replaceWithText ("not a folder"));
    const auto readOnly = temp.folder.getChildFile ("locked");
    ASSERT_TRUE (readOnly.createDirectory());
    // Set after the folder was created. It is undone near the end of the test.
    ASSERT_TRUE (readOnly.setReadOnly (true));

    struct Case { juce::File dest; const char* message; };
    std::vector<Case> cases =
    {
        { folder, "the file you chose was a directory" },
        { plainFile.getChildFile ("x.qvlarch"), "Couldn't create the parent directory for this file." },
    };

    // Write permission means nothing to the superuser.
    if (::geteuid() != 0)
        cases.push_back ({ readOnly.getChildFile ("x.qvlarch"), "Can't write to the destination file" });

    for (auto& c : cases)
    {
        // Each refusal needs both the false result and a message naming the reason, because the
        // caller learns no more than that it failed.
        EXPECT_FALSE (exportTo (c.dest)) << c.dest.getFullPathName();
        ASSERT_FALSE (menus.boxes.empty());
        EXPECT_EQ (menus.boxes.back().title, "Couldn't create archive");
        EXPECT_TRUE (menus.boxes.back().message.contains (c.message)) << menus.boxes.back().message;
    }

    // A refused export must leave the places it was pointed at as they were: no file in the
    // folders and the plain file's text unchanged.
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
    EXPECT_EQ (plainFile.loadFileAsString(), "not a folder");
    // Write permission is given back here so that the folder can be deleted with the rest of the
    // temp folder.
    readOnly.setReadOnly (false);
    EXPECT_TRUE (readOnly.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
    // Looks for working folders by their name pattern, since a refusal part of the way through
    // must clean up after itself too.
    EXPECT_EQ (temp.folder.findChildFiles (juce::File::findDirectories, false, "quorvelle_archive_temp*").size(), 0);
}

TEST_F (EditTabMenusTest, AnEditFileNestedTooDeepToReadIsNotExportedWithoutItsClips)
{
    // Deep enough to exhaust a recursive parser's stack, which reading it to take its
    // clips out must not reach.
    const auto deepFile = projects.project->getProjectFolder().getChildFile ("Deep.quorvelleedit");
    // 200000 elements, each inside the one before. The file is well formed, so it is the depth
    // alone that has to make the reading fail.
    ASSERT_TRUE (deepFile.replaceWithText ("<EDIT>" + juce::String::repeatedString ("<TRACK>", 200000)
                                             + juce::String::repeatedString ("</TRACK>", 200000) + "</EDIT>"));
    auto deep = projects.project->createNewItem (deepFile, "edit", "Deep", {}, ProjectItem::edit, true);
    ASSERT_NE (deep, nullptr);

    const auto dest = temp.folder.getChildFile ("deep.qvlarch");
    // No loaded edit is passed, so the export has to take the edit from the item's file. The
    // result has to be a failure and not an archive that still carries the clips.
    EXPECT_FALSE (ExportDialogue::performExport (nullptr, deep, projects.project, false, true, dest, 0.01, true, 0, true, true, false));
    ASSERT_FALSE (menus.boxes.empty());
    EXPECT_EQ (menus.boxes.back().title, "Couldn't export");
    EXPECT_EQ (menus.boxes.back().message, "The edit file couldn't be read");
    EXPECT_EQ (temp.folder.findChildFiles (juce::File::findDirectories, false, "quorvelle_archive_temp*").size(), 0);
}

TEST_F (EditTabMenusTest, AnExportIntoAFolderCopiesTheEditAndItsMediaAndAsksBeforeUsingAFullFolder)
{
    ASSERT_NE (addWaveClip ("Groove"), nullptr);
    auto exportTo = [&] (const juce::File& dest, bool whole)
    {
        // For a whole project no single edit is passed, otherwise the tab's edit is. The remaining
        // arguments are the same for both.
        return ExportDialogue::performExport (whole ? nullptr : &edit(), item, projects.project, whole, false, dest,
                                              ExportDialogue::getHandleLength (0), true, 0, true, true);
    };

    // A new folder: the edit, its new project and the media copied, nothing asked.
    const auto fresh = temp.folder.getChildFile ("exported");
    ASSERT_TRUE (exportTo (fresh, false));
    EXPECT_TRUE (menus.boxes.empty()) << menus.boxes.back().message;
    EXPECT_TRUE (fresh.getChildFile (edit().getEditFile().getFileName()).existsAsFile());
    EXPECT_EQ (fresh.findChildFiles (juce::File::findFiles, false, "*.quorvelle").size(), 1);
    // Searches subfolders as well, and allows a suffix to the name, so the check does not depend
    // on where the media goes or how its copy is named.
    EXPECT_EQ (fresh.findChildFiles (juce::File::findFiles, true, "Groove*.wav").size(), 1);
    EXPECT_EQ (projects.manager->getTempProjectsNode().getNumChildren(), 0) << "taken off the list again";

    // A folder holding files is used only when the user agrees.
    const auto full = temp.folder.getChildFile ("full");
    ASSERT_TRUE (full.createDirectory());
    ASSERT_TRUE (full.getChildFile ("keep.txt").replaceWithText ("mine"));
    // The user declines here. The count of one below is "keep.txt" alone, so nothing was written
    // before the question was answered.
    menus.okCancelAnswers.push_back (false);
    EXPECT_FALSE (exportTo (full, false));
    ASSERT_FALSE (menus.boxes.empty());
    EXPECT_EQ (menus.boxes.back().title, "Export");
    EXPECT_EQ (full.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);

    // A whole project cannot go into its own folder.
    const auto boxes = menus.boxes.size();
    EXPECT_FALSE (exportTo (projects.project->getProjectFolder(), true));
    ASSERT_EQ (menus.boxes.size(), boxes + 1);
    EXPECT_EQ (menus.boxes.back().message, "The destination directory to export a project to must be different from its source directory");
}
