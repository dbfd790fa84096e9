// Installing what a marketplace download delivered into the place where the application
// uses it: loops, plug-ins, preset packs, and the entries of an archive.

#include "MarketplaceInstall.h"

#include <misc/UIInteraction.h>
#include <projects/LoopLibrary.h>
#include <projects/PresetLibrary.h>
#include <ui/settings/LoopSettingsPanel.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/scanning/quorvelle_CustomScanner.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>

#include <sys/stat.h>

namespace
{
    bool shouldStop (juce::ThreadPoolJob* job)
    {
        return job != nullptr && job->shouldExit();
    }

    /** Runs the function on the message thread and waits; false when the wait ended
        because the job was asked to stop before the function ran.
    */
    bool runOnMessageThread (std::function<void()> f)
    {
        bool ran = false;
        quorvelle_engine::callBlocking ([&] { f(); ran = true; });
        return ran;
    }

    bool isUsableResult (const juce::File& f)
    {
        return f.getFullPathName().isNotEmpty() && f.exists() && ! f.isDirectory();
    }

    MarketplacePluginFormat getPluginFormatOf (const juce::File& f)
    {
        const auto extension = f.getFileExtension();

        if (extension == ".component")  return MarketplacePluginFormat::audioUnit;
        if (extension == ".vst")        return MarketplacePluginFormat::vst;
        if (extension == ".vst3")       return MarketplacePluginFormat::vst3;

        return MarketplacePluginFormat::none;
    }

    void makeReadableAndRunnable (const juce::File& f)
    {
        // rwx for the owner, r-x for everyone else; no symbolic link exists below the work
        // folder (unpacking skips them), so this never reaches outside it.
        const auto mode = S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH;
        ::chmod (f.getFullPathName().toRawUTF8(), (mode_t) mode);

        if (f.isDirectory())
            for (const auto& entry : juce::RangedDirectoryIterator (f, true, "*", juce::File::findFilesAndDirectories,
                                                                    juce::File::FollowSymlinks::no))
                if (! entry.getFile().isSymbolicLink())
                    ::chmod (entry.getFile().getFullPathName().toRawUTF8(), (mode_t) mode);
    }

    void installArchive (MarketplaceInstallResult& result, const juce::File& file, const juce::MemoryBlock* bytes,
                         juce::ThreadPoolJob* job, bool verified, juce::Array<MarketplaceInstalledItem>& installed)
    {
        const auto base = file.getFullPathName().isNotEmpty() ? file
                                                              : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("download");
        const auto work = base.getSiblingFile ("tempAssetDir").getNonexistentSibling (false);

        if (! work.createDirectory())
        {
            result.error = TRANS("Failed to unzip assets");
            return;
        }

        {
            std::unique_ptr<juce::ZipFile> zip;

            if (bytes != nullptr)
                zip = std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (*bytes, false), true);
            else
                zip = std::make_unique<juce::ZipFile> (file);

            unpackArchiveSafely (*zip, work, job);
        }

        work.getChildFile ("__MACOSX").deleteRecursively();

        for (const auto& entry : juce::RangedDirectoryIterator (work, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
        {
            const auto f = entry.getFile();

            if (entry.isHidden() || f.isSymbolicLink())
                continue;

            const auto kind = getMarketplaceAssetKind (f.getFileExtension());

            if (kind == MarketplaceAssetKind::unsupported)
                continue;

            makeReadableAndRunnable (f);
            MarketplaceInstallResult entryResult;
            installMarketplaceAsset (entryResult, kind, f, nullptr, job, verified, installed);
        }

        result.error = {};
        work.deleteRecursively();
    }

    void installAudioFile (MarketplaceInstallResult& result, const juce::File& file, const juce::MemoryBlock* bytes,
                           juce::Array<MarketplaceInstalledItem>& installed)
    {
        const auto copy = copyDownloadIntoFolder (LoopSettingsPanel::getUserLoopFolder (true), file, bytes);

        if (! isUsableResult (copy))
        {
            result.error = TRANS("Failed to copy file to loops folder");
            return;
        }

        const quorvelle_engine::AudioFile audio (copy);

        // A loop the user chose to replace may be known to the application already: its
        // old length, readers and thumbnails give way to the new file before it is used.
        runOnMessageThread ([&] { quorvelle_engine::AudioFileManager::getInstance()->checkFileForChanges (audio); });

        if (! (audio.getInfo().sampleRate > 0))
            runOnMessageThread ([&] { quorvelle_engine::AudioFileManager::getInstance()->forceFileUpdate (audio); });

        if (audio.getInfo().sampleRate > 0
             && runOnMessageThread ([&] { juce::SharedResourcePointer<LoopLibrary> loops; loops->addLoopFile (copy); }))
        {
            result.error = {};
            installed.add ({ copy.getFileName(), TRANS("Can now be found in your loops library"),
                             copy.getFullPathName(), MarketplaceAssetKind::audioFile });
            return;
        }

        result.error = TRANS("Failed to import file to loops database");
    }

    void installPresetPack (MarketplaceInstallResult& result, const juce::File& file, const juce::MemoryBlock* bytes,
                            juce::Array<MarketplaceInstalledItem>& installed)
    {
        const auto downloads = getUserDownloadsFolder();
        const auto copy = file.getParentDirectory().getFullPathName().equalsIgnoreCase (downloads.getFullPathName())
                            ? file : copyDownloadIntoFolder (downloads, file, bytes);

        if (! isUsableResult (copy))
        {
            result.error = TRANS("Failed to copy preset pack to downloads folder");
            return;
        }

        result.error = {};
        installed.add ({ copy.getFileName(), TRANS("Can now be found in your downloads folder"),
                         copy.getFullPathName(), MarketplaceAssetKind::presetPack });
    }

    void installPlugin (MarketplaceInstallResult& result, const juce::File& file, const juce::MemoryBlock* bytes,
                        bool verified, juce::Array<MarketplaceInstalledItem>& installed)
    {
        const auto format = getPluginFormatOf (file);

        if (format == MarketplacePluginFormat::audioUnit && ! hostsAudioUnits())
        {
            result.error = TRANS("Audio Unit plugins cannot be used on this computer");
            return;
        }

        if (format == MarketplacePluginFormat::vst && ! hostsVST2())
        {
            result.error = TRANS("VST plugins cannot be used on this computer");
            return;
        }

        auto folderPath = getMarketplacePluginFolder (format);

        if (folderPath.isEmpty())
            folderPath = getDefaultMarketplacePluginFolder (format);

        if (! juce::File::isAbsolutePath (folderPath))
        {
            result.error = TRANS("Failed to copy file to plugins folder");
            return;
        }

        // Code that the marketplace did not vouch for with a checksum is never put where
        // the plug-in scan would load it.
        if (! verified)
        {
            result.error = TRANS("The plugin download could not be verified, so it was not installed");
            return;
        }

        const auto copy = copyDownloadIntoFolder (juce::File (folderPath), file, bytes);

        if (copy.getFullPathName().isEmpty() || ! copy.exists())
        {
            result.error = TRANS("Failed to copy file to plugins folder");
            return;
        }

        result.error = {};
        bool agreed = false;

        runOnMessageThread ([&]
        {
            agreed = UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Scan Downloaded Plugin"),
                                                     TRANS("The plugin XYYX has been downloaded from the marketplace. Scan it now? It is loaded in a separate process for the scan.")
                                                       .replace ("XYYX", copy.getFileName().quoted()),
                                                     TRANS("Scan"), TRANS("Not Now"));
        });

        auto* manager = quorvelle_engine::FilterManager::getInstance();

        if (! agreed || manager == nullptr)
            return;

        juce::AudioPluginFormat* pluginFormat = nullptr;

        for (auto* f : manager->pluginFormatManager.getFormats())
            if (f->fileMightContainThisPluginType (copy.getFullPathName()))
                pluginFormat = f;

        if (pluginFormat == nullptr)
            return;

        juce::OwnedArray<juce::PluginDescription> found;
        quorvelle_engine::CustomScanner childScan;
        childScan.findPluginTypesFor (*pluginFormat, found, copy.getFullPathName());
        childScan.scanFinished();

        runOnMessageThread ([&]
        {
            for (auto* d : found)
                manager->knownPluginList.addType (*d);
        });

        for (auto* d : found)
            installed.add ({ d->name, d->manufacturerName, d->createIdentifierString(), MarketplaceAssetKind::plugin });
    }

    /** Preset and rack files are small; anything bigger is no preset. */
    constexpr size_t maxPresetBytes = 64 * 1024 * 1024;

    /** The tree of a preset or rack file: XML, or the binary tree form preset files are
        written in. Invalid for anything else.
    */
    juce::ValueTree readPresetTree (const juce::MemoryBlock& data)
    {
        if (data.getSize() == 0 || data.getSize() > maxPresetBytes)
            return {};

        if (auto xml = quorvelle_engine::SafeXmlParser::parseText (data.toString()).xml)
            return juce::ValueTree::fromXml (*xml);

        return TaggedLibrary::readTreeFromData (data.getData(), data.getSize());
    }

    void installPreset (MarketplaceInstallResult& result, const juce::File& file, const juce::MemoryBlock* bytes,
                        juce::ThreadPoolJob* job)
    {
        result.error = TRANS("Failed to import preset");
        juce::MemoryBlock data;

        if (bytes != nullptr)
            data = *bytes;
        else if (! file.existsAsFile() || file.getSize() > (juce::int64) maxPresetBytes || ! file.loadFileAsData (data))
            return;

        auto tree = readPresetTree (data);

        if (tree.hasType (ModelIds::RACKFILTER))
        {
            juce::ValueTree preset (ModelIds::PRESET);
            const auto rackName = tree[ModelIds::name].toString().trim();
            preset.setProperty (ModelIds::name, rackName.isNotEmpty() ? rackName : TRANS("Downloaded Rack"), nullptr);
            preset.setProperty (ModelIds::tags, "Rack", nullptr);
            preset.appendChild (tree, nullptr);
            tree = preset;
        }

        if (! tree.hasType (ModelIds::PRESET))
            return;

        // A download is the user's own preset, never one the application ships.
        tree.removeProperty (ModelIds::builtIn, nullptr);

        // The library reads its file in the background: it is held until it has, then
        // given the preset. It is made and let go on the message thread it belongs to.
        std::unique_ptr<juce::SharedResourcePointer<PresetLibrary>> library;

        if (! runOnMessageThread ([&] { library = std::make_unique<juce::SharedResourcePointer<PresetLibrary>>(); }))
            return;

        bool added = false;

        for (int waited = 0; waited < 30000 && ! shouldStop (job); waited += 50)
        {
            bool loaded = false;
            runOnMessageThread ([&]
            {
                if ((loaded = (*library)->state.isValid()))
                {
                    const auto before = (*library)->state.getNumChildren();
                    (*library)->addPreset (tree);
                    added = (*library)->state.getNumChildren() > before;
                }
            });

            if (loaded)
                break;

            juce::Thread::sleep (50);
        }

        // Let go on the message thread, also when this job was told to stop meanwhile.
        std::shared_ptr<juce::SharedResourcePointer<PresetLibrary>> held (std::move (library));
        juce::MessageManager::callAsync ([held = std::move (held)]() mutable { held.reset(); });

        if (added)
            result.error = {};
    }

    void installProjectArchive (MarketplaceInstallResult& result, const juce::File& file, const juce::MemoryBlock* bytes)
    {
        result.error = TRANS("The project archive was not unpacked");
        auto archive = file;
        juce::File workFolder;

        // The archive reader works on a file: downloaded bytes are written to one first,
        // in a folder of its own, under a name the unpacked project's folder takes.
        if (bytes != nullptr)
        {
            workFolder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getNonexistentChildFile ("quorvelle_download", {}, false);
            auto name = juce::File::createLegalFileName (file.getFileNameWithoutExtension());
            archive = workFolder.getChildFile ((name.isNotEmpty() ? name : TRANS("Downloaded Project")) + ".qvlarch");

            if (! workFolder.createDirectory() || ! archive.replaceWithData (bytes->getData(), bytes->getSize()))
            {
                workFolder.deleteRecursively();
                return;
            }
        }

        if (! archive.existsAsFile())
            return;

        bool listed = false;

        runOnMessageThread ([&]
        {
            if (auto* manager = quorvelle_engine::ProjectManager::getInstance())
                listed = manager->unpackArchive (archive, manager->getLibraryProjectsNode());
        });

        if (workFolder != juce::File())
            workFolder.deleteRecursively();

        if (listed)
            result.error = {};
    }

    /** The answer to a taken name, asked on the message thread. */
    int askAboutExistingFile (const juce::File& existing)
    {
        int answer = 0;

        runOnMessageThread ([&]
        {
            answer = UIInteraction::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("File Already Exists"),
                                                        TRANS("The file being downloaded XYYX already exists. Do you want to delete the original or keep both?")
                                                          .replace ("XYYX", existing.getFullPathName().quoted()),
                                                        TRANS("Delete"), TRANS("Keep Both"), TRANS("Cancel"));
        });

        return answer;
    }
}

//==============================================================================
bool isSafeArchiveEntryName (const juce::String& name)
{
    if (name.isEmpty() || name.startsWithChar ('/') || name.startsWithChar ('~') || name.containsChar ('\\')
         || (name.length() > 1 && name[1] == ':'))
        return false;

    auto parts = juce::StringArray::fromTokens (name, "/", {});

    // A folder entry ends with "/", which gives one empty part at the end.
    if (parts.size() > 1 && parts[parts.size() - 1].isEmpty())
        parts.remove (parts.size() - 1);

    for (auto& p : parts)
        if (p.isEmpty() || p == "." || p == "..")
            return false;

    return true;
}

int unpackArchiveSafely (juce::ZipFile& zip, const juce::File& folder, juce::ThreadPoolJob* job)
{
    auto bytesLeft = folder.getBytesFreeOnVolume();
    int written = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        if (shouldStop (job))
            break;

        const auto* entry = zip.getEntry (i);

        if (entry == nullptr || entry->isSymbolicLink || ! isSafeArchiveEntryName (entry->filename))
            continue;

        // Each part of the name made legal, and the result checked to be inside.
        auto target = folder;

        for (auto& part : juce::StringArray::fromTokens (entry->filename, "/", {}))
            if (part.isNotEmpty())
                target = target.getChildFile (juce::File::createLegalFileName (part));

        if (! target.isAChildOf (folder))
            continue;

        if (entry->filename.endsWithChar ('/'))
        {
            target.createDirectory();
            continue;
        }

        if (entry->uncompressedSize > bytesLeft)
            continue;

        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));

        if (in == nullptr || ! target.getParentDirectory().createDirectory())
            continue;

        // Walks down made of folders only: a file already standing where a folder of the
        // name should be stops the entry.
        if (! target.getParentDirectory().isDirectory() || target.isDirectory() || target.isSymbolicLink())
            continue;

        juce::FileOutputStream out (target);

        if (! out.openedOk() || ! out.setPosition (0) || ! out.truncate().wasOk())
            continue;

        const auto limit = std::min ((juce::int64) entry->uncompressedSize, bytesLeft);
        const auto copied = out.writeFromInputStream (*in, limit);
        out.flush();

        if (out.getStatus().failed() || copied < 0)
        {
            target.deleteFile();
            continue;
        }

        bytesLeft -= copied;
        ++written;
    }

    return written;
}

juce::File copyDownloadIntoFolder (const juce::File& folder, const juce::File& source, const juce::MemoryBlock* bytes)
{
    if ((bytes == nullptr && source.getFullPathName().isEmpty()) || folder.getFullPathName().isEmpty()
         || source.getFileName().isEmpty())
        return {};

    if (! folder.isDirectory() && ! folder.createDirectory())
        return {};

    if (bytes == nullptr && source.getParentDirectory().getFullPathName().equalsIgnoreCase (folder.getFullPathName()))
        return source;

    auto target = folder.getChildFile (juce::File::createLegalFileName (source.getFileName()));

    if (target.exists())
    {
        switch (askAboutExistingFile (target))
        {
            case 1:
                if (! target.deleteRecursively())
                {
                    runOnMessageThread ([&]
                    {
                        UIInteraction::showWarningBox (TRANS("Unable to Delete File"),
                                                       TRANS("The existing file XYYX was unable to be deleted. Try deleting the file manually and downloading again.")
                                                         .replace ("XYYX", target.getFileName().quoted()));
                    });
                    return {};
                }
                break;

            case 2:
                target = folder.getNonexistentChildFile (target.getFileNameWithoutExtension(), target.getFileExtension(), true);
                break;

            default:
                return {};
        }
    }

    if (bytes != nullptr)
    {
        juce::FileOutputStream out (target, 16384);

        if (! out.openedOk() || ! out.write (bytes->getData(), bytes->getSize()))
            return {};

        out.flush();
        return out.getStatus().wasOk() ? target : juce::File();
    }

    if (target.isDirectory())
        target.deleteRecursively();

    return source.copyFileTo (target) ? target : juce::File();
}

void installMarketplaceAsset (MarketplaceInstallResult& result, MarketplaceAssetKind kind, const juce::File& file,
                              const juce::MemoryBlock* bytes, juce::ThreadPoolJob* job, bool downloadVerified,
                              juce::Array<MarketplaceInstalledItem>& installed)
{
    if (shouldStop (job))
    {
        result.error = TRANS("Download cancelled");
        return;
    }

    switch (kind)
    {
        case MarketplaceAssetKind::zip:         installArchive (result, file, bytes, job, downloadVerified, installed); return;
        case MarketplaceAssetKind::audioFile:   installAudioFile (result, file, bytes, installed); return;
        case MarketplaceAssetKind::presetPack:  installPresetPack (result, file, bytes, installed); return;
        case MarketplaceAssetKind::plugin:      installPlugin (result, file, bytes, downloadVerified, installed); return;

        case MarketplaceAssetKind::pluginInstaller:
            result.error = TRANS("Installer packages cannot be installed on this system");
            return;

        case MarketplaceAssetKind::preset:      installPreset (result, file, bytes, job); return;
        case MarketplaceAssetKind::archive:     installProjectArchive (result, file, bytes); return;

        case MarketplaceAssetKind::unsupported:
            break;
    }

    result.error = TRANS("No known file types in download");
}
