// The strip buttons bar: where its buttons go at each size and scroll position, their
// tooltips and colours, and the loop, linked-copy and clip-effects clicks through the
// model with undo.
#include "quorvelle_TrackItemTestSupport.h"

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipEffects.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
namespace Types = StripDraggerButtonTypes;

namespace
{
    /** The window part that owns the selection manager, as an edit tab does. */
    struct SelectionHost  : public juce::Component,
                            public SelectionManager::ComponentWithSelectionManager
    {
        explicit SelectionHost (SelectionManager& m) : manager (m) {}
        SelectionManager* getSelectionManager() override   { return &manager; }
        // A reference, so the selection manager has to outlive the host; the fixture's TearDown
        // deletes the host before the base class cleans up for that reason.
        SelectionManager& manager;
    };

    // Runs the message loop for a while. Menus opened by a click do not appear inside the click
    // call but when their message is delivered, so the tests pump before they look at what was
    // shown.
    void pump (int ms = 30)     { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }
}

class StripButtonsTest  : public TrackItemTest
{
protected:
    // The order matters: the list goes into the host before the lanes are laid out, the layout
    // makes the strip, and the strip makes the bar. A failed assertion here ends the set-up and
    // the test body is skipped, but TearDown still runs.
    void SetUp() override
    {
        TrackItemTest::SetUp();
        makeEdit (1);
        host = std::make_unique<SelectionHost> (*selection);
        host->setSize (list->getWidth(), list->getHeight());
        host->addAndMakeVisible (*list);
        // From 2 s to 10 s, so 8 seconds long; the loop test depends on that length.
        clip = dynamic_cast<AudioClipBase*> (addClip (*audioTracks()[0], 2.0, 10.0));
        ASSERT_NE (clip, nullptr);
        layOut();
        strip = dynamic_cast<StripComponent*> (componentIn (laneOf (*audioTracks()[0]), clip));
        ASSERT_NE (strip, nullptr);
        // Asks for the overlay directly, so no mouse event is needed to get a bar.
        strip->createOverlay();
        bar = dynamic_cast<StripComponentButtons*> (strip->getOverlayComponent());
        ASSERT_NE (bar, nullptr);
    }

    void TearDown() override
    {
        // Takes the list out while both are alive, since the host does not own it. The null checks
        // cover a set-up that stopped early and a test that has reset the list.
        if (list != nullptr && host != nullptr)
            host->removeChildComponent (list.get());

        host.reset();
        TrackItemTest::TearDown();
    }

    /** Lays the bar out at this size with the strip where it is. */
    void sizeBar (int w, int h)
    {
        bar->setSize (w, h);
        // A component's setSize calls resized only when the size changes, so the explicit call
        // lays the buttons out again even when the bar already has this size.
        bar->resized();
    }

    /** The strip's bar, made again if it has gone. The strip takes its overlay away once
        the pointer is off it, and where the pointer is depends on what ran before in this
        process: a bar that an operation may have taken away is fetched before each use.
    */
    StripComponentButtons* currentBar()
    {
        // The member is refreshed along with the return value, so later uses of bar see the new
        // one. Pointers to buttons fetched before this call may belong to a bar that has been
        // deleted.
        strip->createOverlay();
        bar = dynamic_cast<StripComponentButtons*> (strip->getOverlayComponent());
        return bar;
    }

    void click (juce::Component& c)
    {
        // Near the top left corner, so the point lies inside even the narrow buttons. The handlers
        // are called directly, without moving the real pointer, and the release carries no button
        // modifier, as a real one would not.
        const juce::Point<float> p (2.0f, 2.0f);
        c.mouseDown (mouseEventOn (c, p, juce::ModifierKeys::leftButtonModifier));
        c.mouseUp (mouseEventOn (c, p, {}));
    }

    std::unique_ptr<SelectionHost> host;
    // None of these three pointers owns its object. The bar is the one most easily left dangling,
    // because the strip can drop its overlay while the message loop runs.
    AudioClipBase* clip = nullptr;
    StripComponent* strip = nullptr;
    StripComponentButtons* bar = nullptr;
};

//==============================================================================
TEST_F (StripButtonsTest, TheBarHasElevenButtonsInTypeOrderWithTheirTooltips)
{
    // Fatal on failure, because the loop below indexes up to 10 and dereferences what it gets.
    ASSERT_EQ (bar->getNumButtons(), 11);

    // A button's index equals its type, 0 to 10, so the two look-ups, by index and by type, have
    // to agree.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (bar->getButtonAt (i)->type, i);

    EXPECT_TRUE (bar->getButton (Types::toggleLoop)->isClickButton);
    EXPECT_TRUE (bar->getButton (Types::clipEffectsMenu)->isClickButton);
    // The linked-copy button counts as a drag button, although a plain click on it also does
    // something: it shows a bubble or a menu, as tests further down check.
    EXPECT_FALSE (bar->getButton (Types::linkedCopy)->isClickButton);
    EXPECT_FALSE (bar->getButton (Types::trimStart)->isClickButton);

    // The whole string is compared, with the part after the dollar sign still on it; the
    // linked-copy tooltip has no such part.
    EXPECT_EQ (bar->getTooltip(), "Click and drag to change this clip's position and track$clipdraggerbar");
    EXPECT_EQ (bar->getButton (Types::slipContents)->getTooltip(), "Slips the contents of this clip, keeping the start and end points fixed$clipdragslipping");
    EXPECT_EQ (bar->getButton (Types::toggleLoop)->getTooltip(), "Toggles the loop state of this clip$cliploopl");
    EXPECT_EQ (bar->getButton (Types::linkedCopy)->getTooltip(), "Drag to create a linked copy of this clip");
    EXPECT_EQ (strip->getTooltip(), "Click to select this clip; hold down shift/command/alt to select multiple clips$clip");
}

TEST_F (StripButtonsTest, ButtonsTakeTheirPlacesAlongTheBarAndHideWhenItIsTooSmall)
{
    // The places below hold for a strip wholly inside its lane. With an end scrolled out, the
    // buttons at that end would be hidden and the visibility checks would fail.
    ASSERT_GE (strip->getX(), 0);
    ASSERT_LE (strip->getRight(), strip->getParentComponent()->getWidth());

    // 200 × 18: s = min (18 - 5, 20) = 13, half = 100.
    sizeBar (200, 18);
    // Neighbours in a group are one button width apart: 2 + 13 = 15, 78 + 13 = 91, 109 + 13 = 122
    // and 172 + 13 = 185. The last ends at 185 + 13 = 198, which leaves the same 2 pixels at the
    // right as at the left.
    struct Case { int type, x; };
    const Case cases[] = { { Types::trimStart, 2 }, { Types::trimStartWithContents, 15 }, { Types::moveEdges, 78 },
                           { Types::slipContents, 91 }, { Types::toggleLoop, 109 }, { Types::linkedCopy, 122 },
                           { Types::clipEffectsMenu, 137 }, { Types::trimEndWithContents, 172 }, { Types::trimEnd, 185 } };

    // Each button starts 1 pixel down and is 2 pixels lower than the bar, here 18 - 2 = 16. The
    // trace names the type in a failure message, since the checks are the same for all of them.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        auto* b = bar->getButton (c.type);
        EXPECT_EQ (b->getBounds(), juce::Rectangle<int> (c.x, 1, 13, 16));
        EXPECT_TRUE (b->isVisible());
    }

    // The marker handles are made but never placed on a clip's bar.
    EXPECT_TRUE (bar->getButton (Types::markerStart)->getBounds().isEmpty());
    EXPECT_TRUE (bar->getButton (Types::markerEnd)->getBounds().isEmpty());

    // 40 wide: s = 4, no buttons; 50 × 23: five pixels wide.
    sizeBar (40, 18);
    // The height would allow 13 pixels, but the narrow bar brings the size down to 4, which is too
    // small to show.
    for (int i = 0; i < bar->getNumButtons(); ++i)
        EXPECT_FALSE (bar->getButtonAt (i)->isVisible()) << i;

    // The height would allow 23 - 5 = 18 pixels, yet the width holds the size at 5. Together with
    // the case above, this puts the smallest size shown at 5.
    sizeBar (50, 23);
    EXPECT_TRUE (bar->getButton (Types::slipContents)->isVisible());
    EXPECT_EQ (bar->getButton (Types::slipContents)->getBounds(), juce::Rectangle<int> (25 - 3, 1, 5, 21));
}

TEST_F (StripButtonsTest, TheClipEffectsButtonNeedsAWideBarAndAClipThatCanHaveEffects)
{
    // The height gives 13-pixel buttons here and at 166, so what differs is the room between the
    // middle group and the end buttons, not the button size.
    sizeBar (160, 18);
    EXPECT_FALSE (bar->getButton (Types::clipEffectsMenu)->isVisible());

    sizeBar (166, 18);
    EXPECT_TRUE (bar->getButton (Types::clipEffectsMenu)->isVisible());

    clip->isReversed = true;
    // The bar's size has not changed, so the layout is run by hand to take in the clip's new
    // state.
    bar->resized();
    EXPECT_FALSE (bar->getButton (Types::clipEffectsMenu)->isVisible());

    // Put back first, so that warping alone accounts for the button being hidden in the next
    // check.
    clip->isReversed = false;
    clip->warpTime = true;
    bar->resized();
    EXPECT_FALSE (bar->getButton (Types::clipEffectsMenu)->isVisible());
}

TEST_F (StripButtonsTest, StartAndEndButtonsHideWhileTheirEndOfTheStripIsScrolledOut)
{
    auto& lane = *strip->getParentComponent();

    // Moves the strip itself instead of scrolling the view. Its left end is 100 pixels outside and
    // its right end inside the lane. The bar is not laid out by hand here, so the change of bounds
    // has to reach it through the strip.
    strip->setBounds (-100, 0, lane.getWidth() / 2, strip->getHeight());
    EXPECT_FALSE (bar->getButton (Types::trimStart)->isVisible());
    EXPECT_FALSE (bar->getButton (Types::trimStartWithContents)->isVisible());
    EXPECT_TRUE (bar->getButton (Types::moveEdges)->isVisible());
    EXPECT_TRUE (bar->getButton (Types::trimEnd)->isVisible());

    // From -100 to 100 pixels past the lane, so both ends are out. The move button, which stayed
    // with the start alone scrolled out, now goes too, and the slip button remains.
    strip->setBounds (-100, 0, lane.getWidth() + 200, strip->getHeight());
    EXPECT_FALSE (bar->getButton (Types::moveEdges)->isVisible());
    EXPECT_FALSE (bar->getButton (Types::trimEnd)->isVisible());
    EXPECT_FALSE (bar->getButton (Types::trimEndWithContents)->isVisible());
    EXPECT_TRUE (bar->getButton (Types::slipContents)->isVisible());

    // Starts at 10 and ends 10 pixels past the lane: a small overhang is enough to hide the end
    // button.
    strip->setBounds (10, 0, lane.getWidth(), strip->getHeight());
    EXPECT_TRUE (bar->getButton (Types::trimStart)->isVisible());
    EXPECT_FALSE (bar->getButton (Types::trimEnd)->isVisible());
}

//==============================================================================
TEST_F (StripButtonsTest, TheLoopButtonMakesTheClipLoopTwiceAndStopsItAndUndoRestores)
{
    // A clip of a 4-second file, 8 seconds long: looping twice keeps it 8 seconds.
    auto* wave = dynamic_cast<WaveAudioClip*> (clip);
    ASSERT_NE (wave, nullptr);
    // The file comes before the looping checks and the click, because the loop length expected
    // below is the length of this file.
    wave->setSourceItemFile (quorvelle_test::getGeneratedWaveFile (0, { 44100.0, 16, 4.0 }));
    ASSERT_TRUE (clip->supportsLooping());
    ASSERT_FALSE (clip->isLooping());
    // Closes the set-up's changes off, so that the undo at the end cannot take the source file
    // back along with the loop.
    newTransaction();

    auto* loop = bar->getButton (Types::toggleLoop);
    // Two loops of 4 s fill 2 × 4 = 8 s, the length the clip already has, so turning the loop on
    // must not resize it.
    click (*loop);
    EXPECT_TRUE (clip->isLooping());
    EXPECT_TRUE (loop->isOn());
    EXPECT_NEAR (clip->getLoopLength(), 4.0, 1.0e-6);
    EXPECT_NEAR (clip->getLength(), 8.0, 1.0e-6);

    // Keeps the two clicks in separate undo steps; in one step, the first undo below would take
    // back both and leave the clip not looping.
    newTransaction();
    click (*loop);
    EXPECT_FALSE (clip->isLooping());

    // The first undo takes back the switching off and the second the switching on.
    edit->getUndoManager().undo();
    EXPECT_TRUE (clip->isLooping());
    edit->getUndoManager().undo();
    EXPECT_FALSE (clip->isLooping());
}

TEST_F (StripButtonsTest, AnOnButtonIsLightGreenAndAnOffOneWhite)
{
    // This size makes the loop button 13 × 16 pixels, which the sampled pixel position depends on.
    sizeBar (200, 18);
    auto* loop = bar->getButton (Types::toggleLoop);
    const auto bg = juce::Colours::black;
    // The icon is drawn 13/16 as wide as it is designed: (6, 6) lies in its filled box,
    // right of the upright bar cut out of it and above the flat one.
    const int cx = 6, cy = 10;

    auto image = paintComponent (*loop, bg);
    // White at 0.8 opacity over black comes out as a grey of about 204 in each channel.
    EXPECT_COLOUR_NEAR (image.getPixelAt (cx, cy - 4), bg.overlaidWith (juce::Colours::white.withAlpha (0.8f)));

    auto* wave = dynamic_cast<WaveAudioClip*> (clip);
    ASSERT_NE (wave, nullptr);
    wave->setSourceItemFile (quorvelle_test::getGeneratedWaveFile (0, { 44100.0, 16, 4.0 }));
    // Looping is switched on through the model and not by a click, so the new colour has to follow
    // from the clip's state.
    clip->setNumberOfLoops (2);
    ASSERT_TRUE (clip->isLooping());
    image = paintComponent (*loop, bg);
    EXPECT_COLOUR_NEAR (image.getPixelAt (cx, cy - 4), bg.overlaidWith (juce::Colours::lightgreen.withAlpha (0.8f)));
}

TEST_F (StripButtonsTest, AClickOnTheLinkedCopyButtonOfAnUnlinkedClipExplainsItselfInABubble)
{
    // Emptied first, so that the last bubble can only have come from this click.
    responder.bubbles.clear();
    click (*bar->getButton (Types::linkedCopy));
    pump();

    ASSERT_FALSE (responder.bubbles.empty());
    EXPECT_EQ (responder.bubbles.back().text, "Drag this button to create a linked copy of this clip.");
    // With no link group there is nothing to choose, so the click must not open the menu that a
    // linked clip gets.
    EXPECT_TRUE (responder.menusShown.empty());
}

TEST_F (StripButtonsTest, TheLinkMenuRemovesTheClipFromItsGroupOrDisbandsItWithUndo)
{
    auto* other = dynamic_cast<AudioClipBase*> (addClip (*audioTracks()[0], 12.0, 14.0));
    ASSERT_NE (other, nullptr);
    const auto group = edit->createNewItemID();
    // Sharing one ID is what makes the two clips a link group; no other object is set up for it.
    clip->linkId = group;
    other->linkId = group;
    // Keeps the linking out of the step that is undone below, which has to bring the group back
    // and not remove it.
    newTransaction();

    // The answer has to be in place before the click, as it is picked while the message loop runs.
    responder.menuAnswers = { 2 };     // "Remove clip from link group"
    click (*currentBar()->getButton (Types::linkedCopy));
    pump();

    ASSERT_EQ (responder.menusShown.size(), 1u);
    // A copy, from which empty entries are dropped so that the names and their order alone are
    // compared.
    auto texts = responder.menusShown[0];
    texts.removeEmptyStrings();
    EXPECT_EQ (texts, juce::StringArray ({ "Select all linked clips", "Remove clip from link group", "Disband link group" }));
    EXPECT_FALSE (clip->linkId.get().isValid());
    // Removing one clip clears its own ID; the other keeps the group, even as its last member.
    EXPECT_EQ (other->linkId.get(), group);

    edit->getUndoManager().undo();
    EXPECT_EQ (clip->linkId.get(), group);
    newTransaction();

    responder.menuAnswers = { 1 };     // "Select all linked clips"
    click (*currentBar()->getButton (Types::linkedCopy));
    pump();
    EXPECT_TRUE (selection->isSelected (clip));
    EXPECT_TRUE (selection->isSelected (other));
    EXPECT_EQ (selection->getNumObjectsSelected(), 2);

    responder.menuAnswers = { 3 };     // "Disband link group"
    click (*currentBar()->getButton (Types::linkedCopy));
    pump();
    // Unlike the removal above, disbanding clears the ID on both clips.
    EXPECT_FALSE (clip->linkId.get().isValid());
    EXPECT_FALSE (other->linkId.get().isValid());
}

TEST_F (StripButtonsTest, AMenuWhoseStripHasGoneDoesNothing)
{
    const auto group = edit->createNewItemID();
    clip->linkId = group;

    // The answer that would disband the group if the menu did open, so an unchanged ID shows that
    // nothing was carried out.
    responder.menuAnswers = { 3 };
    click (*bar->getButton (Types::linkedCopy));

    // The strip goes before the menu's turn comes.
    laneOf (*audioTracks()[0]).removeChildComponent (strip);
    // The purge has to come before the pump: it deletes the strip, now without a parent, while the
    // menu is still pending. The fixture's strip and bar pointers are dangling from here on.
    purge();
    pump();

    EXPECT_TRUE (responder.menusShown.empty());
    EXPECT_EQ (clip->linkId.get(), group);
}

TEST_F (StripButtonsTest, AddingAnEffectToAClipWithoutEffectsFirstMakesItsEffectsList)
{
    ASSERT_FALSE (clip->state.getChildWithName (ModelIds::EFFECTS).isValid());
    newTransaction();

    // A new effect is selected in the clip's place, which takes the clip's overlay away
    // once the pointer is off it: the bar is made again before each use.
    responder.menuAnswers = { (int) ClipEffectKind::volume };
    // The number given as the answer is the effect kind's own value, so kinds serve directly as
    // menu item IDs.
    click (*currentBar()->getButton (Types::clipEffectsMenu));
    pump();

    // Exactly one menu so far, so index 0 is the one opened while the clip had no effects.
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_FALSE (responder.menusShown[0].contains ("Show Clip Effects"));

    const auto effects = clip->state.getChildWithName (ModelIds::EFFECTS);
    ASSERT_TRUE (effects.isValid());
    EXPECT_EQ (effects.getNumChildren(), 1);
    // Adding the first effect also shows the effects, which the next menu choice then hides.
    EXPECT_TRUE (clip->effectsVisible.get());
    EXPECT_TRUE (currentBar()->getButton (Types::clipEffectsMenu)->isOn());

    // With effects, the menu shows and hides them and removes them after asking.
    newTransaction();
    responder.menuAnswers = { 65281 };
    click (*currentBar()->getButton (Types::clipEffectsMenu));
    pump();
    EXPECT_FALSE (clip->effectsVisible.get());

    responder.menuAnswers = { 65282 };
    // Answers the confirmation box with cancel: the box must appear, and the list must survive.
    responder.okCancelAnswers = { false };
    click (*currentBar()->getButton (Types::clipEffectsMenu));
    pump();
    EXPECT_TRUE (clip->state.getChildWithName (ModelIds::EFFECTS).isValid());
    ASSERT_FALSE (responder.boxes.empty());
    EXPECT_EQ (responder.boxes.back().title, "Remove Clip Effects");

    responder.menuAnswers = { 65282 };
    responder.okCancelAnswers = { true };
    click (*currentBar()->getButton (Types::clipEffectsMenu));
    pump();
    // The list is looked up again in the clip's state, because the effects variable above still
    // refers to the old tree after it has been removed from the clip.
    EXPECT_FALSE (clip->state.getChildWithName (ModelIds::EFFECTS).isValid());

    edit->getUndoManager().undo();
    EXPECT_TRUE (clip->state.getChildWithName (ModelIds::EFFECTS).isValid());
}

TEST_F (StripButtonsTest, TurningClipEffectsOnAndOffFromTheMenuIsEachOneUndoStepOfItsOwn)
{
    const auto name = clip->getName();
    auto& um = edit->getUndoManager();
    // Fetches the list afresh at each call, since undo, redo and removal change whether the clip
    // has one.
    const auto effectsList = [this] { return clip->state.getChildWithName (ModelIds::EFFECTS); };

    // Once a click's changes have settled, a rename after them is an undo step of its own.
    const auto renameLaterAndUndoIt = [&] (const char* newName)
    {
        // Waits longer than an ordinary pump, so that the click's changes have settled before the
        // rename.
        pump (150);
        clip->setName (newName);
        // If the rename had joined the click's step, this undo would take the click back too; the
        // callers check the effects list afterwards to rule that out.
        um.undo();
        EXPECT_EQ (clip->getName(), name) << newName;
    };

    newTransaction();
    responder.menuAnswers = { (int) ClipEffectKind::volume };
    click (*currentBar()->getButton (Types::clipEffectsMenu));
    pump();
    ASSERT_EQ (effectsList().getNumChildren(), 1);

    renameLaterAndUndoIt ("Renamed after adding");
    EXPECT_TRUE (effectsList().isValid());

    // One undo takes the whole click back: the effect and the list made for it.
    um.undo();
    EXPECT_FALSE (effectsList().isValid());
    // Two steps have been undone by now, the rename and the click. Redo brings back the nearer
    // one, the click, so the removal below has an effect to remove.
    um.redo();
    ASSERT_TRUE (effectsList().isValid());
    pump (150);

    // Removing them, confirmed, is one step too.
    responder.menuAnswers = { 65282 };
    responder.okCancelAnswers = { true };
    click (*currentBar()->getButton (Types::clipEffectsMenu));
    pump();
    ASSERT_FALSE (responder.boxes.empty());
    // Goes through the translation call as well, so the comparison does not depend on the language
    // in use.
    EXPECT_EQ (responder.boxes.back().message, TRANS("Are you sure you want to remove all clip effects?"));
    ASSERT_FALSE (effectsList().isValid());

    renameLaterAndUndoIt ("Renamed after removing");
    // Had the removal and the rename been one step, the list would be back at this point.
    EXPECT_FALSE (effectsList().isValid());

    um.undo();
    // One undo is enough to return both the list and the effect in it.
    EXPECT_EQ (effectsList().getNumChildren(), 1);
    EXPECT_TRUE (clip->effectsVisible.get());
}

TEST_F (StripButtonsTest, AReleaseOnTheBarSelectsTheClipAndAPopupReleaseDoesNot)
{
    const juce::Point<float> p (50.0f, 5.0f);
    bar->mouseDown (mouseEventOn (*bar, p, juce::ModifierKeys::leftButtonModifier));
    // The press alone leaves the selection as it was; selecting waits for the release.
    EXPECT_FALSE (selection->isSelected (clip));
    bar->mouseUp (mouseEventOn (*bar, p, {}));
    EXPECT_TRUE (selection->isSelected (clip));
    EXPECT_TRUE (edit->getViewState().insertPointFollowsSelection);

    // Starts again from an empty selection, so a popup release that wrongly selected the clip
    // would show. That release carries the right button, which is what sets it apart from the one
    // above.
    selection->deselectAll();
    bar->mouseDown (mouseEventOn (*bar, p, juce::ModifierKeys::rightButtonModifier));
    bar->mouseUp (mouseEventOn (*bar, p, juce::ModifierKeys::rightButtonModifier));
    EXPECT_FALSE (selection->isSelected (clip));
}
