// The "General Behaviour" page of the settings screen.
#include "GeneralSettingsPanel.h"

#include "../DrawingHelpers.h"
#include "../LookAndFeelInstances.h"
#include "../QuorvelleLookAndFeel.h"
#include "../mainwindow/MainWindow.h"
#include "../mainwindow/MainWindowContent.h"
#include "../mainwindow/ProjectTab.h"
#include "../projects/ProjectListComponent.h"
#include "../properties/FilePropertyComp.h"
#include "../properties/StringPropertyComp.h"
#include "../widgets/LevelMeterComponent.h"
#include "../widgets/MenuHelpers.h"
#include "../../misc/LanguageManager.h"
#include "../../misc/Launcher.h"
#include "OnlineTranslationTools.h"
#include "../../misc/UIInteraction.h"
#include "../../misc/QuorvelleApp.h"
#include "../../commands/QuorvelleCommandManager.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>

#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>

using namespace quorvelle_engine;

namespace
{
    UserSettings& settings()   { return UserSettings::getInstance(); }

    // One on/off setting with its place in the grid. getProperty() and setProperty() find entries
    // by label, but createProperties() reaches the rename toggle as toggleRows[2], so the order of
    // the table matters.
    struct ToggleRow { const char* label; const char* key; bool defaultValue; int gridRow; const char* help; };

    // Toggles stored as "1" or "0".
    const ToggleRow toggleRows[] =
    {
        { "Reload Edits Upon Launch", "reloadEdits", true, 10, "Whether Edits should be reloaded upon launch" },
        { "Generate Edit Previews", "renderEditPreviews", true, 11, "Whether audio previews should be created when closing Edits" },
        { "Renaming a Clip in an Edit Also Renames its Source Item", "renameClipRenamesSource", false, 23,
          "Whether renaming a clip in the edit also renames the project item that it refers to" },
    };

    // Each of these strings both names a row when it is created and identifies it afterwards, when
    // names() compares it with the label passed to getProperty() or setProperty(). Using the same
    // constant in those places is what keeps a row connected to its setting.
    const char* const usernameID = "Username";
    const char* const importID = "Import User Settings...";
    const char* const exportID = "Export User Settings...";
    const char* const languageID = "Language";
    const char* const fontID = "Font";
    const char* const moreLanguagesID = "Get Additional Languages<p>";
    const char* const languageUpdateID = "Check For Language Updates";
    const char* const languageWikiID = "Go to Language Wiki";
    const char* const lightSchemeID = "Use Light Colour Scheme";
    const char* const lowDetailID = "Use Low Detail Interface";
    const char* const savingID = "Saving Edits";
    const char* const autoSaveID = "Auto-Save Edits";
    const char* const tempDirID = "Temporary Directory";
    const char* const lameID = "LAME Location";
    const char* const undoID = "Undo Levels";
    const char* const cloudBounceID = "Enable mastering with CloudBounce";
    const char* const sidePanelID = "Side Panel Position";
    const char* const autoshowID = "Automatically hide and show panels";
    const char* const meterID = "Meter Response";
    const char* const peakID = "Peak Hold";
    const char* const panLawID = "Default Pan Law";
    const char* const compFadeID = "Comping X-Fade Time";
    const char* const fileCacheID = "Audio File Cache";

    /** The cache's size is stored in samples and shown in seconds of audio at 48 kHz. */
    constexpr double fileCacheSamplesPerSecond = 48000.0;

    // The first text stands for "askBeforeSaving" being true, the second for false.
    const std::vector<const char*> savingTexts { "When an edit is about to be closed, always ask the user whether to save it",
                                                 "When an edit is about to be closed, always save it without asking" };
    // Runs parallel to autoSaveMinutes: text 3, "Auto-save every 5 minutes", goes with
    // autoSaveMinutes[3], which is 5. An entry added to one needs its partner at the same index in
    // the other, and the loop in getProperty() counts six of them.
    const std::vector<const char*> autoSaveTexts { "Auto-saving disabled", "Auto-save every minute", "Auto-save every 2 minutes",
                                                   "Auto-save every 5 minutes", "Auto-save every 10 minutes", "Auto-save every 20 minutes" };
    const int autoSaveMinutes[] = { 0, 1, 2, 5, 10, 20 };
    // "Now" is not stored: it starts a check at once.
    const std::vector<const char*> languageUpdateTexts { "Never", "At startup", "Now" };
    // The index is the position number itself: 0 is left, 1 right and 2 top. Reordering the texts
    // would change the meaning of positions already stored.
    const std::vector<const char*> sidePanelTexts { "Left", "Right", "Top" };
    // In order, these stand for decay rates of 24, 48 and 128 dB per second, which getProperty()
    // and setProperty() convert in opposite directions.
    const std::vector<const char*> meterTexts { "Level meters decay slowly", "Level meters decay quickly", "Level meters decay instantly" };
    const std::vector<const char*> peakTexts { "Level meter peaks drop after 2 seconds", "Level meter peaks drop after 10 seconds",
                                               "Level meter peaks never drop" };

    // Keeps the order and the number of the texts, so an index found in the translated list can be
    // used directly on the untranslated table or on the values that run beside it.
    juce::StringArray translated (const std::vector<const char*>& texts)
    {
        juce::StringArray result;

        for (auto* t : texts)
            result.add (TRANS(t));

        return result;
    }

    // The label is compared in its translated form, since that is how the rows hand it to
    // getProperty() and setProperty().
    bool names (const juce::String& label, const char* id)   { return label == translateLabel (PropertyID (id)); }

    /** The pan laws without the "Use Default" entry. */
    juce::StringArray getPanLaws()
    {
        // With the first entry gone, the index of a law in this list is the number stored under
        // "panLaw". Reading and writing both go through this function, which keeps them on the
        // same numbering.
        auto laws = getPanLawDescription (true);
        laws.remove (0);
        return laws;
    }

    /** The main windows on the desktop. */
    juce::Array<MainWindow*> getMainWindows()
    {
        juce::Array<MainWindow*> windows;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* w = dynamic_cast<MainWindow*> (desktop.getComponent (i)))
                windows.add (w);

        return windows;
    }

    /** Lays out the component and everything inside it again. */
    void layoutComponentTree (juce::Component& c)
    {
        // The parent comes first, because its resized() sets the bounds that the children then lay
        // themselves out in. The direct call is needed as JUCE calls resized() by itself only when
        // a size changes.
        c.resized();

        for (auto* child : c.getChildren())
            layoutComponentTree (*child);
    }

    // Does nothing when there is no message manager, as a refresh of the interface needs one.
    void refreshLookAndFeels()
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            MainWindowContent::refreshAllLookAndFeels();
    }
}

//==============================================================================
const std::vector<GeneralSettingsPanel::ChoiceRow>& GeneralSettingsPanel::getNumberChoiceRows()
{
    // In each row texts[i] is shown for the stored number values[i], so the two lists must have
    // the same length. The two numbers after them are the default value and the grid row: "Rename
    // Mode" defaults to 1, its second text, and sits in row 24. Being static, the table is built
    // once, and the returned reference stays valid.
    static const std::vector<ChoiceRow> rows
    {
        { "When Starting Quorvelle", "appLaunchMode", { "Go to the project page", "Go to the settings page" }, { 0, 1 }, 0, 7,
          "The launch behaviour of Quorvelle" },
        { "Audio Clip Import", "ProjectImportMode", { "Ask if file should be copied", "Always copy file", "Only copy file if on network" },
          { 0, 1, 2 }, 0, 16, "Chooses default action when audio clips are imported" },
        { "Auto-Detect Tempos", "AutoTempoDetect", { "Ask if tempo should be detected", "Always detect tempo", "Never detect tempo" },
          { 0, 1, 2 }, 0, 17, "Chooses default tempo detect action when audio clips are imported" },
        { "Track Resizing", "trackExpansionMode", { "Double-clicking a track toggles between small and medium height",
                                                    "Double-clicking a track toggles between small and large height",
                                                    "Double-clicking a track toggles between small, medium and large heights" },
          { 0, 1, 2 }, 0, 20, "The effect of double-clicking a track" },
        { "Rename Mode", "renameMode", { "Always rename source file", "Only rename source file if it is in the project folder",
                                         "Never rename source file" }, { 0, 1, 2 }, 1, 24, "Whether renaming an item also renames its source file" },
        { "Solo Behaviour", "soloBehavior", { "Cumulative solo", "Exclusive solo" }, { 0, 1 }, 0, 27, "Chooses how multiple tracks are soloed" },
        { "Default Marker Type", "newMarker", { "Bars & Beats", "Absolute timecode", "Automatic" }, { 0, 1, 2 }, 0, 29, "Chooses default marker type" },
        { "Default Freeze Point", "freezePoint", { "Pre-filters", "Pre-fader", "Post-fader" }, { 0, 1, 2 }, 1, 30,
          "Chooses default freeze point positioning" },
        { "Freeze Point Creation", "autoFreeze", { "Manually freeze tracks", "Freeze track when a freeze point is created or copied" },
          { 0, 1 }, 1, 31, "Enables default track freezing" },
        { "Default Drag X-Fade", "xFade", { "Off by default", "On by default" }, { 0, 1 }, 0, 32,
          "Chooses default drag X-Fade setting fo audio clips" },
    };

    return rows;
}

//==============================================================================
GeneralSettingsPanel::GeneralSettingsPanel()
    : PropertySetSettingsPanel ("General Behaviour", true)
{
}

GeneralSettingsPanel::~GeneralSettingsPanel() = default;

juce::String GeneralSettingsPanel::getDescription()
{
    return makeDescription ({ TRANS("This section contains a range of options for user-interface behaviours and user settings.") });
}

juce::String GeneralSettingsPanel::cleanUserName (const juce::String& typed)
{
    // Unlisted characters go first, then outer spaces, then whatever is beyond 32 characters. "
    // DJ#1! " becomes "  DJ1 " and then "DJ1". Accented letters are dropped as well, and a name
    // made only of unlisted characters ends up empty.
    return typed.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_ ").trim().substring (0, 32);
}

// Rows are placed on a grid 24 columns wide: row 0 gives 12 columns to the user name and 6 to each
// of the two buttons. The rows of getNumberChoiceRows() are added in slices picked by gridRow,
// between the ones written out here. A new table row needs a gridRow that one of these conditions
// accepts, or it will not appear.
void GeneralSettingsPanel::createProperties (UIPropertySet& set)
{
    auto& list = set.selection;

    set.addProperty (new StringPropertyComp (PropertyID (usernameID), TRANS("Name of the current quorvelle user - this is saved in edits and projects"),
                                             list, false, false, 6.0f), 0, 0, 12);
    set.addButtonProperty (PropertyID (importID), TRANS("Loads new user settings from a .qvlsettings file") + "$loadusersettings", 0, 12, 0, 6);
    set.addButtonProperty (PropertyID (exportID), TRANS("Save the current user settings to a .qvlsettings file") + "$saveusersettings", 0, 18, 0, 6);

    // English goes in first, and removing duplicates keeps the first of equal names, so it stays
    // at the top even when the language manager lists it too.
    juce::StringArray languages ("English");

    if (auto* languageManager = &LanguageManager::getInstance())
        languages.addArray (languageManager->getLanguageNames());

    languages.removeDuplicates (false);
    set.addChoiceProperty (PropertyID (languageID), languages, TRANS("Chooses the language for the user interface"), 0, 2, 12);
    set.addButtonProperty (PropertyID (moreLanguagesID), TRANS("Look online for additional translations"), 0, 12, 2, 12);
    set.addChoiceProperty (PropertyID (languageUpdateID), translated (languageUpdateTexts),
                           TRANS("Choose when updates to the current language are checked for"), 0, 3, 12);
    set.addButtonProperty (PropertyID (languageWikiID), TRANS("Opens the translation Wiki so you can edit the language files"), 0, 12, 3, 12);

    set.addFileProperty (PropertyID (fontID), TRANS("Sets the font for Quorvelle to use"), 4, 12, false, 6.0f);
    set.addToggleButtonProperty (PropertyID (lightSchemeID), {}, 0, 0, 5, 12);
    set.addToggleButtonProperty (PropertyID (lowDetailID), TRANS("Uses less detail when rendering the GUI such as colour gradients"), 0, 12, 5, 12);

    for (auto& row : getNumberChoiceRows())
        if (row.gridRow == 7)
            set.addChoiceProperty (PropertyID (row.label), translated (row.texts), TRANS(row.help), 0, row.gridRow, 24);

    set.addChoiceProperty (PropertyID (savingID), translated (savingTexts), TRANS("Choose what to do when closing edits"), 0, 8, 24);
    set.addChoiceProperty (PropertyID (autoSaveID), translated (autoSaveTexts), TRANS("Toggles auto-saving of edits"), 0, 9, 24);

    // Picks up rows 10 and 11 only; the rename toggle belongs further down and is added on its
    // own.
    for (auto& t : toggleRows)
        if (t.gridRow < 12)
            set.addToggleButtonProperty (PropertyID (t.label), TRANS(t.help), 0, 0, t.gridRow, 24);

    // The path is kept as text, which getProperty() returns for this row.
    // chooseTemporaryDirectory() has to update the copy whenever the folder changes.
    if (auto* temp = TempDirectoryManager::getInstance())
        temporaryDirectoryText = temp->getTempDirectory().getFullPathName();

    set.addFileProperty (PropertyID (tempDirID), TRANS("Working directory for thumbnails, frozen tracks, etc..."), 13, 24, true, 6.0f);
    set.addFileProperty (PropertyID (lameID), TRANS("Location of the LAME MP3 encoder"), 14, 24, true, 6.0f);
    set.addNumberProperty (PropertyID (undoID), TRANS("The number of actions that can be undone/redone") + "$", 0, 15, 24,
                           5.0, 1000.0, 5.0, 6.0f, 1.0, false);

    for (auto& row : getNumberChoiceRows())
        if (row.gridRow == 16 || row.gridRow == 17)
            set.addChoiceProperty (PropertyID (row.label), translated (row.texts), TRANS(row.help), 0, row.gridRow, 24);

    set.addToggleButtonProperty (PropertyID (cloudBounceID), TRANS("Enables mastering with the online CloudBounce service"), 0, 0, 19, 24);

    for (auto& row : getNumberChoiceRows())
        if (row.gridRow == 20)
            set.addChoiceProperty (PropertyID (row.label), translated (row.texts), TRANS(row.help), 0, row.gridRow, 24);

    set.addChoiceProperty (PropertyID (sidePanelID), translated (sidePanelTexts), TRANS("The screen position of the side panel"), 0, 21, 24);
    set.addToggleButtonProperty (PropertyID (autoshowID), TRANS("Automatically show panels when mouse hovers"), 0, 0, 22, 24);
    // Index 2 is the rename toggle of grid row 23, which the loop for rows below 12 left out.
    set.addToggleButtonProperty (PropertyID (toggleRows[2].label), TRANS(toggleRows[2].help), 0, 0, 23, 24);

    for (auto& row : getNumberChoiceRows())
        if (row.gridRow == 24)
            set.addChoiceProperty (PropertyID (row.label), translated (row.texts), TRANS(row.help), 0, row.gridRow, 24);

    set.addChoiceProperty (PropertyID (meterID), translated (meterTexts), TRANS("Chooses the speed at which level meters decay"), 0, 25, 24);
    set.addChoiceProperty (PropertyID (peakID), translated (peakTexts), TRANS("Chooses the time for which level meter peaks are shown"), 0, 26, 24);

    for (auto& row : getNumberChoiceRows())
        if (row.gridRow == 27)
            set.addChoiceProperty (PropertyID (row.label), translated (row.texts), TRANS(row.help), 0, row.gridRow, 24);

    set.addChoiceProperty (PropertyID (panLawID), getPanLaws(), TRANS("Law for panormamic mixing of left and right audio channels"), 0, 28, 24);

    // Takes the rest of the table, so a choice row added with a gridRow of 29 or more shows up
    // without a change here.
    for (auto& row : getNumberChoiceRows())
        if (row.gridRow >= 29)
            set.addChoiceProperty (PropertyID (row.label), translated (row.texts), TRANS(row.help), 0, row.gridRow, 24);

    set.addNumberProperty (PropertyID (compFadeID), TRANS("Number of milliseconds to crossfade between comp sections"), 0, 33, 24,
                           0.0, 500.0, 1.0, 6.0f, 1.0, false);
    set.addNumberProperty (PropertyID (fileCacheID), TRANS("Seconds of audio the audio file cache holds; a change makes every file be read into the cache afresh"),
                           0, 34, 24, 1.0, 60.0, 1.0, 6.0f, 1.0, false);
}

//==============================================================================
juce::var GeneralSettingsPanel::getProperty (const juce::String& label)
{
    // The tables are searched first, then the rows with rules of their own. Choice rows answer
    // with the translated text, which has to equal one of the choices given in createProperties()
    // to be shown as the current one.
    for (auto& row : getNumberChoiceRows())
    {
        if (! names (label, row.label))
            continue;

        // The default is turned into text so that stored and default values take the same route
        // through getIntValue(). Stored text that does not start with a number reads as 0.
        const int stored = settings().getString (row.key, juce::String (row.defaultValue)).getIntValue();
        // These two keys treat an unknown value differently: here they answer with a void value
        // and not an empty string, and setProperty() refuses to store one. The same test stands in
        // setProperty(), and the two have to stay in step.
        const bool strict = juce::String (row.key) == "ProjectImportMode" || juce::String (row.key) == "AutoTempoDetect";

        // The stored number is looked up among the values and not used as an index, so a number
        // that matches none of them, such as the -1 that setProperty() writes for an unknown text,
        // shows no choice.
        for (size_t i = 0; i < row.values.size(); ++i)
            if (row.values[i] == stored)
                return TRANS(row.texts[i]);

        return strict ? juce::var() : juce::var (juce::String());
    }

    for (auto& t : toggleRows)
        if (names (label, t.label))
            return settings().getBool (t.key, t.defaultValue);

    // A stored name, even an empty one, is the name; the system's name only stands in
    // while none is stored.
    if (names (label, usernameID))
        return settings().getValue ("userName", juce::var()).isVoid() ? getUserName()
                                                                       : settings().getString ("userName", {});
    if (names (label, languageID))      return getCurrentLanguage();

    if (names (label, languageUpdateID))
    {
        // 0 is "Never" and 1 is "At startup". Other numbers give an empty text, so "Now" is not
        // reported as the current choice.
        const int stored = settings().getInt ("languageUpdate", 0);
        return stored == 0 || stored == 1 ? TRANS(languageUpdateTexts[(size_t) stored]) : juce::String();
    }
    if (names (label, lightSchemeID))   return settings().getBool ("lowContrastUI", false);
    // Reads the live drawing state and not the stored "renderLowDetail"; setProperty() sets both.
    if (names (label, lowDetailID))     return isLowDetailDrawing();
    if (names (label, cloudBounceID))   return (bool) settings().getValue ("cloudBounceEnabled", true);
    if (names (label, autoshowID))      return settings().getViewOption (UserSettings::autoshowPanels);
    if (names (label, tempDirID))       return temporaryDirectoryText;
    if (names (label, lameID))          return GlobalFunctions::getProperty ("lameEncoder", "/usr/local/bin/lame").toString();

    if (names (label, fontID))
    {
        // An empty font name stands for the default font, which is also how chooseFont() stores
        // that choice.
        const auto font = LookAndFeelInstances::getInstance()->userFont;
        return font.isEmpty() ? TRANS("Default") : font;
    }

    if (names (label, savingID))
        return TRANS(savingTexts[(bool) GlobalFunctions::getProperty ("askBeforeSaving", true) ? 0 : 1]);

    if (names (label, autoSaveID))
    {
        // An interval between two choices counts as the next longer one, and the small subtraction
        // keeps a value a hair above a choice from slipping into the next bracket. 5.0 becomes
        // 4.999, which lies above 2 and not above 5, so index 3 is chosen; 3.0 also gives index 3.
        const double m = settings().getDouble ("autoSaveInterval", 5.0) - 0.001;
        int index = 0;

        // The first bracket has a very low bottom end, so zero and negative intervals fall into
        // "Auto-saving disabled".
        for (int i = 0; i < 6; ++i)
            if (m > (i == 0 ? -1.0e9 : autoSaveMinutes[i - 1]) && m <= autoSaveMinutes[i])
                index = i;

        return TRANS(autoSaveTexts[(size_t) index]);
    }

    if (names (label, sidePanelID))
    {
        // A position outside the three texts shows an empty choice instead of reading past the end
        // of the table.
        const int p = settings().sidePanelPosition.load();
        return p >= 0 && p < 3 ? TRANS(sidePanelTexts[(size_t) p]) : juce::String();
    }

    if (names (label, meterID))
    {
        // Zero counts as not set and becomes 48. The limits lie just above the rates that
        // setProperty() writes, so 24 reads as slow, 48 as quick and 128 as instant, while a rate
        // in between, such as 30, reads as quick.
        double r = settings().getDouble ("meterDecaySpeed", 48.0);
        r = r == 0.0 ? 48.0 : r;
        return TRANS(meterTexts[r < 24.1 ? 0 : (r < 48.1 ? 1 : 2)]);
    }

    if (names (label, peakID))
    {
        // Zero counts as not set and becomes 2000. A negative time means that peaks never drop, as
        // does one of 100000 ms or more: 2000 gives the first text, 10000 the second and -1 the
        // third.
        int h = settings().getInt ("peakHoldMs", 2000);
        h = h == 0 ? 2000 : h;
        return TRANS(peakTexts[h < 0 ? 2 : (h < 3000 ? 0 : (h < 100000 ? 1 : 2))]);
    }

    // A stored number outside the list gives an empty string, since a JUCE string array answers an
    // invalid index that way.
    if (names (label, panLawID))
        return getPanLaws()[settings().getInt ("panLaw", 0)];

    if (names (label, undoID))
        return juce::jlimit (5, 1000, (int) GlobalFunctions::getProperty ("maxUndoLevels", 30));

    if (names (label, compFadeID))
    {
        // The value carries both the plain number and the text with its unit.
        const double n = settings().getDouble ("compCrossfadeMs", 20.0);
        return SelectableClassWithPropertyPanel::createValueWithSuffix ((float) n, juce::String (n, 0) + " ms");
    }

    if (names (label, fileCacheID))
    {
        // The size is asked of the cache itself, so the row shows what is in use after the cache
        // has applied its bounds. 480000 samples at 48000 per second show as 10 seconds, and a
        // part of a second is rounded to the nearest whole one.
        const auto samples = AudioFileManager::getInstance()->cache.getCacheSizeSamples();
        const double seconds = std::round ((double) samples / fileCacheSamplesPerSecond);
        return SelectableClassWithPropertyPanel::createValueWithSuffix ((float) seconds, juce::String (seconds, 0) + " s");
    }

    // Labels without a branch above get themselves back as their value. This is what the plain
    // buttons receive, such as import, export and the language wiki.
    return label;
}

void GeneralSettingsPanel::setProperty (const juce::String& label, const juce::var& value)
{
    // Choice rows deliver the translated text the user picked, which is turned back into an index,
    // while toggles and number rows use the value itself. The language must therefore be the same
    // here as when the choices were built.
    const auto text = value.toString();

    for (auto& row : getNumberChoiceRows())
    {
        if (! names (label, row.label))
            continue;

        // The position in the translated list selects the number to store: "Exclusive solo" is at
        // index 1 and stores values[1], which is 1.
        const int index = translated (row.texts).indexOf (text);
        const bool strict = juce::String (row.key) == "ProjectImportMode" || juce::String (row.key) == "AutoTempoDetect";

        // For the strict keys an unknown text leaves the stored choice untouched.
        if (index < 0 && strict)
            return;

        // Unknown text is stored as -1, which equals none of the values, so getProperty() then
        // shows an empty choice.
        settings().setString (row.key, juce::String (index < 0 ? -1 : row.values[(size_t) index]));
        return;
    }

    for (auto& t : toggleRows)
        if (names (label, t.label))
            return settings().setString (t.key, (bool) value ? "1" : "0");

    if (names (label, usernameID))
    {
        // The cleaned name can differ from what was typed, so the rows are refreshed to show the
        // name that was stored.
        settings().setString ("userName", cleanUserName (text));
        refreshAllRows();
    }
    else if (names (label, importID))   importUserSettings();
    else if (names (label, exportID))   exportUserSettings();
    else if (names (label, fontID))
    {
        // Only the browse marker opens the font menu; other text is ignored, as fonts are chosen
        // from the menu alone.
        if (text == FilePropertyComp::browseValue)
            chooseFont();
    }
    else if (names (label, tempDirID))
    {
        // The folder can only be changed through the chooser, where checkTemporaryFolder()
        // examines it; a typed path has no effect.
        if (text.startsWithIgnoreCase ("$browse"))
            chooseTemporaryDirectory();
    }
    else if (names (label, lameID))
    {
        // Typed paths are accepted here as well as the browse marker, and chooseLameEncoder()
        // tells the two apart.
        chooseLameEncoder (text);
    }
    else if (names (label, moreLanguagesID))
    {
        // The menu owns itself: it goes when the user has chosen, or nothing was found.
        OnlineTranslationTools::getInstance();
        new OnlineTranslationTools::UpdatingTranslationMenu();
    }
    else if (names (label, languageUpdateID))
    {
        // The stored choice is left alone, and changed() is called so that the row returns to
        // showing it in place of "Now".
        if (text == TRANS("Now"))
        {
            OnlineTranslationTools::getInstance();
            OnlineTranslationTools::checkForLanguageUpdates();
            changed();
        }
        else
        {
            const auto choices = translated (languageUpdateTexts);
            const int index = choices.indexOf (text);
            // Only indexes 0 and 1 are stored; anything else becomes -1, which getProperty() shows
            // as an empty choice.
            settings().setString ("languageUpdate", juce::String (index >= 0 && index < 2 ? index : -1));
        }
    }
    else if (names (label, languageWikiID))
    {
        OnlineTranslationTools::getInstance();
        Launcher::openWebAddress (OnlineTranslationTools::getTranslationsWikiAddress());
    }
    else if (names (label, languageID))
    {
        // Choosing the current language again does nothing. Otherwise the choice is stored and the
        // language manager switched before the refresh, so that the interface is rebuilt with the
        // new texts.
        if (text != getCurrentLanguage())
        {
            settings().setString ("language", text);

            if (auto* languageManager = &LanguageManager::getInstance())
                languageManager->setCurrentLanguage (text);

            refreshLookAndFeels();
        }
    }
    else if (names (label, lightSchemeID))
    {
        LookAndFeelInstances::getInstance()->setLightColourScheme ((bool) value);
    }
    else if (names (label, lowDetailID))
    {
        // The refresh touches the whole interface, so it is only done when the state really
        // changes. The live state is set first, because the refresh has to draw with it.
        if ((bool) value != isLowDetailDrawing())
        {
            setLowDetailDrawing ((bool) value);
            settings().setString ("renderLowDetail", (bool) value ? "1" : "0");
            refreshLookAndFeels();
        }
    }
    else if (names (label, cloudBounceID))
    {
        settings().setValue ("cloudBounceEnabled", (bool) value);

        // The media lists rebuild their rows, whose mastering entries follow the setting.
        for (auto* w : getMainWindows())
            for (auto* tab : w->getContent().getTabs())
                if (auto* projects = dynamic_cast<ProjectTab*> (tab))
                {
                    if (auto* list = projects->getProjectList())
                        list->showSelectedProjectInMediaList();

                    // Leaves the loop over the tabs after the first project tab, so at most one
                    // list is rebuilt in each window.
                    break;
                }
    }
    else if (names (label, autoshowID))     settings().setViewOption (UserSettings::autoshowPanels, (bool) value);
    else if (names (label, sidePanelID))
    {
        // The index of the text is the position that getProperty() reads back, so "Right" sets 1.
        settings().setSidePanelPosition (translated (sidePanelTexts).indexOf (text));

        // Moving the panel does not change the size of the window, so nothing would be laid out
        // again by itself. Only the window that contains this page is handled, and none if the
        // page is not in a window.
        if (auto* window = findParentComponentOfClass<MainWindow>())
            layoutComponentTree (*window);
    }
    else if (names (label, meterID))
    {
        const auto choices = translated (meterTexts);
        // A text that matches neither of the first two choices counts as instant, 128. The keyword
        // tests that follow can still correct this for English wording that is not an exact match,
        // so "slow" alone gives 24.
        double rate = text.equalsIgnoreCase (choices[0]) ? 24.0 : (text.equalsIgnoreCase (choices[1]) ? 48.0 : 128.0);

        if (text.containsIgnoreCase ("slow"))   rate = 24.0;
        if (text.containsIgnoreCase ("quick"))  rate = 48.0;

        // The meters take the new rate at once, with the hold time stored.
        auto timing = LevelMeterTiming::fromUserSettings();
        // Only the decay is replaced in the timing just read, so saving it does not disturb the
        // hold time.
        timing.decayDbPerSecond = (float) rate;
        LevelMeterTiming::save (timing);
    }
    else if (names (label, peakID))
    {
        const int index = translated (peakTexts).indexOf (text);
        auto timing = LevelMeterTiming::fromUserSettings();
        // Indexes 0 and 1 store 2 and 10 seconds. The last choice, and also an unknown text, store
        // -1, which getProperty() reads as never dropping. The decay rate stays as it was read.
        timing.holdMs = index == 0 ? 2000 : (index == 1 ? 10000 : -1);
        LevelMeterTiming::save (timing);
    }
    else if (names (label, panLawID))
    {
        // An unknown text falls back to the first law. The number goes both to the settings, for
        // later starts, and to applicationPanLaw, for the running program.
        const int law = std::max (0, getPanLaws().indexOf (text));
        settings().setString ("panLaw", juce::String (law));
        applicationPanLaw = law;
    }
    else if (names (label, autoSaveID))
    {
        const int index = translated (autoSaveTexts).indexOf (text);
        // The minutes are stored, not the index, so index 4 writes 10. An unknown text is treated
        // as index 0 and switches auto-saving off.
        settings().setString ("autoSaveInterval", juce::String ((double) autoSaveMinutes[std::max (0, index)], 0));
    }
    else if (names (label, savingID))
    {
        // Any text other than the first one turns the question off.
        GlobalFunctions::setProperty ("askBeforeSaving", text == TRANS(savingTexts[0]));
    }
    else if (names (label, undoID))
    {
        // Zero, which is also what text without a number converts to, means the default of 30. An
        // open edit then gets room for 30000 units and a minimum of 30 transactions, which JUCE's
        // undo manager keeps even when the units exceed their limit.
        int n = (int) value;
        n = n == 0 ? 30 : juce::jlimit (5, 500, n);
        GlobalFunctions::setProperty ("maxUndoLevels", n);

        // The edits shown now keep that many steps from here on.
        for (auto* w : getMainWindows())
            if (auto* edit = w->getContent().getCurrentEdit())
                edit->getUndoManager().setMaxNumberOfStoredUnits (std::max (1, n * 1000), std::max (1, n));
    }
    else if (names (label, compFadeID))
    {
        settings().setString ("compCrossfadeMs", juce::String ((double) value, 0));
    }
    else if (names (label, fileCacheID))
    {
        // The cache keeps the size within its bounds and stores it.
        AudioFileManager::getInstance()->cache.setCacheSizeSamples (juce::roundToInt ((double) value * fileCacheSamplesPerSecond));
    }
}

//==============================================================================
namespace
{
    /** Asks for a user-settings file in the folder last used for one. */
    juce::Array<juce::File> chooseUserSettingsFile (UIResponder::FileChooserRequest::Mode mode, const juce::String& title)
    {
        UIResponder::FileChooserRequest request;
        request.mode = mode;
        request.title = title;
        // Import and export remember their folder under the same key, so either one opens where
        // the other was last used.
        request.initialLocation = getLastUsedPath ("userSettings");
        request.filePatterns = juce::String ("*") + ".qvlsettings";
        request.warnAboutOverwriting = false;
        return UIInteraction::chooseFiles (request);
    }
}

void GeneralSettingsPanel::importUserSettings()
{
    // A cancelled chooser gives an empty list and skips everything but the final refresh of the
    // rows.
    const auto files = chooseUserSettingsFile (UIResponder::FileChooserRequest::Mode::openFile, TRANS("Load User Settings"));

    if (! files.isEmpty())
    {
        // The folder is remembered before the file is read, so it is kept even if the file turns
        // out to be unusable.
        setLastUsedPath ("userSettings", files.getFirst());
        // Through the guarded parser, as the store reads its own file.
        auto xml = quorvelle_engine::SafeXmlParser::parseFile (files.getFirst()).xml;

        // Covers a file that could not be parsed as well as XML of another kind. The current
        // settings are not touched in either case.
        if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("USERSETTINGS"))
        {
            UIInteraction::showWarningBox (TRANS("Load User Settings"), TRANS("Couldn't load this file"));
        }
        else
        {
            // The imported settings are kept for the next start as well: the store stays
            // marked as changed, so its own file is written.
            settings().replaceXml (std::move (xml));
            settings().setNeedsSaving (true);
            // Some options, such as the side panel position, are also held outside the XML. They
            // are read again only after the replacement, as before it they would get the old
            // values.
            settings().readCachedOptions();
        }

        // What lives inside the settings is taken from them again, taken or not.
        if (auto* app = dynamic_cast<QuorvelleApp*> (juce::JUCEApplicationBase::getInstance()))
            app->getCommandManager().loadKeyMappings();

        if (auto* grooves = GrooveTemplateManager::getInstance())
        {
            // Serves only as a sign that a match was found: it is compared with nullptr after the
            // search and not dereferenced, as it may no longer point to a living element by then.
            const juce::XmlElement* templates = nullptr;

            if (auto root = settings().getXml())
            {
                // The search stops at the first element named "GrooveTemplates" that has a child,
                // and that child is what the manager receives. An entry without a child is passed
                // over.
                for (auto* e : root->getChildIterator())
                    if (e->getStringAttribute ("name").equalsIgnoreCase ("GrooveTemplates") && e->getFirstChildElement() != nullptr)
                    {
                        grooves->reloadTemplates (e->getFirstChildElement());
                        templates = e;
                        break;
                    }
            }

            // Without templates in the settings the manager is still told to reload, with nullptr,
            // so that it does not simply carry on with the ones from before the import.
            if (templates == nullptr)
                grooves->reloadTemplates (nullptr);
        }
    }

    // Runs after a cancelled or failed import too, which does no harm, as the rows just read their
    // current values again.
    refreshAllRows();
}

void GeneralSettingsPanel::exportUserSettings()
{
    const auto files = chooseUserSettingsFile (UIResponder::FileChooserRequest::Mode::saveFile, TRANS("Save User Settings"));

    if (files.isEmpty())
        return;

    setLastUsedPath ("userSettings", files.getFirst());
    // The settings are written as they stand in memory, including changes not yet saved to the
    // store's own file.
    auto xml = settings().getXml();

    // An existing extension is replaced and not added to: "studio.xml" is written as
    // "studio.qvlsettings". Missing settings and a failed write lead to the same warning.
    if (xml == nullptr || ! xml->writeTo (files.getFirst().withFileExtension (".qvlsettings")))
        UIInteraction::showWarningBox (TRANS("Save User Settings"), TRANS("Couldn't write to this file"));
}

void GeneralSettingsPanel::chooseFont()
{
    // Sorting ignores case, so that names differing only in case stand together, while only exact
    // duplicates are removed.
    auto families = juce::Font::findAllTypefaceNames();
    families.sort (true);
    families.removeDuplicates (false);

    juce::PopupMenu menu;
    // The two fixed entries have ids well above those of the families, which are numbered from 1
    // because a popup menu returns 0 when it is dismissed. The ids stay distinct for up to 5000
    // families.
    addItemWithShortcut (menu, TRANS("Default"), 5001, 0, nullptr);
    addItemWithShortcut (menu, TRANS("Default Unicode") + " (" + "Arial Unicode MS" + ")", 5002, 0, nullptr);
    menu.addSeparator();

    for (int i = 0; i < families.size(); ++i)
        addItemWithShortcut (menu, families[i], i + 1, 0, nullptr);

    const int result = showMenuAtButtonUnderMouse (menu);

    if (result == 0)
        return;

    // Item 3 is families[2]. "Default", with id 5001, matches neither case and gives the empty
    // string that stands for the default font.
    const juce::String chosen = result == 5002 ? juce::String ("Arial Unicode MS")
                                               : (result >= 1 && result <= families.size() ? families[result - 1] : juce::String());

    // Picking the font already in use ends here and avoids rebuilding the look-and-feels.
    if (chosen == settings().getString ("userFont", {}))
        return;

    settings().setString ("userFont", chosen);
    auto* instances = LookAndFeelInstances::getInstance();
    // The name has to be in place before chooseFont() is called, as that call is not given one.
    // The registered look-and-feels are updated after it, and the windows are refreshed last.
    instances->userFont = chosen;
    instances->chooseFont();

    auto& lookAndFeels = instances->getRegisteredLookAndFeels();

    for (int i = lookAndFeels.size(); --i >= 0;)
        lookAndFeels[i]->updateColours();

    refreshLookAndFeels();
    refreshAllRows();
}

// Returns the text of the first problem found, or an empty string when the folder is acceptable.
// The standard folders are compared for equality only, so a subfolder of the documents folder
// passes while the documents folder itself does not.
juce::String GeneralSettingsPanel::checkTemporaryFolder (const juce::File& folder)
{
    // A folder that does not exist yet is refused as well, since isDirectory() is false for it.
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return TRANS("This isn't a valid directory");

    // A root directory is recognised by being its own parent, which is what JUCE returns for the
    // parent of "/".
    if (folder.getParentDirectory().getFullPathName().equalsIgnoreCase (folder.getFullPathName()))
        return TRANS("You can't use a root directory as a temp directory!") + "\n\n"
                 + TRANS("Create a dedicated subfolder and use that instead.");

    // Every file in the temporary folder may be deleted to free space: the home folder
    // and the user's standard folders hold the user's own files.
    for (auto kind : { juce::File::userHomeDirectory, juce::File::userDocumentsDirectory, juce::File::userDesktopDirectory,
                       juce::File::userMusicDirectory, juce::File::userMoviesDirectory, juce::File::userPicturesDirectory,
                       juce::File::userApplicationDataDirectory, juce::File::commonApplicationDataDirectory,
                       juce::File::commonDocumentsDirectory, juce::File::tempDirectory })
        if (folder == juce::File::getSpecialLocation (kind))
            return TRANS("You can't use your home folder or one of your standard folders as the temp directory, "
                         "because any file in it may be deleted.") + "\n\n"
                     + TRANS("Create a dedicated subfolder and use that instead.");

    return {};
}

void GeneralSettingsPanel::chooseTemporaryDirectory()
{
    // Nothing is stored until the folder has passed the check and, if it has contents, the user
    // has confirmed. A cancelled dialog at any point leaves the current directory in use.
    auto* manager = TempDirectoryManager::getInstance();

    if (manager == nullptr)
        return;

    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::chooseFolder;
    request.title = TRANS("Select the temporary directory to use...");
    request.initialLocation = manager->getTempDirectory();
    request.filePatterns = "*";
    const auto chosen = UIInteraction::chooseFiles (request);

    if (chosen.isEmpty())
        return;

    const auto folder = chosen.getFirst();

    if (auto problem = checkTemporaryFolder (folder); problem.isNotEmpty())
    {
        UIInteraction::showWarningBox (TRANS("Temporary Directory"), problem);
        return;
    }

    // The first count leaves hidden files out, and the second adds names that start with a dot, so
    // a folder holding only ".notes" still counts as not empty. An item counted twice makes no
    // difference, because only a sum above zero matters.
    if (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*")
          + folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*") > 0)
        if (! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Temporary Directory"),
                                              TRANS("This folder isn't empty - note that ALL files and subdirectories inside it will be considered temporary, and ANY files in this folder MAY BE AUTOMATICALLY DELETED to free up space.")
                                                + "\n\n" + TRANS("So please make sure there's nothing important in there!")))
            return;

    const auto cache = getCacheFolder();

    // The default directory is restored through its own call instead of being stored as an
    // ordinary path.
    if (folder.getFullPathName().equalsIgnoreCase (TempDirectoryManager::getDefaultDirectory().getFullPathName()))
    {
        manager->setToDefaultDirectory();
    }
    else
    {
        // A folder inside the cache folder is stored relative to it: with the cache at
        // /data/cache, /data/cache/tmp is stored as "tmp". Other folders keep their full path.
        // reloadFromSettings() has to follow, because it picks up the value stored here.
        GlobalFunctions::setProperty ("tempDirectory", folder.isAChildOf (cache) ? folder.getRelativePathFrom (cache)
                                                                                 : folder.getFullPathName());
        manager->reloadFromSettings();
    }

    // The manager is asked again for the directory it now uses, which is then created if it is
    // missing and tested for write access. A failure only brings up a warning; the new setting
    // stays.
    auto inUse = manager->getTempDirectory();
    const bool usable = (inUse.isDirectory() || inUse.createDirectory().wasOk()) && inUse.hasWriteAccess();

    if (! usable)
        UIInteraction::showWarningBox (TRANS("Temporary Directory"),
                                       TRANS("Can't create the quorvelle temp directory (XZZX). Make sure you select a suitable temporary folder using the settings screen ASAP!")
                                         .replace ("XZZX", folder.getFullPathName()));

    // Shows the directory the manager reports, and not simply the one chosen, so the row agrees
    // with what is in use.
    temporaryDirectoryText = inUse.getFullPathName();
    changed();
}

void GeneralSettingsPanel::chooseLameEncoder (const juce::String& typed)
{
    juce::String path = typed;

    // Browsing yields a full path, and a cancelled chooser leaves the stored one as it is.
    if (typed.startsWithIgnoreCase ("$browse"))
    {
        UIResponder::FileChooserRequest request;
        request.mode = UIResponder::FileChooserRequest::Mode::openFile;
        request.title = TRANS("MP3 Encoder");
        request.filePatterns = "lame";
        const auto chosen = UIInteraction::chooseFiles (request);

        if (chosen.isEmpty())
            return;

        path = chosen.getFirst().getFullPathName();
    }
    else
    {
        // A juce::File has to be made from an absolute path, so a relative one is resolved against
        // the working directory first: "bin/lame" typed while that is /opt becomes /opt/bin/lame.
        // A leading "~" is left for juce::File to expand.
        path = (typed.startsWith ("~") || juce::File::isAbsolutePath (typed) ? juce::File (typed)
                                                                             : juce::File::getCurrentWorkingDirectory().getChildFile (typed))
                 .getFullPathName();
    }

    // Both routes end here with a full path, which getProperty() reads back once changed() has
    // been called.
    GlobalFunctions::setProperty ("lameEncoder", path);
    changed();
}
