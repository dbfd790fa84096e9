#pragma once

// The process-wide holder of the application's look-and-feel objects, its typefaces and
// the choice between the dark and the light colour scheme.

#include <juce_gui_basics/juce_gui_basics.h>

class QuorvelleLookAndFeel;

/** Owns one dark and one light main look-and-feel and, for each of the ten variants,
    one object over each of them; publishes the eleven of the selected scheme.

    How a component gets its look-and-feel: the main one of the current scheme is the
    framework's default, so most components do nothing. A component that needs a
    variant sets the current object of that kind on itself in its lookAndFeelChanged()
    (for example setLookAndFeel (LookAndFeelInstances::getInstance()->treeviewLookAndFeel)),
    so that it follows a scheme change.

    How the scheme is switched: setLightColourScheme (true or false) applies the colour
    scheme "Light Scheme" or "Default", selects the matching objects, makes the main one
    the default look-and-feel and sends every window a look-and-feel change. Main
    windows answer that with refreshFontsAndColours().
*/
class LookAndFeelInstances  : private juce::DeletedAtShutdown
{
public:
    /** The holder, made on first call. Message thread only. */
    static LookAndFeelInstances* getInstance();

    /** The holder when it exists, else null; never creates it. */
    static LookAndFeelInstances* getInstanceWithoutCreating() noexcept;

    //==============================================================================
    // The current set: the objects of the selected scheme, null until createLookAndFeels.
    juce::LookAndFeel* lookAndFeel = nullptr;
    juce::LookAndFeel* pluginWindowLookAndFeel = nullptr;
    juce::LookAndFeel* filterMenuLookAndFeel = nullptr;
    juce::LookAndFeel* tickAndIconLookAndFeel = nullptr;
    juce::LookAndFeel* popupLookAndFeel = nullptr;
    juce::LookAndFeel* numberCompLookAndFeel = nullptr;
    juce::LookAndFeel* noPlusMinusLookAndFeel = nullptr;
    juce::LookAndFeel* newTabButtonLookAndFeel = nullptr;
    juce::LookAndFeel* treeviewLookAndFeel = nullptr;
    juce::LookAndFeel* tableHeaderLookAndFeel = nullptr;
    juce::LookAndFeel* alertWindowLookAndFeel = nullptr;

    /** A copy of the user setting "userFont". */
    juce::String userFont;

    /** The typeface of the interface's sans-serif text; never null. */
    juce::Typeface::Ptr uiTypeface;

    /** The framework's own look-and-feel, for the few windows that draw plainly. */
    juce::LookAndFeel_V3 plainLookAndFeel;

    // Made from the font files compiled into the program.
    juce::Typeface::Ptr defaultTypeface, defaultBoldTypeface, monoTypeface, monoMediumTypeface, timecodeTypeface;

    //==============================================================================
    /** True when the interface typeface is the built-in default one; components that
        size their own text then draw it larger.
    */
    bool isUsingDefaultTypeface() const noexcept     { return uiTypeface == defaultTypeface; }

    /** The user setting "lowContrastUI" (default false). */
    static bool isLightColourScheme();

    /** Sets uiTypeface: the user's font when it is installed, else a family chosen by
        the language of the loaded translation, else the built-in default typeface.
    */
    void chooseFont();

    /** Applies the light or dark colour scheme, refreshes the windows, stores the
        choice and selects the matching look-and-feels.
    */
    void setLightColourScheme (bool light);

    /** Makes the 22 look-and-feel objects, selects the current set and sets the main one
        as the default look-and-feel. Called once at start-up.
    */
    void createLookAndFeels();

    /** chooseFont, then updateColours on every registered look-and-feel, the last
        registered first.
    */
    void refreshFontsAndColours();

    // Registry maintenance, called by QuorvelleLookAndFeel's constructor and destructor.
    void addLookAndFeel (QuorvelleLookAndFeel*);
    static void removeLookAndFeel (QuorvelleLookAndFeel*);

    /** Every live QuorvelleLookAndFeel, in order of construction. */
    const juce::Array<QuorvelleLookAndFeel*>& getRegisteredLookAndFeels() const noexcept  { return lookAndFeels; }

    /** Sets the current tick-and-icon variant on the menu (nothing before the look-and-feels
        are made): for menus whose items carry both a tick and an icon.
    */
    static void useTickAndIconLookAndFeel (juce::PopupMenu&);

    /** Sets the current numeric-slider variant on the slider unless it has it already
        (nothing before the look-and-feels are made); sliders call it from their
        lookAndFeelChanged, so that they follow a scheme change.
    */
    static void useNumberCompLookAndFeel (juce::Slider&);

    /** The family that chooseFont takes for a translation's first country code when the
        user has chosen no font: "Arial Unicode MS" for Arabic-script and East Asian
        countries, else "Verdana".
    */
    static juce::String getFontFamilyForCountry (const juce::String& countryCode);

private:
    LookAndFeelInstances();
    ~LookAndFeelInstances() override;

    void selectCurrentLookAndFeels (bool light);

    juce::Array<QuorvelleLookAndFeel*> lookAndFeels;

    // The owned objects, in order of creation: the dark main one, the light main one,
    // the ten variants over the dark one, then the same ten over the light one.
    std::vector<std::unique_ptr<juce::LookAndFeel>> objects;

    static LookAndFeelInstances* instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeelInstances)
};
