// The effect editors' look-and-feel headless: both schemes' colour tables, the faces
// they share and the typeface for a font, and the drawing of text buttons, combo boxes,
// linear and rotary sliders, slider buttons, group outlines and text tags painted into
// images and probed, and the sliders' text box.

#include <gtest/gtest.h>
#include <quorvelle_effects/lookandfeel/quorvelle_PluginLookAndFeel.h>
#include <quorvelle_effects/editor/quorvelle_DesktopLabel.h>

#include <atomic>
#include <thread>

using namespace quorvelle;

namespace
{
    // Scheme 0 is the dark one and 1 the light one throughout these tests. The reference points
    // into the process-wide instances that the tests share, so a test that hands one to a
    // component takes it off again with setLookAndFeel (nullptr) before the component goes.
    PluginLookAndFeel& scheme (int s)    { return PluginLookAndFeelInstances::getInstance()->getScheme (s); }
    const char* schemeName (int s)        { return s == 0 ? "dark" : "light"; }

    /** An image of a drawing, cleared to transparent first. */
    template <typename Draw>
    juce::Image paintInto (int w, int h, Draw&& draw)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        // The image is a counted handle to its pixels, so the one returned shows what g painted
        // although both are local to this call.
        juce::Graphics g (image);
        draw (g);
        return image;
    }

    // Compares the four channels, alpha included, one by one, with the tolerance itself still
    // accepted: at 6, 0x80 matches 0x86 but not 0x87. The channels are bytes that widen to int
    // before the subtraction, so a negative difference doesn't wrap.
    bool near (juce::Colour a, juce::Colour b, int tolerance = 6)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
    }

    /** The colour as it comes out of an ARGB image (premultiplied and back). */
    juce::Colour stored (juce::Colour c)
    {
        // A probed pixel has to be compared with this rather than with the plain colour, because
        // premultiplying loses precision at low alpha. A red of 77 at alpha 25 is held as 7 or 8
        // and comes back as about 71 or 81, outside the tolerances used here.
        juce::Image image (juce::Image::ARGB, 1, 1, true);
        image.setPixelAt (0, 0, c);
        return image.getPixelAt (0, 0);
    }

    // Builds a left-button event by hand, so that a component's handlers can be called without a
    // window or a real mouse. The position also serves as the mouse-down position and the moved
    // flag is false, so the event reads as a click and not as a drag; clicks is what tells a
    // single click from a double one.
    juce::MouseEvent eventAt (juce::Component& c, juce::Point<float> p, int clicks)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(), p, juce::Time::getCurrentTime(), clicks, false };
    }
}

//==============================================================================
TEST (PluginLookAndFeelColourTest, EachSchemeSetsEveryColourOfItsTable)
{
    // The light value comes before the dark one, the reverse of the scheme numbers, so a new row
    // has to keep this order. Both are ARGB with the alpha first.
    struct Row { int id; juce::uint32 light, dark; };

    const Row rows[] = {
        { 0x2000001, 0xff131624, 0xff131624 }, { 0x2000002, 0xffd8d9dc, 0xff1d2131 }, { 0x2000003, 0xfff2f3f4, 0xff141725 },
        { 0x2000004, 0x1e000000, 0x194dc3ff }, { 0x2000005, 0x7a000000, 0x664dc3ff }, { 0x2000006, 0xcc000000, 0xbfffffff },
        { 0x2000007, 0x13ffffff, 0x13ffffff }, { 0x2000008, 0xcc000000, 0xbfffffff }, { 0x2000009, 0xcc4dc3ff, 0xcc4dc3ff },
        { 0x200000a, 0xcc000000, 0xccffffff }, { 0x2000010, 0x66000000, 0x66ffffff }, { 0x2000011, 0x33000000, 0x19ffffff },
        { 0x2000012, 0x664dc3ff, 0x664dc3ff }, { 0x2000013, 0xcc4dc3ff, 0xcc4dc3ff }, { 0x2000101, 0xfff39c12, 0xfff39c12 },
        { 0x2000102, 0xff16a085, 0xff16a085 }, { 0x2000103, 0xff2980b9, 0xff2980b9 }, { 0x2000104, 0xffc0392b, 0xffc0392b },
        // The frequency grid: transparent, lines and labels in the scheme's line and text colours.
        { 0x4000010, 0x00ffffff, 0x00ffffff }, { 0x4000011, 0x7a000000, 0x664dc3ff }, { 0x4000012, 0xcc000000, 0xccffffff },
        { 0x1000400, 0xffdddddd, 0xffdddddd }, { 0x1000503, 0x331111ee, 0x331111ee },
        // Text editors: accent text and caret, no ground, outline or shadow, a faint blue
        // selection whose text is the scheme's text colour in the light scheme.
        { 0x1000201, 0xcc4dc3ff, 0xcc4dc3ff }, { 0x1000200, 0x00ffffff, 0x00ffffff }, { 0x1000205, 0x00ffffff, 0x00ffffff },
        { 0x1000206, 0x00ffffff, 0x00ffffff }, { 0x1000207, 0x00ffffff, 0x00ffffff }, { 0x1000202, 0x334dc3ff, 0x334dc3ff },
        { 0x1000203, 0xcc000000, 0xccffffff }, { 0x1000204, 0xcc4dc3ff, 0xcc4dc3ff },
        // Text buttons: the popup ground brightened by 0.05, orange when on, contrasting texts.
        { 0x1000100, 0xff1e212e, 0xff1e212e }, { 0x1000101, 0xfff39c12, 0xfff39c12 },
        { 0x1000102, 0x7fffffff, 0x7fffffff }, { 0x1000103, 0xff000000, 0xff000000 },
        { 0x1000281, 0xcc000000, 0xccffffff }, { 0x1002800, 0xffeeeeee, 0xffeeeeee },
        { 0x1000600, 0xcc000000, 0xccffffff }, { 0x1000700, 0xf8ffffff, 0xf80f121e },
        { 0x1000900, 0x214dc3ff, 0x334dc3ff }, { 0x1000800, 0xcc000000, 0xccffffff },
        { 0x1000b00, 0x00ffffff, 0x00ffffff }, { 0x1000c00, 0xcc4dc3ff, 0xcc4dc3ff },
        { 0x1000a00, 0xcc000000, 0xccffffff }, { 0x1000d00, 0xcc000000, 0xccffffff }, { 0x1000e00, 0xcc000000, 0xccffffff },
        { 0x1001311, 0xcc4dc3ff, 0xcc4dc3ff }, { 0x1001310, 0x0c4dc3ff, 0x0c4dc3ff }, { 0x1001300, 0xfff39c12, 0xfff39c12 },
        { 0x1001700, 0x00ffffff, 0x00ffffff }, { 0x1005400, 0x13ffffff, 0x13ffffff }, { 0x1005410, 0xcc000000, 0xbfffffff },
        { 0x1000af0, 0xff131624, 0xff131624 }, { 0x1000af1, 0x7a000000, 0x664dc3ff },
        // Tooltips: the scheme's text in the light scheme, green in the dark one.
        { 0x1001c00, 0xcc000000, 0xff008000 },
    };

    for (int s : { 0, 1 })
        for (auto& row : rows)
        {
            auto& lf = scheme (s);
            const auto expected = s == 0 ? row.dark : row.light;
            // Asked separately because findColour answers black for an id that has no colour, and
            // the row that expects 0xff000000 would then pass without the scheme having set
            // anything.
            EXPECT_TRUE (lf.isColourSpecified (row.id)) << schemeName (s) << " 0x" << juce::String::toHexString (row.id);
            EXPECT_EQ (lf.findColour (row.id).getARGB(), expected)
                << schemeName (s) << " 0x" << juce::String::toHexString (row.id) << " is 0x"
                << juce::String::toHexString (lf.findColour (row.id).getARGB());
        }
}

// Paints the editor with its whole text selected and looks for the pixel whose brightness lies
// furthest from that of the selection. If the text were drawn in a colour close to the selection,
// no pixel would stand out.
TEST (PluginLookAndFeelColourTest, SelectedTextReadsOnEachSchemesEditorGround)
{
    // A framework text editor, all selected, over the editors' gradient ground.
    for (int s : { 0, 1 })
    {
        // The scheme is set on the parent alone; the editor inherits it through the component
        // tree, as it would inside an effect's window.
        auto& lf = scheme (s);
        juce::Component ground;
        juce::TextEditor editor;
        ground.setLookAndFeel (&lf);
        ground.setSize (200, 40);
        ground.addAndMakeVisible (editor);
        editor.setBounds (0, 0, 200, 40);
        // Large, heavy letters give pixels that lie wholly inside a stroke, so the text's full
        // colour is measured and not an antialiased mix.
        editor.setFont (juce::Font (30.0f));
        editor.setText ("MMMM", false);
        editor.selectAll();

        const auto groundColour = lf.findColour (PluginLookAndFeel::backgroundGradientStartColourId);
        auto image = paintInto (200, 40, [&] (juce::Graphics& g)
        {
            // The editor's own background is transparent in both schemes and the parent paints
            // nothing, so without this fill the text would be judged against an empty image.
            g.fillAll (groundColour);
            ground.paintEntireComponent (g, true);
        });

        // The strongest difference from the selection's own colour is the text.
        const auto selection = groundColour.overlaidWith (lf.findColour (juce::TextEditor::highlightColourId));
        // Bare ground around the letters is measured too but can't reach the limit of 0.5: the
        // highlight has alpha 0x33, a fifth, so ground and selection differ by at most 0.2 in
        // brightness.
        float largest = 0.0f;

        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x)
                largest = juce::jmax (largest, std::abs (image.getPixelAt (x, y).getPerceivedBrightness() - selection.getPerceivedBrightness()));

        EXPECT_GT (largest, 0.5f) << schemeName (s);
        // The editor leaves its parent and the parent drops the scheme before either is destroyed,
        // so no component of this pass still refers to the shared look-and-feel.
        ground.removeChildComponent (&editor);
        ground.setLookAndFeel (nullptr);
    }
}

//==============================================================================
TEST (PluginLookAndFeelTypefaceTest, FontsResolveToTheSchemesFacesByFamilyAndStyle)
{
    using F = PluginLookAndFeel::Face;
    auto& lf = scheme (0);
    const auto sans = juce::Font::getDefaultSansSerifFontName();
    const auto mono = juce::Font::getDefaultMonospacedFontName();
    // The display and title families are asked from the loaded faces themselves, so the table
    // below holds whatever names the font data carries.
    const auto display = lf.getFace (F::displayMedium)->getName();
    const auto title = lf.getFace (F::titleRegular)->getName();

    struct Case { juce::String family, style; F face; };
    // The style is matched as a word, ignoring case: "bold" and "Bold Italic" give the bold face,
    // but "Semibold" gives the regular one although it contains the same letters. Faces without a
    // matching weight fall to the nearest they have: bold monospaced gives monoMedium, and the
    // display family gives its medium face for both styles.
    const Case cases[] = {
        { sans, "Regular", F::textRegular }, { sans, "Bold", F::textBold }, { sans, "Bold Italic", F::textBold },
        { sans, "bold", F::textBold }, { sans, "Semibold", F::textRegular }, { sans, "Italic", F::textRegular },
        { mono, "Regular", F::monoRegular }, { mono, "Bold", F::monoMedium },
        { display, "Regular", F::displayMedium }, { display, "Bold", F::displayMedium },
        { title, "Light", F::titleLight }, { title, "Bold", F::titleBold }, { title, "Regular", F::titleRegular },
        { title, "Italic", F::titleRegular },
        // A family the system lacks would draw nothing: it reads as the sans-serif name.
        { "No Such Family", "Regular", F::textRegular }, { "No Such Family", "Bold", F::textBold },
    };

    // The pointers are compared and not the names, so a second copy of the same face would fail.
    for (auto& c : cases)
        EXPECT_EQ (lf.getTypefaceForFont (juce::Font (c.family, c.style, 14.0f)).get(), lf.getFace (c.face).get())
            << c.family << " " << c.style;

    // Any other installed family is the framework's.
    const auto other = lf.getTypefaceForFont (juce::Font ("DejaVu Sans", "Book", 14.0f));
    // This needs DejaVu Sans on the machine that runs the tests. Were it absent, the lookup would
    // give the sans-serif face as for "No Such Family", and the name check below would fail.
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (other->getName(), "DejaVu Sans");

    // Every face has glyphs, and the scheme's own fonts keep their sizes.
    for (int f = 0; f < 9; ++f)
    {
        // The nine values of Face are walked by number, so a face added to the enumeration has to
        // be added to this count as well. A face with no glyphs would give an empty outline of
        // height 0, while the capital of a 20 pixel font stands more than 10 high.
        ASSERT_NE (lf.getFace ((F) f), nullptr);
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (lf.getFace ((F) f)).withHeight (20.0f), "M", 0.0f, 0.0f);
        juce::Path outline;
        glyphs.createPath (outline);
        EXPECT_GT (outline.getBounds().getHeight(), 10.0f) << f;
    }

    EXPECT_EQ (lf.getMainFont().getTypefacePtr().get(), lf.getFace (F::textRegular).get());
    EXPECT_FLOAT_EQ (lf.getMainFont().getHeight(), 14.0f);
    EXPECT_EQ (lf.getSecondFont().getTypefacePtr().get(), lf.getFace (F::monoMedium).get());
    juce::ComboBox box;
    // The expected height is worked out through the main font because the step from points to
    // pixel height depends on the typeface's own metrics; 13 points isn't a height of 13.
    EXPECT_FLOAT_EQ (lf.getComboBoxFont (box).getHeight(), lf.getMainFont().withPointHeight (13.0f).getHeight());
    EXPECT_EQ (lf.getPopupMenuFont().getTypefacePtr().get(), lf.getFace (F::textRegular).get());
}

// Makes two further schemes and checks by pointer that they hold the very faces of the shared set,
// then that they resolve families as the first two schemes do.
TEST (PluginLookAndFeelTypefaceTest, EverySchemeTakesTheFacesAndFamiliesLoadedOnceForTheProcess)
{
    using F = PluginLookAndFeel::Face;
    // Two calls giving one address show that the set is kept between calls and not built for each
    // caller.
    const auto& shared = PluginLookAndFeel::getSharedFaces();
    EXPECT_EQ (&shared, &PluginLookAndFeel::getSharedFaces());

    // The two schemes were made together; schemes made later take the same faces again.
    DarkPluginLookAndFeel laterDark;
    LightPluginLookAndFeel laterLight;

    for (int f = 0; f < 9; ++f)
    {
        ASSERT_NE (shared.faces[f], nullptr) << f;
        // The two long-lived schemes are compared with each other and not with the shared set.
        // ThreadsAskingAtOnceLoadTheFacesOnceAndShareThem drops that set and has it loaded anew
        // while those schemes keep their earlier faces, so a comparison with it would depend on
        // the order in which the tests run.
        EXPECT_EQ (scheme (0).getFace ((F) f).get(), scheme (1).getFace ((F) f).get()) << f;
        EXPECT_EQ (laterDark.getFace ((F) f).get(), shared.faces[f].get()) << f;
        EXPECT_EQ (laterLight.getFace ((F) f).get(), shared.faces[f].get()) << f;
    }

    // The list is compared as a whole, order included, with what the framework reports now. It
    // decides whether a family counts as installed.
    EXPECT_EQ (shared.installedFamilies, juce::Font::findAllTypefaceNames());
    EXPECT_TRUE (shared.installedFamilies.contains ("DejaVu Sans"));

    // A later scheme resolves installed and missing families as the first ones do.
    for (auto* family : { "DejaVu Sans", "No Such Family" })
    {
        const juce::Font font (family, "Regular", 14.0f);
        // Names are enough here, and they hold even when the schemes took their faces from
        // different loads of the shared set, where the pointers for the missing family would
        // differ.
        EXPECT_EQ (laterDark.getTypefaceForFont (font)->getName(), scheme (0).getTypefaceForFont (font)->getName()) << family;
    }
}

// Resolves two fonts by family, makes and destroys a scheme of each kind, then resolves the same
// fonts again. The same typeface objects must come back, which they would not if the cache had
// been cleared in between.
TEST (PluginLookAndFeelTypefaceTest, MakingASchemeLeavesTheFrameworksTypefaceCacheAsItWas)
{
    // Fonts named by family are resolved once and kept in the framework's cache; a scheme
    // made now must not drop them (every font of the application would load again).
    const auto cachedSans = juce::Font (juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::plain).getTypefacePtr();
    // Holding the two pointers keeps both typefaces alive through the test. If the cache dropped
    // them, a reloaded typeface could not land on the same address and pass for the old one.
    const auto cachedDejaVu = juce::Font ("DejaVu Sans", 13.0f, juce::Font::plain).getTypefacePtr();
    ASSERT_NE (cachedSans, nullptr);
    ASSERT_NE (cachedDejaVu, nullptr);

    {
        // The inner block ends the life of both schemes before the fonts are looked up again, so
        // destroying a scheme is covered as well as making one.
        DarkPluginLookAndFeel dark;
        LightPluginLookAndFeel light;
    }

    // These are new Font objects, built from the same family, height and style, so the typeface
    // has to come through the cache and not from a font that already holds it.
    EXPECT_EQ (juce::Font (juce::Font::getDefaultSansSerifFontName(), 15.0f, juce::Font::plain).getTypefacePtr(), cachedSans);
    EXPECT_EQ (juce::Font ("DejaVu Sans", 13.0f, juce::Font::plain).getTypefacePtr(), cachedDejaVu);
}

// Deletes the shared set, lets six threads ask for it at the same moment, and checks that they all
// got the one set that exists afterwards, fully loaded.
TEST (PluginLookAndFeelTypefaceTest, ThreadsAskingAtOnceLoadTheFacesOnceAndShareThem)
{
    // The shared set goes as at shutdown; the schemes made before keep their own faces.
    using F = PluginLookAndFeel::Face;
    // This counted pointer, like those held by the scheme, keeps the typeface alive once the
    // shared set that loaded it is gone.
    const auto keptText = scheme (0).getFace (F::textRegular);
    PluginLookAndFeel::SharedFaces::deleteInstance();
    // Without this precondition the threads might find a finished set, and the test would pass
    // without any race to load it.
    ASSERT_EQ (PluginLookAndFeel::SharedFaces::getInstanceWithoutCreating(), nullptr);

    constexpr int numThreads = 6;
    // Counts the threads that have not yet arrived. Each takes one off and spins until the count
    // is 0, so the last arrival releases the rest within moments of each other.
    std::atomic<int> waiting { numThreads };
    // Each thread writes just its own slot in the two arrays and the main thread reads them after
    // the joins, so they need no lock.
    const PluginLookAndFeel::SharedFaces* seen[numThreads] = {};
    juce::Typeface* firstFace[numThreads] = {};
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t]
        {
            // All start together, so that several ask before any has finished loading.
            --waiting;
            while (waiting.load() > 0) {}

            seen[t] = &PluginLookAndFeel::getSharedFaces();
            // Read at once, inside the thread: a set handed out before its faces were loaded would
            // leave a null or different pointer here, which the comparison after the joins would
            // show.
            firstFace[t] = seen[t]->faces[0].get();
        });

    for (auto& thread : threads)
        thread.join();

    const auto* loaded = PluginLookAndFeel::SharedFaces::getInstanceWithoutCreating();
    ASSERT_NE (loaded, nullptr);

    for (int t = 0; t < numThreads; ++t)
    {
        // A second set made by a losing thread would have another address, so this equality is
        // what shows that the loading happened once.
        EXPECT_EQ (seen[t], loaded) << t;
        EXPECT_EQ (firstFace[t], loaded->faces[0].get()) << t;
    }

    for (int f = 0; f < 9; ++f)
        EXPECT_NE (loaded->faces[f], nullptr) << f;

    // The earlier schemes still draw with the faces they kept.
    EXPECT_EQ (scheme (0).getFace (F::textRegular), keptText);
    // Comparing pointers would not show whether the face still works without the set that loaded
    // it, so a glyph is drawn from it too.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (juce::Font (keptText).withHeight (20.0f), "M", 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    EXPECT_GT (outline.getBounds().getHeight(), 10.0f);
}

//==============================================================================
TEST (PluginLookAndFeelDrawingTest, TextButtonsShadeByStateWithAContrastingEdge)
{
    struct Case { bool over, down, enabled; };
    // The fourth state is down without over, a button held while the mouse has slid off it: it has
    // to look pressed all the same. The last is the disabled one, with neither flag set.
    const Case cases[] = { { false, false, true }, { true, false, true }, { true, true, true }, { false, true, true }, { false, false, false } };

    for (int s : { 0, 1 })
        for (auto& c : cases)
        {
            auto& lf = scheme (s);
            juce::TextButton button ("x");
            button.setLookAndFeel (&lf);
            button.setSize (60, 24);
            button.setEnabled (c.enabled);

            // The scheme's button colour is dark and the second ground light, so both directions
            // of the edge's contrast are met. The light grey has a brightness of about 0.88, and
            // still about 0.70 after the 0.2 contrast of a press, so it stays above the 0.6 limit
            // in all five states.
            for (auto ground : { lf.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffe0e0e0) })
            {
                auto image = paintInto (60, 24, [&] (juce::Graphics& g) { lf.drawButtonBackground (g, button, ground, c.over, c.down); });

                // This repeats the rule for the face: disabling halves the alpha, then down adds a
                // contrast of 0.2 and takes precedence over the 0.1 of over.
                auto base = ground.withMultipliedAlpha (c.enabled ? 1.0f : 0.5f);
                base = c.down ? base.contrasting (0.2f) : c.over ? base.contrasting (0.1f) : base;
                const auto centre = image.getPixelAt (30, 12);
                EXPECT_TRUE (near (centre, stored (base), 3)) << schemeName (s) << " over " << c.over << " down " << c.down
                    << " enabled " << c.enabled << ": " << centre.toString() << " for " << base.toString();

                // The edge is pulled towards black on a light face and white on a dark one.
                const auto edge = image.getPixelAt (0, 12);
                // The limit is applied to the shaded face and not to the ground passed in, so the
                // edge follows what is drawn. Alpha plays no part in the brightness, so a disabled
                // button picks the same direction as an enabled one.
                if (base.getPerceivedBrightness() >= 0.6f)
                {
                    EXPECT_LT (edge.getPerceivedBrightness(), centre.getPerceivedBrightness()) << ground.toString();
                }
                else
                {
                    EXPECT_GT (edge.getPerceivedBrightness(), centre.getPerceivedBrightness()) << ground.toString();
                }

                // Rounded corners leave the corner pixel nearly clear.
                EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), centre.getAlpha() / 2);
            }

            button.setLookAndFeel (nullptr);
        }
}

// Draws the box alone, without its text, and probes single pixels of the outline, the empty middle
// and the two arrows.
TEST (PluginLookAndFeelDrawingTest, AComboBoxIsAnOutlinedBoxWithTwoArrowsThatFadeWhenDisabled)
{
    for (int s : { 0, 1 })
        for (bool enabled : { true, false })
        {
            auto& lf = scheme (s);
            juce::ComboBox box;
            box.setLookAndFeel (&lf);
            box.setSize (120, 24);
            box.setEnabled (enabled);

            // The button area passed is the rightmost 24 pixels, x 96 to 120, which puts the
            // arrows' middle at x 108, where the probes below look.
            auto image = paintInto (120, 24, [&] (juce::Graphics& g) { lf.drawComboBox (g, 120, 24, false, 96, 0, 24, 24, box); });
            const auto arrow = lf.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (enabled ? 1.0f : 0.3f);

            // The outline is expected at full accent strength whether the box is enabled or not;
            // the fading to 0.3 concerns the arrows alone.
            EXPECT_TRUE (near (image.getPixelAt (0, 12), stored (lf.findColour (PluginLookAndFeel::accentColourId)), 2)) << schemeName (s);
            EXPECT_TRUE (near (image.getPixelAt (60, 0), stored (lf.findColour (PluginLookAndFeel::accentColourId)), 2)) << schemeName (s);
            EXPECT_EQ (image.getPixelAt (60, 12).getAlpha(), 0) << "the ground is transparent";

            // The up arrow spans 6..10.8 and the down arrow 13.2..18 at the button's middle.
            EXPECT_TRUE (near (image.getPixelAt (108, 9), stored (arrow), 8)) << schemeName (s) << " " << enabled;
            EXPECT_TRUE (near (image.getPixelAt (108, 15), stored (arrow), 8)) << schemeName (s) << " " << enabled;
            EXPECT_EQ (image.getPixelAt (108, 12).getAlpha(), 0) << "a gap between the arrows";
            EXPECT_EQ (image.getPixelAt (108, 3).getAlpha(), 0) << "nothing above the up arrow";
            EXPECT_EQ (image.getPixelAt (100, 9).getAlpha(), 0) << "the arrow narrows to its point";
            box.setLookAndFeel (nullptr);
        }
}

//==============================================================================
namespace
{
    /** A linear slider drawn in the area (10, 0, 180, 30), as the framework would place it. */
    struct LinearCase
    {
        const char* name;
        juce::Slider::SliderStyle style;
        bool fromCentre, enabled;
        // In the drawing area's pixels, not in slider values. The one-value styles use position
        // and leave the other two at 0; the two-value style uses minPos and maxPos and leaves
        // position at 0.
        float position, minPos, maxPos;
        // Columns to probe: where the track must show the value's colour, where it must show the
        // bare track, and where a thumb is centred.
        std::vector<int> accentXs, trackXs, thumbXs;
    };
}

// Passes the positions straight to the drawing routine, so the slider's own range and value don't
// matter; the slider supplies just its enabled state and properties.
TEST (PluginLookAndFeelDrawingTest, LinearSlidersFillTheirValueAndCarryTheThumbs)
{
    // The area's middle is 10 + 180 / 2 = 100. With the fill from the centre and a position of 40,
    // the accent covers 40 to 100, so 60 and 95 are filled while 15, 110 and 185 are bare. The
    // probes keep more than the thumb's radius of 12 away from its centre: a thumb at 145 covers
    // 133 to 157, and 120 and 175 lie clear of it.
    const LinearCase cases[] = {
        { "plain", juce::Slider::LinearHorizontal, false, true, 145.0f, 0, 0, { 20, 120 }, { 175, 185 }, { 145 } },
        { "plain at the start", juce::Slider::LinearHorizontal, false, true, 10.0f, 0, 0, {}, { 40, 100, 185 }, { 10 } },
        { "from the centre, right", juce::Slider::LinearHorizontal, true, true, 160.0f, 0, 0, { 110, 140 }, { 20, 90, 185 }, { 160 } },
        { "from the centre, left", juce::Slider::LinearHorizontal, true, true, 40.0f, 0, 0, { 60, 95 }, { 15, 110, 185 }, { 40 } },
        { "from the centre, at it", juce::Slider::LinearHorizontal, true, true, 100.0f, 0, 0, {}, { 20, 80, 120, 185 }, { 100 } },
        { "two values", juce::Slider::TwoValueHorizontal, false, true, 0, 55.0f, 145.0f, { 80, 100, 120 }, { 20, 175 }, { 55, 145 } },
        { "disabled", juce::Slider::LinearHorizontal, false, false, 145.0f, 0, 0, { 20, 120 }, { 175 }, { 145 } },
    };

    for (int s : { 0, 1 })
        for (auto& c : cases)
        {
            auto& lf = scheme (s);
            juce::Slider slider (c.style, juce::Slider::NoTextBox);
            slider.setLookAndFeel (&lf);
            slider.setSize (200, 30);
            slider.setEnabled (c.enabled);

            // Leaving the property unset is itself part of the test: a slider without it fills
            // from the start of its track.
            if (c.fromCentre)
                slider.getProperties().set ("fromCentre", true);

            auto image = paintInto (200, 30, [&] (juce::Graphics& g)
            {
                lf.drawLinearSlider (g, 10, 0, 180, 30, c.position, c.minPos, c.maxPos, c.style, slider);
            });

            // Both colours are translucent, hence the trip through an image. They are expected
            // unchanged in the disabled case too, where the thumb is what fades.
            const auto accent = stored (lf.findColour (PluginLookAndFeel::accentColourId));
            const auto track = stored (lf.findColour (juce::Slider::trackColourId));

            // The track is the two rows 14 and 15.
            for (int x : c.accentXs)
                EXPECT_TRUE (near (image.getPixelAt (x, 14), accent, 2) && near (image.getPixelAt (x, 15), accent, 2))
                    << c.name << " " << schemeName (s) << " value at " << x << ": " << image.getPixelAt (x, 14).toString();

            for (int x : c.trackXs)
                EXPECT_TRUE (near (image.getPixelAt (x, 14), track, 2)) << c.name << " " << schemeName (s) << " track at " << x
                    << ": " << image.getPixelAt (x, 14).toString();

            // Each thumb is the scheme's thumb drawing 24 across (radius 12), at half
            // strength when disabled; nothing of it shows 14 px from its centre.
            for (int x : c.thumbXs)
            {
                // Above the track, which shows through a disabled thumb.
                const auto centre = image.getPixelAt (x, 9);
                EXPECT_TRUE (near (centre, stored (juce::Colour (0xfff39c12).withMultipliedAlpha (c.enabled ? 1.0f : 0.5f)), 8))
                    << c.name << " " << schemeName (s) << " thumb at " << x << ": " << centre.toString();
                // The thumb is centred on y 15, half the height of 30. With a radius of 12 it
                // covers y 5 and ends before y 1.
                EXPECT_GT (image.getPixelAt (x, 15 - 10).getAlpha(), 0) << c.name << " thumb reaches 10 px up";
                EXPECT_EQ (image.getPixelAt (x, 15 - 14).getAlpha(), 0) << c.name << " thumb ends before 14 px up";
            }

            slider.setLookAndFeel (nullptr);
        }
}

// Checks the radius reported to the framework and the size drawn together, since the layout and
// the hit area follow the first while the user sees the second.
TEST (PluginLookAndFeelDrawingTest, TheThumbRadiusIsTheSlidersThumbSizeOrTwelve)
{
    auto& lf = scheme (0);
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    EXPECT_EQ (lf.getSliderThumbRadius (slider), 12);

    // A size of 0 is taken as given, meaning no visible thumb; the default of 12 applies when the
    // property is absent.
    for (int size : { 0, 5, 20 })
    {
        slider.getProperties().set ("thumbSize", size);
        EXPECT_EQ (lf.getSliderThumbRadius (slider), size);

        // The thumb drawn follows it: 5 gives a thumb 10 across.
        auto image = paintInto (200, 30, [&] (juce::Graphics& g)
        {
            // The thumb is drawn without its track, so any painted pixel on the row belongs to it.
            // For a size of 5 the pixel at x 107 must be clear and the one at 103 painted.
            lf.drawLinearSliderThumb (g, 10, 0, 180, 30, 100.0f, 0, 0, juce::Slider::LinearHorizontal, slider);
        });
        EXPECT_EQ (image.getPixelAt (100 + size + 2, 15).getAlpha(), 0) << size;

        if (size > 2)
        {
            EXPECT_GT (image.getPixelAt (100 + size - 2, 15).getAlpha(), 0) << size;
        }
    }
}

// Draws the whole knob, then probes the ring at the middle of the value arc and of the rest arc,
// where neither the arcs' ends nor their blending can disturb the colour.
TEST (PluginLookAndFeelDrawingTest, RotaryKnobsShowValueAndRestArcsAndFadeWhenDisabled)
{
    // 100 x 100: the arcs are the ring between radius 45 and 48 about (50, 50).
    const float start = juce::MathConstants<float>::pi * 1.2f, end = juce::MathConstants<float>::pi * 2.8f;
    // Angles run clockwise from twelve o'clock, hence the sine for x and the negated cosine for y.
    // The radius of 46.5 is the middle of the ring, so an angle of 0 gives the pixel (50, 4).
    const auto ringPoint = [] (float angle) { return juce::Point<int> ((int) std::round (50.0f + 46.5f * std::sin (angle)),
                                                                        (int) std::round (50.0f - 46.5f * std::cos (angle))); };
    struct Case { const char* name; float position; bool fromCentre, enabled; };
    const Case cases[] = { { "a quarter", 0.25f, false, true }, { "disabled", 0.25f, false, false },
                           { "from the centre at its middle", 0.5f, true, true }, { "from the centre, right", 0.8f, true, true } };

    for (int s : { 0, 1 })
        for (auto& c : cases)
        {
            auto& lf = scheme (s);
            juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            slider.setSize (100, 100);
            slider.setLookAndFeel (&lf);
            slider.setEnabled (c.enabled);

            if (c.fromCentre)
                slider.getProperties().set ("fromCentre", true);

            auto image = paintInto (100, 100, [&] (juce::Graphics& g) { lf.drawRotarySlider (g, 0, 0, 100, 100, c.position, start, end, slider); });

            // The range goes from 1.2 pi to 2.8 pi, so its middle, 2 pi, is twelve o'clock. A
            // position of 0.25 gives 1.6 pi: the value arc is probed at 1.4 pi and the rest arc at
            // 2.2 pi. From the centre, 0.8 gives 2.48 pi: the value arc starts at 2 pi and is
            // probed at 2.24 pi, the rest arc at 2.64 pi.
            const float angle = start + c.position * (end - start);
            const float valueFrom = c.fromCentre ? (start + end) / 2.0f : start;
            const auto fill = lf.findColour (juce::Slider::rotarySliderFillColourId).withMultipliedAlpha (c.enabled ? 0.8f : 0.4f);
            const auto rest = lf.findColour (juce::Slider::trackColourId).withMultipliedAlpha (c.enabled ? 0.9f : 0.4f);

            const auto restAt = ringPoint ((angle + end) / 2.0f);
            EXPECT_TRUE (near (image.getPixelAt (restAt.x, restAt.y), stored (rest), 2)) << c.name << " " << schemeName (s);

            // The exact comparison works because 0.5 is the literal from the table and is held
            // without rounding. Here the value arc has no length, so there is no middle to probe.
            if (c.position == 0.5f && c.fromCentre)
            {
                // No value arc: the ring just short of the value is the rest arc's, or empty.
                const auto before = ringPoint (angle - 0.3f);
                // The limit of 40 parts the two arcs: the rest arc's alpha is 0x0c at 0.9, about
                // 11, and a value arc's would be 0xcc at 0.8, about 163.
                EXPECT_LT (image.getPixelAt (before.x, before.y).getAlpha(), 40) << c.name << " " << schemeName (s);
            }
            else
            {
                const auto valueAt = ringPoint ((valueFrom + angle) / 2.0f);
                EXPECT_TRUE (near (image.getPixelAt (valueAt.x, valueAt.y), stored (fill), 2)) << c.name << " " << schemeName (s)
                    << " " << image.getPixelAt (valueAt.x, valueAt.y).toString();
            }

            // The knob face sits inside, drawn at full strength or 0.3.
            const int knobAlpha = image.getPixelAt (50, 60).getAlpha();
            // 77 is 0.3 of 255. The face is opaque when enabled, so its alpha alone tells the two
            // strengths apart.
            EXPECT_NEAR (knobAlpha, c.enabled ? 255 : 77, 6) << c.name << " " << schemeName (s);
            EXPECT_EQ (image.getPixelAt (50, 1).getAlpha(), 0) << "the ring leaves a margin of 2";
            EXPECT_GT (image.getPixelAt (50, 3).getAlpha(), 0) << "the ring reaches radius 48";
            slider.setLookAndFeel (nullptr);
        }
}

//==============================================================================
TEST (PluginLookAndFeelDrawingTest, SliderButtonsPointUpAndDownInTheButtonTextColour)
{
    for (int s : { 0, 1 })
        for (bool increment : { true, false })
        {
            auto& lf = scheme (s);
            juce::Slider slider (juce::Slider::IncDecButtons, juce::Slider::NoTextBox);
            slider.setLookAndFeel (&lf);
            // The look-and-feel hands over a new button that the caller owns, so the test takes it
            // into a unique_ptr as soon as it is made.
            std::unique_ptr<juce::Button> button (lf.createSliderButton (slider, increment));
            ASSERT_NE (dynamic_cast<juce::DrawableButton*> (button.get()), nullptr);
            EXPECT_TRUE (button->getButtonText().isEmpty());
            button->setLookAndFeel (&lf);
            button->setSize (40, 40);

            // The button paints itself with its face and its triangle, so this covers the drawing
            // that the slider's buttons show and not just the shape handed to them.
            auto image = button->createComponentSnapshot (button->getLocalBounds(), true, 1.0f);

            // The half-white triangle over the dark button face, inside the face's rim.
            const auto ground = lf.findColour (juce::TextButton::buttonColourId);
            const auto ink = ground.overlaidWith (lf.findColour (juce::TextButton::textColourOffId));
            // Counts the pixels of one row that match the triangle's colour. Leaving out three
            // columns on either side keeps the face's rim and rounded corners from being counted.
            const auto widthOfRow = [&] (int y)
            {
                int n = 0;
                for (int x = 3; x < 37; ++x)
                    n += near (image.getPixelAt (x, y), ink, 12) ? 1 : 0;
                return n;
            };

            // The triangle's wide side is at the bottom for increment, the top for decrement.
            int top = 0, bottom = 0, rows = 0;

            // Sums the ink above and below the middle row of the 40 pixel button, leaving out the
            // rim here as well.
            for (int y = 3; y < 37; ++y)
                if (widthOfRow (y) > 0)
                {
                    ++rows;
                    (y < 20 ? top : bottom) += widthOfRow (y);
                }

            EXPECT_GT (rows, 8) << schemeName (s) << " " << increment;
            // A triangle cut at half its height has three times as much area in the wide half as
            // in the narrow one. A factor of 2 therefore tells up from down and leaves room for
            // antialiased edges.
            EXPECT_GT (increment ? bottom : top, 2 * (increment ? top : bottom)) << schemeName (s) << " increment " << increment;
            button->setLookAndFeel (nullptr);
            slider.setLookAndFeel (nullptr);
        }
}

// Finds the title by its strength and not by its letters: the mean x of its pixels shows where the
// justification put it, and its strongest pixel shows whether it faded.
TEST (PluginLookAndFeelDrawingTest, GroupOutlinesFillARoundedPanelWithASlantedTitleWhereJustified)
{
    // minX and maxX bound the mean x of the title's pixels in the 200 pixel wide group. The empty
    // title has no pixels, so its bounds aren't used.
    struct Case { const char* name; juce::String text; juce::Justification justification; bool enabled; float minX, maxX; };
    const Case cases[] = {
        { "left", "Mix", juce::Justification::left, true, 8.0f, 50.0f },
        { "centred", "Mix", juce::Justification::centred, true, 80.0f, 120.0f },
        { "right", "Mix", juce::Justification::right, true, 150.0f, 195.0f },
        { "disabled", "Mix", juce::Justification::left, false, 8.0f, 50.0f },
        { "empty", "", juce::Justification::centred, true, 0.0f, 0.0f },
    };

    for (int s : { 0, 1 })
        for (auto& c : cases)
        {
            auto& lf = scheme (s);
            juce::GroupComponent group ("g", c.text);
            group.setLookAndFeel (&lf);
            group.setSize (200, 100);
            group.setEnabled (c.enabled);

            auto image = paintInto (200, 100, [&] (juce::Graphics& g)
            {
                lf.drawGroupComponentOutline (g, 200, 100, c.text, c.justification, group);
            });

            const float alpha = c.enabled ? 1.0f : 0.5f;
            const auto fill = stored (lf.findColour (juce::GroupComponent::outlineColourId).withMultipliedAlpha (alpha));
            // Probed at y 60, well below the title's row, so that the panel's fill is measured
            // without any text over it.
            EXPECT_TRUE (near (image.getPixelAt (100, 60), fill, 2)) << c.name << " " << schemeName (s);
            EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "the corners are rounded";

            // The title's pixels: stronger than the panel.
            const auto text = lf.findColour (juce::GroupComponent::textColourId);
            // Pixels count as title when their alpha exceeds the panel's by more than 24. The
            // enabled panel has alpha 19 (0x13), so the limit is 43; the title's own colour has
            // 0xcc or 0xbf, and even at half strength lies far above it.
            int count = 0;
            float sumX = 0.0f, strongest = 0.0f;

            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 200; ++x)
                    if (image.getPixelAt (x, y).getAlpha() > fill.getAlpha() + 24)
                    {
                        ++count;
                        sumX += (float) x;
                        strongest = juce::jmax (strongest, (float) image.getPixelAt (x, y).getAlpha());
                        EXPECT_LT (y, 22) << c.name << ": the title stays in its row";
                    }

            if (c.text.isEmpty())
            {
                EXPECT_EQ (count, 0) << schemeName (s);
            }
            else
            {
                ASSERT_GT (count, 20) << c.name << " " << schemeName (s);
                const float meanX = sumX / (float) count;
                EXPECT_GE (meanX, c.minX) << c.name << " " << schemeName (s);
                EXPECT_LE (meanX, c.maxX) << c.name << " " << schemeName (s);
                // The tolerance of 50 allows for thin strokes that don't cover a pixel fully. In
                // the light scheme it still separates the states: 204 accepts 154 to 254 when
                // enabled, and 102 accepts 52 to 152 when disabled.
                EXPECT_NEAR (strongest, (float) text.withMultipliedAlpha (alpha).getAlpha(), 50.0f) << c.name << " " << schemeName (s);
            }

            group.setLookAndFeel (nullptr);
        }
}

//==============================================================================
TEST (PluginLookAndFeelDrawingTest, TextTagsCutTheirTextOutOfTheTagFittedToItsMiddle)
{
    auto& lf = scheme (1);
    // The tag is made in a unit square and scaled by 400, so a pixel divided by 400 is the tag's
    // own coordinate: y 110 is 0.275, just inside the body, and y 90 is 0.225, just above it.
    const auto draw = [&] (const juce::String& text)
    {
        auto tag = lf.createTextTag (text);
        return paintInto (400, 400, [&] (juce::Graphics& g) { tag->draw (g, 1.0f, juce::AffineTransform::scale (400.0f)); });
    };

    // An empty text gives the tag with nothing cut out of it. It serves as the reference from
    // which the letters are found below.
    const auto plain = draw ({});

    // The plain tag: its body between y 0.25 and 0.75, its point at the right, its notch at the left.
    EXPECT_GT (plain.getPixelAt (200, 110).getAlpha(), 200);
    EXPECT_EQ (plain.getPixelAt (200, 90).getAlpha(), 0);
    EXPECT_GT (plain.getPixelAt (390, 200).getAlpha(), 200);
    EXPECT_EQ (plain.getPixelAt (390, 110).getAlpha(), 0);
    EXPECT_EQ (plain.getPixelAt (20, 200).getAlpha(), 0);

    // The letters are where the tag differs from the plain one: tall text fills the middle
    // quarter of the height, wide text nine tenths of the width, both centred.
    struct Case { const char* text; bool fitsHeight; };

    // fitsHeight says which limit stops the text from growing. The short texts reach the height
    // limit first, 100 of 400 pixels, and stay narrower than 360; ten letters reach the width
    // limit of 360 first and stay lower than 100.
    for (auto c : { Case { "Mm", true }, Case { "An", true }, Case { "Mmmmmmmmmm", false } })
    {
        const auto image = draw (c.text);
        juce::Rectangle<int> letters;
        int holes = 0;

        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 400; ++x)
                if (std::abs (image.getPixelAt (x, y).getAlpha() - plain.getPixelAt (x, y).getAlpha()) > 128)
                {
                    // Grows one rectangle round the changed pixels, so its centre and size are
                    // those of the whole text. The limit of 128 keeps edge pixels with a slight
                    // difference from widening it.
                    letters = letters.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : letters.getUnion ({ x, y, 1, 1 });
                    // Counts the changed pixels that were solid in the plain tag. Letters painted
                    // on top in an opaque colour would leave the alpha as it was, so a high count
                    // shows that they are holes.
                    holes += plain.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
                }

        EXPECT_GT (holes, 500) << c.text << ": the letters are cut out of the tag";
        EXPECT_NEAR (letters.getCentreX(), 200, 4) << c.text;
        EXPECT_NEAR (letters.getCentreY(), 200, 4) << c.text;

        if (c.fitsHeight)
        {
            EXPECT_NEAR (letters.getHeight(), 100, 4) << c.text;
            EXPECT_LT (letters.getWidth(), 360) << c.text;
        }
        else
        {
            EXPECT_NEAR (letters.getWidth(), 360, 4) << c.text;
            EXPECT_LT (letters.getHeight(), 100) << c.text;
        }
    }
}

//==============================================================================
TEST (PluginLookAndFeelTextBoxTest, ASlidersTextBoxEditsOnDoubleClickKeepsTypedValuesAndTellsNobodyOfItsEditor)
{
    for (int s : { 0, 1 })
        for (auto style : { juce::Slider::LinearHorizontal, juce::Slider::LinearBar })
        {
            auto& lf = scheme (s);
            juce::Slider slider (style, juce::Slider::TextBoxBelow);
            slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff204060));
            // Setting the look-and-feel makes the slider build its text box again, this time
            // through the scheme. The background colour is set beforehand so that the new box
            // takes it.
            slider.setLookAndFeel (&lf);
            // An interval of 0 leaves values unrounded, so the 7.5 typed later is held exactly.
            slider.setRange (0.0, 10.0, 0.0);
            slider.setSize (120, 60);

            DesktopLabel* box = nullptr;

            // The slider gives no access to its text box, so it is looked up among the children by
            // its type. The type matters in itself: the mouse and editor behaviour tested below
            // belongs to that label.
            for (auto* child : slider.getChildren())
                if (auto* l = dynamic_cast<DesktopLabel*> (child))
                    box = l;

            ASSERT_NE (box, nullptr) << schemeName (s);
            const bool bar = style == juce::Slider::LinearBar;
            EXPECT_EQ (box->getName(), "n");
            EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
            EXPECT_EQ (box->findColour (juce::Label::textColourId), slider.findColour (juce::Slider::textBoxTextColourId));
            // In the bar style the label has no ground of its own, and its editor below has the
            // slider's colour at alpha 0xb3, about 0.7. In the other style both are opaque.
            EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), bar ? juce::Colours::transparentBlack : juce::Colour (0xff204060));
            EXPECT_EQ (box->findColour (juce::Label::outlineColourId), juce::Colours::white) << "contrast of the dark button colour";
            EXPECT_EQ (box->findColour (juce::TextEditor::textColourId), juce::Colours::black);
            EXPECT_EQ (box->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff204060).withAlpha ((juce::uint8) (bar ? 0xb3 : 0xff)));
            EXPECT_FLOAT_EQ (box->getFont().getHeight(), 11.0f);
            EXPECT_NE (box->getFont().getTypefacePtr(), nullptr);

            // Counts what an outside listener hears from the box, so that the editor's opening and
            // closing can be told apart from a change of text.
            struct Heard : juce::Label::Listener
            {
                int shown = 0, hidden = 0, changed = 0;
                void labelTextChanged (juce::Label*) override        { ++changed; }
                void editorShown (juce::Label*, juce::TextEditor&) override  { ++shown; }
                void editorHidden (juce::Label*, juce::TextEditor&) override { ++hidden; }
            } heard;
            box->addListener (&heard);

            // A single click leaves it alone; a double-click opens its editor.
            const auto middle = box->getLocalBounds().getCentre().toFloat();
            // The mouse handlers are public in juce::Component, so calling them through the base
            // works whatever access the label gives its overrides.
            juce::Component& target = *box;
            target.mouseDown (eventAt (*box, middle, 1));
            target.mouseUp (eventAt (*box, middle, 1));
            EXPECT_EQ (box->getCurrentTextEditor(), nullptr) << schemeName (s);
            target.mouseDoubleClick (eventAt (*box, middle, 2));
            ASSERT_NE (box->getCurrentTextEditor(), nullptr) << schemeName (s);

            // The typed value is kept when the editor closes as it does on focus loss.
            box->getCurrentTextEditor()->setText ("7.5", false);
            // The false means that the changes are not discarded. The label takes over the
            // editor's text and reports one change, which is how the slider comes by its new
            // value.
            box->hideEditor (false);
            EXPECT_DOUBLE_EQ (slider.getValue(), 7.5) << schemeName (s);
            // The editor was opened and closed above, yet both counts stay at 0 while the change
            // of text is still heard once.
            EXPECT_EQ (heard.shown, 0);
            EXPECT_EQ (heard.hidden, 0);
            EXPECT_EQ (heard.changed, 1);
            EXPECT_FALSE (box->doesLossOfFocusDiscardChanges());

            // The listener goes first, while the box still exists: dropping the look-and-feel
            // makes the slider replace its text box, after which this pointer is no longer valid.
            box->removeListener (&heard);
            slider.setLookAndFeel (nullptr);
        }
}
