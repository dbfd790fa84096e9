// The menus whose items carry a tick and an icon side by side, shown as real menu windows
// on the display of this process: the track's "Track Destination" menu and the preset
// preview's output menu tick their current item in a column of its own, left of its icon,
// which every item shows.

#include "quorvelle_InProcessDisplay.h"
#include "quorvelle_LookAndFeelTestSupport.h"

#include <ui/LookAndFeelInstances.h>
#include <ui/edit/sidebar/PreviewComponent.h>
#include <ui/propertypanels/TrackPropertyPanelBase.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectableList.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** Records each menu as the test responder does, then shows it for real, without
        waiting, as a child window of the host.
    */
    struct ShowingResponder  : public TestResponder
    {
        explicit ShowingResponder (juce::Component& h) : host (h) {}

        int showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
        {
            TestResponder::showPopupMenu (menu, options);
            shown = menu;
            juce::PopupMenu (menu).showMenuAsync (juce::PopupMenu::Options()
                                                    .withParentComponent (&host)
                                                    .withTargetScreenArea (host.getScreenBounds().withSize (1, 1)));
            return 0;
        }

        juce::Component& host;
        juce::PopupMenu shown;
    };

    class TickAndIconMenusScreenTest  : public InProcessScreenTest
    {
    protected:
        void SetUp() override
        {
            InProcessScreenTest::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            host.setBounds (50, 50, 700, 500);
            host.addToDesktop (0);
            host.setVisible (true);
            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return host.isShowing(); }, 5000));
        }

        void TearDown() override
        {
            juce::PopupMenu::dismissAllActiveMenus();
            quorvelle_test::pumpUntil ([&] { return host.getNumChildComponents() == 0; }, 2000);
            host.removeFromDesktop();
            UIInteraction::setResponder (&responder);
            AppTest::TearDown();
        }

        /** The menu window the responder put into the host. */
        juce::Component* menuWindow()
        {
            for (auto* c : host.getChildren())
                if (c->getName() == "menu")
                    return c;

            return nullptr;
        }

        /** Checks the shown menu: its ticked items show a tick in the tick column, an
            area as wide as five quarters of the item's height, and the others leave
            that column empty, icons and all.
        */
        void expectTicksInTheirOwnColumn (const char* what)
        {
            ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return menuWindow() != nullptr; }, 5000)) << what;
            auto* window = menuWindow();

            // The window's children are its items in the menu's order (a last separator
            // left out).
            std::vector<const juce::PopupMenu::Item*> items;

            for (juce::PopupMenu::MenuItemIterator it (showing->shown); it.next();)
                items.push_back (&it.getItem());

            ASSERT_GE ((size_t) window->getNumChildComponents(), items.size() - 1) << what;
            int ticked = 0, unticked = 0;

            for (int i = 0; i < window->getNumChildComponents() && i < (int) items.size(); ++i)
            {
                auto& item = *items[(size_t) i];
                auto& row = *window->getChildComponent (i);

                if (item.isSeparator || item.image == nullptr || row.getHeight() < 8)
                    continue;

                // The row alone, over nothing: what it draws in its tick column, and in a
                // square beside it, where its icon goes.
                const auto image = paintComponent (row);
                const int column = row.getHeight() * 5 / 4;
                int drawn = 0, icon = 0;

                for (int y = 0; y < row.getHeight(); ++y)
                    for (int x = 0; x < column + row.getHeight(); ++x)
                        (x < column ? drawn : icon) += image.getPixelAt (x, y).getAlpha() > 0x40 ? 1 : 0;

                EXPECT_GT (icon, 12) << what << ": \"" << item.text << "\" shows no icon beside its tick column";

                if (item.isTicked)
                {
                    ++ticked;
                    EXPECT_GT (drawn, 6) << what << ": the ticked item \"" << item.text << "\" shows no tick";
                }
                else
                {
                    ++unticked;
                    EXPECT_EQ (drawn, 0) << what << ": \"" << item.text << "\" draws in the tick column";
                }
            }

            EXPECT_GT (ticked, 0) << what;
            EXPECT_GT (unticked, 0) << what;
        }

        juce::Component host;
        std::unique_ptr<ShowingResponder> showing;
    };
}

TEST_F (TickAndIconMenusScreenTest, TheTrackDestinationMenuTicksTheCurrentOutputBesideItsIcon)
{
    auto edit = Edit::createNewEdit();
    edit->ensureNumberOfAudioTracks (3);
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_GE (tracks.size(), 3);
    tracks[0]->getOutput().setOutputToTrack (tracks[1]);

    for (const bool light : { false, true })
    {
        LookAndFeelInstances::getInstance()->setLightColourScheme (light);
        showing = std::make_unique<ShowingResponder> (host);

        SelectableList selection;
        selection.add (tracks[0]);
        TrackOutputComp row (selection);
        row.setSize (200, 40);
        row.nameComp->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f,
                                                   0.0f, 0.0f, 0.0f, row.nameComp, row.nameComp, juce::Time(), {},
                                                   juce::Time(), 1, false));
        ASSERT_EQ (showing->menusShown.size(), 1u);
        expectTicksInTheirOwnColumn (light ? "Track Destination, light" : "Track Destination, dark");

        juce::PopupMenu::dismissAllActiveMenus();
        ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return menuWindow() == nullptr; }, 5000));
        showing.reset();
    }

    LookAndFeelInstances::getInstance()->setLightColourScheme (false);
}

TEST_F (TickAndIconMenusScreenTest, ThePresetPreviewsOutputMenuTicksTheOutputItPlaysTo)
{
    showing = std::make_unique<ShowingResponder> (host);
    PreviewComponent::PresetPreview preview (0);
    preview.showOutputsMenu();
    ASSERT_EQ (showing->menusShown.size(), 1u);
    expectTicksInTheirOwnColumn ("preset preview outputs");
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return menuWindow() == nullptr; }, 5000));
    showing.reset();
}
