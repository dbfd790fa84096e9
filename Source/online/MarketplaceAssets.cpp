// The kinds of file the marketplace delivers, and the folders its plug-ins go to.

#include "MarketplaceAssets.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <csignal>
#include <mutex>

juce::String getMarketplaceAssetTypeText (MarketplaceAssetKind kind)
{
    // There is no default label, so a compiler that checks enum switches can point out a new kind
    // that has no text here.
    switch (kind)
    {
        case MarketplaceAssetKind::zip:             return "zip";
        case MarketplaceAssetKind::audioFile:       return "audioFile";
        case MarketplaceAssetKind::preset:          return "preset";
        case MarketplaceAssetKind::presetPack:      return "presetPack";
        case MarketplaceAssetKind::plugin:          return "plugin";
        case MarketplaceAssetKind::pluginInstaller: return "pluginInstaller";
        case MarketplaceAssetKind::archive:         return "archive";
        case MarketplaceAssetKind::unsupported:     break;
    }

    return {};
}

MarketplaceAssetKind getAssetKindForTypeText (const juce::String& text)
{
    // Searching through getMarketplaceAssetTypeText keeps the two directions in step. The loop
    // stops before unsupported, whose text is empty, so an empty text matches nothing and ends at
    // the return below.
    for (int i = 0; i < (int) MarketplaceAssetKind::unsupported; ++i)
        if (text == getMarketplaceAssetTypeText ((MarketplaceAssetKind) i))
            return (MarketplaceAssetKind) i;

    return MarketplaceAssetKind::unsupported;
}

MarketplaceAssetKind getMarketplaceAssetKind (const juce::String& extension)
{
    // An empty extension would otherwise be taken for audio, since every string contains the empty
    // one.
    if (extension.isEmpty())
        return MarketplaceAssetKind::unsupported;

    if (extension.contains ("zip"))
        return MarketplaceAssetKind::zip;

    const auto audioList = juce::String ("*.wav;*.aiff;*.aif;*.ogg;*.mp3;*.flac;*.au;*.voc;*.caf;*.w64;*.rx2;*.rcy;*.rex")
                             .removeCharacters ("*");

    // The order of the tests settles fragments that fit several lists: "mp" is part of both ".mp3"
    // and ".mpkg", and is audio because this list comes first.
    if (audioList.contains (extension))
        return MarketplaceAssetKind::audioFile;

    if (juce::String ("*.component;*.vst;*.vst3").contains (extension))
        return MarketplaceAssetKind::plugin;

    if (juce::String ("*.pkg;*.mpkg;").contains (extension))
        return MarketplaceAssetKind::pluginInstaller;

    // The application's own files go by their whole extension.
    const auto dotted = extension.startsWithChar ('.') ? extension : "." + extension;

    if (dotted == ".qvlpreset" || dotted == ".qvlrack")
        return MarketplaceAssetKind::preset;

    if (dotted == ".qvlarch")
        return MarketplaceAssetKind::archive;

    return MarketplaceAssetKind::unsupported;
}

MarketplaceAssetKind getAssetKindForFileReference (const juce::String& reference)
{
    // Only the extension is read from the path, so a leading "~" can stay as it is and the file
    // need not exist.
    if (reference.startsWithChar ('~') || reference.startsWithChar ('/'))
        return getMarketplaceAssetKind (juce::File::createFileWithoutCheckingPath (reference).getFileExtension());

    if (reference.startsWith ("VST") || reference.startsWith ("AudioUnit"))
        return MarketplaceAssetKind::plugin;

    return MarketplaceAssetKind::unsupported;
}

//==============================================================================
juce::File getPluginsDownloadFolder()
{
    auto folder = getPreferencesFolder().getChildFile ("Quorvelle Plugins");

    if (! folder.isDirectory() && ! folder.createDirectory())
    {
        showBubbleMessageError (TRANS("Unable to create Quorvelle plugins folder"));
        // The empty file turns into an empty path in getDefaultMarketplacePluginFolder, and
        // addMarketplaceFoldersToScanPaths stops at that because it is not absolute.
        return {};
    }

    return folder;
}

juce::String getDefaultMarketplacePluginFolder (MarketplacePluginFormat format)
{
    switch (format)
    {
        case MarketplacePluginFormat::vst:
        case MarketplacePluginFormat::vst3:
            // Asking for this default has a side effect: it creates the folder when missing, and
            // may show the error bubble.
            return getPluginsDownloadFolder().getFullPathName();

        case MarketplacePluginFormat::audioUnit:
            if (! hostsAudioUnits())
                return {};

            return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                     .getChildFile ("Library/Audio/Plug-Ins/Components").getFullPathName();

        case MarketplacePluginFormat::none:
            break;
    }

    return {};
}

juce::String getMarketplacePluginFolder (MarketplacePluginFormat format)
{
    switch (format)
    {
        case MarketplacePluginFormat::vst:
        case MarketplacePluginFormat::vst3:
        {
            const auto stored = UserSettings::getInstance().getString (marketplaceVSTPathSetting);
            // A stored path is returned as it was typed, without a look at the disk. The default
            // is worked out only when nothing is stored, so a custom folder does not cause the
            // download folder to be created.
            return stored.isNotEmpty() ? stored : getDefaultMarketplacePluginFolder (format);
        }

        case MarketplacePluginFormat::audioUnit:
            return getDefaultMarketplacePluginFolder (format);

        case MarketplacePluginFormat::none:
            break;
    }

    return {};
}

void addFolderToPluginSearchPath (const juce::File& folder, juce::AudioPluginFormat& format)
{
    // The empty path is tested by itself, as it stands for "no folder". A folder that does not
    // exist yet is left out too, so it has to be created before this call.
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return;

    auto& props = GlobalFunctions::PropsFileHolder::getInstance().getPropertiesFile();
    auto path = juce::PluginListComponent::getLastSearchPath (props, format);

    // This makes repeated calls harmless: a folder already listed returns before anything is
    // written to the properties.
    for (int i = 0; i < path.getNumPaths(); ++i)
        if (path[i].getFullPathName().equalsIgnoreCase (folder.getFullPathName()))
            return;

    path.add (folder);
    juce::PluginListComponent::setLastSearchPath (props, format, path);
}

void addMarketplaceFoldersToScanPaths()
{
    // VST and VST3 share one setting, so asking for either format gives the same folder.
    const auto path = getMarketplacePluginFolder (MarketplacePluginFormat::vst3);

    // A typed setting that is no absolute path names no folder.
    if (! juce::File::isAbsolutePath (path))
        return;

    juce::VST3PluginFormat vst3;
    addFolderToPluginSearchPath (juce::File (path), vst3);
}

juce::File getUserDownloadsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getSiblingFile ("Downloads");
}

void ignoreBrokenConnectionSignals()
{
    // The signal's handling belongs to the whole process, so setting it once is enough. Threads
    // that arrive together wait in call_once until it is set, and none goes on to its request
    // before that.
    static std::once_flag once;
    std::call_once (once, [] { std::signal (SIGPIPE, SIG_IGN); });
}
