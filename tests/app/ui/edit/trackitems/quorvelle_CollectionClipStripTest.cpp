// Collection clip strips: member bars on the rows of a folder's sub-tracks (muted members
// faint, members far left cut at the strip), the group label and dragging off folders.
#include "quorvelle_TrackItemTestSupport.h"

#include <ui/edit/trackitems/CollectionClipStrip.h>

#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

class CollectionClipStripTest  : public TrackItemTest
{
protected:
    /** Three audio tracks moved into a folder track. */
    void makeFolder()
    {
        makeEdit (3, 1200, 600);
        auto tracks = audioTracks();
        folder = edit->insertNewFolderTrack (Track::getSiblingInsertPosition (*tracks[2]), nullptr, false);
        ASSERT_NE (folder, nullptr);

        for (auto* t : tracks)
            edit->moveTrack (t, TrackPlacement (folder->itemID, {}));

        subTracks = folder->findAllAudioSubTracks (true);
        ASSERT_EQ (subTracks.size(), 3);
    }

    CollectionClipStrip* folderStrip()
    {
        edit->getViewState().setVisibleTimeRange (false, 0.0, 20.0);
        list->resized();
        auto& lane = laneOf (*folder);
        lane.updateClipPositions (true);

        for (auto* c : lane.getChildren())
            if (auto* s = dynamic_cast<CollectionClipStrip*> (c))
                return s;

        return nullptr;
    }

    juce::Image paint (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, false);
        return image;
    }

    FolderTrack* folder = nullptr;
    juce::Array<AudioTrack*> subTracks;
};

TEST_F (CollectionClipStripTest, MembersAreBarsOnTheRowsOfTheirSubTracks)
{
    makeFolder();
    auto* first = addClip (*subTracks[0], 2.0, 6.0);
    auto* second = addClip (*subTracks[1], 4.0, 8.0);
    auto* muted = addClip (*subTracks[2], 3.0, 5.0);
    muted->setMuted (true);

    auto* strip = folderStrip();
    ASSERT_NE (strip, nullptr);
    ASSERT_TRUE (strip->isOnFolderTrack());
    ASSERT_EQ (strip->collectionClip->getNumClips(), 3);
    strip->setSize (strip->getWidth(), 60);

    const auto image = paint (*strip);
    const double pixelsPerSecond = strip->getWidth() / (strip->rightEdgeTime - strip->leftEdgeTime);
    const auto xOf = [&] (double t) { return juce::roundToInt ((t - strip->leftEdgeTime) * pixelsPerSecond); };

    // Rows of 20 pixels: a member on the second sub-track covers y 20 .. 40 over its time.
    struct Probe { double time; int y; const Clip* clip; };
    const Probe probes[] = {
        { 3.0, 10, first }, { 3.0, 30, nullptr }, { 5.0, 10, first }, { 5.0, 30, second },
        { 7.0, 30, second }, { 7.0, 10, nullptr }, { 4.0, 50, muted }, { 5.5, 50, nullptr },
    };

    for (auto& p : probes)
    {
        const auto pixel = image.getPixelAt (xOf (p.time), p.y);
        SCOPED_TRACE (juce::String (p.time) + " s, y " + juce::String (p.y) + ": " + pixel.toString());

        if (p.clip == nullptr)
            EXPECT_EQ (pixel.getAlpha(), 0);
        else
            EXPECT_TRUE (coloursMatch (pixel, CollectionClipStrip::getBarColour (*p.clip), 6));
    }

    // The bar colour: the label colour at 0x99; a muted member desaturated at 0x4c.
    EXPECT_EQ (CollectionClipStrip::getBarColour (*first), StripComponent::getLabelColour (first->getColour()).withAlpha ((juce::uint8) 0x99));
    const auto faint = CollectionClipStrip::getBarColour (*muted);
    EXPECT_EQ (faint.getAlpha(), 0x4c);
    EXPECT_NEAR (faint.getSaturation(), 0.1f, 0.01f);

    // A member deleted while shown is left out at the next paint.
    second->removeFromParent();
    const auto after = paint (*strip);
    EXPECT_EQ (after.getPixelAt (xOf (7.0), 30).getAlpha(), 0);
    EXPECT_GT (after.getPixelAt (xOf (3.0), 10).getAlpha(), 0);

    // On a folder the overlay drags only in time.
    strip->createOverlay();
    auto* buttons = dynamic_cast<StripComponentButtons*> (strip->getOverlayComponent());
    ASSERT_NE (buttons, nullptr);
    EXPECT_TRUE (buttons->dragsHorizontally);
    EXPECT_FALSE (buttons->dragsVertically);
    EXPECT_TRUE (strip->getTooltip().endsWith ("$collectionclip$"));
}

TEST_F (CollectionClipStripTest, AGroupInsideTheFolderIsOneBarOverTheGroupsWholeSpan)
{
    makeFolder();
    auto* a = addClip (*subTracks[0], 2.0, 3.0);
    auto* b = addClip (*subTracks[0], 5.0, 6.0);
    auto* loose = addClip (*subTracks[1], 4.0, 8.0);
    const auto groupId = edit->createNewItemID();
    a->groupId = groupId;
    b->groupId = groupId;
    ASSERT_NE (a->getGroupClip(), nullptr);
    ASSERT_EQ (a->getGroupClip(), b->getGroupClip());

    auto* strip = folderStrip();
    ASSERT_NE (strip, nullptr);
    strip->setSize (strip->getWidth(), 60);
    const auto image = paint (*strip);
    const double pixelsPerSecond = strip->getWidth() / (strip->rightEdgeTime - strip->leftEdgeTime);
    const auto xOf = [&] (double t) { return juce::roundToInt ((t - strip->leftEdgeTime) * pixelsPerSecond); };

    // The group's bar runs from its first member's start to its last member's end, gap
    // included, and is drawn once: a second fill would show as a stronger alpha.
    struct Probe { double time; int y; const Clip* clip; };
    const Probe probes[] = {
        { 2.5, 10, a }, { 4.0, 10, a }, { 5.5, 10, a },
        { 1.5, 10, nullptr }, { 6.5, 10, nullptr },
        { 4.5, 30, loose }, { 3.0, 30, nullptr }, { 4.5, 50, nullptr },
    };

    for (auto& p : probes)
    {
        const auto pixel = image.getPixelAt (xOf (p.time), p.y);
        SCOPED_TRACE (juce::String (p.time) + " s, y " + juce::String (p.y) + ": " + pixel.toString());

        if (p.clip == nullptr)
            EXPECT_EQ (pixel.getAlpha(), 0);
        else
            EXPECT_TRUE (coloursMatch (pixel, CollectionClipStrip::getBarColour (*p.clip), 6));
    }

    // A group whose members have all gone is not drawn.
    a->removeFromParent();
    b->removeFromParent();
    const auto after = paint (*strip);
    EXPECT_EQ (after.getPixelAt (xOf (4.0), 10).getAlpha(), 0);
    EXPECT_GT (after.getPixelAt (xOf (4.5), 30).getAlpha(), 0);
}

TEST_F (CollectionClipStripTest, OffAFolderTheStripShowsOnlyItsGroupLabelAndDragsBetweenTracks)
{
    makeEdit (2, 1200, 600);
    auto* track = audioTracks()[0];
    auto* a = addClip (*track, 2.0, 4.0);
    auto* b = addClip (*track, 5.0, 7.0);

    juce::ReferenceCountedObjectPtr<CollectionClip> cc (new CollectionClip (*track));
    cc->addClip (a);
    cc->addClip (b);
    cc->updateSpan();

    auto stripOwner = std::make_unique<CollectionClipStrip> (*cc, *selection);
    auto& strip = *stripOwner;
    EXPECT_FALSE (strip.isOnFolderTrack());
    EXPECT_EQ (strip.getLabelText(), "Group (2 clips)");

    juce::Component parent;
    parent.setSize (600, 80);
    parent.addAndMakeVisible (strip);
    strip.setBounds (0, 0, 600, 60);
    strip.leftEdgeTime = 2.0;
    strip.rightEdgeTime = 7.0;

    // Only the label's box is drawn, near the left, in the first clip's label colour.
    const auto image = paint (strip);
    const auto label = StripComponent::getLabelColour (a->getColour()).withAlpha ((juce::uint8) 0xf3);
    int inLabelColour = 0, elsewhere = 0;

    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 600; ++x)
        {
            const auto c = image.getPixelAt (x, y);

            if (c.getAlpha() > 0 && x >= 200)
                ++elsewhere;

            if (x < 200 && coloursMatch (c, label, 12))
                ++inLabelColour;
        }

    EXPECT_GT (inLabelColour, 100);
    EXPECT_EQ (elsewhere, 0);

    strip.createOverlay();
    auto* buttons = dynamic_cast<StripComponentButtons*> (strip.getOverlayComponent());
    ASSERT_NE (buttons, nullptr);
    EXPECT_TRUE (buttons->dragsVertically);
    stripOwner.reset();
}
