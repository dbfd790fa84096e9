// The drawing of an audio clip on its lane: waveform sections through the clip's gain,
// pan, channels, speed, offset and loop, loop boundaries, file markers and fade shapes.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class AudioClipBase; class Clip; }

namespace AudioStripPainting
{
    /** Where a strip lies in time: its size, the edit times at its edges, the clip's
        start and the strip's time range snapped to whole pixels of the edit window
        (clip-relative; empty when the strip is in no edit window).
    */
    struct Geometry
    {
        int width = 0, height = 0;
        double itemStart = 0.0, leftEdgeTime = 0.0, rightEdgeTime = 0.0;
        juce::Range<double> editorRange;

        /** x of a clip-relative time, unrounded. Kept within a million pixels either side
            of the strip, so that clips of any length and zoom stay within integer and
            path coordinates.
        */
        double xf (double clipTime) const noexcept;

        /** xf rounded to the nearest pixel. */
        int x (double clipTime) const noexcept;

        /** The clip-relative time at a strip x. */
        double timeAtX (double x) const noexcept;

        /** The clip-relative time range of the strip's left and right edges: the pixel
            snapped editor range when there is one, else the edge times themselves.
        */
        juce::Range<double> getDrawnTimeRange() const noexcept;
    };

    /** The last picture of a processed clip, reused while its proxy is rebuilt: the
        clip's edit-time range and the source-time range it showed.
    */
    struct LastPicture
    {
        juce::Range<double> editRange, sourceRange;
    };

    /** Draws the thumbnail's channels in the area from source time t0 to t1: both
        channels one above the other when both are on and it has two, else the left or
        the right channel alone in the whole area; each scaled by its zoom.
    */
    void drawThumbnailChannels (juce::Graphics&, juce::AudioThumbnailBase&, juce::Rectangle<int> area,
                                bool leftOn, bool rightOn, double t0, double t1, float leftZoom, float rightZoom);

    /** True when the clip plays a stretched or pitched render, whose time 0 is the
        clip's start.
    */
    bool isProcessed (const quorvelle_engine::AudioClipBase&);

    /** The loop boundaries of a time-looped clip between strip x0 and x1. */
    void drawTimeLoopLines (juce::Graphics&, const quorvelle_engine::AudioClipBase&, const Geometry&,
                            juce::Colour, int x0, int x1);

    /** The loop boundaries of a beat-looped clip between strip x0 and x1. */
    void drawBeatLoopLines (juce::Graphics&, const quorvelle_engine::AudioClipBase&, const Geometry&,
                            juce::Colour, int x0, int x1);

    /** What drawWaveformSection needs besides the clip. */
    struct Section
    {
        juce::AudioThumbnailBase* thumbnail = nullptr;
        juce::Colour colour, loopLineColour;
        int x0 = 0, x1 = 0, y = 0, h = 0, xOffset = 0;
        bool withLoopLines = true;

        /** The clip shows its take lanes; the speed then comes from the comp. */
        bool lanes = false;
        double compSpeedRatio = 0.0;

        /** The thumbnail is still loading a new file. */
        bool loading = false;

        /** Limits drawing to the clip area of the section's shading (the graphics'
            clip bounds); used for the plain picture.
        */
        juce::Rectangle<int> clipBounds;

        /** Shades the strip outside the source, which lies from clip time a to b. */
        std::function<void (juce::Graphics&, double a, double b)> shadeOutsideRange;
    };

    /** Draws the clip's waveform between strip x0 and x1 as its settings make it
        sound: a processed clip from its render, a plain one through offset and speed,
        a time-looped one repeat by repeat (repeats narrower than 3 pixels end it), with
        the parts outside the source shaded. A processed picture updates the last
        picture; while a processed clip's thumbnail loads, the last picture is drawn
        faintly in its place.
    */
    void drawWaveformSection (juce::Graphics&, const quorvelle_engine::AudioClipBase&, const Geometry&,
                              const Section&, LastPicture&);

    /** The markers of the source file: a yellow triangle under y at each time. */
    void drawMarkers (juce::Graphics&, const Geometry&, const juce::Array<double>& times, int y);

    /** The fade-in and fade-out shapes between top and the strip's height, white for
        volume fades and black for speed ramps; area is the part that needs drawing.
    */
    void drawFades (juce::Graphics&, const quorvelle_engine::AudioClipBase&, const Geometry&,
                    juce::Rectangle<int> area, int top);

    /** The colour of a fade: black for a speed ramp, white for a volume fade. */
    juce::Colour getFadeColour (int behaviour);
}
