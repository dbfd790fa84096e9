// Installing what a marketplace download delivered into the place where the application
// uses it: loops, plug-ins, preset packs, and the entries of an archive.
#pragma once

#include "MarketplaceAssets.h"

/** One thing an installation put in place. */
struct MarketplaceInstalledItem
{
    juce::String name, message;
    juce::String path;      // a full file path, or a plug-in identifier string
    MarketplaceAssetKind kind = MarketplaceAssetKind::unsupported;
};

/** What an installation reports: an error text (empty on success). */
struct MarketplaceInstallResult
{
    juce::String error;
};

/** Installs a downloaded file (or the downloaded bytes when there is no file) by its
    kind, appending what it installed to the list. Runs on the download job's thread;
    message boxes and library changes are handed to the message thread while it waits.

    An archive is unpacked into a work folder beside it, entry by entry: entries whose
    names are absolute, start with "~", hold ".." or backslashes, or are symbolic links
    are skipped, so nothing lands outside the work folder; the unpacked size is bounded by
    the free space. Downloaded code (a plug-in) is scanned only when the download was
    verified against the checksum the marketplace sent over https and the user agreed,
    and then in a child process. Installer packages cannot be installed on this system.

    A preset (a preset file, or a rack file, which becomes a preset tagged "Rack") is
    added to the preset library. A project archive is unpacked, through the archive's own
    checked extraction, into a folder the user chooses, and its projects are listed under
    the library projects.
*/
void installMarketplaceAsset (MarketplaceInstallResult&, MarketplaceAssetKind, const juce::File& file,
                              const juce::MemoryBlock* bytes, juce::ThreadPoolJob* job, bool downloadVerified,
                              juce::Array<MarketplaceInstalledItem>& installed);

/** Copies the file (or writes the bytes under the file's name) into the folder, asking
    what to do when the name is taken ("Delete", "Keep Both", "Cancel"). The copy, or an
    empty file on failure or cancellation. Any thread but the message thread.
*/
juce::File copyDownloadIntoFolder (const juce::File& folder, const juce::File& source, const juce::MemoryBlock* bytes);

/** Unpacks every safe entry of the archive into the folder (see installMarketplaceAsset).
    The number of files written (none when the archive cannot be read).
*/
int unpackArchiveSafely (juce::ZipFile&, const juce::File& folder, juce::ThreadPoolJob* job);

/** True when an archive entry's name may be unpacked below a folder: relative, without
    "..", ".", "~" at its start, backslashes or empty parts.
*/
bool isSafeArchiveEntryName (const juce::String& name);
