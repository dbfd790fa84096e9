// The furniture of a track row: the ghost view that draws the clips of the tracks an
// audio track's ghost list names, faintly over its lane, and goes when the list empties
// or its tracks go; the value readout of an automation track; the warning sign of a
// track whose clips may not be heard.

#include "trackitems/quorvelle_TrackItemTestSupport.h"

#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackItemHolder.h>

#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_AutomationTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_FadeAutomation.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class TrackFurnitureTest  : public TrackItemTest {};

    /** The number of pixels in the area that differ from the other picture by more than the tolerance. */
    int countChangedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area, int tolerance)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

                if (std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue()) > tolerance)
                    ++n;
            }

        return n;
    }
}

TEST_F (TrackFurnitureTest, GhostTracksShowTheirClipsFaintlyOverTheLaneUntilTheListEmptiesOrTheTrackGoes)
{
    makeEdit (3, 1200, 600);
    auto tracks = audioTracks();

    for (auto* t : tracks)
        t->height = 80.0;

    // Track 2 holds a MIDI clip of loud notes from 4 s to 8 s; track 1 shows it as a ghost.
    auto* clip = dynamic_cast<MidiClip*> (insertNewClip (*tracks[1], { 4.0, 8.0 }, TrackItem::Type::midi, nullptr));
    ASSERT_NE (clip, nullptr);

    for (int i = 0; i < 8; ++i)
        clip->getSequence().addNote (48 + 3 * i, 0.5 * i, 1.0, 127, 0, nullptr);

    list->resized();
    layOut();
    auto& row = rowOf (*tracks[0]);
    EXPECT_EQ (row.getGhostTrackContainer(), nullptr);

    const auto paintRow = [&]
    {
        juce::Image image (juce::Image::RGB, row.getWidth(), row.getHeight(), true);
        juce::Graphics g (image);
        row.paintEntireComponent (g, false);
        return image;
    };

    const auto before = paintRow();

    tracks[0]->setGhostedTrack (tracks[1], true);
    row.selectableChanged();
    auto* ghosts = row.getGhostTrackContainer();
    ASSERT_NE (ghosts, nullptr);
    EXPECT_EQ (ghosts->getBounds(), row.getTrackItemHolder().getBounds());
    EXPECT_NEAR (ghosts->getAlpha(), 0.2f, 0.01f);
    bool clicks = true, childClicks = true;
    ghosts->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);
    ASSERT_EQ (ghosts->getGhostTracks().size(), 1);
    EXPECT_EQ (ghosts->getGhostTracks()[0], tracks[1]);

    // The notes show faintly where the clip is on track 2, and nowhere else on track 1.
    auto& lane = row.getTrackItemHolder();
    const int x4 = lane.getX() + expectedX (lane, 4.0), x8 = lane.getX() + expectedX (lane, 8.0);
    const auto shown = paintRow();
    EXPECT_GT (countChangedPixels (before, shown, { x4, 0, x8 - x4, row.getHeight() }, 12), 50) << "no ghost where the clip is";
    EXPECT_EQ (countChangedPixels (before, shown, { lane.getX(), 0, x4 - lane.getX() - 2, row.getHeight() }, 12), 0);

    // A press on the ghost area reaches the lane, not the ghost view.
    EXPECT_NE (row.getComponentAt (juce::Point<int> ((x4 + x8) / 2, row.getHeight() / 2)), ghosts);

    // Deleting the ghost track takes it out of the list; removing the last name removes the view.
    edit->deleteTrack (tracks[1]);
    list->updateTracks();
    EXPECT_EQ (row.getGhostTrackContainer(), nullptr);
    tracks[0]->setGhostedTrack (tracks[2], true);
    row.selectableChanged();
    ASSERT_NE (row.getGhostTrackContainer(), nullptr);
    tracks[0]->setGhostedTrack (tracks[2], false);
    row.selectableChanged();
    EXPECT_EQ (row.getGhostTrackContainer(), nullptr);
}

TEST_F (TrackFurnitureTest, AnAutomationTracksReadoutShowsItsParametersValueAndEmptiesWhenTheParameterGoes)
{
    makeEdit (1, 1200, 600);
    auto* audio = audioTracks()[0];
    auto* volume = getVolumePlugin (*audio);
    ASSERT_NE (volume, nullptr);

    auto* automation = edit->insertNewAutomationTrack ({ audio->itemID, audio->itemID }, nullptr);
    ASSERT_NE (automation, nullptr);
    automation->height = 40.0;
    AutomatableParameter* param = volume->volumeParameter.get();
    ASSERT_NE (param, nullptr);
    automation->setCurrentAutoParam (param);
    list->resized();

    auto& row = rowOf (*automation);
    row.selectableChanged();
    auto* readout = row.getAutomationReadout();
    ASSERT_NE (readout, nullptr);
    EXPECT_EQ (readout->getParameter(), param);

    juce::String expected = param->getLabelForValue (param->getCurrentValue());

    if (expected.isEmpty())
        expected = param->getCurrentValueAsString() + " " + param->getLabel();

    EXPECT_EQ (readout->getText(), expected);
    EXPECT_TRUE (readout->getText().isNotEmpty());
    EXPECT_EQ (readout->getRight(), row.getWidth());
    EXPECT_GT (readout->getWidth(), 10);

    // The value follows within a tick of its timer.
    param->setParameter (param->getValueRange().getStart() + 0.1f * param->getValueRange().getLength(), false);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return readout->getText() != expected; }, 2000));

    // Without a parameter the readout is empty and keeps running.
    automation->setCurrentAutoParam (nullptr);
    row.selectableChanged();
    EXPECT_EQ (readout->getParameter(), nullptr);
    EXPECT_TRUE (readout->getText().isEmpty());
}

TEST_F (TrackFurnitureTest, AHeaderWarnsOfMidiClipsOnATrackThatPlaysThemNowhere)
{
    makeEdit (2, 1200, 600);
    auto tracks = audioTracks();

    for (auto* t : tracks)
        t->height = 80.0;

    list->resized();
    layOut();
    auto& warned = rowOf (*tracks[0]);
    auto& quiet = rowOf (*tracks[1]);
    EXPECT_FALSE (warned.getWarningComponent().isVisible());

    const auto paintRow = [] (TrackComponent& row)
    {
        juce::Image image (juce::Image::RGB, row.getWidth(), row.getHeight(), true);
        juce::Graphics g (image);
        row.paintEntireComponent (g, false);
        return image;
    };

    // A MIDI clip (as an imported MIDI file makes) on a track without a synthesiser or a
    // MIDI output: a new clip makes the list lay its rows out again.
    auto* clip = insertNewClip (*tracks[0], { 4.0, 8.0 }, TrackItem::Type::midi, nullptr);
    ASSERT_NE (clip, nullptr);
    list->resized();

    auto& sign = warned.getWarningComponent();
    EXPECT_TRUE (sign.isVisible());
    EXPECT_TRUE (sign.getWarning().startsWith ("This track contains MIDI-generating clips which may be inaudible as it doesn't output to a MIDI device or a plugin synthesiser."))
        << sign.getWarning();
    EXPECT_TRUE (sign.getWarning().endsWith ("select the track and use its destination list."));
    EXPECT_FALSE (quiet.getWarningComponent().isVisible());
    EXPECT_TRUE (quiet.getWarningComponent().getWarning().isEmpty());

    // The sign is drawn where it lies, in the header's corner of the lane.
    ASSERT_FALSE (sign.getBounds().isEmpty());
    ASSERT_TRUE (warned.getLocalBounds().contains (sign.getBounds()));
    EXPECT_GT (countChangedPixels (paintRow (warned), paintRow (quiet), sign.getBounds(), 60), sign.getWidth() * sign.getHeight() / 4);

    // Without the clip there is nothing to warn about.
    tracks[0]->state.removeChild (clip->state, nullptr);
    list->resized();
    EXPECT_FALSE (warned.getWarningComponent().isVisible());
}
