// The icons and drawings every effect editor shares.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle
{

/** The suite's 26 icons and six drawings, made once by the look-and-feel holder.

    Each icon is a path in a box of its own (callers scale it into their target area
    keeping its proportions) filled with the non-zero rule; the waves, the soft knee and
    the undo and redo arrows' strokes are made for a box about 20 wide. The open paths
    (the clip, fold and wrap curves, the soft knee, the sine and triangle waves) are
    polylines to be stroked; every other icon is a closed shape to be filled.
*/
struct PluginGraphics
{
    PluginGraphics();

    juce::Path productMark;     ///< half a cog wheel round the letter Q, taller than wide
    juce::Path gear;            ///< a cog wheel of eight teeth with a round hole
    juce::Path wrench;          ///< a spanner lying diagonally, its open jaw at the top right
    juce::Path menu;            ///< three stacked rounded bars
    juce::Path undo, redo;      ///< circular arrows turning anticlockwise and clockwise
    juce::Path loopArrow;       ///< a loop wider than tall whose line runs round into an arrowhead
    juce::Path previous, next;  ///< triangles pointing left and right

    /** Open: a period of a sine at twice full level after each clip mode (clamped,
        folded back, wrapped round).
    */
    juce::Path clipWave, foldWave, wrapWave;

    juce::Path sidechain;       ///< an arrow pointing down onto a horizontal bar
    juce::Path softKnee;        ///< open: a rising line bending smoothly into a flat top
    juce::Path sineWave, triangleWave;   ///< open: one period each

    juce::Path leftRight;       ///< an arrow with a head at each end, left and right
    juce::Path left, right;     ///< arrows pointing left and right
    juce::Path power;           ///< the power sign: a ring broken at the top by a bar
    juce::Path tick, cross;     ///< a tick mark and a diagonal cross
    juce::Path info;            ///< a disc with the letter i cut out of it

    /** The note lengths of the delay-time knob and the delays' tempo-sync buttons (the
        quarter note): a head low on the left and a stem; the half note's head is hollow,
        the eighth has one flag and the sixteenth two.
    */
    juce::Path halfNote, quarterNote, eighthNote, sixteenthNote;

    /** Each scheme's logo, rotary knob face (a cog wheel whose pointer dot stands at
        twelve o'clock) and linear slider thumb.
    */
    std::unique_ptr<juce::Drawable> lightLogo, lightKnob, lightThumb, darkLogo, darkKnob, darkThumb;

    /** A cog wheel about the centre (cx, cy): a disc of the body radius with square teeth
        of the given width reaching out to the outer radius, starting with one at twelve
        o'clock; one closed outline.
    */
    static juce::Path makeCogWheel (float cx, float cy, float outerRadius, float bodyRadius, int numTeeth, float toothWidth);

    JUCE_DECLARE_NON_COPYABLE (PluginGraphics)
};

} // namespace quorvelle
