// The application's own start-up and shutdown, run inside a test process of its own:
// what the shutdown leaves of the engine's temporary folder and of its holder.

#include "../quorvelle_AppTestSupport.h"
#include "../quorvelle_InProcessDisplay.h"

#include <misc/QuorvelleApp.h>
#include <misc/SetupWindow.h>
#include <misc/UpdateChecker.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

class QuorvelleAppTest  : public InProcessScreenTest {};

TEST_F (QuorvelleAppTest, ShutdownCleansTheTemporaryFolderThenLetsGoOfItsHolderForGood)
{
    // The shutdown ends the process's managers for good: the tests after this one would
    // find none.
    if (! quorvelle_test::runsInAProcessOfItsOwn())
        return;

    // A start that finds this version set up goes straight on.
    GlobalFunctions::setProperty (SetupWindow::installedVersionProperty, UpdateChecker::runningVersionNumber);

    auto* holder = TempDirectoryManager::getInstance();
    ASSERT_NE (holder, nullptr);
    const auto folder = holder->getTempDirectory();
    const auto editFolder = folder.getChildFile ("edit_1a_2f");
    const auto thumbnails = folder.getChildFile ("thumbnails");
    const auto usersOwn = folder.getChildFile ("notes.txt");

    for (auto f : { editFolder.getChildFile ("render_1.wav"), thumbnails.getChildFile ("thumbnail_1.thumb"), usersOwn })
        ASSERT_TRUE (f.create().wasOk()) << f.getFullPathName();   // with the folders it lies in

    const auto previousFactory = juce::JUCEApplicationBase::createInstance;
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    auto app = std::make_unique<QuorvelleApp>();

    app->initialise ({});
    ASSERT_FALSE (QuorvelleApp::isQuitting.load()) << "the start-up ended the application";
    ASSERT_EQ (TempDirectoryManager::getInstance(), holder);

    app->shutdown();

    // The engine's own entries went with the clean-up, the user's file stayed, and the
    // holder is gone: nothing that runs after the shutdown builds a temporary path.
    EXPECT_FALSE (editFolder.exists());
    EXPECT_FALSE (thumbnails.exists());
    EXPECT_TRUE (usersOwn.existsAsFile());
    EXPECT_EQ (TempDirectoryManager::getInstance(), nullptr);

    app.reset();
    juce::JUCEApplicationBase::createInstance = previousFactory;
}
