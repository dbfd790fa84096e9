// One of each common widget in a real window under Xvfb, in the dark and the light
// scheme: the test binary shows the window in a child process of its own, and the
// test looks at the screen from outside.

#include "../../quorvelle_XTestSupport.h"

#include <ui/widgets/FloatingControls.h>
#include <ui/widgets/HelpTextMarkup.h>
#include <ui/widgets/ImageLibrary.h>
#include <ui/widgets/LevelMeterComponent.h>
#include <ui/widgets/SmallWidgets.h>
#include <ui/widgets/StandardButton.h>
#include <ui/widgets/VolumeControlComponent.h>
#include <ui/PredefinedGraphics.h>

#include <X11/Xlib.h>
#include <sys/wait.h>
#include <cstdlib>

using namespace quorvelle_app_test;

namespace
{
    const char* const schemeVariable = "QUORVELLE_WIDGET_WINDOW_SCHEME";

    // The test main keeps every test away from displays; the child is told its own.
    const char* const displayVariable = "QUORVELLE_WIDGET_WINDOW_DISPLAY";

    juce::String windowTitle (const juce::String& scheme)     { return "Quorvelle widgets " + scheme; }

    /** A fader that keeps its own values. */
    struct GalleryVolume  : public VolumeControlComponent
    {
        GalleryVolume() : VolumeControlComponent (true) {}

        void setVolumeFaderPosition (float p) override     { position = juce::jlimit (0.0f, 1.0f, p); repaint(); }
        float getVolumeFaderPosition (bool) override        { return position; }
        void resetToDefault() override                      { position = 0.7408182f; }
        juce::String getVolumeText() override               { return "-7.9 dB"; }
        void setPan (float p) override                      { pan = p; }
        float getPan (bool) override                        { return pan; }
        juce::String getVolumeTooltip() override            { return "Volume"; }
        juce::String getPanTooltip() override               { return "Pan"; }
        bool acceptsMouseWheel() override                   { return true; }
        juce::Colour getControlColour() override            { return schemeColours.glow; }

        float position = 0.6f, pan = -0.4f;
    };

    struct GalleryVolumePopup  : public FloatingVolumeControl
    {
        GalleryVolumePopup() : FloatingVolumeControl (300) {}
        void setValue (float) override      {}
        float getValue() override           { return 0.7408182f; }
    };

    struct GalleryPanPopup  : public FloatingHorizontalPopupDragger
    {
        GalleryPanPopup()                   { bipolar = true; }
        juce::String getText() override     { return "Pan: -0.25"; }
        double getValue() override          { return 0.375; }
        void setValue (double) override     {}
    };

    /** The layout the screen test probes (window coordinates). */
    constexpr int galleryWidth = 760, galleryHeight = 520;
    const juce::Rectangle<int> stereoMeterArea (20, 300, 24, 200), horizontalMeterArea (60, 470, 300, 30);

    /** One of each widget, with its levels fed from a timer. */
    struct Gallery  : public juce::Component,
                      private juce::Timer
    {
        Gallery (const juce::String& title)
            : accent ("Accent", 0, "An accented button$undoredo"),
              soft ("Soft", 1, {}), caution ("Delete", 2, {}), ordinary ("Ordinary", 3, {}),
              menu ("Options<p>", 3, {}), lightButton ("Loop", 3, {}), lit ("Lit", 3, {}),
              icon ("Plus", new juce::Path (plusSign()), 3, {}, -0.5f), flat ("Flat", 4, {}),
              stereoMeter (measurer, "Stereo meter", true), monoMeter (overloadMeasurer, "Mono meter", false),
              horizontalMeter (measurer, "Horizontal meter", true, true)
        {
            setName (title);
            setOpaque (true);

            for (auto* b : std::initializer_list<StandardButton*> { &accent, &soft, &caution, &ordinary, &menu, &lightButton, &lit, &icon, &flat })
                addAndMakeVisible (b);

            lightButton.setActive (true);
            lit.setHighlighted (true);

            for (auto* m : std::initializer_list<LevelMeterComponent*> { &stereoMeter, &monoMeter, &horizontalMeter })
            {
                m->backgroundColour = schemeColours.meterBackgroundColour;
                addAndMakeVisible (m);
            }

            framed.setContentComponent (&monoMeter, 2, 1);
            addAndMakeVisible (framed);
            addAndMakeVisible (volume);
            addAndMakeVisible (wide);
            addAndMakeVisible (spinner);

            for (auto* image : { &volumePopupImage, &panPopupImage, &drums, &keyboard })
                addAndMakeVisible (image);

            drums.setImage (ImageLibrary::getImageForID ("id:TrackImage_Drums_1_svg"));
            keyboard.setImage (ImageLibrary::getImageForID ("id:TrackImage_Keyboard_2_svg"));

            setSize (galleryWidth, galleryHeight);
            startTimer (20);
        }

        static juce::Path plusSign()
        {
            juce::Path p;
            p.addRectangle (0.4f, 0.0f, 0.2f, 1.0f);
            p.addRectangle (0.0f, 0.4f, 1.0f, 0.2f);
            return p;
        }

        void resized() override
        {
            int x = 20;

            for (auto* b : std::initializer_list<StandardButton*> { &accent, &soft, &caution, &ordinary, &menu })
            {
                b->setBounds (x, 20, 120, 26);
                x += 130;
            }

            lightButton.setBounds (20, 60, 120, 26);
            lit.setBounds (150, 60, 120, 26);
            icon.setBounds (280, 60, 40, 26);
            flat.setBounds (330, 60, 80, 26);

            volume.setBounds (20, 110, 40, 150);
            wide.setBounds (80, 110, 110, 30);
            spinner.setBounds (80, 160, 60, 60);
            drums.setBounds (200, 110, 64, 64);
            keyboard.setBounds (270, 110, 64, 64);

            stereoMeter.setBounds (stereoMeterArea);
            framed.setBounds (60, 300, 20, 150);
            horizontalMeter.setBounds (horizontalMeterArea);

            volumePopupImage.setBounds (430, 100, 84, 300);
            panPopupImage.setBounds (330, 410, 408, 70);
            helpArea = { 540, 100, 200, 260 };

            // The pop-ups hide themselves when no button is held: show them as pictures.
            volumePopup.setSize (84, 300);
            volumePopup.setLookAndFeel (&getLookAndFeel());
            volumePopupImage.setImage (paintComponent (volumePopup, schemeColours.background));
            panPopup.setSize (408, 70);
            panPopup.setLookAndFeel (&getLookAndFeel());
            panPopupImage.setImage (paintComponent (panPopup, schemeColours.background));
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (schemeColours.background);

            juce::AttributedString text;
            text.setWordWrap (juce::AttributedString::byWord);
            appendHelpMarkup (text, convertHelpTextForPlatform ("<b>Looped Playback</b>\nTurning looping on makes playback "
                                                                "loop around the marked region.\n<i>Use <pc>CTRL</pc><mac>CTRL</mac>+L</i>"),
                              juce::Font (14.0f), schemeColours.schemeTextColour);
            juce::TextLayout layout;
            layout.createLayout (text, (float) helpArea.getWidth());
            layout.draw (g, helpArea.toFloat());
        }

        void timerCallback() override
        {
            // Left at -6 dB, right at -12 dB; the mono meter starts with an overload, which
            // stays lit.
            juce::AudioBuffer<float> block (2, 64);
            block.clear();
            block.setSample (0, 10, 0.5f);
            block.setSample (1, 10, 0.25f);
            measurer.processBuffer (block, 0, 64);

            block.setSample (0, 10, ++ticks < 5 ? 1.2f : 0.7f);
            overloadMeasurer.processBuffer (block, 0, 64);
        }

        void userTriedToCloseWindow() override      { closed = true; }

        quorvelle_engine::LevelMeasurer measurer, overloadMeasurer;
        StandardButton accent, soft, caution, ordinary, menu, lightButton, lit, icon, flat;
        LevelMeterComponent stereoMeter, monoMeter;
        HorizontalLevelMeterComp horizontalMeter;
        FramedComponent framed;
        GalleryVolume volume;
        GalleryVolume wide;
        SpinningWaitComponent spinner;
        GalleryVolumePopup volumePopup;
        GalleryPanPopup panPopup;
        juce::ImageComponent volumePopupImage, panPopupImage, drums, keyboard;
        juce::Rectangle<int> helpArea;
        int ticks = 0;
        bool closed = false;
    };

}

// Runs only as the child of the screen test, which names the scheme in the environment.
// A plain test, so that nothing reaches the windowing system before the display is set.
TEST (WidgetScreenChild, ShowsEveryWidgetUntilClosed)
{
    const auto scheme = juce::SystemStats::getEnvironmentVariable (schemeVariable, {});

    if (scheme.isEmpty())
        GTEST_SKIP() << "started by the widget screen test only";

    setenv ("DISPLAY", juce::SystemStats::getEnvironmentVariable (displayVariable, {}).toRawUTF8(), 1);

    // The framework installs this only in an application: on a server without a window
    // manager it asks for properties that do not exist, which Xlib would make fatal.
    XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });

    auto& instances = *LookAndFeelInstances::getInstance();

    if (instances.lookAndFeel == nullptr)
        instances.createLookAndFeels();

    instances.setLightColourScheme (scheme == "Light");

    Gallery gallery (windowTitle (scheme));
    gallery.setTopLeftPosition (40, 40);
    gallery.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton
                           | juce::ComponentPeer::windowAppearsOnTaskbar);
    gallery.setVisible (true);

    const auto end = juce::Time::getMillisecondCounter() + 60000;

    while (! gallery.closed && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_TRUE (gallery.closed);
}

TEST (WidgetScreenTest, EveryWidgetShowsInBothSchemes)
{
    if (! findProgram ("Xvfb").existsAsFile())
        GTEST_SKIP() << "Xvfb is not installed";

    TempFolder temp;
    XvfbServer server;
    ASSERT_TRUE (server.start (temp.folder)) << server.getOutput();

    XClient x (server.displayName);
    ASSERT_TRUE (x.isConnected());
    x.createWindowManagerAtoms();

    const AppHome home (temp.folder);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    std::map<juce::String, juce::Image> shots;

    for (const juce::String scheme : { "Dark", "Light" })
    {
        auto env = home.getEnvironment (server.displayName);
        env.push_back (std::string (schemeVariable) + "=" + scheme.toStdString());
        env.push_back (std::string (displayVariable) + "=" + server.displayName);

        const auto output = temp.folder.getChildFile ("child " + scheme + ".txt");
        ChildProcess child;
        ASSERT_TRUE (child.start ({ self.getFullPathName().toStdString(), "--gtest_filter=WidgetScreenChild.ShowsEveryWidgetUntilClosed" },
                                  env, output));

        unsigned long window = 0;
        EXPECT_TRUE (waitFor ([&] { return (window = x.findViewableWindow (windowTitle (scheme))) != 0 || child.waitForExit (0); }, 30000));
        ASSERT_NE (window, 0u) << output.loadFileAsString();

        const auto area = x.getScreenBounds (window);
        EXPECT_EQ (area.getWidth(), galleryWidth);
        EXPECT_EQ (area.getHeight(), galleryHeight);

        juce::Thread::sleep (1500);     // meters filled, everything painted
        const auto shot = x.grabScreen (area);
        saveScreenshot (shot, "widgets " + scheme);
        shots[scheme] = shot;

        // The stereo meter's left bar (-6 dB: 147 of 195 px) stands higher than its right
        // one (-12 dB: 121 px); above both the column shows the meter's background.
        auto barTop = [&] (int column)
        {
            const auto empty = shot.getPixelAt (column, stereoMeterArea.getY() + 20);

            for (int y = stereoMeterArea.getY() + 20; y < stereoMeterArea.getBottom(); ++y)
                if (! coloursMatch (shot.getPixelAt (column, y), empty, 25))
                    return y;

            return stereoMeterArea.getBottom();
        };

        EXPECT_NEAR (barTop (stereoMeterArea.getX() + 5), stereoMeterArea.getBottom() - 147, 3) << scheme;
        EXPECT_NEAR (barTop (stereoMeterArea.getX() + 18), stereoMeterArea.getBottom() - 121, 3) << scheme;

        // The buttons are drawn: the accent button's face differs from the window's background.
        EXPECT_FALSE (coloursMatch (shot.getPixelAt (25, 24), shot.getPixelAt (5, galleryHeight - 5), 20)) << scheme;

        // The horizontal meter's upper bar runs three quarters of its length (220 of 292 px).
        const auto barPixel = shot.getPixelAt (horizontalMeterArea.getX() + 60, horizontalMeterArea.getY() + 4);
        const auto pastBar = shot.getPixelAt (horizontalMeterArea.getX() + 240, horizontalMeterArea.getY() + 4);
        EXPECT_GT (barPixel.getGreen(), barPixel.getRed() + 60) << describe (barPixel);
        EXPECT_FALSE (coloursMatch (barPixel, pastBar, 40)) << describe (pastBar);

        x.requestClose (window);
        EXPECT_TRUE (child.waitForExit (20000)) << output.loadFileAsString();
        EXPECT_TRUE (WIFEXITED (child.status) && WEXITSTATUS (child.status) == 0) << output.loadFileAsString();
    }

    // The window's background is the scheme's: dark in one, light in the other.
    const auto darkCorner = shots["Dark"].getPixelAt (5, galleryHeight - 5);
    const auto lightCorner = shots["Light"].getPixelAt (5, galleryHeight - 5);
    EXPECT_LT (darkCorner.getBrightness(), 0.3f) << describe (darkCorner);
    EXPECT_GT (lightCorner.getBrightness(), darkCorner.getBrightness() + 0.2f) << describe (lightCorner);
}
