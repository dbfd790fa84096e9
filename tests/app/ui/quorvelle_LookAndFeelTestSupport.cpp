// Helpers of the look-and-feel tests.

#include "quorvelle_LookAndFeelTestSupport.h"

namespace quorvelle_app_test
{

// The holder may already have its objects from an earlier test, so they are created only if
// absent. Scheme and typeface are reset before the refresh, which then hands both to every
// registered object.
void LookAndFeelTest::SetUp()
{
    AppTest::SetUp();
    setLowDetailDrawing (false);

    auto& lf = instances();

    if (lf.lookAndFeel == nullptr)
        lf.createLookAndFeels();

    lf.setLightColourScheme (false);
    lf.userFont = {};
    lf.chooseFont();
    lf.refreshFontsAndColours();
}

void LookAndFeelTest::TearDown()
{
    setLowDetailDrawing (false);
    instances().setLightColourScheme (false);
    AppTest::TearDown();
}

// Compares the exact type, since the registry also holds variants derived from the plain looks,
// which a dynamic_cast would accept. It throws because a reference can't be null.
QuorvelleLookAndFeel& LookAndFeelTest::dark()
{
    for (auto* lf : instances().getRegisteredLookAndFeels())
        if (typeid (*lf) == typeid (DarkLookAndFeel))
            return *lf;

    throw std::runtime_error ("no dark look-and-feel");
}

QuorvelleLookAndFeel& LookAndFeelTest::light()
{
    for (auto* lf : instances().getRegisteredLookAndFeels())
        if (typeid (*lf) == typeid (LightLookAndFeel))
            return *lf;

    throw std::runtime_error ("no light look-and-feel");
}

// The fill goes down first, so translucent painting blends with a known colour that a test can
// compute.
juce::Image paintImage (int width, int height, juce::Colour fill, const std::function<void (juce::Graphics&)>& paint)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (fill);
    paint (g);
    return image;
}

juce::Image paintComponent (juce::Component& c, juce::Colour fill)
{
    // The true ignores the component's own alpha; children are painted too, without a window.
    return paintImage (c.getWidth(), c.getHeight(), fill, [&] (juce::Graphics& g) { c.paintEntireComponent (g, true); });
}

ColourScheme getColourSchemeNamed (const juce::String& name)
{
    for (auto& s : getColourSchemes())
        if (s.name == name)
            return s;

    // Records the failure but lets the test go on with an empty scheme.
    ADD_FAILURE() << "no scheme named " << name;
    return {};
}

// The tolerance holds for each channel, alpha included: with 1, a red of 0x80 matches 0x81 but not
// 0x82.
bool coloursMatch (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
        && std::abs ((int) a.getRed()   - (int) b.getRed())   <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue()  - (int) b.getBlue())  <= tolerance;
}

// Compares only the area common to both images.
int countDifferentPixels (const juce::Image& a, const juce::Image& b, int tolerance)
{
    int n = 0;

    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); ++y)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); ++x)
            if (! coloursMatch (a.getPixelAt (x, y), b.getPixelAt (x, y), tolerance))
                ++n;

    return n;
}

// The sum over red, green and blue, from 0 to 765 (black against white); alpha is left out.
int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) + std::abs ((int) a.getGreen() - (int) b.getGreen())
         + std::abs ((int) a.getBlue() - (int) b.getBlue());
}

void writeForPeople (const juce::Image& image, const juce::String& fileName)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("QUORVELLE_SCREENSHOT_DIR", {});

    if (folder.isEmpty())
        return;

    const auto file = juce::File (folder).getChildFile (fileName);
    // FileOutputStream appends to an existing file, so the old picture must go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

std::string describe (juce::Colour c)
{
    return ("0x" + c.toString()).toStdString();
}

} // namespace quorvelle_app_test
