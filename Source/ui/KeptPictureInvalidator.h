// How a container's own repaints reach the pictures its children keep of themselves.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Stands as the cached image of a container whose children keep pictures of themselves
    (KeptPicture, or JUCE's buffered picture), and passes the repaints the container is
    asked for on to those pictures.

    A kept picture is drawn again only where its own component or one of its children
    asked for a repaint. Code that repaints a container expects the children under the
    repainted area to draw again, as they do when nothing is kept; this keeps that true.
    The container itself keeps no picture: it paints exactly as it would without this.

    With `everyRepaint` each area the container repaints, its children's too, is drawn
    again in the kept pictures under it, and the pictures of children wholly outside the
    container are dropped (they are drawn anew when they come back into sight). With
    `wholeRepaintsOnly` only a repaint of the whole container reaches the pictures, so
    that lines and marks moving over the kept pictures repaint nothing under them but
    the copy of the picture.
*/
class KeptPictureInvalidator  : public juce::CachedComponentImage
{
public:
    enum class Reach { everyRepaint, wholeRepaintsOnly };

    KeptPictureInvalidator (juce::Component& container, Reach);

    /** Gives the container an invalidator of this reach, in place of any cached image. */
    static void setFor (juce::Component& container, Reach);

    /** Invalidates, in every kept picture of the component's children and their
        children, the part under the area (in the component's coordinates).
    */
    static void invalidateChildPictures (juce::Component&, juce::Rectangle<int> area);

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>&) override;
    void releaseResources() override;

private:
    juce::Component& owner;
    const Reach reach;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeptPictureInvalidator)
};
