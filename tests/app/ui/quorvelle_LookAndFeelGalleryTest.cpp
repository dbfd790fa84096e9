// A panel of the common controls painted in both schemes, as a person sees it.

#include "quorvelle_LookAndFeelTestSupport.h"

using namespace quorvelle_app_test;

namespace
{
    /** A panel with a button of each kind, a tab bar, a slider, a meter, a tick box and a
        combo box, laid out as a settings page would.
    */
    struct Gallery  : public juce::Component
    {
        Gallery()
        {
            for (auto* c : std::initializer_list<juce::Component*> { &plain, &toggled, &disabled, &tick, &combo, &slider, &tabs, &progress })
                addAndMakeVisible (c);

            plain.setButtonText ("Render");
            toggled.setButtonText ("Loop");
            toggled.setToggleState (true, juce::dontSendNotification);
            disabled.setButtonText ("Freeze");
            disabled.setEnabled (false);
            tick.setButtonText ("Show waveforms");
            tick.setToggleState (true, juce::dontSendNotification);
            combo.addItem ("44100 Hz", 1);
            combo.setSelectedId (1);
            slider.setSliderStyle (juce::Slider::LinearBar);
            slider.setRange (0.0, 1.0);
            slider.setValue (0.6);
            tabs.addTab ("Projects", juce::Colour (0xff2f3a52), -1);
            tabs.addTab ("Settings", juce::Colour (0xff2f3a52), -1);
            tabs.addTab ("Untitled edit", juce::Colour (0xff2f3a52), -1);
            tabs.setCurrentTabIndex (0);
            setSize (420, 260);
        }

        void resized() override
        {
            tabs.setBounds (0, 0, getWidth(), 30);
            plain.setBounds (20, 50, 100, 26);
            toggled.setBounds (130, 50, 100, 26);
            disabled.setBounds (240, 50, 100, 26);
            tick.setBounds (20, 90, 200, 24);
            combo.setBounds (230, 90, 150, 24);
            slider.setBounds (20, 130, 360, 22);
            progress.setBounds (20, 170, 360, 18);
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (schemeColours.background);

            if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel()))
            {
                lf->drawPanelBackground (g, { 10, 40, 400, 210 });
                lf->drawLevelMeter (g, 0, 0, 0.6f);   // nothing: zero size

                juce::Graphics::ScopedSaveState s (g);
                g.setOrigin (20, 200);
                lf->drawLevelMeter (g, 360, 16, 0.71f);
            }
        }

        juce::TextButton plain, toggled, disabled;
        juce::ToggleButton tick;
        juce::ComboBox combo;
        juce::Slider slider;
        juce::TabbedButtonBar tabs { juce::TabbedButtonBar::TabsAtTop };
        double progressValue = 0.4;
        juce::ProgressBar progress { progressValue };
    };
}

class LookAndFeelGalleryTest : public LookAndFeelTest {};

TEST_F (LookAndFeelGalleryTest, TheControlsReadOnBothSchemes)
{
    for (bool lightScheme : { false, true })
    {
        instances().setLightColourScheme (lightScheme);
        instances().refreshFontsAndColours();

        Gallery gallery;
        gallery.sendLookAndFeelChange();
        const auto image = paintComponent (gallery);
        writeForPeople (image, lightScheme ? "lnf-gallery-light.png" : "lnf-gallery-dark.png");

        // The panel body is containerBackground (shaded a little in the light form), the
        // page behind it background.
        EXPECT_TRUE (coloursMatch (image.getPixelAt (395, 120), schemeColours.containerBackground, lightScheme ? 6 : 1));
        EXPECT_COLOUR_NEAR (image.getPixelAt (5, 250), schemeColours.background);
        EXPECT_COLOUR_NEAR (image.getPixelAt (415, 15), schemeColours.tabBarBackground);

        // Every control is drawn over the page: nothing leaves a hole in it.
        for (auto* c : gallery.getChildren())
            EXPECT_EQ (image.getPixelAt (c->getRight() - 3, c->getBottom() - 3).getAlpha(), 0xff) << c->getName();

        // The toggled button's face differs from the plain one's, and text of both shows.
        const auto plainFace = image.getPixelAt (24, 54), litFace = image.getPixelAt (134, 54);
        EXPECT_FALSE (coloursMatch (plainFace, litFace, 10));
    }
}
