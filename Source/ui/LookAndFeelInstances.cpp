// The process-wide holder of the application's look-and-feel objects, its typefaces and
// the choice between the dark and the light colour scheme.

#include "LookAndFeelInstances.h"
#include "LookAndFeelVariants.h"
#include "ColourScheme.h"
#include "FontAliases.h"

#include <BinaryData.h>

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

// Creates a single holder on first use, loads the embedded typefaces into it and decides which
// typeface and which set of look-and-feel objects the interface uses. The constructor chooses a
// font and applies the stored scheme, but the published look-and-feel pointers stay null until
// createLookAndFeels fills the objects vector. A scheme switch goes through setLightColourScheme,
// which stores the choice, repoints those members by position in the vector and then notifies the
// windows. Separately, a registry of raw pointers, which owns nothing, lists the look-and-feels
// whose colours refreshFontsAndColours updates.
LookAndFeelInstances* LookAndFeelInstances::instance = nullptr;

LookAndFeelInstances* LookAndFeelInstances::getInstance()
{
    // The result of new is dropped because the constructor stores it in instance; the
    // DeletedAtShutdown base has JUCE delete the object at shutdown.
    if (instance == nullptr)
        new LookAndFeelInstances();   // the constructor publishes itself before it makes anything

    return instance;
}

LookAndFeelInstances* LookAndFeelInstances::getInstanceWithoutCreating() noexcept
{
    return instance;
}

void LookAndFeelInstances::useTickAndIconLookAndFeel (juce::PopupMenu& menu)
{
    if (auto* instances = getInstanceWithoutCreating())
        if (instances->tickAndIconLookAndFeel != nullptr)
            menu.setLookAndFeel (instances->tickAndIconLookAndFeel);
}

void LookAndFeelInstances::useNumberCompLookAndFeel (juce::Slider& slider)
{
    // getLookAndFeel also searches the parents, so a slider that already inherits this variant is
    // left alone. The test also keeps a call from lookAndFeelChanged from setting the same object
    // again.
    if (auto* instances = getInstanceWithoutCreating())
        if (auto* lf = instances->numberCompLookAndFeel; lf != nullptr && &slider.getLookAndFeel() != lf)
            slider.setLookAndFeel (lf);
}

static juce::Typeface::Ptr makeEmbeddedTypeface (const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}

LookAndFeelInstances::LookAndFeelInstances()
{
    // Must come before the rest: isLightColourScheme, called below, calls getInstance, which would
    // construct another holder for as long as instance is null.
    instance = this;

    // Loaded ahead of chooseFont, whose last resort is defaultTypeface.
    defaultTypeface     = makeEmbeddedTypeface (BinaryData::OpenSansRegular_ttf,  BinaryData::OpenSansRegular_ttfSize);
    defaultBoldTypeface = makeEmbeddedTypeface (BinaryData::OpenSansBold_ttf,     BinaryData::OpenSansBold_ttfSize);
    monoTypeface        = makeEmbeddedTypeface (BinaryData::DejaVuSansMono_ttf,   BinaryData::DejaVuSansMono_ttfSize);
    monoMediumTypeface  = makeEmbeddedTypeface (BinaryData::DejaVuSansMonoBold_ttf, BinaryData::DejaVuSansMonoBold_ttfSize);
    timecodeTypeface    = makeEmbeddedTypeface (BinaryData::OpenSansSemibold_ttf, BinaryData::OpenSansSemibold_ttfSize);

    userFont = UserSettings::getInstance().getString ("userFont", {});
    chooseFont();
    // Applies the stored scheme's colours and writes the setting back, so a missing value becomes
    // a stored "0". No objects exist yet, so no look-and-feel is selected or made the default
    // here.
    setLightColourScheme (isLightColourScheme());
}

LookAndFeelInstances::~LookAndFeelInstances()
{
    // Cleared first, so that the look-and-feels deleted below find no holder.
    instance = nullptr;

    // JUCE keeps only a pointer to the default look-and-feel, so it is reset if it is one of the
    // objects about to be deleted.
    auto& current = juce::LookAndFeel::getDefaultLookAndFeel();

    for (auto& o : objects)
        if (&current == o.get())
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // Deletes in reverse order of creation. With instance already null, removeLookAndFeel leaves
    // the registry untouched.
    while (! objects.empty())
        objects.pop_back();
}

//==============================================================================
bool LookAndFeelInstances::isLightColourScheme()
{
    // Called only for its side effect: the holder exists, and has applied the stored scheme,
    // before the setting is read.
    getInstance();
    return UserSettings::getInstance().getBool ("lowContrastUI", false);
}

// Matches without regard to case, so "JP" and "jp" both give "Arial Unicode MS"; a code in neither
// table, or an empty one, gives "Verdana".
juce::String LookAndFeelInstances::getFontFamilyForCountry (const juce::String& countryCode)
{
    static const char* const arabicScript[] = { "ae", "dj", "dz", "eg", "er", "jo", "iq", "km", "ps", "sa", "td", "tn", "qa" };
    static const char* const eastAsian[]    = { "cn", "jp", "kp", "kr", "mn", "tw" };

    for (auto* code : arabicScript)
        if (countryCode.equalsIgnoreCase (code))
            return "Arial Unicode MS";

    for (auto* code : eastAsian)
        if (countryCode.equalsIgnoreCase (code))
            return "Arial Unicode MS";

    return "Verdana";
}

void LookAndFeelInstances::chooseFont()
{
    juce::Typeface::clearTypefaceCache();

    // Families are asked for by their macOS names; the alias table gives the installed
    // family that stands for each.
    if (userFont.isNotEmpty() && isFontFamilyAvailable (userFont))
    {
        // A family reported as available can still fail to load; the search then goes on to the
        // translation's family.
        if (auto t = createTypefaceForFamily (userFont))
        {
            uiTypeface = t;
            return;
        }
    }

    if (auto* mappings = juce::LocalisedStrings::getCurrentMappings())
    {
        // Only the first code counts: a translation listing "eg" and then "fr" is treated as
        // Arabic-script.
        const auto codes = mappings->getCountryCodes();
        const auto family = getFontFamilyForCountry (codes.isEmpty() ? juce::String() : codes[0]);

        if (auto t = createTypefaceForFamily (family))
        {
            uiTypeface = t;
            return;
        }

        juce::Logger::writeToLog ("*** ERROR: The font " + family + " (" + getInstalledFontFamily (family)
                                    + ") is not installed: the built-in font is used");
    }

    uiTypeface = defaultTypeface;
}

void LookAndFeelInstances::setLightColourScheme (bool light)
{
    const auto wanted = light ? "Light Scheme" : "Default";
    applyColourScheme (chooseColourScheme (getColourSchemes(), wanted));

    auto& settings = UserSettings::getInstance();
    // Stored before the selection below, which reads the setting back instead of using the
    // parameter.
    settings.setString ("lowContrastUI", light ? "1" : "0");

    // Selected before the windows hear of the change, so that a component taking a
    // variant in its lookAndFeelChanged() takes the new scheme's one.
    selectCurrentLookAndFeels (settings.getBool ("lowContrastUI", false));
    refreshWindowsForColourScheme();

    // Null until createLookAndFeels has run. Setting the default makes JUCE send a look-and-feel
    // change to the desktop windows.
    if (lookAndFeel != nullptr)
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);

    quorvelle_engine::SelectionManager::refreshAllPropertyPanels();
}

void LookAndFeelInstances::createLookAndFeels()
{
    // The old objects, if any, go once the new ones are in place.
    auto old = std::move (objects);
    objects.clear();

    // The order of creation is a contract with selectCurrentLookAndFeels, which finds objects by
    // index alone. A new kind needs a line in both lists, in the same place, and a new total and
    // new indices there.
    objects.push_back (std::make_unique<DarkLookAndFeel>());
    objects.push_back (std::make_unique<LightLookAndFeel>());

    std::vector<std::unique_ptr<juce::LookAndFeel>> darkOnes, lightOnes;

    // Made in the order of the current set; each dark object before the light ones, as
    // the registry then lists the dark variants first.
    darkOnes.push_back (std::make_unique<PluginWindowLookAndFeel<DarkLookAndFeel>>());
    darkOnes.push_back (std::make_unique<FilterMenuLookAndFeel<DarkLookAndFeel>>());
    darkOnes.push_back (std::make_unique<TickAndIconLAF<DarkLookAndFeel>>());
    darkOnes.push_back (std::make_unique<PopupLookAndFeel<DarkLookAndFeel>>());
    darkOnes.push_back (std::make_unique<NumberCompLookAndFeel<DarkLookAndFeel>>());
    darkOnes.push_back (std::make_unique<NoPlusMinusLookAndFeel<DarkLookAndFeel>>());
    darkOnes.push_back (std::make_unique<NewTabButtonLookAndFeel<DarkLookAndFeel>>());
    darkOnes.push_back (std::make_unique<TreeviewLookAndFeel<DarkLookAndFeel>>());
    darkOnes.push_back (std::make_unique<TableListBoxHeaderLookAndFeel<DarkLookAndFeel>>());
    darkOnes.push_back (std::make_unique<AlertWindowLookAndFeel<DarkLookAndFeel>>());

    lightOnes.push_back (std::make_unique<PluginWindowLookAndFeel<LightLookAndFeel>>());
    lightOnes.push_back (std::make_unique<FilterMenuLookAndFeel<LightLookAndFeel>>());
    lightOnes.push_back (std::make_unique<TickAndIconLAF<LightLookAndFeel>>());
    lightOnes.push_back (std::make_unique<PopupLookAndFeel<LightLookAndFeel>>());
    lightOnes.push_back (std::make_unique<NumberCompLookAndFeel<LightLookAndFeel>>());
    lightOnes.push_back (std::make_unique<NoPlusMinusLookAndFeel<LightLookAndFeel>>());
    lightOnes.push_back (std::make_unique<NewTabButtonLookAndFeel<LightLookAndFeel>>());
    lightOnes.push_back (std::make_unique<TreeviewLookAndFeel<LightLookAndFeel>>());
    lightOnes.push_back (std::make_unique<TableListBoxHeaderLookAndFeel<LightLookAndFeel>>());
    lightOnes.push_back (std::make_unique<AlertWindowLookAndFeel<LightLookAndFeel>>());

    // After the two main objects, the dark variants take positions 2 to 11 and the light ones 12
    // to 21.
    for (auto& o : darkOnes)   objects.push_back (std::move (o));
    for (auto& o : lightOnes)  objects.push_back (std::move (o));

    selectCurrentLookAndFeels (UserSettings::getInstance().getBool ("lowContrastUI", false));
    // Done before old is cleared, so that on a repeated call the default no longer points at an
    // object being deleted.
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel);

    old.clear();
}

void LookAndFeelInstances::selectCurrentLookAndFeels (bool light)
{
    // Before the full set exists the published pointers keep their values, null at first, so no
    // index below can run past the end.
    if (objects.size() != 22)
        return;

    // A light variant sits ten places after its dark twin: for the tree variant, pick (9, 19)
    // returns objects[19] when light is true and objects[9] otherwise.
    auto pick = [&] (int darkIndex, int lightIndex) { return objects[(size_t) (light ? lightIndex : darkIndex)].get(); };

    lookAndFeel             = pick (0, 1);
    pluginWindowLookAndFeel = pick (2, 12);
    filterMenuLookAndFeel   = pick (3, 13);
    tickAndIconLookAndFeel  = pick (4, 14);
    popupLookAndFeel        = pick (5, 15);
    numberCompLookAndFeel   = pick (6, 16);
    noPlusMinusLookAndFeel  = pick (7, 17);
    newTabButtonLookAndFeel = pick (8, 18);
    treeviewLookAndFeel     = pick (9, 19);
    tableHeaderLookAndFeel  = pick (10, 20);
    alertWindowLookAndFeel  = pick (11, 21);
}

// If five are registered and updating index 4 removes three of them, indices 3 and 2 fail the size
// check and the walk resumes at 1.
void LookAndFeelInstances::refreshFontsAndColours()
{
    chooseFont();

    // The count is read again at each step: an update may make or delete a look-and-feel.
    for (int i = lookAndFeels.size(); --i >= 0;)
        if (i < lookAndFeels.size())
            lookAndFeels.getUnchecked (i)->updateColours();
}

void LookAndFeelInstances::addLookAndFeel (QuorvelleLookAndFeel* lf)
{
    lookAndFeels.add (lf);
}

void LookAndFeelInstances::removeLookAndFeel (QuorvelleLookAndFeel* lf)
{
    // Static and guarded, as look-and-feels are also destroyed while the holder is going away,
    // when instance is already null.
    if (instance != nullptr)
        instance->lookAndFeels.removeAllInstancesOf (lf);
}
