// The side-chain routing editor: its connectors' names and places, making, moving and
// removing wires with the mouse and the keyboard, undo, scrolling, and its call-out box.

#include "../quorvelle_LookAndFeelTestSupport.h"
#include "../widgets/quorvelle_FakeMousePointer.h"

#include <ui/ColourScheme.h>
#include <ui/plugins/SidechainEditor.h>
#include <ui/widgets/ModalHelpers.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestEdits.h>
#include "../../../engine/quorvelle_PluginTestFilters.h"

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using SidechainEditor::EditorComp;
using SidechainEditor::IOComp;

namespace
{
    /** A plug-in whose input names the test chooses. */
    class RoutingTestFilter  : public quorvelle_test::SilentTestFilter
    {
    public:
        explicit RoutingTestFilter (const AudioFilterCreationInfo& info) : SilentTestFilter (info, "Routing test") {}

        // The same string registers the type, goes into the default state and comes back from
        // getPluginType(), so a state made from it leads to this class.
        static const char* getTypeName()                        { return "sidechainEditorTest"; }

        juce::String getPluginType() override                   { return getTypeName(); }

        // Either array may be null when the caller wants one side only. Names are appended, so
        // whatever the array already holds stays.
        void getChannelNames (juce::StringArray* ins, juce::StringArray* outs) override
        {
            if (ins != nullptr)   ins->addArray (inputNames);
            if (outs != nullptr)  outs->addArray ({ "Out L", "Out R" });
        }

        // Tests that want other inputs change this before they build the editor.
        juce::StringArray inputNames { "In L", "In R", "Side L", "Side R" };
    };

    // The edit in SetUp() and the filter cache build the plug-in from a state that holds just the
    // type name, so the type has to be registered first.
    QV_REGISTER_BUILT_IN_FILTER_TYPE (RoutingTestFilter, RoutingTestFilter::getTypeName())

    using Wires = quorvelle_test::WireVector;
    using quorvelle_test::wiresOf;

    class SidechainEditorTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 3;
            // Only the first track gets the plug-in; the other two serve as possible side-chain
            // sources.
            setup.addFilters = [] (int track, AudioFilterList& list)
            {
                if (track == 0)
                    list.insertFilter (AudioFilterList::createDefaultFilterState (RoutingTestFilter::getTypeName()), -1);
            };

            edit = quorvelle_test::createTestEdit (setup);
            ASSERT_NE (edit, nullptr);

            tracks = edit->getTracksOfType<AudioTrack>();
            ASSERT_EQ (tracks.size(), 3);
            // The track names appear in the connector names that the tests compare, such as "1.
            // Drums Left".
            tracks[0]->setName ("Drums");
            tracks[1]->setName ("Bass");
            tracks[2]->setName ("Keys");

            // The list is searched by type, so other filters on the track do no harm. If none
            // matches, filter stays null and the assertion below stops the test.
            for (auto* f : tracks[0]->getFilterList()->getFilters())
                if (auto* r = dynamic_cast<RoutingTestFilter*> (f))
                    filter = r;

            ASSERT_NE (filter, nullptr);
        }

        void TearDown() override
        {
            // The edit owns the plug-in, so the plain pointer is cleared before the edit goes. The
            // base class is torn down last, the reverse of SetUp().
            filter = nullptr;
            edit.reset();
            LookAndFeelTest::TearDown();
        }

        std::unique_ptr<EditorComp> makeEditor()
        {
            // Shown as the call-out box shows it: only a visible editor finds connectors
            // under the mouse.
            auto e = std::make_unique<EditorComp> (*filter);
            // The layout numbers in the tests rest on this size, which is also the size the
            // call-out test expects.
            e->setSize (450, 130);
            e->setVisible (true);
            return e;
        }

        /** A mouse event on the component at a point in its coordinates. */
        static juce::MouseEvent eventOn (juce::Component& c, juce::Point<int> p, juce::Point<int> down,
                                         juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
        {
            // The last argument says whether the mouse has moved since the press: an event at the
            // down point belongs to a click, one anywhere else to a drag. The component is both
            // the event's target and its originator, so p and down must be in its own coordinates.
            return { juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods,
                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                     &c, &c, juce::Time::getCurrentTime(), down.toFloat(), juce::Time::getCurrentTime(), 1, p != down };
        }

        /** The centre of an input connector, in the editor's coordinates. */
        static juce::Point<int> centreOf (EditorComp& editor, IOComp& c)
        {
            return editor.getLocalPoint (&c, c.getLocalBounds().getCentre());
        }

        /** Presses on a connector, drags to a point of the editor and lets go there. */
        static void dragConnector (EditorComp& editor, IOComp& from, juce::Point<int> editorPoint)
        {
            // The press lands inside the bar, 10 pixels to the left of a source's connector point
            // or 12 to the right of an input's.
            const auto down = from.getConnector() + juce::Point<int> (from.isSource ? -10 : 12, 0);
            // The connector receives the events, so the drop point is turned from the editor's
            // coordinates into its own.
            const auto to = from.getLocalPoint (&editor, editorPoint);

            // JUCE keeps the current modifiers in a global as well as in each event. The global
            // shows the left button down during the press and drags and is cleared before the
            // release, so code that reads either one sees the same state.
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
            from.mouseDown (eventOn (from, down, down));
            from.mouseDrag (eventOn (from, (down + to) / 2, down));
            from.mouseDrag (eventOn (from, to, down));
            juce::ModifierKeys::currentModifiers = {};
            from.mouseUp (eventOn (from, to, down, {}));
        }

        /** Presses on the editor at a point, drags to another and lets go there. */
        static void dragEditor (EditorComp& editor, juce::Point<int> down, juce::Point<int> to)
        {
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
            // Here the editor itself gets the events, which is how wires are grabbed; they are not
            // components of their own as the connectors are.
            editor.mouseDown (eventOn (editor, down, down));
            editor.mouseDrag (eventOn (editor, (down + to) / 2, down));
            editor.mouseDrag (eventOn (editor, to, down));
            juce::ModifierKeys::currentModifiers = {};
            editor.mouseUp (eventOn (editor, to, down, {}));
        }

        /** The point of a wire's line at a proportion of its length. */
        static juce::Point<int> alongWire (EditorComp& editor, std::pair<int, int> wire, float proportion)
        {
            // The line starts at the source, so 0 is the source end and 1 the input end. A
            // proportion of 0.15 is therefore close to the source.
            return editor.getConnectionLine (wire).getPointAlongLineProportionally (proportion).roundToInt();
        }

        /** Lets the edit's undo timer close the gesture's transaction. */
        static void finishGesture()
        {
            // Tests that count undo steps call this between gestures. Without it two gestures
            // could share a transaction, and one undo would take back both.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (150);
        }

        std::unique_ptr<Edit> edit;
        // These pointers belong to the edit and are valid only as long as it lives.
        juce::Array<AudioTrack*> tracks;
        RoutingTestFilter* filter = nullptr;
    };

    juce::StringArray namesOf (const SidechainEditor::IOCompList& list)
    {
        juce::StringArray names;

        for (auto* c : list.getComps())
            names.add (c->getName());

        return names;
    }
}

//==============================================================================
TEST_F (SidechainEditorTest, TheSourcesAreTheOwnTracksAndTheSidechainTracksChannels)
{
    // A sourceTrack of -1 leaves the plug-in's source alone, and an index past the last track
    // stands for an ID that no track has.
    struct Case { const char* what; int sourceTrack; juce::StringArray expected; };
    const Case cases[] = {
        { "no side-chain source", -1,
          { "1. Drums Left", "2. Drums Right", "3. Sidechain track Left", "4. Sidechain track Right" } },
        { "a source track", 2,
          { "1. Drums Left", "2. Drums Right", "3. Keys Left", "4. Keys Right" } },
        { "a source track that is not in the edit", 99,
          { "1. Drums Left", "2. Drums Right", "3. Sidechain track Left", "4. Sidechain track Right" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // The cases share one plug-in and nothing resets its source, so the case without a source
        // has to run first. For 99, which is not below the 3 tracks, a made-up ID is used.
        if (c.sourceTrack >= 0)
            filter->sidechainSourceID = c.sourceTrack < tracks.size() ? tracks[c.sourceTrack]->itemID
                                                                       : ProjectItemID (12345, 678);

        auto editor = makeEditor();
        // The numbers run on across both tracks, from 1 to 4. The joined list is printed only on
        // failure.
        EXPECT_EQ (namesOf (editor->getSources()), c.expected) << namesOf (editor->getSources()).joinIntoString ("|");
        EXPECT_EQ (namesOf (editor->getInputs()), juce::StringArray ({ "1. In L", "2. In R", "3. Side L", "4. Side R" }));
    }

    // A plug-in in no track names the first two sources by side alone.
    auto loose = edit->getFilterCache()->getOrCreateFilterForState (
                     AudioFilterList::createDefaultFilterState (RoutingTestFilter::getTypeName()));
    ASSERT_NE (loose, nullptr);
    // The editor is declared after the plug-in's reference, so it is destroyed first and never
    // outlives what it shows.
    EditorComp looseEditor (*loose);
    EXPECT_EQ (namesOf (looseEditor.getSources())[0], "1. Left");
    EXPECT_EQ (namesOf (looseEditor.getSources())[1], "2. Right");
}

TEST_F (SidechainEditorTest, TheColumnsAndRowsAreLaidOutAsTheEditorsSizeSays)
{
    auto editor = makeEditor();

    // The source column ends at 15 + 135 = 150 and the input column starts at 450 - 135 = 315,
    // which leaves 165 pixels between them for the wires.
    EXPECT_EQ (editor->getSourceViewport().getBounds(), juce::Rectangle<int> (15, 0, 135, 130));
    EXPECT_EQ (editor->getInputViewport().getBounds(), juce::Rectangle<int> (315, 0, 135, 130));

    // Rows of 25 pixels; half a row between the own track's channels and the others.
    const int sourceYs[] = { 0, 25, 62, 87 };

    for (int i = 0; i < 4; ++i)
    {
        // Half of 25 is taken as 12, so the third source starts at 50 + 12 = 62 and the fourth at
        // 87. The inputs have no such gap and sit at plain multiples of 25.
        EXPECT_EQ (editor->getSources().getComps()[i]->getBounds(), juce::Rectangle<int> (0, sourceYs[i], 135, 25));
        EXPECT_EQ (editor->getInputs().getComps()[i]->getBounds(), juce::Rectangle<int> (0, i * 25, 135, 25));
    }

    // The captions stand on their sides beside and inside the columns.
    // (The turned bounds are rounded outwards, so a pixel either way.)
    auto expectNear = [] (juce::Rectangle<int> actual, juce::Rectangle<int> expected)
    {
        // The four edges are compared, not the position and size, so each edge has its own pixel
        // of tolerance.
        EXPECT_NEAR (actual.getX(), expected.getX(), 1) << actual.toString();
        EXPECT_NEAR (actual.getY(), expected.getY(), 1) << actual.toString();
        EXPECT_NEAR (actual.getRight(), expected.getRight(), 1) << actual.toString();
        EXPECT_NEAR (actual.getBottom(), expected.getBottom(), 1) << actual.toString();
    };

    // The source caption ends at 15, where its column begins. The input caption covers 432 to 450,
    // inside the input column, which is why an input refuses a hit at 130: 315 + 130 = 445 is
    // under the caption.
    expectNear (editor->getSourceLabel().getBoundsInParent(), { -3, 0, 18, 130 });
    expectNear (editor->getInputLabel().getBoundsInParent(), { 432, 0, 18, 130 });

    // Connectors: the tip of a source, the notch of an input.
    auto& src = *editor->getSources().getComps()[2];
    auto& dst = *editor->getInputs().getComps()[1];
    // Both ends are in the editor's coordinates. The source end is 22 pixels in from its column's
    // right edge, at 128, and 10 below its row's top, at 72; the input end is at 315, 35.
    EXPECT_EQ (editor->getConnectionLine ({ 2, 1 }),
               juce::Line<float> (15.0f + 135.0f - 22.0f, 62.0f + 10.0f, 315.0f, 25.0f + 10.0f));
    // hitTest() takes points in the connector's own coordinates, unlike the line above.
    EXPECT_TRUE (src.hitTest (20, 10));
    EXPECT_FALSE (src.hitTest (134, 10)) << "the right end of a source is its point";
    EXPECT_FALSE (dst.hitTest (2, 10)) << "the left end of an input is its notch";
    EXPECT_FALSE (dst.hitTest (130, 10)) << "an input leaves its right end to the caption";
}

TEST_F (SidechainEditorTest, ConnectorsAreFilledInTheLightColourAcrossTheirBar)
{
    auto editor = makeEditor();

    // Probes above and below the text, across the bar and inside its pointed or notched end.
    struct Probe { bool source; int x, y; };
    // The points are relative to the connector, and the first connector of each column is painted
    // alone.
    const Probe probes[] = {
        { true, 3, 2 }, { true, 60, 2 }, { true, 60, 19 }, { true, 108, 10 },
        { false, 20, 3 }, { false, 110, 3 }, { false, 60, 19 }, { false, 5, 18 },
    };

    for (const auto& p : probes)
    {
        SCOPED_TRACE (juce::String (p.source ? "source " : "input ") + juce::String (p.x) + ", " + juce::String (p.y));
        auto& io = *(p.source ? editor->getSources() : editor->getInputs()).getComps()[0];
        // On a black ground a pixel that the bar leaves unfilled stays dark and cannot pass for
        // the light colour.
        const auto shot = paintComponent (io, juce::Colours::black);
        EXPECT_COLOUR_NEAR (shot.getPixelAt (p.x, p.y), schemeColours.light);
    }
}

TEST_F (SidechainEditorTest, DraggingASourceOntoAnInputAddsOneWireAsOneUndoStep)
{
    auto editor = makeEditor();
    auto& src = *editor->getSources().getComps()[2];
    auto& otherSource = *editor->getSources().getComps()[0];
    auto& input = *editor->getInputs().getComps()[3];
    auto& um = edit->getUndoManager();

    // Onto another source: nothing.
    dragConnector (*editor, src, centreOf (*editor, otherSource));
    EXPECT_TRUE (wiresOf (*filter).empty());
    EXPECT_FALSE (otherSource.isHighlighted());

    // A fresh transaction keeps the steps before this point out of the undo checked at the end.
    um.beginNewTransaction();
    dragConnector (*editor, src, centreOf (*editor, input));
    EXPECT_EQ (wiresOf (*filter), (Wires { { 2, 3 } }));
    EXPECT_FALSE (input.isHighlighted());
    // The arrow exists for the drag alone and must be gone once the mouse is released.
    EXPECT_EQ (src.getArrow(), nullptr);
    finishGesture();

    // Again: still one wire. A plain click adds nothing either.
    dragConnector (*editor, src, centreOf (*editor, input));
    // Press and release at the same point, with no drag between them, make a plain click.
    src.mouseDown (eventOn (src, { 20, 10 }, { 20, 10 }));
    src.mouseUp (eventOn (src, { 20, 10 }, { 20, 10 }, {}));
    EXPECT_EQ (wiresOf (*filter), (Wires { { 2, 3 } }));
    finishGesture();

    // From the input side the wire still points from the source to the input.
    dragConnector (*editor, *editor->getInputs().getComps()[0], centreOf (*editor, otherSource));
    // A pair is always source first, then input, whichever end the drag began at. Wires are listed
    // in the order they were added.
    EXPECT_EQ (wiresOf (*filter), (Wires { { 2, 3 }, { 0, 0 } }));
    finishGesture();

    // The first undo takes { 0, 0 } and the second { 2, 3 }. Had the repeated drag or the click
    // left a step of its own, the second undo would be spent on it and { 2, 3 } would remain.
    um.undo();
    EXPECT_EQ (wiresOf (*filter), (Wires { { 2, 3 } }));
    um.undo();
    EXPECT_TRUE (wiresOf (*filter).empty());
    EXPECT_FALSE (filter->state.getChildWithName (ModelIds::SIDECHAINCONNECTIONS).isValid())
        << "one undo takes the wire and the list it made";
}

TEST_F (SidechainEditorTest, DraggingAWiresEndMovesOrRemovesIt)
{
    // A drop index of -1 means that side is not the target. With both at -1, dragBy shifts the
    // grab point sideways, and 0 sends the drop to empty space.
    struct Case { const char* what; float grabAt; int dropOnSource; int dropOnInput; int dragBy; Wires expected; };
    const Case cases[] = {
        { "source end onto another source",  0.15f, 1,  -1, 0,  { { 1, 2 } } },
        { "input end onto another input",    0.85f, -1, 0,  0,  { { 3, 0 } } },
        { "source end onto empty space",     0.15f, -1, -1, 0,  {} },
        { "a drag shorter than 11 pixels",   0.5f,  -1, -1, 7,  { { 3, 2 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from a single wire. The null undo manager keeps the reset out of the
        // undo history, and on the first pass there is no list to remove.
        filter->state.removeChild (filter->state.getChildWithName (ModelIds::SIDECHAINCONNECTIONS), nullptr);
        filter->addSidechainConnection (3, 2);

        auto editor = makeEditor();
        // Wire { 3, 2 } runs from 128, 97 to 315, 60, so 0.15 of the way is about 156, 91, near
        // the source, and 0.85 is near the input. The end closer to the grab is the one that
        // moves.
        const auto grab = alongWire (*editor, { 3, 2 }, c.grabAt);
        ASSERT_EQ (editor->findConnectionAt (grab.toFloat()), 0);

        juce::Point<int> drop;

        // The fallback point 225, 125 lies between the columns, which end at 150 and start again
        // at 315, and below the wire's lowest point at 97.
        if (c.dropOnSource >= 0)
            drop = centreOf (*editor, *editor->getSources().getComps()[c.dropOnSource]);
        else if (c.dropOnInput >= 0)
            drop = centreOf (*editor, *editor->getInputs().getComps()[c.dropOnInput]);
        else if (c.dragBy > 0)
            drop = grab + juce::Point<int> (c.dragBy, 0);
        else
            drop = { 225, 125 };

        dragEditor (*editor, grab, drop);
        EXPECT_EQ (wiresOf (*filter), c.expected);
    }
}

TEST_F (SidechainEditorTest, DeleteAndBackspaceRemoveTheSelectedWireOnly)
{
    // used is what keyPressed() should return: true only when a wire was removed, so that other
    // keys can travel on to other components.
    struct Case { const char* what; juce::KeyPress key; bool select; bool used; Wires expected; };
    const Case cases[] = {
        { "delete",              juce::KeyPress (juce::KeyPress::deleteKey),    true,  true,  { { 0, 0 } } },
        { "backspace",           juce::KeyPress (juce::KeyPress::backspaceKey), true,  true,  { { 0, 0 } } },
        { "another key",         juce::KeyPress ('x'),                          true,  false, { { 0, 0 }, { 2, 3 } } },
        { "nothing selected",    juce::KeyPress (juce::KeyPress::deleteKey),    false, false, { { 0, 0 }, { 2, 3 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        filter->state.removeChild (filter->state.getChildWithName (ModelIds::SIDECHAINCONNECTIONS), nullptr);
        filter->addSidechainConnection (0, 0);
        filter->addSidechainConnection (2, 3);

        auto editor = makeEditor();
        // Wire { 0, 0 } runs level at a height of 10, while the middle of { 2, 3 } is near 222,
        // 78, so this click can select only the second wire. The other point touches neither and
        // leaves the selection at -1.
        const auto click = c.select ? alongWire (*editor, { 2, 3 }, 0.5f) : juce::Point<int> (225, 125);
        editor->mouseDown (eventOn (*editor, click, click));
        editor->mouseUp (eventOn (*editor, click, click, {}));
        EXPECT_EQ (editor->getSelectedConnection(), c.select ? 1 : -1);

        EXPECT_EQ (editor->keyPressed (c.key), c.used);
        EXPECT_EQ (wiresOf (*filter), c.expected);
    }
}

TEST_F (SidechainEditorTest, AWireToAMissingInputIsNeitherDrawnNorSelectable)
{
    // The plug-in has four inputs, so 7 does not exist. This wire is added first to give the good
    // one index 1: findConnectionAt() must return the place in the stored list, not among the
    // drawn wires.
    filter->addSidechainConnection (1, 7);
    filter->addSidechainConnection (0, 1);
    auto editor = makeEditor();

    EXPECT_EQ (editor->getConnectionLine ({ 1, 7 }), juce::Line<float>());
    EXPECT_EQ (editor->findConnectionAt (alongWire (*editor, { 0, 1 }, 0.5f).toFloat()), 1);

    // Only the second wire is drawn: white in the middle of its line, nothing where a
    // line from source 2 would run.
    const auto shot = paintComponent (*editor, schemeColours.containerBackground);
    const auto middle = alongWire (*editor, { 0, 1 }, 0.5f);
    // The margin of 0.2 asks for a clear difference without tying the test to an exact colour,
    // since the line's edges are blended.
    EXPECT_GT (shot.getPixelAt (middle.x, middle.y).getPerceivedBrightness(),
               schemeColours.containerBackground.getPerceivedBrightness() + 0.2f);

    // The selected wire is outlined in red.
    editor->mouseDown (eventOn (*editor, middle, middle));
    const auto selected = paintComponent (*editor, schemeColours.containerBackground);
    int reddish = 0;

    // A column of 11 pixels is scanned across the wire at its middle. One near match is enough,
    // because the exact row of the outline depends on the slope and on blending.
    for (int y = middle.y - 5; y <= middle.y + 5; ++y)
        if (coloursMatch (selected.getPixelAt (middle.x, y), schemeColours.red, 60))
            ++reddish;

    EXPECT_GT (reddish, 0);
}

TEST_F (SidechainEditorTest, ManyInputsScrollAndTheWiresFollow)
{
    // The names are replaced before the editor is made, so its lists are built with ten inputs: 10
    // * 25 = 250 pixels of rows in a viewport 130 high.
    filter->inputNames.clear();

    for (int i = 0; i < 10; ++i)
        filter->inputNames.add ("In " + juce::String (i + 1));

    filter->addSidechainConnection (0, 9);
    auto editor = makeEditor();

    EXPECT_EQ (editor->getInputs().getComps().size(), 10);
    EXPECT_GT (editor->getInputs().getHeight(), editor->getInputViewport().getHeight());
    EXPECT_TRUE (editor->getInputViewport().getVerticalScrollBar().isVisible());
    EXPECT_FALSE (editor->getInputViewport().getHorizontalScrollBar().isVisible());

    const auto before = editor->getConnectionLine ({ 0, 9 });
    // The rows can scroll by 250 - 130 = 120, so all 60 pixels take effect. The end goes from 235
    // to 175, still below the visible part: the line follows the connector and is not held to the
    // viewport's edge.
    editor->getInputViewport().setViewPosition (0, 60);
    const auto after = editor->getConnectionLine ({ 0, 9 });
    EXPECT_FLOAT_EQ (after.getEndY(), before.getEndY() - 60.0f);
}

TEST_F (SidechainEditorTest, TheEditorOpensInACallOutPointingAtTheButton)
{
    juce::Component button;
    button.setBounds (40, 50, 30, 20);

    showSidechainEditor (*filter, button);

    // The fixture's responder receives the call-out's content and keeps it, so the test can look
    // at the editor directly.
    ASSERT_EQ (responder.callOutContents.size(), 1u);
    auto* editor = dynamic_cast<EditorComp*> (responder.callOutContents.front().get());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 450);
    EXPECT_EQ (editor->getHeight(), 130);
    EXPECT_EQ (editor->filter.get(), filter);
    // The area is passed in screen coordinates, not relative to a parent of the button.
    EXPECT_EQ (responder.callOutAreas.front(), button.getScreenBounds());
}

TEST_F (SidechainEditorTest, TheTooltipNamesWhatTheMouseIsOver)
{
    filter->addSidechainConnection (1, 2);
    auto editor = makeEditor();
    FakeMousePointer mouse;

    // The editor speaks only over a wire; the connectors have their own text.
    mouse.position = editor->localPointToGlobal (alongWire (*editor, { 1, 2 }, 0.5f)).toFloat();
    EXPECT_EQ (editor->getTooltip(), "Click and drag the ends of this connector to move/disconnect it");

    mouse.position = editor->localPointToGlobal (juce::Point<int> (225, 125)).toFloat();
    EXPECT_TRUE (editor->getTooltip().isEmpty());

    // The pointer is still over empty space here, so a connector's text does not depend on where
    // the mouse is.
    EXPECT_EQ (editor->getInputs().getComps()[0]->getTooltip(), "Drag this onto another I/O connector to create a connection");
}

TEST_F (SidechainEditorTest, AnEditorWhoseEditGoesLetsGoOfThePluginAndDoesNothingMore)
{
    filter->addSidechainConnection (1, 2);
    auto editor = makeEditor();
    // Without this the checks for empty lists below would also pass on an editor that never had
    // connectors.
    ASSERT_FALSE (editor->getSources().getComps().isEmpty());

    // The editor's reference alone would keep the plug-in past its edit: it lets go
    // while the edit is still whole.
    const Selectable* plugin = filter;
    filter = nullptr;
    tracks.clear();
    edit.reset();

    EXPECT_EQ (editor->filter, nullptr);
    EXPECT_FALSE (Selectable::isAlive (plugin));
    EXPECT_TRUE (editor->getSources().getComps().isEmpty());
    EXPECT_TRUE (editor->getInputs().getComps().isEmpty());

    // Keys, drags, painting and layout find nothing to act on.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    dragEditor (*editor, { 200, 40 }, { 300, 60 });
    editor->rebuildLists();
    // The size has to differ from 450 by 130, because JUCE lays a component out again only when
    // its size changes.
    editor->setSize (460, 140);
    juce::Image image (juce::Image::ARGB, 460, 140, true);
    juce::Graphics g (image);
    editor->paintEntireComponent (g, false);
    EXPECT_EQ (editor->findConnectionAt ({ 225.0f, 60.0f }), -1);
}
