// Offline renders of clips into the takes of a new comp clip.
#include "RenderingHelpers.h"

#include "widgets/MenuHelpers.h"
#include "render/GeneralExporter.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/export/quorvelle_RenderOptions.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_ScopedSoloIsolator.h>
#include <quorvelle_engine/selection/quorvelle_SelectableClass.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

// Searches the full track list, nested tracks included, from index onwards and returns the first
// audio track found, so an index that names another kind of track moves down to the next audio
// one. A negative index counts as 0. If none follows, a new track goes in after the last top-level
// track.
AudioTrack* getOrInsertAudioTrackAt (Edit& edit, int index)
{
    const auto tracks = edit.getAllTracks (true);

    for (int i = juce::jmax (0, index); i < tracks.size(); ++i)
        if (auto* a = dynamic_cast<AudioTrack*> (tracks.getUnchecked (i)))
            return a;

    const auto topLevel = edit.getAllTracks (false);
    auto* last = topLevel.getLast();
    return edit.insertNewAudioTrack (TrackPlacement ({}, last != nullptr ? last->itemID : ProjectItemID()), nullptr);
}

// Renders each clip to its own file over the time span of all of them, then makes one wave clip
// with those files as its takes, on the audio track at or below the topmost source track. With ask
// false no menu appears and the source clips stay.
void createAudioCompFromClips (EditViewState& viewState, const juce::Array<Clip*>& clips, bool ask)
{
    const ScopedCrashTrace trace (__FILE__, "createAudioCompFromClips", __LINE__);

    if (clips.size() < 2)
        return;

    // What a replacement deletes, whatever the selection becomes meanwhile.
    juce::ReferenceCountedArray<Clip> originals;

    for (auto* c : clips)
        if (c != nullptr)
            originals.add (c);

    int choice = 1;

    if (ask)
    {
        juce::PopupMenu m;
        addItemWithShortcut (m, TRANS("Leave existing clips"), 1, 0, nullptr);
        addItemWithShortcut (m, TRANS("Replace selected clips"), 2, 0, nullptr);
        choice = showMenuAtButtonUnderMouse (m);

        // Neither menu item has id 0; leaving here comes before anything in the edit is touched.
        if (choice == 0)
            return;
    }

    auto& edit = viewState.edit;
    juce::Array<Track*> tracks;
    int topIndex = -1;
    juce::Range<double> range;
    bool first = true;
    int bitDepth = 16;
    double sampleRate = 44100.0;

    for (auto* c : originals)
    {
        // Each track counts once. topIndex ends as the lowest index: tracks 5 and 2 give 2. It
        // stays -1 if no clip has a track.
        if (auto* t = c->getTrack(); t != nullptr && tracks.addIfNotAlreadyThere (t))
        {
            const int index = t->getIndexInEditTrackList();
            topIndex = topIndex < 0 ? index : juce::jmin (topIndex, index);
        }

        // The jmax keeps a negative length from putting the end before the start.
        const double start = c->getStartTime(), end = juce::jmax (start, start + c->getLength());
        // The first clip sets the range by itself, as joining it to the initial 0 to 0 would pull
        // the start to zero. Clips at 4 to 6 and 5 to 9 give 4 to 9.
        range = first ? juce::Range<double> (start, end)
                      : juce::Range<double> (juce::jmin (range.getStart(), start), juce::jmax (range.getEnd(), end));
        first = false;

        if (auto* audio = dynamic_cast<AudioClipBase*> (c))
        {
            const auto info = audio->getAudioFile().getInfo();

            if (info.sampleRate > 0.0)
            {
                // The two maxima are independent, with floors of 16 bits and 44100: a 24-bit file
                // at 48000 and a 16-bit one at 96000 give 24 bits at 96000 for every render.
                bitDepth = juce::jmax (bitDepth, info.bitsPerSample);
                sampleRate = juce::jmax (sampleRate, info.sampleRate);
            }
        }
    }

    if (range.isEmpty())
    {
        showBubbleMessageError (TRANS("The selected clips were not long enough to render"));
        return;
    }

    bool succeeded = false;
    {
        // The live graph goes while the renders run; it comes back below in every case.
        if (edit.transportHooks.freePlaybackContext)
            edit.transportHooks.freePlaybackContext();

        // Lives until the enclosing block ends, so its isolation is over before the playback
        // context is allocated again.
        const ScopedSoloIsolator isolator (edit, tracks);
        SelectionManager* selection = nullptr;

        for (auto* sm : SelectionManager::getAllSelectionManagers())
            if (sm->editViewState == &viewState)
            {
                selection = sm;
                break;
            }

        // Holds a null for a clip that could not be rendered; the loops below skip nulls.
        juce::ReferenceCountedArray<ProjectItem> renders;

        for (auto* c : originals)
        {
            auto options = RenderOptions::forClipRender ({ c }, false);

            if (options == nullptr)
            {
                renders.add (nullptr);
                continue;
            }

            options->markedRegion = false;
            options->selectedTracksOnly = false;
            options->selectedClipsOnly = false;

            // The options of a clip render name no file: the proposed one is the render
            // default (beside the edit, in the options' format), never a bare name that
            // would land in the working folder.
            auto p = options->getRenderParameters (edit, selection, {});
            const auto proposed = GeneralExporter::getDefaultDestination (edit, *options);

            if (proposed == juce::File())
            {
                renders.add (nullptr);
                continue;
            }

            // Clip names may hold characters that file names can't, and may repeat: if "Gtr.wav"
            // exists, the next file becomes "Gtr (2).wav".
            p.destFile = proposed.getSiblingFile (juce::File::createLegalFileName (c->getName()) + proposed.getFileExtension())
                                 .getNonexistentSibling (true);
            p.allowedClips = { c };
            p.bitDepth = bitDepth;
            p.sampleRate = sampleRate;
            p.usePlugins = dynamic_cast<AudioClipBase*> (c) == nullptr;
            p.useMasterPlugins = false;
            // Every render covers the common range, not its clip's own length, so all takes line
            // up with the comp clip's start. In a range of 4 to 9, a clip at 5 begins one second
            // into its file.
            p.time = range;

            renders.add (Renderer::render (TRANS("Creating comp file for \"XDVX\"").replace ("XDVX", c->getName()) + "...", p));
        }

        if (auto* track = getOrInsertAudioTrackAt (edit, topIndex))
        {
            ProjectItem* source = nullptr;

            for (auto* r : renders)
                if (r != nullptr)
                {
                    source = r;
                    break;
                }

            if (source != nullptr)
            {
                // The first usable render serves as the clip's source, and the loop below adds it
                // as a take too.
                auto* comp = insertNewClipWithNewID (*track, track->getName() + " " + TRANS("Comp"), TrackItem::Type::wave,
                                                     source->getID(), false, false, range.getStart(), range.getLength(), 0.0, {});

                if (comp != nullptr)
                {
                    edit.restartUndoTransactionTimer();

                    if (auto* wave = dynamic_cast<WaveAudioClip*> (comp))
                        for (auto* r : renders)
                            if (r != nullptr)
                                wave->addTake (r->getID());

                    // Deletion waits until the comp clip exists, so the originals survive a failed
                    // render or insertion.
                    if (choice == 2)
                    {
                        SelectableList list;

                        for (auto* c : originals)
                            list.add (c);

                        if (auto* cls = SelectableClass::findClassFor (comp))
                            cls->deleteSelected (list, false);
                    }

                    succeeded = true;
                }
            }
        }
    }

    // The block above has no return, so failures reach this point too; an early exit there would
    // leave a live edit without its playback context.
    if ((edit.getRole() & Edit::roleNotLiveEdit) == 0 && edit.transportHooks.ensureContextAllocated)
        edit.transportHooks.ensureContextAllocated (false);

    if (! succeeded)
        showBubbleMessageError (TRANS("There was a problem rendering the selected clips"));
}

// Unpacks the clip's takes into separate clips, builds the comp from those and then removes them
// again. The clip itself goes only if replace is set.
void createAudioCompFromTakes (EditViewState& viewState, Clip& clip, bool replace)
{
    // Holds a reference so that the clip outlives its removal from the parent.
    Clip::Ptr keep (&clip);
    const auto unpacked = clip.unpackTakes();
    juce::Array<Clip*> list;

    for (auto* c : unpacked)
        list.add (c);

    createAudioCompFromClips (viewState, list, false);

    for (auto* c : unpacked)
        c->removeFromParent();

    if (replace)
        clip.removeFromParent();
}
