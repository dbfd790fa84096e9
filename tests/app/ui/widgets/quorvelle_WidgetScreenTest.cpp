// One of each common widget in a real window under Xvfb, in the dark and the light
// scheme: the test binary shows the window in a child process of its own, and the
// test looks at the screen from outside.

#include "../../quorvelle_XTestSupport.h"

#include <ui/widgets/BigHorizontalLevelMeterHolder.h>
#include <ui/widgets/FloatingControls.h>
#include <ui/widgets/ImageChooser.h>
#include <ui/widgets/PopupHelp.h>
#include <ui/widgets/StandardDialogueBox.h>
#include <ui/properties/TextPropertyComp.h>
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
#include <iostream>

using namespace quorvelle_app_test;

namespace
{
    // Two tests share one binary and meet through the environment, a text file and the screen. The
    // parent starts the child with a scheme and a display name, finds its window by title, grabs
    // that area and compares pixels with positions worked out from the rectangles below. The child
    // builds a Gallery, prints where its help bubble landed and pumps messages until the window is
    // asked to close. Gallery places its children in resized() and feeds its meters from a timer,
    // so it needs a running message loop. Moving a widget means checking the probes that use its
    // coordinates.
    const char* const schemeVariable = "QUORVELLE_WIDGET_WINDOW_SCHEME";

    // The test main keeps every test away from displays; the child is told its own.
    const char* const displayVariable = "QUORVELLE_WIDGET_WINDOW_DISPLAY";

    // Built by both processes: the child gives it to the window and the parent searches for it, so
    // the two schemes have different titles and the text has one source.
    juce::String windowTitle (const juce::String& scheme)     { return "Quorvelle widgets " + scheme; }

    /** A fader that keeps its own values. */
    struct GalleryVolume  : public VolumeControlComponent
    {
        GalleryVolume() : VolumeControlComponent (true) {}

        // Clamped to 0 to 1, so 1.3 is stored as 1.0. The text from getVolumeText() is fixed and
        // doesn't follow the position.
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

    // Returns a constant and ignores changes, so the picture taken of it is the same on each run.
    struct GalleryVolumePopup  : public FloatingVolumeControl
    {
        GalleryVolumePopup() : FloatingVolumeControl (300) {}
        void setValue (float) override      {}
        float getValue() override           { return 0.7408182f; }
    };

    // The number agrees with the text: a pan of -0.25 on a scale from -1 to 1 lies at (-0.25 + 1)
    // / 2 = 0.375 of a range from 0 to 1.
    struct GalleryPanPopup  : public FloatingHorizontalPopupDragger
    {
        GalleryPanPopup()                   { bipolar = true; }
        juce::String getText() override     { return "Pan: -0.25"; }
        double getValue() override          { return 0.375; }
        void setValue (double) override     {}
    };

    /** The layout the screen test probes (window coordinates). */
    constexpr int galleryWidth = 1220, galleryHeight = 720;
    // Used twice: resized() places the widgets with these, and the screen test derives its probe
    // points from them. Moving a rectangle moves its probes too, while the offsets inside a widget
    // stay literal numbers in the test.
    const juce::Rectangle<int> stereoMeterArea (20, 300, 24, 200), horizontalMeterArea (60, 470, 300, 30);
    const juce::Rectangle<int> chooserArea (780, 20, 308, 300), dialogueArea (780, 340, 412, 154),
                               helpTargetArea (1190, 640, 20, 20);
    const juce::String helpKey ("looptogglebutton");

    /** What the gallery's dialogue rows edit: a text row's value. */
    struct GalleryObject  : public quorvelle_engine::Selectable
    {
        // Called from this destructor rather than left to a base class, so listeners hear of the
        // deletion while the object is still a complete GalleryObject.
        ~GalleryObject() override    { notifyListenersOfDeletion(); }
        juce::String getSelectableDescription() override    { return "Gallery"; }
    };

    // Supplies the dialogue's text row with something to show. The same sentence is returned
    // whichever property is asked for, and edits are dropped.
    struct GalleryPanel  : public SelectableClassWithPropertyPanel
    {
        UIPropertySet createPropertySet (const quorvelle_engine::SelectableList& s) override   { return UIPropertySet (s); }
        void setProperty (const SetPropertyParams&) override {}
        juce::var getProperty (const GetPropertyParams&) override   { return "Rows of a dialogue read their values by caption"; }
    };

    // Constructed during static initialisation, this object pairs the panel with GalleryObject
    // through its template arguments. No other code here refers to it by name, yet without it
    // nothing would connect the two types.
    const quorvelle_engine::SelectableClass::ClassInstance<GalleryPanel, GalleryObject> galleryPanelRegistration;

    quorvelle_engine::SelectableList listOf (quorvelle_engine::Selectable* s)
    {
        quorvelle_engine::SelectableList list;
        list.add (s);
        return list;
    }

    // Runs in Gallery's initialiser list, so the object and the measurer passed in must already be
    // constructed. The scheme's colours are read here as well, which means the scheme has to be
    // chosen before a Gallery is made.
    UIPropertySet makeDialogueRows (GalleryObject& object, quorvelle_engine::LevelMeasurer& measurer)
    {
        UIPropertySet set (listOf (&object));
        set.addTextProperty (PropertyID ("Notes"), "A note$undoredo", 0, 0, 8, 2.0f, 1,
                             schemeColours.containerBackground, schemeColours.contrastOnContainerColour);
        // Created with new and handed on at once: the meter goes to its holder and the holder to
        // the set, and this function keeps neither pointer.
        auto* meter = new HorizontalLevelMeterComp (measurer, "Big meter", true);
        meter->backgroundColour = schemeColours.meterBackgroundColour;
        set.addProperty (new BigHorizontalLevelMeterHolder (meter, true), 0, 1, 8, 3);
        return set;
    }

    /** One of each widget, with its levels fed from a timer. */
    struct Gallery  : public juce::Component,
                      private juce::Timer
    {
        // The initialiser list runs in the order of the member declarations, not in the order
        // written here. The body then adds the children, and sets the size last because that
        // triggers the layout.
        Gallery (const juce::String& title)
            : accent ("Accent", 0, "An accented button$undoredo"),
              soft ("Soft", 1, {}), caution ("Delete", 2, {}), ordinary ("Ordinary", 3, {}),
              menu ("Options<p>", 3, {}), lightButton ("Loop", 3, {}), lit ("Lit", 3, {}),
              icon ("Plus", new juce::Path (plusSign()), 3, {}, -0.5f), flat ("Flat", 4, {}),
              stereoMeter (measurer, "Stereo meter", true), monoMeter (overloadMeasurer, "Mono meter", false),
              horizontalMeter (measurer, "Horizontal meter", true, true),
              library (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("GalleryTrackImages.qvlimages")),
              chooser ({}, library),
              dialogue (makeDialogueRows (galleryObject, measurer), 8, 4, { "Cancel", "Apply", "OK" })
        {
            library.startLoading();
            setName (title);
            // An opaque component promises to cover its whole area. paint() keeps that promise by
            // filling the background first.
            setOpaque (true);

            for (auto* b : std::initializer_list<StandardButton*> { &accent, &soft, &caution, &ordinary, &menu, &lightButton, &lit, &icon, &flat })
                addAndMakeVisible (b);

            lightButton.setActive (true);
            lit.setHighlighted (true);

            // The element type is spelled out because horizontalMeter has a different class from
            // the other two, and a plain braced list of mixed pointer types would not compile.
            for (auto* m : std::initializer_list<LevelMeterComponent*> { &stereoMeter, &monoMeter, &horizontalMeter })
            {
                m->backgroundColour = schemeColours.meterBackgroundColour;
                addAndMakeVisible (m);
            }

            // The mono meter is shown through the frame. resized() gives bounds to the frame and
            // none to the meter itself.
            framed.setContentComponent (&monoMeter, 2, 1);
            addAndMakeVisible (framed);
            addAndMakeVisible (volume);
            addAndMakeVisible (wide);
            addAndMakeVisible (spinner);
            addAndMakeVisible (chooser);
            addAndMakeVisible (dialogue);
            // A bare component that draws nothing. It marks the spot the help bubble points at.
            addAndMakeVisible (helpTarget);

            for (auto* image : { &volumePopupImage, &panPopupImage, &drums, &keyboard })
                addAndMakeVisible (image);

            drums.setImage (ImageLibrary::getImageForID ("id:TrackImage_Drums_1_svg"));
            keyboard.setImage (ImageLibrary::getImageForID ("id:TrackImage_Keyboard_2_svg"));

            // Calls resized() at once, which lays out the children, creates the help bubble and
            // paints the pop-up pictures. It therefore has to follow the code that adds the
            // children.
            setSize (galleryWidth, galleryHeight);
            startTimer (20);
        }

        // Two bars, each a fifth of the unit square wide, crossing between 0.4 and 0.6 on both
        // axes. Under the path's default non-zero winding the shared middle stays filled.
        static juce::Path plusSign()
        {
            juce::Path p;
            p.addRectangle (0.4f, 0.0f, 0.2f, 1.0f);
            p.addRectangle (0.0f, 0.4f, 1.0f, 0.2f);
            return p;
        }

        void resized() override
        {
            // Five buttons, 120 wide with gaps of 10, start at x = 20, 150, 280, 410 and 540. The
            // first covers 20 to 140 across and 20 to 46 down, which is why the test can probe the
            // accent face at (25, 24).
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
            // Stored here for paint(), which wraps and draws the marked-up text in it.
            helpArea = { 540, 100, 200, 260 };
            chooser.setBounds (chooserArea);
            dialogue.setBounds (dialogueArea);
            helpTarget.setBounds (helpTargetArea);

            // Made on the first layout and kept on later ones. The target's bounds must be set
            // before this call, since the bubble is placed in relation to them. The unique_ptr
            // takes over the returned pointer.
            if (helpBubble == nullptr)
                helpBubble.reset (PopupHelp::showBubble (*this, helpTarget, PopupHelp::getHelpTextForKey (helpKey)));

            // The pop-ups hide themselves when no button is held: show them as pictures.
            volumePopup.setSize (84, 300);
            // The pop-up is never added to a parent, so it has no parent to take a look and feel
            // from and is given the gallery's.
            volumePopup.setLookAndFeel (&getLookAndFeel());
            volumePopupImage.setImage (paintComponent (volumePopup, schemeColours.background));
            panPopup.setSize (408, 70);
            panPopup.setLookAndFeel (&getLookAndFeel());
            panPopupImage.setImage (paintComponent (panPopup, schemeColours.background));
        }

        void paint (juce::Graphics& g) override
        {
            g.fillAll (schemeColours.background);

            // The text is converted for the platform first, then its markup is turned into styled
            // runs, and the layout wraps those by word at helpArea's 200 px width.
            juce::AttributedString text;
            text.setWordWrap (juce::AttributedString::byWord);
            appendHelpMarkup (text, convertHelpTextForPlatform ("<b>Looped Playback</b>\nTurning looping on makes playback "
                                                                "loop around the marked region.\n<i>Use <pc>CTRL</pc><mac>CTRL</mac>+L</i>"),
                              juce::Font (14.0f), schemeColours.schemeTextColour);
            juce::TextLayout layout;
            layout.createLayout (text, (float) helpArea.getWidth());
            layout.draw (g, helpArea.toFloat());
        }

        // Runs on the message thread about every 20 ms while the child's dispatch loop is turning,
        // so the meters keep receiving a level until the screenshot is taken.
        void timerCallback() override
        {
            // Left at -6 dB, right at -12 dB; the mono meter starts with an overload, which
            // stays lit.
            juce::AudioBuffer<float> block (2, 64);
            block.clear();
            // One non-zero sample in 64 is enough to set the peak: 20 * log10 (0.5) is -6.02 dB
            // and 20 * log10 (0.25) is -12.04 dB. The test's expected bar heights depend on these
            // two values.
            block.setSample (0, 10, 0.5f);
            block.setSample (1, 10, 0.25f);
            measurer.processBuffer (block, 0, 64);

            // ticks is incremented before the comparison, so calls 1 to 4 send 1.2, above full
            // scale, and later calls send 0.7. The block is reused, so this must come after the
            // first measurer has read its 0.5.
            block.setSample (0, 10, ++ticks < 5 ? 1.2f : 0.7f);
            overloadMeasurer.processBuffer (block, 0, 64);
        }

        // Just records the request. The child's loop sees the flag between two slices of message
        // handling and leaves normally, so the gallery is destroyed on the usual path.
        void userTriedToCloseWindow() override      { closed = true; }

        // The declaration order matters here. The measurers come before the meters built on them,
        // galleryObject before the dialogue that edits it, and library before its chooser.
        // Destruction runs in reverse, so the users go before what they use, and helpBubble goes
        // before helpTarget.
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
        GalleryObject galleryObject;
        ImageLibrary library;
        ImageLibrary::ImageChooser chooser;
        DialogueContentPane dialogue;
        juce::Component helpTarget;
        std::unique_ptr<PopupHelpComponent> helpBubble;
        juce::Rectangle<int> helpArea;
        int ticks = 0;
        bool closed = false;
    };

}

// Runs only as the child of the screen test, which names the scheme in the environment.
// A plain test, so that nothing reaches the windowing system before the display is set.
TEST (WidgetScreenChild, ShowsEveryWidgetUntilClosed)
{
    // An ordinary run of the whole test binary also reaches this test. The variable is not set
    // then, and the test skips without opening a window.
    const auto scheme = juce::SystemStats::getEnvironmentVariable (schemeVariable, {});

    if (scheme.isEmpty())
        GTEST_SKIP() << "started by the widget screen test only";

    // The last argument makes this replace a DISPLAY that is already set. It has to happen before
    // the first connection to the X server, as the name is read when a display is opened.
    setenv ("DISPLAY", juce::SystemStats::getEnvironmentVariable (displayVariable, {}).toRawUTF8(), 1);

    // The framework installs this only in an application: on a server without a window
    // manager it asks for properties that do not exist, which Xlib would make fatal.
    XSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });

    // Created here if nothing has done so yet, since the widgets below are built without the
    // application's own start-up.
    auto& instances = *LookAndFeelInstances::getInstance();

    if (instances.lookAndFeel == nullptr)
        instances.createLookAndFeels();

    // Must precede the Gallery, whose constructor copies scheme colours into its meters and paints
    // the pop-up pictures. The exact word "Light" selects the light scheme, and another non-empty
    // value gives the dark one.
    instances.setLightColourScheme (scheme == "Light");

    Gallery gallery (windowTitle (scheme));
    gallery.setTopLeftPosition (40, 40);
    gallery.addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowHasCloseButton
                           | juce::ComponentPeer::windowAppearsOnTaskbar);
    gallery.setVisible (true);

    // The test finds the help bubble where the gallery placed it.
    if (auto* bubble = gallery.helpBubble.get())
        std::cout << "BUBBLE " << bubble->getBounds().toString() << std::endl;

    // A limit of 60 seconds, so a child whose parent has failed or gone away ends by itself.
    const auto end = juce::Time::getMillisecondCounter() + 60000;

    // Messages are handled in slices of 50 ms. Painting, the meter timer and the close request are
    // served inside the slices, and the two end conditions are checked between them.
    while (! gallery.closed && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    // Tells a requested close from a timeout. On a timeout this fails, and the parent sees that in
    // the exit status.
    EXPECT_TRUE (gallery.closed);
}

using WidgetScreenTest = XvfbScreenTest;

TEST_F (WidgetScreenTest, EveryWidgetShowsInBothSchemes)
{
    // Declared outside the loop, so both children use the same home folder and it outlives them.
    const AppHome home (temp.folder);
    std::map<juce::String, juce::Image> shots;

    for (const juce::String scheme : { "Dark", "Light" })
    {
        const auto output = temp.folder.getChildFile ("child " + scheme + ".txt");
        ChildProcess child;
        ASSERT_TRUE (startTestInChild (child, "WidgetScreenChild.ShowsEveryWidgetUntilClosed", home, server.displayName,
                                       { std::string (schemeVariable) + "=" + scheme.toStdString(),
                                         std::string (displayVariable) + "=" + server.displayName },
                                       output));

        // The predicate stores the window it finds and also stops waiting once the child has
        // exited, so an early crash does not cost the full 30 seconds. In that case the wait
        // itself succeeds with window still 0, and the next assertion reports the child's output.
        unsigned long window = 0;
        EXPECT_TRUE (waitFor ([&] { return (window = x->findViewableWindow (windowTitle (scheme))) != 0 || child.waitForExit (0); }, 30000));
        ASSERT_NE (window, 0u) << output.loadFileAsString();

        const auto area = x->getScreenBounds (window);
        // The probes below use fixed window coordinates, so a window of another size would make
        // their results meaningless.
        EXPECT_EQ (area.getWidth(), galleryWidth);
        EXPECT_EQ (area.getHeight(), galleryHeight);

        juce::Thread::sleep (1500);     // meters filled, everything painted
        // The grab covers just the window's area, so pixel (0, 0) of the shot is the gallery's top
        // left corner and the layout rectangles can be used as they stand.
        const auto shot = x->grabScreen (area);
        saveScreenshot (shot, "widgets " + scheme);
        shots[scheme] = shot;

        // The stereo meter's left bar (-6 dB: 147 of 195 px) stands higher than its right
        // one (-12 dB: 121 px); above both the column shows the meter's background.
        auto barTop = [&] (int column)
        {
            // The reference colour is taken 20 px below the meter's top, at y = 320. That has to
            // lie above both bars, whose tops are expected at 500 - 147 = 353 and 500 - 121 = 379.
            const auto empty = shot.getPixelAt (column, stereoMeterArea.getY() + 20);

            for (int y = stereoMeterArea.getY() + 20; y < stereoMeterArea.getBottom(); ++y)
                if (! coloursMatch (shot.getPixelAt (column, y), empty, 25))
                    return y;

            // No change of colour down the whole column: the result is the bottom edge, a bar of
            // height 0, which fails both checks below.
            return stereoMeterArea.getBottom();
        };

        EXPECT_NEAR (barTop (stereoMeterArea.getX() + 5), stereoMeterArea.getBottom() - 147, 3) << scheme;
        // The columns are 5 and 18 px into a meter 24 px wide, one in each channel's bar. The
        // tolerance of 3 px is small beside the 26 px between the two heights, so swapped channels
        // would fail.
        EXPECT_NEAR (barTop (stereoMeterArea.getX() + 18), stereoMeterArea.getBottom() - 121, 3) << scheme;

        // The buttons are drawn: the accent button's face differs from the window's background.
        EXPECT_FALSE (coloursMatch (shot.getPixelAt (25, 24), shot.getPixelAt (5, galleryHeight - 5), 20)) << scheme;

        // The horizontal meter's upper bar runs three quarters of its length (220 of 292 px).
        const auto barPixel = shot.getPixelAt (horizontalMeterArea.getX() + 60, horizontalMeterArea.getY() + 4);
        // The probe at 60 px is well inside the 220 px bar, and this one at 240 px lies beyond its
        // end.
        const auto pastBar = shot.getPixelAt (horizontalMeterArea.getX() + 240, horizontalMeterArea.getY() + 4);
        EXPECT_GT (barPixel.getGreen(), barPixel.getRed() + 60) << describe (barPixel);
        EXPECT_FALSE (coloursMatch (barPixel, pastBar, 40)) << describe (pastBar);

        // The chooser: "NONE" in the second cell, a drawing in the ninth (second row).
        const auto background = shot.getPixelAt (5, galleryHeight - 5);
        // Counts the pixels in a rectangle that differ from the window's background, so text and
        // drawings can be checked without knowing their colours or exact shapes.
        auto inkIn = [&] (juce::Rectangle<int> r, int tolerance) { return countPixelsUnlike (shot, r, background, tolerance); };

        EXPECT_GT (inkIn ({ chooserArea.getX() + 55, chooserArea.getY() + 15, 40, 20 }, 60), 20) << scheme << " NONE";
        // The offset (100, 50) is the third cell of the second row when cells are 50 px and a row
        // holds six, and 6 + 3 makes it the ninth.
        EXPECT_GT (inkIn ({ chooserArea.getX() + 100, chooserArea.getY() + 50, 50, 50 }, 60), 100) << scheme << " drawing";
        EXPECT_EQ (inkIn ({ chooserArea.getX() + 5, chooserArea.getY() + 5, 10, 10 }, 60), 0) << scheme << " plus cell corner";

        // The dialogue: its button row's top line and gaps; its big meter's left bar.
        const int buttonTop = dialogueArea.getBottom() - 30;
        EXPECT_GT (inkIn ({ dialogueArea.getX() + 60, buttonTop, 1, 1 }, 30), 0) << scheme;
        EXPECT_GT (inkIn ({ dialogueArea.getX() + 137, buttonTop + 10, 1, 1 }, 30), 0) << scheme;
        // This patch lies between two buttons, just below the row's top line, so not a single
        // pixel may differ. Together with the two probes above it shows separate buttons rather
        // than one filled strip.
        EXPECT_EQ (inkIn ({ dialogueArea.getX() + 120, buttonTop + 2, 10, 4 }, 30), 0) << scheme;
        // The offsets are left as sums of the insets and rows they cross: 98 px across and 68 px
        // down, which is the point (878, 408) in the window.
        const auto bigBar = shot.getPixelAt (dialogueArea.getX() + 6 + 2 + 50 + 40, dialogueArea.getY() + 4 + 24 + 36 + 4);
        EXPECT_GT (bigBar.getGreen(), bigBar.getRed() + 60) << scheme << " " << describe (bigBar);

        // The pop-up help bubble, left of its target: its bold title and its frame.
        juce::Rectangle<int> bubble;
        // The child is still running at this point. It ended the line with std::endl, which
        // flushes, so the text is already in the file. If the line is absent the rectangle stays
        // empty and the assertion below stops the test.
        for (auto& line : juce::StringArray::fromLines (output.loadFileAsString()))
            if (line.startsWith ("BUBBLE "))
                bubble = juce::Rectangle<int>::fromString (line.fromFirstOccurrenceOf ("BUBBLE ", false, false));

        ASSERT_FALSE (bubble.isEmpty()) << output.loadFileAsString();
        EXPECT_LE (bubble.getRight(), helpTargetArea.getX());
        EXPECT_GT (inkIn ({ bubble.getX() + 30, bubble.getY() + 30, 160, 18 }, 60), 40) << scheme << " bubble text";
        // The outline is drawn inside the component's bounds, so its outermost corner must still
        // show the window's background.
        EXPECT_EQ (inkIn ({ bubble.getX() + 2, bubble.getY() + 2, 10, 10 }, 30), 0) << scheme << " outside the outline";

        // Reaches userTriedToCloseWindow() in the child, which ends its loop. Waiting for the exit
        // here also means one scheme's window is gone before the next child starts.
        x->requestClose (window);
        EXPECT_TRUE (child.waitForExit (20000)) << output.loadFileAsString();
        // WEXITSTATUS has a meaning only when WIFEXITED is true, hence the order. A child killed
        // by a signal fails here, as does one whose own expectation failed.
        EXPECT_TRUE (WIFEXITED (child.status) && WEXITSTATUS (child.status) == 0) << output.loadFileAsString();
    }

    // The window's background is the scheme's: dark in one, light in the other.
    const auto darkCorner = shots["Dark"].getPixelAt (5, galleryHeight - 5);
    const auto lightCorner = shots["Light"].getPixelAt (5, galleryHeight - 5);
    EXPECT_LT (darkCorner.getBrightness(), 0.3f) << describe (darkCorner);
    // Compared with the dark shot rather than with a fixed value: a dark corner of 0.15 would
    // require more than 0.35 here.
    EXPECT_GT (lightCorner.getBrightness(), darkCorner.getBrightness() + 0.2f) << describe (lightCorner);
}
