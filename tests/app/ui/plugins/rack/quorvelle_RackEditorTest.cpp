// The rack editor: wiring pins by dragging, rewiring and removing wires, refused loops,
// plug-in drops, pin and channel menus, side-chains, the I/O panels' routing and level
// bars, pasting, undo, painting in both schemes, and the sound of a rack wired in the
// editor.

#include "../../quorvelle_LookAndFeelTestSupport.h"
#include "../../widgets/quorvelle_FakeMousePointer.h"

#include <ui/ColourScheme.h>
#include <ui/edit/NewItemGenerators.h>
#include <ui/plugins/rack/RackEditor.h>
#include <ui/widgets/FloatingParameterControl.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestEdits.h>
#include "../../../../engine/quorvelle_PluginTestFilters.h"
#include <tests/engine/model/export/quorvelle_RenderTestHelpers.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using namespace RackEditorClasses;

namespace
{
    /** A stereo plug-in that leaves the audio as it is. */
    class RackEditorTestFilter  : public quorvelle_test::SilentTestFilter
    {
    public:
        explicit RackEditorTestFilter (const AudioFilterCreationInfo& info) : SilentTestFilter (info, "Rack editor test") {}

        static const char* getTypeName()                        { return "rackEditorTest"; }

        juce::String getPluginType() override                   { return getTypeName(); }

        // Two names a side give the plug-in two audio channels in and two out. Its pins are
        // addressed below as 1 and 2, with 0 for MIDI. Either array may be null when the caller
        // wants one side, so each is checked before it is filled.
        void getChannelNames (juce::StringArray* ins, juce::StringArray* outs) override
        {
            if (ins != nullptr)   ins->addArray ({ "In L", "In R" });
            if (outs != nullptr)  outs->addArray ({ "Out L", "Out R" });
        }
    };

    QV_REGISTER_BUILT_IN_FILTER_TYPE (RackEditorTestFilter, RackEditorTestFilter::getTypeName())

    /** A drag of a new plug-in of a type. */
    struct TestDragSource  : public FilterDragSource
    {
        explicit TestDragSource (juce::String t) : type (std::move (t)) {}

        // Makes a plug-in when create is true. Otherwise it returns null and makes nothing, so a
        // caller that merely asks gets no stray filter. The call is counted in both cases.
        juce::ReferenceCountedObjectPtr<AudioFilter> createFilter (Edit& e, int, bool create) override
        {
            ++calls;
            return create ? e.getFilterCache()->createNewFilter (type, {}) : nullptr;
        }

        bool createsNewFilter() override                    { return true; }

        juce::String type;
        int calls = 0;
    };

    /** A connection as (source id, source pin, destination id, destination pin). */
    using Wire = std::tuple<juce::int64, int, juce::int64, int>;

    // Flattens the rack's connections into an ordered set, so that two states compare equal
    // whatever order the wires were made in. Duplicates would collapse into one entry, which is
    // why tests also compare the number of wires drawn or stored.
    std::set<Wire> wiresOf (const RackFilterType& rack)
    {
        std::set<Wire> result;

        for (auto* c : rack.getConnections())
            result.insert ({ c->src.get().getRawID(), c->srcPin.get(), c->dst.get().getRawID(), c->dstPin.get() });

        return result;
    }

    // Builds a mouse event with no real pointer behind it. Both p and down are in c's own
    // coordinates, and the final argument marks the event as a drag whenever the two differ, so
    // passing the same point twice gives a plain click.
    juce::MouseEvent eventOn (juce::Component& c, juce::Point<int> p, juce::Point<int> down,
                              juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods,
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), down.toFloat(), juce::Time::getCurrentTime(), 1, p != down };
    }

    /** Presses on a component at a point of it, drags to a point of another component
        (in two steps) and lets go there.
    */
    void drag (juce::Component& from, juce::Point<int> down, juce::Component& onto, juce::Point<int> ontoPoint)
    {
        // JUCE sends drag and release events to the component that took the press, in that
        // component's coordinates, so the target point is converted into from's space even when it
        // lies far outside its bounds.
        const auto to = from.getLocalPoint (&onto, ontoPoint);
        // The static modifier state is set along with the event's own modifiers, so code that
        // reads either one sees the left button held during the drag.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        from.mouseDown (eventOn (from, down, down));
        from.mouseDrag (eventOn (from, (down + to) / 2, down));
        from.mouseDrag (eventOn (from, to, down));
        // The button counts as released before mouseUp arrives, as it would with a real mouse.
        // Clearing the static state here also keeps it from leaking into the next gesture or test.
        juce::ModifierKeys::currentModifiers = {};
        from.mouseUp (eventOn (from, to, down, {}));
    }

    /** A pin's centre in its own coordinates. */
    juce::Point<int> centreIn (ConnectionNodule& pin)
    {
        // getCentre() is in the parent's coordinates, so taking off the pin's position leaves a
        // local point. A 10 by 10 pin at (100, 50) has its centre at (105, 55) and gives (5, 5).
        return pin.getCentre() - pin.getPosition();
    }

    /** Drags from one pin and lets go on the centre of another. */
    void dragPin (ConnectionNodule& from, ConnectionNodule& to)
    {
        // The two pins may have different parents, such as the canvas and a block. The target is
        // therefore expressed in the shared top-level component, and drag() converts it from there
        // into the first pin's space.
        auto* top = from.getTopLevelComponent();
        drag (from, centreIn (from), *top, top->getLocalPoint (&to, centreIn (to)));
    }

    // Fixture with an edit of two named tracks, a new rack type and one instance of it on the
    // first track. The editor is not opened in SetUp, so a test can place blocks and wires first
    // and then call open().
    class RackEditorTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 2;
            // This hook adds no plug-ins, so tests can look for a rack instance at a given place
            // in a track's filter list.
            setup.addFilters = [] (int, AudioFilterList&) {};
            edit = quorvelle_test::createTestEdit (setup);
            ASSERT_NE (edit, nullptr);

            tracks = edit->getTracksOfType<AudioTrack>();
            ASSERT_EQ (tracks.size(), 2);
            tracks[0]->setName ("Drums");
            tracks[1]->setName ("Bass");

            rack = getRackList (*edit)->addNewRackType();
            ASSERT_NE (rack, nullptr);
            // insertFilter() hands back a smart pointer, but just the raw pointer is kept here.
            // The cast gives null if the insertion failed or yielded another type, and the
            // assertion below stops the test in that case.
            instance = dynamic_cast<RackFilter*> (tracks[0]->getFilterList()->insertFilter (RackFilter::create (*rack), 0).get());
            ASSERT_NE (instance, nullptr);
        }

        void TearDown() override
        {
            // The order matters: the editor works on the rack, and the rack and its instance
            // belong to the edit, so the editor goes first and the edit after them. The base class
            // tears down last.
            content.reset();
            instance = nullptr;
            rack = nullptr;
            edit.reset();
            LookAndFeelTest::TearDown();
        }

        /** Adds a test plug-in to the rack at a place, without wiring it. */
        AudioFilter* addBlock (juce::Point<float> at)
        {
            // The position is a proportion, not pixels: it runs from 0 to 1 over the room the
            // block can move in. On a 600-pixel canvas a 100-pixel block at x = 0.5 has its left
            // edge at 250.
            auto f = edit->getFilterCache()->createNewFilter (RackEditorTestFilter::getTypeName(), {});
            rack->addFilter (f, at, false);
            return f.get();
        }

        // Builds an editor of a known size and brings it up to date before returning. The new
        // editor is constructed before an old one in content is destroyed, so a test that reopens
        // calls content.reset() first.
        RackEditorContentComp& open (int width = 900, int height = 600)
        {
            content = std::make_unique<RackEditorContentComp> (*rack);
            content->setSize (width, height);
            content->setVisible (true);
            refresh();
            return *content;
        }

        /** What the asynchronous rebuilds do once the editor is on screen. */
        void refresh()
        {
            // Pending messages run first, then the pins, wires and panel entries are rebuilt by
            // direct calls. On return the components match the rack, without depending on when an
            // asynchronous update arrives.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
            content->canvas.updateIONodules();
            content->leftPanel.updateComponents();
            content->rightPanel.updateComponents();
        }

        // Finds the block by the plug-in's item ID and returns null if the canvas shows none for
        // it. The filter itself must not be null. Callers look the block up again after changes
        // instead of keeping the pointer.
        FilterComp* blockOf (AudioFilter* f)
        {
            for (auto* b : content->canvas.getBlocks())
                if (b->getFilterID() == f->itemID)
                    return b;

            return nullptr;
        }

        /** Closes the gesture's undo transaction. */
        void finishGesture()
        {
            // Later changes go into a new undo step. Called before and after a gesture, this makes
            // a single undo() take back that gesture and nothing earlier.
            edit->getUndoManager().beginNewTransaction();
        }

        // Declared before the rack and the editor: members are destroyed in reverse order, so the
        // edit outlives both even without TearDown.
        std::unique_ptr<Edit> edit;
        juce::Array<AudioTrack*> tracks;
        RackFilterType::Ptr rack;
        // Not owned here. It must be cleared whenever the edit it came from is replaced or
        // destroyed.
        RackFilter* instance = nullptr;
        std::unique_ptr<RackEditorContentComp> content;
    };
}

//==============================================================================
TEST_F (RackEditorTest, DraggingBetweenPinsConnectsWhatTheRackAllows)
{
    auto* a = addBlock ({ 0.2f, 0.3f });
    auto* b = addBlock ({ 0.7f, 0.6f });
    // This wire from a to b makes the loop cases possible: joining b's output to a's input would
    // then close a circle.
    rack->addConnection (a->itemID, 1, b->itemID, 1);
    open();

    // A default ProjectItemID stands for the rack itself in a connection, so R is the source ID of
    // wires from the rack's inputs and the destination ID of wires to its outputs.
    const auto A = a->itemID.getRawID(), B = b->itemID.getRawID(), R = ProjectItemID().getRawID();
    const auto base = wiresOf (*rack);

    enum Pin { rackIn, rackOut, aIn, aOut, bIn, bOut };
    // The pins from and to give the direction of the drag, while added gives the direction of the
    // signal. An empty added means the rack must be left as it was.
    struct Case { const char* what; Pin from; int fromPin; Pin to; int toPin; std::optional<Wire> added; bool loopMessage; };

    // Inside the rack, its input pins are sources and its output pins are destinations, the
    // reverse of a plug-in's. Dragging from b's input 2 to the rack's input 2 therefore gives the
    // wire R.2 to B.2, and a's output with a rack input is a refused pair of sources.
    const Case cases[] = {
        { "rack input to a plug-in input",              rackIn, 1, aIn, 1,  Wire { R, 1, A, 1 }, false },
        { "from a destination pin back to a source",    bIn, 2, rackIn, 2,  Wire { R, 2, B, 2 }, false },
        { "plug-in output to a rack output",            bOut, 2, rackOut, 1, Wire { B, 2, R, 1 }, false },
        { "rack input straight to a rack output",       rackIn, 2, rackOut, 1, Wire { R, 2, R, 1 }, false },
        { "MIDI to MIDI",                               rackIn, 0, aIn, 0,  Wire { R, 0, A, 0 }, false },
        { "two source pins",                            aOut, 1, rackIn, 1, std::nullopt, false },
        { "MIDI pin to an audio pin",                   rackIn, 0, aIn, 1,  std::nullopt, false },
        { "a wire back into its own source",            bOut, 1, aIn, 1,    std::nullopt, true },
        { "a plug-in into itself",                      aOut, 2, aIn, 2,    std::nullopt, true },
    };

    auto pinOf = [&] (Pin p, int index) -> ConnectionNodule*
    {
        switch (p)
        {
            case rackIn:   return content->canvas.getInputNodules()[index];
            case rackOut:  return content->canvas.getOutputNodules()[index];
            case aIn:      return blockOf (a)->findPin (true, index);
            case aOut:     return blockOf (a)->findPin (false, index);
            case bIn:      return blockOf (b)->findPin (true, index);
            case bOut:     return blockOf (b)->findPin (false, index);
        }

        // The switch covers all six enumerators, so this is reached just for a value outside the
        // enum. The caller's null check then reports it.
        return nullptr;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Bubbles from the case before are dropped, so that a loop message found below belongs to
        // this drag.
        responder.bubbles.clear();
        finishGesture();

        // Pins are looked up afresh for each case, because the drag and undo of the previous case
        // may have rebuilt the components.
        auto* from = pinOf (c.from, c.fromPin);
        auto* to = pinOf (c.to, c.toPin);
        ASSERT_NE (from, nullptr);
        ASSERT_NE (to, nullptr);
        dragPin (*from, *to);
        // Lets messages posted by the release run, so that deferred bubbles and rebuilds have
        // happened before the checks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        // The whole set is compared, so a drag that also removed or changed the existing wire
        // would fail. An accepted case leaves two wires, a refused one leaves the single base
        // wire.
        auto expected = base;

        if (c.added)
            expected.insert (*c.added);

        EXPECT_EQ (wiresOf (*rack), expected);
        EXPECT_EQ (content->canvas.getWires().size(), (int) expected.size());
        // The rubber band must be gone whether the connection was made or refused.
        EXPECT_EQ (from->getDragWire(), nullptr);
        EXPECT_EQ (! responder.bubbles.empty(), c.loopMessage);

        // EXPECT_EQ lets the test go on after a failure, so emptiness is checked again before
        // back() is called on the list.
        if (c.loopMessage && ! responder.bubbles.empty())
        {
            EXPECT_TRUE (responder.bubbles.back().text.containsIgnoreCase ("loop")) << responder.bubbles.back().text;
        }

        // Undo runs just for the cases that added a wire. After a refused drag there is nothing of
        // its own to take back, and undo would reach into earlier changes and spoil the base state
        // for the next case.
        if (c.added)
        {
            finishGesture();
            edit->getUndoManager().undo();
            EXPECT_EQ (wiresOf (*rack), base);
        }
    }
}

TEST_F (RackEditorTest, AShortDragOrAReleaseOnEmptyCanvasConnectsNothing)
{
    auto* a = addBlock ({ 0.5f, 0.5f });
    open();

    auto* pin = content->canvas.getInputNodules()[1];
    ASSERT_NE (pin, nullptr);
    const auto down = centreIn (*pin);

    // 5 pixels do not start a rubber band; 6 do.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    pin->mouseDown (eventOn (*pin, down, down));
    pin->mouseDrag (eventOn (*pin, down + juce::Point<int> (5, 0), down));
    EXPECT_EQ (pin->getDragWire(), nullptr);
    // The distance is measured from the press, not from the previous event, so this drag is 6
    // pixels long although the pointer moved by one.
    pin->mouseDrag (eventOn (*pin, down + juce::Point<int> (6, 0), down));
    EXPECT_NE (pin->getDragWire(), nullptr);

    // Released over empty canvas, well away from any pin or block.
    const auto empty = pin->getLocalPoint (&content->canvas, juce::Point<int> (300, 40));
    pin->mouseDrag (eventOn (*pin, empty, down));
    juce::ModifierKeys::currentModifiers = {};
    pin->mouseUp (eventOn (*pin, empty, down, {}));

    EXPECT_EQ (pin->getDragWire(), nullptr);
    EXPECT_TRUE (rack->getConnections().isEmpty());
    EXPECT_NE (a, nullptr);
}

TEST_F (RackEditorTest, DraggingAWireEndRewiresOrRemovesTheConnection)
{
    auto* a = addBlock ({ 0.3f, 0.5f });
    auto* b = addBlock ({ 0.6f, 0.5f });
    // The empty ID names the rack itself: this wires its first audio input to a's first input.
    rack->addConnection ({}, 1, a->itemID, 1);
    open();
    finishGesture();

    const auto A = a->itemID.getRawID(), B = b->itemID.getRawID(), R = ProjectItemID().getRawID();
    ASSERT_EQ (content->canvas.getWires().size(), 1);

    // Returns a point in the wire's own coordinates that its hitTest accepts, close enough to one
    // end for the drag to take hold of that end. It tries 10, 15 and then 20 per cent of the way
    // along.
    auto grabNearEnd = [&] (ConnectorComp& w, bool secondEnd)
    {
        // A point on the curve near the chosen end, where the wire takes the press.

        for (float t : { 0.1f, 0.15f, 0.2f })
        {
            // Counts from whichever end was asked for: t = 0.1 gives u = 0.1 from the first end
            // and u = 0.9 for the second.
            const float u = secondEnd ? 1.0f - t : t;
            // Wire ends are stored as proportions of the canvas, so they are scaled to pixels
            // before use.
            const auto p0 = juce::Point<float> (w.getFirstEnd().x * content->canvas.getWidth(), w.getFirstEnd().y * content->canvas.getHeight());
            const auto p1 = juce::Point<float> (w.getSecondEnd().x * content->canvas.getWidth(), w.getSecondEnd().y * content->canvas.getHeight());
            const auto approx = (p0 + (p1 - p0) * u).roundToInt() - w.getPosition();

            // The estimate lies on the straight line between the ends, while the wire is drawn as
            // a curve. A search of 6 pixels up and down makes up for the difference.
            for (int dy = -6; dy <= 6; ++dy)
                if (w.hitTest (approx.x, approx.y + dy))
                    return approx + juce::Point<int> (0, dy);
        }

        // The lambda returns a value, so it cannot use the ASSERT macros, which return void. It
        // records the failure and hands back the origin instead.
        ADD_FAILURE() << "no point of the wire found";
        return juce::Point<int>();
    };

    // The destination end onto b's first input: the wire now feeds b.
    {
        auto* w = content->canvas.getWires().getFirst();
        const auto down = grabNearEnd (*w, true);
        drag (*w, down, content->canvas, content->canvas.getLocalPoint (blockOf (b)->findPin (true, 1), centreIn (*blockOf (b)->findPin (true, 1))));
        // An exact match of the set shows that the wire was moved: the connection to a is gone as
        // well as the one to b being there.
        EXPECT_EQ (wiresOf (*rack), (std::set<Wire> { { R, 1, B, 1 } }));
        EXPECT_EQ (content->canvas.getWires().size(), 1);
    }

    finishGesture();

    // The source end into empty space: the wire goes.
    {
        auto* w = content->canvas.getWires().getFirst();
        const auto down = grabNearEnd (*w, false);
        drag (*w, down, content->canvas, { 450, 30 });
        EXPECT_TRUE (wiresOf (*rack).empty());
        EXPECT_TRUE (content->canvas.getWires().isEmpty());
    }

    finishGesture();
    // The two drags lie in separate transactions. The first undo brings back the removed wire to
    // b, and the second turns the rewiring back to a in one step.
    edit->getUndoManager().undo();
    EXPECT_EQ (wiresOf (*rack), (std::set<Wire> { { R, 1, B, 1 } }));
    edit->getUndoManager().undo();
    EXPECT_EQ (wiresOf (*rack), (std::set<Wire> { { R, 1, A, 1 } }));
    EXPECT_EQ (content->canvas.getWires().size(), 1);
}

TEST_F (RackEditorTest, ABlockMovesByItsTileAndStaysInsideTheCanvas)
{
    auto* a = addBlock ({ 0.0f, 0.0f });
    open();

    auto* block = blockOf (a);
    ASSERT_NE (block, nullptr);
    // 900 × 600 canvas minus both 150-px panels and the 200-px properties panel.
    ASSERT_EQ (content->canvas.getWidth(), 600);
    ASSERT_EQ (content->canvas.getHeight(), 400);
    // The block's 100 by 68 pixels leave 500 by 332 pixels of travel on this canvas. Those are the
    // divisors in the position checks below.
    EXPECT_EQ (block->getBounds(), juce::Rectangle<int> (0, 0, 100, 68));

    finishGesture();
    auto* tile = block->getTile();
    // The coordinates are relative to the tile at the time of the press, so dragging to 10 + 250
    // moves the block by 250 pixels, not to x = 260.
    block->filterMouseDown (tile, 10, 10);
    block->filterMouseDrag (tile, 10 + 250, 10 + 166);
    block->filterMouseUp (tile, 10 + 250, 10 + 166);
    EXPECT_NEAR ((double) rack->getFilterPosition (a).x, 250.0 / 500.0, 1.0e-6);
    EXPECT_NEAR ((double) rack->getFilterPosition (a).y, 166.0 / 332.0, 1.0e-6);
    EXPECT_EQ (block->getPosition(), juce::Point<int> (250, 166));

    // Past the bottom-right corner (the pointer still within 70 pixels of the canvas)
    // the block stops at the edge.
    block->filterMouseDown (tile, 10, 10);
    // From (250, 166) this would reach (580, 396), beyond the travel of 500 by 332, so both
    // proportions are held at 1.
    block->filterMouseDrag (tile, 10 + 330, 10 + 230);
    EXPECT_EQ (rack->getFilterPosition (a), juce::Point<float> (1.0f, 1.0f));
    EXPECT_EQ (block->getBounds().getBottomRight(), juce::Point<int> (600, 400));

    // More than 70 pixels beyond the left edge the move becomes a plug-in drag, and the
    // block goes back to where this move began.
    block->filterMouseDown (tile, 10, 10);
    // From a left edge of 500 this moves to 200, and 200 / 500 is 0.4. The pointer's height does
    // not change, so y stays at 1.
    block->filterMouseDrag (tile, 10 - 300, 10);
    EXPECT_EQ (rack->getFilterPosition (a), juce::Point<float> (0.4f, 1.0f));
    // The tile has moved with the block, so its left edge is measured again. Subtracting it turns
    // a tile coordinate into a canvas one, and -71 is then one pixel past the 70-pixel limit.
    const int tileLeftInCanvas = content->canvas.getLocalPoint (tile, juce::Point<int>()).x;
    block->filterMouseDrag (tile, -tileLeftInCanvas - 71, 10);
    EXPECT_EQ (rack->getFilterPosition (a), juce::Point<float> (1.0f, 1.0f));
    // Once the move has been handed over to a plug-in drag, coming back over the canvas does not
    // move the block again.
    block->filterMouseDrag (tile, 10 - 100, 10);
    EXPECT_EQ (rack->getFilterPosition (a), juce::Point<float> (1.0f, 1.0f));
    block->filterMouseUp (tile, 0, 0);

    finishGesture();
    // No transaction was begun between the three moves, so they form one undo step and the block
    // returns to its first place, not to the end of the second move.
    edit->getUndoManager().undo();
    EXPECT_EQ (rack->getFilterPosition (a), juce::Point<float> (0.0f, 0.0f));
}

TEST_F (RackEditorTest, TheEditorOpensWideEnoughForABlocksWholeName)
{
    auto* a = addBlock ({ 0.5f, 0.5f });
    // open() is not used because it sets a size. The width under test is the one the editor
    // chooses for itself.
    content = std::make_unique<RackEditorContentComp> (*rack);
    content->setVisible (true);
    refresh();

    auto* block = blockOf (a);
    ASSERT_NE (block, nullptr);
    auto* tile = block->getTile();
    ASSERT_NE (tile, nullptr);

    // The tile draws its plug-in's name on one line in its width less 12 pixels, in a
    // font of 12 or (with the built-in typeface) 14.4 pixels: the larger must fit.
    const auto name = a->getName();
    ASSERT_EQ (tile->getName(), name);
    const float nameWidth = juce::Font (14.4f).getStringWidthFloat (name);
    // The name needs 12 pixels more than its own width: one 80 pixels wide would need a tile of at
    // least 92.
    EXPECT_GE ((float) tile->getWidth() - 12.0f, nameWidth) << "a tile " << tile->getWidth() << " pixels wide for \"" << name << "\"";
}

TEST_F (RackEditorTest, DroppedPluginsGoIntoTheRackWhereTheyAreDropped)
{
    open (900, 600);
    auto& canvas = content->canvas;
    using Details = juce::DragAndDropTarget::SourceDetails;

    // The first plug-in asks whether to wire it up; the answer is yes.
    responder.okCancelAnswers.push_back (true);
    auto source = new TestDragSource (RackEditorTestFilter::getTypeName());
    // The var takes a counted reference to the drag source and so keeps it alive. It must not be
    // deleted by hand.
    juce::var description (source);
    const Details details (description, nullptr, { 300, 100 });
    EXPECT_TRUE (canvas.isInterestedInDragSource (details));
    canvas.itemDragEnter (details);
    EXPECT_TRUE (canvas.dropHighlight);
    canvas.itemDropped (details);
    EXPECT_FALSE (canvas.dropHighlight);

    ASSERT_EQ (rack->getFilters().size(), 1);
    auto* first = rack->getFilters()[0];
    // A drop position is the pointer's share of the whole canvas: 300 / 600 and 100 / 400. Unlike
    // in a block drag, the block's own size is not taken off first.
    EXPECT_EQ (rack->getFilterPosition (first), juce::Point<float> (0.5f, 0.25f));
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Add filter to rack");
    // Auto-connected: both audio channels and MIDI in and out.
    EXPECT_EQ (rack->getConnections().size(), 6);
    // The canvas is checked without a call to refresh(), so the drop itself must have brought its
    // blocks and wires up to date.
    EXPECT_EQ (canvas.getBlocks().size(), 1);
    EXPECT_EQ (canvas.getWires().size(), 6);

    // A second plug-in is not asked about and stays unwired.
    canvas.itemDropped (Details (juce::var (new TestDragSource (RackEditorTestFilter::getTypeName())), nullptr, { 150, 300 }));
    EXPECT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (rack->getFilters().size(), 2);
    EXPECT_EQ (rack->getConnections().size(), 6);

    // A plug-in of a kind that racks refuse only says so.
    canvas.itemDropped (Details (juce::var (new TestDragSource ("vca")), nullptr, { 10, 10 }));
    EXPECT_EQ (rack->getFilters().size(), 2);
    // The refusal shows up in a bubble after the drop has returned, so the messages are run before
    // looking for it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_FALSE (responder.bubbles.empty());
    EXPECT_EQ (responder.bubbles.back().text, "This type of filter isn't allowed inside a rack!");

    // Something that is no plug-in drag is not taken.
    EXPECT_FALSE (canvas.isInterestedInDragSource (Details (juce::var ("someOtherDrag"), nullptr, {})));

    // A plug-in on a track moves into the rack.
    auto onTrack = tracks[1]->getFilterList()->insertFilter (AudioFilterList::createDefaultFilterState (RackEditorTestFilter::getTypeName()), -1);
    ASSERT_NE (onTrack, nullptr);
    // The plug-in is moved, not copied: the same object must leave the track's list and appear in
    // the rack. The local smart pointer holds it throughout.
    canvas.addDroppedFilter (*onTrack, { 0, 0 });
    EXPECT_FALSE (tracks[1]->getFilterList()->getFilters().contains (onTrack.get()));
    EXPECT_TRUE (rack->getFilters().contains (onTrack.get()));
    EXPECT_EQ (canvas.getBlocks().size(), 3);
}

TEST_F (RackEditorTest, PinMenusRemoveRackPinsAndMakeSideChains)
{
    auto* a = addBlock ({ 0.5f, 0.5f });
    open();

    // Press and release fall on the same point with the right button down, so the pin sees a click
    // and no drag.
    auto rightClick = [] (ConnectionNodule& pin)
    {
        const auto c = centreIn (pin);
        pin.mouseDown (eventOn (pin, c, c, juce::ModifierKeys::rightButtonModifier));
        pin.mouseUp (eventOn (pin, c, c, juce::ModifierKeys::rightButtonModifier));
    };

    // A MIDI pin and a plug-in output have no menu.
    rightClick (*content->canvas.getInputNodules()[0]);
    rightClick (*blockOf (a)->findPin (false, 1));
    EXPECT_TRUE (responder.menusShown.empty());

    // The rack's second output, removed from its menu.
    finishGesture();
    // Answers are queued before the click, because the test's responder takes one when the menu
    // comes up.
    responder.menuAnswers.push_back (1);
    rightClick (*content->canvas.getOutputNodules()[2]);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    EXPECT_EQ (responder.menusShown[0], juce::StringArray ({ "Remove this output" }));
    EXPECT_EQ (rack->getOutputNames(), juce::StringArray ({ "midi output", "output 1 (left)" }));

    // The same on the left I/O panel's copy of an input.
    finishGesture();
    responder.menuAnswers.push_back (1);
    rightClick (*content->leftPanel.getRackPins()[1]);
    ASSERT_EQ (responder.menusShown.size(), 2u);
    EXPECT_EQ (responder.menusShown[1], juce::StringArray ({ "Remove this input" }));
    EXPECT_EQ (rack->getInputNames(), juce::StringArray ({ "midi input", "input 2 (right)" }));

    finishGesture();
    // Each removal was its own transaction, so the input returns with the first undo and the
    // output with the second.
    edit->getUndoManager().undo();
    edit->getUndoManager().undo();
    EXPECT_EQ (rack->getInputNames().size(), 3);
    EXPECT_EQ (rack->getOutputNames().size(), 3);

    // The side-chain menu of the plug-in's first input: "Left + Right" of the second track
    // (item 4 × 2 + 3).
    refresh();
    responder.menuAnswers.push_back (4 * 2 + 3);
    rightClick (*blockOf (a)->findPin (true, 1));
    ASSERT_EQ (responder.menusShown.size(), 3u);
    EXPECT_TRUE (responder.menusShown[2].contains ("Left + Right"));

    const auto names = rack->getInputNames();
    // indexOf() gives -1 for a missing name, and pin 0 is MIDI. A side-chain pin must therefore
    // have an index above 0.
    const int leftPin = names.indexOf ("sidechain input (left)"), rightPin = names.indexOf ("sidechain input (right)");
    ASSERT_GT (leftPin, 0);
    ASSERT_GT (rightPin, 0);
    const auto wires = wiresOf (*rack);
    const auto A = a->itemID.getRawID(), R = ProjectItemID().getRawID();
    // The menu was opened on the first input, but "Left + Right" has to feed both: the left
    // side-chain pin goes to a's input 1 and the right one to input 2.
    EXPECT_EQ (wires.count ({ R, leftPin, A, 1 }), 1u);
    EXPECT_EQ (wires.count ({ R, rightPin, A, 2 }), 1u);

    // The second track can feed the rack's new pins just through an instance of this rack on that
    // track. Choosing the side-chain must have put exactly one there.
    int instancesOnBass = 0;

    for (auto* f : tracks[1]->getFilterList()->getFilters())
        if (auto* r = dynamic_cast<RackFilter*> (f); r != nullptr && r->getRackType() == rack.get())
            ++instancesOnBass;

    EXPECT_EQ (instancesOnBass, 1);

    // The plug-in's second input offers no "Left + Right".
    responder.menuAnswers.push_back (0);
    rightClick (*blockOf (a)->findPin (true, 2));
    ASSERT_EQ (responder.menusShown.size(), 4u);
    EXPECT_FALSE (responder.menusShown[3].contains ("Left + Right"));
}

TEST_F (RackEditorTest, TheChannelMenuListsAudioPinsAndDeletesThePinChosen)
{
    // An index of -1 appends the pin, so "aux" becomes the third audio input, after the two the
    // rack starts with.
    rack->addInput (-1, "aux");
    open();

    // Results from 2000 up mean deleting an audio input, counted from 0 without the MIDI pin. 2001
    // therefore removes "input 2 (right)", the entry the menu numbers as 2.
    responder.menuAnswers.push_back (2000 + 1);   // the second audio input
    content->canvas.showRackTypeMenu (true, false);
    ASSERT_EQ (responder.menusShown.size(), 1u);
    const auto& items = responder.menusShown[0];
    EXPECT_TRUE (items.contains ("New Input Channel"));
    EXPECT_FALSE (items.contains ("New Output Channel"));
    EXPECT_TRUE (items.contains ("2. input 2 (right)"));
    EXPECT_TRUE (items.contains ("3. aux"));
    EXPECT_EQ (rack->getInputNames(), juce::StringArray ({ "midi input", "input 1 (left)", "aux" }));

    // Results from 4000 up do the same for outputs, so 4000 removes the first audio output.
    responder.menuAnswers.push_back (4000 + 0);
    content->canvas.showRackTypeMenu (false, true);
    EXPECT_EQ (rack->getOutputNames(), juce::StringArray ({ "midi output", "output 2 (right)" }));

    // Dismissed: nothing changes.
    content->canvas.showRackTypeMenu (true, true);
    EXPECT_EQ (rack->getInputNames().size(), 3);
    EXPECT_EQ (rack->getOutputNames().size(), 2);
}

TEST_F (RackEditorTest, TheChannelMenuWaitsForItsAnswerWhichReachesOnlyAnEditorStillOpen)
{
    rack->addInput (-1, "aux");
    open();

    // No answer has been queued, so the responder keeps the menu's callback and the test decides
    // when to call it. Until then the rack still has its four inputs.
    content->canvas.showRackTypeMenu (true, false);
    ASSERT_EQ (responder.asyncMenus.size(), 1u);
    EXPECT_EQ (rack->getInputNames().size(), 4);
    responder.asyncMenus[0].callback (2000 + 2);   // the third audio input, "aux"
    EXPECT_EQ (rack->getInputNames(), juce::StringArray ({ "midi input", "input 1 (left)", "input 2 (right)" }));

    // The editor closes while the menu shows: the answer is dropped.
    content->canvas.showRackTypeMenu (false, true);
    ASSERT_EQ (responder.asyncMenus.size(), 2u);
    // Destroying the editor takes its canvas with it, while the callback lives on in the
    // responder. Calling it must neither touch the canvas nor delete a pin, so the rack keeps its
    // three outputs.
    content.reset();
    responder.asyncMenus[1].callback (4000 + 0);
    EXPECT_EQ (rack->getOutputNames().size(), 3);
}

TEST_F (RackEditorTest, ThePanelsWireTheInstancesChannelsToRackPins)
{
    open();
    auto& left = content->leftPanel;
    auto& right = content->rightPanel;

    // One entry each side; the default routing shows two wires each side.
    ASSERT_EQ (left.getEntries().size(), 1);
    ASSERT_EQ (right.getEntries().size(), 1);
    // The panel's wire list has one slot per channel, 0 for left and 1 for right. A slot is null
    // when its channel is not routed, so the size alone does not show that a wire exists.
    EXPECT_EQ (left.getWires().size(), 2);
    EXPECT_NE (left.getWires()[0], nullptr);
    EXPECT_NE (left.getWires()[1], nullptr);

    // The property is held by reference to an identifier in ModelIds, which outlives the table.
    struct Case { const char* what; bool inputsPanel; int channel; int rackPin; const juce::Identifier& property; int expected; };
    const Case cases[] = {
        { "left channel into input 2",   true,  0, 2, ModelIds::leftTo,    2 },
        { "right channel into input 1",  true,  1, 1, ModelIds::rightTo,   1 },
        { "output 2 back to the left",   false, 0, 2, ModelIds::leftFrom,  2 },
        { "output 1 back to the right",  false, 1, 1, ModelIds::rightFrom, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& panel = c.inputsPanel ? left : right;
        finishGesture();
        dragPin (*panel.getEntries()[0]->getPins()[c.channel], *panel.getRackPins()[c.rackPin]);
        EXPECT_EQ (getTrackPinProperty (*instance, c.property), c.expected);
        finishGesture();
        edit->getUndoManager().undo();
        // The default routing joins channel 0 to pin 1 and channel 1 to pin 2, hence channel + 1.
        // Undo restores it, so the cases do not depend on one another.
        EXPECT_EQ (getTrackPinProperty (*instance, c.property), c.channel + 1);
    }

    // A wire's rack end dragged off into the panel unroutes the channel, and the
    // wire goes at the rebuild.
    finishGesture();
    // The undo above changed the routing, so the panel is rebuilt before a wire is picked from it.
    left.updateComponents();
    auto* wire = left.getWires()[1];
    ASSERT_NE (wire, nullptr);
    const auto mid = ((wire->getFirstEnd() + wire->getSecondEnd()) * 0.5f);
    // The halfway point is scaled from proportions to the panel's pixels and then shifted into the
    // wire's own space. The loop below looks up to 8 pixels above and below it for a spot that the
    // curve accepts.
    const juce::Point<int> onWire ((int) (mid.x * left.getWidth()) - wire->getX(), (int) (mid.y * left.getHeight()) - wire->getY());
    juce::Point<int> grab;

    for (int dy = -8; dy <= 8; ++dy)
        if (wire->hitTest (onWire.x, onWire.y + dy))
        {
            grab = { onWire.x, onWire.y + dy };
            break;
        }

    drag (*wire, grab, left, { 70, 5 });
    // -1 is the value of a channel joined to no rack pin.
    EXPECT_EQ (instance->rightTo.get(), -1);
    content->flushUpdates();
    left.updateComponents();
    EXPECT_EQ (left.getWires()[1], nullptr);

    // The plus button puts a new instance at the top of the chosen track.
    const auto allTracks = edit->getAllTracks (false);
    // Menu results start at 1 because 0 means dismissed. A track at index 1 of the list is
    // therefore chosen with 2 and shown as "2. Bass".
    responder.menuAnswers.push_back (allTracks.indexOf (tracks[1]) + 1);
    left.showMenu();
    ASSERT_FALSE (responder.menusShown.empty());
    EXPECT_TRUE (responder.menusShown.back().contains (juce::String (allTracks.indexOf (tracks[1]) + 1) + ". Bass"));
    ASSERT_FALSE (tracks[1]->getFilterList()->getFilters().isEmpty());
    auto* added = dynamic_cast<RackFilter*> (tracks[1]->getFilterList()->getFilters()[0]);
    ASSERT_NE (added, nullptr);
    EXPECT_EQ (added->getRackType(), rack.get());
    left.updateComponents();
    EXPECT_EQ (left.getEntries().size(), 2);
    // Entries are spread evenly with a gap at both ends, at (i + 1) / (n + 1). Two of them sit at
    // one third and two thirds of the height.
    EXPECT_FLOAT_EQ (left.getEntries()[0]->relativePosition, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ (left.getEntries()[1]->relativePosition, 2.0f / 3.0f);
}

TEST_F (RackEditorTest, PressingALevelBarOpensAControlThatDragsThatLevel)
{
    // Stands in for the real pointer. The level control follows the pointer's screen position and
    // not the coordinates in its events, so the test moves this object to drag.
    FakeMousePointer pointer;
    open();

    struct Case { const char* what; bool inputsPanel; bool upperBar; bool linked; AutomatableParameter* dragged; };
    // While a side is linked, its lower bar works the left level, so the parameter expected there
    // is the left one.
    const Case cases[] = {
        { "upper input bar",               true,  true,  false, instance->leftInParam.get() },
        { "lower input bar",               true,  false, false, instance->rightInParam.get() },
        { "lower input bar while linked",  true,  false, true,  instance->leftInParam.get() },
        { "upper output bar",              false, true,  false, instance->leftOutParam.get() },
        { "lower output bar",              false, false, false, instance->rightOutParam.get() },
        { "lower output bar while linked", false, false, true,  instance->leftOutParam.get() },
    };

    const AutomatableParameter* levels[] = { instance->leftInParam.get(), instance->rightInParam.get(),
                                             instance->leftOutParam.get(), instance->rightOutParam.get() };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto& panel = c.inputsPanel ? content->leftPanel : content->rightPanel;
        ASSERT_EQ (panel.getEntries().size(), 1);
        auto& box = panel.getEntries()[0]->box;

        (c.inputsPanel ? instance->inputsLinked : instance->outputsLinked) = c.linked;

        // The link flag was set directly on the instance, so the box is told of the change by hand
        // before its bars are measured or pressed.
        box.selectableObjectChanged (instance);
        const auto bars = box.getBarsArea();
        ASSERT_FALSE (bars.isEmpty()) << box.getHeight();

        std::map<const AutomatableParameter*, float> before;

        for (auto* p : levels)
            before[p] = p->getCurrentValue();

        // One pixel below the top falls in the upper bar, and two above the bottom edge in the
        // lower one, whatever the height of the bars.
        const juce::Point<int> press (bars.getX() + 5, c.upperBar ? bars.getY() + 1 : bars.getBottom() - 2);
        pointer.position = box.localPointToGlobal (press).toFloat();
        box.mouseDown (eventOn (box, press, press));

        // The control opens on the editor, for the level of the bar pressed; the
        // selection stays as it was.
        FloatingParameterControl* control = nullptr;

        // The control is added to the editor, not to the box that was pressed, so it is looked for
        // among the editor's direct children.
        for (auto* child : content->getChildren())
            if (auto* f = dynamic_cast<FloatingParameterControl*> (child))
                control = f;

        ASSERT_NE (control, nullptr);
        EXPECT_TRUE (control->isVisible());
        EXPECT_TRUE (control->getText().startsWith (c.dragged->getParameterName() + ": ")) << control->getText();
        EXPECT_TRUE (content->selectionManager.isSelected (rack.get()));

        // A quarter of the control's travel to the left takes a quarter of the range off
        // that level, and no other.
        const auto range = c.dragged->getValueRange();
        const double startProportion = control->getValue();
        const auto origin = pointer.position;
        // The control's travel is its width less 68 pixels. At a width of 268 the travel would be
        // 200, and a quarter of it moves the pointer 50 pixels to the left.
        pointer.position = origin - juce::Point<float> (0.25f * (float) (control->getWidth() - 68), 0.0f);
        control->mouseDrag (eventOn (box, press, press));
        // The level cannot fall below the start of its range. From a proportion of 0.8 the result
        // is 0.55, while from 0.2 it would stop at 0.
        const double expected = range.getStart() + juce::jlimit (0.0, 1.0, startProportion - 0.25) * range.getLength();
        EXPECT_NEAR (c.dragged->getCurrentValue(), expected, 1.0e-3 * range.getLength());
        EXPECT_LT (c.dragged->getCurrentValue(), before[c.dragged]);

        for (auto* p : levels)
            if (p != c.dragged)
            {
                EXPECT_EQ (p->getCurrentValue(), before[p]) << p->getParameterName();
            }

        // Letting go closes the control.
        juce::Component::SafePointer<juce::Component> safe (control);
        control->mouseUp (eventOn (box, press, press));
        EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return safe == nullptr; }, 2000));

        // The level is put back, so that the next case does not start from the lowered value.
        c.dragged->setParameter (before[c.dragged], false);
    }
}

TEST_F (RackEditorTest, ClickingAnEntrySelectsItsInstanceAndTheCanvasSelectsTheRack)
{
    open();
    auto& sm = content->selectionManager;
    EXPECT_TRUE (sm.isSelected (rack.get()));

    auto& box = content->leftPanel.getEntries()[0]->box;
    const juce::Point<int> top (box.getWidth() / 2, 4);
    // A press alone selects the instance and replaces the rack in the selection. On the canvas
    // below it is the release that selects, with press and release at the same point so that it is
    // no drag.
    box.mouseDown (eventOn (box, top, top));
    EXPECT_TRUE (sm.isSelected (instance));
    EXPECT_FALSE (sm.isSelected (rack.get()));

    const juce::Point<int> p (300, 200);
    content->canvas.mouseUp (eventOn (content->canvas, p, p));
    EXPECT_TRUE (sm.isSelected (rack.get()));
    EXPECT_EQ (sm.getNumObjectsSelected(), 1);
}

TEST_F (RackEditorTest, PastingPutsTheClipboardsPluginsNextToTheSelectionAndSelectsThem)
{
    auto* a = addBlock ({ 0.5f, 0.5f });
    addBlock ({ 0.7f, 0.7f });
    // This plug-in is never added to the rack. Its saved state is all that goes to the clipboard,
    // which is why the pasted one must carry a different item ID.
    auto copied = edit->getFilterCache()->createNewFilter (RackEditorTestFilter::getTypeName(), {});

    // Without an open editor nothing is pasted.
    Clipboard::getInstance()->clear();
    Clipboard::getInstance()->addItem (*copied->state.createXml());
    EXPECT_FALSE (rack->pasteFiltersFromClipboard());

    open();
    content->selectionManager.select (a, false);
    EXPECT_TRUE (content->keyPressed (juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0)));

    ASSERT_EQ (rack->getFilters().size(), 3);
    // The pasted plug-in comes last, after the two blocks added above.
    auto* pasted = rack->getFilters()[2];
    EXPECT_NE (pasted->itemID, copied->itemID);
    // (0.6, 0.6) is free; (0.7, 0.7) is taken, so it is passed over only when reached.
    EXPECT_LT (rack->getFilterPosition (pasted).getDistanceFrom ({ 0.6f, 0.6f }), 1.0e-5f);
    EXPECT_EQ (content->selectionManager.getNumObjectsSelected(), 1);
    EXPECT_TRUE (content->selectionManager.isSelected (pasted));
    EXPECT_EQ (content->canvas.getBlocks().size(), 3);

    // The clipboard is a singleton shared by the whole process, so it is emptied for the tests
    // that follow.
    Clipboard::getInstance()->clear();
}

TEST_F (RackEditorTest, TheCanvasPaintsItsHintPinsAndWiresInBothSchemes)
{
    for (bool lightScheme : { false, true })
    {
        SCOPED_TRACE (lightScheme ? "Light" : "Default");
        instances().setLightColourScheme (lightScheme);
        content.reset();
        open (900, 600);
        // With the side panels and the detail panel hidden, the canvas fills the editor, and the
        // pixel positions below can be given for 900 by 600.
        content->setIOPanelsVisible (false);
        content->setDetailPanelVisible (false);
        refresh();

        auto& canvas = content->canvas;
        ASSERT_EQ (canvas.getBounds(), juce::Rectangle<int> (0, 0, 900, 600));
        auto image = paintComponent (canvas);

        const auto text = getContrastingColour (schemeColours.containerBackground)
                            .withMultipliedAlpha (0.8f * schemeColours.basicTextAlpha.getFloatAlpha());
        // The expected background is worked out from the scheme: the text colour at an alpha of
        // 0x3d, about 24 per cent, laid over the container colour. withAlpha() replaces the alpha
        // set above and keeps just the colour.
        const auto fill = schemeColours.containerBackground.overlaidWith (text.withAlpha ((juce::uint8) 0x3d));
        EXPECT_COLOUR_NEAR (image.getPixelAt (450, 60), fill);

        // The rack pins sit at a third and two thirds of the height (three pins a side).
        const auto pinColour = image.getPixelAt (20, 300);
        EXPECT_FALSE (coloursMatch (pinColour, fill, 8)) << describe (pinColour);

        // The hint text of an empty rack darkens or lightens the middle row.
        bool hintDrawn = false;

        // Where the letters fall depends on the font, so the row is scanned until one pixel
        // differs clearly from the background.
        for (int x = 300; x < 600 && ! hintDrawn; ++x)
            hintDrawn = ! coloursMatch (image.getPixelAt (x, 300), fill, 12);

        EXPECT_TRUE (hintDrawn);

        // A wire across the middle shows where it runs.
        rack->addConnection ({}, 1, {}, 2);
        canvas.updateIONodules();
        image = paintComponent (canvas);
        EXPECT_EQ (canvas.getWires().size(), 1);
        const auto* w = canvas.getWires().getFirst();
        const auto centre = w->getBounds().getCentre();
        bool wireDrawn = false;

        // The wire's exact height at its middle is not assumed. Any pixel within 6 of the centre
        // that differs from the background will do.
        for (int dy = -6; dy <= 6 && ! wireDrawn; ++dy)
            wireDrawn = ! coloursMatch (image.getPixelAt (centre.x, centre.y + dy), fill, 12);

        EXPECT_TRUE (wireDrawn);
        // The rack outlives the editor, so the wire is removed to let the second scheme start from
        // an empty rack and show the hint again.
        rack->removeConnection ({}, 1, {}, 2);
    }

    // The scheme is shared beyond this editor, so the default one is put back at the end.
    instances().setLightColourScheme (false);
}

TEST_F (RackEditorTest, TheCanvasBackgroundFollowsTheSchemeAndTheSizeOfOneCanvas)
{
    open (900, 600);
    content->setIOPanelsVisible (false);
    content->setDetailPanelVisible (false);
    refresh();
    auto& canvas = content->canvas;

    struct Step { bool lightScheme; int width, height; };
    // One canvas goes through all the steps, and each changes either the scheme or the size but
    // not both. A background kept from the step before would show up as a wrong colour or a wrong
    // extent.
    const Step steps[] = { { false, 900, 600 }, { true, 900, 600 }, { true, 700, 420 }, { false, 700, 420 }, { false, 1000, 700 } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.lightScheme ? "Light " : "Default ") + juce::String (step.width) + "x" + juce::String (step.height));
        instances().setLightColourScheme (step.lightScheme);
        canvas.setSize (step.width, step.height);
        const auto image = paintComponent (canvas);
        ASSERT_EQ (image.getWidth(), step.width);

        const auto text = getContrastingColour (schemeColours.containerBackground)
                            .withMultipliedAlpha (0.8f * schemeColours.basicTextAlpha.getFloatAlpha());
        const auto fill = schemeColours.containerBackground.overlaidWith (text.withAlpha ((juce::uint8) 0x3d));

        // The three points lie near the top, the right and the lower left, at (450, 60), (840,
        // 340) and (60, 540) for 900 by 600, so an area left unpainted after growing is noticed.
        for (auto p : { juce::Point<int> (step.width / 2, 60), juce::Point<int> (step.width - 60, step.height / 2 + 40),
                        juce::Point<int> (60, step.height - 60) })
            EXPECT_COLOUR_NEAR (image.getPixelAt (p.x, p.y), fill) << p.toString();
    }

    instances().setLightColourScheme (false);
}

//==============================================================================
TEST_F (RackEditorTest, ARackWiredInTheEditorToSwapTheChannelsSwapsThemInTheRender)
{
    // The track plays a clip whose two channels are sines an octave apart.
    quorvelle_test::TestEditSetup setup;
    quorvelle_test::WaveFileFormat format;
    format.seconds = 0.5;
    // The same seed makes the clip's file here and the reference samples in the correlation below.
    // The two must stay the same.
    const int seed = 7;
    setup.clipFile = [&] (int) { return quorvelle_test::getGeneratedWaveFile (seed, format); };
    setup.addFilters = [] (int, AudioFilterList&) {};
    // The fixture's editor, instance and rack belong to the edit about to be replaced, so they are
    // let go before it is destroyed.
    content.reset();
    instance = nullptr;
    rack = nullptr;
    edit = quorvelle_test::createTestEdit (setup);
    ASSERT_NE (edit, nullptr);
    rack = getRackList (*edit)->addNewRackType();
    auto* track = edit->getTracksOfType<AudioTrack>()[0];
    instance = dynamic_cast<RackFilter*> (track->getFilterList()->insertFilter (RackFilter::create (*rack), 0).get());
    ASSERT_NE (instance, nullptr);

    open();
    auto& ins = content->canvas.getInputNodules();
    auto& outs = content->canvas.getOutputNodules();
    // The input array is held by reference and indexed again for the second drag, so a pin
    // replaced after the first one is not used. The second wire is drawn backwards, from output to
    // input, and must still carry the signal forwards.
    dragPin (*ins[1], *outs[2]);
    dragPin (*outs[1], *ins[2]);
    ASSERT_EQ (rack->getConnections().size(), 2);
    // The editor is closed before rendering, so the sound depends on the rack alone.
    content.reset();

    const auto file = temp.folder.getChildFile ("swapped.wav");
    quorvelle_test::renderEditToWav (*edit, file, { 0.0, 0.4 }, 44100.0, 32, 512);

    auto reader = quorvelle_test::createReaderFor (*AudioFileFormatManager::getInstance()->formatWav, file);
    ASSERT_NE (reader, nullptr);
    ASSERT_EQ (reader->numChannels, 2u);
    const int n = (int) reader->lengthInSamples;
    // 0.4 seconds at 44100 Hz is 17640 samples. The lower limit makes sure that more than 4000 are
    // left once 2000 have been cut from each end.
    ASSERT_GT (n, 8000);
    juce::AudioBuffer<float> rendered (2, n);
    reader->read (&rendered, 0, n, 0, true, true);

    // Each rendered channel against each source channel, over a stretch in the middle.
    auto correlation = [&] (int renderedChannel, int sourceChannel)
    {
        // Sums for a normalised correlation, which does not change with gain: 1 means the same
        // waveform and values near 0 unrelated ones. The render starts at 0, so sample i is
        // compared with source sample i.
        double xy = 0, xx = 0, yy = 0;

        for (int i = 2000; i < n - 2000; ++i)
        {
            const double x = rendered.getSample (renderedChannel, i);
            const double y = quorvelle_test::generatedSampleValue (seed, sourceChannel, i, 44100.0);
            xy += x * y; xx += x * x; yy += y * y;
        }

        // A silent channel would divide by zero. It gives 0 instead, which fails the 0.95 checks
        // below.
        return xx > 0 && yy > 0 ? xy / std::sqrt (xx * yy) : 0.0;
    };

    EXPECT_GT (correlation (0, 1), 0.95);
    EXPECT_GT (correlation (1, 0), 0.95);
    // Unrelated signals can correlate slightly either way, so the size is tested without its sign.
    // Together with the crossed checks, this rules out a render that mixes both channels.
    EXPECT_LT (std::abs (correlation (0, 0)), 0.2);
    EXPECT_LT (std::abs (correlation (1, 1)), 0.2);
}

TEST_F (RackEditorTest, APinsNameShowsBesideItOnceAndGoesWithItsHighlight)
{
    open();
    auto findLabels = [&]
    {
        juce::Array<RackTooltip*> labels;

        for (auto* c : content->getChildren())
            if (auto* t = dynamic_cast<RackTooltip*> (c))
                labels.add (t);

        return labels;
    };

    // An output pin of the rack (a destination) gets its label on its left.
    auto* pin = content->canvas.getOutputNodules()[1];
    ASSERT_NE (pin, nullptr);
    // Highlighting twice must not add a second label.
    pin->showHighlight();
    pin->showHighlight();
    auto labels = findLabels();
    ASSERT_EQ (labels.size(), 1);

    const juce::Font font (RackTooltip::fontHeight, juce::Font::bold);
    // The label is as wide as its text, rounded up to a whole pixel, plus 10. Text of 71.3 pixels
    // gives 82.
    const int width = (int) std::ceil (font.getStringWidthFloat (pin->getName())) + 10;
    const auto centre = content->getLocalPoint (&content->canvas, pin->getCentre());
    EXPECT_EQ (labels[0]->getWidth(), width);
    EXPECT_EQ (labels[0]->getHeight(), 20);
    EXPECT_EQ (labels[0]->getRight(), centre.x - 6);
    // The label refuses hits, so the mouse reaches whatever lies beneath it.
    EXPECT_FALSE (labels[0]->hitTest (2, 2));

    // An input pin's label lies on its right.
    auto* input = content->canvas.getInputNodules()[1];
    input->showHighlight();
    labels = findLabels();
    ASSERT_EQ (labels.size(), 2);
    EXPECT_EQ (labels[1]->getX(), content->getLocalPoint (&content->canvas, input->getCentre()).x + 6);

    pin->clearHighlight();
    input->clearHighlight();
    EXPECT_TRUE (findLabels().isEmpty());
    // The prefix is seen from inside the rack: one of its output pins takes signal in and reads
    // "Input", while one of its input pins gives signal out and reads "Output".
    EXPECT_EQ (pin->getTooltip(), "Input: " + pin->getName() + "$rackconnectionnode$");
    EXPECT_EQ (input->getTooltip(), "Output: " + input->getName() + "$rackconnectionnode$");
}

TEST_F (RackEditorTest, EachLevelBarIsAFramedBoxFilledAcrossItsLevelsShareOfItsWidth)
{
    open();
    ASSERT_EQ (content->leftPanel.getEntries().size(), 1);
    auto& box = content->leftPanel.getEntries()[0]->box;
    // Unlinked, so that the two levels can be set and drawn apart.
    instance->inputsLinked = false;
    box.selectableObjectChanged (instance);
    const auto bars = box.getBarsArea();
    ASSERT_FALSE (bars.isEmpty()) << box.getHeight();

    // Turns a share of the parameter's range into a value: 0.25 of a range from 0 to 2 would set
    // 0.5.
    auto setLevel = [] (AutomatableParameter& p, float proportion)
    {
        const auto r = p.getValueRange();
        p.setParameter (r.getStart() + proportion * r.getLength(), false);
    };

    // Both levels at their least: the two framed boxes alone; then the left (upper) one
    // at its greatest and the right (lower) one at a quarter of its range.
    setLevel (*instance->leftInParam, 0.0f);
    setLevel (*instance->rightInParam, 0.0f);
    // This picture serves as the background that the filled one is compared with, so frame and box
    // colours need not be known.
    const auto empty = paintComponent (box);
    setLevel (*instance->leftInParam, 1.0f);
    setLevel (*instance->rightInParam, 0.25f);
    const auto filled = paintComponent (box);

    // Inside each frame (2 pixels in) the fill runs from glow at 0x33 on the left to glow at
    // 0xcc on the right, over the level's share of the inside's width.
    const int upper = bars.getHeight() / 2;
    // The upper bar takes half the height, rounded down, and the lower one the rest. With 20
    // pixels, each bar is 10 high and its inside 6.
    const auto upperInside = bars.withHeight (upper).reduced (2), lowerInside = bars.withTrimmedTop (upper).reduced (2);
    const auto glow = schemeColours.glow;

    auto expectFill = [&] (juce::Rectangle<int> inside, float level, const char* what)
    {
        for (float at : { 0.1f, 0.5f, 0.9f })
        {
            const int x = inside.getX() + (int) (at * (float) inside.getWidth());
            const int y = inside.getCentreY();
            // The half pixel samples the gradient at the pixel's centre. Halfway across, the alpha
            // is midway between 0x33 and 0xcc, which is 127.5 / 255 or 0.5.
            const float alpha = (0x33 + (0xcc - 0x33) * ((float) (x - inside.getX()) + 0.5f) / (float) inside.getWidth()) / 255.0f;
            const auto under = empty.getPixelAt (x, y);

            // Points within 0.05 of the fill's end are not judged, as rounding may put them on
            // either side. At a level of 0.25 the point at 0.1 must be filled and those at 0.5 and
            // 0.9 unchanged.
            if (at < level - 0.05f)
            {
                EXPECT_TRUE (coloursMatch (filled.getPixelAt (x, y), under.overlaidWith (glow.withAlpha (alpha)), 6))
                    << what << " at " << at << ": " << filled.getPixelAt (x, y).toString() << " over " << under.toString();
            }
            else if (at > level + 0.05f)
            {
                EXPECT_TRUE (coloursMatch (filled.getPixelAt (x, y), under, 2)) << what << " at " << at;
            }
        }
    };

    expectFill (upperInside, 1.0f, "the left level");
    expectFill (lowerInside, 0.25f, "the right level");

    // The frame: the box's inside differs from its ring along the edge.
    const auto centre = empty.getPixelAt (upperInside.getCentreX(), upperInside.getCentreY());
    const auto edge = empty.getPixelAt (upperInside.getCentreX(), bars.getY());
    EXPECT_FALSE (coloursMatch (centre, edge, 4)) << centre.toString() << " " << edge.toString();
}
