// The link between the host and an ARA plug-in: the records, references and plug-in
// interfaces that pass between them, and how an instance's ARA entry point is reached.
#pragma once

#include <quorvelle_engine/plugins/ara/quorvelle_ARAMusicalContent.h>

#include <functional>

namespace quorvelle_engine
{

/** The objects that the host and an ARA plug-in hand each other. References made by the
    plug-in are opaque pointers that only the plug-in reads; host references are the
    host's own objects, handed back to it in host calls.
*/
namespace ARAApi
{
    struct DocumentControllerRefMarker;     using DocumentControllerRef = DocumentControllerRefMarker*;
    struct MusicalContextRefMarker;         using MusicalContextRef = MusicalContextRefMarker*;
    struct AudioSourceRefMarker;            using AudioSourceRef = AudioSourceRefMarker*;
    struct AudioModificationRefMarker;      using AudioModificationRef = AudioModificationRefMarker*;
    struct PlaybackRegionRefMarker;         using PlaybackRegionRef = PlaybackRegionRefMarker*;
    struct ContentReaderRefMarker;          using ContentReaderRef = ContentReaderRefMarker*;
    struct PlaybackRendererRefMarker;       using PlaybackRendererRef = PlaybackRendererRefMarker*;

    using ContentTimeRange = ARAContent::TimeRange;

    /** The playback transformations a plug-in offers. */
    enum PlaybackTransformationFlags : juce::uint32
    {
        timestretch                 = 1u << 0,
        timestretchReflectingTempo  = 1u << 1
    };

    using AssertFunction = void (*) (int category, const void* problematicArgument, const char* diagnosis);

    //==============================================================================
    struct InterfaceConfiguration
    {
        juce::int64 structSize = 20;
        juce::int32 desiredApiGeneration = 2;
        AssertFunction* assertFunctionAddress = nullptr;
    };

    struct DocumentProperties
    {
        juce::int64 structSize = 16;
        const char* name = nullptr;
    };

    struct MusicalContextProperties
    {
        juce::int64 structSize = 8;
    };

    struct AudioSourceProperties
    {
        juce::int64 structSize = 48;
        const char* name = nullptr;
        const char* persistentID = nullptr;
        juce::int64 sampleCount = 0;
        double sampleRate = 0.0;
        juce::int32 channelCount = 0;
        bool merits64BitSamples = false;
    };

    struct AudioModificationProperties
    {
        juce::int64 structSize = 24;
        const char* name = nullptr;
        const char* persistentID = nullptr;
    };

    struct PlaybackRegionProperties
    {
        juce::int64 structSize = 52;
        juce::uint32 transformationFlags = 0;
        double startInModificationTime = 0.0, durationInModificationTime = 0.0;
        double startInPlaybackTime = 0.0, durationInPlaybackTime = 0.0;
        MusicalContextRef musicalContextRef = nullptr;
    };

    //==============================================================================
    /** The host functions, in tables that each start with their size in bytes. The first
        argument of every function is the host reference of its table.
    */
    struct AudioAccessInterface
    {
        juce::int64 structSize = 32;
        void* (*createAudioReaderForSource) (void* hostRef, void* audioSourceHostRef, bool use64BitSamples);
        bool (*readAudioSamples) (void* hostRef, void* readerHostRef, juce::int64 samplePosition,
                                  juce::int64 samplesPerChannel, void* const buffers[]);
        void (*destroyAudioSourceAccessor) (void* hostRef, void* readerHostRef);
    };

    struct ArchivingInterface
    {
        juce::int64 structSize = 48;
        juce::int64 (*getArchiveSize) (void* hostRef, void* archiveReaderHostRef);
        bool (*readBytesFromArchive) (void* hostRef, void* archiveReaderHostRef, juce::int64 position,
                                      juce::int64 length, juce::uint8* buffer);
        bool (*writeBytesToArchive) (void* hostRef, void* archiveWriterHostRef, juce::int64 position,
                                     juce::int64 length, const juce::uint8* buffer);
        void (*notifyDocumentArchivingProgress) (void* hostRef, float value);
        void (*notifyDocumentUnarchivingProgress) (void* hostRef, float value);
    };

    struct ContentAccessInterface
    {
        juce::int64 structSize = 80;
        bool (*isMusicalContextContentAvailable) (void* hostRef, void* contextHostRef, int contentType);
        int (*getMusicalContextContentGrade) (void* hostRef, void* contextHostRef, int contentType);
        void* (*createMusicalContextContentReader) (void* hostRef, void* contextHostRef, int contentType, const ContentTimeRange*);
        bool (*isAudioSourceContentAvailable) (void* hostRef, void* audioSourceHostRef, int contentType);
        int (*getAudioSourceContentGrade) (void* hostRef, void* audioSourceHostRef, int contentType);
        void* (*createAudioSourceContentReader) (void* hostRef, void* audioSourceHostRef, int contentType, const ContentTimeRange*);
        int (*getContentReaderEventCount) (void* hostRef, void* readerHostRef);
        const void* (*getContentReaderDataForEvent) (void* hostRef, void* readerHostRef, int eventIndex);
        void (*destroyContentReader) (void* hostRef, void* readerHostRef);
    };

    struct ModelUpdateInterface
    {
        juce::int64 structSize = 32;
        void (*notifyAudioSourceAnalysisProgress) (void* hostRef, void* audioSourceHostRef, int state, float value);
        void (*notifyAudioSourceContentChanged) (void* hostRef, void* audioSourceHostRef, const ContentTimeRange*, int flags);
        void (*notifyAudioModificationContentChanged) (void* hostRef, void* modificationHostRef, const ContentTimeRange*, int flags);
    };

    struct PlaybackControllerInterface
    {
        juce::int64 structSize = 48;
        void (*requestStartPlayback) (void* hostRef);
        void (*requestStopPlayback) (void* hostRef);
        void (*requestSetPlaybackPosition) (void* hostRef, double timePosition);
        void (*requestSetCycleRange) (void* hostRef, double startTime, double duration);
        void (*requestEnableCycle) (void* hostRef, int enable);
    };

    /** What the host hands the plug-in when a document controller is made: eleven
        pointer-sized fields.
    */
    struct DocumentControllerHostInstance
    {
        juce::int64 structSize = 88;
        void* audioAccessHostRef = nullptr;
        const AudioAccessInterface* audioAccessInterface = nullptr;
        void* archivingHostRef = nullptr;
        const ArchivingInterface* archivingInterface = nullptr;
        void* contentAccessHostRef = nullptr;
        const ContentAccessInterface* contentAccessInterface = nullptr;
        void* modelUpdateHostRef = nullptr;
        const ModelUpdateInterface* modelUpdateInterface = nullptr;
        void* playbackHostRef = nullptr;
        const PlaybackControllerInterface* playbackInterface = nullptr;
    };

    //==============================================================================
    /** The plug-in's document controller. The controller reference is always first. */
    class DocumentControllerInterface
    {
    public:
        virtual ~DocumentControllerInterface() = default;

        virtual void destroyDocumentController (DocumentControllerRef) = 0;

        virtual void beginEditing (DocumentControllerRef) = 0;
        virtual void endEditing (DocumentControllerRef) = 0;
        virtual void notifyModelUpdates (DocumentControllerRef) = 0;

        virtual bool beginRestoringDocumentFromArchive (DocumentControllerRef, void* archiveReaderHostRef) = 0;
        virtual bool endRestoringDocumentFromArchive (DocumentControllerRef, void* archiveReaderHostRef) = 0;
        virtual bool storeDocumentToArchive (DocumentControllerRef, void* archiveWriterHostRef) = 0;

        virtual MusicalContextRef createMusicalContext (DocumentControllerRef, void* hostRef, const MusicalContextProperties*) = 0;
        virtual void updateMusicalContextContent (DocumentControllerRef, MusicalContextRef, const ContentTimeRange*, int flags) = 0;
        virtual void destroyMusicalContext (DocumentControllerRef, MusicalContextRef) = 0;

        virtual AudioSourceRef createAudioSource (DocumentControllerRef, void* hostRef, const AudioSourceProperties*) = 0;
        virtual void enableAudioSourceSamplesAccess (DocumentControllerRef, AudioSourceRef, bool enable) = 0;
        virtual void destroyAudioSource (DocumentControllerRef, AudioSourceRef) = 0;

        virtual AudioModificationRef createAudioModification (DocumentControllerRef, AudioSourceRef, void* hostRef,
                                                              const AudioModificationProperties*) = 0;
        virtual void destroyAudioModification (DocumentControllerRef, AudioModificationRef) = 0;

        virtual PlaybackRegionRef createPlaybackRegion (DocumentControllerRef, AudioModificationRef, void* hostRef,
                                                        const PlaybackRegionProperties*) = 0;
        virtual void updatePlaybackRegionProperties (DocumentControllerRef, PlaybackRegionRef, const PlaybackRegionProperties*) = 0;
        virtual void destroyPlaybackRegion (DocumentControllerRef, PlaybackRegionRef) = 0;

        virtual bool isAudioSourceContentAvailable (DocumentControllerRef, AudioSourceRef, int contentType) = 0;
        virtual bool isAudioSourceContentAnalysisIncomplete (DocumentControllerRef, AudioSourceRef, int contentType) = 0;
        virtual ContentReaderRef createAudioSourceContentReader (DocumentControllerRef, AudioSourceRef, int contentType,
                                                                 const ContentTimeRange*) = 0;
        virtual int getContentReaderEventCount (DocumentControllerRef, ContentReaderRef) = 0;
        virtual const void* getContentReaderDataForEvent (DocumentControllerRef, ContentReaderRef, int eventIndex) = 0;
        virtual void destroyContentReader (DocumentControllerRef, ContentReaderRef) = 0;
    };

    /** A document controller as the factory returns it. */
    struct DocumentControllerInstance
    {
        DocumentControllerRef documentControllerRef = nullptr;
        DocumentControllerInterface* documentControllerInterface = nullptr;
    };

    /** The renderer of one plug-in instance: it plays the regions added to it. */
    class PlaybackRendererInterface
    {
    public:
        virtual ~PlaybackRendererInterface() = default;
        virtual void addPlaybackRegion (PlaybackRendererRef, PlaybackRegionRef) = 0;
        virtual void removePlaybackRegion (PlaybackRendererRef, PlaybackRegionRef) = 0;
    };

    /** What binding a plug-in instance to a document controller gives. */
    struct PlugInExtensionInstance
    {
        PlaybackRendererRef playbackRendererRef = nullptr;
        PlaybackRendererInterface* playbackRendererInterface = nullptr;
    };

    /** The plug-in's ARA factory. */
    class Factory
    {
    public:
        virtual ~Factory() = default;

        virtual void initializeARAWithConfiguration (const InterfaceConfiguration*) = 0;
        virtual void uninitializeARA() = 0;

        /** Null when the plug-in refuses. */
        virtual const DocumentControllerInstance* createDocumentControllerWithDocument (const DocumentControllerHostInstance*,
                                                                                        const DocumentProperties*) = 0;

        juce::uint32 supportedPlaybackTransformationFlags = 0;
    };

    /** The ARA entry point of one plug-in instance, reached through its VST3 component.
        The asker releases it when done.
    */
    class EntryPoint
    {
    public:
        virtual ~EntryPoint() = default;

        virtual Factory* getFactory() = 0;

        /** Null when the instance refuses the controller. */
        virtual const PlugInExtensionInstance* bindToDocumentController (DocumentControllerRef) = 0;

        virtual void release() = 0;
    };

    //==============================================================================
    /** Asks an instance's VST3 component for its ARA entry point: null when it has none.

        The ARA interfaces are not part of the plug-in hosting that this platform builds,
        so the platform's own answer is always null: no ARA plug-in is ever reached, and
        every caller takes its "no ARA plug-in" path. Tests put a finder of their own in
        place with setEntryPointFinder.
    */
    EntryPoint* queryEntryPoint (juce::AudioPluginInstance&);

    using EntryPointFinder = std::function<EntryPoint* (juce::AudioPluginInstance&)>;

    /** Replaces the finder (an empty one restores the platform's). */
    void setEntryPointFinder (EntryPointFinder);

    /** Releases the entry point it holds when it goes. */
    struct ScopedEntryPoint
    {
        explicit ScopedEntryPoint (EntryPoint* e) noexcept : entryPoint (e) {}
        ~ScopedEntryPoint()                             { if (entryPoint != nullptr) entryPoint->release(); }

        EntryPoint* const entryPoint;

        JUCE_DECLARE_NON_COPYABLE (ScopedEntryPoint)
    };
}

} // namespace quorvelle_engine
