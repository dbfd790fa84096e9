// The kinds of file the marketplace delivers, and the folders its plug-ins go to.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

/** The kinds of marketplace asset; a notification stores the kind's type text. */
enum class MarketplaceAssetKind
{
    zip = 0,
    audioFile = 1,
    preset = 2,
    presetPack = 3,
    plugin = 4,
    pluginInstaller = 5,
    archive = 6,
    unsupported = 7
};

/** The type text of a kind ("zip", "audioFile", …), empty for unsupported. */
juce::String getMarketplaceAssetTypeText (MarketplaceAssetKind);

/** The kind a type text names; unsupported for any other text. */
MarketplaceAssetKind getAssetKindForTypeText (const juce::String&);

/** The kind of an extension, with or without its leading ".". The test is a substring
    test of the extension in each kind's list, case-sensitive: "av" and ".wav" are audio,
    "WAV" is not; anything containing "zip" is an archive. The application's own files
    go by their whole extension: ".qvlpreset" and ".qvlrack" are presets, ".qvlarch"
    (a project archive) is an archive.
*/
MarketplaceAssetKind getMarketplaceAssetKind (const juce::String& extension);

/** The kind of what a notification keeps in its "file" property: a path (starting with
    "~" or "/") goes by its extension; otherwise a plug-in identifier string, a plug-in
    when it starts with "VST" or "AudioUnit".
*/
MarketplaceAssetKind getAssetKindForFileReference (const juce::String& fileReference);

/** Plug-in formats as the marketplace numbers them. */
enum class MarketplacePluginFormat { none = 0, vst = 1, vst3 = 2, audioUnit = 3 };

/** The preferences folder's "Quorvelle Plugins", created when missing; when it cannot be
    created an error bubble says so and the result is an empty file. Any thread.
*/
juce::File getPluginsDownloadFolder();

/** Whether this platform hosts Audio Unit plug-ins (only macOS does): elsewhere they
    have no folder, and the settings page shows no row for one.
*/
constexpr bool hostsAudioUnits() noexcept
{
   #if JUCE_MAC
    return true;
   #else
    return false;
   #endif
}

/** Whether this build hosts VST (VST2) plug-ins, which needs the VST2 SDK: without it the
    settings page shows no row for their folder and a VST download is refused. VST3 is
    always hosted.
*/
constexpr bool hostsVST2() noexcept
{
   #if JUCE_PLUGINHOST_VST
    return true;
   #else
    return false;
   #endif
}

/** The default folder of a format's marketplace plug-ins: the plug-ins download folder
    for VST and VST3, the user's Components folder for Audio Units where they are hosted,
    empty otherwise.
*/
juce::String getDefaultMarketplacePluginFolder (MarketplacePluginFormat);

/** The folder in use: the user setting "marketplaceVSTPath" for VST and VST3 (one
    setting for both, its default the download folder), the default for Audio Units.
*/
juce::String getMarketplacePluginFolder (MarketplacePluginFormat);

/** The user setting that holds the VST and VST3 folder. */
constexpr const char* marketplaceVSTPathSetting = "marketplaceVSTPath";

/** Appends an existing folder to the format's stored scan path unless an entry names the
    same folder (compared ignoring case). Message thread.
*/
void addFolderToPluginSearchPath (const juce::File& folder, juce::AudioPluginFormat&);

/** Adds the marketplace's plug-in folders to the plug-in scan paths (VST3 here: this
    build hosts no VST2 plug-ins). Message thread.
*/
void addMarketplaceFoldersToScanPaths();

/** The user's Downloads folder: the sibling "Downloads" of the documents folder. */
juce::File getUserDownloadsFolder();

/** Makes writing to a connection the other end has closed fail with an error instead of
    ending the process (the socket layer sends request bodies without guarding against
    it). Called before any marketplace or mastering request; any thread.
*/
void ignoreBrokenConnectionSignals();
