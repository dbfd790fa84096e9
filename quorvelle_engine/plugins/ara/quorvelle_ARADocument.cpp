// The edit's ARA document, its holder and the host functions the plug-in calls.
#include <quorvelle_engine/plugins/ara/quorvelle_ARADocument.h>
#include <quorvelle_engine/plugins/ara/quorvelle_ARAHostFunctions.h>
#include <quorvelle_engine/plugins/ara/quorvelle_MelodyneFileReader.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

//==============================================================================
// Host functions

namespace
{
    namespace AudioAccess
    {
        // The source reference is cast straight back to ARAAudioSourceWrapper, so that is the type
        // the plug-in must have been given for it. The returned reader belongs to the plug-in
        // until it calls destroyAudioSourceAccessor; a null source gives a null reader.
        void* createAudioReaderForSource (void*, void* source, bool)
        {
            return source != nullptr ? ARAHostAudioReader::createReader (*static_cast<ARAAudioSourceWrapper*> (source)) : nullptr;
        }

        // Reads into the accessor's own buffer, then copies channel by channel into the plug-in's
        // arrays as floats. A null accessor, one that got no file reader, or a count that is
        // negative or too large for an int answers false and leaves the arrays untouched.
        bool readAudioSamples (void*, void* readerRef, juce::int64 position, juce::int64 numSamples, void* const buffers[])
        {
            auto* r = static_cast<ARAHostAudioReader*> (readerRef);

            if (r == nullptr || buffers == nullptr || r->reader == nullptr || numSamples < 0 || numSamples > std::numeric_limits<int>::max())
                return false;

            const int n = (int) numSamples;

            // The buffer starts at 8096 samples, so a first request for 512 resizes it. setSize is
            // told neither to keep nor to zero the contents, so the flag is dropped here to force
            // the clear below.
            if (r->buffer.getNumSamples() != n)
            {
                r->buffer.setSize (r->buffer.getNumChannels(), n, false, false, true);
                r->bufferIsClear = false;
            }

            // Keeps samples of an earlier request from showing through wherever the read leaves
            // the buffer unwritten. Only a buffer still zeroed from createReader skips this.
            if (! r->bufferIsClear)
                r->buffer.clear();

            r->reader->readPosition = position;
            r->reader->readSamples (n, r->buffer, 0, true, true, 5000);
            r->bufferIsClear = false;

            // The channel count is the one createReader took from the file, so the plug-in's array
            // needs that many entries; a null entry skips its channel.
            for (int c = 0; c < r->buffer.getNumChannels(); ++c)
                if (buffers[c] != nullptr)
                    juce::FloatVectorOperations::copy (static_cast<float*> (buffers[c]), r->buffer.getReadPointer (c), n);

            return true;
        }

        // Ends the ownership that createAudioReaderForSource handed out. Deleting null does
        // nothing.
        void destroyAudioSourceAccessor (void*, void* readerRef)
        {
            delete static_cast<ARAHostAudioReader*> (readerRef);
        }
    }

    // Valid only for references that were set from an Edit pointer. The playback reference is an
    // EditViewState and must not come through here.
    Edit* editOf (void* hostRef)    { return static_cast<Edit*> (hostRef); }
}

const ARAApi::AudioAccessInterface ARADocument::audioAccessInterface
{
    32, &AudioAccess::createAudioReaderForSource, &AudioAccess::readAudioSamples, &AudioAccess::destroyAudioSourceAccessor
};

// The reader is the block getPimpl passes when restoring, and the writer is the stream
// flushStateToValueTree passes when storing. These casts must change together with the types
// passed there. The two float callbacks are accepted and ignored.
const ARAApi::ArchivingInterface ARADocument::archivingInterface
{
    48,
    [] (void*, void* reader) { return ARAArchiving::getArchiveSize (static_cast<const juce::MemoryBlock*> (reader)); },
    [] (void*, void* reader, juce::int64 position, juce::int64 length, juce::uint8* buffer)
        { return ARAArchiving::readBytesFromArchive (static_cast<const juce::MemoryBlock*> (reader), position, length, buffer); },
    [] (void*, void* writer, juce::int64 position, juce::int64 length, const juce::uint8* buffer)
        { return ARAArchiving::writeBytesToArchive (static_cast<juce::MemoryOutputStream*> (writer), position, length, buffer); },
    [] (void*, float) {},
    [] (void*, float) {}
};

// The context reference is the Edit that ARAMusicalContextWrapper passed to createMusicalContext,
// which is why editOf can turn it back. Content readers travel as untyped pointers and are cast to
// ARATimeEventReaderBase for counting, fetching and destroying.
const ARAApi::ContentAccessInterface ARADocument::contentAccessInterface
{
    80,
    [] (void*, void* context, int type) { return ARAContentAccess::isMusicalContextContentAvailable (context, type); },
    [] (void*, void* context, int type) { return ARAContentAccess::getMusicalContextContentGrade (context, type); },
    [] (void*, void* context, int type, const ARAApi::ContentTimeRange* range) -> void*
        { return ARAContentAccess::createMusicalContextContentReader (editOf (context), type, range); },
    [] (void*, void* source, int type) { return ARAContentAccess::isAudioSourceContentAvailable (source, type); },
    [] (void*, void* source, int type) { return ARAContentAccess::getAudioSourceContentGrade (source, type); },
    [] (void*, void* source, int type, const ARAApi::ContentTimeRange* range) -> void*
        { return ARAContentAccess::createAudioSourceContentReader (source, type, range); },
    [] (void*, void* reader) { return ARAContentAccess::getContentReaderEventCount (static_cast<ARATimeEventReaderBase*> (reader)); },
    [] (void*, void* reader, int index) { return ARAContentAccess::getContentReaderDataForEvent (static_cast<ARATimeEventReaderBase*> (reader), index); },
    [] (void*, void* reader) { ARAContentAccess::destroyContentReader (static_cast<ARATimeEventReaderBase*> (reader)); }
};

// Both content callbacks come down to one mark on the edit: which object changed, and over which
// range, is dropped. The host reference is the edit set as modelUpdateHostRef.
const ARAApi::ModelUpdateInterface ARADocument::modelUpdateInterface
{
    32,
    [] (void*, void*, int, float) {},
    [] (void* edit, void*, const ARAApi::ContentTimeRange*, int) { if (edit != nullptr) editOf (edit)->markARAContentChanged(); },
    [] (void* edit, void*, const ARAApi::ContentTimeRange*, int) { if (edit != nullptr) editOf (edit)->markARAContentChanged(); }
};

// Here the host reference is the EditViewState set as playbackHostRef, not the Edit used by the
// model update table.
const ARAApi::PlaybackControllerInterface ARADocument::playbackInterface
{
    48,
    [] (void* vs) { ARAPlaybackRequests::requestStartPlayback (static_cast<EditViewState*> (vs)); },
    [] (void* vs) { ARAPlaybackRequests::requestStopPlayback (static_cast<EditViewState*> (vs)); },
    [] (void* vs, double t) { ARAPlaybackRequests::requestSetPlaybackPosition (static_cast<EditViewState*> (vs), t); },
    [] (void* vs, double start, double duration) { ARAPlaybackRequests::requestSetCycleRange (static_cast<EditViewState*> (vs), start, duration); },
    [] (void* vs, int enable) { ARAPlaybackRequests::requestEnableCycle (static_cast<EditViewState*> (vs), enable); }
};

//==============================================================================
ARAMusicalContextWrapper::ARAMusicalContextWrapper (ARADocument& d)
    : document (d)
{
    // Without a controller contextRef stays null, and the destructor and update() then do nothing.
    if (document.controllerInterface != nullptr)
    {
        const ARAApi::MusicalContextProperties properties;
        // The edit's address becomes the context's host reference, which the plug-in hands back to
        // the content access functions.
        contextRef = document.controllerInterface->createMusicalContext (document.controllerRef, &document.edit, &properties);
    }
}

ARAMusicalContextWrapper::~ARAMusicalContextWrapper()
{
    if (document.controllerInterface != nullptr && contextRef != nullptr)
        document.controllerInterface->destroyMusicalContext (document.controllerRef, contextRef);
}

void ARAMusicalContextWrapper::update()
{
    if (document.controllerInterface != nullptr && contextRef != nullptr)
        document.controllerInterface->updateMusicalContextContent (document.controllerRef, contextRef, nullptr, 0);
}

//==============================================================================
ARADocument::ARADocument (Edit& e) : edit (e) {}

// A restore counts as not editable, so beginEditing and endEditing are dropped while
// archiveUnderRestore is set. Each of them tests this afresh, so a restore must not start or
// finish between the two, or the controller would see only half of a bracket.
bool ARADocument::canEdit() const noexcept
{
    return controllerInterface != nullptr && controllerRef != nullptr && ! isRestoring();
}

void ARADocument::beginEditing()
{
    if (canEdit())
        controllerInterface->beginEditing (controllerRef);
}

void ARADocument::endEditing()
{
    if (canEdit())
        controllerInterface->endEditing (controllerRef);
}

// Builds in dependency order: plug-in instance, host tables, controller, binding, then the
// document that takes them over. Each null result on the way ends in a null document.
std::unique_ptr<ARADocument> ARADocument::createDocumentInternal (EditViewState& viewState)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& edit = viewState.edit;
    auto& factory = MelodyneInstanceFactory::getInstance();

    auto plugin = MelodyneInstanceFactory::createPluginForInstance (factory.pluginInstance.get(), edit);

    if (plugin == nullptr || plugin->getAudioPluginInstance() == nullptr || factory.araFactory == nullptr)
        return {};

    auto host = std::make_unique<ARAApi::DocumentControllerHostInstance>();
    host->audioAccessInterface = &audioAccessInterface;
    host->archivingInterface = &archivingInterface;
    // Each host reference must match the cast in its table: the edit for content access and model
    // updates, the view state for playback.
    host->contentAccessHostRef = &edit;
    host->contentAccessInterface = &contentAccessInterface;
    host->modelUpdateHostRef = &edit;
    host->modelUpdateInterface = &modelUpdateInterface;
    host->playbackHostRef = &viewState;
    host->playbackInterface = &playbackInterface;

    const auto name = edit.getProjectItemID().toString().trim();
    ARAApi::DocumentProperties properties;
    // The raw pointer looks into the local string, so name has to outlive the controller's
    // creation below.
    properties.name = name.toRawUTF8();

    auto* controller = factory.araFactory->createDocumentControllerWithDocument (host.get(), &properties);

    if (controller == nullptr)
        return {};

    auto binding = factory.setExtensionInstance (*plugin, controller->documentControllerRef);

    if (binding == nullptr)
        return {};

    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<ARADocument> doc (new ARADocument (edit));
    doc->controllerInterface = controller->documentControllerInterface;
    doc->controllerRef = controller->documentControllerRef;
    doc->extensionInstance = binding->extensionInstance;
    doc->binding = std::move (binding);
    doc->controllerInstance = controller;
    // Moving the pointer leaves the host instance at the address the controller was created with.
    doc->hostInstance = std::move (host);

    // canEdit needs both controller fields, so the bracket can open only after they are set. The
    // context's constructor reads them too.
    doc->beginEditing();
    doc->musicalContext = std::make_unique<ARAMusicalContextWrapper> (*doc);
    doc->endEditing();

    return doc;
}

// The context goes first, while the controller that made it still exists, and inside a bracket as
// its wrapper requires.
ARADocument::~ARADocument()
{
    if (musicalContext != nullptr)
    {
        beginEditing();
        musicalContext.reset();
        endEditing();
    }

    if (controllerInterface != nullptr)
        controllerInterface->destroyDocumentController (controllerRef);

    // Left to the compiler, members would go in reverse order of declaration, with hostInstance
    // ahead of binding. The explicit resets release the host tables only after the controller and
    // the binding are gone.
    binding.reset();
    hostInstance.reset();
    archiveUnderRestore.reset();
}

//==============================================================================
ARADocumentHolder::ARADocumentHolder (Edit& e, const juce::ValueTree& v)
    : edit (e), state (v)
{
}

// Nothing is stored here: plug-in changes since the last flushStateToValueTree are not written to
// the tree.
ARADocumentHolder::~ARADocumentHolder()
{
    pimpl.reset();
    state = {};
}

ARADocumentHolder::Pimpl& ARADocumentHolder::getPimpl()
{
    if (pimpl != nullptr)
        return *pimpl;

    // Set before the document is built, so a call that arrives during clip setup gets this same
    // object instead of starting a second build. It also stays when creation fails, which is what
    // prevents another attempt.
    pimpl = std::make_unique<Pimpl> (edit);

    callBlocking ([this]
    {
        pimpl->document = ARADocument::createDocumentInternal (edit.getViewState());
        auto* doc = pimpl->document.get();

        if (doc == nullptr)
            return;

        // A missing property reads as an empty string, which means a new document with nothing to
        // restore.
        const auto data = state.getProperty (ModelIds::data).toString();

        if (data.isNotEmpty())
        {
            // From here isRestoring() is true, so editing brackets opened while the clips are set
            // up do not reach the controller.
            doc->archiveUnderRestore = std::make_unique<juce::MemoryBlock>();
            // This is JUCE's own base64 form with the size in front, the counterpart of
            // toBase64Encoding in flushStateToValueTree.
            doc->archiveUnderRestore->fromBase64Encoding (data);

            if (doc->controllerInterface != nullptr)
                doc->controllerInterface->beginRestoringDocumentFromArchive (doc->controllerRef, doc->archiveUnderRestore.get());
        }
        else
        {
            doc->archiveUnderRestore.reset();
        }

        // Runs with or without an archive. With one, it has to fall between the begin and end of
        // the restore, so the clips are set up while the controller is still restoring.
        edit.visitAllTrackItems ([this] (TrackItem& item)
        {
            if (auto* clip = dynamic_cast<AudioClipBase*> (&item))
                clip->setUpARA (edit, true);

            return true;
        });

        if (doc->archiveUnderRestore != nullptr)
        {
            if (doc->controllerInterface != nullptr)
                doc->controllerInterface->endRestoringDocumentFromArchive (doc->controllerRef, doc->archiveUnderRestore.get());

            // The block is the archive reader the plug-in reads from, so it is freed only after
            // the restore has ended. Editing brackets work again from here.
            doc->archiveUnderRestore.reset();
        }
    });

    return *pimpl;
}

// Asks only for an existing document, so saving an edit never creates one.
void ARADocumentHolder::flushStateToValueTree()
{
    auto* doc = getDocumentIfCreated();

    if (doc == nullptr || doc->controllerInterface == nullptr)
        return;

    juce::MemoryBlock block;
    bool stored = false;

    {
        // The stream trims the block to the bytes written when it is destroyed, so the block's
        // size is right only after this scope closes.
        juce::MemoryOutputStream stream (block, false);
        stored = doc->controllerInterface->storeDocumentToArchive (doc->controllerRef, &stream);
    }

    // A failed or empty store leaves the earlier archive in place. The null undo manager keeps
    // this write out of the undo history.
    if (stored && block.getSize() > 0)
        state.setProperty (ModelIds::data, block.toBase64Encoding(), nullptr);
}

//==============================================================================
ARAHostAudioReader* ARAHostAudioReader::createReader (ARAAudioSourceWrapper& source)
{
    auto r = std::make_unique<ARAHostAudioReader>();

    // Without a file reader the object is still returned, and readAudioSamples answers false for
    // it.
    if (auto* manager = AudioFileManager::getInstance())
        r->reader = manager->cache.createReader (source.audioFile);

    // A stereo file gives 2 channels; no reader, or one reporting 0 channels, gives 1.
    const int channels = r->reader != nullptr ? std::max (1, r->reader->getNumChannels()) : 1;
    r->buffer.setSize (channels, 8096);
    r->buffer.clear();
    r->bufferIsClear = true;
    return r.release();
}

} // namespace quorvelle_engine
