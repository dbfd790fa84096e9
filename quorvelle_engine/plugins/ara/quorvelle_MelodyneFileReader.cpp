// A Melodyne clip's ARA objects, its analysed notes and its plug-in window.
#include <quorvelle_engine/plugins/ara/quorvelle_MelodyneFileReader.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>

namespace quorvelle_engine
{

//==============================================================================
ARAAudioSourceWrapper::ARAAudioSourceWrapper (ARADocument& d, AudioClipBase& c, const AudioFile& f)
    : document (d), clip (c), audioFile (f)
{
    // The name and ID are kept as members because properties stores bare pointers into their text.
    // Changing either string later would leave those pointers dangling.
    name = audioFile.file.getFileName();
    // Adding the clip's ID to the file's hash keeps two clips that use the same file apart.
    persistentID = juce::String::toHexString (audioFile.hash) + "_" + clip.itemID.toString();

    properties.name = name.toRawUTF8();
    properties.persistentID = persistentID.toRawUTF8();
    properties.sampleCount = audioFile.getInfo().lengthInSamples;

    {
        // The probe is opened only to learn the sample rate and channel count, and the inner scope
        // closes it before the plug-in hears of the source. If the file cannot be read, both
        // values stay 0.
        std::unique_ptr<ARAHostAudioReader> probe (ARAHostAudioReader::createReader (*this));

        if (probe->reader != nullptr && probe->reader->getSampleRate() > 0.0)
        {
            properties.sampleRate = probe->reader->getSampleRate();
            properties.channelCount = probe->reader->getNumChannels();
        }
    }

    // The plug-in is given this object's address as its host reference, so the wrapper must stay
    // where it is until destroyAudioSource. Without a controller sourceRef is not set here, and
    // the modification and region built on it are then not created either.
    if (document.controllerInterface != nullptr)
        sourceRef = document.controllerInterface->createAudioSource (document.controllerRef, this, &properties);
}

ARAAudioSourceWrapper::~ARAAudioSourceWrapper()
{
    if (sourceRef != nullptr && document.controllerInterface != nullptr)
    {
        // Sample access is withdrawn first, so that the plug-in stops reading through the source
        // before the source is destroyed.
        document.controllerInterface->enableAudioSourceSamplesAccess (document.controllerRef, sourceRef, false);
        document.controllerInterface->destroyAudioSource (document.controllerRef, sourceRef);
    }
}

//==============================================================================
ARAAudioModificationWrapper::ARAAudioModificationWrapper (ARADocument& d, ARAAudioSourceWrapper& source,
                                                          const juce::String& fileName, juce::uint64 contentHash)
    : document (d), name (fileName), persistentID (juce::String::toHexString ((juce::int64) contentHash))
{
    // As with the audio source, these pointers lead into the member strings, which must not change
    // while properties is in use.
    properties.name = name.toRawUTF8();
    properties.persistentID = persistentID.toRawUTF8();

    // The host reference here is the edit, not this wrapper. A source without a reference leaves
    // modificationRef unset, which in turn stops the region from being created.
    if (document.controllerInterface != nullptr && source.sourceRef != nullptr)
        modificationRef = document.controllerInterface->createAudioModification (document.controllerRef, source.sourceRef,
                                                                                 &document.edit, &properties);
}

ARAAudioModificationWrapper::~ARAAudioModificationWrapper()
{
    if (modificationRef != nullptr && document.controllerInterface != nullptr)
        document.controllerInterface->destroyAudioModification (document.controllerRef, modificationRef);
}

//==============================================================================
ARAPlaybackRegionWrapper::ARAPlaybackRegionWrapper (ARADocument& d, AudioClipBase& c, ARAAudioModificationWrapper& modification)
    : document (d), clip (c)
{
    // The factory is only looked up, so making a region does not bring one into being as a side
    // effect.
    if (auto* factory = MelodyneInstanceFactory::getInstanceWithoutCreating())
        if (factory->araFactory != nullptr)
            transformationFlags = factory->araFactory->supportedPlaybackTransformationFlags;

    properties = computeProperties (clip, transformationFlags,
                                    document.musicalContext != nullptr ? document.musicalContext->contextRef : nullptr);

    if (document.controllerInterface != nullptr && modification.modificationRef != nullptr)
        regionRef = document.controllerInterface->createPlaybackRegion (document.controllerRef, modification.modificationRef,
                                                                        &document.edit, &properties);
}

ARAPlaybackRegionWrapper::~ARAPlaybackRegionWrapper()
{
    if (regionRef != nullptr && document.controllerInterface != nullptr)
        document.controllerInterface->destroyPlaybackRegion (document.controllerRef, regionRef);
}

ARAApi::PlaybackRegionProperties ARAPlaybackRegionWrapper::computeProperties (AudioClipBase& clip, juce::uint32 flags,
                                                                           ARAApi::MusicalContextRef context)
{
    ARAApi::PlaybackRegionProperties p;
    // Positions in the modification are in the source's own time, so they scale with the speed;
    // playback times are edit times and do not. A clip at 10 s, 3 s long, with offset 1 s and
    // speed 2 covers 6 s of the modification from 2 s on, played at 10 s for 3 s.
    const double speed = clip.getSpeedRatio();
    p.transformationFlags = flags;
    p.startInModificationTime = clip.getOffset() * speed;
    p.durationInModificationTime = clip.getLength() * speed;
    p.startInPlaybackTime = clip.getStartTime();
    p.durationInPlaybackTime = clip.getLength();
    p.musicalContextRef = context;
    return p;
}

void ARAPlaybackRegionWrapper::updateRange()
{
    // A region that was never created, or that has no controller, has nothing to update.
    if (regionRef == nullptr || document.controllerInterface == nullptr)
        return;

    properties = computeProperties (clip, transformationFlags,
                                    document.musicalContext != nullptr ? document.musicalContext->contextRef : nullptr);
    document.controllerInterface->updatePlaybackRegionProperties (document.controllerRef, regionRef, &properties);
}

//==============================================================================
ARAPlaybackRegionAndSource::ARAPlaybackRegionAndSource (ARADocument& d, const ARAApi::PlugInExtensionInstance* r)
    : document (d), renderer (r)
{
}

ARAPlaybackRegionAndSource::~ARAPlaybackRegionAndSource()
{
    auto* controller = document.controllerInterface;

    // Teardown runs against the order of creation. Sample access ends first, then the renderer
    // lets go of the region while its reference still exists, and only then are the objects
    // destroyed.
    if (controller != nullptr && source != nullptr && source->sourceRef != nullptr)
        controller->enableAudioSourceSamplesAccess (document.controllerRef, source->sourceRef, false);

    if (region != nullptr && region->regionRef != nullptr && renderer != nullptr && renderer->playbackRendererInterface != nullptr)
        renderer->playbackRendererInterface->removePlaybackRegion (renderer->playbackRendererRef, region->regionRef);

    // The region was made from the modification and the modification from the source, so they must
    // go in this order.
    region.reset();
    modification.reset();
    source.reset();
}

//==============================================================================
/** Brackets a change of the document. A restarting scope starts a new model updater when
    it ends; on entry the running one is always deleted.
*/
class ARAClipPlayer::EditingScope
{
public:
    EditingScope (ARAClipPlayer& p, bool restart)
        : player (p), document (p.getDocument()), restarting (restart)
    {
        // Removing the updater first keeps its timer from calling notifyModelUpdates while the
        // document is being edited.
        player.modelUpdater.reset();

        if (brackets())
            document->controllerInterface->beginEditing (document->controllerRef);
    }

    ~EditingScope()
    {
        // Editing ends before the updater restarts, so its ticks begin only on a closed edit.
        if (brackets())
            document->controllerInterface->endEditing (document->controllerRef);

        if (restarting)
            player.startModelUpdater();
    }

private:
    // This is asked at both ends of the scope, so its answer must stay the same in between;
    // otherwise beginEditing and endEditing would not pair up.
    bool brackets() const noexcept
    {
        return document != nullptr && document->canEdit() && document->musicalContext != nullptr;
    }

    ARAClipPlayer& player;
    ARADocument* const document;
    const bool restarting;
};

struct ARAClipPlayer::ContentUpdater  : public juce::Timer
{
    explicit ContentUpdater (ARAClipPlayer& p) : player (p) {}

    void timerCallback() override
    {
        auto* transport = player.edit.getTransport();

        // While the transport holds reallocation locks the timer keeps running and tries again at
        // the next tick.
        if (transport != nullptr && transport->reallocationLocks > 0)
            return;

        // Stopping first makes this a single update: the timer runs again only when updateContent
        // asks for it.
        stopTimer();
        player.internalUpdateContent();
    }

    ARAClipPlayer& player;
};

struct ARAClipPlayer::ContentAnalyser  : public juce::Timer
{
    explicit ContentAnalyser (ARAClipPlayer& p) : player (p) {}

    void timerCallback() override
    {
        auto* doc = player.getDocument();
        auto* source = player.regionAndSource != nullptr ? player.regionAndSource->source.get() : nullptr;

        if (doc != nullptr && source != nullptr && source->sourceRef != nullptr
             && doc->controllerInterface != nullptr && doc->controllerRef != nullptr)
        {
            auto* c = doc->controllerInterface;
            // The clip counts as being analysed while either bar signatures or tempo entries are
            // still incomplete.
            analysing = c->isAudioSourceContentAnalysisIncomplete (doc->controllerRef, source->sourceRef, ARAContent::barSignatures)
                         || c->isAudioSourceContentAnalysisIncomplete (doc->controllerRef, source->sourceRef, ARAContent::tempoEntries);
        }
        else
        {
            // With no source to ask about, the flag is cleared so that a playback node is not left
            // waiting on an old answer.
            analysing = false;
        }
    }

    ARAClipPlayer& player;
    // Atomic because the timer callback writes it while isAnalysing may be called from another
    // thread.
    std::atomic<bool> analysing { false };
};

struct ARAClipPlayer::ModelUpdater  : public juce::Timer
{
    explicit ModelUpdater (ARADocument& d) : document (d) {}

    // Calls the plug-in regularly so that it gets a chance to report changes in its model to the
    // host.
    void timerCallback() override
    {
        if (document.controllerInterface != nullptr && document.controllerRef != nullptr)
            document.controllerInterface->notifyModelUpdates (document.controllerRef);
    }

    // Only a reference is held, so the updater must be deleted before the document is.
    ARADocument& document;
};

//==============================================================================
ARAClipPlayer::ARAClipPlayer (MelodyneFileReader& r, AudioClipBase& c, Edit& e)
    : reader (r), clip (c), audioFile (c.getAudioFile()), edit (e)
{
    // Tempo changes arrive through selectableObjectChanged; the destructor has to remove the
    // listener again.
    edit.getTempoSequence().addSelectableListener (this);
}

// The order matters. The listener and the timers go first so that no callback meets a
// half-destroyed player, then the window and the filter, then the ARA objects inside an edit. The
// binding goes last.
ARAClipPlayer::~ARAClipPlayer()
{
    edit.getTempoSequence().removeSelectableListener (this);
    contentAnalyser.reset();
    modelUpdater.reset();
    contentUpdater.reset();

    if (binding != nullptr && binding->plugin != nullptr)
    {
        // The window shows the plug-in's own editor, so it is closed before the filter behind it
        // is shut down.
        binding->plugin->windowState.deleteWindow();
        binding->plugin->deinitialiseFilter();
    }

    if (auto* doc = getDocument())
    {
        if (doc->controllerInterface != nullptr)
        {
            {
                // The scope is declared before the reset so that the objects are destroyed between
                // beginEditing and endEditing. Passing false keeps a new updater from starting on
                // a player that is going away.
                const EditingScope scope (*this, false);
                regionAndSource.reset();
            }

            modelUpdater.reset();
        }
    }

    // The renderer that regionAndSource used while detaching its region came from this binding, so
    // it must not be released any earlier.
    binding.reset();
}

ARADocument* ARAClipPlayer::getDocument() const
{
    // This gives the document only if it already exists, so callers must be ready for null.
    if (auto* holder = edit.getARADocumentHolder())
        return holder->getDocumentIfCreated();

    return nullptr;
}

bool ARAClipPlayer::isAnalysing() const noexcept
{
    return contentAnalyser != nullptr && contentAnalyser->analysing.load();
}

void ARAClipPlayer::startModelUpdater()
{
    // The old updater goes even when no document is left to make a new one for.
    modelUpdater.reset();

    if (auto* doc = getDocument())
    {
        modelUpdater = std::make_unique<ModelUpdater> (*doc);
        modelUpdater->startTimer (modelUpdateIntervalMs);
    }
}

juce::uint64 ARAClipPlayer::computeContentHash() const
{
    juce::uint64 modified = 0;

    // The time is cut down to whole seconds, so 12345 ms counts as 12000 and differences below a
    // second do not look like new content. A missing file contributes 0.
    if (audioFile.file.getFullPathName().isNotEmpty() && audioFile.file.exists())
        modified = (juce::uint64) (audioFile.file.getLastModificationTime().toMilliseconds() / 1000) * 1000;

    // The project ID fills the upper 32 bits and the item ID the lower: 3 and 5 give
    // 0x0000000300000005. Going through uint32 first stops a negative item ID from spreading its
    // sign over the upper half.
    const auto id = ((juce::uint64) (juce::uint32) clip.itemID.getProjectID() << 32) | (juce::uint32) clip.itemID.getItemID();
    return (juce::uint64) audioFile.hash ^ modified ^ id;
}

// Brings the plug-in's objects in line with the clip. An unchanged hash means the same audio, so
// only the region's range is sent; a changed one builds a new source, modification and region and
// then drops the old set.
void ARAClipPlayer::internalUpdateContent()
{
    auto* holder = edit.getARADocumentHolder();
    auto* doc = holder != nullptr ? holder->getPimpl().document.get() : nullptr;

    if (doc == nullptr)
        return;

    // Both timers work on objects that may be replaced below, so they are stopped now and started
    // again at the end.
    contentAnalyser.reset();
    modelUpdater.reset();

    const auto hash = computeContentHash();

    if (hash == contentHash)
    {
        if (regionAndSource != nullptr && regionAndSource->region != nullptr)
        {
            // Keeping the modification and updating only the range lets a moved or trimmed clip
            // hold on to what the plug-in keeps with it.
            const EditingScope scope (*this, true);
            regionAndSource->region->updateRange();
        }
    }
    else
    {
        contentHash = hash;
        // Declared before old and fresh, the scope is destroyed after them, so the whole exchange
        // falls inside one edit.
        const EditingScope scope (*this, true);

        // The old set is only set aside here and lives on until the new one is in place.
        auto old = std::move (regionAndSource);
        auto fresh = std::make_unique<ARAPlaybackRegionAndSource> (*doc, binding != nullptr ? binding->extensionInstance : nullptr);
        fresh->source = std::make_unique<ARAAudioSourceWrapper> (*doc, clip, audioFile);

        // Each step needs the reference made by the one before. When the plug-in refuses one, the
        // rest are skipped and region stays null or without a reference, which the
        // MelodyneFileReader constructor checks.
        if (fresh->source->sourceRef != nullptr)
        {
            fresh->modification = std::make_unique<ARAAudioModificationWrapper> (*doc, *fresh->source, audioFile.file.getFileName(), hash);

            if (fresh->modification->modificationRef != nullptr)
            {
                fresh->region = std::make_unique<ARAPlaybackRegionWrapper> (*doc, clip, *fresh->modification);

                if (fresh->region->regionRef != nullptr && fresh->renderer != nullptr && fresh->renderer->playbackRendererInterface != nullptr)
                    fresh->renderer->playbackRendererInterface->addPlaybackRegion (fresh->renderer->playbackRendererRef,
                                                                                   fresh->region->regionRef);

                // Sample access opens only once the modification and region have been made, so the
                // plug-in does not read for a source that is still being set up.
                if (doc->controllerInterface != nullptr)
                    doc->controllerInterface->enableAudioSourceSamplesAccess (doc->controllerRef, fresh->source->sourceRef, true);

                fresh->region->updateRange();
            }
        }

        // A set that is only partly built is stored too, so users of regionAndSource must test its
        // parts and their references for null.
        regionAndSource = std::move (fresh);

        if (old != nullptr)
        {
            // Passing false leaves the restart of the updater to the outer scope. Destroying the
            // old set also takes its region off the renderer.
            const EditingScope inner (*this, false);
            old.reset();
        }
    }

    // If the hash was unchanged but there was no region, no scope ran, and this call brings back
    // the updater deleted above. In the other cases it just replaces the one the scope started.
    startModelUpdater();

    if (contentAnalyser == nullptr)
    {
        contentAnalyser = std::make_unique<ContentAnalyser> (*this);
        contentAnalyser->startTimer (analysisIntervalMs);
    }
}

// A tempo change alters only the musical context, so the plug-in is told to update that, while the
// source, modification and region stay as they are.
void ARAClipPlayer::selectableObjectChanged (Selectable*)
{
    auto* holder = edit.getARADocumentHolder();
    auto* doc = holder != nullptr ? holder->getPimpl().document.get() : nullptr;

    if (doc == nullptr || doc->musicalContext == nullptr)
        return;

    doc->beginEditing();
    doc->musicalContext->update();
    doc->endEditing();
}

//==============================================================================
MelodyneFileReader::MelodyneFileReader (Edit& edit, AudioClipBase& clip)
{
    // The player is kept only if the whole chain succeeds: document, plug-in, binding and an
    // accepted region. Any failure falls through to the reset at the end, so a null player is the
    // sign of a reader that cannot play.
    player = std::make_unique<ARAClipPlayer> (*this, clip, edit);

    auto* holder = edit.getARADocumentHolder();
    auto* doc = holder != nullptr ? holder->getPimpl().document.get() : nullptr;

    if (doc != nullptr)
    {
        auto& factory = MelodyneInstanceFactory::getInstance();

        if (auto plugin = MelodyneInstanceFactory::createPluginForInstance (factory.pluginInstance.get(), edit))
        {
            // Binding must come before updateContent, which takes the renderer for the new region
            // from the binding's extension instance.
            player->binding = factory.setExtensionInstance (*plugin, doc->controllerRef);

            if (player->binding != nullptr)
            {
                updateContent();

                // A region the plug-in refused leaves nothing to play.
                if (player->regionAndSource != nullptr && player->regionAndSource->region != nullptr
                     && player->regionAndSource->region->regionRef != nullptr)
                    return;
            }
        }
    }

    player.reset();
}

MelodyneFileReader::~MelodyneFileReader()
{
    // The playhead is taken off while the instance still exists, since resetting the player
    // releases the binding that leads to it.
    if (player != nullptr && player->binding != nullptr && player->binding->plugin != nullptr)
        if (auto* instance = player->binding->plugin->getAudioPluginInstance())
            instance->setPlayHead (nullptr);

    player.reset();
}

// Runs the update at once on the message thread when no reallocation locks are held. Otherwise it
// leaves the work to the ContentUpdater timer, which waits for the locks to go.
void MelodyneFileReader::updateContent()
{
    if (player == nullptr)
        return;

    auto* transport = player->edit.getTransport();
    const bool held = transport != nullptr && transport->reallocationLocks > 0;

    if (juce::MessageManager::existsAndIsCurrentThread() && ! held)
    {
        // An update still waiting is dropped, as the direct call below does its work.
        player->contentUpdater.reset();
        player->internalUpdateContent();
        return;
    }

    if (player->contentUpdater == nullptr)
        player->contentUpdater = std::make_unique<ARAClipPlayer::ContentUpdater> (*player);

    // A timer that is already running is left alone, so many calls in a row lead to one update and
    // do not keep pushing it back.
    if (! player->contentUpdater->isTimerRunning())
        player->contentUpdater->startTimer (ARAClipPlayer::contentUpdateIntervalMs);
}

juce::MidiMessageSequence MelodyneFileReader::getAnalysedMIDISequence()
{
    juce::MidiMessageSequence result;

    auto* doc = player != nullptr ? player->getDocument() : nullptr;
    auto* source = player != nullptr && player->regionAndSource != nullptr ? player->regionAndSource->source.get() : nullptr;

    // With no document, source or controller the caller gets an empty sequence, as it does when
    // the plug-in has no notes to offer.
    if (doc == nullptr || source == nullptr || source->sourceRef == nullptr || doc->controllerInterface == nullptr)
        return result;

    auto* c = doc->controllerInterface;

    if (! c->isAudioSourceContentAvailable (doc->controllerRef, source->sourceRef, ARAContent::notes))
        return result;

    // A null range asks for the notes of the whole source. The plug-in makes this reader, and it
    // has to be handed back through destroyContentReader, so no path between the two may return
    // early.
    auto* contentReader = c->createAudioSourceContentReader (doc->controllerRef, source->sourceRef, ARAContent::notes, nullptr);
    const int count = c->getContentReaderEventCount (doc->controllerRef, contentReader);

    for (int i = 0; i < count; ++i)
    {
        auto* note = static_cast<const ARAContent::Note*> (c->getContentReaderDataForEvent (doc->controllerRef, contentReader, i));

        // Without this test a note of no definite pitch would turn up as key 0, since the lowest
        // int masked with 127 is 0.
        if (note == nullptr || note->pitchNumber == ARAContent::invalidPitch)
            continue;

        // The mask wraps and does not clamp: pitch 60 stays 60, while 130 becomes 2.
        const int key = note->pitchNumber & 127;
        // Volume 0.8 gives 101.6, rounded to 102; a volume above 1 is held at 127.
        const auto velocity = (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (note->volume * 127.0));
        result.addEvent (juce::MidiMessage::noteOn (1, key, velocity), note->startPosition);
        // Both events carry times in the source's seconds, so a note at 1.5 lasting 0.25 ends at
        // 1.75 whatever the clip's place in the edit.
        result.addEvent (juce::MidiMessage::noteOff (1, key, (juce::uint8) 0), note->startPosition + note->noteDuration);
    }

    c->destroyContentReader (doc->controllerRef, contentReader);
    // Adding events does not link them, so the note-ons are matched to their note-offs once all
    // are in.
    result.updateMatchedPairs();
    return result;
}

void MelodyneFileReader::showPluginWindow()
{
    // A reader without a working plug-in has no window, and the call then does nothing.
    if (player != nullptr && player->binding != nullptr && player->binding->plugin != nullptr)
        player->binding->plugin->windowState.showAtOnce();
}

} // namespace quorvelle_engine
