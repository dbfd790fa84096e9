// Marker strips (text, sync toggle, flag bar and handles) and the key-change and
// time-signature items of the tempo track (text, colours, the beat drag with undo).
#include "quorvelle_TrackItemTestSupport.h"

#include <ui/edit/trackitems/MarkerStrip.h>
#include <ui/edit/trackitems/PitchAndTimeSigStrips.h>

#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
namespace Types = StripDraggerButtonTypes;

namespace
{
    /** The rows of the image holding a pixel that differs from the background. */
    juce::Range<int> inkRows (const juce::Image& image, juce::Colour background, juce::Rectangle<int> area)
    {
        int first = -1, last = -1;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! coloursMatch (image.getPixelAt (x, y), background, 40))
                {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }

        return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
    }

    /** The perceived brightness, as the colour scheme defines it. */
    float brightness (juce::Colour c)
    {
        return std::sqrt (0.241f * c.getFloatRed() * c.getFloatRed() + 0.691f * c.getFloatGreen() * c.getFloatGreen()
                           + 0.068f * c.getFloatBlue() * c.getFloatBlue());
    }
}

class SettingStripTest  : public TrackItemTest
{
protected:
    MarkerClip* addMarker (double start, double end)
    {
        auto* track = edit->getMarkerTrack (Track::markerTrack);

        if (track == nullptr)
            for (int type : { Track::barsBeatsMarkerTrack, Track::timecodeMarkerTrack })
                if ((track = edit->getMarkerTrack (type)) != nullptr)
                    break;

        EXPECT_NE (track, nullptr);
        return track != nullptr ? dynamic_cast<MarkerClip*> (insertNewClip (*track, { start, end }, TrackItem::Type::marker, nullptr))
                                : nullptr;
    }

    MarkerStrip* markerStripOf (MarkerClip* m)
    {
        return dynamic_cast<MarkerStrip*> (TrackItemComponent::createComponentFor (TrackItemComponentManager::getInstance(),
                                                                                   m, *selection, true));
    }

    /** A strip component of the given size inside a holder of the given width. */
    void place (juce::Component& holder, juce::Component& c, juce::Rectangle<int> bounds)
    {
        holder.setSize (juce::jmax (bounds.getRight(), 400), juce::jmax (bounds.getBottom(), 100));
        holder.addAndMakeVisible (c);
        c.setBounds (bounds);
    }
};

//==============================================================================
TEST_F (SettingStripTest, AMarkerGetsAMarkerStripWithItsToggleWhichShowsOnlyWhenTheStripIsWiderThan40)
{
    makeEdit (1);
    auto* marker = addMarker (2.0, 4.0);
    ASSERT_NE (marker, nullptr);

    auto* strip = markerStripOf (marker);
    ASSERT_NE (strip, nullptr);
    EXPECT_EQ (strip->getToggleSyncButton().getParentComponent(), strip);
    EXPECT_FALSE (strip->getToggleSyncButton().getWantsKeyboardFocus());

    juce::Component holder;
    place (holder, *strip, { 10, 0, 40, 60 });
    EXPECT_FALSE (strip->getToggleSyncButton().isVisible());
    EXPECT_EQ (strip->getTextX(), 4);

    strip->setSize (41, 60);
    EXPECT_TRUE (strip->getToggleSyncButton().isVisible());
    EXPECT_EQ (strip->getToggleSyncButton().getBounds(), juce::Rectangle<int> (4, 20, 15, 15));
    EXPECT_EQ (strip->getTextX(), 23);

    EXPECT_EQ (strip->getTooltip(), "Click to select this marker; hold down shift/command/alt to select multiple markers$markerclip");
    EXPECT_EQ (strip->getToggleSyncButton().getTooltip(), "Click to toggle this marker's type");
    holder.removeChildComponent (strip);
}

TEST_F (SettingStripTest, AMarkerUpTo48PixelsHighShowsNumberAndNameOnOneLineAndTallerPutsTheNameAtTheBottom)
{
    makeEdit (1);
    auto* marker = addMarker (2.0, 4.0);
    ASSERT_NE (marker, nullptr);
    auto* strip = markerStripOf (marker);
    ASSERT_NE (strip, nullptr);

    juce::Component holder;
    const auto bg = juce::Colour (0xff808080);

    for (int h : { 48, 49, 80 })
    {
        SCOPED_TRACE (h);
        place (holder, *strip, { 0, 0, 300, h });
        const auto image = paintComponent (*strip, bg);

        // The one-line text sits on baseline 32: its ink ends there (digits and the
        // name "Marker" have no descenders). Taller, the name's ink ends at its
        // baseline h - 4. The frame along the edges is left out of the probes.
        const auto upper = inkRows (image, bg, { 24, 2, 270, 33 });
        EXPECT_FALSE (upper.isEmpty());
        EXPECT_GE (upper.getEnd(), 31);
        EXPECT_LE (upper.getEnd(), 34);

        const auto lower = inkRows (image, bg, { 2, 35, 296, h - 37 });

        if (h <= 48)
        {
            EXPECT_TRUE (lower.isEmpty());
        }
        else
        {
            const int baseline = juce::jmax (h - 4, 11);
            EXPECT_GE (lower.getEnd(), baseline - 1);
            EXPECT_LE (lower.getEnd(), baseline + 2);
        }
    }

    holder.removeChildComponent (strip);
}

TEST_F (SettingStripTest, TheMarkerBarIsAFlagWithTwoHandlesThatHideWhileTheirEndIsScrolledOut)
{
    makeEdit (1);
    auto* marker = addMarker (2.0, 4.0);
    ASSERT_NE (marker, nullptr);
    auto* strip = markerStripOf (marker);
    ASSERT_NE (strip, nullptr);

    juce::Component holder;
    place (holder, *strip, { 20, 0, 100, 60 });
    strip->createOverlay();

    auto* bar = dynamic_cast<MarkerStripButtons*> (strip->getOverlayComponent());
    ASSERT_NE (bar, nullptr);
    EXPECT_FALSE (bar->allowsStretch);
    ASSERT_EQ (bar->getNumButtons(), 2);
    EXPECT_EQ (bar->getButtonAt (0)->type, Types::markerStart);
    EXPECT_EQ (bar->getButtonAt (1)->type, Types::markerEnd);
    EXPECT_EQ (bar->getButtonAt (0)->getTooltip(), "Moves the start");
    EXPECT_EQ (bar->getButtonAt (1)->getTooltip(), "Moves the end");

    // 100 × 18: handles as high as the bar at 2 and 100 - 18 - 10.
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (0, 0, 100, 18));
    EXPECT_EQ (bar->getButton (Types::markerStart)->getBounds(), juce::Rectangle<int> (2, 0, 18, 18));
    EXPECT_EQ (bar->getButton (Types::markerEnd)->getBounds(), juce::Rectangle<int> (72, 0, 18, 18));
    EXPECT_TRUE (bar->getButton (Types::markerStart)->isVisible());
    EXPECT_TRUE (bar->getButton (Types::markerEnd)->isVisible());

    // (The lane lays the bar out again whenever it places the strip.)
    strip->setBounds (-30, 0, 100, 60);
    EXPECT_FALSE (bar->getButton (Types::markerStart)->isVisible());
    EXPECT_TRUE (bar->getButton (Types::markerEnd)->isVisible());

    strip->setBounds (holder.getWidth() - 50, 0, 100, 60);
    EXPECT_TRUE (bar->getButton (Types::markerStart)->isVisible());
    EXPECT_FALSE (bar->getButton (Types::markerEnd)->isVisible());

    // Ten pixels wide, neither handle.
    strip->setBounds (20, 0, 10, 60);
    EXPECT_FALSE (bar->getButton (Types::markerStart)->isVisible());
    EXPECT_FALSE (bar->getButton (Types::markerEnd)->isVisible());

    // The flag: opaque red when selected, half red when not; its cut corner is clear.
    strip->setBounds (20, 0, 100, 60);
    const auto bg = juce::Colours::black;
    auto flag = paintComponent (*bar, bg);
    EXPECT_COLOUR_NEAR (flag.getPixelAt (50, 12), bg.overlaidWith (schemeColours.red.withAlpha ((juce::uint8) 0x7f)));
    EXPECT_COLOUR_NEAR (flag.getPixelAt (98, 2), bg);

    selection->select (marker, false);
    flag = paintComponent (*bar, bg);
    EXPECT_COLOUR_NEAR (flag.getPixelAt (50, 12), schemeColours.red);
    holder.removeChildComponent (strip);
}

TEST_F (SettingStripTest, TheMarkerTextIsBlackOnALightBackdropAndWhiteOnADarkOne)
{
    makeEdit (1);
    auto* marker = addMarker (2.0, 4.0);
    ASSERT_NE (marker, nullptr);

    for (bool lightScheme : { false, true })
    {
        SCOPED_TRACE (lightScheme);
        instances().setLightColourScheme (lightScheme);

        for (auto colour : { juce::Colour (0xffff0000), juce::Colour (0xff00ffff), juce::Colour (0xffffff00), juce::Colour (0xff808080) })
        {
            marker->colour = colour;
            const auto label = getPaletteColour (juce::roundToInt (colour.getHue() * 9.0f));
            const auto backdrop = schemeColours.defaultTrackColour.overlaidWith (label.withAlpha ((juce::uint8) 0x4c));
            const auto expected = brightness (backdrop) >= 0.6f ? juce::Colours::black : juce::Colours::white;
            EXPECT_EQ (MarkerStrip::getContrastColour (*marker), expected);
        }
    }

    // A white track colour makes every backdrop light: black text and icon; a black
    // one dark: white.
    const auto saved = schemeColours.defaultTrackColour;
    marker->colour = juce::Colour (0xff808080);
    schemeColours.defaultTrackColour = juce::Colours::white;
    EXPECT_EQ (MarkerStrip::getContrastColour (*marker), juce::Colours::black);
    schemeColours.defaultTrackColour = juce::Colours::black;
    EXPECT_EQ (MarkerStrip::getContrastColour (*marker), juce::Colours::white);
    schemeColours.defaultTrackColour = saved;
}

//==============================================================================
TEST_F (SettingStripTest, KeyAndTimeSignatureItemsGetTheirStripsWithTheirTooltips)
{
    makeEdit (1);
    auto& tempo = edit->getTempoSequence();
    auto& pitches = edit->getPitchSequence();
    ASSERT_GE (tempo.getNumTimeSigs(), 1);
    ASSERT_GE (pitches.getNumPitches(), 1);

    auto* manager = TrackItemComponentManager::getInstance();
    auto* firstSig = dynamic_cast<TimeSigStrip*> (TrackItemComponent::createComponentFor (manager, tempo.getTimeSig (0), *selection, true));
    auto* firstKey = dynamic_cast<PitchSettingStrip*> (TrackItemComponent::createComponentFor (manager, pitches.getPitch (0), *selection, true));
    ASSERT_NE (firstSig, nullptr);
    ASSERT_NE (firstKey, nullptr);
    EXPECT_EQ (firstSig->getTooltip(), "Click to select$globaltimesignaturechange");
    EXPECT_EQ (firstKey->getTooltip(), "Click to select$globalpitchchange");

    auto sig = tempo.insertTimeSig (4.0, &edit->getUndoManager());
    auto key = pitches.insertPitch (62, 8.0);
    ASSERT_NE (sig, nullptr);
    ASSERT_NE (key, nullptr);
    tempo.flushPendingUpdates();

    auto* sigStrip = dynamic_cast<TimeSigStrip*> (TrackItemComponent::createComponentFor (manager, sig.get(), *selection, true));
    auto* keyStrip = dynamic_cast<PitchSettingStrip*> (TrackItemComponent::createComponentFor (manager, key.get(), *selection, true));
    ASSERT_NE (sigStrip, nullptr);
    ASSERT_NE (keyStrip, nullptr);
    EXPECT_EQ (sigStrip->getTooltip(), "Click and drag to change the position of this time signature$globaltimesignaturechange");
    EXPECT_EQ (keyStrip->getTooltip(), "Click and drag to change the position of this pitch-change$globalpitchchange");

    // Shown without delay, never with an overlay of their own.
    EXPECT_FALSE (sigStrip->isVisible());
    sigStrip->mouseEnter (mouseEventOn (*sigStrip, { 1.0f, 1.0f }));
    EXPECT_EQ (sigStrip->getOverlayComponent(), nullptr);
}

TEST_F (SettingStripTest, KeyNamesArePitchClassesAndPitchesOutsideTheMidiRangeShowOnlyTheLine)
{
    struct Case { int pitch; const char* text; };
    const Case cases[] = { { 60, "C" }, { 61, "C#" }, { 72, "C" }, { 71, "B" }, { 0, "C" }, { 127, "G" }, { 128, "" }, { -1, "" } };

    for (auto& c : cases)
        EXPECT_EQ (PitchSettingStrip::getKeyText (c.pitch), c.text) << c.pitch;

    makeEdit (1);
    auto* setting = edit->getPitchSequence().getPitch (0);
    auto* strip = dynamic_cast<PitchSettingStrip*> (TrackItemComponent::createComponentFor (TrackItemComponentManager::getInstance(),
                                                                                            setting, *selection, true));
    ASSERT_NE (strip, nullptr);

    juce::Component holder;
    place (holder, *strip, { 0, 0, 20, 20 });
    const auto bg = juce::Colours::black;

    setting->pitch = 61;
    auto image = paintComponent (*strip, bg);
    EXPECT_COLOUR_NEAR (image.getPixelAt (0, 10), bg.overlaidWith (schemeColours.schemeTextColour));
    EXPECT_FALSE (inkRows (image, bg, { 2, 0, 18, 20 }).isEmpty());

    setting->pitch = 128;
    image = paintComponent (*strip, bg);
    EXPECT_TRUE (inkRows (image, bg, { 2, 0, 18, 20 }).isEmpty());
    EXPECT_FALSE (inkRows (image, bg, { 0, 0, 1, 20 }).isEmpty());

    // Selected, line and text are red.
    setting->pitch = 61;
    selection->select (setting, false);
    strip->changeListenerCallback (selection.get());
    image = paintComponent (*strip, bg);
    EXPECT_COLOUR_NEAR (image.getPixelAt (0, 10), schemeColours.red);
    holder.removeChildComponent (strip);
}

TEST_F (SettingStripTest, ATimeSignatureShowsItsNumbersOneAboveTheOtherCentredAndThinStripsDrawOnlyTheLine)
{
    makeEdit (1);
    auto* setting = edit->getTempoSequence().getTimeSig (0);
    setting->numerator = 3;
    setting->denominator = 4;
    EXPECT_EQ (TimeSigStrip::getTimeSigText (3, 4), "3\n4");

    auto* strip = dynamic_cast<TimeSigStrip*> (TrackItemComponent::createComponentFor (TrackItemComponentManager::getInstance(),
                                                                                       setting, *selection, true));
    ASSERT_NE (strip, nullptr);

    juce::Component holder;
    const auto bg = juce::Colours::black;
    place (holder, *strip, { 0, 0, 20, 30 });

    // Two lines of a 15-pixel font fill the 30 pixels: "3" in the upper half, "4" in
    // the lower, the ink about as far from the top as from the bottom.
    const auto image = paintComponent (*strip, bg);
    const auto upper = inkRows (image, bg, { 2, 0, 18, 15 });
    const auto lower = inkRows (image, bg, { 2, 15, 18, 15 });
    ASSERT_FALSE (upper.isEmpty());
    ASSERT_FALSE (lower.isEmpty());
    EXPECT_NEAR (upper.getStart(), 30 - lower.getEnd(), 3);

    // One pixel wide: only the line; none wide: nothing.
    strip->setSize (1, 30);
    const auto thin = paintComponent (*strip, bg);
    EXPECT_FALSE (coloursMatch (thin.getPixelAt (0, 15), bg));

    strip->setSize (0, 30);
    EXPECT_TRUE (strip->getBounds().isEmpty());
    holder.removeChildComponent (strip);
}

TEST_F (SettingStripTest, DraggingATimeSignatureMovesTheSelectedOnesByWholeBeatsAsOneUndoStep)
{
    makeEdit (1);
    auto& vs = edit->getViewState();
    vs.tempoTrackVisible = true;
    vs.snapToTimecode = false;
    list->updateTracks();

    auto* tempoTrack = edit->getTempoTrack();
    ASSERT_NE (tempoTrack, nullptr);

    auto& tempo = edit->getTempoSequence();
    auto sig = tempo.insertTimeSig (4.0, &edit->getUndoManager());
    ASSERT_NE (sig, nullptr);
    tempo.flushPendingUpdates();
    edit->getUndoManager().beginNewTransaction();
    layOut();

    auto& lane = laneOf (*tempoTrack);
    auto* strip = componentIn (lane, sig.get());
    ASSERT_NE (strip, nullptr);

    const int startBeat = sig->startBeat.get();
    const double pixelsPerBeat = lane.getWidth() / (vs.viewRight.get() - vs.viewLeft.get())
                                   / tempo.getBpmAt (4.0) * 60.0;

    // 1.4 beats to the right moves it by one beat.
    const juce::Point<float> down (2.0f, 5.0f);
    const auto left = juce::ModifierKeys::leftButtonModifier;
    strip->mouseDown (mouseEventOn (*strip, down, left));
    EXPECT_TRUE (selection->isSelected (sig.get()));

    const auto to = down + juce::Point<float> ((float) (1.4 * pixelsPerBeat), 0.0f);
    ASSERT_GT (to.x - down.x, 10.0f);
    strip->mouseDrag (mouseEventMoved (*strip, to, down, true));
    EXPECT_EQ (sig->startBeat.get(), startBeat + 1);

    // Back to within ten pixels of the press: the last movement stays.
    strip->mouseDrag (mouseEventMoved (*strip, down + juce::Point<float> (5.0f, 0.0f), down, true));
    EXPECT_EQ (sig->startBeat.get(), startBeat + 1);
    strip->mouseUp (mouseEventMoved (*strip, down + juce::Point<float> (5.0f, 0.0f), down, true, {}));

    edit->getUndoManager().undo();
    EXPECT_EQ (sig->startBeat.get(), startBeat);
}

TEST_F (SettingStripTest, AMarkersFrameIsItsOutlineWithTheCutCornerFromWhereItStartsToWhereItEnds)
{
    makeEdit (1);
    auto* marker = addMarker (2.0, 5.0);
    ASSERT_NE (marker, nullptr);
    auto* strip = markerStripOf (marker);
    ASSERT_NE (strip, nullptr);
    juce::Component holder;
    const auto bg = juce::Colour (0xff808080);
    const int w = 300, h = 48;

    // The frame colour is the scheme's dark at 0xa3, or at 0x1e in the light scheme. The
    // outline lies a pixel in from the marker's edges (half a pixel for its own area and
    // half for the clip shape's inset), so a one-pixel line covers half of each pixel row
    // or column on either side of it.
    struct Case { bool light; int alpha; };

    for (const auto& c : { Case { false, 0xa3 }, Case { true, 0x1e } })
    {
        SCOPED_TRACE (c.light ? "light" : "dark");
        instances().setLightColourScheme (c.light);
        const auto halfFrame = bg.overlaidWith (schemeColours.dark.withAlpha ((float) c.alpha / 255.0f * 0.5f));
        auto isHalfFrame = [&] (juce::Colour p) { return coloursMatch (p, halfFrame, 4); };

        // The whole marker in the strip: its edges at the strip's edges, but for the top
        // right corner, cut off by a diagonal 10 pixels long each way.
        place (holder, *strip, { 0, 0, w, h });
        strip->leftEdgeTime = 2.0;
        strip->rightEdgeTime = 5.0;
        auto image = paintComponent (*strip, bg);

        for (const auto p : { juce::Point<int> (0, 40), { 1, 40 }, { w - 2, 40 }, { w - 1, 40 },
                              { w / 2, 0 }, { w / 2, 1 }, { w / 2, h - 2 }, { w / 2, h - 1 } })
            EXPECT_TRUE (isHalfFrame (image.getPixelAt (p.x, p.y))) << p.toString() << " " << image.getPixelAt (p.x, p.y).toString();

        EXPECT_COLOUR_NEAR (image.getPixelAt (3, 40), bg);
        EXPECT_COLOUR_NEAR (image.getPixelAt (w - 4, 0), bg) << "the top edge runs into the cut corner";
        EXPECT_COLOUR_NEAR (image.getPixelAt (w - 1, 4), bg) << "the right edge runs into the cut corner";
        EXPECT_FALSE (coloursMatch (image.getPixelAt (w - 6, 5), bg, 2)) << "no diagonal across the corner";

        // The strip shows only the marker's last second: its left edge lies far off to
        // the left (at most 10 pixels out), so the strip has none.
        strip->leftEdgeTime = 4.0;
        image = paintComponent (*strip, bg);
        EXPECT_COLOUR_NEAR (image.getPixelAt (0, 40), bg);
        EXPECT_COLOUR_NEAR (image.getPixelAt (1, 40), bg);
        EXPECT_TRUE (isHalfFrame (image.getPixelAt (w - 1, 40)));
        EXPECT_TRUE (isHalfFrame (image.getPixelAt (0, h - 1)));
    }

    holder.removeChildComponent (strip);
}
