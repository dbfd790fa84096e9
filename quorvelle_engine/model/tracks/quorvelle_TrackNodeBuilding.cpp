// How audio and folder tracks build their part of a playback or rendering graph.

#include "quorvelle_AudioTrack.h"
#include "quorvelle_FolderTrack.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/clips/quorvelle_StepClip.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNodeBuildParams.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_CombiningAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_MixerAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_PlayHeadAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_TrackMutingAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_LiveMidiInjectingAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_SidechainSendAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_TimedMutingAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_FadeInOutAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_WaveAudioNode.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackCompManager.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/utilities/quorvelle_AudioFadeCurve.h>
#include <quorvelle_engine/playback/quorvelle_PlaybackGraphSources.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_BufferingAudioNode.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    bool isPropertyOn (const juce::String& name)
    {
        // Read as text so that numbers and words both work: "1" and "true" are on, "0" and "no"
        // are off.
        const auto text = GlobalFunctions::getProperty (name, false).toString();
        return text.getIntValue() != 0 || text.equalsIgnoreCase ("true");
    }

    /** The input instances of the edit's playback context that play live into the track:
        wave inputs first, then MIDI inputs.
    */
    juce::Array<InputDeviceInstance*> findLiveInputsFor (const AudioTrack& track)
    {
        juce::Array<InputDeviceInstance*> result;
        auto* transport = track.edit.getTransport();

        // Without a transport or a playback context the result is empty. Inputs with live play
        // switched off are left out even if they target this track.
        if (auto* context = transport != nullptr ? transport->playbackContext.get() : nullptr)
            for (auto* list : { &context->waveInputs, &context->midiInputs })
                for (auto* i : *list)
                    if (i->isLivePlayEnabled() && i->getTargetTrack() == &track)
                        result.add (i);

        return result;
    }

    /** The tracks whose output leads directly into this one. */
    juce::Array<AudioTrack*> findDirectInputTracks (const AudioTrack& track)
    {
        juce::Array<AudioTrack*> result;

        // The track itself is left out, because createTrackContentNode builds a node for each
        // result and would otherwise call itself for the same track without end.
        for (auto* t : track.edit.getTracksOfType<AudioTrack>())
            if (t != &track && t->hasOutput() && t->getOutput().getDestinationTrackID() == track.itemID)
                result.add (t);

        return result;
    }

    /** Plug-ins that must see every device block as it comes (racks, aux sends and
        returns, inserts) keep their track from being rendered ahead in larger chunks.
    */
    bool pluginsAllowBuffering (Track& track)
    {
        if (auto* list = track.getFilterList())
            for (auto* f : list->getFilters())
                if (f != nullptr && f->needsWholeBlocks())
                    return false;

        return true;
    }

    /** Wraps the node in the track's plug-ins, in list order; the first one gets the
        anti-denormal noise.
    */
    AudioNode* applyPluginChain (Track& track, AudioNode* node, bool addAntiDenormalNoise)
    {
        if (auto* list = track.getFilterList())
        {
            bool first = true;

            // Each plug-in wraps the node built so far, so the last in the list ends up outermost.
            // A null entry does not use up the first place, so the noise still reaches a plug-in.
            for (auto* f : list->getFilters())
            {
                if (f == nullptr)
                    continue;

                node = f->createAudioNode (node, first && addAntiDenormalNoise);
                first = false;
            }
        }

        return node;
    }

    AudioNode* applySidechainSend (AudioTrack& track, AudioNode* node)
    {
        return track.isSidechainSource() ? new SidechainSendAudioNode (node, track.itemID) : node;
    }

    /** The clip's own node chain, or null for a clip that plays nothing. */
    AudioNode* createClipNode (Clip& clip, const AudioNodeBuildParams& params)
    {
        if (auto* audio = dynamic_cast<AudioClipBase*> (&clip))
        {
            // A Melodyne clip with its reader is played by its plug-in, with the clip's
            // ramps and fades around it.
            if (audio->elastiqueMode.get() == AudioClipBase::modeMelodyne && audio->getMelodyneReader() != nullptr)
            {
                const double start = audio->getStartTime();
                return audio->wrapInRampsAndFades (audio->createNode ({ start, std::max (start + audio->getLength(), start) },
                                                                      audio->getLevelPointers(), true)).release();
            }

            return audio->createAudioNode (params.includePlugins).release();
        }

        if (auto* midi = dynamic_cast<MidiClip*> (&clip))
            return midi->createAudioNode().release();

        if (auto* step = dynamic_cast<StepClip*> (&clip))
            return step->createAudioNode().release();

        return nullptr;
    }

    /** The play ranges of a track in a comp, in seconds: each section of the track widened
        by half the crossfade on both sides, overlaps between neighbours split in the middle.
    */
    juce::Array<juce::Range<double>> getCompPlayRanges (AudioTrack& track, TrackCompManager::TrackComp& comp, double h)
    {
        auto& tempo = track.edit.getTempoSequence();
        const bool inBeats = comp.timeFormat.get() == TrackCompManager::TrackComp::beats;
        juce::Array<juce::Range<double>> ranges;

        for (auto& r : comp.getSectionRanges (&track))
        {
            double start = r.timeRange.getStart(), end = r.timeRange.getEnd();

            if (inBeats)
            {
                start = tempo.beatsToTime (start);
                end = tempo.beatsToTime (end);
            }

            // The widening is done in seconds, after any conversion from beats, so the crossfade
            // has the same length at every tempo.
            start -= h;
            end = std::max (start, end + h);
            ranges.add ({ start, end });
        }

        // Sections 0 to 4 and 4 to 8 with h at 0.01 become -0.01 to 4.01 and 3.99 to 8.01. The
        // overlap of 0.02 is halved, and both ranges now meet at 4.
        for (int i = 1; i < ranges.size(); ++i)
        {
            auto& previous = ranges.getReference (i - 1);
            auto& current = ranges.getReference (i);
            const double overlap = previous.getEnd() - current.getStart();

            if (overlap > 0.0)
            {
                // The limits below keep an end from falling before its start when a range is
                // shorter than half the overlap.
                double previousEnd = previous.getEnd() - overlap * 0.5;
                double currentStart = current.getStart() + overlap * 0.5;
                double currentEnd = std::max (current.getEnd(), currentStart);
                previousEnd = std::max (previousEnd, previous.getStart());

                previous = { previous.getStart(), previousEnd };
                current = { currentStart, currentEnd };
            }
        }

        return ranges;
    }

    /** Silent outside the play ranges, fading in and out over the crossfade at every
        range border.
    */
    AudioNode* createCompNode (AudioNode* input, const juce::Array<juce::Range<double>>& ranges, double crossfade)
    {
        juce::Array<juce::Range<double>> muted;
        // Ranges 2 to 5 and 8 to 9 give muted stretches 0 to 2, 5 to 8 and 9 onwards. A first
        // range that begins at or before 0 gets no leading gap, and a track without ranges is
        // muted throughout.
        double gapStart = 0.0;

        for (auto& r : ranges)
        {
            if (r.getStart() > gapStart)
                muted.add ({ gapStart, r.getStart() });

            gapStart = std::max (gapStart, r.getEnd());
        }

        muted.add ({ gapStart, std::numeric_limits<double>::max() });

        AudioNode* node = new TimedMutingAudioNode (input, muted);

        if (crossfade > 0.0)
        {
            // Every range wraps one more fade node around the earlier ones. A section from 2 to 5
            // with a crossfade of 0.02 arrives as 1.99 to 5.01, so it fades in from 1.9899 to
            // 2.0099 and out from 4.9901 to 5.0101. The section's border thus lies mid-fade,
            // unless the range was cut back against a neighbour.
            for (auto& r : ranges)
            {
                const double in = r.getStart() - 0.0001, out = r.getEnd() + 0.0001;
                node = new FadeInOutAudioNode (node, { in, in + crossfade }, { out - crossfade, out },
                                               AudioFadeCurve::linear, AudioFadeCurve::linear, false);
            }
        }

        return node;
    }

    /** Lets the playback context reach the track builders. */
    struct BuilderRegistration
    {
        BuilderRegistration()
        {
            auto& sources = PlaybackGraphSources::get();
            sources.createAudioTrackNode  = [] (AudioTrack& t, const AudioNodeBuildParams& p) { return t.createAudioNode (p); };
            sources.createFolderTrackNode = [] (FolderTrack& t, const AudioNodeBuildParams& p) { return t.createAudioNode (p); };
        }
    };

    // Exists only for its constructor, which runs during static initialisation. Nothing refers to
    // the object by name, yet removing it would drop the registration.
    const BuilderRegistration builderRegistration;
}

//==============================================================================
bool AudioTrack::isSidechainSource() const
{
    // Searches the plug-ins of the whole edit, since the one that listens may sit on another
    // track. The cost is paid again for each track that is built.
    for (auto* f : edit.getAllFilters (false))
        if (f->sidechainSourceID.get() == itemID)
            return true;

    return false;
}

juce::Array<Track*> AudioTrack::getSidechainSourceTracks() const
{
    juce::Array<Track*> result;
    juce::ReferenceCountedArray<AudioFilter> filters;
    collectFilters (filters);

    // IDs that lead to no track are skipped, and a source used by several plug-ins is listed once.
    for (auto* f : filters)
        if (f->sidechainSourceID.get().isValid())
            if (auto* t = dynamic_cast<Track*> (edit.findEditElementForID (f->sidechainSourceID.get())))
                result.addIfNotAlreadyThere (t);

    return result;
}

//==============================================================================
AudioNode* AudioTrack::createAudioNode (const AudioNodeBuildParams& params)
{
    CRASH_TRACER;

    // A render ignores the freeze and plays the clips themselves. The frozen node is returned
    // before the input taps and the read-ahead below come into play.
    if (! params.forRender && frozenIndividually.get())
        return createFrozenNode (params);

    auto* node = createTrackContentNode (params);

    // The track's own inputs hear what the track plays, for tracks that record it.
    if (! params.forRender && waveInputDevice->isEnabled())
        node = new WaveInputDevice::WaveInputDeviceAudioNode (*waveInputDevice, node);

    if (! params.forRender && midiInputDevice->isEnabled())
        node = new MidiInputDevice::MidiInputDeviceAudioNode (*midiInputDevice, node);

    // With a larger internal buffer a self-contained track is rendered ahead in chunks
    // of several device blocks.
    if (! params.forRender)
    {
        // Without a device manager the multiplier stays 1, so dm is not null wherever it is used
        // below.
        auto* dm = DeviceManager::getInstanceIfExists();
        const int multiplier = dm != nullptr ? dm->internalBufferMultiplier : 1;

        // Input tracks, live inputs, enabled track inputs and plug-ins that need whole blocks all
        // tie the track to the device's own pace, so any one of them rules out rendering ahead.
        if (multiplier != 1
             && findDirectInputTracks (*this).isEmpty()
             && findLiveInputsFor (*this).isEmpty()
             && ! waveInputDevice->isEnabled() && ! midiInputDevice->isEnabled()
             && pluginsAllowBuffering (*this))
        {
            auto* device = dm->deviceManager.getCurrentAudioDevice();
            // A multiplier of 4 on a device with 256 samples gives chunks of 1024. With no open
            // device, 16 stands in for the block size.
            const int blockSize = device != nullptr ? device->getCurrentBufferSizeSamples() : 16;
            node = new BufferingAudioNode (node, blockSize * multiplier);
        }
    }

    return node;
}

AudioNode* AudioTrack::createFrozenNode (const AudioNodeBuildParams& params)
{
    // The freeze file stands in for the clips and input tracks; the plug-ins always run,
    // since those before the freeze point pass audio through while frozen.
    const double length = getLengthIncludingInputTracks();
    // The node spans the input tracks' length as well, since the file replaces them too and they
    // may outlast this track's clips.
    AudioNode* node = new WaveAudioNode (AudioFile (getFreezeFile()), { 0.0, length }, 0.0, {}, 1.0,
                                         ClipLevelPointers(), true, true);
    node = applyPluginChain (*this, node, params.addAntiDenormalNoise);
    node = applySidechainSend (*this, node);
    return new TrackMutingAudioNode (*this, node, false);
}

AudioNode* AudioTrack::createTrackContentNode (const AudioNodeBuildParams& params)
{
    // The clips, each within its own time range. The clips a render chose are sorted once
    // and looked up by address: searching the whole choice for each clip of the track
    // would take the product of the two counts when a crowded track's clips are chosen.
    std::vector<Clip*> allowed;

    // Null means that no choice was made and all clips play; an empty choice is not null and lets
    // none through.
    if (params.allowedClips != nullptr)
    {
        allowed.assign (params.allowedClips->begin(), params.allowedClips->end());
        // std::less gives a total order for pointers to unrelated objects, which a plain < does
        // not promise. The binary search has to use the same order.
        std::sort (allowed.begin(), allowed.end(), std::less<Clip*>());
    }

    auto combiner = std::make_unique<CombiningAudioNode>();
    bool hasClips = false;

    for (auto* clip : getClips())
    {
        if (params.allowedClips != nullptr && ! std::binary_search (allowed.begin(), allowed.end(), clip, std::less<Clip*>()))
            continue;

        // Set before the node is built, so a track whose clips play nothing still counts as one
        // with clips and gets its live MIDI node.
        hasClips = true;

        if (auto* node = createClipNode (*clip, params))
            combiner->addInput (clip->getStartTime(), clip->getEndTime(), node);
    }

    // Live inputs that monitor into this track.
    juce::Array<AudioNode*> liveNodes;

    // These nodes are raw pointers that nothing here owns until addLiveNodes hands them to a
    // mixer, so a path taken with numLive above 0 has to call it.
    if (! params.forRender)
        for (auto* i : findLiveInputsFor (*this))
            if (auto* live = i->createLiveInputNode())
                liveNodes.add (live);

    const int numLive = liveNodes.size();
    const auto inputTracks = findDirectInputTracks (*this);
    const int n = inputTracks.size();
    // n also counts tracks that addInputTrackNodes will skip because they are not processed with
    // their parents. From two input tracks on, a render mixes in 64 bits, while playback does so
    // only when the property is on.
    const bool use64Bit = n > 1 && (params.forRender || isPropertyOn ("use64Bit"));
    const bool multiCpu = n >= 2 && getNumCpusToUse() > 1;

    auto addInputTrackNodes = [&] (MixerAudioNode& mixer)
    {
        // This recurses: each input track builds its full chain with its own plug-ins, and through
        // it the tracks that lead into that one.
        for (auto* t : inputTracks)
            if (t->isProcessedWithParents())
                mixer.addInput (t->createAudioNode (params));
    };

    auto addLiveNodes = [&] (MixerAudioNode& mixer)
    {
        for (int i = numLive; --i >= 0;)
            mixer.addInput (liveNodes.getUnchecked (i));
    };

    // Closes a chain in a fixed order: plug-ins, sidechain send, then muting outermost. The send
    // therefore carries the sound after the plug-ins.
    auto finishChain = [&] (AudioNode* node)
    {
        if (params.includePlugins)
            node = applyPluginChain (*this, node, params.addAntiDenormalNoise);

        node = applySidechainSend (*this, node);
        return new TrackMutingAudioNode (*this, node, false);
    };

    const bool watchRecording = ! params.forRender;
    AudioNode* node = nullptr;

    if (! hasClips)
    {
        combiner.reset();

        if (numLive > 0)
        {
            auto mixer = std::make_unique<MixerAudioNode> (use64Bit, n > 0 && multiCpu);

            if (n > 0)
            {
                // The input tracks get a mixer and a muting node of their own, and the live inputs
                // join outside that inner node.
                auto inner = std::make_unique<MixerAudioNode> (use64Bit, multiCpu);
                addInputTrackNodes (*inner);
                mixer->addInput (new TrackMutingAudioNode (*this, inner.release(), false));
            }
            else
            {
                mixer = std::make_unique<MixerAudioNode> (use64Bit, false);
            }

            addLiveNodes (*mixer);
            return finishChain (mixer.release());
        }

        if (n > 0)
        {
            auto mixer = std::make_unique<MixerAudioNode> (use64Bit, multiCpu);
            addInputTrackNodes (*mixer);
            node = mixer.release();

            if (params.includePlugins)
                node = applyPluginChain (*this, node, params.addAntiDenormalNoise);

            return new TrackMutingAudioNode (*this, node, false);
        }

        // An empty mixer serves as the source, so the plug-ins of a track with neither clips nor
        // inputs still have a node to wrap.
        node = new MixerAudioNode (false, false);

        if (! params.includePlugins)
            return applySidechainSend (*this, node);

        node = applyPluginChain (*this, node, params.addAntiDenormalNoise);
        node = applySidechainSend (*this, node);
        return new TrackMutingAudioNode (*this, node, false);
    }

    node = new PlayHeadAudioNode (combiner.release());

    // In a comp, the track plays only inside its own sections.
    if (compGroup.get() != -1)
    {
        // An index with no comp behind it gives null, and the track then plays as if it were in
        // none.
        if (auto* comp = edit.getTrackCompManager().getTrackComp (compGroup.get()))
        {
            const double h = TrackCompManager::TrackComp::getHalfCrossfadeSeconds();
            // Applied to the clips alone: live MIDI, live inputs and input tracks join further out
            // and are not confined to the sections. Plug-ins also come later, so their tails can
            // run past a border. Twice h is the full crossfade.
            node = createCompNode (node, getCompPlayRanges (*this, *comp, h), 2.0 * h);
        }
    }

    // A clip-less track gets no live MIDI node, so that MIDI sent to it is reported wasted.
    node = new LiveMidiInjectingAudioNode (*this, node);

    // With nothing to mix in, no mixer is needed, and the outermost muting node takes the
    // recording flag itself.
    if (n == 0 && numLive == 0)
    {
        if (params.includePlugins)
            node = applyPluginChain (*this, node, params.addAntiDenormalNoise);

        node = applySidechainSend (*this, node);
        return new TrackMutingAudioNode (*this, node, watchRecording);
    }

    // Once other sources are mixed in, the recording flag goes to a node around the clips only,
    // which leaves input tracks and live inputs outside it. finishChain then passes false for the
    // outer node.
    auto watched = params.forRender ? node : new TrackMutingAudioNode (*this, node, true);

    if (numLive == 0)
    {
        auto mixer = std::make_unique<MixerAudioNode> (use64Bit, multiCpu);
        mixer->addInput (watched);
        addInputTrackNodes (*mixer);
        return finishChain (mixer.release());
    }

    // Live inputs join in this outer mixer. Clips and input tracks, when there are both, are first
    // gathered in an inner mixer and share a muting node that the live inputs bypass.
    auto outer = std::make_unique<MixerAudioNode> (use64Bit, false);

    if (n == 0)
    {
        outer->addInput (watched);
    }
    else
    {
        auto inner = std::make_unique<MixerAudioNode> (use64Bit, multiCpu);
        inner->addInput (watched);
        addInputTrackNodes (*inner);
        outer->addInput (new TrackMutingAudioNode (*this, inner.release(), false));
    }

    addLiveNodes (*outer);
    return finishChain (outer.release());
}

//==============================================================================
AudioNode* FolderTrack::createAudioNode (const AudioNodeBuildParams& params)
{
    CRASH_TRACER;

    // Null means the folder has no node of its own: only a submix folder that finds audio tracks
    // or folders to mix builds one.
    if (! isSubmixFolder())
        return nullptr;

    auto audioTracks = findAllAudioSubTracks (false);
    juce::Array<FolderTrack*> folders;

    for (auto* t : findAllSubTracks (false))
        if (auto* f = dynamic_cast<FolderTrack*> (t))
            folders.add (f);

    if (audioTracks.isEmpty() && folders.isEmpty())
        return nullptr;

    // Folders count towards using several CPUs but not towards 64-bit mixing: one audio track and
    // one folder leave use64Bit false, yet can turn multiCpu on.
    const bool use64Bit = audioTracks.size() > 1 && (params.forRender || isPropertyOn ("use64Bit"));
    const bool multiCpu = audioTracks.size() + folders.size() >= 2 && getNumCpusToUse() > 1;

    auto isAllowed = [&params] (Track& t)
    {
        // Without a choice every track passes. Otherwise the track at position 3 of the edit's
        // track list passes only if entry 3 is set.
        return params.allowedTracks == nullptr || (*params.allowedTracks)[t.getIndexInEditTrackList()];
    };

    auto mixer = std::make_unique<MixerAudioNode> (use64Bit, multiCpu);

    for (auto* folder : folders)
    {
        if (! folder->isProcessedWithParents())
            continue;

        if (folder->isSubmixFolder())
        {
            // The sub-folder mixes its own tracks and applies its own plug-ins. The choice of
            // tracks is not tested for the folder itself; it travels on in params and is tested
            // for the tracks inside.
            mixer->addInput (folder->createAudioNode (params));
        }
        else
        {
            // A plain folder would answer null, so its audio tracks feed this mixer directly.
            for (auto* t : folder->findAllAudioSubTracks (false))
                if (isAllowed (*t))
                    mixer->addInput (t->createAudioNode (params));
        }
    }

    for (auto* t : audioTracks)
        if (isAllowed (*t))
            mixer->addInput (t->createAudioNode (params));

    AudioNode* node = mixer.release();

    // The folder's plug-ins work on the finished mix, after each sub-track's own chain, and the
    // muting node sits outside them.
    if (params.includePlugins)
        node = applyPluginChain (*this, node, params.addAntiDenormalNoise);

    return new TrackMutingAudioNode (*this, node, false);
}

} // namespace quorvelle_engine
