// The stand-in Melodyne plug-in and ARA library of the tests.
#include "quorvelle_FakeMelodyne.h"
#include "../quorvelle_BareTestInstance.h"
#include <quorvelle_engine/plugins/ara/quorvelle_MelodyneInstanceFactory.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>

using namespace quorvelle_engine;

namespace quorvelle_test
{

namespace
{
    // The one fake in use, set by the constructor and cleared by the destructor. Callbacks and
    // nested objects reach the test's settings and records through it, so only one fake may exist
    // at a time.
    FakeMelodyne* current = nullptr;

    // Has no null check, so it may only be called while a fake exists. The plug-in format and the
    // entry point finder can run without one and therefore test current themselves.
    FakeMelodyne& fake()        { return *current; }

    // References handed to the host are small numbers cast to pointer types, for example 3 becomes
    // the pointer value 3. They must never be dereferenced, only turned back with numberOf.
    template <typename Ref>
    Ref refFor (int n)          { return reinterpret_cast<Ref> ((juce::pointer_sized_int) n); }

    // The reverse of refFor. A null reference gives 0, a number that newRef does not hand out.
    template <typename Ref>
    int numberOf (Ref r)        { return (int) reinterpret_cast<juce::pointer_sized_int> (r); }

    juce::String text (const char* s)   { return s != nullptr ? juce::String::fromUTF8 (s) : juce::String(); }
}

//==============================================================================
struct FakeMelodyne::Impl
{
    // One counter serves controllers, sources, modifications, regions, readers and renderers, so a
    // number is never shared between two kinds. It starts at 1 because 0 would turn into a null
    // reference, which callers take for a refusal.
    int nextRef = 1;

    int newRef()    { return nextRef++; }

    //==============================================================================
    struct Controller  : public ARAApi::DocumentControllerInterface
    {
        explicit Controller (Impl& i) : impl (i) {}

        // Lines go into one shared list together with those of the renderer, factory and entry
        // points, so tests can check the order of calls across all of them.
        void log (const juce::String& line)     { fake().calls.add (line); }

        void destroyDocumentController (ARAApi::DocumentControllerRef) override    { log ("destroyDocumentController"); }
        void beginEditing (ARAApi::DocumentControllerRef) override                 { log ("beginEditing"); }
        void endEditing (ARAApi::DocumentControllerRef) override                   { log ("endEditing"); }
        void notifyModelUpdates (ARAApi::DocumentControllerRef) override           { log ("notifyModelUpdates"); }

        bool beginRestoringDocumentFromArchive (ARAApi::DocumentControllerRef, void* reader) override
        {
            log ("beginRestoring");
            auto& h = fake().hostInstance;
            // The reader is opaque here, so size and bytes are both fetched through the host's
            // archiving interface, which was saved when the controller was created. The whole
            // archive is read in this one call.
            const auto size = h.archivingInterface->getArchiveSize (h.archivingHostRef, reader);
            fake().restoredArchive.setSize ((size_t) size);
            // The host's own result is passed on, so a failed read makes the restore fail. The
            // buffer was sized above and must be at least that large before this call.
            return h.archivingInterface->readBytesFromArchive (h.archivingHostRef, reader, 0, size,
                                                               static_cast<juce::uint8*> (fake().restoredArchive.getData()));
        }

        bool endRestoringDocumentFromArchive (ARAApi::DocumentControllerRef, void*) override
        {
            log ("endRestoring");
            return true;
        }

        bool storeDocumentToArchive (ARAApi::DocumentControllerRef, void* writer) override
        {
            log ("storeDocumentToArchive");
            auto& h = fake().hostInstance;
            auto& a = fake().archiveToStore;

            // With nothing to store, no write reaches the host. The result returned below is
            // independent of the writing, so a test can report failure even after bytes were
            // written.
            if (a.getSize() > 0)
                h.archivingInterface->writeBytesToArchive (h.archivingHostRef, writer, 0, (juce::int64) a.getSize(),
                                                           static_cast<const juce::uint8*> (a.getData()));
            return fake().storeResult;
        }

        ARAApi::MusicalContextRef createMusicalContext (ARAApi::DocumentControllerRef, void* hostRef,
                                                     const ARAApi::MusicalContextProperties* p) override
        {
            // The line records the struct size the caller declared and whether a host reference
            // was given, so both can be checked from the call list.
            log ("createMusicalContext " + juce::String (p->structSize) + (hostRef != nullptr ? " edit" : " none"));
            return refFor<ARAApi::MusicalContextRef> (impl.newRef());
        }

        void updateMusicalContextContent (ARAApi::DocumentControllerRef, ARAApi::MusicalContextRef, const ARAApi::ContentTimeRange* r, int flags) override
        {
            log ("updateMusicalContextContent" + juce::String (r == nullptr ? " all" : " range") + " " + juce::String (flags));
        }

        void destroyMusicalContext (ARAApi::DocumentControllerRef, ARAApi::MusicalContextRef) override    { log ("destroyMusicalContext"); }

        ARAApi::AudioSourceRef createAudioSource (ARAApi::DocumentControllerRef, void* hostRef, const ARAApi::AudioSourceProperties* p) override
        {
            log ("createAudioSource " + text (p->persistentID));

            // The hook runs before the refusal is checked and before the source is recorded. A
            // test can therefore act in the middle of the host's call, or even set refuseSource
            // for this very source.
            if (fake().onCreateAudioSource)
                fake().onCreateAudioSource();

            // A refusal uses up no number and leaves no record, only the logged call.
            if (fake().refuseSource)
                return nullptr;

            const int n = impl.newRef();
            // The host reference is kept because processBlock needs it to ask the host for
            // samples. The final false means sample access stays off until the host enables it.
            fake().sources[n] = { hostRef, text (p->name), text (p->persistentID), p->sampleCount, p->sampleRate, p->channelCount, false };
            return refFor<ARAApi::AudioSourceRef> (n);
        }

        void enableAudioSourceSamplesAccess (ARAApi::DocumentControllerRef, ARAApi::AudioSourceRef s, bool enable) override
        {
            log (juce::String ("enableAudioSourceSamplesAccess ") + (enable ? "true" : "false"));
            fake().sources[numberOf (s)].accessEnabled = enable;
        }

        void destroyAudioSource (ARAApi::DocumentControllerRef, ARAApi::AudioSourceRef s) override
        {
            log ("destroyAudioSource");
            // Regions keep a plain pointer to this record, so a region must not be rendered after
            // its source has been erased.
            fake().sources.erase (numberOf (s));
        }

        ARAApi::AudioModificationRef createAudioModification (ARAApi::DocumentControllerRef, ARAApi::AudioSourceRef, void*,
                                                           const ARAApi::AudioModificationProperties* p) override
        {
            log ("createAudioModification " + text (p->persistentID));
            const int n = impl.newRef();
            fake().modifications[n] = text (p->persistentID);
            return refFor<ARAApi::AudioModificationRef> (n);
        }

        void destroyAudioModification (ARAApi::DocumentControllerRef, ARAApi::AudioModificationRef m) override
        {
            log ("destroyAudioModification");
            fake().modifications.erase (numberOf (m));
        }

        ARAApi::PlaybackRegionRef createPlaybackRegion (ARAApi::DocumentControllerRef, ARAApi::AudioModificationRef m, void*,
                                                     const ARAApi::PlaybackRegionProperties* p) override
        {
            log ("createPlaybackRegion");

            // Refused regions are logged but not recorded, so onlyRegion does not see them.
            if (fake().refuseRegion)
                return nullptr;

            // A modification is made right after its source: the source is the newest one.
            const int n = impl.newRef();
            auto& region = fake().regions[n];
            // The properties are copied, so rendering reads the region's own values and not the
            // caller's struct.
            region.properties = *p;
            // Numbers only grow, so the last entry of the ordered map is the newest source: with
            // sources 2 and 5 it picks 5. Without any source the pointer is null and processBlock
            // skips the region.
            region.source = fake().sources.empty() ? nullptr : &fake().sources.rbegin()->second;
            juce::ignoreUnused (m);
            return refFor<ARAApi::PlaybackRegionRef> (n);
        }

        void updatePlaybackRegionProperties (ARAApi::DocumentControllerRef, ARAApi::PlaybackRegionRef r, const ARAApi::PlaybackRegionProperties* p) override
        {
            log ("updatePlaybackRegionProperties");
            auto& region = fake().regions[numberOf (r)];
            // All properties are replaced at once while the source stays as it was. The counter
            // lets a test tell an updated region from a recreated one.
            region.properties = *p;
            ++region.updates;
        }

        void destroyPlaybackRegion (ARAApi::DocumentControllerRef, ARAApi::PlaybackRegionRef r) override
        {
            log ("destroyPlaybackRegion");
            // Renderer lists may still hold this number. That is harmless, because processBlock
            // looks each number up and passes over those without a region.
            fake().regions.erase (numberOf (r));
        }

        bool isAudioSourceContentAvailable (ARAApi::DocumentControllerRef, ARAApi::AudioSourceRef, int type) override
        {
            // Notes count as available only once the test has supplied some, and no other type is
            // offered.
            return type == ARAContent::notes && ! fake().notes.empty();
        }

        bool isAudioSourceContentAnalysisIncomplete (ARAApi::DocumentControllerRef, ARAApi::AudioSourceRef, int) override
        {
            return fake().analysisIncomplete;
        }

        ARAApi::ContentReaderRef createAudioSourceContentReader (ARAApi::DocumentControllerRef, ARAApi::AudioSourceRef, int type,
                                                              const ARAApi::ContentTimeRange*) override
        {
            log ("createAudioSourceContentReader " + juce::String (type));
            // The reader has no state: count and data come straight from the test's notes, and the
            // requested range is ignored. The fresh number merely makes the reference non-null.
            return refFor<ARAApi::ContentReaderRef> (impl.newRef());
        }

        int getContentReaderEventCount (ARAApi::DocumentControllerRef, ARAApi::ContentReaderRef) override
        {
            return (int) fake().notes.size();
        }

        const void* getContentReaderDataForEvent (ARAApi::DocumentControllerRef, ARAApi::ContentReaderRef, int i) override
        {
            // The cast covers negative indexes too: -1 becomes the largest size_t and fails the
            // same comparison. The pointer leads into the test's own list, so it holds only until
            // that list changes.
            return (size_t) i < fake().notes.size() ? &fake().notes[(size_t) i] : nullptr;
        }

        void destroyContentReader (ARAApi::DocumentControllerRef, ARAApi::ContentReaderRef) override  { log ("destroyContentReader"); }

        Impl& impl;
    };

    struct Renderer  : public ARAApi::PlaybackRendererInterface
    {
        void addPlaybackRegion (ARAApi::PlaybackRendererRef r, ARAApi::PlaybackRegionRef region) override
        {
            fake().calls.add ("addPlaybackRegion");
            // The renderer number is the one its entry point handed out on binding. The first
            // region added creates the list for that renderer.
            fake().rendererRegions[numberOf (r)].push_back (numberOf (region));
        }

        void removePlaybackRegion (ARAApi::PlaybackRendererRef r, ARAApi::PlaybackRegionRef region) override
        {
            fake().calls.add ("removePlaybackRegion");
            auto& list = fake().rendererRegions[numberOf (r)];
            // Takes out every occurrence of the region, and a number that is not in the list
            // changes nothing.
            list.erase (std::remove (list.begin(), list.end(), numberOf (region)), list.end());
        }
    };

    struct Factory  : public ARAApi::Factory
    {
        explicit Factory (Impl& i) : impl (i) {}

        void initializeARAWithConfiguration (const ARAApi::InterfaceConfiguration* c) override
        {
            // Counted apart from uninitializeARA, so a test can check that the two calls balance.
            ++fake().initCount;
            fake().configuration = *c;
        }

        void uninitializeARA() override     { ++fake().uninitCount; }

        const ARAApi::DocumentControllerInstance* createDocumentControllerWithDocument (const ARAApi::DocumentControllerHostInstance* host,
                                                                                     const ARAApi::DocumentProperties* p) override
        {
            fake().calls.add ("createDocumentController");

            // The refusal comes after the logging but before anything is stored, so the earlier
            // host instance and the number of controllers made stay untouched.
            if (fake().refuseController)
                return nullptr;

            ++fake().controllersMade;
            // From here on all calls back to the host, for archives as well as audio, go through
            // this copy. Restoring, storing and rendering therefore need a controller to have been
            // created first.
            fake().hostInstance = *host;
            fake().documentName = text (p->name);
            // There is a single instance struct, owned by the factory. A later controller
            // overwrites the reference in it, and the returned pointer must not be freed by the
            // host.
            instance.documentControllerRef = refFor<ARAApi::DocumentControllerRef> (impl.newRef());
            instance.documentControllerInterface = &impl.controller;
            return &instance;
        }

        Impl& impl;
        ARAApi::DocumentControllerInstance instance;
    };

    /** One instance's entry point: each binding gets a renderer number of its own. */
    struct EntryPoint  : public ARAApi::EntryPoint
    {
        // The renderer number is fixed at construction, so binding again yields the same renderer
        // and its list of regions.
        EntryPoint (Impl& i, int rendererNumber) : impl (i), number (rendererNumber) {}

        ARAApi::Factory* getFactory() override
        {
            // The flags are copied at each request, so a test can change them up to the moment the
            // host asks. All entry points share this factory.
            impl.factory.supportedPlaybackTransformationFlags = fake().transformationFlags;
            return &impl.factory;
        }

        const ARAApi::PlugInExtensionInstance* bindToDocumentController (ARAApi::DocumentControllerRef ref) override
        {
            fake().calls.add ("bindToDocumentController");

            // A null controller reference is refused in the same way as a binding the test has
            // switched off.
            if (fake().refuseBinding || ref == nullptr)
                return nullptr;

            // The extension is a member of the entry point, which is itself a member of the
            // plug-in instance. The returned pointer is thus valid only as long as that instance
            // lives.
            extension.playbackRendererRef = refFor<ARAApi::PlaybackRendererRef> (number);
            extension.playbackRendererInterface = &impl.renderer;
            return &extension;
        }

        // Only counts. The memory belongs to the plug-in instance, so nothing is freed here.
        void release() override             { ++fake().entryPointsReleased; }

        Impl& impl;
        const int number;
        ARAApi::PlugInExtensionInstance extension;
    };

    //==============================================================================
    /** An instance that plays its renderer's regions: at the play head's time it reads each
        region's source through the host's audio access, where the region covers the time.
    */
    struct Instance  : public BareTestInstance
    {
        // Drawing the renderer number here gives each instance its own, even before the host binds
        // it.
        Instance (Impl& i, const juce::PluginDescription& d)
            : BareTestInstance (BusesProperties().withInput ("In", juce::AudioChannelSet::stereo())
                                                 .withOutput ("Out", juce::AudioChannelSet::stereo())),
              impl (i), description (d), entryPoint (i, i.newRef())
        {
            ++fake().instancesMade;
        }

        void fillInPluginDescription (juce::PluginDescription& d) const override
        {
            d = description;
            // The channel counts come from the fake at the time of asking and override those in
            // the stored description. The buses themselves are stereo regardless.
            d.numInputChannels = fake().inputChannels;
            d.numOutputChannels = fake().outputChannels;
        }

        const juce::String getName() const override                                 { return description.name; }

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            // The input is saved before the buffer is cleared, so a test can see what the host fed
            // in. After the clear, every early exit or skipped region leaves silence.
            fake().lastInput.makeCopyOf (buffer);
            buffer.clear();
            auto* ph = getPlayHead();
            const auto position = ph != nullptr ? ph->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();

            if (! position.hasValue() || ! position->getTimeInSeconds().hasValue())
                return;

            const double t = *position->getTimeInSeconds();
            const double rate = getSampleRate();
            auto& h = fake().hostInstance;

            // An instance that was never bound has no list under its number. The lookup then
            // creates an empty one and the output stays silent.
            for (int regionNumber : fake().rendererRegions[entryPoint.number])
            {
                auto found = fake().regions.find (regionNumber);

                // Passes over regions that have been destroyed, have no source, or whose source
                // has no sample access at the moment.
                if (found == fake().regions.end() || found->second.source == nullptr || ! found->second.source->accessEnabled)
                    continue;

                const auto& p = found->second.properties;

                // The start is included and the end is not: a region at 2 s lasting 3 s plays at
                // 2.0 but not at 5.0, so adjoining regions do not both sound. The decision is made
                // once per block, from the time at its start.
                if (t < p.startInPlaybackTime || t >= p.startInPlaybackTime + p.durationInPlaybackTime)
                    continue;

                // Maps playback time to a position in the source. For t = 12, a region starting at
                // 10 that begins 1 s into the modification, and 44100 Hz, that is 3 s or sample
                // 132300. Rounding keeps a tiny error in the time from landing one sample early.
                const auto sourceSample = (juce::int64) std::llround ((t - p.startInPlaybackTime + p.startInModificationTime) * rate);
                // The host is given back its own reference for the source. The reader lasts for
                // this region and block only and is destroyed below whether or not the read
                // succeeded.
                auto* reader = h.audioAccessInterface->createAudioReaderForSource (h.audioAccessHostRef, found->second.source->hostRef, false);
                juce::AudioBuffer<float> read (2, buffer.getNumSamples());
                void* const channels[] = { read.getWritePointer (0), read.getWritePointer (1) };

                // The samples are used only if the read succeeded, since the new buffer's contents
                // are undefined until then. They are added, not copied, so overlapping regions
                // mix, and the smaller channel count protects a mono buffer.
                if (h.audioAccessInterface->readAudioSamples (h.audioAccessHostRef, reader, sourceSample, buffer.getNumSamples(), channels))
                    for (int c = 0; c < std::min (2, buffer.getNumChannels()); ++c)
                        buffer.addFrom (c, 0, read, c, 0, buffer.getNumSamples());

                h.audioAccessInterface->destroyAudioSourceAccessor (h.audioAccessHostRef, reader);
            }
        }

        Impl& impl;
        juce::PluginDescription description;
        EntryPoint entryPoint;
    };

    struct Format  : public juce::AudioPluginFormat
    {
        // The format manager picks a format by this name, so descriptions must say "VST3" to be
        // loaded by the fake.
        juce::String getName() const override                                               { return "VST3"; }
        void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
        // The prefix is the second condition for a match and keeps other VST3 identifiers away
        // from this format.
        bool fileMightContainThisPluginType (const juce::String& id) override               { return id.startsWith ("fakemelodyne:"); }
        juce::String getNameOfPluginFromIdentifier (const juce::String& id) override        { return id; }
        bool pluginNeedsRescanning (const juce::PluginDescription&) override                { return false; }
        bool doesPluginStillExist (const juce::PluginDescription&) override                 { return true; }
        bool canScanForPlugins() const override                                             { return false; }
        bool isTrivialToScan() const override                                               { return true; }
        juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
        juce::FileSearchPath getDefaultLocationsToSearch() override                          { return {}; }
        bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

        void createPluginInstance (const juce::PluginDescription& d, double, int, PluginCreationCallback callback) override
        {
            // Identifiers ending in ":broken" do not load.
            if (current == nullptr || d.fileOrIdentifier.endsWith (":broken"))
            {
                callback (nullptr, "The fake plug-in would not load");
                return;
            }

            // The callback runs before this function returns and takes ownership of the instance,
            // which keeps a reference to the current fake's Impl and must not outlive it.
            callback (std::make_unique<Instance> (*current->impl, d), {});
        }
    };

    Controller controller { *this };
    Renderer renderer;
    Factory factory { *this };
};

//==============================================================================
FakeMelodyne::FakeMelodyne()
    : impl (std::make_unique<Impl>())
{
    // Set before anything is registered, because the format and the entry point finder below both
    // look the fake up through it.
    current = this;

    // A factory made earlier in the process (by an edit of another test, with no
    // Melodyne known) found nothing and would keep finding nothing: this one starts anew.
    MelodyneInstanceFactory::shutdown();

    auto* manager = FilterManager::getInstance();
    manager->initialise();

    // The static makes this run once per process. The manager takes ownership of the format and
    // keeps it, so adding one per fake would pile up duplicates.
    static const bool formatAdded = [manager]
    {
        manager->pluginFormatManager.addFormat (new Impl::Format());
        return true;
    }();
    juce::ignoreUnused (formatAdded);

    // Emptied first, so that the description added next is the only plug-in known when a test
    // begins.
    manager->knownPluginList.clear();
    addKnownDescription (describe());

    ARAApi::setEntryPointFinder ([] (juce::AudioPluginInstance& i) -> ARAApi::EntryPoint*
    {
        // An instance of any other class fails the cast and is reported as having no entry point.
        // A test can get the same answer for the fake by clearing offerEntryPoint.
        auto* instance = dynamic_cast<Impl::Instance*> (&i);

        if (instance == nullptr || current == nullptr || ! current->offerEntryPoint)
            return nullptr;

        return &instance->entryPoint;
    });
}

FakeMelodyne::~FakeMelodyne()
{
    // This comes first because shutting the factory down may still call into the controller, and
    // those calls need current. It is cleared last for the same reason.
    MelodyneInstanceFactory::shutdown();
    // An empty finder replaces the lambda, so later tests do not find entry points through this
    // one.
    ARAApi::setEntryPointFinder ({});

    if (auto* manager = FilterManager::getInstance())
        manager->knownPluginList.clear();

    current = nullptr;
}

FakeMelodyne& FakeMelodyne::get()   { return *current; }

juce::PluginDescription FakeMelodyne::describe (const juce::String& format, const juce::String& identifier, const juce::String& version)
{
    juce::PluginDescription d;
    d.name = "Melodyne";
    d.descriptiveName = "Melodyne";
    d.pluginFormatName = format;
    d.manufacturerName = "Celemony";
    d.version = version;
    d.fileOrIdentifier = identifier;
    // The mask drops the sign bit, so the id is never negative: a hash of -1 becomes 0x7fffffff.
    // The same identifier always gives the same id.
    d.uniqueId = (int) (identifier.hashCode() & 0x7fffffff);
    d.deprecatedUid = d.uniqueId;
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
    return d;
}

void FakeMelodyne::addKnownDescription (const juce::PluginDescription& d)
{
    FilterManager::getInstance()->knownPluginList.addType (d);
}

// Counts by prefix, so "createAudioSource" also matches "createAudioSourceContentReader" lines.
// Adding the trailing space, as in "createAudioSource ", limits it to the sources.
int FakeMelodyne::count (const juce::String& start) const
{
    int n = 0;

    for (auto& c : calls)
        if (c.startsWith (start))
            ++n;

    return n;
}

FakeMelodyne::Region* FakeMelodyne::onlyRegion()
{
    // Null means none or several, so a test that expects one region fails on both. The pointer
    // leads into the map and is lost when the region is destroyed.
    return regions.size() == 1 ? &regions.begin()->second : nullptr;
}

} // namespace quorvelle_test
