// Offline renders of clips into the takes of a new comp clip.
#include "RenderingHelpers.h"

#include <optional>

#include "../widgets/MenuHelpers.h"
#include "GeneralExporter.h"
#include "../../projects/AddToLibraryDialog.h"
#include "../../projects/LoopLibrary.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/export/quorvelle_RenderOptions.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_ScopedSoloIsolator.h>
#include <quorvelle_engine/selection/quorvelle_SelectableClass.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

// Looks from the index onwards and takes the first audio track, passing over tracks of other
// kinds; a negative index starts at 0. If none follows, a new track is placed after the last
// top-level one, even when audio tracks exist before the index.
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

/** createAudioCompFromClips, telling whether the comp clip was made. */
static bool makeAudioCompFromClips (EditViewState& viewState, const juce::Array<Clip*>& clips, bool ask)
{
    const ScopedCrashTrace trace (__FILE__, "createAudioCompFromClips", __LINE__);

    if (clips.size() < 2)
        return false;

    // What a replacement deletes, whatever the selection becomes meanwhile.
    juce::ReferenceCountedArray<Clip> originals;

    // The references also keep the clips alive while the menu is open and the renders run, when
    // the caller's array holds only bare pointers.
    for (auto* c : clips)
        if (c != nullptr)
            originals.add (c);

    // 1 leaves the clips, 2 replaces them and 0 is a dismissed menu. Without asking, the clips
    // stay, and a caller that wants them gone removes them itself, as createAudioCompFromTakes
    // does.
    int choice = 1;

    if (ask)
    {
        juce::PopupMenu m;
        addItemWithShortcut (m, TRANS("Leave existing clips"), 1, 0, nullptr);
        addItemWithShortcut (m, TRANS("Replace selected clips"), 2, 0, nullptr);
        choice = showMenuAtButtonUnderMouse (m);

        if (choice == 0)
            return false;
    }

    auto& edit = viewState.edit;
    juce::Array<Track*> tracks;
    int topIndex = -1;
    juce::Range<double> range;
    bool first = true;
    // The floor for the takes' format, raised to the highest depth and rate among the clips. A
    // 16-bit 48000 clip with a 24-bit 44100 one gives 24 bits at 48000, so the two values may come
    // from different clips.
    int bitDepth = 16;
    double sampleRate = 44100.0;

    for (auto* c : originals)
    {
        // The track is entered once however many clips it has, and the smallest index wins: clips
        // on tracks 5 and 3 look for the comp's place from 3.
        if (auto* t = c->getTrack(); t != nullptr && tracks.addIfNotAlreadyThere (t))
        {
            const int index = t->getIndexInEditTrackList();
            topIndex = topIndex < 0 ? index : juce::jmin (topIndex, index);
        }

        const double start = c->getStartTime(), end = juce::jmax (start, start + c->getLength());
        // The first clip sets the range alone, since joining it to the default range would pull
        // the start to 0. Clips at 4 to 8 and 6 to 10 give 4 to 10.
        range = first ? juce::Range<double> (start, end)
                      : juce::Range<double> (juce::jmin (range.getStart(), start), juce::jmax (range.getEnd(), end));
        first = false;

        if (auto* audio = dynamic_cast<AudioClipBase*> (c))
        {
            // The file the clip plays from: its take's source, or an edit clip's render,
            // not the render of its own processing.
            const auto info = audio->getWaveInfo();

            // A clip with no known rate has no usable file information and leaves the format
            // alone.
            if (info.sampleRate > 0.0)
            {
                bitDepth = juce::jmax (bitDepth, info.bitsPerSample);
                sampleRate = juce::jmax (sampleRate, info.sampleRate);
            }
        }
    }

    // This has to come before the edit is marked as being rendered: returning from here on would
    // skip the lines that undo that.
    if (range.isEmpty())
    {
        showBubbleMessageError (TRANS("The selected clips were not long enough to render"));
        return false;
    }

    bool succeeded = false;
    {
        // The edit is marked as being rendered and its live graph goes while the renders
        // run; both come back below in every case.
        edit.setBeingRendered (true);

        if (edit.transportHooks.freePlaybackContext)
            edit.transportHooks.freePlaybackContext();

        // Lives until the end of this block, so the solo states are given back before the playback
        // context is set up again below.
        const ScopedSoloIsolator isolator (edit, tracks);
        SelectionManager* selection = nullptr;

        // Finds the selection manager that belongs to this view of the edit. Without one the
        // pointer stays null and is passed on as such.
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            if (sm->editViewState == &viewState)
            {
                selection = sm;
                break;
            }

        juce::ReferenceCountedArray<ProjectItem> renders;

        for (auto* c : originals)
        {
            auto options = RenderOptions::forClipRender ({ c }, false);

            if (options == nullptr)
            {
                // A clip that cannot be rendered leaves a null entry and the others carry on; the
                // loops below skip the nulls.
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

            // Each file is named after its clip in the default folder. Clips often share a name,
            // and the nonexistent sibling keeps a later render from writing over an earlier take's
            // file.
            p.destFile = proposed.getSiblingFile (juce::File::createLegalFileName (c->getName()) + proposed.getFileExtension())
                                 .getNonexistentSibling (true);
            p.allowedClips = { c };
            p.bitDepth = bitDepth;
            p.sampleRate = sampleRate;
            // A clip that is not audio, such as a MIDI clip, makes no sound without an instrument,
            // so only those go through plug-ins. Audio clips are rendered dry.
            p.usePlugins = dynamic_cast<AudioClipBase*> (c) == nullptr;
            p.useMasterPlugins = false;
            // Every take covers the whole range, not just its own clip, so that all takes line up
            // in the comp clip. In a range of 4 to 10, the clip that starts at 6 begins 2 into its
            // file.
            p.time = range;

            // The name goes in after the translation, so one translated sentence serves every
            // clip.
            renders.add (Renderer::render (TRANS("Creating comp file for \"XDVX\"").replace ("XDVX", c->getName()) + "...", p));
        }

        if (auto* track = getOrInsertAudioTrackAt (edit, topIndex))
        {
            ProjectItem* source = nullptr;

            // The comp clip needs one source to be created from, and the first render that worked
            // will do.
            for (auto* r : renders)
                if (r != nullptr)
                {
                    source = r;
                    break;
                }

            if (source != nullptr)
            {
                auto* comp = insertNewClipWithNewID (*track, track->getName() + " " + TRANS("Comp"), TrackItem::Type::wave,
                                                     source->getID(), false, false, range.getStart(), range.getLength(), 0.0, {});

                if (comp != nullptr)
                {
                    edit.restartUndoTransactionTimer();

                    // The render used as the source is added as a take as well. Three clips of
                    // which one failed to render give two takes.
                    if (auto* wave = dynamic_cast<WaveAudioClip*> (comp))
                        for (auto* r : renders)
                            if (r != nullptr)
                                wave->addTake (r->getID());

                    // Reached only once the comp clip exists, so a render that yields nothing
                    // leaves the user's clips in place.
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

    edit.setBeingRendered (false);

    // Only an edit without the roleNotLiveEdit bit gets a playback context again, and only where
    // the hook is set. The edit must no longer be marked as being rendered by then.
    if ((edit.getRole() & Edit::roleNotLiveEdit) == 0 && edit.transportHooks.ensureContextAllocated)
        edit.transportHooks.ensureContextAllocated (false);

    if (! succeeded)
        showBubbleMessageError (TRANS("There was a problem rendering the selected clips"));

    return succeeded;
}

// The result can be dropped because the bubble messages have already told the user of a failure.
// Fewer than two clips or a dismissed menu end quietly.
void createAudioCompFromClips (EditViewState& viewState, const juce::Array<Clip*>& clips, bool ask)
{
    makeAudioCompFromClips (viewState, clips, ask);
}

void createAudioCompFromTakes (EditViewState& viewState, Clip& clip, bool replace)
{
    // Keeps the clip alive past its own removal from its parent at the end.
    Clip::Ptr keep (&clip);
    const auto unpacked = clip.unpackTakes();
    juce::Array<Clip*> list;

    for (auto* c : unpacked)
        list.add (c);

    const bool made = makeAudioCompFromClips (viewState, list, false);

    // The unpacked takes were only there to be rendered.
    for (auto* c : unpacked)
        c->removeFromParent();

    // The clip makes way only for a comp that exists: a cancelled or failed render, or a
    // clip with a single take, would otherwise lose the user's takes.
    if (replace && made)
        clip.removeFromParent();
}

//==============================================================================
int getDeviceRenderRate()
{
    // Asks only for an existing device manager, so that the question does not create one. No
    // manager, no open device or a rate of 0 all end at 44100.
    auto* devices = DeviceManager::getInstanceIfExists();
    auto* device = devices != nullptr ? devices->deviceManager.getCurrentAudioDevice() : nullptr;
    const double rate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    return rate > 0.0 ? juce::roundToInt (rate) : 44100;
}

// With a default destination of "Song.wav", the name "Bass" gives "Bass Render.wav" in the same
// folder, or "Bass Render (2).wav" if that is taken. A blank name falls back to the default's own,
// "Song Render.wav". Without a default destination the result is an empty File.
juce::File getNewRenderFileFor (Edit& edit, RenderOptions& options, const juce::String& name)
{
    const auto proposed = GeneralExporter::getDefaultDestination (edit, options);

    if (proposed == juce::File())
        return {};

    auto stem = juce::File::createLegalFileName (name.trim());

    if (stem.isEmpty())
        stem = proposed.getFileNameWithoutExtension();

    return proposed.getSiblingFile (stem + " " + TRANS("Render") + proposed.getFileExtension()).getNonexistentSibling (true);
}

Clip* applyRenderAndAddToLibrary (RenderOptions& options, EditViewState& viewState, ProjectItem* item, juce::Range<double> range,
                                  bool continueUndoStep)
{
    CRASH_TRACER;
    auto* clip = options.applyRenderToEdit (viewState, item, range, continueUndoStep);

    if (clip == nullptr)
        return nullptr;

    // The clip is already in the edit here, so whatever happens in the dialog, it stays and is
    // returned. Clips that are not audio get no dialog.
    if (options.addRenderToLibrary.get())
    {
        if (auto* audio = dynamic_cast<AudioClipBase*> (clip))
        {
            // The library stays loaded while its dialog is up.
            juce::SharedResourcePointer<LoopLibrary> library;
            showAddToLibraryDialog (*audio);
        }
    }

    return clip;
}

namespace
{
    // Held as the plain key and translated at each use: TRANS in a static initialiser would run
    // before the program could install its translations.
    const char* const generalRenderError = "There was a problem rendering the selected clips";

    // Assigning to a CachedValue that still uses its default writes the property into the tree
    // even if the value is equal. The test avoids that write.
    void setIfChanged (juce::CachedValue<bool>& v, bool value)     { if (v.get() != value) v = value; }
    void setIfChanged (juce::CachedValue<int>& v, int value)       { if (v.get() != value) v = value; }
}

/** renderClips, whose change joins the open undo step when asked (the merges of one
    command), and which tells whether it placed a clip.
*/
static juce::String renderClipsIntoEdit (const SelectableList& selection, EditViewState& viewState, int mode,
                                         bool continueUndoStep, bool& placed)
{
    const ScopedCrashTrace trace (__FILE__, "renderClips", __LINE__);
    // Cleared first so that every early return reports false. The caller needs it because an empty
    // error text stands both for success and for a render that ended without a clip.
    placed = false;

    // 1. The edit of the first clip (or collection clip) of the selection.
    Edit* edit = nullptr;

    for (auto* s : selection)
    {
        if (auto* c = dynamic_cast<Clip*> (s))            { edit = &c->edit; break; }
        if (auto* cc = dynamic_cast<CollectionClip*> (s)) { edit = &cc->edit; break; }
    }

    if (edit == nullptr || edit != &viewState.edit)
        return TRANS(generalRenderError);

    // 2. The clips, their tracks, and the audio tracks those feed.
    juce::Array<Clip*> clips;
    // The dialog runs between here and the last use of these clips, and a replacing render can
    // take them out of the edit. These references keep them valid.
    juce::ReferenceCountedArray<Clip> held;
    juce::Array<Track*> tracks;

    for (auto* s : selection)
    {
        auto* c = dynamic_cast<Clip*> (s);

        if (c == nullptr || &c->edit != edit)
            continue;

        clips.add (c);
        held.add (c);

        // A track that feeds another is heard through it, so the destination is isolated along
        // with it; otherwise its sound would be cut off on the way.
        if (auto* t = c->getTrack(); t != nullptr && tracks.addIfNotAlreadyThere (t))
            if (auto* audio = dynamic_cast<AudioTrack*> (t))
                if (auto* dest = audio->getOutput().getDestinationTrack(); dest != nullptr && &dest->edit == edit)
                    tracks.addIfNotAlreadyThere (dest);
    }

    if (clips.isEmpty())
        return TRANS(generalRenderError);

    // 3.-5. The range.
    double start = clips.getFirst()->getStartTime(), end = start;

    for (auto* c : clips)
    {
        start = juce::jmin (start, c->getStartTime());
        end = juce::jmax (end, juce::jmax (c->getStartTime(), c->getStartTime() + c->getLength()));
    }

    // Modes 4 and 6 keep only what lies in the marked region. Clips from 2 to 10 with marks at 5
    // and 7 give 5 to 7. With marks at 12 and 14 the start moves to 12 and the end is held there,
    // so the empty range is caught by the next test.
    if (mode == 4 || mode == 6)
    {
        const auto marked = viewState.getMarkedRegion();
        start = juce::jmax (start, marked.getStart());
        end = juce::jmax (juce::jmin (end, marked.getEnd()), start);
    }

    if (end <= start)
        return TRANS("The selected clips were not long enough to render");

    // 6. A name they all share.
    auto name = clips.getFirst()->getName();

    // One differing name empties the text. The file is then named after the first clip, and mode 1
    // leaves the new clip's name as it is.
    for (auto* c : clips)
        if (c->getName() != name)
            name.clear();

    // 7. The options.
    GeneralExporter::RenderRequest request;
    request.options = RenderOptions::forClipRender (clips);

    if (request.options == nullptr)
        return TRANS(generalRenderError);

    auto& options = *request.options;
    // The exporter hands back the rendered items and this function places the clip, since the
    // range and the undo step are known only here.
    request.callerAppliesRender = true;

    // Mode 1 fixes every setting itself and asks for an immediate render: the device's rate, 32
    // bits, no tail and no plug-ins, with the result replacing the clips.
    if (mode == 1)
    {
        options.updateForFormat();
        options.setSampleRate (getDeviceRenderRate());
        setIfChanged (options.bitDepth, 32);
        options.tailLengthSeconds = 0.0;
        setIfChanged (options.usePlugins, false);
        setIfChanged (options.markedRegion, false);
        setIfChanged (options.addRenderOptions, (int) RenderOptions::replaceClips);
        request.useUserDefaults = false;
        request.renderImmediately = true;
    }
    else
    {
        // Two choices are packed into the mode: 4 and 6 use the marked region, 5 and 6 replace the
        // clips. So 6 does both, and a mode outside 4 to 6 renders the full range to this track.
        setIfChanged (options.markedRegion, mode == 4 || mode == 6);
        setIfChanged (options.addRenderOptions, (mode == 5 || mode == 6) ? (int) RenderOptions::replaceClips
                                                                          : (int) RenderOptions::thisTrack);
        // What the menu item asked for holds over the user's last choices.
        request.keptOptions = { "renderOptions", "renderMarkedRegion" };
    }

    // Set after the options above, because the proposed file depends on them.
    options.destFile = getNewRenderFileFor (*edit, options, name.isNotEmpty() ? name : clips.getFirst()->getName());
    options.getHash();

    // 8.-9. The dialog, with the tracks isolated, then the render into the edit.
    {
        // The isolation covers the exporter alone and has ended when the render is placed in the
        // edit.
        const ScopedSoloIsolator isolator (*edit, tracks);
        GeneralExporter::showExporter (viewState, true, &request);
    }

    auto first = request.renderedItems.getFirst();

    // No item without an error text means the user backed out, which is passed on as an empty text
    // so that no message appears.
    if (first == nullptr)
        return request.renderError.isNotEmpty() ? TRANS(generalRenderError) : juce::String();

    if (auto* clip = applyRenderAndAddToLibrary (options, viewState, first.get(), { start, end }, continueUndoStep))
    {
        placed = true;
        // The colour is read from the held reference, as the original clip may have just been
        // replaced by this one.
        clip->colour = held.getFirst()->getColour();

        if (mode == 1 && name.isNotEmpty())
            clip->setName (name);
    }

    return {};
}

// A single render opens its own undo step, and whether a clip was placed is of no interest to this
// caller.
juce::String renderClips (const SelectableList& selection, EditViewState& viewState, int mode)
{
    bool placed = false;
    return renderClipsIntoEdit (selection, viewState, mode, false, placed);
}

juce::String renderSelectedClips (const SelectableList& selection, EditViewState& viewState)
{
    juce::Array<Track*> tracks;

    for (auto* s : selection)
        if (auto* c = dynamic_cast<Clip*> (s))
            tracks.addIfNotAlreadyThere (c->getTrack());

    juce::String error;
    bool placedAny = false;

    // Each track's render waits in its own dialog, while the message loop runs on: the
    // step the first merge opens stays open for the others.
    std::optional<Edit::ScopedUndoStepHold> oneStep;

    // The hold needs an edit to be made for, so it is created only when there is a track. It lasts
    // until the function returns, past the last merge.
    if (! tracks.isEmpty())
        oneStep.emplace (tracks.getFirst()->edit);

    for (auto* t : tracks)
    {
        SelectableList ofTrack;

        // Runs from the end, so the track's last selected clip comes first in its list; that is
        // the one whose colour the render takes.
        for (int i = selection.size(); --i >= 0;)
            if (auto* c = dynamic_cast<Clip*> (selection.getUnchecked (i)); c != nullptr && c->getTrack() == t)
                ofTrack.add (c);

        // The merges of all the tracks are one undo step: each after the first placed
        // one joins it.
        bool placed = false;
        // placedAny, not the loop position, decides who opens the step. If the first of three
        // tracks places nothing, the second still gets false and opens it, and the third gets true
        // and joins.
        error = renderClipsIntoEdit (ofTrack, viewState, 1, placedAny, placed);
        placedAny = placedAny || placed;
    }

    return error;
}

Clip* renderSelectedNotes (EditViewState& viewState, SelectedMidiEvents& events, int result)
{
    const ScopedCrashTrace trace (__FILE__, "renderSelectedNotes", __LINE__);

    if (result == 0)
        return nullptr;

    auto& clip = events.clip;
    // Declared before renderSelection and so destroyed after it: the render may replace the clip,
    // and the destructor below still has to call it.
    MidiClip::Ptr held (&clip);

    // Only the selected notes sound while the render lasts.
    struct RenderSelection
    {
        RenderSelection (MidiClip& c, SelectedMidiEvents& e) : clip (c)  { clip.setRenderSelection (&e); }
        // Clearing this in a destructor covers every return below; a selection left set would keep
        // the clip's other notes silent.
        ~RenderSelection()                                               { clip.setRenderSelection (nullptr); }
        MidiClip& clip;
    } renderSelection (clip, events);

    GeneralExporter::RenderRequest request;
    request.options = RenderOptions::forClipRender ({ &clip }, true);

    if (request.options == nullptr)
        return nullptr;

    auto& options = *request.options;

    // A result of 2 asks for replacement; any other non-zero result leaves the choice already in
    // the options.
    if (result == 2 && options.addRenderOptions.get() != (int) RenderOptions::replaceClips)
        options.addRenderOptions = (int) RenderOptions::replaceClips;

    request.keptOptions = { "renderOptions" };
    request.callerAppliesRender = true;
    options.destFile = getNewRenderFileFor (clip.edit, options, clip.getName());
    options.getHash();

    GeneralExporter::showExporter (viewState, true, &request);

    juce::Range<double> range;

    // With silence removed the file starts at the first note, so the range has to span the notes
    // instead of the clip. In a clip from 0 to 8, notes at 2 to 3 and 5 to 6 give 2 to 6; placing
    // the file at 0 would shift them.
    if (options.removeSilence.get())
    {
        bool first = true;

        for (auto* n : events.selectedNotes)
        {
            const auto r = n->getEditTimeRange (clip);
            range = first ? r : range.getUnionWith (r);
            first = false;
        }
    }
    else
    {
        range = { clip.getStartTime(), juce::jmax (clip.getStartTime(), clip.getStartTime() + clip.getLength()) };
    }

    // No item means the export was cancelled or failed, and the edit stays unchanged.
    auto item = request.renderedItems.getFirst();
    return item != nullptr ? applyRenderAndAddToLibrary (options, viewState, item.get(), range) : nullptr;
}
