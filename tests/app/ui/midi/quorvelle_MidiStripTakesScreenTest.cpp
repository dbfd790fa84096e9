// The real application on an X display of the test's own, opened on an edit with a MIDI
// clip of two takes that shows its takes: the strip is the comp editor over a band of the
// clip as it plays and a band per take, a click with xdotool on the first take's row makes
// that take play (the top band shows its note), and the edit saved with ctrl+S has that
// take current. Both colour schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"

#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // The clip runs from 10 s to 30 s (40 beats at 120 bpm); the view shows 0 to 40 s.
    // Take 0 has a note of pitch 40 at beats 2-8, take 1 (playing at the start) one of
    // pitch 100 at beats 20-26.
    constexpr double takesClipStart = 10.0, takesClipEnd = 30.0, takesViewEnd = 40.0;
    constexpr int takesTrackHeight = 150, pitch0 = 40, pitch1 = 100;

    /** A bar drawn in the column between the two rows: a row unlike the rows three above
        and four below it.
    */
    bool hasBarBetween (const juce::Image& shot, int x, int fromY, int toY)
    {
        for (int y = fromY; y < toY; ++y)
            if (colourDistance (shot.getPixelAt (x, y), shot.getPixelAt (x, y - 3)) > 60
                 && colourDistance (shot.getPixelAt (x, y), shot.getPixelAt (x, y + 4)) > 60)
                return true;

        return false;
    }

    class MidiStripTakesScreenTest  : public AppTest
    {
    protected:
        juce::File createEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 1;

            return writeProjectEdit (temp.folder, setup, [this] (Edit& edit)
            {
                auto& track = *edit.getTracksOfType<AudioTrack>().getFirst();
                auto* clip = dynamic_cast<MidiClip*> (insertNewClip (track, { takesClipStart, takesClipEnd }, TrackItem::Type::midi, nullptr));
                ASSERT_NE (clip, nullptr);

                clip->getSequence().addNote (pitch0, 2.0, 6.0, 100, 0, nullptr);
                juce::MidiMessageSequence empty;
                clip->addTake (empty, false);
                clip->getTakes()[1]->addNote (pitch1, 20.0, 6.0, 100, 0, nullptr);
                clip->setShowingTakes (true);
                track.height = (double) takesTrackHeight;

                auto& view = edit.getViewState();
                view.viewLeft = 0.0;
                view.viewRight = takesViewEnd;
                rowTop = (int) view.getTrackYs()[edit.getAllTracks (true).indexOf (&track)];
            });
        }

        int rowTop = 0;
    };
}

TEST_F (MidiStripTakesScreenTest, AClickOnATakesRowMakesItPlayAndTheSavedEditKeepsIt)
{
    ColourSchemeRuns runs;
    runs.name = "midi takes";
    const auto size = runs.size;

    forEachColourScheme (temp.folder, runs, [&] { return createEdit(); }, [&] (ColourSchemeRun& run)
    {
        const int listLeft = trackListTopLeft().x, rowY = trackListTopLeft().y + rowTop;

        // The strip: the longest run unlike the lane along the comp editor's top row,
        // found at the same place twice running (the window may still be settling).
        juce::Image shot;
        const auto strip = waitForSteadyRunUnlikeLane (run, size.x, rowY + 6, listLeft + 110, listLeft + 120, 30, 651, shot);

        if (run.warmUp)
            return;

        saveScreenshot (run.grab(), run.name);
        ASSERT_FALSE (strip.isEmpty()) << run.log();
        const int e0 = strip.getStart(), e1 = strip.getEnd() - 1;
        const double pixelsPerBeat = (e1 - e0) / 40.0;
        auto xOfBeat = [&] (double beat) { return e0 + juce::roundToInt (beat * pixelsPerBeat); };

        // Three rows of about 50 pixels: the comp (with the band of the clip as it plays),
        // take 0, take 1. Take 1 plays: the top band has its note and not take 0's.
        const int rowHeight = takesTrackHeight / 3;
        const int takeNoteX = xOfBeat (5.0), otherNoteX = xOfBeat (23.0);
        EXPECT_TRUE (hasBarBetween (shot, otherNoteX, rowY + 4, rowY + 20));
        EXPECT_FALSE (hasBarBetween (shot, takeNoteX, rowY + 20, rowY + rowHeight - 4));
        EXPECT_TRUE (hasBarBetween (shot, takeNoteX, rowY + rowHeight + 4, rowY + 2 * rowHeight - 4)) << "take 0's band";

        // A click on take 0's row, inside its note's beats, makes take 0 play.
        ASSERT_TRUE (run.xdo ({ "mousemove", std::to_string (takeNoteX), std::to_string (rowY + rowHeight + rowHeight / 2),
                                "sleep", "0.3", "click", "1", "sleep", "0.3", "mousemove", "1000", "1000" }));

        // Take 0's note shows in the top band now, take 1's no longer (the mouse is away,
        // so no header bar lies over the band).
        EXPECT_TRUE (waitFor ([&]
        {
            shot = run.grab();
            return hasBarBetween (shot, takeNoteX, rowY + 20, rowY + rowHeight - 4)
                     && ! hasBarBetween (shot, otherNoteX, rowY + 4, rowY + 20);
        }, 10000));
        saveScreenshot (shot, run.name + " take 1 chosen");

        // ctrl+S saves; the saved clip plays take 0 and still has both takes.
        EXPECT_TRUE (saveWithCtrlS (run.displayName(), run.editFile));

        run.app.close();

        auto xml = juce::parseXML (run.editFile);
        ASSERT_NE (xml, nullptr);
        juce::XmlElement* clip = nullptr;

        for (auto* track : xml->getChildWithTagNameIterator ("TRACK"))
            for (auto* c : track->getChildWithTagNameIterator ("CLIP"))
                if (c->getStringAttribute ("type") == "midi")
                    clip = c;

        ASSERT_NE (clip, nullptr);
        EXPECT_EQ (clip->getIntAttribute ("currentTake", 0), 0);
        auto* takes = clip->getChildByName ("TAKES");
        ASSERT_NE (takes, nullptr);
        ASSERT_EQ (takes->getNumChildElements(), 2);
        auto* firstNote = takes->getChildElement (0)->getChildByName ("NOTE");
        ASSERT_NE (firstNote, nullptr);
        EXPECT_EQ (firstNote->getIntAttribute ("p"), pitch0);

        EXPECT_TRUE (logHasNoUnexpectedErrors (run.home));
    });
}
