// The kinds of files the marketplace delivers, as downloads classify them and as
// notifications store them.

#include "MarketplaceAssetKind.h"

namespace
{
    // The order follows the enum's values, because both functions below convert between index and
    // kind by a plain cast. The seven texts cover 0 to 6, so unsupported (7) falls outside and
    // gets the empty text.
    const char* const typeTexts[] = { "zip", "audioFile", "preset", "presetPack", "plugin", "pluginInstaller", "archive" };
}

juce::String getAssetKindTypeText (MarketplaceAssetKind kind)
{
    const auto index = (int) kind;
    return index >= 0 && index < (int) std::size (typeTexts) ? typeTexts[index] : "";
}

MarketplaceAssetKind getAssetKindForTypeText (const juce::String& text)
{
    for (int i = 0; i < (int) std::size (typeTexts); ++i)
        if (text == typeTexts[i])
            return (MarketplaceAssetKind) i;

    return MarketplaceAssetKind::unsupported;
}

MarketplaceAssetKind getMarketplaceAssetKind (const juce::String& e)
{
    // Every string contains the empty one, so without this check an empty extension would match
    // the audio list.
    if (e.isEmpty())
        return MarketplaceAssetKind::unsupported;

    if (e.contains ("zip"))
        return MarketplaceAssetKind::zip;

    // The extension is looked for in the list, not the other way round, so a fragment counts too.
    // Taking out the "*" leaves ".wav;.aiff;" and so on.
    if (juce::String ("*.wav;*.aiff;*.aif;*.ogg;*.mp3;*.flac;*.au;*.voc;*.caf;*.w64;*.rx2;*.rcy;*.rex").removeCharacters ("*").contains (e))
        return MarketplaceAssetKind::audioFile;

    if (juce::String ("*.component;*.vst;*.vst3").contains (e))
        return MarketplaceAssetKind::plugin;

    if (juce::String ("*.pkg;*.mpkg;").contains (e))
        return MarketplaceAssetKind::pluginInstaller;

    return MarketplaceAssetKind::unsupported;
}

MarketplaceAssetKind getAssetKindForFileReference (const juce::String& t)
{
    // Only the "~" is replaced: "~/Loops/a.wav" keeps its "/Loops/a.wav" behind the home folder's
    // path, and ".wav" then decides the kind.
    if (t.startsWithChar ('~') || t.startsWithChar ('/'))
        return getMarketplaceAssetKind (juce::File (t.startsWithChar ('~') ? juce::File::getSpecialLocation (juce::File::userHomeDirectory)
                                                                                 .getFullPathName() + t.substring (1)
                                                                           : t).getFileExtension());

    if (t.startsWith ("VST") || t.startsWith ("AudioUnit"))
        return MarketplaceAssetKind::plugin;

    return MarketplaceAssetKind::unsupported;
}
