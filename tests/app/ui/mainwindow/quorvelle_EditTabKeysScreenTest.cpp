// Keys given to an edit tab: while one of its panels' text fields has the keyboard, after
// a click has selected a clip and shown its panel, the MIDI toolbar key with the pop-out
// keyboard of a MIDI clip on screen, and the keys' return to the edit when its tab comes
// back from the Projects tab.

#include "../../quorvelle_InProcessAppSupport.h"

#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <ui/properties/StringPropertyComp.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/ProjectTab.h>
#include <ui/edit/trackitems/StripComponent.h>
#include <ui/edit/StripWindow.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/midi/MidiPopoutKeyboard.h>
#include <ui/midi/MidiStrip.h>
#include <ui/midi/MidiStripToolbar.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <commands/AcceleratorScriptActions.h>

using namespace quorvelle_engine;

namespace quorvelle_app_test
{
namespace
{
    /** The component itself or its first descendant, depth first, of that type. */
    template <typename ComponentType>
    ComponentType* findFirstOfType (juce::Component& c)
    {
        if (auto* found = dynamic_cast<ComponentType*> (&c))
            return found;

        for (auto* child : c.getChildren())
            if (auto* found = findFirstOfType<ComponentType> (*child))
                return found;

        return nullptr;
    }

    class EditTabKeysScreenTest  : public InProcessAppTest
    {
    protected:
        void SetUp() override
        {
            InProcessAppTest::SetUp();

            if (! IsSkipped() && ! HasFatalFailure())
                openNewEdit ("keys");
        }
    };
}
}

using namespace quorvelle_app_test;

TEST_F (EditTabKeysScreenTest, SavingWorksWhileANewMarkersNameFieldHasTheKeyboard)
{
    auto* window = tab->getTopLevelComponent();
    window->toFront (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window->isShowing(); }));

    MarkerManager markers (*edit);
    auto* marker = markers.createMarker (*tab->getViewState(), -1, 0, tab->getSelectionManager(), 2.0, 0.0);
    ASSERT_NE (marker, nullptr);

    // The marker's panel takes the keyboard itself; asked to, it gives it to the name field.
    std::function<UIPropertyPanel* (juce::Component&)> findPanel = [&] (juce::Component& c) -> UIPropertyPanel*
    {
        if (auto* p = dynamic_cast<UIPropertyPanel*> (&c))
            return p;

        for (auto* child : c.getChildren())
            if (auto* p = findPanel (*child))
                return p;

        return nullptr;
    };

    StringPropComp* field = nullptr;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&]
    {
        if (auto* panel = findPanel (*window); panel != nullptr && panel->hasKeyboardFocus (false))
            DetailComponentHolder::focusPropertyComp (panel);

        field = dynamic_cast<StringPropComp*> (juce::Component::getCurrentlyFocusedComponent());
        return field != nullptr;
    }, 5000)) << "focused: " << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                                   ? typeid (*juce::Component::getCurrentlyFocusedComponent()).name() : "nothing");

    ASSERT_TRUE (edit->hasChangedSinceSaved());
    auto* peer = field->getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleKeyPress (juce::KeyPress ('s', juce::ModifierKeys::commandModifier, 19));
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return ! edit->hasChangedSinceSaved(); }, 5000))
        << "ctrl+s did not save while the name field had the keyboard";
}

TEST_F (EditTabKeysScreenTest, TabFromTheEditGivesTheKeyboardToThePanelsFirstTextRow)
{
    auto* window = tab->getTopLevelComponent();
    window->toFront (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window->isShowing(); }));

    MarkerManager markers (*edit);
    ASSERT_NE (markers.createMarker (*tab->getViewState(), -1, 0, tab->getSelectionManager(), 2.0, 0.0), nullptr);
    auto* holder = tab->getDetailComponentHolder();
    ASSERT_NE (holder, nullptr);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return holder->getPanel() != nullptr && holder->getPanel()->isShowing(); }, 5000));

    // The keyboard on the track list, then tab through the window as the display delivers it.
    auto* list = tab->getStripWindow()->getTrackList();
    ASSERT_NE (list, nullptr);
    list->setWantsKeyboardFocus (true);
    list->grabKeyboardFocus();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return list->hasKeyboardFocus (false); }, 3000));

    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));

    auto* field = dynamic_cast<StringPropComp*> (juce::Component::getCurrentlyFocusedComponent());
    ASSERT_NE (field, nullptr) << "focused: " << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                                                   ? typeid (*juce::Component::getCurrentlyFocusedComponent()).name() : "nothing");
    EXPECT_TRUE (holder->isParentOf (field));

    // In a row, tab keeps its own meaning: it does not take the keyboard back to the first row.
    EXPECT_FALSE (DetailComponentHolder::focusPanelOnKey (juce::KeyPress (juce::KeyPress::tabKey), *window));
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), field);
}

TEST_F (EditTabKeysScreenTest, ScriptsActOnThePanelOfTheWindowThatHasTheKeyboard)
{
    auto* window = tab->getTopLevelComponent();
    window->toFront (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window->isShowing(); }));

    // A second window with a properties panel of its own selection, as a rack window has.
    SelectionManager otherSelection;
    juce::Component other;
    DetailComponentHolder otherPanel (otherSelection);
    juce::Component inOther;
    inOther.setWantsKeyboardFocus (true);
    other.addAndMakeVisible (otherPanel);
    other.addAndMakeVisible (inOther);
    otherPanel.setBounds (0, 0, 300, 200);
    inOther.setBounds (0, 200, 300, 20);
    other.setBounds (1300, 50, 300, 220);
    other.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    other.setVisible (true);
    other.toFront (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return other.isShowing(); }, 3000));

    inOther.grabKeyboardFocus();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { inOther.grabKeyboardFocus(); return inOther.hasKeyboardFocus (false); }, 3000));
    EXPECT_EQ (AcceleratorScriptActions::getFocusedSelectionManager(), &otherSelection);

    // Back in the main window: its panel's selection, which is its tab's.
    window->toFront (true);
    auto* list = tab->getStripWindow()->getTrackList();
    list->setWantsKeyboardFocus (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { list->grabKeyboardFocus(); return list->hasKeyboardFocus (false); }, 3000));
    EXPECT_EQ (AcceleratorScriptActions::getFocusedSelectionManager(), tab->getSelectionManager());

    other.removeFromDesktop();
}

TEST_F (EditTabKeysScreenTest, DeleteRemovesAClickedClipRatherThanGoingToItsPanelsNameField)
{
    auto* window = tab->getTopLevelComponent();
    window->toFront (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window->isShowing(); }));

    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    auto* clip = insertNewClip (*track, { 0.0, 8.0 }, TrackItem::Type::midi, nullptr);
    ASSERT_NE (clip, nullptr);

    StripComponent* strip = nullptr;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return (strip = findFirstOfType<StripComponent> (*window)) != nullptr && strip->isShowing(); }, 5000));

    // A click on the strip, through the window as the display delivers it, selects the
    // clip and shows its panel (with its name field). The click goes near the strip's end:
    // at the lane's start the track's warning sign (a MIDI clip nothing plays) stands over it.
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    ASSERT_GT (strip->getWidth(), 40);
    const auto at = window->getLocalPoint (strip, juce::Point<int> (strip->getWidth() - 8, strip->getHeight() / 2)).toFloat();
    const auto now = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                            juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(), 0.0f, 0.0f, now + 60);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return tab->getSelectionManager()->isSelected (clip); }, 5000));
    quorvelle_test::pumpUntil ([] { return false; }, 300);

    EXPECT_EQ (dynamic_cast<StringPropComp*> (juce::Component::getCurrentlyFocusedComponent()), nullptr)
        << "the panel put the keyboard into a text field";

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return track->getClips().isEmpty(); }, 3000)) << "Delete left the clip";
}

TEST_F (EditTabKeysScreenTest, TheMidiToolbarKeyHidesAndShowsTheToolbarOfThePopOutKeyboardOnScreen)
{
    auto* window = tab->getTopLevelComponent();
    window->toFront (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window->isShowing(); }));

    auto& settings = UserSettings::getInstance();
    settings.setString ("autoShowMidiToolbar", "1");
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    track->height = 240.0;
    auto* clip = insertNewClip (*track, { 0.0, 8.0 }, TrackItem::Type::midi, nullptr);
    ASSERT_NE (clip, nullptr);

    MidiStrip* strip = nullptr;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return (strip = findFirstOfType<MidiStrip> (*window)) != nullptr && strip->isShowing(); }, 5000));

    // The pointer over the clip brings up the pop-out keyboard and its toolbar.
    auto* list = dynamic_cast<TrackComponentHolder*> (tab->getStripWindow()->getTrackList());
    ASSERT_NE (list, nullptr);
    auto* row = list->getRowFor (track);
    ASSERT_NE (row, nullptr);
    juce::Desktop::setMousePosition (strip->getScreenBounds().getCentre());

    auto toolbarShown = [&]
    {
        auto* popout = MidiPopoutKeyboard::findFor (*row);
        return popout != nullptr && popout->isVisible() && popout->getToolbar() != nullptr && popout->getToolbar()->isVisible();
    };

    ASSERT_TRUE (quorvelle_test::pumpUntil (toolbarShown, 5000)) << "no pop-out keyboard with its toolbar over the clip";

    // The key flips the setting and, with it, the toolbar that is on screen.
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);

    for (bool shown : { false, true })
    {
        SCOPED_TRACE (shown ? "shown again" : "hidden");
        peer->handleKeyPress (juce::KeyPress ('\'', 0, '\''));
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return settings.getBool ("autoShowMidiToolbar", true) == shown; }, 3000));
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&]
        {
            auto* popout = MidiPopoutKeyboard::findFor (*row);
            return popout != nullptr && popout->isVisible() && popout->getToolbar() != nullptr
                     && popout->getToolbar()->isVisible() == shown;
        }, 3000)) << "the toolbar on screen did not follow the key";
    }

    MidiPopoutKeyboard::deleteAllPopouts();
}

TEST_F (EditTabKeysScreenTest, TheEditTakesTheKeysWhenItsTabComesBackFromTheProjectsTab)
{
    auto* window = dynamic_cast<MainWindow*> (tab->getTopLevelComponent());
    ASSERT_NE (window, nullptr);
    window->toFront (true);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window->isShowing() && juce::Process::isForegroundProcess(); }));

    auto* list = tab->getStripWindow()->getTrackList();
    ASSERT_NE (list, nullptr);

    // A click on a tab button, through the window as the display delivers it.
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    auto& bar = window->getContent().getTabBar();
    const auto clickTab = [&] (int index)
    {
        auto* button = bar.getTabButton (index);
        ASSERT_NE (button, nullptr);
        const auto at = window->getLocalPoint (button, button->getLocalBounds().getCentre()).toFloat();
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(), 0.0f, 0.0f, now + 60);
    };

    const int editIndex = window->getContent().getTabs().indexOf (tab.getComponent());
    const int projectsIndex = window->getContent().getTabs().indexOf (&window->getContent().getProjectTab());
    ASSERT_GE (editIndex, 0);
    ASSERT_GE (projectsIndex, 0);

    list->grabKeyboardFocus();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return list->hasKeyboardFocus (true); }));

    clickTab (projectsIndex);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return window->getContent().getProjectTab().isShowing(); }));
    clickTab (editIndex);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return tab->isShowing(); }));

    // The keys go to the edit's track list, not to the window or to one of its buttons,
    // where the tab bar left them while the tab was away.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return list->hasKeyboardFocus (true); }, 2000))
        << "focused: " << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                             ? typeid (*juce::Component::getCurrentlyFocusedComponent()).name() : "nothing");
}
