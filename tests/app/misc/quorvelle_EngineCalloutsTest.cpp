// The engine's call-outs as the application's start-up fills them
// (QuorvelleApp::assignEngineCallouts), driven through the application's own windows:
// a renamed edit saves to its item's new file and its tab and panel follow the name,
// closing a project closes its edit tabs first (and stops when one refuses), a file
// rename stops the transports, an audio operation's new file reaches the open edits,
// MIDI learn captures only for the current edit, and an old-format edit opens from a
// converted copy.

#include "../quorvelle_InProcessAppSupport.h"
#include "../ui/projects/import/quorvelle_AudioFileOperationTestSupport.h"

#include <quorvelle_FakeAudioDevice.h>

#include <ui/projects/import/AudioFileOperation.h>
#include <ui/properties/StringPropertyComp.h>
#include <ui/propertypanels/DetailComponentHolder.h>

#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_MidiLearn.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/utilities/quorvelle_EngineActions.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using quorvelle_test::pumpUntil;

namespace
{
    class EngineCalloutsTest  : public InProcessAppTest
    {
    protected:
        void SetUp() override
        {
            // What a test of another file finds is put back afterwards.
            savedProjectCallouts = ProjectManager::getCallouts();
            savedItemCallouts = ProjectItem::getCallouts();
            savedCurrentEditTest = ParameterControlMappings::isCurrentEdit;

            InProcessAppTest::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            QuorvelleApp::assignEngineCallouts();
        }

        void TearDown() override
        {
            MidiLearn::setActive (false);
            InProcessAppTest::TearDown();
            devices.reset();
            ProjectManager::getCallouts() = savedProjectCallouts;
            ProjectItem::getCallouts() = savedItemCallouts;
            ParameterControlMappings::isCurrentEdit = savedCurrentEditTest;
        }

        Project& project() const            { return *inProcess.projects.project; }
        ProjectManager& manager() const     { return *inProcess.projects.manager; }

        /** The row of the properties panel of the tab with that id, once it shows. */
        StringPropertyComp* findNameRow (EditTab& t)
        {
            auto* holder = t.getDetailComponentHolder();
            StringPropertyComp* row = nullptr;

            pumpUntil ([&]
            {
                if (holder->getPanel() != nullptr)
                    row = dynamic_cast<StringPropertyComp*> (holder->getPanel()->getPropertySet().findProperty ("Name"));

                return row != nullptr;
            }, 3000);

            return row;
        }

        /** Types the text into the row's field and presses return, as a user does. */
        static void typeInto (StringPropertyComp& row, const juce::String& text)
        {
            row.getEditor()->setText (text, false);
            row.getEditor()->commitText();
        }

        ProjectManager::Callouts savedProjectCallouts;
        ProjectItem::Callouts savedItemCallouts;
        std::function<bool (const Edit&)> savedCurrentEditTest;
        std::shared_ptr<quorvelle_test::FakeAudioDeviceSetup> fake = std::make_shared<quorvelle_test::FakeAudioDeviceSetup>();
        std::unique_ptr<DeviceManager> devices;
    };
}

//==============================================================================
TEST_F (EngineCalloutsTest, StartUpFillsEveryCallOutTheEngineDeclaresForTheApplication)
{
    // Each is filled afresh here: a test of another file must not have left them so.
    ProjectManager::getCallouts() = {};
    ProjectItem::getCallouts() = {};
    ParameterControlMappings::isCurrentEdit = nullptr;
    QuorvelleApp::assignEngineCallouts();

    const auto& p = ProjectManager::getCallouts();
    const auto& i = ProjectItem::getCallouts();

    const struct { const char* name; bool assigned; } callouts[] =
    {
        { "ProjectManager refreshAllProjectLists",          p.refreshAllProjectLists != nullptr },
        { "ProjectManager selectProjectInProjectList",      p.selectProjectInProjectList != nullptr },
        { "ProjectManager closeEditsOfProject",             p.closeEditsOfProject != nullptr },
        { "ProjectManager sendSourceFileUpdateToAllEdits",  p.sendSourceFileUpdateToAllEdits != nullptr },
        { "ProjectManager showWarning",                     p.showWarning != nullptr },
        { "ProjectManager chooseFolder",                    p.chooseFolder != nullptr },
        { "ProjectItem stopAllTransports",                  i.stopAllTransports != nullptr },
        { "ProjectItem sendSourceFileUpdateToAllEdits",     i.sendSourceFileUpdateToAllEdits != nullptr },
        { "ProjectItem refreshTabCaptions",                 i.refreshTabCaptions != nullptr },
        { "ProjectItem showWarning",                        i.showWarning != nullptr },
        { "ParameterControlMappings isCurrentEdit",         ParameterControlMappings::isCurrentEdit != nullptr },
    };

    for (auto& c : callouts)
        EXPECT_TRUE (c.assigned) << c.name;
}

TEST_F (EngineCalloutsTest, AnEditRenamedInItsPanelSavesToTheRenamedFileAndEveryCaptionFollows)
{
    openNewEdit ("Bass");
    ASSERT_TRUE (waitUntilSettled (tab));
    auto& item = tab->getProjectItem();
    const auto oldFile = item.getSourceFile();
    ASSERT_TRUE (oldFile.existsAsFile());
    inProcess.app->getWindowManager().setCurrentEdit (edit);

    // A click below the tracks selects the edit; its panel's one row is its name.
    tab->getSelectionManager()->select (edit, false);
    auto* row = findNameRow (*tab);
    ASSERT_NE (row, nullptr);
    typeInto (*row, "Night Drive");
    EXPECT_EQ (item.getName(), "Night Drive");

    // The file follows the name a moment later.
    const auto renamed = oldFile.getSiblingFile ("Night Drive.quorvelleedit");
    ASSERT_TRUE (pumpUntil ([&] { return item.getSourceFile() == renamed && renamed.existsAsFile(); }, 3000));
    EXPECT_FALSE (oldFile.exists());

    // The tab's caption and the panel's title name the edit as it is called now.
    auto& content = tab->getContent();
    const int tabIndex = content.getTabs().indexOf (tab.getComponent());
    EXPECT_TRUE (pumpUntil ([&] { return content.getTabBar().getTabNames()[tabIndex] == "Night Drive"; }, 3000))
        << content.getTabBar().getTabNames()[tabIndex];
    auto* holder = tab->getDetailComponentHolder();
    EXPECT_TRUE (pumpUntil ([&] { return holder->getTabButton (0) != nullptr
                                          && holder->getTabButton (0)->getButtonText() == "Edit - \"Night Drive\""; }, 3000))
        << (holder->getTabButton (0) != nullptr ? holder->getTabButton (0)->getButtonText() : juce::String ("no title"));

    // A change saved as ctrl+S saves goes to the file the project names.
    edit->getAllTracks (true).getLast()->setName ("Lead Line");
    EngineActions::saveEdit();
    EXPECT_TRUE (renamed.loadFileAsString().contains ("Lead Line"));
    EXPECT_FALSE (oldFile.exists());
    EXPECT_FALSE (edit->hasChangedSinceSaved());
    EXPECT_EQ (edit->getEditFile(), renamed);
}

TEST_F (EngineCalloutsTest, ClosingAProjectClosesItsEditTabsFirstAndKeepsItWhenOneRefuses)
{
    openNewEdit ("Bass");
    ASSERT_TRUE (waitUntilSettled (tab));
    const auto projectFile = project().getProjectFile();
    edit->getAllTracks (true).getLast()->setName ("Unsaved work");
    ASSERT_TRUE (pumpUntil ([&] { return edit->hasChangedSinceSaved(); }, 3000));

    // "Closing Edit" answered with cancel: the tab, its edit and the project all stay.
    responder.yesNoCancelAnswers.push_back (0);
    manager().removeProjectFromList (projectFile);
    ASSERT_NE (tab, nullptr);
    EXPECT_NE (tab->getEdit(), nullptr);
    EXPECT_NE (manager().getProjectForFile (projectFile), nullptr);
    ASSERT_FALSE (responder.boxes.empty());
    EXPECT_EQ (responder.boxes.back().title, "Closing Edit");

    // Answered with "Discard changes": the tab closes, then the project leaves the list.
    responder.yesNoCancelAnswers.push_back (2);
    manager().removeProjectFromList (projectFile);
    EXPECT_TRUE (pumpUntil ([&] { return tab == nullptr; }, 3000));
    EXPECT_EQ (manager().getProjectForFile (projectFile), nullptr);
    EXPECT_TRUE (inProcess.app->getWindowManager().getAllOpenEdits().isEmpty());
}

TEST_F (EngineCalloutsTest, RenamingAFileStopsThePlayingTransportsFirst)
{
    devices = quorvelle_test::createDeviceLayerWithoutCallbacks (fake);
    const auto wave = writeAudio (project().getProjectFolder().getChildFile ("take.wav"), 1, 4410, 44100.0, 16,
                                  [] (int, int i) { return 0.25f * (float) std::sin (0.05 * i); });
    auto audioItem = project().createNewItem (wave, "wave", "take", {}, ProjectItem::recorded, true);
    ASSERT_NE (audioItem, nullptr);

    auto editItem = createEditItem (project(), "Drums");
    ASSERT_NE (editItem, nullptr);
    auto playing = Edit::createNewEdit (editItem->getID());
    auto& transport = playing->getTransportControl();
    transport.play (false);
    ASSERT_TRUE (transport.playing);

    audioItem->setName ("take two", 1);
    ASSERT_TRUE (pumpUntil ([&] { return audioItem->getSourceFile().getFileName() == "take two.wav"; }, 3000));
    EXPECT_FALSE (transport.playing);
}

TEST_F (EngineCalloutsTest, AnAudioOperationsNewFileReachesTheClipsOfOpenEdits)
{
    auto folder = project().getProjectFolder().getChildFile ("Audio");
    folder.createDirectory();
    const auto source = writeAudio (folder.getChildFile ("loop.flac"), 2, 4410, 44100.0, 16,
                                    [] (int c, int i) { return 0.3f * (float) std::sin (0.02 * i * (c + 1)); }, true);
    auto audioItem = project().createNewItem (source, "wave", "loop", {}, ProjectItem::imported, true);
    ASSERT_NE (audioItem, nullptr);

    openNewEdit ("Loops");
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    auto* clip = dynamic_cast<WaveAudioClip*> (insertNewClipWithNewID (*track, "loop", TrackItem::Type::wave, audioItem->getID(),
                                                                       false, false, 0.0, 0.1, 0.0, {}));
    ASSERT_NE (clip, nullptr);
    ASSERT_EQ (clip->getSourceItemFile(), source);

    // Reversing a FLAC file makes a new file beside it, which the item then names.
    AudioFileOperation::Options options;
    options.operation = TRANS(AudioFileOperation::reverse);
    options.sourceFile = source;
    options.item = audioItem;
    AudioFileOperation::AudioOpTask task (options);
    runTaskWithProgressBar (nullptr, task);
    ASSERT_EQ (task.getError(), "");
    const auto result = task.getResultFile();
    ASSERT_NE (result, source);
    ASSERT_EQ (audioItem->getSourceFile(), result);

    EXPECT_TRUE (pumpUntil ([&] { return clip->getSourceItemFile() == result; }, 3000))
        << clip->getSourceItemFile().getFullPathName();
}

TEST_F (EngineCalloutsTest, MidiLearnCapturesControllersOnlyForTheCurrentEdit)
{
    openNewEdit ("First");
    auto* first = edit;
    openNewEdit ("Second");
    auto* second = edit;
    inProcess.app->getWindowManager().setCurrentEdit (first);
    ASSERT_EQ (getCurrentEdit(), first);

    constexpr int controller = 0x10007;

    // A controller on channel 1 mapped to each edit's master pan.
    auto mapPan = [&] (Edit& e) -> AutomatableParameter&
    {
        auto& p = *e.getMasterVolumeFilter()->panParameter;
        auto& m = getParameterControlMappings (e);
        const int r = m.getNumMappings();
        m.setParametersFromRow (r, { &p });
        m.setLearningRow (r);
        m.sendChange (controller, 1, 0.5f);
        m.setLearntParam (false);
        p.setParameter (0.0f, false);
        return p;
    };

    auto& firstPan = mapPan (*first);
    auto& secondPan = mapPan (*second);

    // While MIDI learn is on, the current edit's table learns and moves nothing; the other
    // edit's mapping keeps working.
    MidiLearn::setActive (true);
    getParameterControlMappings (*first).sendChange (controller, 1, 1.0f);
    getParameterControlMappings (*second).sendChange (controller, 1, 1.0f);
    EXPECT_FLOAT_EQ (firstPan.getCurrentValue(), 0.0f);
    EXPECT_FLOAT_EQ (secondPan.getCurrentValue(), 1.0f);
}

TEST_F (EngineCalloutsTest, AnOldFormatEditOpensFromAConvertedCopyAndItsFileStaysAsItWas)
{
    // An item whose file is an edit of the older format, with no converted copy beside it.
    auto oldItem = project().createNewEdit();
    ASSERT_NE (oldItem, nullptr);
    const auto made = oldItem->getSourceFile();
    const auto oldFile = made.withFileExtension (".qvledit");
    writeEditFile (oldItem, "Old Days", oldFile);
    ASSERT_TRUE (made.deleteFile());
    oldItem->setSourceFile (oldFile);
    juce::MemoryBlock oldBytes;
    ASSERT_TRUE (oldFile.loadFileAsData (oldBytes));

    auto* window = inProcess.app->getWindowManager().createNewWindow();
    juce::Component::SafePointer<EditTab> opened (window->getContent().openEditForProjectItem (oldItem));
    ASSERT_TRUE (waitUntilLoaded (opened));
    ASSERT_NE (opened, nullptr);
    ASSERT_NE (opened->getEdit(), nullptr);

    const auto converted = oldFile.withFileExtension (".quorvelleedit");
    EXPECT_EQ (oldItem->getSourceFile(), converted);
    EXPECT_EQ (opened->getEdit()->getAllTracks (true).getLast()->getName(), "Track from Old Days");

    opened->getEdit()->getAllTracks (true).getLast()->setName ("New Days");
    ASSERT_TRUE (opened->getEdit()->save (true, true, true, false));
    EXPECT_TRUE (converted.loadFileAsString().contains ("New Days"));

    juce::MemoryBlock nowBytes;
    ASSERT_TRUE (oldFile.loadFileAsData (nowBytes));
    EXPECT_TRUE (nowBytes == oldBytes);
}
