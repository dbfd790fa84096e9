// The holder of the look-and-feels: scheme choice, the current set, the registry and
// the interface typeface.

#include "quorvelle_LookAndFeelTestSupport.h"

#include <ui/FontAliases.h>

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

namespace
{
    // The eleven current pointers in a fixed order. Tests compare two of these snapshots index by
    // index, so the order matters only in being the same on each call.
    std::vector<juce::LookAndFeel*> currentSet (LookAndFeelInstances& i)
    {
        return { i.lookAndFeel, i.pluginWindowLookAndFeel, i.filterMenuLookAndFeel, i.tickAndIconLookAndFeel,
                 i.popupLookAndFeel, i.numberCompLookAndFeel, i.noPlusMinusLookAndFeel, i.newTabButtonLookAndFeel,
                 i.treeviewLookAndFeel, i.tableHeaderLookAndFeel, i.alertWindowLookAndFeel };
    }

    // The false passed to the base keeps the window off the desktop, so no native window opens,
    // yet JUCE still lists it among its top-level windows. Each look-and-feel change that arrives
    // adds one to the count.
    struct CountingWindow  : public juce::TopLevelWindow
    {
        CountingWindow (const juce::String& name)  : juce::TopLevelWindow (name, false) {}
        void lookAndFeelChanged() override   { ++changes; }
        int changes = 0;
    };

    /** A translation whose first country code is the given one. */
    void loadTranslation (const juce::String& countryCode)
    {
        // JUCE takes ownership of the new mappings and deletes the ones they replace, so nothing
        // is freed here. The final false makes the lookup of keys case-sensitive.
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings ("language: Test\ncountries: " + countryCode
                                                                                 + "\n\"Yes\" = \"Ja\"\n", false));
    }
}

class LookAndFeelInstancesTest : public LookAndFeelTest
{
protected:
    void TearDown() override
    {
        // The translation and the user font both steer chooseFont(), so they are cleared before it
        // runs; the other way round, the next test would start with this test's typeface. The base
        // class comes last, as it still uses the instances.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        instances().userFont = {};
        instances().chooseFont();
        LookAndFeelTest::TearDown();
    }
};

TEST_F (LookAndFeelInstancesTest, WithoutTheSettingTheDarkObjectsAndTheDefaultSchemeAreSelected)
{
    juce::Array<juce::Colour> defaults;
    getDefaultColours (defaults);

    // The setting is absent here, so the false given as fallback decides the scheme.
    instances().setLightColourScheme (UserSettings::getInstance().getBool ("lowContrastUI", false));

    EXPECT_FALSE (LookAndFeelInstances::isLightColourScheme());
    EXPECT_EQ (schemeColours.background, defaults[0]);

    for (auto* lf : currentSet (instances()))
    {
        // ASSERT stops the test at a null pointer. The two casts then work as a pair: the first
        // demands a dark object, the second rules out one that is also light.
        ASSERT_NE (lf, nullptr);
        EXPECT_NE (dynamic_cast<DarkLookAndFeel*> (lf), nullptr);
        EXPECT_EQ (dynamic_cast<LightLookAndFeel*> (lf), nullptr);
    }

    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), instances().lookAndFeel);
}

TEST_F (LookAndFeelInstancesTest, SwitchingToTheLightSchemeAndBackKeepsTheSameObjects)
{
    // Both are copies taken before the switch, so the comparisons at the end of the test see the
    // old pointers even if the holder's own list has changed.
    const auto registered = instances().getRegisteredLookAndFeels();
    const auto darkSet = currentSet (instances());

    instances().setLightColourScheme (true);

    // The switch also stores the choice in the user settings, as the text "1" or "0".
    EXPECT_EQ (UserSettings::getInstance().getString ("lowContrastUI"), "1");
    EXPECT_TRUE (LookAndFeelInstances::isLightColourScheme());
    // The light scheme is the second in the list, and its first colour is the background.
    EXPECT_EQ (getColourSchemes()[1].colours[0], schemeColours.background);

    const auto lightSet = currentSet (instances());

    for (size_t i = 0; i < lightSet.size(); ++i)
    {
        // Each role must get another object, not the dark one recoloured; the index is printed to
        // tell which role failed.
        EXPECT_NE (lightSet[i], darkSet[i]) << i;
        EXPECT_NE (dynamic_cast<LightLookAndFeel*> (lightSet[i]), nullptr) << i;
    }

    EXPECT_NE (dynamic_cast<PopupLookAndFeel<LightLookAndFeel>*> (instances().popupLookAndFeel), nullptr);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), instances().lookAndFeel);

    instances().setLightColourScheme (false);

    EXPECT_EQ (UserSettings::getInstance().getString ("lowContrastUI"), "0");
    // Equal pointers show that switching selects among existing objects and makes none, so a
    // component holding one of them keeps a valid pointer across a switch.
    EXPECT_EQ (currentSet (instances()), darkSet);
    EXPECT_EQ (instances().getRegisteredLookAndFeels(), registered);
    // Twice the eleven roles of currentSet(): a dark and a light object for each.
    EXPECT_EQ (registered.size(), 22);
}

TEST_F (LookAndFeelInstancesTest, ASchemeChangeReachesEveryWindowButTheSchemeEditor)
{
    // The editor window is recognised by its translated title, so the name goes through TRANS here
    // as well.
    CountingWindow plain ("Edit window"), editor (TRANS ("Colour-scheme Editor"));

    instances().setLightColourScheme (true);

    // At least one, since a single switch may notify a window more than once.
    EXPECT_GE (plain.changes, 1);
    EXPECT_EQ (editor.changes, 0);
}

TEST_F (LookAndFeelInstancesTest, RefreshingGivesEveryRegisteredObjectTheNewColours)
{
    // Constructing a look-and-feel is enough to register it, at the end of the list. It is made on
    // the heap so that the test can delete it while the registry is still in use.
    auto* own = new DarkLookAndFeel();
    EXPECT_EQ (instances().getRegisteredLookAndFeels().getLast(), own);

    instances().setLightColourScheme (true);
    instances().refreshFontsAndColours();

    const auto text = schemeColours.schemeTextColour;
    // A dark object takes the light scheme's text colour: the colours come from the shared
    // schemeColours, not from the object's class.
    EXPECT_EQ (own->findColour (juce::Label::textColourId), text);
    EXPECT_EQ (dark().findColour (juce::PopupMenu::textColourId), text);
    // The light objects carry their own tab outline only once they have been refreshed.
    EXPECT_EQ (light().findColour (juce::TabbedButtonBar::tabOutlineColourId), withAlphaByte (schemeColours.light, 0x7f));
    // The colour follows the scheme but the alpha follows the class: 0x28 (40 of 255) for a dark
    // object, 0x7f (127 of 255) for a light one.
    EXPECT_EQ (dark().findColour (juce::TabbedButtonBar::tabOutlineColourId), withAlphaByte (schemeColours.light, 0x28));

    delete own;
    EXPECT_FALSE (instances().getRegisteredLookAndFeels().contains (own));
    instances().refreshFontsAndColours();   // must not reach the deleted object
}

TEST_F (LookAndFeelInstancesTest, VariantsThatUpdateAfterConstructionCarryTheLightTabOutlineAtOnce)
{
    AlertWindowLookAndFeel<LightLookAndFeel> alert;
    PopupLookAndFeel<LightLookAndFeel> popup;

    // No refresh runs in this test, so these are the values left by construction: the alert
    // variant already has the light alpha 0x7f, while the popup variant still has 0x28, as dark
    // objects do.
    EXPECT_EQ (alert.findColour (juce::TabbedButtonBar::tabOutlineColourId), withAlphaByte (schemeColours.light, 0x7f));
    EXPECT_EQ (popup.findColour (juce::TabbedButtonBar::tabOutlineColourId), withAlphaByte (schemeColours.light, 0x28));
}

TEST_F (LookAndFeelInstancesTest, TheRenderLowDetailSettingSetsTheFlagForEveryInstance)
{
    // The object lives only inside its braces, so the flag read afterwards is shared state that
    // construction set from the setting. A dark object turns it on and a light one turns it off,
    // which shows that both looks use the same flag.
    UserSettings::getInstance().setString ("renderLowDetail", "1");
    { DarkLookAndFeel made; }
    EXPECT_TRUE (isLowDetailDrawing());

    UserSettings::getInstance().setString ("renderLowDetail", "0");
    { LightLookAndFeel made; }
    EXPECT_FALSE (isLowDetailDrawing());
}

//==============================================================================
TEST_F (LookAndFeelInstancesTest, WithoutTranslationOrUserFontTheBuiltInOpenSansIsUsed)
{
    // ASSERT, as the next line dereferences the pointer.
    ASSERT_NE (instances().defaultTypeface, nullptr);
    EXPECT_EQ (instances().defaultTypeface->getName(), "Open Sans");
    EXPECT_EQ (instances().defaultBoldTypeface->getStyle(), "Bold");
    EXPECT_EQ (instances().monoTypeface->getName(), "DejaVu Sans Mono");
    EXPECT_EQ (instances().timecodeTypeface->getName(), "Open Sans");
    EXPECT_TRUE (instances().isUsingDefaultTypeface());
    EXPECT_FLOAT_EQ (QuorvelleLookAndFeel::getFontFactor(), 1.2f);

    // Text laid out with the default names takes the built-in faces.
    EXPECT_EQ (juce::Font (15.0f).getTypefacePtr(), instances().defaultTypeface);
    // Comparing pointers, not names, proves that JUCE's default font names lead to the very
    // typeface objects held here.
    EXPECT_EQ (juce::Font (15.0f, juce::Font::bold).getTypefacePtr(), instances().defaultBoldTypeface);
    EXPECT_EQ (getMonospacedFont (12.0f).getTypefacePtr(), instances().monoTypeface);
    EXPECT_EQ (getMonospacedFont (12.0f).boldened().getTypefacePtr(), instances().monoMediumTypeface);
}

TEST_F (LookAndFeelInstancesTest, TheLanguageOfTheTranslationChoosesTheFamily)
{
    EXPECT_EQ (LookAndFeelInstances::getFontFamilyForCountry ("SA"), "Arial Unicode MS");
    // Country codes match in either case, and an unlisted or empty code gives Verdana.
    EXPECT_EQ (LookAndFeelInstances::getFontFamilyForCountry ("qa"), "Arial Unicode MS");
    EXPECT_EQ (LookAndFeelInstances::getFontFamilyForCountry ("Jp"), "Arial Unicode MS");
    EXPECT_EQ (LookAndFeelInstances::getFontFamilyForCountry ("de"), "Verdana");
    EXPECT_EQ (LookAndFeelInstances::getFontFamilyForCountry ({}), "Verdana");

    struct Case { const char* country; const char* installedFamily; };

    // The expected names are those after aliasing: "SA" asks for Arial Unicode MS and gets Noto
    // Sans CJK JP, "de" asks for Verdana and gets DejaVu Sans. The machine needs these fonts
    // installed.
    for (auto c : { Case { "SA", "Noto Sans CJK JP" }, Case { "cn", "Noto Sans CJK JP" }, Case { "de", "DejaVu Sans" } })
    {
        loadTranslation (c.country);
        instances().chooseFont();
        ASSERT_NE (instances().uiTypeface, nullptr) << c.country;
        EXPECT_EQ (instances().uiTypeface->getName(), c.installedFamily) << c.country;
        EXPECT_FALSE (instances().isUsingDefaultTypeface());
        // Ordinary text now uses the chosen face.
        EXPECT_EQ (juce::Font (14.0f).getTypefacePtr(), instances().uiTypeface) << c.country;
    }
}

TEST_F (LookAndFeelInstancesTest, AnInstalledUserFontWinsOverTheLanguageAndAMissingOneIsPassedOver)
{
    loadTranslation ("sa");

    // User fonts pass through the aliases too: Arial is found as Liberation Sans.
    instances().userFont = "Arial";
    instances().chooseFont();
    EXPECT_EQ (instances().uiTypeface->getName(), "Liberation Sans");

    instances().userFont = "Liberation Serif";
    instances().chooseFont();
    EXPECT_EQ (instances().uiTypeface->getName(), "Liberation Serif");

    // A family that can't be found counts as no choice, so the "sa" translation decides again.
    // Once the translation is removed as well, the built-in face returns.
    instances().userFont = "No Such Family";
    instances().chooseFont();
    EXPECT_EQ (instances().uiTypeface->getName(), "Noto Sans CJK JP");

    juce::LocalisedStrings::setCurrentMappings (nullptr);
    instances().chooseFont();
    EXPECT_TRUE (instances().isUsingDefaultTypeface());
}

TEST_F (LookAndFeelInstancesTest, EveryAliasResolvesToItsInstalledFamily)
{
    ASSERT_EQ (getFontAliases().size(), 3u);

    for (auto& alias : getFontAliases())
    {
        EXPECT_TRUE (isFontFamilyAvailable (alias.requestedFamily)) << alias.requestedFamily;
        auto typeface = createTypefaceForFamily (alias.requestedFamily);
        ASSERT_NE (typeface, nullptr) << alias.requestedFamily;
        EXPECT_EQ (typeface->getName(), alias.installedFamily) << alias.requestedFamily;
    }

    EXPECT_EQ (getInstalledFontFamily ("Verdana"), "DejaVu Sans");
    EXPECT_EQ (getInstalledFontFamily ("Arial Unicode MS"), "Noto Sans CJK JP");
    EXPECT_EQ (getInstalledFontFamily ("Arial"), "Liberation Sans");
    // A name without an alias comes back unchanged.
    EXPECT_EQ (getInstalledFontFamily ("DejaVu Serif"), "DejaVu Serif");
    EXPECT_FALSE (isFontFamilyAvailable ("No Such Family"));
}
