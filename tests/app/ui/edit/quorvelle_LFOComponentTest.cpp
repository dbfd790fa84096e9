// The LFO tiles and the drop slots of the track rows against a real edit: the tile's
// colour, wave icon, selection and cross; its menu with undo; dragging it onto a plug-in
// tile to modulate a parameter, and the drops it refuses; the slots that move LFOs within
// and between tracks and create new ones, and the rows' layout of both.

#include "quorvelle_TrackListTestSupport.h"

#include <ui/edit/LFOComponent.h>
#include <ui/edit/LFOConnectorComponent.h>
#include <ui/edit/NewItemGenerators.h>
#include <ui/edit/automation/AutomationButtons.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/PredefinedGraphics.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** The parent that gives the rows a selection manager, as an edit tab does. */
    struct LFOSelectionHolder  : public juce::Component,
                              public SelectionManager::ComponentWithSelectionManager
    {
        // Keeps a reference, not a copy, so the selection manager must outlive the holder;
        // TearDown therefore drops the holder before the base class cleans up.
        explicit LFOSelectionHolder (SelectionManager& m) : manager (m)   {}
        SelectionManager* getSelectionManager() override                { return &manager; }
        SelectionManager& manager;
    };

    /** A control that takes a parameter when dropped onto a target, as an automation
        button does; it records what it was given.
    */
    struct ParameterSource  : public juce::Component,
                              public ParameterisableDragDropSource
    {
        void droppedOntoParameterTarget() override              { ++numDrops; }
        void assignParameter (AutomatableParameter::Ptr p) override    { assigned = p; }

        // Counts the calls apart from what they assign, so a test can tell one notification per
        // drop from several, and a drop that assigned nothing from one that assigned the same
        // parameter again.
        int numDrops = 0;
        AutomatableParameter::Ptr assigned;
    };

    juce::DragAndDropTarget::SourceDetails parameterDragFrom (juce::Component* source)
    {
        // The text says only that something with parameters is being dragged; the source component
        // tells a target what it is. The same details are thus taken by a slot when the source is
        // an LFO tile and refused when it is an automation button.
        return { juce::var (AutomationDragDropTarget::dragDescription), source, { 2, 2 } };
    }

    juce::DragAndDropTarget::SourceDetails newLFODrag()
    {
        // A drag of a new LFO is known by the object in the var, which holds a counted reference
        // to it, so nothing here has to delete it. There is no source component, as no existing
        // tile is being moved.
        return { juce::var (new NewLFODrag()), nullptr, { 2, 2 } };
    }

    void dropOnLFO (juce::DragAndDropTarget& target, const juce::DragAndDropTarget::SourceDetails& d)
    {
        // Follows the order a drag container uses: ask for interest, enter, then drop. The enter
        // can't be left out, since a slot ignores a drop when no drag is over it. A drag the
        // target refuses ends here silently, so a caller has to check the effect of the drop, not
        // just call this.
        if (target.isInterestedInDragSource (d))
        {
            target.itemDragEnter (d);
            target.itemDropped (d);
        }
    }

    juce::ValueTree lfoFilterState (const juce::String& type)
    {
        // The type is all the state a new plug-in gets here, so its parameters start from their
        // defaults.
        juce::ValueTree v (ModelIds::FILTER);
        v.setProperty (ModelIds::type, type, nullptr);
        return v;
    }

    /** An event of a press made at downAt, now at the point; moved tells whether the mouse
        has moved since the press, as the framework reports it.
    */
    juce::MouseEvent pressEvent (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods,
                                 juce::Point<float> downAt, bool moved = false)
    {
        // One time serves for both the press and the event, so the press never counts as a long
        // one, and the click count is fixed at one.
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, now, downAt, now, 1, moved };
    }

    /** How many pixels of the image differ from the other in some channel by more than the
        tolerance, inside the area.
    */
    int countDifferent (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance = 8)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! coloursMatch (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                    ++n;

        return n;
    }

    juce::Rectangle<int> boundsOfDifferences (const juce::Image& a, const juce::Image& b, int tolerance = 8)
    {
        // Starts empty and takes the first differing pixel as a 1 by 1 rectangle, then grows to
        // hold each later one. Two images that match within the tolerance give an empty rectangle.
        juce::Rectangle<int> r;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (! coloursMatch (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                    r = r.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : r.getUnion ({ x, y, 1, 1 });

        return r;
    }

    using quorvelle_test::pumpUntil;

    bool isReddish (juce::Colour c)
    {
        // Red has to be bright and also stand clear of both other channels. The default tile
        // colour 0xffc5d962 fails, as its green (217) is above its red (197), so a red frame or
        // cross can be told from the tile under it. The palette's own red, 0xffff4c4c, would pass,
        // so don't use this on a tile of hue 0.
        return c.getRed() > 150 && c.getRed() > c.getGreen() + 60 && c.getRed() > c.getBlue() + 60;
    }
}

//==============================================================================
class LFOComponentTest  : public TrackListTest
{
protected:
    void SetUp() override
    {
        // The base class has to run first, as the edit, the selection manager and the list used
        // below come from it. The list then moves under the holder, so that its rows have a parent
        // with a selection manager.
        TrackListTest::SetUp();
        makeEdit (2);
        holder = std::make_unique<LFOSelectionHolder> (*selection);
        holder->setBounds (list->getBounds());
        holder->addAndMakeVisible (*list);
    }

    void TearDown() override
    {
        // The tiles refer to the LFOs, the plug-ins and the selection manager, so they go first,
        // then the holder they sat in, and only then does the base class tear down the rest.
        tiles.clear();
        filterTiles.clear();
        holder.reset();
        // The view options belong to a singleton that outlives the test, so one test turning the
        // highlight on would otherwise change how tiles are painted in the next.
        UserSettings::getInstance().setViewOption (UserSettings::highlightLFODestinations, false);
        TrackListTest::TearDown();
    }

    juce::ReferenceCountedArray<LFO> lfosOf (Track& t) const
    {
        // A track may have no LFO list at all; that counts as having no LFOs. The array holds
        // counted references, so the LFOs in it stay alive while a test compares them, even if
        // they leave the track.
        auto* l = t.getLFOList();
        return l != nullptr ? l->getLFOs() : juce::ReferenceCountedArray<LFO>();
    }

    LFO& addLFO (Track& t)
    {
        // The index -1 adds at the end, so successive calls give LFOs in the order they were made,
        // which the tests of rows and moves rely on.
        auto* lfo = t.insertNewLFO (-1, nullptr);
        EXPECT_NE (lfo, nullptr);
        return *lfo;
    }

    /** A tile of the LFO on its own, as a row makes it, of the given size. */
    LFOComponent& tileFor (LFO& lfo, int w = 40, int h = 40)
    {
        // The array owns the tile until TearDown, so the returned reference holds for the whole
        // test. Such tiles all lie at the holder's origin on top of each other, which does no harm
        // because the tests call their mouse and drag methods directly.
        auto* t = tiles.add (new LFOComponent (lfo, *selection));
        t->setBounds (0, 0, w, h);
        holder->addAndMakeVisible (t);
        return *t;
    }

    AudioFilter& insertFilter (Track& t, const juce::String& type)
    {
        auto f = t.getFilterList()->insertFilter (lfoFilterState (type), -1);
        EXPECT_NE (f, nullptr) << type;
        return *f;
    }

    FilterComponent& filterTileFor (AudioFilter& f, Track& t)
    {
        auto tile = createFilterComponent (f, *selection);
        tile->setTrack (&t);
        tile->setBounds (0, 0, 80, 40);
        holder->addAndMakeVisible (*tile);
        // Ownership passes to the array only after the tile is set up; from here on it is freed in
        // TearDown, before the plug-in it shows.
        filterTiles.add (tile.release());
        return *filterTiles.getLast();
    }

    /** The row of the track with its LFO area rebuilt from the model. */
    TrackComponent& refreshedRow (Track& t)
    {
        auto& row = rowOf (t);
        // Rebuilds the tiles and slots only if the track's LFOs changed. When it does, pointers to
        // the row's earlier tiles and slots are no longer to be used, so fetch them again from the
        // returned row.
        row.updateLFOs();
        return row;
    }

    juce::StringArray waveOrder (Track& t) const
    {
        // Ids rather than pointers make the order comparable before a move, after it and after its
        // undo, and they print readably when a comparison fails.
        juce::StringArray ids;

        for (auto* l : lfosOf (t))
            ids.add (l->itemID.toString());

        return ids;
    }

    std::unique_ptr<LFOSelectionHolder> holder;
    juce::OwnedArray<LFOComponent> tiles;
    juce::OwnedArray<FilterComponent> filterTiles;
};

//==============================================================================
TEST_F (LFOComponentTest, ThePaletteColourIsPickedByTheHueInNineSteps)
{
    struct Case { juce::Colour lfo; juce::uint32 expected; };

    // The step is the hue times nine, rounded: 2/9 gives step 2, and 0.95 gives 8.55, which rounds
    // to 9, one past the last of the nine steps 0 to 8, and so falls through to white. The rows
    // near 0.05, 0.93 and 0.95 pin the rounding at both ends of the range.
    const Case cases[] =
    {
        { juce::Colours::grey,                                  0xffff4c4c },   // greys count as hue 0
        { juce::Colour::fromHSV (0.0f, 1.0f, 1.0f, 1.0f),       0xffff4c4c },
        { juce::Colour::fromHSV (0.05f, 1.0f, 1.0f, 1.0f),      0xffff4c4c },   // 0.45 rounds down
        { juce::Colour::fromHSV (1.0f / 9.0f, 1.0f, 1.0f, 1.0f), 0xffc5d962 },  // the default LFO colour
        { juce::Colour::fromHSV (2.0f / 9.0f, 0.5f, 0.5f, 0.3f), 0xff93d962 },  // saturation, brightness and alpha do not count
        { juce::Colour::fromHSV (3.0f / 9.0f, 1.0f, 1.0f, 1.0f), 0xff41d980 },
        { juce::Colour::fromHSV (4.0f / 9.0f, 1.0f, 1.0f, 1.0f), 0xff4cc3ff },
        { juce::Colour::fromHSV (5.0f / 9.0f, 1.0f, 1.0f, 1.0f), 0xff4c88ff },
        { juce::Colour::fromHSV (6.0f / 9.0f, 1.0f, 1.0f, 1.0f), 0xff9d62d9 },
        { juce::Colour::fromHSV (7.0f / 9.0f, 1.0f, 1.0f, 1.0f), 0xffd9418d },
        { juce::Colour::fromHSV (8.0f / 9.0f, 1.0f, 1.0f, 1.0f), 0xffd941a5 },
        { juce::Colour::fromHSV (0.93f, 1.0f, 1.0f, 1.0f),      0xffd941a5 },   // 8.37 rounds to 8
        { juce::Colour::fromHSV (0.95f, 1.0f, 1.0f, 1.0f),      0xffffffff },   // above 17/18: white
    };

    for (const auto& c : cases)
        EXPECT_EQ (LFOComponent::lfoPaletteColour (c.lfo).getARGB(), c.expected) << describe (c.lfo);

    // The tile is painted in it: a grey LFO and a pure red one look alike, a hue of 0.95
    // does not.
    auto& track = *audioTracks()[0];
    auto& lfo = addLFO (track);
    auto& tile = tileFor (lfo);
    const auto paintedIn = [&] (juce::Colour c)
    {
        lfo.colour = c;
        // Called directly so that the tile takes up the new colour now, without waiting for a
        // change message to come through the message loop.
        tile.selectableChanged();
        return paintComponent (tile, juce::Colours::black);
    };

    const auto grey = paintedIn (juce::Colours::grey);
    const auto red = paintedIn (juce::Colour::fromHSV (0.0f, 1.0f, 1.0f, 1.0f));
    const auto pink = paintedIn (juce::Colour::fromHSV (0.95f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ (countDifferent (grey, red, tile.getLocalBounds()), 0);
    EXPECT_GT (countDifferent (grey, pink, tile.getLocalBounds()), 100);
}

TEST_F (LFOComponentTest, TheWaveIconIsCentredInsideAThreePixelMarginAndNineOrMoreShowsNone)
{
    auto& g = PredefinedGraphics::getInstance();
    // The position in this table is the wave number, so reordering it changes what the test
    // demands of each number.
    const juce::Path* expected[] = { &g.lfoSymbol, &g.lfoTriangle, &g.lfoRisingSaw, &g.lfoFallingSaw, &g.lfoSquare,
                                     &g.lfoRisingSteps, &g.lfoFallingSteps, &g.lfoRisingRamp, &g.lfoFallingRamp };

    for (int k = 0; k < 9; ++k)
        EXPECT_EQ (LFOComponent::getWaveIcon (k).toString(), expected[k]->toString()) << k;

    // Both sides of the valid range 0 to 8 are tried; 9 is the first number past the table.
    for (int k : { -1, 9, 12 })
        EXPECT_TRUE (LFOComponent::getWaveIcon (k).isEmpty()) << k;

    auto& lfo = addLFO (*audioTracks()[0]);
    // Wider than high on purpose: the icon's centre is then at 30 across but 20 down, so mixing up
    // the two sizes would show, which it would not on a square tile.
    auto& tile = tileFor (lfo, 60, 40);
    const auto paintedWith = [&] (float wave)
    {
        lfo.wave = wave;
        tile.selectableChanged();
        return paintComponent (tile, juce::Colours::black);
    };

    // A tile without an icon is the backdrop for the checks below: whatever differs from it is the
    // icon alone. That 12 paints the same picture confirms that neither number draws one.
    const auto none = paintedWith (9.0f);
    EXPECT_EQ (countDifferent (none, paintedWith (12.0f), tile.getLocalBounds()), 0);

    // A sine (its icon wider than high) fills the height less 3 pixels each side and is
    // centred across; 0.4 rounds to the sine, 3.6 to the fourth wave.
    const auto sine = boundsOfDifferences (none, paintedWith (0.4f));
    // The tile is 40 high, so a margin of 3 leaves the rows from 3 up to 37, a height of 34. The
    // lower limit of 30 leaves room for faint edge pixels that stay within the tolerance.
    EXPECT_GE (sine.getY(), 3);
    EXPECT_LE (sine.getBottom(), 37);
    EXPECT_GE (sine.getHeight(), 30);
    EXPECT_NEAR (sine.getCentreX(), 30, 2);
    EXPECT_NEAR (sine.getCentreY(), 20, 2);
    EXPECT_GT (countDifferent (paintedWith (0.0f), paintedWith (3.6f), tile.getLocalBounds()), 20);
}

TEST_F (LFOComponentTest, AClickSelectsOnReleaseAndDrawsTheRedFrameASmallMoveStartsNoDrag)
{
    auto& lfo = addLFO (*audioTracks()[0]);
    auto& tile = tileFor (lfo);
    const auto unselected = paintComponent (tile, juce::Colours::black);

    // A press alone selects nothing; the release of a press that did not move does.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
    tile.mouseDown (mouseEventOn (tile, { 20, 20 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (selection->isSelected (&lfo));
    // The current modifiers are a global of the framework, set above as if the button were really
    // held. They are cleared before the release, as they would be then, and so that they don't
    // carry over into later tests.
    juce::ModifierKeys::currentModifiers = {};
    tile.mouseUp (mouseEventOn (tile, { 20, 20 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (selection->isSelected (&lfo));
    // The selection manager knows of the selection at once, but the tile learns of it through the
    // message loop, so its own flag has to be waited for before it is painted.
    EXPECT_TRUE (pumpUntil ([&] { return tile.isSelected(); }));

    const auto selected = paintComponent (tile, juce::Colours::black);
    EXPECT_TRUE (isReddish (selected.getPixelAt (1, 20))) << describe (selected.getPixelAt (1, 20));
    EXPECT_TRUE (isReddish (selected.getPixelAt (20, 1))) << describe (selected.getPixelAt (20, 1));
    // The same pixel without the selection is not red, so the red found above comes from the frame
    // and not from the tile's own colour.
    EXPECT_FALSE (isReddish (unselected.getPixelAt (1, 20)));

    // A move of 4 pixels is no drag; 5 pixels is, and the flag lasts until the next press.
    const auto left = juce::ModifierKeys::leftButtonModifier;
    // Clears the selection made by the click above; otherwise the check that a drag selects
    // nothing would fail whatever the drag did.
    selection->deselectAll();
    tile.mouseDown (pressEvent (tile, { 10, 10 }, left, { 10, 10 }));
    tile.mouseDrag (pressEvent (tile, { 14, 10 }, left, { 10, 10 }, true));
    EXPECT_FALSE (tile.hasStartedDrag());
    // The distance is measured in a straight line: 3 across and 4 down make 5. Neither direction
    // alone reaches 5, so measuring by the longer side would start no drag here.
    tile.mouseDrag (pressEvent (tile, { 13, 14 }, left, { 10, 10 }, true));
    EXPECT_TRUE (tile.hasStartedDrag());
    tile.mouseDrag (pressEvent (tile, { 30, 30 }, left, { 10, 10 }, true));
    EXPECT_TRUE (tile.hasStartedDrag());
    tile.mouseUp (pressEvent (tile, { 30, 30 }, left, { 10, 10 }, true));
    EXPECT_FALSE (selection->isSelected (&lfo)) << "a drag is not a click";
    tile.mouseDown (pressEvent (tile, { 10, 10 }, left, { 10, 10 }));
    EXPECT_FALSE (tile.hasStartedDrag());
}

TEST_F (LFOComponentTest, TheMenuDisablesEnablesAndDeletesTheLFOWithUndo)
{
    auto& track = *audioTracks()[0];
    auto& lfo = addLFO (track);
    auto& reverb = insertFilter (track, "reverb");
    auto* parameter = reverb.getAutomatableParameters()[0].get();
    parameter->setAutomationSource (&lfo);
    // Making the LFO, the plug-in and the link between them has left undo steps of its own. They
    // are dropped here so that the undo calls below step back through the menu's actions only.
    edit->getUndoManager().clearUndoHistory();

    auto& tile = tileFor (lfo);
    const auto enabledImage = paintComponent (tile, juce::Colours::black);
    // Queues the answer before the press, because the press is what opens the menu; 0 stands for a
    // dismissed menu. Each click opens its own transaction, so that one undo takes back one menu
    // action. The texts returned are those the menu showed before its answer took effect.
    const auto rightClick = [&] (int answer)
    {
        responder.menuAnswers.push_back (answer);
        newTransaction();
        tile.mouseDown (mouseEventOn (tile, { 20, 20 }, juce::ModifierKeys::rightButtonModifier));
        tile.mouseUp (mouseEventOn (tile, { 20, 20 }, juce::ModifierKeys::rightButtonModifier));
        return responder.menusShown.back();
    };

    // Dismissed, the menu changes nothing; the right-click selects the LFO.
    EXPECT_EQ (rightClick (0), juce::StringArray (TRANS("Disable"), TRANS("Delete")));
    EXPECT_TRUE (selection->isSelected (&lfo));
    EXPECT_EQ (lfo.enabled.get(), 1.0f);

    // Disable: the tile shows the red cross (across its middle), the menu then offers Enable.
    EXPECT_EQ (rightClick (LFOComponent::toggleEnabledItem)[0], TRANS("Disable"));
    EXPECT_EQ (lfo.enabled.get(), 0.0f);
    // The value is also checked in the state tree, since that is what undo works on and what the
    // edit keeps; the parameter alone could change without it.
    EXPECT_EQ ((double) lfo.state.getProperty (ModelIds::enabled), 0.0);
    tile.selectableChanged();
    const auto disabledImage = paintComponent (tile, juce::Colours::black);
    // On the 40 by 40 tile, (5, 5) and (34, 5) lie near the two upper corners, one on each arm of
    // the cross, so a single diagonal line would not pass.
    EXPECT_TRUE (isReddish (disabledImage.getPixelAt (5, 5))) << describe (disabledImage.getPixelAt (5, 5));
    EXPECT_TRUE (isReddish (disabledImage.getPixelAt (34, 5))) << describe (disabledImage.getPixelAt (34, 5));
    EXPECT_FALSE (isReddish (enabledImage.getPixelAt (5, 5)));

    // The LFO is disabled when this menu opens, so the text is "Enable", although the LFO is
    // enabled again by the time the text is compared.
    EXPECT_EQ (rightClick (LFOComponent::toggleEnabledItem)[0], TRANS("Enable"));
    EXPECT_EQ (lfo.enabled.get(), 1.0f);
    // Two undos for two clicks: the first takes back the enabling (1 to 0), the second the
    // disabling before it (0 to 1).
    edit->getUndoManager().undo();
    EXPECT_EQ (lfo.enabled.get(), 0.0f);
    edit->getUndoManager().undo();
    EXPECT_EQ (lfo.enabled.get(), 1.0f);

    // Delete takes the LFO off its track and off the parameter it drove; undo brings both back.
    rightClick (LFOComponent::deleteItem);
    EXPECT_TRUE (lfosOf (track).isEmpty());
    EXPECT_EQ (parameter->getAutomationSource(), nullptr);
    EXPECT_FALSE (selection->isSelected (&lfo));
    edit->getUndoManager().undo();
    ASSERT_EQ (lfosOf (track).size(), 1);
    // Compares addresses: undo has to bring back the same object, not a new one with the same
    // state, as the tile and the parameter still refer to the first.
    EXPECT_EQ (lfosOf (track)[0].get(), &lfo);
    // After the undo the parameter finds its source again only once messages have run, so this
    // waits, where the removal above was checked at once.
    EXPECT_TRUE (pumpUntil ([&] { return parameter->getAutomationSource() == &lfo; }));
}

TEST_F (LFOComponentTest, AResultArrivingAfterTheTileWentIsDropped)
{
    auto& track = *audioTracks()[0];
    auto& lfo = addLFO (track);
    // Made by hand instead of through tileFor, so that the test can delete it while its menu is
    // open.
    auto tile = std::make_unique<LFOComponent> (lfo, *selection);
    tile->setBounds (0, 0, 40, 40);

    // The menu stays open while the tile goes, as when the row rebuilds under it; its
    // answer, "Delete", then comes to nobody.
    tile->mouseDown (mouseEventOn (*tile, { 20, 20 }, juce::ModifierKeys::rightButtonModifier));
    // No answer was queued, so the menu is held open with its callback; the assertion guards the
    // index used below.
    ASSERT_EQ (responder.asyncMenus.size(), (size_t) 1);
    tile.reset();
    // The callback outlives the tile that opened the menu, so it has to notice that the tile is
    // gone before it touches any of its members.
    responder.asyncMenus[0].callback (LFOComponent::deleteItem);

    EXPECT_EQ (lfosOf (track).size(), 1) << "the LFO of a deleted tile was deleted";
}

//==============================================================================
TEST_F (LFOComponentTest, DroppedOnAPluginTileTheLFOModulatesTheChosenParameterWithUndo)
{
    auto& track = *audioTracks()[0];
    auto& lfo = addLFO (track);
    auto& reverb = insertFilter (track, "reverb");
    const auto& params = reverb.getAutomatableParameters();
    ASSERT_GT (params.size(), 2);
    // The plug-in tile's menu numbers its parameters from quickControlBase without an offset, so
    // index 2 is answered with the base plus 2. The LFO tile's own menu differs: there item 1 is
    // parameter 0.
    auto* chosen = params[2].get();
    edit->getUndoManager().clearUndoHistory();

    auto& lfoTile = tileFor (lfo);
    auto& reverbTile = filterTileFor (reverb, track);

    // The plug-in tile offers its parameters; the third is picked.
    responder.menuAnswers.push_back (FilterComponent::quickControlBase + 2);
    newTransaction();
    dropOnLFO (reverbTile, parameterDragFrom (&lfoTile));
    ASSERT_EQ (responder.menusShown.size(), (size_t) 1);
    EXPECT_TRUE (responder.menusShown[0].contains (chosen->getParameterName()));
    EXPECT_EQ (chosen->getAutomationSource(), &lfo);
    // The link is stored in the parameter's state as well as held in memory; undo works through
    // the stored one, which is why both are checked here and again after the undo.
    EXPECT_TRUE (chosen->getAutomationSourceTree().isValid());

    for (auto* p : params)
        if (p != chosen)
        {
            EXPECT_EQ (p->getAutomationSource(), nullptr) << p->getParameterName();
        }

    // The LFO now drives the parameter: brought to a time, it takes the LFO's value there.
    lfo.intensity = 100.0f;
    lfo.frequency = 1.0f;
    reverb.updateCurvePointsNow();

    for (double t : { 0.1, 0.35, 0.6 })
    {
        reverb.updateParametersAtTime (t);
        const auto range = chosen->getValueRange();
        // The LFO's value is a fraction of the parameter's range: with a range from 20 to 120, a
        // value of 0.25 gives 20 + 0.25 * 100 = 45. Three times are sampled, so a parameter that
        // merely stands still is unlikely to match at each of them.
        EXPECT_NEAR (chosen->getCurrentValue(), range.getStart() + lfo.getValueAt (t) * range.getLength(), 1.0e-4) << t;
    }

    // The tile's list of modulated plug-ins follows at its next change.
    lfoTile.selectableChanged();
    EXPECT_EQ (lfoTile.getModulatedFilterIds(), juce::Array<ProjectItemID> ({ reverb.itemID }));

    edit->getUndoManager().undo();
    EXPECT_EQ (chosen->getAutomationSource(), nullptr);
    EXPECT_FALSE (chosen->getAutomationSourceTree().isValid());

    // A dismissed menu assigns nothing.
    responder.menuAnswers.push_back (0);
    dropOnLFO (reverbTile, parameterDragFrom (&lfoTile));
    EXPECT_EQ (chosen->getAutomationSource(), nullptr);
    // Dismissing the menu is a choice and not an error, so no message box may appear.
    EXPECT_TRUE (responder.boxes.empty());
}

TEST_F (LFOComponentTest, AParameterWithACurveOrOfTheLFOItselfIsRefusedWithAMessage)
{
    auto& track = *audioTracks()[0];
    auto& lfo = addLFO (track);
    auto& reverb = insertFilter (track, "reverb");
    auto* automated = reverb.getAutomatableParameters()[1].get();
    // A single point is enough to make the parameter count as controlled by a curve, so this is
    // the smallest case that has to be refused.
    automated->getCurve().addPoint (1.0, 0.5f, 0.0f);
    ASSERT_EQ (automated->getCurve().getNumPoints(), 1);
    edit->getUndoManager().clearUndoHistory();

    auto& lfoTile = tileFor (lfo);
    auto& reverbTile = filterTileFor (reverb, track);

    struct Case { const char* what; std::function<void()> drop; juce::String message; };

    // The answers follow each target's own numbering: the base plus 1 is the reverb's parameter at
    // index 1, the one given the point above, while 2 on the LFO's tile is the LFO's parameter at
    // index 1.
    const Case cases[] =
    {
        { "onto a parameter with one automation point",
          [&] { responder.menuAnswers.push_back (FilterComponent::quickControlBase + 1); dropOnLFO (reverbTile, parameterDragFrom (&lfoTile)); },
          TRANS("This parameter can not be controlled by a LFO, it is already being controlled by an automation curve") },
        { "onto its own tile, choosing its own parameter",
          [&] { responder.menuAnswers.push_back (2); dropOnLFO (lfoTile, parameterDragFrom (&lfoTile)); },
          TRANS("You can't assign LFOs to themselves") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The boxes of the case before are cleared, so that exactly one box has to come from this
        // drop.
        responder.boxes.clear();
        c.drop();
        ASSERT_EQ (responder.boxes.size(), (size_t) 1);
        EXPECT_EQ (responder.boxes[0].title, TRANS("Error"));
        EXPECT_EQ (responder.boxes[0].message, c.message);
        EXPECT_EQ (responder.boxes[0].icon, juce::MessageBoxIconType::WarningIcon);
    }

    EXPECT_EQ (automated->getCurve().getNumPoints(), 1);
    EXPECT_EQ (automated->getAutomationSource(), nullptr);

    for (auto* p : lfo.getAutomatableParameters())
        EXPECT_FALSE (p->getAutomationSourceTree().isValid()) << p->getParameterName();

    // The history was emptied after the setup, so anything to undo here would mean that a refused
    // drop had changed the edit all the same.
    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

TEST_F (LFOComponentTest, AParameterDragDroppedOnTheTileOffersTheLFOsOwnParameters)
{
    auto& lfo = addLFO (*audioTracks()[0]);
    auto& tile = tileFor (lfo);
    const auto& params = lfo.getAutomatableParameters();
    // The count is fixed because the items tried below are the first, one in the middle and the
    // last of these eight.
    ASSERT_EQ (params.size(), 8);

    ParameterSource source;
    source.setBounds (0, 0, 10, 10);

    // The drag lights the tile while it is over it.
    const auto plain = paintComponent (tile, juce::Colours::black);
    EXPECT_TRUE (tile.isInterestedInDragSource (parameterDragFrom (&source)));
    tile.itemDragEnter (parameterDragFrom (&source));
    // The tile has 40 * 40 = 1600 pixels, so more than 1000 changed means that its whole face is
    // lit, not just a frame round it.
    EXPECT_GT (countDifferent (plain, paintComponent (tile, juce::Colours::black), tile.getLocalBounds()), 1000);
    tile.itemDragExit (parameterDragFrom (&source));
    EXPECT_EQ (countDifferent (plain, paintComponent (tile, juce::Colours::black), tile.getLocalBounds()), 0);

    // Item e of the menu is the LFO's parameter e - 1; the menu lists them all, no "Learn".
    for (int e : { 1, 4, 8 })
    {
        SCOPED_TRACE (e);
        responder.menuAnswers.push_back (e);
        dropOnLFO (tile, parameterDragFrom (&source));
        EXPECT_EQ (source.assigned.get(), params[e - 1].get());
    }

    juce::StringArray names;

    for (auto* p : params)
        names.add (p->getParameterName());

    // The whole list is compared, not just searched, so an extra item or a different order fails
    // as well.
    EXPECT_EQ (responder.menusShown.back(), names);
    EXPECT_EQ (source.numDrops, 3);

    // The source still holds the parameter from item 8; without clearing it, the check after the
    // dismissed menu could not tell that nothing was assigned.
    source.assigned = nullptr;
    responder.menuAnswers.push_back (0);
    dropOnLFO (tile, parameterDragFrom (&source));
    EXPECT_TRUE (source.assigned == nullptr);
    EXPECT_EQ (tile.getTooltip(), TRANS("Drag this onto a plugin to control it's parameters with an LFO"));
}

TEST_F (LFOComponentTest, SelectingTheLFORefreshesTheHighlightOfThePluginsItDrives)
{
    UserSettings::getInstance().setViewOption (UserSettings::highlightLFODestinations, true);
    auto& track = *audioTracks()[0];
    auto& lfo = addLFO (track);
    auto& reverb = insertFilter (track, "reverb");
    auto& delay = insertFilter (track, "delay");
    auto& other = insertFilter (track, "compressor");

    // The ids are those of the driven plug-ins in the order of the edit's parameters, once each.
    delay.getAutomatableParameters()[0]->setAutomationSource (&lfo);
    reverb.getAutomatableParameters()[0]->setAutomationSource (&lfo);
    reverb.getAutomatableParameters()[1]->setAutomationSource (&lfo);
    auto& tile = tileFor (lfo);
    // The delay was linked first but comes second here, as the reverb was inserted first, and the
    // reverb is listed once although two of its parameters are driven. The order thus doesn't
    // depend on when the links were made.
    EXPECT_EQ (tile.getModulatedFilterIds(), juce::Array<ProjectItemID> ({ reverb.itemID, delay.itemID }));

    auto& reverbTile = filterTileFor (reverb, track);
    auto& otherTile = filterTileFor (other, track);
    const auto before = paintComponent (reverbTile, juce::Colours::black);
    const auto otherBefore = paintComponent (otherTile, juce::Colours::black);

    selection->select (&lfo, false);
    EXPECT_TRUE (pumpUntil ([&] { return tile.isSelected(); }));
    EXPECT_GT (countDifferent (before, paintComponent (reverbTile, juce::Colours::black), reverbTile.getLocalBounds()), 20)
        << "the driven plug-in's tile shows no highlight";
    // The compressor isn't driven by the LFO, so its tile has to stay pixel for pixel as it was;
    // this rules out a highlight that lights every plug-in.
    EXPECT_EQ (countDifferent (otherBefore, paintComponent (otherTile, juce::Colours::black), otherTile.getLocalBounds()), 0);

    selection->deselectAll();
    EXPECT_TRUE (pumpUntil ([&] { return ! tile.isSelected(); }));
    EXPECT_EQ (countDifferent (before, paintComponent (reverbTile, juce::Colours::black), reverbTile.getLocalBounds()), 0);
}

//==============================================================================
TEST_F (LFOComponentTest, ARowShowsItsLFOsAsSquareTilesAboveThePluginsWithASlotOnEveryEdge)
{
    auto& track = *audioTracks()[0];
    insertFilter (track, "reverb");
    auto& a = addLFO (track);
    auto& b = addLFO (track);
    auto& c = addLFO (track);
    auto& row = refreshedRow (track);
    row.updateFilters();

    // There is one slot more than there are tiles, for the place after the last. The counts are
    // asserted because the lines below take tiles and slots by index.
    ASSERT_EQ (row.getNumLFOComponents(), 3);
    ASSERT_EQ (row.getNumLFOConnectors(), 4);
    EXPECT_EQ (row.getLFOComponent (0)->getLFO(), &a);
    EXPECT_EQ (row.getLFOComponent (1)->getLFO(), &b);
    EXPECT_EQ (row.getLFOComponent (2)->getLFO(), &c);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (row.getLFOConnector (i)->getInsertIndex(), i);
        EXPECT_EQ (&row.getLFOConnector (i)->getTrack(), &track);
    }

    // Square tiles of min(H / 3, 20), 4 pixels apart, centred over the plug-in column,
    // their row ending where the plug-in row begins (when there is room above it).
    const int L = juce::jmin (row.getHeight() / 3, 20);
    // The height is divided in whole numbers: a row 45 high gives tiles of 15, and from 60 up they
    // stay at 20.
    const auto t0 = row.getLFOComponent (0)->getBounds(), t1 = row.getLFOComponent (1)->getBounds(),
               t2 = row.getLFOComponent (2)->getBounds();

    for (auto t : { t0, t1, t2 })
    {
        EXPECT_EQ (t.getWidth(), L);
        EXPECT_EQ (t.getHeight(), L);
        EXPECT_EQ (t.getY(), t0.getY());
    }

    EXPECT_EQ (t1.getX() - t0.getRight(), 4);
    EXPECT_EQ (t2.getX() - t1.getRight(), 4);

    if (row.getPluginRowY() >= L)
    {
        EXPECT_EQ (t0.getBottom(), row.getPluginRowY());
    }

    const int columnLeft = list->getClipRight() + 3, columnRight = list->getClipRight() + list->getPluginColumnWidth();
    // Compares the space left of the first tile with that right of the last. An odd remainder
    // can't be halved in whole pixels, hence the 1 of tolerance.
    EXPECT_NEAR (t0.getX() - columnLeft, columnRight - t2.getRight(), 1);

    // Slot k is a tile's size, centred on tile k's left edge; the last on the last tile's right edge.
    const LFOComponent* tilesInOrder[] = { row.getLFOComponent (0), row.getLFOComponent (1), row.getLFOComponent (2) };

    for (int k = 0; k < 4; ++k)
    {
        // With tiles of 20 at 100, 124 and 148, slot 0 spans 90 to 110, slot 1 spans 114 to 134
        // and the last is centred on 168. The slots so cover parts of the tiles, which is why they
        // must let clicks through.
        const auto s = row.getLFOConnector (k)->getBounds();
        const int edge = k < 3 ? tilesInOrder[k]->getX() : t2.getRight();
        EXPECT_NEAR (s.getCentreX(), edge, 1) << k;
        EXPECT_EQ (s.getY(), t0.getY()) << k;
        EXPECT_EQ (s.getWidth(), L) << k;
        EXPECT_EQ (s.getHeight(), L) << k;
    }

    // With no drag under way the slots let clicks through to the tiles beneath.
    const auto overSlotAndTile = juce::Point<int> (t1.getX() + 2, t1.getCentreY());
    EXPECT_EQ (row.getComponentAt (overSlotAndTile), row.getLFOComponent (1));

    // Without LFOs the one slot covers the LFO row of the whole column.
    auto& emptyRow = refreshedRow (*audioTracks()[1]);
    ASSERT_EQ (emptyRow.getNumLFOComponents(), 0);
    ASSERT_EQ (emptyRow.getNumLFOConnectors(), 1);
    EXPECT_EQ (emptyRow.getLFOConnector (0)->getX(), columnLeft);
    EXPECT_EQ (emptyRow.getLFOConnector (0)->getRight(), columnRight);

    // The tiles and slots are rebuilt only when the list changed.
    auto* firstTile = row.getLFOComponent (0);
    // Kept to compare addresses: the same object afterwards means that nothing was rebuilt. A
    // needless rebuild would delete a tile in the middle of a press or while its menu is open.
    auto* emptySlot = emptyRow.getLFOConnector (0);
    row.updateLFOs();
    emptyRow.updateLFOs();
    EXPECT_EQ (row.getLFOComponent (0), firstTile);
    EXPECT_EQ (emptyRow.getLFOConnector (0), emptySlot);

    auto& added = addLFO (*audioTracks()[1]);
    emptyRow.updateLFOs();
    ASSERT_EQ (emptyRow.getNumLFOComponents(), 1);
    EXPECT_EQ (emptyRow.getLFOComponent (0)->getLFO(), &added);
    EXPECT_EQ (emptyRow.getNumLFOConnectors(), 2);
}

TEST_F (LFOComponentTest, DroppingAnLFOTileOnASlotMovesTheLFOThereWithUndo)
{
    auto& track = *audioTracks()[0];
    auto& a = addLFO (track);
    auto& b = addLFO (track);
    auto& c = addLFO (track);
    juce::ignoreUnused (a, b, c);
    const auto original = waveOrder (track);
    edit->getUndoManager().clearUndoHistory();

    struct Case { int lfo, slot; std::vector<int> expected; };

    // Slots are numbered in the list as it stands before the move. The first LFO onto slot 2 goes
    // before the old third, giving 1, 0, 2; taking it out shifts the others down by one, so its
    // final index is 1 and not 2.
    const Case cases[] =
    {
        { 0, 0, { 0, 1, 2 } },   // the slots on either side of its own tile change nothing
        { 0, 1, { 0, 1, 2 } },
        { 1, 1, { 0, 1, 2 } },
        { 1, 2, { 0, 1, 2 } },
        { 0, 3, { 1, 2, 0 } },   // the first onto the last slot goes to the end
        { 0, 2, { 1, 0, 2 } },
        { 2, 0, { 2, 0, 1 } },
        { 2, 1, { 0, 2, 1 } },
    };

    for (const auto& k : cases)
    {
        SCOPED_TRACE (juce::String (k.lfo) + " onto slot " + juce::String (k.slot));
        auto& row = refreshedRow (track);
        auto* tile = row.getLFOComponent (k.lfo);
        // Taken before the drop, since the tile itself may be gone once the row is rebuilt, while
        // the LFO remains.
        auto* moved = tile->getLFO();
        newTransaction();
        dropOnLFO (*row.getLFOConnector (k.slot), parameterDragFrom (tile));

        juce::StringArray expected;

        for (int i : k.expected)
            expected.add (original[i]);

        EXPECT_EQ (waveOrder (track), expected);
        EXPECT_TRUE (selection->isSelected (moved));
        EXPECT_EQ (selection->getNumObjectsSelected(), 1);

        // The row shows the new order once it rebuilds.
        auto& rebuilt = refreshedRow (track);
        ASSERT_EQ (rebuilt.getNumLFOComponents(), 3);
        // Looks up where the expected order puts the moved LFO: for 1, 2, 0 and LFO 0 that is
        // position 2, and the tile there has to show it.
        EXPECT_EQ (rebuilt.getLFOComponent (k.expected[0] == k.lfo ? 0 : (k.expected[1] == k.lfo ? 1 : 2))->getLFO(), moved);

        // A move that changes nothing may leave nothing to undo. As the history started empty and
        // each case is undone, whatever can be undone here belongs to this case.
        if (edit->getUndoManager().canUndo())
            edit->getUndoManager().undo();

        EXPECT_EQ (waveOrder (track), original);
        selection->deselectAll();
    }
}

TEST_F (LFOComponentTest, AnLFOFromAnotherTrackMovesKeepingWhatItDrives)
{
    auto& from = *audioTracks()[0];
    auto& to = *audioTracks()[1];
    auto& moving = addLFO (from);
    auto& staying = addLFO (to);
    auto& reverb = insertFilter (to, "reverb");
    auto* driven = reverb.getAutomatableParameters()[0].get();
    // The driven plug-in sits on the target track, so the link crosses tracks before the move and
    // stays within one after it.
    driven->setAutomationSource (&moving);
    edit->getUndoManager().clearUndoHistory();

    auto& fromRow = refreshedRow (from);
    auto& toRow = refreshedRow (to);
    newTransaction();
    dropOnLFO (*toRow.getLFOConnector (0), parameterDragFrom (fromRow.getLFOComponent (0)));

    EXPECT_TRUE (lfosOf (from).isEmpty());
    ASSERT_EQ (lfosOf (to).size(), 2);
    EXPECT_EQ (lfosOf (to)[0].get(), &moving);
    EXPECT_EQ (lfosOf (to)[1].get(), &staying);
    EXPECT_EQ (edit->getTrackContainingLFO (&moving), &to);
    EXPECT_TRUE (pumpUntil ([&] { return driven->getAutomationSource() == &moving; }));
    EXPECT_TRUE (selection->isSelected (&moving));

    EXPECT_EQ (refreshedRow (from).getNumLFOComponents(), 0);
    EXPECT_EQ (refreshedRow (to).getNumLFOComponents(), 2);

    // One undo has to take back both halves of the move, the removal from one track and the
    // insertion in the other, or the LFO would be on neither track or on both.
    edit->getUndoManager().undo();
    ASSERT_EQ (lfosOf (from).size(), 1);
    EXPECT_EQ (lfosOf (from)[0].get(), &moving);
    ASSERT_EQ (lfosOf (to).size(), 1);
    EXPECT_EQ (lfosOf (to)[0].get(), &staying);
}

TEST_F (LFOComponentTest, ANewLFODragCreatesAnLFOAtTheSlotAndSelectsIt)
{
    auto& track = *audioTracks()[0];
    auto& existing = addLFO (track);
    edit->getUndoManager().clearUndoHistory();

    auto& row = refreshedRow (track);
    auto& first = *row.getLFOConnector (0);
    newTransaction();
    dropOnLFO (first, newLFODrag());

    const auto lfos = lfosOf (track);
    ASSERT_EQ (lfos.size(), 2);
    // Slot 0 lies before the first tile, so the new LFO takes index 0 and the existing one moves
    // up to 1.
    EXPECT_EQ (lfos[1].get(), &existing);
    EXPECT_TRUE (selection->isSelected (lfos[0].get()));
    EXPECT_EQ (selection->getNumObjectsSelected(), 1);

    edit->getUndoManager().undo();
    EXPECT_EQ (lfosOf (track).size(), 1);

    // On a track without LFOs the one slot adds the first.
    auto& emptyRow = refreshedRow (*audioTracks()[1]);
    dropOnLFO (*emptyRow.getLFOConnector (0), newLFODrag());
    EXPECT_EQ (lfosOf (*audioTracks()[1]).size(), 1);
}

TEST_F (LFOComponentTest, TheSlotHighlightsOnlyWhatItTakesAndOnlyWhileTheDragIsOverIt)
{
    auto& track = *audioTracks()[0];
    auto& lfo = addLFO (track);
    auto& tile = tileFor (lfo);
    AutomationButtonBase automationButton (&track, true);
    LFOConnectorComponent slot (*edit, track, 0);
    slot.setBounds (0, 0, 100, 20);
    holder->addAndMakeVisible (slot);

    struct Case { const char* what; juce::DragAndDropTarget::SourceDetails drag; bool interested; };

    // Both the payload and the source count. An LFO tile's drag has the same text as an automation
    // button's, yet only the first is taken; a new LFO is taken with no source but refused when it
    // comes from the button.
    const Case cases[] =
    {
        { "a new LFO",                          newLFODrag(),                                    true },
        { "an LFO tile",                        parameterDragFrom (&tile),                       true },
        { "a parameter from an automation button", parameterDragFrom (&automationButton),        false },
        { "a new LFO from an automation button", { juce::var (new NewLFODrag()), &automationButton, {} }, false },
        { "some other text",                    { juce::var ("clips"), &tile, {} },             false },
        { "a plug-in",                          { juce::var (new NewClipDrag()), nullptr, {} }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (slot.isInterestedInDragSource (c.drag), c.interested) << c.what;

    // Nothing is drawn, and no click is taken, until a drag is over it.
    const auto idle = paintComponent (slot);
    // Painted with no background colour, so an alpha of 0 shows that the idle slot draws nothing
    // at all and leaves the row beneath visible.
    EXPECT_EQ (idle.getPixelAt (50, 10).getAlpha(), 0);
    EXPECT_FALSE (slot.hitTest (50, 10));
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
    EXPECT_FALSE (slot.hitTest (50, 10)) << "a button held with no drag under way";
    juce::ModifierKeys::currentModifiers = {};

    // Over it: a glow gradient, clear at a tenth of the width, strongest in the middle.
    slot.itemDragEnter (newLFODrag());
    EXPECT_TRUE (slot.isDragOver());
    EXPECT_TRUE (slot.hitTest (50, 10));
    const auto lit = paintComponent (slot);
    // The slot is 100 wide, so its clear tenth at each end is 10 pixels; 5 and 95 fall inside
    // these, 30 is on the rising part and 50 at the peak, where 0xb3 is 179 of 255, about 70 per
    // cent opaque.
    EXPECT_EQ (lit.getPixelAt (5, 10).getAlpha(), 0);
    EXPECT_NEAR (lit.getPixelAt (50, 10).getAlpha(), 0xb3, 4);
    EXPECT_LT (lit.getPixelAt (30, 10).getAlpha(), lit.getPixelAt (50, 10).getAlpha());
    EXPECT_EQ (lit.getPixelAt (95, 10).getAlpha(), 0);

    // Leaving clears it, and a drop after that does nothing.
    slot.itemDragExit (newLFODrag());
    EXPECT_FALSE (slot.isDragOver());
    EXPECT_EQ (paintComponent (slot).getPixelAt (50, 10).getAlpha(), 0);
    // The drop goes by the slot's own record that a drag is over it, which the exit has just
    // cleared, so the track keeps its one LFO.
    slot.itemDropped (newLFODrag());
    EXPECT_EQ (lfosOf (track).size(), 1);
    // The slot is a local of this test, so it is taken out of the holder before it goes out of
    // scope.
    holder->removeChildComponent (&slot);
}

TEST_F (LFOComponentTest, AMarkerTracksSlotNeverHighlightsAndIgnoresDrops)
{
    auto* marker = edit->getMarkerTrack (0);
    ASSERT_NE (marker, nullptr);
    ASSERT_LE ((int) marker->type, 2);

    LFOConnectorComponent slot (*edit, *marker, 0);
    slot.setBounds (0, 0, 100, 20);
    EXPECT_FALSE (slot.trackAcceptsLFOs());

    // Enter and drop are called directly, without asking for interest first, so the slot itself
    // has to refuse them because of its track.
    slot.itemDragEnter (newLFODrag());
    EXPECT_FALSE (slot.isDragOver());
    slot.itemDropped (newLFODrag());
    EXPECT_TRUE (lfosOf (*marker).isEmpty());

    // The counterpart to the refusal above: the same slot made for an audio track accepts LFOs, so
    // it is the track that decides.
    for (auto* t : audioTracks())
        EXPECT_TRUE (LFOConnectorComponent (*edit, *t, 0).trackAcceptsLFOs());
}
