// The AlphaTrack driver against a simulated device: start-up, the identity reply, the motor
// fader, track names, the mode pages on the display, encoders, the touch strip, function
// keys and bad SysEx.

#include "quorvelle_SurfaceSimulator.h"
#include "../../../support/quorvelle_TestCommandKeys.h"

#include <quorvelle_engine/control_surfaces/types/quorvelle_AlphaTrack.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EqualiserFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxSendFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

#include <cmath>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    const Bytes alphaIdentityReply { 0xf0, 0x7e, 0x00, 0x06, 0x02, 0x00, 0x01, 0x40, 0x20, 0x00, 0x01, 0x00, 1, 2, 3, 4, 0xf7 };

    Bytes alphaDisplay (int position, const juce::String& text)
    {
        Bytes b { 0xf0, 0x00, 0x01, 0x40, 0x20, 0x00, position };

        for (auto c : text)
            b.push_back ((int) c);

        b.push_back (0xf7);
        return b;
    }

    struct AlphaTrackTest  : public SimulatedSurfaceTest<AlphaTrackControlSurface>
    {
        AudioTrack& addTrack (const juce::String& name)
        {
            auto* t = edit->insertNewAudioTrack ({}, nullptr);
            t->setName (name);

            // Only a volume plug-in, whatever new tracks get by default.
            t->getFilterList()->removeAllFilters();
            t->getFilterList()->insertFilter (VolumeAndPanFilter::create(), 0);
            return *t;
        }

        /** Follows the edit with the bank on the track, answers the identity request. */
        void connect (Track* track)
        {
            followEditAndSelection();
            sim->play (alphaIdentityReply);

            if (track != nullptr)
                sim->controller->changeFaderBank (surfaceManager().mapTrackNumToChannelNum (track->getIndexInEditTrackList()), false);

            driver->handleAsyncUpdate();
            sim->clear();
        }

        /** The display image after a redraw. */
        juce::String image()
        {
            driver->handleAsyncUpdate();
            return juce::String (driver->displayCache, 32);
        }

        /** Two display lines as the image holds them. */
        static juce::String lines (const juce::String& first, const juce::String& second)
        {
            return first.paddedRight (' ', 16) + second.paddedRight (' ', 16);
        }
    };
}

//==============================================================================
TEST_F (AlphaTrackTest, StartUpClearsTheDisplayAndTheIdentityReplySelectsPanMode)
{
    ASSERT_NE (driver, nullptr);
    sim->clear();
    driver->initialiseDevice (true);

    std::vector<Bytes> expected { { 0xf0, 0x00, 0x01, 0x40, 0x20, 0x01, 0x00, 0xf7 },
                                  { 0xf0, 0x7e, 0x00, 0x06, 0x01, 0xf7 },
                                  alphaDisplay (0, juce::String::repeatedString (" ", 16)),
                                  alphaDisplay (16, juce::String::repeatedString (" ", 16)) };

    for (int note : { 0x5f, 0x46, 0x57, 0x58, 0x56, 0x32, 0x10, 0x36, 0x37, 0x38, 0x39,
                      0x08, 0x2a, 0x29, 0x2c, 0x2b, 0x4a, 0x4e, 0x4b, 0x00, 0x73 })
        expected.push_back ({ 0x90, note, 0x00 });

    EXPECT_EQ (sim->take(), expected);

    driver->mode = AlphaTrackControlSurface::sendMode;
    sim->play (alphaIdentityReply);
    EXPECT_EQ (driver->mode, AlphaTrackControlSurface::panMode);
    const auto sent = sim->take();
    EXPECT_NE (std::find (sent.begin(), sent.end(), Bytes { 0x90, 0x2a, 0x7f }), sent.end()) << describe (sent);

    // Later replies change nothing.
    driver->mode = AlphaTrackControlSurface::eqMode;
    sim->play (alphaIdentityReply);
    EXPECT_EQ (driver->mode, AlphaTrackControlSurface::eqMode);
}

TEST_F (AlphaTrackTest, TheMotorFaderGetsTenBitPositionsOnlyWhenTheyChange)
{
    sim->clear();
    struct Case { float position; Bytes wire; };
    const Case cases[] = { { 0.5f, { 0xe0, 0x00, 0x40 } },      // 511.5 rounds to even: 512
                           { 0.5f, {} },
                           { 1.0f, { 0xe0, 0x70, 0x7f } },
                           { 0.0f, { 0xe0, 0x00, 0x00 } } };

    for (auto& c : cases)
    {
        driver->moveFader (0, c.position);
        const auto sent = sim->take();

        if (c.wire.empty())
            EXPECT_TRUE (sent.empty()) << describe (sent);
        else
            EXPECT_EQ (sent, std::vector<Bytes> { c.wire }) << c.position;
    }
}

TEST_F (AlphaTrackTest, TrackNamesKeepTheCharactersTheDisplayShows)
{
    struct Case { int first; const char* name; const char* shown; };
    const Case cases[] = { { 2, "3", "Track 3" }, { 0, "3", "3" }, { 4, "Lead [Vox]", "Lead Vox" },
                           { 1, "Caf\xc3\xa9 ~1", "Caf 1" }, { 0, "", "" } };

    for (auto& c : cases)
    {
        driver->faderBankChanged (c.first, juce::StringArray (juce::String::fromUTF8 (c.name)));
        EXPECT_EQ (driver->trackName, juce::String (c.shown)) << c.name;
        EXPECT_EQ (driver->channel, c.first);
    }
}

TEST_F (AlphaTrackTest, ModePagesOnTheDisplay)
{
    auto& track = addTrack ("Drums");
    auto* volume = ExternalController::findFirstFilter<VolumeAndPanFilter> (track);
    connect (&track);

    // Pan mode: the name, the pan and the marker field.
    volume->panParameter->setParameter (-0.25f, false);
    driver->movePanPot (0, -0.25f);
    EXPECT_EQ (image(), lines ("Drums", "25L         mark"));

    // The send page without sends, then with one at full level and one silent.
    press (0x29);
    EXPECT_EQ (image(), lines ("Drums", "No send"));
    track.getFilterList()->insertFilter (AuxSendFilter::create (0), -1);
    track.getFilterList()->insertFilter (AuxSendFilter::create (1), -1);
    auto sends = track.getFilterList()->getFilters();
    juce::Array<AuxSendFilter*> auxSends;

    for (auto* f : sends)
        if (auto* s = dynamic_cast<AuxSendFilter*> (f))
            auxSends.add (s);

    ASSERT_EQ (auxSends.size(), 2);
    auxSends[0]->sendLevel->setParameter (1.0f, false);
    auxSends[1]->sendLevel->setParameter (0.0f, false);
    EXPECT_EQ (image(), lines ("snd1  snd2", "+6.0  -INF"));

    // The EQ page counts its header through the four bands and round again.
    press (0x2c);
    EXPECT_EQ (image(), lines ("Drums", "No EQ"));
    track.getFilterList()->insertFilter (AudioFilterList::createDefaultFilterState (EqualiserFilter::xmlTypeName), -1);

    for (int band : { 1, 2, 3, 4, 1 })
    {
        EXPECT_EQ (image().substring (0, 16), juce::String::formatted ("frq %d gain  q", band).paddedRight (' ', 16));
        press (0x2c);
    }

    // Automation page.
    press (0x4a);
    driver->automationReadModeChanged (true);
    EXPECT_EQ (image(), lines ("read auto  write", " on         off"));
}

TEST_F (AlphaTrackTest, PluginModeButtonAndShift)
{
    auto& track = addTrack ("Keys");
    connect (&track);

    // With shift outside the parameter page the button does nothing.
    press (0x46);
    ASSERT_TRUE (driver->shiftDown);
    press (0x2b);
    EXPECT_EQ (driver->mode, AlphaTrackControlSurface::panMode);
    press (0x46);

    // The list, then a plug-in's parameters; with shift back to the list.
    press (0x2b);
    EXPECT_EQ (driver->mode, AlphaTrackControlSurface::pluginListMode);
    press (0x20);   // the first plug-in on the track
    ASSERT_EQ (driver->mode, AlphaTrackControlSurface::pluginParameterMode);
    EXPECT_NE (driver->selectedPlugin, nullptr);
    press (0x46);
    press (0x2b);
    EXPECT_EQ (driver->mode, AlphaTrackControlSurface::pluginListMode);
    EXPECT_EQ (driver->selectedPlugin, nullptr);
}

TEST_F (AlphaTrackTest, EncodersMoveTheirParameterByTheTurnOverSeventyFive)
{
    auto& track = addTrack ("Bass");
    auto* volume = ExternalController::findFirstFilter<VolumeAndPanFilter> (track);
    connect (&track);
    volume->panParameter->setParameter (0.0f, false);

    // Pan mode, encoder 1 is the pan (-1 .. 1, normalised 0.5 at the centre).
    sim->play ({ 0xb0, 0x10, 0x0f });
    EXPECT_NEAR (volume->panParameter->getCurrentValue(), -1.0f + 2.0f * (0.5f + 15.0f / 75.0f), 1.0e-5f);
    sim->play ({ 0xb0, 0x10, 127 });        // -63
    EXPECT_NEAR (volume->panParameter->getCurrentValue(), -1.0f + 2.0f * juce::jmax (0.0f, 0.7f - 63.0f / 75.0f), 1.0e-5f);

    // The shown parameter goes with timer 2.
    EXPECT_NE (driver->currentParameter, nullptr);
    driver->timerCallback (AlphaTrackControlSurface::parameterTimerId);
    EXPECT_EQ (driver->currentParameter, nullptr);

    // The fader, unflipped, moves the track's level.
    sim->play ({ 0xe0, 0x70, 0x7f });       // 1023
    EXPECT_FLOAT_EQ (volume->volumeParameter->getCurrentValue(), 1.0f);
}

TEST_F (AlphaTrackTest, TheStripTapsToMarkersAndDragsToScrub)
{
    auto& track = addTrack ("Bass");
    connect (&track);
    auto& view = edit->getViewState();
    view.setSnapToTimecode (false);
    view.setVisibleTimeRange (false, 0.0, 100.0);

    // A drag through 10, 11, 12, 13 scrubs three times by 2/3: 2 % of the view each whole step.
    transport().setCurrentPosition (20.0, false, false);
    sim->play ({ 0x90, 0x74, 0x7f });

    for (int p : { 10, 11, 12, 13 })
        sim->play ({ 0xe9, 0x00, p << 2 });

    const double width = view.viewRight.get() - view.viewLeft.get();
    const double dragged = 20.0 + 2.0 * 0.02 * width;
    EXPECT_NEAR (view.cursorPosition.get(), dragged, 1.0e-6);
    EXPECT_TRUE (driver->stripMoved);
    sim->play ({ 0x90, 0x74, 0x00 });
    EXPECT_NEAR (view.cursorPosition.get(), dragged, 1.0e-6);     // a drag does not jump
    EXPECT_EQ (driver->stripPosition, -1);
    EXPECT_FALSE (driver->stripMoved);
}

TEST_F (AlphaTrackTest, FunctionKeysTryTheirMappingFirst)
{
    auto& track = addTrack ("Bass");
    connect (&track);
    auto& callouts = TestCallouts::get();
    auto& keys = TestCommandKeys::offered;
    const juce::ScopeGuard restore { [] { TestCommandKeys::offered.clear(); TestCommandKeys::mapped.clear(); } };

    // Shift and F4 is F8, whose key code is 0x123010.
    TestCommandKeys::mapped.add (0x123010);
    press (0x46);
    press (0x39);
    ASSERT_FALSE (keys.isEmpty());
    EXPECT_EQ (keys.getLast().getKeyCode(), 0x123010);
    press (0x46);

    // F1 without a mapping splits the selected clips, even while recording safely: with
    // no clip selected the split says so.
    transport().recording = transport().safeRecording = true;
    callouts.bubbleErrors.clear();
    press (0x36);
    EXPECT_EQ (keys.getLast().getKeyCode(), 0x123003);
    EXPECT_FALSE (callouts.bubbleErrors.isEmpty());
    transport().recording = transport().safeRecording = false;

    // Following another edit than the current one, F2 does not cut in the edit it follows
    // (the key goes to the focused component instead).
    callouts.currentEdit = nullptr;
    callouts.clipboardFeedback.clear();
    press (0x37);
    EXPECT_EQ (keys.getLast().getKeyCode(), 0x123004);
    EXPECT_TRUE (callouts.clipboardFeedback.isEmpty());
}

TEST_F (AlphaTrackTest, AnImageEqualToTheLastSentIsNotSentAgain)
{
    auto& track = addTrack ("Bass");
    connect (&track);
    image();
    sim->clear();

    driver->initialiseDevice (true);
    sim->clear();
    driver->handleAsyncUpdate();
    EXPECT_TRUE (sim->take().empty());

    driver->faderBankChanged (driver->channel, { "Other" });
    driver->handleAsyncUpdate();
    const auto sent = sim->take();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0].size(), 7u + 32u + 1u);
}

TEST_F (AlphaTrackTest, SysExOtherThanTheIdentityReplyIsLoggedAndIgnored)
{
    CapturingLogger log;
    auto tranzport = alphaIdentityReply;
    tranzport[8] = 0x00;
    auto truncated = alphaIdentityReply;
    truncated.erase (truncated.end() - 2);

    for (auto& message : { tranzport, truncated })
    {
        const int before = log.getLines().size();
        sim->play (message);
        EXPECT_FALSE (driver->identityReceived);
        ASSERT_EQ (log.getLines().size(), before + 1);
        EXPECT_TRUE (log.getLines()[log.getLines().size() - 1].startsWith ("Frontier Design Group AlphaTrack: ignored a SysEx message"));
    }
}
