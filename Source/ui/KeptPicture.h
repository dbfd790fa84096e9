// A component's picture kept between paints and copied, not blended, into the window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A component's picture, kept between paints and drawn again only where the component
    or one of its children asked for a repaint since, or whole when its size or the
    display's scale changed; as JUCE's buffered picture, with two differences.

    The picture is ARGB, the format a window on a local display paints into, so that the
    component draws into it by the same steps as into the window, to the same pixels but
    for anti-aliased edges, which at another origin can round a level apart. And an opaque component's picture is copied into the window row by row where
    the context allows (copyOpaquePicture) instead of being blended a pixel at a time.

    A container whose own repaints must reach the pictures of its children has a
    KeptPictureInvalidator.
*/
class KeptPicture  : public juce::CachedComponentImage
{
public:
    explicit KeptPicture (juce::Component& owner);

    /** Gives the component a kept picture, in place of any cached image. */
    static void setFor (juce::Component&);

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>&) override;
    void releaseResources() override;

private:
    juce::Component& owner;
    juce::Image picture;
    juce::RectangleList<int> validArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeptPicture)
};
