#pragma once

// The process-wide icons, symbol paths, icon typeface and cursor image of the interface.

#include <juce_gui_basics/juce_gui_basics.h>

/** Built once, at the first use of any of them; never changed afterwards. Message
    thread only. Paths are drawn in unit squares or around the origin as noted, to be
    fitted into the caller's area.
*/
class PredefinedGraphics  : private juce::DeletedAtShutdown
{
public:
    static PredefinedGraphics& getInstance();

    //==============================================================================
    /** The embedded "FontAwesome" symbol font, for components that show symbols in text. */
    juce::Typeface::Ptr iconTypeface;

    /** 16 × 16: the search glass in black with a thin white edge; a cursor with its hot
        spot at (7, 7).
    */
    juce::Image searchCursorImage;

    // The application's mark, drawn in three colours, and its word mark.
    std::unique_ptr<juce::Drawable> logoBlue, logoGrey, logoWhite, wordMark;

    // Small icons, each an embedded drawing in colours of its own: an audio device (a
    // loudspeaker), a MIDI device (a keyboard), a rack of three units, the badge of the
    // built-in plug-ins, a plug-in tile (a block with its two jacks), the format badges of
    // VST, VST3 and Audio Unit plug-ins (their letters cut out), the text plug-in's badge
    // (notched on the left, pointed on the right, a small "t" cut out, off-white at 60 %),
    // a preset (a page with lines) and a clip (its corner cut, a waveform cut out).
    std::unique_ptr<juce::Drawable> audioDeviceIcon, midiDeviceIcon, rackIcon, builtInPluginBadge, pluginTileIcon,
                                    vstBadge, vst3Badge, textPluginBadge, audioUnitBadge, presetIcon, clipIcon;

    /** The macro path filled in the scheme's text colour at 0.8 of its alpha, as it was
        when the graphics were made.
    */
    std::unique_ptr<juce::Drawable> macroIcon;

    /** A large drawing of a snare drum and its sticks, 582 x 525, in white. */
    std::unique_ptr<juce::Drawable> instrumentArtwork;

    // The text tags "Mm", "Fm" and "An" in the effect suite's style: a tag pointing right
    // with its text cut out, in a unit square (the tag's body spans y 0.25 to 0.75),
    // filled white.
    std::unique_ptr<juce::Drawable> tagMm, tagFm, tagAn;

    //==============================================================================
    juce::Path speaker;                 // a loudspeaker, unit square
    juce::Path minus, plus;             // unit square
    juce::Path minusAroundOrigin, plusAroundOrigin;   // 10 wide, centred on the origin
    juce::Path cross;                   // two strokes, unit square
    juce::Path tick;                    // a tick mark
    juce::Path arrowUp, arrowDown, arrowLeft, arrowRight;   // triangles, unit square
    juce::Path warning;                 // a rounded triangle with an exclamation mark
    juce::Path warningOutline;          // warning stroked 0.06 × its width
    juce::Path clock;                   // a clock face with hands
    juce::Path retrospectiveRecord;     // a record dot in an arrow turning back, unit square
    juce::Path notes;                   // two beamed notes
    juce::Path lockClosed, lockOpen;    // padlocks
    juce::Path speakerWithWaves;        // a loudspeaker with sound waves
    juce::Path pointerTool, pencilTool, eraserTool;
    juce::Path lineTool;                // (0, 0) to (10, 6), 1 wide
    juce::Path information;             // a circled "i"
    juce::Path snowflake;               // freeze
    juce::Path eye, folder, folderOutline, stackedPages;
    juce::Path macro;                   // a script page with lines of code, unit square
    juce::Path notificationArrow;       // an arrow along the unit square's middle
    juce::Path searchGlass;             // a magnifying glass
    juce::Path searchBoxGlass;          // the glass in the unit square with a small menu triangle
    juce::Path chevronRight, chevronRightOutline;
    juce::Path windowFrame, windowFrameWithPanel;   // 100 × 100, even-odd
    juce::Path arrowDownOntoBar, arrowUpFromBar;
    juce::Path lfoSymbol;               // a sine period
    juce::Path lfoTriangle, lfoRisingSaw, lfoFallingSaw, lfoSquare,
               lfoRisingSteps, lfoFallingSteps, lfoRisingRamp, lfoFallingRamp;   // unit square, one period
    juce::Path threeBars;               // unit square
    juce::Path cog;                     // a cog wheel with eight teeth and a hole, unit square, even-odd
    juce::Path audioWaveform, pianoKeys;
    juce::Path link;                    // two interlocked chain links, unit square
    juce::Path camera;                  // a camera, unit square, even-odd
    juce::Path crossingArrows;          // two arrows crossing, unit square
    juce::Path reWire;                  // two devices joined by a looping cable, unit square
    juce::Path thumbnailMarker;         // a framed landscape picture, unit square, even-odd

    // The transport modes, unit square: punch in/out (brackets round a record dot), the
    // metronome click, scrolling while playing (an arrow between bars) and MIDI learn (a
    // MIDI socket, even-odd).
    juce::Path punch, metronome, scroll, midiLearn;

    // The kinds of marker in the markers pane: absolute time (the clock) and bars and
    // beats (the notes).
    juce::Path absoluteMarkerIcon, barsAndBeatsMarkerIcon;

    // Plug-in kinds in the plug-in chooser, unit square: a built-in plug-in (a jack
    // plug), a rack (three stacked units), the format badges of external plug-ins
    // (a rounded badge with the format's letters cut out) and the instrument marker.
    juce::Path builtInPlugin, rackPlugin, vstPlugin, vst3Plugin, audioUnitPlugin, instrumentMarker;


private:
    PredefinedGraphics();
    ~PredefinedGraphics() override;

    static PredefinedGraphics* instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PredefinedGraphics)
};

/** The warning sign: the warning path filled in black and its outline in warning at
    0xb3, fitted into (0, 0, width, height).
*/
void drawPredefinedIcon (juce::Graphics&, int width, int height);
