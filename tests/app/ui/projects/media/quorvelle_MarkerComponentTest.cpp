// The markers of a media preview against a real edit and project: the marker maker
// dropped on the waveform adds a loop point to an audio clip (undoable) or a marked point
// to a project item (at most 16); points dragged left or right move, dragged far above or
// below vanish and are deleted on release; a read-only project says so in a bubble and
// changes nothing; and how each kind of marker is drawn.

#include "../../propertypanels/clips/quorvelle_ClipPanelTestSupport.h"
#include "../../edit/trackitems/quorvelle_AudioStripTestSupport.h"

#include <ui/ColourScheme.h>
#include <ui/projects/media/MarkerComponent.h>
#include <ui/projects/media/MediaPreviewComponent.h>

#include <quorvelle_engine/model/clips/quorvelle_AudioClipServices.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class PreviewMarkerTest  : public ClipPanelTest
    {
    protected:
        void SetUp() override
        {
            ClipPanelTest::SetUp();
            auto* pm = ProjectManager::getInstance();
            pm->loadList();
            project = createListedProject (*pm, temp.folder, "Songs");
            ASSERT_NE (project, nullptr);
            file = writeSine (project->getProjectFolder().getChildFile ("take.wav"), { 0.5f }, 4.0);
            item = project->createNewItem (file, "wave", "take", {}, 0, false);
            ASSERT_NE (item, nullptr);
            clip = addClip<WaveAudioClip> (*tracks[0], "wave", 2.0, 4.0);
            ASSERT_NE (clip, nullptr);
            clip->sourceId = item->getID();
            clip->updateSourceReference();
            edit->getUndoManager().clearUndoHistory();
        }

        void TearDown() override
        {
            item = nullptr;
            project = nullptr;

            if (auto* pm = ProjectManager::getInstance())
                pm->loadList();

            ClipPanelTest::TearDown();
        }

        /** A preview 430 wide: its overlay is 400 pixels from x = 2 over the 4-second file
            (100 pixels a second), the maker at x 412.
        */
        std::unique_ptr<MediaPreviewComponent> makePreview (bool forClip)
        {
            auto p = forClip ? std::make_unique<MediaPreviewComponent> (*clip, selectionOf ({ clip }))
                             : std::make_unique<MediaPreviewComponent> (item, selectionOf ({ item.get() }));
            p->setBounds (0, 0, 430, 100);
            EXPECT_NE (p->overlay, nullptr);
            EXPECT_EQ (p->overlay->getBounds(), juce::Rectangle<int> (2, 2, 400, 96));
            return p;
        }

        /** The stored positions in seconds: the clip's loop points or the item's marks. */
        juce::Array<double> positions (bool forClip) const
        {
            if (! forClip)
                return item->getMarkedPoints();

            juce::Array<double> list;

            for (int i = 0; i < clip->loopInfo.getNumLoopPoints(); ++i)
                list.add ((double) clip->loopInfo.getLoopPoint (i).value / 44100.0);

            return list;
        }

        void store (bool forClip, std::initializer_list<double> seconds, int type = 0)
        {
            if (! forClip)
            {
                setMarkedPoints (*item, juce::Array<double> (seconds));
                return;
            }

            LoopInfo info (clip->loopInfo);
            info.getState().removeChild (info.getState().getChildWithName (ModelIds::LOOPPOINTS), nullptr);

            for (auto s : seconds)
                info.addLoopPoint ((juce::int64) (s * 44100.0 + 0.5), type);

            clip->setLoopInfo (info);
            edit->getUndoManager().clearUndoHistory();
        }

        struct Gesture
        {
            bool deletePendingBeforeRelease = false;
            bool markerStillThere = false;
        };

        /** A press at the middle of the marker's top edge, a drag in two steps by the
            offset, and the release; the events in the marker's coordinates of the moment,
            as a marker that moves under the pointer gets them.
        */
        static Gesture drag (MarkerComponent& m, juce::Point<int> by)
        {
            juce::Component::SafePointer<MarkerComponent> marker (&m);
            auto* parent = m.getParentComponent();
            const auto down = juce::Point<int> (m.getBounds().getCentreX(), m.getY()).toFloat();

            auto event = [&] (juce::Point<float> inParent)
            {
                const auto origin = marker->getPosition().toFloat();
                return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), inParent - origin,
                                         juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, marker, marker,
                                         juce::Time::getCurrentTime(), down - origin, juce::Time::getCurrentTime(), 1,
                                         inParent != down);
            };

            m.mouseDown (event (down));
            const auto to = down + by.toFloat();
            m.mouseDrag (event (down + by.toFloat() / 2.0f));
            m.mouseDrag (event (to));

            Gesture g;
            g.deletePendingBeforeRelease = m.isDeletePending();
            m.mouseUp (event (to));
            g.markerStillThere = marker != nullptr && parent != nullptr && parent->getIndexOfChildComponent (marker) >= 0;
            return g;
        }

        Project::Ptr project;
        ProjectItem::Ptr item;
        juce::File file;
        WaveAudioClip* clip = nullptr;
    };
}

TEST_F (PreviewMarkerTest, TheMakerDroppedOnTheWaveAddsAPointThereAndGoesBackHome)
{
    for (bool forClip : { true, false })
    {
        SCOPED_TRACE (forClip ? "clip" : "item");
        auto preview = makePreview (forClip);
        ASSERT_NE (preview->markerMaker, nullptr);
        auto& maker = *preview->markerMaker;
        EXPECT_TRUE (maker.isVisible());
        EXPECT_EQ (maker.getBounds(), juce::Rectangle<int> (412, 6, 14, 18));
        EXPECT_TRUE (preview->markers.isEmpty());

        struct Case { const char* what; juce::Point<int> by; std::vector<double> expected; };
        const Case cases[] = {
            // The maker's middle (x 419) dropped at x 152: 1.5 s into the file.
            { "onto the wave",                  { -267, 40 },  { 1.5 } },
            { "past the wave's left end",       { -500, 0 },   { 1.5, 0.0 } },
            { "three across, ten down: no drag", { -3, 10 },   { 1.5, 0.0 } },
            { "dropped far below",              { -167, 75 },  { 1.5, 0.0 } },
            { "dropped far above",              { -167, -35 }, { 1.5, 0.0 } },
            { "right of the wave: its end",     { -12, 0 },    { 1.5, 0.0, 4.0 } },
        };

        for (auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto g = drag (maker, c.by);
            EXPECT_TRUE (g.markerStillThere);
            EXPECT_EQ (positions (forClip), juce::Array<double> (c.expected.data(), (int) c.expected.size()));

            // A marker for each point, its middle over the point's time on the waveform.
            ASSERT_EQ (preview->markers.size(), (int) c.expected.size());

            for (int i = 0; i < preview->markers.size(); ++i)
            {
                auto* m = preview->markers[i];
                EXPECT_EQ (m->index, i);
                EXPECT_TRUE (m->isVisible());
                EXPECT_EQ (m->getParentComponent(), preview.get());
                EXPECT_EQ (m->getBounds(), juce::Rectangle<int> ((int) (2 + 100 * c.expected[(size_t) i] - 7), 1, 14, 18));
            }

            // A maker dropped far off adds nothing; it is back at the next placing.
            if (g.deletePendingBeforeRelease)
                preview->updateMarkers();

            EXPECT_EQ (maker.getBounds(), juce::Rectangle<int> (412, 6, 14, 18));
            EXPECT_FALSE (maker.isDeletePending());
        }

        // A clip's new points are its own (type 0); each drop is a step of the undo
        // history of its own.
        if (forClip)
        {
            EXPECT_EQ (clip->loopInfo.getLoopPoint (0).type, 0);
            edit->getUndoManager().undo();
            preview->updateMarkers();
            EXPECT_EQ (positions (true), juce::Array<double> ({ 1.5, 0.0 }));
            EXPECT_EQ (preview->markers.size(), 2);
        }
    }
}

TEST_F (PreviewMarkerTest, APointDraggedAcrossMovesAndFarAboveOrBelowIsDeletedOnRelease)
{
    struct Case
    {
        const char* what;
        juce::Point<int> by;
        bool pending;
        std::vector<double> expected;
    };

    // Points at 1 s and 3 s; the first dragged.
    const Case cases[] = {
        { "half a second on",                 { 50, 0 },    false, { 1.5, 3.0 } },
        { "past the other one",               { 250, 5 },   false, { 3.5, 3.0 } },
        { "before the start",                 { -200, 0 },  false, { 0.0, 3.0 } },
        { "29 above stays",                   { 0, -29 },   false, { 1.0, 3.0 } },
        { "35 above goes",                    { 30, -35 },  true,  { 3.0 } },
        { "75 below goes",                    { 0, 75 },    true,  { 3.0 } },
        { "69 below stays",                   { 0, 69 },    false, { 1.0, 3.0 } },
        { "three across, ten down: no drag",  { 3, 10 },    false, { 1.0, 3.0 } },
    };

    for (bool forClip : { true, false })
    {
        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (forClip ? "clip: " : "item: ") + c.what);
            store (forClip, { 1.0, 3.0 }, 1);
            auto preview = makePreview (forClip);
            ASSERT_EQ (preview->markers.size(), 2);
            EXPECT_EQ (preview->markers[0]->typeOne, forClip);
            edit->getUndoManager().beginNewTransaction();

            EXPECT_EQ (drag (*preview->markers[0], c.by).deletePendingBeforeRelease, c.pending);

            const auto now = positions (forClip);
            ASSERT_EQ (now.size(), (int) c.expected.size()) << now.size();

            for (int i = 0; i < now.size(); ++i)
                EXPECT_NEAR (now[i], c.expected[(size_t) i], 1.0e-4) << i;

            ASSERT_EQ (preview->markers.size(), (int) c.expected.size());
            EXPECT_NEAR (preview->markers[0]->getBounds().getCentreX(), 2 + 100 * c.expected[0], 1.0);

            if (! forClip)
                continue;

            // A moved point is the user's own; one only pressed keeps being a detected
            // beat. Undo puts the clip's points back.
            const bool moved = c.expected != std::vector<double> { 1.0, 3.0 };
            const bool dragged = std::abs (c.by.x) >= 4 || std::abs (c.by.y) > 10;
            EXPECT_EQ (clip->loopInfo.getLoopPoint (0).type, dragged && ! c.pending ? 0 : 1);

            if (moved)
            {
                edit->getUndoManager().undo();
                EXPECT_EQ (positions (true), juce::Array<double> ({ 1.0, 3.0 }));
                EXPECT_EQ (clip->loopInfo.getLoopPoint (0).type, 1);
            }
        }
    }

    // Deleting a clip's last point leaves no LOOPPOINTS child.
    store (true, { 2.0 });
    auto preview = makePreview (true);
    ASSERT_EQ (preview->markers.size(), 1);
    EXPECT_FALSE (drag (*preview->markers[0], { 0, -40 }).markerStillThere);
    EXPECT_FALSE (clip->loopInfo.getState().getChildWithName (ModelIds::LOOPPOINTS).isValid());
    EXPECT_TRUE (preview->markers.isEmpty());
}

TEST_F (PreviewMarkerTest, AnItemTakesAtMostSixteenMarkedPointsAndDeletingOneThatIsNotDoesNothing)
{
    auto preview = makePreview (false);

    for (int i = 0; i < 20; ++i)
        preview->addMarker (2 + 10 * i);

    const auto points = item->getMarkedPoints();
    ASSERT_EQ (points.size(), MediaPreviewComponent::maxItemMarkers);
    EXPECT_DOUBLE_EQ (points.getLast(), 1.5);
    EXPECT_EQ (preview->markers.size(), 16);

    for (int index : { -1, 16, 99 })
        preview->deleteMarker (index);

    EXPECT_EQ (item->getMarkedPoints(), points);

    preview->deleteMarker (0);
    EXPECT_EQ (item->getMarkedPoints().size(), 15);
    EXPECT_DOUBLE_EQ (item->getMarkedPoints()[0], 0.1);
    EXPECT_EQ (preview->markers.size(), 15);
}

TEST_F (PreviewMarkerTest, InAReadOnlyProjectADragOnlySaysSo)
{
    // A project file whose item index claims more entries than it holds is opened
    // read-only (writing it would lose them); its one item "a" plays a.wav.
    const auto folder = temp.folder.getChildFile ("Locked");
    ASSERT_TRUE (folder.createDirectory());
    writeSine (folder.getChildFile ("a.wav"), { 0.5f }, 4.0);
    juce::MemoryOutputStream bytes;
    const int projectId = 4711;
    bytes.write ("QP01", 4);
    bytes.writeInt (projectId); bytes.writeInt (42); bytes.writeInt (54); bytes.writeInt (0);

    for (auto* s : { "a", "wave", "", "a.wav" })
        bytes.write (s, std::strlen (s) + 1);

    bytes.writeDouble (4.0);
    bytes.writeInt (99); bytes.writeInt (7); bytes.writeInt (20);
    bytes.writeInt (0);
    const auto projectFile = folder.getChildFile ("Locked.quorvelle");
    ASSERT_TRUE (projectFile.replaceWithData (bytes.getData(), bytes.getDataSize()));

    auto* pm = ProjectManager::getInstance();
    auto locked = pm->loadProject (projectFile, false, pm->getListRoot(), -1);
    ASSERT_NE (locked, nullptr);
    ASSERT_TRUE (locked->isReadOnly());
    auto lockedItem = locked->getProjectItemForID (ProjectItemID (projectId, 7));
    ASSERT_NE (lockedItem, nullptr);
    ASSERT_EQ (lockedItem->getSourceFile(), folder.getChildFile ("a.wav"));

    // Its clip has a loop point and loop markers; the item's preview and the clip's.
    clip->sourceId = lockedItem->getID();
    clip->updateSourceReference();
    store (true, { 1.0 });
    clip->loopInfo.setInt64 (ModelIds::inMarker, 44100);
    clip->loopInfo.setInt64 (ModelIds::outMarker, 3 * 44100);
    edit->getUndoManager().clearUndoHistory();
    const auto before = clip->loopInfo.getState().createCopy();

    MediaPreviewComponent itemPreview (lockedItem, selectionOf ({ lockedItem.get() }));
    MediaPreviewComponent clipPreview (*clip, selectionOf ({ clip }));

    for (auto* p : { &itemPreview, &clipPreview })
    {
        p->setBounds (0, 0, 430, 100);
        ASSERT_NE (p->overlay, nullptr);
        EXPECT_FALSE (p->markerMaker->isVisible()) << "no maker in a read-only project";
    }

    const juce::String refusal ("Can't change the markers in a read-only project");

    // Bubbles arrive in the order they were asked for: once a later one is there, those
    // of the drag are too.
    auto bubblesOf = [&] (const std::function<void()>& gesture)
    {
        responder.bubbles.clear();
        gesture();
        BubbleController::showBubbleMessage ("settled", &clipPreview);
        EXPECT_TRUE (bubbleShown ("settled"));
        std::vector<TestResponder::ShownBubble> shown (responder.bubbles.begin(), responder.bubbles.end() - 1);
        return shown;
    };

    // The project's load said it is read-only; that bubble is not the drags'.
    bubblesOf ([] {});

    for (auto* m : { clipPreview.markers[0], clipPreview.inMarker.get(), clipPreview.outMarker.get() })
    {
        ASSERT_NE (m, nullptr);
        const auto shown = bubblesOf ([&] { EXPECT_TRUE (drag (*m, { 60, 0 }).markerStillThere); });
        ASSERT_FALSE (shown.empty());

        for (auto& b : shown)
        {
            EXPECT_EQ (b.text, refusal);
            EXPECT_EQ (b.target, m);
        }

        EXPECT_FALSE (m->isBeingDragged());
    }

    // (The clip reads the new file's tempo into its loop info meanwhile; its points and
    // loop markers stay.)
    const auto now = clip->loopInfo.getState();
    EXPECT_TRUE (now.getChildWithName (ModelIds::LOOPPOINTS).isEquivalentTo (before.getChildWithName (ModelIds::LOOPPOINTS)));
    EXPECT_EQ (clip->loopInfo.getInMarker(), 44100);
    EXPECT_EQ (clip->loopInfo.getOutMarker(), 3 * 44100);

    // A press that does not become a drag says nothing.
    EXPECT_TRUE (bubblesOf ([&] { drag (*clipPreview.markers[0], { 2, 0 }); }).empty());

    pm->loadList();
}

TEST_F (PreviewMarkerTest, EachKindOfMarkerIsDrawnInItsOwnColourAndAPendingDeletionNotAtAll)
{
    store (true, { 1.0 }, 1);
    LoopInfo info (clip->loopInfo);
    info.addLoopPoint (2 * 44100, 0);
    clip->setLoopInfo (info);
    setMarkedPoints (*item, { 1.0 });

    auto clipPreview = makePreview (true);
    auto itemPreview = makePreview (false);
    ASSERT_EQ (clipPreview->markers.size(), 2);
    ASSERT_EQ (itemPreview->markers.size(), 1);

    const auto over = juce::Colours::black;
    auto centreOf = [&] (MarkerComponent& m)
    {
        // The middle of its upper half, inside the outline.
        return paintComponent (m, over).getPixelAt (7, 5);
    };

    struct Case { const char* what; MarkerComponent* marker; juce::Colour fill; };
    const Case cases[] = {
        { "a detected beat",        clipPreview->markers[0],        MarkerComponent::getFillColour (true, true, false) },
        { "a clip's own point",     clipPreview->markers[1],        MarkerComponent::getFillColour (true, false, false) },
        { "an item's marked point", itemPreview->markers[0],        MarkerComponent::getFillColour (false, false, false) },
        { "the clip's maker",       clipPreview->markerMaker.get(), MarkerComponent::getFillColour (true, false, false) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_COLOUR_NEAR (centreOf (*c.marker), over.overlaidWith (c.fill));

        // The outline is black: its top edge is darker than the fill over white.
        const auto overWhite = paintComponent (*c.marker, juce::Colours::white);
        EXPECT_LT (overWhite.getPixelAt (7, 1).getBrightness(), overWhite.getPixelAt (7, 5).getBrightness() - 0.2f);
    }

    // Three kinds, each brighter under the pointer, in both schemes.
    for (bool light : { false, true })
    {
        instances().setLightColourScheme (light);
        juce::Array<juce::Colour> seen;

        for (bool clipMarker : { true, false })
            for (bool beat : { true, false })
                for (bool hover : { false, true })
                    seen.addIfNotAlreadyThere (MarkerComponent::getFillColour (clipMarker, beat && clipMarker, hover));

        EXPECT_EQ (seen.size(), 6) << light;
        EXPECT_EQ (MarkerComponent::getFillColour (false, false, false), schemeColours.warning.withAlpha ((juce::uint8) 0x66));
        EXPECT_GT (MarkerComponent::getFillColour (true, true, true).getAlpha(), MarkerComponent::getFillColour (true, true, false).getAlpha());
    }

    instances().setLightColourScheme (false);

    // An item's marker is a triangle: below its tip's sides nothing is drawn.
    EXPECT_EQ (paintComponent (*itemPreview->markers[0], over).getPixelAt (2, 14), over);
    EXPECT_NE (paintComponent (*clipPreview->markers[1], over).getPixelAt (2, 7), over) << "a clip's marker is square above its tip";

    // The in and out markers are bars of the warning colour.
    auto bar = paintComponent (*clipPreview->inMarker, over);
    EXPECT_COLOUR_NEAR (bar.getPixelAt (2, 40), schemeColours.warning);
    EXPECT_COLOUR_NEAR (bar.getPixelAt (0, 40), over.overlaidWith (schemeColours.warning.withAlpha ((juce::uint8) 0x7f)));

    // Dragged far away a marker draws nothing.
    clipPreview->markers[1]->deletePending = true;
    EXPECT_EQ (centreOf (*clipPreview->markers[1]), over);
}

TEST_F (PreviewMarkerTest, TheClipsBeatsAreDrawnBetweenItsInAndOutMarkers)
{
    clip->loopInfo.setInt64 (ModelIds::inMarker, 44100);
    clip->loopInfo.setInt64 (ModelIds::outMarker, 3 * 44100);
    clip->loopInfo.setDouble (ModelIds::numBeats, 4.0);
    auto preview = makePreview (true);
    ASSERT_EQ (preview->inMarker->getX(), 100);
    ASSERT_EQ (preview->outMarker->getX(), 300);

    // Lines at 100.5, 150.5, 200.5 and 250.5; none between them.
    juce::Image image (juce::Image::ARGB, preview->getWidth(), preview->getHeight(), true);
    {
        juce::Graphics g (image);
        preview->paint (g);
    }

    const auto line = image.getPixelAt (150, 10), gap = image.getPixelAt (175, 10);
    EXPECT_FALSE (coloursMatch (line, gap, 8)) << describe (line) << " " << describe (gap);

    for (int x : { 150, 200, 250 })
        EXPECT_COLOUR_NEAR (image.getPixelAt (x, 10), line) << x;

    for (int x : { 125, 225, 275, 350, 50 })
        EXPECT_COLOUR_NEAR (image.getPixelAt (x, 10), gap) << "no line at " << x;
}
