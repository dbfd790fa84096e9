// The online actions of the properties panels in the running application: the audio clip
// panel and the media item panel open the new-listing page of their item in the
// Marketplace tab, with the item's name and the public part of its description; a wave
// item's Master button opens the mastering window.

#include "../quorvelle_EditTabTestSupport.h"
#include "../quorvelle_InProcessDisplay.h"
#include "../ui/edit/trackitems/quorvelle_AudioStripTestSupport.h"
#include "quorvelle_FakeWebView.h"
#include "quorvelle_MarketplaceTestServer.h"

#include <misc/QuorvelleApp.h>
#include <online/Bazaar.h>
#include <online/CloudBounce.h>
#include <online/BazaarBrowser.h>
#include <online/BazaarTab.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/mainwindow/EditTab.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/WindowManager.h>
#include <ui/properties/UIPropertySet.h>

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Runs a QuorvelleApp inside the test process, with a fake web view and with marketplace
    // requests captured instead of sent. SetUp answers three captured requests by hand, builds a
    // project with one edit and waits until a main window shows it. The tests then add wave clips,
    // set panel properties as a button press would, and read which URL the fake view was given
    // last. The request starter has to be in place before the Bazaar is made, and the Bazaar has
    // its replies before the window exists. TearDown ends the application before the projects and
    // the Bazaar it uses.
    class OnlineItemActionsScreenTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();

            if (! findProgram ("Xvfb").existsAsFile())
                GTEST_SKIP() << "Xvfb is not installed";

            ASSERT_TRUE (hasScreenForThisProcess());

            LookAndFeelInstances::getInstance()->createLookAndFeels();

            // Keeps each reply handler so that SetUp decides what the reply is. The lambda holds
            // this fixture's pointer, so it must not stay installed after the fixture goes.
            Bazaar::setRequestStarter ([this] (const juce::URL&, Bazaar::ReplyHandler h) { handlers.push_back (std::move (h)); });
            GlobalFunctions::setProperty (BazaarBrowser::probeAddressesProperty, "");
            bazaar = std::make_unique<juce::SharedResourcePointer<Bazaar>>();
            // Creating the Bazaar must have started one request per slot by now. The handlers are
            // indexed by slot below, which also relies on the requests starting in slot order.
            ASSERT_EQ (handlers.size(), (size_t) Bazaar::numSlots);

            // The listing page takes the name and the description under names of its own.
            handlers.at ((size_t) Bazaar::marketplaceUrl) (juce::parseXML ("<r url=\"https://market.example/store\"/>"));
            handlers.at ((size_t) Bazaar::downloadString) (juce::parseXML ("<r downloadString=\"/download-item/\"/>"));
            // The two asset attributes name the query parameters: an item "Groove" described as
            // "Dry" is expected to open complete?title=Groove&about=Dry, built on
            // completeListingUrl and not on newListingUrl.
            handlers.at ((size_t) Bazaar::newListingUrl) (juce::parseXML (
                "<r newListingUrl=\"https://market.example/new\" completeListingUrl=\"https://market.example/complete\" "
                "assetName=\"title\" assetDescription=\"about\"/>"));

            projects.setUp (temp.folder.getChildFile ("projects"));
            auto item = createEditItem (*projects.project, "market");
            ASSERT_NE (item, nullptr);

            // JUCE takes a process for a standalone application when this pointer is set. The
            // application is constructed directly below, so the function itself has nothing to
            // create.
            previousFactory = juce::JUCEApplicationBase::createInstance;
            juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
            app = std::make_unique<QuorvelleApp>();
            // Cleared before any window exists, so that closing the windows in TearDown calls
            // nothing back.
            app->getWindowManager().onLastWindowClosed = nullptr;

            window = app->getWindowManager().createNewWindow();
            ASSERT_NE (window, nullptr);
            window->setBounds (50, 50, 1200, 800);
            tab = window->getContent().showEdit (item);
            // The tests use the tab's edit straight away, so SetUp does not end before it has
            // loaded.
            ASSERT_TRUE (waitUntilLoaded (tab));
        }

        void TearDown() override
        {
            // GoogleTest calls TearDown even when SetUp skipped or failed early. The application
            // is then null, and the factory was never replaced.
            if (app != nullptr)
            {
                app->getWindowManager().closeAllWindows();
                // Lets messages posted by the closing windows arrive while the application still
                // exists.
                juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
                app.reset();
                juce::JUCEApplicationBase::createInstance = previousFactory;
            }

            projects.tearDown();
            // Download jobs get up to 20 seconds to end before the Bazaar is released. The result
            // is ignored, so a timeout here does not fail the test.
            waitForMarketplaceJobs();
            bazaar.reset();
            Bazaar::setRequestStarter ({});
            AppTest::TearDown();
        }

        /** The Marketplace tab's web view, the tab opened when missing. */
        FakeWebView* openMarketplace()
        {
            auto* marketplace = findBazaarTab();

            if (marketplace == nullptr || ! marketplace->getBrowser().tryToCreateBrowser())
                return nullptr;

            auto& browser = marketplace->getBrowser();
            // Null also when the browser made is not the fake one, so the callers' null checks
            // catch a factory that was not used.
            return browser.pimpl != nullptr ? dynamic_cast<FakeWebView*> (browser.pimpl->browser.get()) : nullptr;
        }

        /** A wave item of the project, with its description, and its clip on the edit's first track. */
        Clip* addAudioClip (const juce::String& name, const juce::String& description)
        {
            const auto file = writeSine (projects.project->getProjectFolder().getChildFile (name + ".wav"), { 0.5f }, 0.5);
            auto wave = file.existsAsFile() ? projects.project->createNewItem (file, "wave", name, description,
                                                                                 ProjectItem::recorded, true)
                                            : nullptr;

            if (wave == nullptr)
                return nullptr;

            auto* track = tab->getEdit()->getTracksOfType<AudioTrack>().getFirst();
            auto v = newClipState ("wave", name, 1.0, 0.5);
            // The clip refers to its item only by this ID, and the tests read it back through
            // sourceId to find the item.
            v.setProperty (ModelIds::source, wave->getID().toString(), nullptr);
            track->state.appendChild (v, nullptr);
            // The clip object is not made here: the track is expected to build it from the state
            // just appended and to list it last.
            return track->getClips().getLast();
        }

        // Sets the property on the panel class found for a selection of this one object. A failed
        // assertion leaves only this function, so the calling test goes on to its own checks.
        static void sell (Selectable& object)
        {
            SelectableList selection;
            selection.add (&object);
            auto* panel = SelectableClassWithPropertyPanel::findPanelClassFor (selection);
            ASSERT_NE (panel, nullptr);
            panel->setProperty (SelectableClassWithPropertyPanel::makeParams (selection, PropertyID ("Sell In Marketplace"),
                                                                              nullptr, {}));
        }

        FakeWebView::ScopedFactory webViews;   // before any tab, whose buttons ask for it
        std::vector<Bazaar::ReplyHandler> handlers;
        // The shared pointer keeps the Bazaar alive between tests' steps. It sits in a unique_ptr
        // so that SetUp can create it after the starter is installed and TearDown can release it
        // at a chosen moment.
        std::unique_ptr<juce::SharedResourcePointer<Bazaar>> bazaar;
        EditTabProjects projects;
        std::unique_ptr<QuorvelleApp> app;
        MainWindow* window = nullptr;
        // Becomes null when closing the window deletes the tab.
        juce::Component::SafePointer<EditTab> tab;
        decltype (juce::JUCEApplicationBase::createInstance) previousFactory = nullptr;
    };
}

TEST_F (OnlineItemActionsScreenTest, TheClipAndMediaItemPanelsListTheirItemWithoutTheDescriptionsPrivatePart)
{
    // The bar splits the description: "Dry" is expected in the listing and "kept for the remix" is
    // not.
    auto* clip = addAudioClip ("Groove", "Dry|kept for the remix");
    ASSERT_NE (clip, nullptr);
    auto* view = openMarketplace();
    ASSERT_NE (view, nullptr);

    // The audio clip's listing is its source item's.
    tab->getSelectionManager()->select (clip, false);
    sell (*clip);
    EXPECT_EQ (view->lastURL(), "https://market.example/complete?title=Groove&about=Dry");

    // The media item panel lists the item itself.
    auto* other = addAudioClip ("Fill", "Wet");
    ASSERT_NE (other, nullptr);
    auto* manager = ProjectManager::getInstance();
    // The clip's source ID leads to the project item, which is sold here in place of the clip. Its
    // description has no bar, so "Wet" is expected whole.
    auto fill = manager->getProjectItem (dynamic_cast<AudioClipBase&> (*other).sourceId.get());
    ASSERT_NE (fill, nullptr);
    sell (*fill);
    EXPECT_EQ (view->lastURL(), "https://market.example/complete?title=Fill&about=Wet");
}

TEST_F (OnlineItemActionsScreenTest, ABrowserNotYetMadeOrAMarketplaceStillSettingUpOpensNoPage)
{
    auto* clip = addAudioClip ("Groove", "Dry");
    ASSERT_NE (clip, nullptr);

    // The first sale opens the Marketplace tab; the page waits for its browser.
    sell (*clip);
    ASSERT_NE (window->getContent().getMarketplaceTab(), nullptr);
    auto* view = openMarketplace();
    ASSERT_NE (view, nullptr);
    // Counted once the browser exists, so that pages loaded while opening the tab do not count
    // against the next sale.
    const auto loadsBefore = view->loads.size();

    // While the new-listing reply is awaited, the user is told and nothing loads.
    (*bazaar)->statuses.set (Bazaar::newListingUrl, Bazaar::pending);
    sell (*clip);
    EXPECT_EQ (view->loads.size(), loadsBefore);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return ! responder.boxes.empty(); }));
    EXPECT_EQ (responder.boxes.back().title, "Marketplace Is Still Setting Up");

    (*bazaar)->statuses.set (Bazaar::newListingUrl, Bazaar::received);
    // Only the slot's status was changed, so the reply given in SetUp still supplies the address
    // and the parameter names.
    sell (*clip);
    EXPECT_EQ (view->lastURL(), "https://market.example/complete?title=Groove&about=Dry");
}

TEST_F (OnlineItemActionsScreenTest, AWaveItemsMasterButtonOpensTheMasteringWindow)
{
    GlobalFunctions::setProperty (CloudBounce::apiURLProperty, "https://api.mastering.example");
    GlobalFunctions::setProperty (CloudBounce::webURLProperty, "https://www.mastering.example");
    GlobalFunctions::setProperty (CloudBounce::apiKeyProperty, "k");
    GlobalFunctions::setProperty (CloudBounce::apiSecretProperty, "s");

    auto* clip = addAudioClip ("Mix", "Final");
    ASSERT_NE (clip, nullptr);
    auto mix = ProjectManager::getInstance()->getProjectItem (dynamic_cast<AudioClipBase&> (*clip).sourceId.get());
    ASSERT_NE (mix, nullptr);

    SelectableList selection;
    selection.add (mix.get());
    auto* panel = SelectableClassWithPropertyPanel::findPanelClassFor (selection);
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (panel->createPropertySet (selection).findProperty ("Master With CloudBounce"), nullptr);

    // Views may exist already, so the check below looks for an increase, not for a fixed number.
    const auto viewsBefore = FakeWebView::made().size();
    panel->setProperty (SelectableClassWithPropertyPanel::makeParams (selection, PropertyID ("Master With CloudBounce"), nullptr, {}));

    auto findMasteringWindow = []() -> juce::DialogWindow*
    {
        // The title searched for is spelt "Cloudbounce", unlike the property's "CloudBounce".
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* w = dynamic_cast<juce::DialogWindow*> (juce::Desktop::getInstance().getComponent (i)))
                if (w->getName() == "Master With Cloudbounce")
                    return w;

        return nullptr;
    };

    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return findMasteringWindow() != nullptr; }, 5000));
    auto* shown = findMasteringWindow();
    EXPECT_TRUE (shown->isShowing());
    EXPECT_GT (FakeWebView::made().size(), viewsBefore) << "the window shows the service's page";

    // Closing may delete the window or only hide it. The safe pointer turns null in the first
    // case, and the check accepts both.
    juce::Component::SafePointer<juce::DialogWindow> gone (shown);
    shown->closeButtonPressed();
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return gone == nullptr || ! gone->isShowing(); }, 5000));
}
