// Throw-away edits for auditioning a file or a clip on its own, and for giving a plug-in
// editor an edit to run in.
#include "quorvelle_Edit.h"
#include "quorvelle_EditMidiSync.h"
#include "quorvelle_EditViewState.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    /** An edit of no project, with the smallest history, made from nothing. */
    std::unique_ptr<Edit> createThrowAwayEdit()
    {
        // The item part of the id is a random number from 0 to 67108862, so two previews that
        // exist at once are unlikely to share an id.
        const ProjectItemID id (0, juce::Random::getSystemRandom().nextInt (67108863));
        return std::make_unique<Edit> (id, Edit::rolePrivatePreview, nullptr, 1);
    }

    /** The tempo in force at the start: the last setting within the first 10 ms. */
    double getStartingBpm (Edit& edit)
    {
        auto& tempos = edit.getTempoSequence();

        // The search runs backwards so that the last of several early settings wins. With settings
        // at 0 s (120 bpm), 0.005 s (90 bpm) and 8 s (140 bpm), the one at 8 s is passed over and
        // 90 is returned.
        for (int i = tempos.getNumTempos(); --i >= 0;)
            if (auto* t = tempos.getTempo (i); t != nullptr && t->getStartTime() <= 0.01)
                return t->getBpm();

        // No setting starts early enough, so the first one stands in. With no settings at all the
        // result is 120, which keeps the caller's division by the tempo valid.
        if (auto* first = tempos.getTempo (0))
            return first->getBpm();

        return 120.0;
    }

    // A type the source lacks leaves the destination's own child as it is. An existing child is
    // written into instead of gaining a sibling of the same type, because getChildWithName finds
    // just the first. The append needs a copy, since a ValueTree node can have one parent only.
    void copyChild (Edit& dest, const Edit& source, const juce::Identifier& type)
    {
        const auto from = source.state.getChildWithName (type);

        if (! from.isValid())
            return;

        auto to = dest.state.getChildWithName (type);

        if (to.isValid())
            copyValueTree (to, from, nullptr);
        else
            dest.state.appendChild (from.createCopy(), nullptr);
    }
}

//==============================================================================
std::unique_ptr<Edit> Edit::createEditForPreviewingFile (const juce::File& file, Edit* editToMatch,
                                                         bool syncTempo, bool syncPitch, bool* wasTempoSynced)
{
    CRASH_TRACER;
    auto edit = createThrowAwayEdit();
    edit->ensureNumberOfAudioTracks (1);
    edit->isPreviewEdit = true;

    // Written before the first early return, so the caller reads a definite false whenever the
    // tempo is not matched.
    if (wasTempoSynced != nullptr)
        *wasTempoSynced = false;

    // A missing track or clip is not reported: the caller still gets an edit, with less in it, and
    // never null.
    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();

    if (track == nullptr)
        return edit;

    const bool isMidiFile = file.hasFileExtension ("mid;midi");
    // The clip starts with no source and a provisional length of 1 second. The real length is set
    // at the end, once tempo matching has had its say.
    auto* clip = insertNewClip (*track, edit->createNewItemID(), file.getFileNameWithoutExtension(),
                                isMidiFile ? TrackItem::Type::midi : TrackItem::Type::wave,
                                {}, false, 0.0, 1.0, 0.0, false, {});

    if (clip == nullptr)
        return edit;

    // Null for a clip that is not an AudioClipBase; the whole tempo and pitch block below is then
    // skipped.
    auto* audioClip = dynamic_cast<AudioClipBase*> (clip);

    if (audioClip != nullptr)
        audioClip->stopFileTimerForGood();

    clip->setSourceFile (file, false);

    const auto info = AudioFile (file).getInfo();
    // A file whose sample rate is unknown gets length 0 instead of a division by zero. 88200
    // samples at 44100 Hz give 2.0 seconds.
    double previewLength = info.sampleRate > 0.0 ? (double) info.lengthInSamples / info.sampleRate : 0.0;

    if (editToMatch != nullptr && audioClip != nullptr)
    {
        if (syncTempo || syncPitch)
        {
            audioClip->previewTimestretch = true;
            // The loop info has to be in place before the beat count and root note are asked for
            // below.
            audioClip->setLoopInfo (AudioFile (file).getInfo().loopInfo);
            audioClip->setTimeStretchMode (6);
        }

        const double bpm = getStartingBpm (*editToMatch);

        if (syncTempo)
        {
            // Only the tempo changes; the start beat and the curve are handed back as they were.
            if (auto* first = edit->getTempoSequence().getTempo (0))
                first->set (first->getStartBeat(), bpm, first->getCurve(), true);

            EditMidiSync::setTimecodeFormat (*edit, EditMidiSync::getTimecodeFormat (*editToMatch));

            const auto clipInfo = audioClip->getWaveInfo();

            // Without a beat count the clip keeps its own speed and length, and wasTempoSynced
            // stays false. Otherwise a 4 second file at 2 beats per second, matched to 100 bpm,
            // lasts 4 * 120 / 100 = 4.8 seconds.
            if (clipInfo.sampleRate > 0.0 && audioClip->getLoopInfoNumBeats() > 0.0)
            {
                // The file's own tempo over the one it must follow.
                previewLength *= clipInfo.loopInfo.getBeatsPerSecond (clipInfo) * 60.0 / bpm;
                audioClip->setAutoTempo (true);

                if (wasTempoSynced != nullptr)
                    *wasTempoSynced = true;
            }
        }

        if (syncPitch)
        {
            copyChild (*edit, *editToMatch, ModelIds::PITCHSEQUENCE);
            // A root note of -1 leaves automatic pitch off, even though the pitch sequence has
            // been copied.
            audioClip->setAutoPitch (audioClip->getLoopInfoRootNote() != -1);
        }
    }

    // Comes last because previewLength may have been rescaled above. The marked region covers
    // exactly the clip.
    clip->setPosition (0.0, previewLength, 0.0);
    edit->getViewState().setMarkedRegion (0.0, previewLength);
    return edit;
}

// Unlike the file preview, the copy keeps the source's start time, offset and item id, so it meets
// the same stretch of the copied tempo and pitch sequences as the original does.
std::unique_ptr<Edit> Edit::createEditForPreviewingClip (Clip& source)
{
    CRASH_TRACER;
    auto edit = createThrowAwayEdit();

    // Renders and proxies of the copy land beside those of the clip it copies.
    edit->tempDirectoryPath = source.edit.getTempDirectory (false).getFullPathName();
    edit->ensureNumberOfAudioTracks (1);

    copyChild (*edit, source.edit, ModelIds::TEMPOSEQUENCE);
    copyChild (*edit, source.edit, ModelIds::PITCHSEQUENCE);
    EditMidiSync::setTimecodeFormat (*edit, EditMidiSync::getTimecodeFormat (source.edit));
    edit->isPreviewEdit = true;

    auto* track = edit->getTracksOfType<AudioTrack>().getFirst();

    if (track == nullptr)
        return edit;

    // The children are added to a detached copy, so the source clip's own state is not altered by
    // a preview.
    auto sourceState = source.state.createCopy();
    Clip::addUnmadeChildrenToCopy (source.edit, sourceState);

    if (auto* copy = insertNewClip (*track, source.itemID, source.getName(), source.type, source.sourceId.get(), false,
                                    source.getStartTime(), source.getLength(), source.getOffset(), false,
                                    sourceState))
    {
        copy->setPosition (source.getStartTime(), source.getLength(), source.getOffset());
        copy->setLoopRange (source.getLoopStart(), source.getLoopLength());

        // A clip whose file is no item of a project is found through its file alone.
        if (copy->currentSourceFile != source.currentSourceFile && source.currentSourceFile.existsAsFile())
            copy->setSourceFile (source.currentSourceFile, false);

        if (copy->isMidi())
            track->getOutput().setOutputToDefaultDevice (true);
    }

    return edit;
}

// Makes an edit with one audio track and no clip. It does not set isPreviewEdit, unlike the two
// functions above.
std::unique_ptr<Edit> Edit::createSingleTrackEdit()
{
    CRASH_TRACER;
    auto edit = createThrowAwayEdit();
    edit->ensureNumberOfAudioTracks (1);

    if (auto* track = edit->getTracksOfType<AudioTrack>().getFirst())
        track->getOutput().setOutputToDefaultDevice (false);

    return edit;
}

} // namespace quorvelle_engine
