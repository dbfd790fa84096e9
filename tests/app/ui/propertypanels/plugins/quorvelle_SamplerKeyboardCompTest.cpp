// The sampler editor's keyboard and key markers against a real sampler in an edit of a
// project: where the markers stand over the keys of each sound, how the keyboard and the
// markers are drawn in both schemes, drags on the markers changing a sound's range and
// root with undo, clicks on keys playing the sampler, and files dropped on keys.

#include "quorvelle_SamplerPanelTestSupport.h"
#include "../../quorvelle_LookAndFeelTestSupport.h"
#include "../../../quorvelle_EditTabTestSupport.h"

#include <tests/app/quorvelle_XTestSupport.h>
#include <ui/ColourScheme.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/properties/UIPropertyPanel.h>
#include <ui/propertypanels/DetailComponentHolder.h>
#include <ui/propertypanels/PropertyPanelRegistrations.h>
#include <ui/propertypanels/plugins/SamplerFilterPanel.h>

#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNode.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** A mono 16-bit WAV at 44.1 kHz of a half-scale 441 Hz sine; with a root note, the
        file says so in its loop metadata.
    */
    juce::File writeKeyboardTestTone (const juce::File& f, double seconds, int rootNote = -1)
    {
        juce::StringPairArray metadata;

        if (rootNote >= 0)
        {
            metadata.set (juce::WavAudioFormat::acidRootSet, "1");
            metadata.set (juce::WavAudioFormat::acidRootNote, juce::String (rootNote));
            metadata.set (juce::WavAudioFormat::acidBeats, "4");
        }

        juce::WavAudioFormat format;
        f.deleteFile();
        std::unique_ptr<juce::AudioFormatWriter> w (format.createWriterFor (new juce::FileOutputStream (f), 44100.0, 1, 16, metadata, 0));
        juce::AudioBuffer<float> b (1, (int) (44100.0 * seconds));

        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 44100.0));

        w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
        return f;
    }

    constexpr int whiteKeyIndex[] = { 0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6 };
    constexpr int blackKeyIndex[] = { -1, 0, -1, 1, -1, -1, 2, -1, 3, -1, 4, -1 };

    /** The middle of a key as the keyboard draws it, for a keyboard of that size: a white
        key in the lower half (seven an octave), a black one in the upper half (five).
    */
    juce::Point<float> keyCentre (int key, int w, int h)
    {
        const int octave = key / 12, n = key % 12;

        if (whiteKeyIndex[n] >= 0)
            return { ((float) (octave * 7 + whiteKeyIndex[n]) + 0.5f) * (float) w * 12.0f / (128.0f * 7.0f), 0.75f * (float) h };

        return { ((float) (octave * 5 + blackKeyIndex[n]) + 0.5f) * (float) w * 12.0f / (128.0f * 5.0f), 0.25f * (float) h };
    }

    /** At the 900 x 350 design size the keyboard is (279, 150, 621, 84); a key's marker
        position is the middle of its 1/128 slot of that.
    */
    constexpr int keyboardX = 279, keyboardY = 150, keyboardW = 621, keyboardH = 84;

    int markerX (int key)     { return keyboardX + keyboardW / 256 + (key * keyboardW) / 128 + 1; }

    /** The dominant frequency of a channel from its zero crossings. */
    double crossingFrequency (const juce::AudioBuffer<float>& b, int from, int to, double rate)
    {
        int crossings = 0;

        for (int i = from + 1; i < to; ++i)
            if ((b.getSample (0, i - 1) < 0.0f) != (b.getSample (0, i) < 0.0f))
                ++crossings;

        return crossings * rate / (2.0 * (to - from));
    }

    /** A sound's lowest, highest and root keys. */
    struct Keys { int lo, hi, root; };

    bool operator== (const Keys& a, const Keys& b)
    {
        return a.lo == b.lo && a.hi == b.hi && a.root == b.root;
    }

    std::ostream& operator<< (std::ostream& o, const Keys& k)
    {
        return o << k.lo << ".." << k.hi << " root " << k.root;
    }

    class SamplerKeyboardTest  : public SamplerTrackTest
    {
    protected:
        void TearDown() override
        {
            if (prepared)
                sampler->baseClassDeinitialise();

            SamplerTrackTest::TearDown();
        }

        /** A sound of a tone file with that range and root (defaults 48 .. 96, root 72). */
        void addSound (const char* name, int lo = 48, int hi = 96, int root = 72)
        {
            ASSERT_TRUE (importFileIntoSampler (*sampler, writeKeyboardTestTone (folder.getChildFile (name), 1.0), &feedback));
            sampler->setSoundParams (sampler->getNumSounds() - 1, root, lo, hi);
            sampler->rebuildSounds();
            edit->getUndoManager().clearUndoHistory();
        }

        Keys keysOf (int index) const
        {
            return { sampler->getMinKey (index), sampler->getMaxKey (index), sampler->getKeyNote (index) };
        }

        /** Prepares the sampler to play at 44.1 kHz in blocks of up to that many samples. */
        void prepare (int blockSize)
        {
            AudioNodePrepareInfo info;
            info.sampleRate = 44100.0;
            info.blockSizeSamples = blockSize;
            sampler->baseClassInitialise (info);
            prepared = true;
        }

        /** Renders a block of silence through the prepared sampler, with no MIDI. */
        juce::AudioBuffer<float> renderBlock (int numSamples)
        {
            juce::AudioBuffer<float> block (2, numSamples);
            block.clear();
            MidiMessageArray midi;
            AudioRenderContext rc { playHead, { 0.0, numSamples / 44100.0 }, &block, 0, numSamples, &midi };
            sampler->applyToBuffer (rc);
            return block;
        }

        PlayHead playHead;
        bool prepared = false;
    };

    juce::BigInteger keysFrom (std::initializer_list<int> keys)
    {
        juce::BigInteger b;

        for (auto k : keys)
            b.setBit (k);

        return b;
    }
}

//==============================================================================
TEST_F (SamplerKeyboardTest, TheMarkersStandOverTheSelectedSoundsKeys)
{
    addSound ("a.wav");
    addSound ("b.wav", 0, 127, 0);
    addSound ("c.wav", 61, 63, 62);
    auto& editor = openEditor();
    auto& keyboard = editor.getKeyboard();

    EXPECT_EQ (keyboard.getBounds(), juce::Rectangle<int> (keyboardX, keyboardY, keyboardW, keyboardH));
    EXPECT_EQ (editor.getWaveform().getBounds().getX(), keyboardX);

    struct Case { int row, lo, hi, root; };
    const Case cases[] = { { 0, 48, 96, 72 }, { 1, 0, 127, 0 }, { 2, 61, 63, 62 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        editor.getList().selectRow (c.row);

        // The range marker: 32 pixels either side of its ends, from two thirds of the
        // keyboard's top down to 6 pixels into the keys.
        auto& range = editor.getRangeMarker();
        EXPECT_EQ (range.getBounds(), juce::Rectangle<int> (markerX (c.lo) - 32, 100, markerX (c.hi) - markerX (c.lo) + 64, 56));
        EXPECT_EQ (range.getLowEndPosition(), markerX (c.lo));
        EXPECT_EQ (range.getHighEndPosition(), markerX (c.hi));

        // The root marker: 35 x 42 (a tenth and 0.12 of the height), centred on the root,
        // its tip 3 pixels into the keys.
        auto& root = editor.getRootMarker();
        EXPECT_EQ (root.getBounds(), juce::Rectangle<int> (markerX (c.root) - 17, 111, 35, 42));
        EXPECT_EQ (root.getRootPosition(), markerX (c.root));

        // Each marker points at the key the keyboard plays there (white keys below, the
        // black ones in the upper row).
        for (int key : { c.lo, c.hi, c.root })
        {
            const int x = markerX (key) - keyboardX;
            const bool black = blackKeyIndex[key % 12] >= 0;
            EXPECT_EQ (keyboard.getKeyAt (x, black ? 10 : keyboardH - 10), key);
        }
    }

    // With no sound left, both markers stand over key 0.
    for (int i = sampler->getNumSounds(); --i >= 0;)
        sampler->removeSound (i);

    editor.refresh();
    EXPECT_EQ (editor.getRangeMarker().getBounds(), juce::Rectangle<int> (markerX (0) - 32, 100, 64, 56));
    EXPECT_EQ (editor.getRootMarker().getRootPosition(), markerX (0));
}

TEST_F (SamplerKeyboardTest, KeysStoredOutOfOrderOrOutOfRangeAreShownAsTheSamplerPlaysThem)
{
    addSound ("a.wav");
    auto& editor = openEditor();
    auto sound = sampler->state.getChild (0);

    // A damaged edit can hold any numbers; the sampler plays each key limited to 0 .. 127.
    struct Case { int storedMin, storedMax, storedRoot, lo, hi, root; const char* what; };
    const Case cases[] = {
        { -5,  300, 200, 0,  127, 127, "beyond both ends" },
        { 90,  40,  -3,  40, 90,  0,   "inverted" },
        { 130, 128, 64,  127, 127, 64, "both above the top" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        sound.setProperty ("minNote", c.storedMin, nullptr);
        sound.setProperty ("maxNote", c.storedMax, nullptr);
        sound.setProperty (ModelIds::keyNote, c.storedRoot, nullptr);
        editor.refresh();

        auto& range = editor.getRangeMarker();
        EXPECT_EQ (range.getLowEndPosition(), markerX (c.lo));
        EXPECT_EQ (range.getHighEndPosition(), markerX (c.hi));
        EXPECT_EQ (range.getBounds(), juce::Rectangle<int> (markerX (c.lo) - 32, 100, markerX (c.hi) - markerX (c.lo) + 64, 56));
        EXPECT_EQ (editor.getRootMarker().getRootPosition(), markerX (c.root));
    }

    // Dragging the low end of the inverted range keeps its high end where it was shown.
    sound.setProperty ("minNote", 90, nullptr);
    sound.setProperty ("maxNote", 40, nullptr);
    sound.setProperty (ModelIds::keyNote, 64, nullptr);
    editor.refresh();
    auto& range = editor.getRangeMarker();
    const juce::Point<float> press ((float) (markerX (40) - range.getX()), 20.0f);
    range.mouseDown (mouseEventOn (range, press));
    range.mouseDrag (mouseEventOn (range, { (float) (markerX (30) - range.getX()), 20.0f }, juce::ModifierKeys::leftButtonModifier, 1, press));
    EXPECT_EQ (keysOf (0), (Keys { 30, 90, 64 }));
}

TEST_F (SamplerKeyboardTest, TheKeyboardAndMarkersAreDrawnInBothSchemes)
{
    addSound ("a.wav");                 // 48 .. 96, root 72: selected
    addSound ("b.wav", 12, 30, 20);     // another sound's range, drawn faintly
    auto& editor = openEditor();
    auto& keyboard = editor.getKeyboard();
    const int w = keyboard.getWidth(), h = keyboard.getHeight();

    for (const bool light : { false, true })
    {
        SCOPED_TRACE (light ? "Light Scheme" : "Default");
        instances().setLightColourScheme (light);
        const auto background = schemeColours.containerBackground;
        const auto whiteKey = background.overlaidWith (juce::Colours::white.withAlpha ((juce::uint8) 0x7f));

        // The keyboard alone: white keys over the background, black keys in the upper row,
        // a grey line at each white key's left edge; a highlighted key in opaque white.
        keyboard.setHighlightedKeys (keysFrom ({ 60, 61 }));
        const auto keys = paintComponent (keyboard, background);
        saveScreenshot (keys, juce::String ("sampler keyboard ") + (light ? "light" : "dark"));

        // White keys probed between the black keys' bottom (0.6 h) and the octave labels.
        const int whiteY = juce::roundToInt (0.65 * h);
        EXPECT_COLOUR_NEAR (keys.getPixelAt ((int) keyCentre (67, w, h).x, whiteY), whiteKey);
        EXPECT_COLOUR_NEAR (keys.getPixelAt ((int) keyCentre (60, w, h).x, whiteY), juce::Colours::white);
        EXPECT_COLOUR_NEAR (keys.getPixelAt ((63 * w) / 128 + 2, 20), juce::Colours::black);
        EXPECT_COLOUR_NEAR (keys.getPixelAt ((61 * w) / 128 + 2, 20), juce::Colours::white);
        EXPECT_COLOUR_NEAR (keys.getPixelAt ((61 * w) / 128, 20), juce::Colours::black);    // its outline

        // A grey line at the left edge of the white key D, a seventh of an octave past C.
        const float dEdge = (float) ((60 * w) / 128) + (float) ((72 * w) / 128 - (60 * w) / 128) / 7.0f;
        int greyed = 0;

        for (int x = (int) dEdge - 1; x <= (int) dEdge + 1; ++x)
            if (! coloursMatch (keys.getPixelAt (x, whiteY), whiteKey, 20))
                ++greyed;

        EXPECT_GE (greyed, 1);
        EXPECT_COLOUR_NEAR (keys.getPixelAt ((int) dEdge + 4, whiteY), whiteKey);

        // Each octave's label in black at its left, near the bottom (here the one of C4).
        int labelInk = 0;

        for (int y = h / 2 + 10; y < h; ++y)
            for (int x = 292; x < 300; ++x)
                if (coloursMatch (keys.getPixelAt (x, y), juce::Colours::black, 60))
                    ++labelInk;

        EXPECT_GT (labelInk, 5);
        keyboard.setHighlightedKeys ({});

        // The whole editor: the selected sound's arrows point down at keys 48 and 96 just
        // above the keys, joined by a bar; the root marker in the glow colour over key 72;
        // the other sound's range faintly over keys 12 and 30.
        const auto im = paintComponent (editor, background);
        saveScreenshot (im, juce::String ("sampler keys and markers ") + (light ? "light" : "dark"));

        for (int key : { 48, 96 })
        {
            EXPECT_COLOUR_NEAR (im.getPixelAt (markerX (key), keyboardY - 3), juce::Colours::white) << key;
            EXPECT_COLOUR_NEAR (im.getPixelAt (markerX (key), 120), juce::Colours::white) << key;
            EXPECT_COLOUR_NEAR (im.getPixelAt (markerX (key) + 12, keyboardY - 3), background) << key;
        }

        EXPECT_COLOUR_NEAR (im.getPixelAt (markerX (60), 111), juce::Colours::white);      // the bar
        EXPECT_COLOUR_NEAR (im.getPixelAt (markerX (60), 105), background);

        // The root's triangle over the bar, then over the background; its tip, narrower
        // than the marker, leaves the marker's bottom corners alone.
        const auto rootArea = editor.getRootMarker().getBounds();
        const auto glow = schemeColours.glow.withAlpha ((juce::uint8) 0x66);
        EXPECT_COLOUR_NEAR (im.getPixelAt (markerX (72), 113), juce::Colours::white.overlaidWith (glow));
        EXPECT_COLOUR_NEAR (im.getPixelAt (markerX (72), 126), background.overlaidWith (glow));
        EXPECT_COLOUR_NEAR (im.getPixelAt (rootArea.getX() + 2, rootArea.getBottom() - 8), background);

        const auto faint = background.overlaidWith (schemeColours.schemeTextColour.withAlpha ((juce::uint8) 0x3f));

        for (int key : { 12, 30 })
            EXPECT_COLOUR_NEAR (im.getPixelAt (markerX (key), 135), faint) << key;

        EXPECT_COLOUR_NEAR (im.getPixelAt (markerX (20), 118), faint);
        EXPECT_COLOUR_NEAR (im.getPixelAt (markerX (40), 118), background);

        // The selected sound's range is the marker's alone: no faint copy under it.
        EXPECT_COLOUR_NEAR (im.getPixelAt (markerX (60), 118), background);
    }

    instances().setLightColourScheme (false);
}

TEST_F (SamplerKeyboardTest, DraggingAMarkerChangesTheSoundAndUndoRestoresIt)
{
    addSound ("a.wav");
    addSound ("b.wav", 10, 20, 15);
    auto& editor = openEditor();
    editor.getList().selectRow (0);
    auto& keyboard = editor.getKeyboard();

    enum Marker { lowEnd, highEnd, root };
    struct Case { Marker marker; int toX; Keys expected; int highlighted; const char* what; };
    const Case cases[] = {
        { lowEnd,  markerX (60),  { 60, 96, 72 },  60,  "the low end up to key 60" },
        { lowEnd,  markerX (100), { 96, 100, 72 }, 100, "the low end past the high end: the two swap" },
        { lowEnd,  -40,           { 0, 96, 72 },   0,   "the low end past the keyboard's left: key 0" },
        { highEnd, markerX (80),  { 48, 80, 72 },  80,  "the high end down to key 80" },
        { highEnd, markerX (20),  { 20, 48, 72 },  20,  "the high end past the low end" },
        { highEnd, 2000,          { 48, 127, 72 }, 127, "the high end past the keyboard's right: key 127" },
        { root,    markerX (61),  { 48, 96, 61 },  61,  "the root onto a black key" },
        { root,    markerX (10),  { 48, 96, 10 },  10,  "the root outside the range" },
        { root,    1500,          { 48, 96, 127 }, 127, "the root past the right" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor.refresh();
        juce::Component* marker = c.marker == root ? (juce::Component*) &editor.getRootMarker() : &editor.getRangeMarker();
        EXPECT_EQ (marker->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));

        // Press on the arrow or triangle, move to the target, release.
        const int pressX = c.marker == lowEnd ? markerX (48) : c.marker == highEnd ? markerX (96) : markerX (72);
        const juce::Point<float> press ((float) (pressX - marker->getX()), 20.0f);
        const juce::Point<float> to ((float) (c.toX - marker->getX()), 20.0f);
        marker->mouseDown (mouseEventOn (*marker, press));
        marker->mouseDrag (mouseEventOn (*marker, to, juce::ModifierKeys::leftButtonModifier, 1, press));

        EXPECT_EQ (keysOf (0), c.expected);
        EXPECT_EQ (keysOf (1), (Keys { 10, 20, 15 }));        // the other sound stays
        EXPECT_EQ (keyboard.getHighlightedKeys(), keysFrom ({ c.highlighted }));

        marker->mouseUp (mouseEventOn (*marker, to));
        EXPECT_TRUE (keyboard.getHighlightedKeys().isZero());

        // The editor moves the markers to the new keys.
        editor.refresh();
        EXPECT_EQ (editor.getRangeMarker().getLowEndPosition(), markerX (c.expected.lo));
        EXPECT_EQ (editor.getRangeMarker().getHighEndPosition(), markerX (c.expected.hi));
        EXPECT_EQ (editor.getRootMarker().getRootPosition(), markerX (c.expected.root));

        // The move was one undoable change.
        edit->getUndoManager().undo();
        EXPECT_EQ (keysOf (0), (Keys { 48, 96, 72 }));
        edit->getUndoManager().clearUndoHistory();
    }

    // Each move of a drag is its own change: undo steps back through them.
    editor.refresh();
    auto& range = editor.getRangeMarker();
    const juce::Point<float> press ((float) (markerX (96) - range.getX()), 20.0f);
    range.mouseDown (mouseEventOn (range, press));

    for (int key : { 90, 84 })
        range.mouseDrag (mouseEventOn (range, { (float) (markerX (key) - range.getX()), 20.0f }, juce::ModifierKeys::leftButtonModifier, 1, press));

    range.mouseUp (mouseEventOn (range, press));
    EXPECT_EQ (keysOf (0), (Keys { 48, 84, 72 }));
    edit->getUndoManager().undo();
    EXPECT_EQ (keysOf (0), (Keys { 48, 90, 72 }));
    edit->getUndoManager().undo();
    EXPECT_EQ (keysOf (0), (Keys { 48, 96, 72 }));
}

TEST_F (SamplerKeyboardTest, AMarkerOutsideTheEditorOrWithoutASoundChangesNothing)
{
    addSound ("a.wav");
    auto& editor = openEditor();
    auto& range = editor.getRangeMarker();

    // Taken out of the editor, the marker has no selected sound to work on.
    juce::Component other;
    other.setBounds (editor.getBounds());
    const auto bounds = range.getBounds();
    other.addChildComponent (range);
    range.setBounds (bounds);
    range.mouseDown (mouseEventOn (range, { 30.0f, 20.0f }));
    range.mouseDrag (mouseEventOn (range, { 200.0f, 20.0f }, juce::ModifierKeys::leftButtonModifier, 1, { 30.0f, 20.0f }));
    EXPECT_EQ (keysOf (0), (Keys { 48, 96, 72 }));
    editor.addChildComponent (range);
    editor.resized();

    EXPECT_FALSE (edit->getUndoManager().canUndo());

    // In an empty sampler no sound is selected: the drags go to no sound.
    sampler->removeSound (0);
    edit->getUndoManager().clearUndoHistory();
    editor.refresh();
    ASSERT_EQ (editor.getSelectedSoundIndex(), -1);

    for (juce::Component* marker : { (juce::Component*) &editor.getRootMarker(), (juce::Component*) &editor.getRangeMarker() })
    {
        marker->mouseDown (mouseEventOn (*marker, { 2.0f, 10.0f }));
        marker->mouseDrag (mouseEventOn (*marker, { 200.0f, 10.0f }, juce::ModifierKeys::leftButtonModifier, 1, { 2.0f, 10.0f }));
        marker->mouseUp (mouseEventOn (*marker, { 200.0f, 10.0f }));
    }

    EXPECT_EQ (sampler->getNumSounds(), 0);
    EXPECT_FALSE (edit->getUndoManager().canUndo());
}

TEST_F (SamplerKeyboardTest, PressingAKeyPlaysTheSoundsThatCoverIt)
{
    addSound ("low.wav", 0, 63, 60);
    addSound ("high.wav", 60, 127, 60);
    auto& editor = openEditor();
    auto& keyboard = editor.getKeyboard();
    const int w = keyboard.getWidth(), h = keyboard.getHeight();

    int warnings = 0;
    struct Counter  : public Edit::WastedMidiMessagesListener
    {
        explicit Counter (int& n) : count (n) {}
        void warnOfWastedMidiMessages (InputDevice*, Track*) override   { ++count; }
        int& count;
    } counter (warnings);
    edit->addWastedMidiMessagesListener (&counter);

    struct Case { juce::Point<float> at; int key, voices; const char* what; };
    const Case cases[] = {
        { { 0.0f, (float) h - 2.0f },         0,   1, "the very left of the lower half: key 0" },
        { { 0.0f, 1.0f },                     1,   1, "the very left of the upper half: key 1" },
        { keyCentre (62, w, h),               62,  2, "a key both sounds cover" },
        { keyCentre (70, w, h),               70,  1, "a black key only the high sound covers" },
        { keyCentre (127, w, h),              127, 1, "the top key" },
        { { (float) w - 1.0f, 1.0f },         128, 0, "the last slot of the upper row: no sound has key 128" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (keyboard.getKeyAt ((int) c.at.x, (int) c.at.y), c.key);

        keyboard.mouseDown (mouseEventOn (keyboard, c.at, juce::ModifierKeys::leftButtonModifier));
        EXPECT_EQ (keyboard.getHeldKey(), c.key);
        EXPECT_EQ (keyboard.getHighlightedKeys(), keysFrom ({ c.key }));
        EXPECT_EQ (sampler->getNumPlayingVoices(), c.voices);

        keyboard.mouseUp (mouseEventOn (keyboard, c.at));
        EXPECT_EQ (keyboard.getHeldKey(), -1);
        EXPECT_TRUE (keyboard.getHighlightedKeys().isZero());
        sampler->stopAllNotes();
    }

    // Dragging across keys plays each new key and lets the previous one go; leaving the
    // keys lets the note go.
    const auto c60 = keyCentre (60, w, h), c64 = keyCentre (64, w, h);
    keyboard.mouseDown (mouseEventOn (keyboard, c60, juce::ModifierKeys::leftButtonModifier));
    keyboard.mouseDrag (mouseEventOn (keyboard, c64, juce::ModifierKeys::leftButtonModifier, 1, c60));
    EXPECT_EQ (keyboard.getHeldKey(), 64);
    EXPECT_EQ (keyboard.getHighlightedKeys(), keysFrom ({ 64 }));
    keyboard.mouseDrag (mouseEventOn (keyboard, { c64.x, (float) h + 30.0f }, juce::ModifierKeys::leftButtonModifier, 1, c60));
    EXPECT_EQ (keyboard.getHeldKey(), -1);
    EXPECT_TRUE (keyboard.getHighlightedKeys().isZero());
    keyboard.mouseUp (mouseEventOn (keyboard, { c64.x, (float) h + 30.0f }));

    // Outside an edit tab there is no transport to ask, and nobody is warned.
    EXPECT_EQ (warnings, 0);
    edit->removeWastedMidiMessagesListener (&counter);
}

TEST_F (SamplerKeyboardTest, AClickedKeySoundsAtItsPitchInARender)
{
    // A 441 Hz tone at root 60: key 72 plays it an octave up, key 48 an octave down.
    addSound ("tone.wav", 0, 127, 60);
    auto& editor = openEditor();
    auto& keyboard = editor.getKeyboard();
    const int w = keyboard.getWidth(), h = keyboard.getHeight();
    prepare (8192);

    struct Case { int key; double frequency; };

    for (auto c : { Case { 60, 441.0 }, Case { 72, 882.0 }, Case { 48, 220.5 } })
    {
        SCOPED_TRACE (c.key);
        const auto at = keyCentre (c.key, w, h);
        keyboard.mouseDown (mouseEventOn (keyboard, at, juce::ModifierKeys::leftButtonModifier));
        const auto held = renderBlock (8192);
        EXPECT_GT (held.getMagnitude (0, 0, 8192), 0.1f);
        EXPECT_NEAR (crossingFrequency (held, 512, 8192, 44100.0), c.frequency, c.frequency * 0.02);

        // Released, the note ends within the block.
        keyboard.mouseUp (mouseEventOn (keyboard, at));
        renderBlock (8192);
        EXPECT_EQ (sampler->getNumPlayingVoices(), 0);
        EXPECT_EQ (renderBlock (8192).getMagnitude (0, 0, 8192), 0.0f);
    }
}

TEST_F (SamplerKeyboardTest, AFileDroppedOnTheKeysBecomesASoundOfThoseKeys)
{
    auto& editor = openEditor();
    auto& keyboard = editor.getKeyboard();
    const int w = keyboard.getWidth(), h = keyboard.getHeight();
    const auto plain = writeKeyboardTestTone (folder.getChildFile ("plain.wav"), 0.5);
    const auto rooted = writeKeyboardTestTone (folder.getChildFile ("rooted.wav"), 0.5, 64);
    const auto notAudio = folder.getChildFile ("notes.txt");
    notAudio.replaceWithText ("not audio");

    EXPECT_TRUE (keyboard.isInterestedInFileDrag ({ plain.getFullPathName() }));
    EXPECT_FALSE (keyboard.isInterestedInFileDrag ({ notAudio.getFullPathName() }));
    EXPECT_FALSE (keyboard.isInterestedInFileDrag ({}));
    EXPECT_FALSE (keyboard.shouldDrawDragImageWhenOver());

    // Each step: where the drag is, and whether shift is held there.
    struct Step { int key; bool shift; };
    struct Case { juce::File file; std::vector<Step> steps; Keys expected; const char* what; };
    const Case cases[] = {
        { plain,  { { 70, false } },                             { 70, 70, 70 }, "over a black key without shift" },
        { rooted, { { 70, false } },                             { 70, 70, 64 }, "the file's own root note" },
        { plain,  { { 60, false }, { 60, true }, { 64, true } }, { 60, 64, 62 }, "shift pressed over 60, moved to 64" },
        { plain,  { { 64, false }, { 64, true }, { 57, true } }, { 57, 64, 60 }, "a range dragged downwards" },
        { plain,  { { 50, true }, { 55, true } },                { 50, 55, 52 }, "shift already held on entering" },
        { plain,  { { 50, true } },                              { 0, 0, 0 },    "dropped before the range shows" },
        { rooted, { { 50, true } },                              { 0, 0, 64 },   "no key chosen, the file's root" },
        { plain,  { { 60, true }, { 60, false }, { 67, false } }, { 67, 67, 67 }, "shift released: one key again" },
    };

    int numSounds = 0;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto paths = juce::StringArray (c.file.getFullPathName());
        bool shift = false;

        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const auto& s = c.steps[i];
            const auto p = keyCentre (s.key, w, h).roundToInt();

            if (s.shift != shift)
            {
                shift = s.shift;
                juce::ModifierKeys::currentModifiers = shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();

                if (i > 0)
                    keyboard.modifierKeysChanged (juce::ModifierKeys::currentModifiers);
            }

            if (i == 0)
                keyboard.fileDragEnter (paths, p.x, p.y);
            else
                keyboard.fileDragMove (paths, p.x, p.y);
        }

        EXPECT_EQ (keyboard.getHighlightedKeys(), keyboard.getDropKeys());

        const auto last = keyCentre (c.steps.back().key, w, h).roundToInt();
        keyboard.filesDropped (paths, last.x, last.y);
        juce::ModifierKeys::currentModifiers = {};

        ASSERT_EQ (sampler->getNumSounds(), ++numSounds);
        EXPECT_EQ (keysOf (numSounds - 1), c.expected);
        EXPECT_TRUE (keyboard.getHighlightedKeys().isZero());
        EXPECT_TRUE (keyboard.getDropKeys().isZero());
    }

    // The highlight follows the drag, and goes when the drag leaves.
    const auto p = keyCentre (40, w, h).roundToInt();
    keyboard.fileDragEnter ({ plain.getFullPathName() }, p.x, p.y);
    EXPECT_EQ (keyboard.getHighlightedKeys(), keysFrom ({ 40 }));
    keyboard.fileDragExit ({ plain.getFullPathName() });
    EXPECT_TRUE (keyboard.getHighlightedKeys().isZero());
    EXPECT_EQ (sampler->getNumSounds(), numSounds);
}

TEST_F (SamplerKeyboardTest, ADragFromTheBrowserAndAFailedImportOnTheKeys)
{
    auto& editor = openEditor();
    auto& keyboard = editor.getKeyboard();
    const int w = keyboard.getWidth(), h = keyboard.getHeight();
    const auto plain = writeKeyboardTestTone (folder.getChildFile ("plain.wav"), 0.5);

    // A list of files dragged inside the application: the first file goes to the key.
    FileDragList::Ptr list (new FileDragList());
    list->files.add (plain.getFullPathName());
    list->files.add (folder.getChildFile ("ignored.wav").getFullPathName());
    const juce::DragAndDropTarget::SourceDetails onKey (juce::var (list.get()), nullptr, keyCentre (75, w, h).roundToInt());
    EXPECT_TRUE (keyboard.isInterestedInDragSource (onKey));
    EXPECT_FALSE (keyboard.isInterestedInDragSource ({ juce::var ("text"), nullptr, { 10, 10 } }));

    keyboard.itemDragEnter (onKey);
    EXPECT_EQ (keyboard.getHighlightedKeys(), keysFrom ({ 75 }));
    keyboard.itemDropped (onKey);
    ASSERT_EQ (sampler->getNumSounds(), 1);
    EXPECT_EQ (keysOf (0), (Keys { 75, 75, 75 }));
    EXPECT_TRUE (keyboard.getHighlightedKeys().isZero());

    // A file that is not audio: the warning, no new sound, the highlight cleared.
    const auto damaged = folder.getChildFile ("damaged.wav");
    damaged.replaceWithText ("RIFF, but not really");
    list->files.set (0, damaged.getFullPathName());
    keyboard.itemDragEnter (onKey);
    keyboard.itemDropped (onKey);
    EXPECT_EQ (sampler->getNumSounds(), 1);
    EXPECT_EQ (keysOf (0), (Keys { 75, 75, 75 }));
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes.back().message, "Couldn't import this audio file");
    EXPECT_TRUE (keyboard.getHighlightedKeys().isZero());

    // An empty list imports nothing and says nothing.
    list->files.clear();
    keyboard.itemDragEnter (onKey);
    keyboard.itemDropped (onKey);
    EXPECT_EQ (sampler->getNumSounds(), 1);
    EXPECT_EQ (responder.boxes.size(), 1u);
}

//==============================================================================
class SamplerKeyboardEditTabTest  : public EditTabProjectsTest
{
protected:
    void SetUp() override
    {
        EditTabProjectsTest::SetUp();
        registerPropertyPanelClasses();
    }

    void TearDown() override
    {
        content.reset();
        EditTabProjectsTest::TearDown();
    }

    std::unique_ptr<MainWindowContent> content;
};

TEST_F (SamplerKeyboardEditTabTest, AuditionedKeysWarnTheEditOnlyWhileTheTransportIsStopped)
{
    // An edit whose track holds a sampler, opened in a tab; selecting the sampler shows
    // its panel in the tab.
    auto item = projects.project->createNewEdit();
    {
        quorvelle_test::TestEditSetup setup;
        setup.numTracks = 1;
        setup.itemID = item->getID();
        auto e = quorvelle_test::createTestEdit (setup);
        juce::ValueTree v (ModelIds::FILTER);
        v.setProperty (ModelIds::type, "sampler", nullptr);
        e->getTracksOfType<AudioTrack>()[0]->getFilterList()->insertFilter (v, 0);
        ASSERT_TRUE (e->writeToFile (item->getSourceFile()));
    }

    content = std::make_unique<MainWindowContent>();
    content->setSize (1400, 900);
    juce::Component::SafePointer<EditTab> tab = content->showEdit (item);
    ASSERT_TRUE (waitUntilLoaded (tab));
    ASSERT_NE (tab->getEdit(), nullptr);
    ASSERT_NE (tab->getTransport(), nullptr);

    auto& tabEdit = *tab->getEdit();
    auto* track = tabEdit.getTracksOfType<AudioTrack>()[0];
    SamplerFilter* tabSampler = nullptr;

    for (auto* f : track->getFilterList()->getFilters())
        if (auto* s = dynamic_cast<SamplerFilter*> (f))
            tabSampler = s;

    ASSERT_NE (tabSampler, nullptr);
    tab->getSelectionManager()->select (tabSampler, false);

    std::function<SamplerComponent* (juce::Component&)> find = [&] (juce::Component& c) -> SamplerComponent*
    {
        if (auto* s = dynamic_cast<SamplerComponent*> (&c))
            return s;

        for (auto* child : c.getChildren())
            if (auto* s = find (*child))
                return s;

        return nullptr;
    };

    SamplerComponent* panelEditor = nullptr;
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return (panelEditor = find (*tab)) != nullptr && panelEditor->getKeyboard().getWidth() > 128; }));

    struct Counter  : public Edit::WastedMidiMessagesListener
    {
        void warnOfWastedMidiMessages (InputDevice* d, Track* t) override   { tracks.push_back (t); devices.push_back (d); }
        std::vector<Track*> tracks;
        std::vector<InputDevice*> devices;
    } counter;

    tabEdit.addWastedMidiMessagesListener (&counter);
    auto& keyboard = panelEditor->getKeyboard();
    const int w = keyboard.getWidth(), h = keyboard.getHeight();

    // Stopped: each new key warns once, with the sampler's track and no device; the same
    // key again does nothing.
    const auto c60 = keyCentre (60, w, h), c62 = keyCentre (62, w, h);
    keyboard.mouseDown (mouseEventOn (keyboard, c60, juce::ModifierKeys::leftButtonModifier));
    keyboard.mouseDrag (mouseEventOn (keyboard, c60 + juce::Point<float> (1.0f, 0.0f), juce::ModifierKeys::leftButtonModifier, 1, c60));
    keyboard.mouseDrag (mouseEventOn (keyboard, c62, juce::ModifierKeys::leftButtonModifier, 1, c60));
    keyboard.mouseUp (mouseEventOn (keyboard, c62));
    EXPECT_EQ (counter.tracks, (std::vector<Track*> { track, track }));
    EXPECT_EQ (counter.devices, (std::vector<InputDevice*> { nullptr, nullptr }));

    // Playing: none.
    counter.tracks.clear();
    tab->getTransport()->playing = true;
    keyboard.mouseDown (mouseEventOn (keyboard, c60, juce::ModifierKeys::leftButtonModifier));
    keyboard.mouseUp (mouseEventOn (keyboard, c60));
    tab->getTransport()->playing = false;
    EXPECT_TRUE (counter.tracks.empty());

    tabEdit.removeWastedMidiMessagesListener (&counter);
}
