// Renders of warped audio: a warped wave clip's playback file, and the warp-time clip effect.
#include "quorvelle_WarpTimeRendering.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

// Renders audio stretched between warp markers, either as a clip's whole playback file or as one
// step in its chain of effects. Both kinds of job take the markers' times as plain copies when
// they are made, then do all their work in a single renderNextBlock call through
// AudioClipBase::render. The clip job is handed finished segments, while the effect job builds its
// own during the render, once its input can be measured. Success starts out false and is set only
// by a render, so a skipped one counts as failed. The stretch mode chosen here serves both.
TimeStretcher::Mode getWarpRenderMode (const AudioClipBase& clip)
{
    const int mode = clip.elastiqueMode.get();
    return (TimeStretcher::Mode) (mode == AudioClipBase::modeDisabled || mode == AudioClipBase::modeMelodyne
                                    ? (int) TimeStretcher::elastiquePro : mode);
}

//==============================================================================
WarpTimeRenderJob::WarpTimeRenderJob (const AudioFile& dest, const AudioFile& src,
                                      std::unique_ptr<AudioClipBase::LoopRenderInfo> info, const juce::String& name)
    : RenderManager::Job (dest, name), source (src), loopRenderInfo (std::move (info))
{
}

// Returns null when the clip has no warp manager, so callers must check. The markers are read
// here, which ties this call to the message thread; the finished job holds only copies.
RenderManager::Job::Ptr WarpTimeRenderJob::create (AudioClipBase& clip, const AudioFile& destination)
{
    auto* manager = clip.getWarpTimeManager();

    if (manager == nullptr)
        return {};

    auto info = std::make_unique<AudioClipBase::LoopRenderInfo>();
    info->loopData = *createWarpTimeLoopData (*manager, clip.getWaveInfo());
    info->start = 0.0;
    info->end = std::max (0.0, manager->getWarpEndMarkerTime());
    info->speedRatio = 1.0;
    info->mode = getWarpRenderMode (clip);
    info->options = {};

    return new WarpTimeRenderJob (destination, AudioFile (clip.getOriginalFile()), std::move (info),
                                  TRANS("Warping") + ": " + clip.getName());
}

bool WarpTimeRenderJob::renderNextBlock()
{
    CRASH_TRACER;
    const auto info = source.getInfo();
    auto* formats = AudioFileFormatManager::getInstance();

    if (loopRenderInfo != nullptr && formats != nullptr && info.sampleRate > 0.0)
    {
        // The floors keep the format usable: an 8-bit source is written at 16 bits, a 24-bit one
        // stays at 24, and a channel count of 0 becomes 1.
        AudioFileWriter writer (destination, formats->formatWav.get(), std::max (1, info.numChannels), info.sampleRate,
                                std::max (16, info.bitsPerSample),
                                ClipEffect::ClipEffectRenderJob::getMetadataToKeep (info), 0);

        if (writer.isOpen())
            succeeded = AudioClipBase::render (*loopRenderInfo, source, writer, this, progress);

        // The close comes first in the condition so that it runs even after a failed render.
        succeeded = writer.close().wasOk() && succeeded;   // the last writes and the header too
    }

    // A failed warp is reported as a failure; the job then deletes what it wrote.
    return true;
}

//==============================================================================
WarpTimeEffect::WarpTimeEffect (const juce::ValueTree& v, ClipEffects& list)
    : ClipEffect (v, list)
{
    warpManager = new WarpTimeManager (edit, state);
    // An empty file adds no default markers, so an effect without stored ones stays bare until
    // editFinishedLoading passes in the real input.
    warpManager->attachSourceFile (AudioFile());
    loadFinishedCallback = std::make_unique<Edit::LoadFinishedCallback<WarpTimeEffect>> (*this, edit);
}

WarpTimeEffect::~WarpTimeEffect()
{
    // The callback goes first because it leads to inputChanged, which dereferences warpManager.
    loadFinishedCallback.reset();
    warpManager = nullptr;
}

void WarpTimeEffect::editFinishedLoading()
{
    inputChanged();
    loadFinishedCallback.reset();
}

void WarpTimeEffect::inputChanged()
{
    const auto parent = state.getParent();
    const int index = parent.indexOf (state);
    AudioFile source;
    bool found = false;

    // An effect at index 2 reads the result of child 1. The first effect, or one whose predecessor
    // has no object, falls back to the clip's original file.
    if (index > 0)
    {
        const int before = clipEffects.indexOfObjectFor (parent.getChild (index - 1));

        if (auto* previous = clipEffects.objectArray[before])
        {
            source = previous->getResultFile();
            found = true;
        }
    }

    if (! found)
        source = AudioFile (getClip().getOriginalFile());

    warpManager->attachSourceFile (source);
}

ClipEffect::ClipEffectRenderJob::Ptr WarpTimeEffect::createRenderJob (const AudioFile& source, double sourceLength)
{
    return new WarpTimeEffectRenderJob (getResultFile(), source, sourceLength, getClip(), *warpManager);
}

juce::int64 WarpTimeEffect::getOwnHash()
{
    // Equal bit patterns cancel out: markers (0, 0) and (4, 4) with a warp end of 4 leave just the
    // bits of 4.
    return WarpTimeManager::hashMarkers (warpManager->getMarkerPoints(), warpManager->getWarpEndMarkerTime());
}

//==============================================================================
WarpTimeEffectRenderJob::WarpTimeEffectRenderJob (const AudioFile& dest, const AudioFile& src, double sourceLength,
                                                  const AudioClipBase& clip, const WarpTimeManager& manager)
    : BlockBasedRenderJob (dest, src, sourceLength), markers (manager.getSnapshot())
{
    loopRenderInfo.start = 0.0;
    loopRenderInfo.end = std::max (0.0, markers.warpEnd);
    loopRenderInfo.speedRatio = 1.0;
    loopRenderInfo.mode = getWarpRenderMode (clip);
    loopRenderInfo.options = {};
}

bool WarpTimeEffectRenderJob::renderNextBlock()
{
    CRASH_TRACER;
    const auto info = sourceFile.getInfo();
    // The snapshot is const, so the measured length goes into a local copy.
    auto warp = markers;

    // The effect before this one may have rendered its result only now: an effect's
    // warp ends where that audio ends.
    if (warp.endIsSourceLength && info.sampleRate > 0.0)
    {
        // For example, 441000 samples at 44100 Hz end the warp at 10 s.
        warp.warpEnd = warp.sourceLength = (double) info.lengthInSamples / info.sampleRate;
        loopRenderInfo.end = std::max (0.0, warp.warpEnd);
    }

    // Built after the end is corrected, since the segments run up to warpEnd.
    loopRenderInfo.loopData = *createWarpTimeLoopData (warp, info);

    if (writer != nullptr && writer->isOpen())
        succeeded = AudioClipBase::render (loopRenderInfo, sourceFile, *writer, nullptr, progress);

    return true;
}

// The base class's step runs even after a failed warp, before the failure is returned.
bool WarpTimeEffectRenderJob::completeRender()
{
    BlockBasedRenderJob::completeRender();
    return succeeded;
}

} // namespace quorvelle_engine
