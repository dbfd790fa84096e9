// The sampler editor's knobs and waveform against a real sampler in an edit of a project:
// where they sit, a drag on a knob changing the selected sound's gain or pan with undo,
// the waveform following the selected sound and its excerpt, dragging the excerpt's ends,
// and a missing file found again.

#include "quorvelle_SamplerPanelTestSupport.h"
#include "../../edit/trackitems/quorvelle_AudioStripTestSupport.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"

#include <tests/app/quorvelle_XTestSupport.h>
#include <ui/ColourScheme.h>
#include <ui/propertypanels/PropertyPanelRegistrations.h>
#include <ui/propertypanels/plugins/SamplerFilterPanel.h>

#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** A mono 16-bit WAV at 44.1 kHz: a half-scale 441 Hz sine for the first toneSeconds,
        silence after it.
    */
    juce::File writeWaveformTestTone (const juce::File& f, double seconds, double toneSeconds)
    {
        const int toneFrames = (int) (audioStripTestRate * toneSeconds);
        return writeWave (f, 1, seconds, [&] (int, int i) { return i < toneFrames ? 0.5f * sine441 (i) : 0.0f; });
    }

    class SamplerWaveformTest  : public SamplerTrackTest
    {
    protected:
        void importTone (const char* name, double seconds, double toneSeconds)
        {
            ASSERT_TRUE (importFileIntoSampler (*sampler, writeWaveformTestTone (folder.getChildFile (name), seconds, toneSeconds), &feedback));
            sampler->rebuildSounds();
            edit->getUndoManager().clearUndoHistory();
        }

        static bool waitForThumbnail (SamplerWaveformComp& w)
        {
            return quorvelle_test::pumpUntil ([&] { return w.getThumbnail() != nullptr && w.getThumbnail()->getTotalLength() > 0.0 && w.getThumbnail()->isFullyLoaded(); }, 10000);
        }

        /** Pixels of the view's inner area, between the columns, that differ clearly from
            the same pixel of a reference picture.
        */
        static int inkInColumns (const juce::Image& im, const juce::Image& reference, int fromX, int toX)
        {
            int n = 0;

            for (int y = 4; y < im.getHeight() - 4; ++y)
                for (int x = fromX; x < toX; ++x)
                    if (! coloursMatch (im.getPixelAt (x, y), reference.getPixelAt (x, y), 30))
                        ++n;

            return n;
        }

        /** Pixels between the columns that differ clearly from the pixel at x = 3 of their row. */
        static int inkAgainstRowStart (const juce::Image& im, int fromX, int toX)
        {
            int n = 0;

            for (int y = 4; y < im.getHeight() - 4; ++y)
                for (int x = fromX; x < toX; ++x)
                    if (! coloursMatch (im.getPixelAt (x, y), im.getPixelAt (3, y), 30))
                        ++n;

            return n;
        }
    };
}

TEST_F (SamplerWaveformTest, KnobsAndWaveformSitWhereTheEditorPutsThem)
{
    importTone ("a.wav", 1.0, 1.0);
    auto& editor = openEditor();

    // At the 350-pixel design height: knobs 81 wide and 105 tall at the top right, the
    // waveform 240 pixels down and 60 tall under the keyboard's columns (31 % .. 100 %).
    EXPECT_EQ (editor.getVolumeKnob().getBounds(), juce::Rectangle<int> (819, 0, 81, 105));
    EXPECT_EQ (editor.getPanKnob().getBounds(), juce::Rectangle<int> (738, 0, 81, 105));
    EXPECT_EQ (editor.getWaveform().getBounds(), juce::Rectangle<int> (279, 240, 621, 60));
    EXPECT_EQ (editor.getVolumeKnob().getName(), "vol");
    EXPECT_EQ (editor.getPanKnob().getName(), "Pan");
    EXPECT_TRUE (editor.getVolumeKnob().getTooltip().endsWith ("$samplergain"));
    EXPECT_TRUE (editor.getPanKnob().getTooltip().endsWith ("$samplerpan"));
    EXPECT_TRUE (editor.getVolumeKnob().isVisible());
    EXPECT_TRUE (editor.getPanKnob().isVisible());

    // The find button takes the right part of the view.
    EXPECT_EQ (editor.getWaveform().getFindButton().getBounds(), juce::Rectangle<int> (404, 12, 186, 36));

    // Without sounds the knobs go, and the view shows no file and offers none to find.
    sampler->removeSound (0);
    editor.refresh();
    EXPECT_FALSE (editor.getVolumeKnob().isVisible());
    EXPECT_FALSE (editor.getPanKnob().isVisible());
    EXPECT_EQ (editor.getWaveform().getThumbnail(), nullptr);
    EXPECT_FALSE (editor.getWaveform().getFindButton().isVisible());
}

TEST_F (SamplerWaveformTest, DraggingAKnobChangesTheSelectedSoundAndUndoRestoresIt)
{
    importTone ("a.wav", 1.0, 1.0);
    importTone ("b.wav", 1.0, 1.0);
    sampler->setSoundGains (1, -6.0f, 0.25f);
    edit->getUndoManager().clearUndoHistory();

    auto& editor = openEditor();
    editor.getList().selectRow (1);
    EXPECT_EQ (editor.getVolumeKnob().getValueText(), "-6.0 dB");
    EXPECT_EQ (editor.getPanKnob().getValueText(), "0.3");

    // Three o'clock on the gain knob: 216 of its 252 degrees, 24 * (2 * 216 / 252 - 1) dB.
    auto& vol = editor.getVolumeKnob();
    const float threeOClock = -24.0f + 48.0f * 216.0f / 252.0f;
    newTransaction();
    vol.mouseDrag (mouseEventOn (vol, vol.getCentre() + juce::Point<float> (30.0f, 0.0f)));
    EXPECT_NEAR (vol.getValue(), threeOClock, 0.3f);     // the centre lies between pixels
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return sampler->getSoundGainDb (1) == vol.getValue(); }));
    EXPECT_FLOAT_EQ (sampler->getSoundPan (1), 0.25f);
    EXPECT_FLOAT_EQ (sampler->getSoundGainDb (0), 0.0f);      // the other sound keeps its gain

    // Nine o'clock on the pan knob, then a double click back to the centre.
    auto& pan = editor.getPanKnob();
    newTransaction();
    pan.mouseDrag (mouseEventOn (pan, pan.getCentre() - juce::Point<float> (30.0f, 0.0f)));
    EXPECT_NEAR (pan.getValue(), -1.0f + 2.0f * 36.0f / 252.0f, 0.02f);
    const float nineOClock = pan.getValue(), gainSet = vol.getValue();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return sampler->getSoundPan (1) == nineOClock; }));
    EXPECT_EQ (sampler->getSoundGainDb (1), gainSet);

    newTransaction();
    pan.mouseDoubleClick (mouseEventOn (pan, pan.getCentre()));
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return sampler->getSoundPan (1) == 0.0f; }));

    // Undo walks back through the three changes; the knobs follow the sound.
    edit->getUndoManager().undo();
    editor.refresh();
    EXPECT_EQ (sampler->getSoundPan (1), nineOClock);
    edit->getUndoManager().undo();
    edit->getUndoManager().undo();
    editor.refresh();
    EXPECT_FLOAT_EQ (sampler->getSoundGainDb (1), -6.0f);
    EXPECT_FLOAT_EQ (sampler->getSoundPan (1), 0.25f);
    EXPECT_EQ (vol.getValueText(), "-6.0 dB");
    EXPECT_EQ (pan.getValue(), 0.25f);
}

TEST_F (SamplerWaveformTest, AGainBeyondTheKnobsRangeIsWrittenBackAtItsLimitAsOneChange)
{
    importTone ("a.wav", 1.0, 1.0);
    importTone ("b.wav", 1.0, 1.0);
    sampler->setSoundGains (1, -40.0f, 0.0f);
    edit->getUndoManager().clearUndoHistory();

    auto& editor = openEditor();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return editor.getVolumeKnob().getValue() == 0.0f; }));
    editor.getList().selectRow (1);
    EXPECT_EQ (editor.getVolumeKnob().getValueText(), "-24.0 dB");
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return sampler->getSoundGainDb (1) == -24.0f; }));
    EXPECT_FLOAT_EQ (sampler->getSoundGainDb (0), 0.0f);

    edit->getUndoManager().undo();
    EXPECT_FLOAT_EQ (sampler->getSoundGainDb (1), -40.0f);
}

TEST_F (SamplerWaveformTest, TheWaveformShowsTheSelectedSoundsExcerpt)
{
    // Each file: a second of tone, then a second of silence.
    importTone ("first.wav", 2.0, 1.0);
    importTone ("second.wav", 2.0, 1.0);
    auto& editor = openEditor();
    auto& view = editor.getWaveform();

    EXPECT_EQ (view.getSoundIndex(), 0);
    ASSERT_NE (view.getThumbnail(), nullptr);
    EXPECT_EQ (view.getThumbnail()->file.file.getFileName(), "first.wav");

    editor.getList().selectRow (1);
    EXPECT_EQ (view.getSoundIndex(), 1);
    ASSERT_NE (view.getThumbnail(), nullptr);
    EXPECT_EQ (view.getThumbnail()->file.file.getFileName(), "second.wav");
    EXPECT_FALSE (view.getFindButton().isVisible());
    ASSERT_TRUE (waitForThumbnail (view));

    const int w = view.getWidth();
    struct Case { double start, length; bool leftInked, rightInked; const char* what; };
    const Case cases[] = {
        { 0.0, 0.0, true,  false, "a stored length of 0: the whole file, tone then silence" },
        { 0.0, 1.0, true,  true,  "the tone alone fills the view" },
        { 1.0, 1.0, false, false, "the silence alone" },
    };

    for (const bool light : { false, true })
    {
        SCOPED_TRACE (light ? "Light Scheme" : "Default");
        instances().setLightColourScheme (light);

        // The silence alone draws no more than a flat line: the picture the others are
        // compared with.
        sampler->setSoundExcerpt (1, 1.0, 1.0);
        sampler->rebuildSounds();
        const auto silence = paintComponent (view, schemeColours.containerBackground);

        for (auto& c : cases)
        {
            sampler->setSoundExcerpt (1, c.start, c.length);
            sampler->rebuildSounds();
            const auto im = paintComponent (view, schemeColours.containerBackground);

            if (c.length == 0.0)
                saveScreenshot (im, juce::String ("sampler waveform ") + (light ? "light" : "dark"));

            // The tone covers about half the view's height over the columns it fills.
            EXPECT_EQ (inkInColumns (im, silence, 4, w / 2 - 10) > 1500, c.leftInked) << c.what;
            EXPECT_EQ (inkInColumns (im, silence, w / 2 + 10, w - 4) > 1500, c.rightInked) << c.what;
        }
    }

    instances().setLightColourScheme (false);
}

TEST_F (SamplerWaveformTest, DraggingTheEndsChangesTheExcerpt)
{
    importTone ("long.wav", 4.0, 4.0);
    auto& editor = openEditor();
    auto& view = editor.getWaveform();
    view.setBounds (0, 0, 500, 60);

    struct Case { int press, to; double start, length; bool resizeCursor; const char* what; };
    const Case cases[] = {
        { 150, 250, 0.2, 2.8,  true,  "start from 0.3 w to 0.5 w: the end stays at 3 s" },
        { 150, 450, 0.0, 3.0,  true,  "start pulled before the file's start: 0 up to the old end" },
        { 150, 700, 0.0, 3.0,  true,  "start dragged past the right side" },
        { 400, 200, 1.0, 4.0,  true,  "end from 0.8 w to 0.4 w doubles the length" },
        { 400, 500, 1.0, 1.6,  true,  "end from 0.8 w to w: 0.8 of the length" },
        { 400, -50, 1.0, 800.0, true, "end dragged past the left side stays finite" },
        { 250, 400, 1.0, 2.0,  false, "the middle fifth does nothing" },
    };

    for (auto& c : cases)
    {
        sampler->setSoundExcerpt (0, 1.0, 2.0);
        edit->getUndoManager().clearUndoHistory();

        const juce::Point<float> down ((float) c.press, 30.0f);
        view.mouseMove (mouseEventOn (view, down));
        EXPECT_EQ (view.getMouseCursor() == juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor), c.resizeCursor) << c.what;
        view.mouseDown (mouseEventOn (view, down));
        newTransaction();
        view.mouseDrag (mouseEventOn (view, { (float) c.to, 30.0f }, juce::ModifierKeys::leftButtonModifier, 1, down));

        EXPECT_NEAR (sampler->getSoundStartTime (0), c.start, 1.0e-9) << c.what;
        EXPECT_NEAR (sampler->getSoundLength (0), c.length, 1.0e-9) << c.what;

        // One move is one change that undo takes back.
        edit->getUndoManager().undo();
        EXPECT_DOUBLE_EQ (sampler->getSoundStartTime (0), 1.0) << c.what;
        EXPECT_DOUBLE_EQ (sampler->getSoundLength (0), 2.0) << c.what;
    }
}

TEST_F (SamplerWaveformTest, AMissingFileIsShownAndCanBeFoundAgain)
{
    ASSERT_TRUE (sampler->addSound (ProjectItemID (4242, 17), "Lost", 0.0, 0.0, 0.0f).isEmpty());
    edit->getUndoManager().clearUndoHistory();
    auto& editor = openEditor();
    auto& view = editor.getWaveform();

    EXPECT_EQ (view.getThumbnail(), nullptr);
    EXPECT_TRUE (view.getFindButton().isVisible());
    EXPECT_EQ (editor.getInfoText(), "");

    // "(File missing)" in the middle, clear of the button on the right.
    const auto im = paintImage (view.getWidth(), view.getHeight(), schemeColours.containerBackground, [&] (juce::Graphics& g) { view.paint (g); });
    EXPECT_GT (inkAgainstRowStart (im, view.getWidth() / 2 - 60, view.getWidth() / 2 + 20), 20);

    // A file that is not audio changes nothing, and says nothing.
    const auto notAudio = folder.getChildFile ("notes.txt");
    notAudio.replaceWithText ("not audio");
    responder.fileAnswers.push_back ({ notAudio });
    view.getFindButton().triggerClick();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return responder.fileRequests.size() == 1; }));
    EXPECT_EQ (responder.fileRequests.back().title, "Select the new file that this sample should use");
    EXPECT_NE (responder.fileRequests.back().preview, nullptr);
    const auto lostId = sampler->state.getChild (0).getProperty (ModelIds::mediaId).toString();
    EXPECT_EQ (lostId, ProjectItemID (4242, 17).toString());
    EXPECT_TRUE (responder.bubbles.empty());

    // A readable file becomes the sound's new item; the view then shows it.
    const auto found = writeWaveformTestTone (folder.getChildFile ("found.wav"), 1.0, 1.0);
    responder.fileAnswers.push_back ({ found });
    newTransaction();
    view.getFindButton().triggerClick();
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return sampler->state.getChild (0).getProperty (ModelIds::mediaId).toString() != lostId; }));
    editor.refresh();
    ASSERT_NE (view.getThumbnail(), nullptr);
    EXPECT_EQ (view.getThumbnail()->file.file, found);
    EXPECT_FALSE (view.getFindButton().isVisible());
    EXPECT_TRUE (editor.getInfoText().contains ("found.wav"));

    edit->getUndoManager().undo();
    editor.refresh();
    EXPECT_EQ (sampler->state.getChild (0).getProperty (ModelIds::mediaId).toString(), lostId);
    EXPECT_EQ (view.getThumbnail(), nullptr);
}

TEST_F (SamplerWaveformTest, TheWholeEditorInBothSchemes)
{
    importTone ("a.wav", 2.0, 1.0);
    auto& editor = openEditor();
    ASSERT_TRUE (waitForThumbnail (editor.getWaveform()));

    for (const bool light : { false, true })
    {
        instances().setLightColourScheme (light);
        const auto im = paintComponent (editor, schemeColours.containerBackground);
        saveScreenshot (im, juce::String ("sampler editor ") + (light ? "light" : "dark"));

        // The gain knob's track at the top of its circle.
        const auto& knob = editor.getVolumeKnob();
        const auto top = knob.getPosition().toFloat() + knob.getCentre() - juce::Point<float> (knob.getRadius() * 0.5f, knob.getRadius() * 0.8f);
        EXPECT_COLOUR_NEAR (im.getPixelAt ((int) top.x, (int) top.y),
                            schemeColours.containerBackground.overlaidWith (schemeColours.glow.withAlpha ((juce::uint8) 0x4C)));
    }

    instances().setLightColourScheme (false);
}
