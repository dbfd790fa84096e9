// The kinds of files the marketplace delivers, as downloads classify them and as
// notifications store them.
#pragma once

#include <juce_core/juce_core.h>

/** The kinds of marketplace assets; the type text is what a notification keeps in its
    "type" property.
*/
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

/** The type text of a kind ("zip", "audioFile" ...); empty for unsupported. */
juce::String getAssetKindTypeText (MarketplaceAssetKind);

/** The kind a type text names; unsupported for any other text. */
MarketplaceAssetKind getAssetKindForTypeText (const juce::String&);

/** The kind of a file extension (with or without its "."), found as a case-sensitive
    part of the lists of audio, plug-in and installer extensions: "wav", ".wav" and "av"
    are all audio, "WAV" is unsupported. Any thread.
*/
MarketplaceAssetKind getMarketplaceAssetKind (const juce::String& extension);

/** The kind of what a notification's "file" names: a path (beginning with "/" or "~")
    by its extension, else a plug-in identifier string, which is a plug-in when it
    begins with "VST" or "AudioUnit" and unsupported otherwise.
*/
MarketplaceAssetKind getAssetKindForFileReference (const juce::String& reference);
