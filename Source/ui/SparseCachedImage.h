#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A component's picture kept in pieces, for canvases that show hundreds of small pictures.

    JUCE's own buffered picture blends its whole rectangle at every paint, even where it is
    fully opaque or fully transparent, and blending is the costly part of drawing a picture.
    This one, after each render, copies the opaque middle of the picture (found by insetting
    its edges a few pixels, which covers rounded and framed tiles) into a picture without
    alpha that is copied rather than blended, and cuts the rest into pieces of up to a band
    of rows, each cropped to the pixels that were drawn; where the drawn pixels slant, as
    along a curve, a piece ends early rather than take in the empty corners beside them,
    so a thin curve across a large area blends only a strip along itself. Empty rows are
    dropped. Any invalidation renders it anew.

    The component paints exactly as it would with JUCE's buffered picture.
*/
class SparseCachedImage  : public juce::CachedComponentImage
{
public:
    explicit SparseCachedImage (juce::Component& owner, int bandHeight = 16);

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>&) override;
    void releaseResources() override;

    /** The pieces of the last render: their area in picture pixels, and whether each is
        copied without blending. Empty before the first paint and after an invalidation.
    */
    struct PieceInfo
    {
        juce::Rectangle<int> area;
        bool opaque = false;
    };

    juce::Array<PieceInfo> getPieces() const;

    /** Gives a component this picture (true) or none (false); giving it again when it has
        one keeps the one it has.
    */
    static void setFor (juce::Component&, bool shouldBeBuffered);

private:
    struct Piece
    {
        juce::Image image;
        juce::Point<int> position;
        bool opaque = false;
    };

    void render (float scale);
    void addBands (const juce::Image::BitmapData&, juce::Rectangle<int> region, const juce::Image&);

    juce::Component& owner;
    const int bandHeight;
    std::vector<Piece> pieces;
    juce::Rectangle<int> renderedBounds;
    float renderedScale = 0.0f;
    bool valid = false;
};
