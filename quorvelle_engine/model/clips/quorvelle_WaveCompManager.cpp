// The comps of wave clips: the comp file a current comp plays, its background render and
// flattening a comp into the clip's only take.
#include "quorvelle_CompManager.h"
#include "quorvelle_WaveAudioClip.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/playback/quorvelle_PlayHead.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_CombiningAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_FadeInOutAudioNode.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_WaveAudioNode.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_AudioFadeCurve.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>

namespace quorvelle_engine
{

namespace
{
    // Renders the current comp of a wave clip into a temporary file that the clip then plays, and
    // can turn that file into the clip's recorded take. An edit to a comp starts a short timer;
    // when it fires, the comp's hash names the file to play, and a background job is started if no
    // readable file of that name exists. The job works from a context copied beforehand, while a
    // second timer repaints the strip and restarts playback once the job has ended. Flattening
    // depends on the same file, so it retries on a timer of its own until the render is complete.
    // The current comp file and the last hash and index are shared by these steps, and the comp
    // timer has to set them before a render or a flatten can use them.
    Project::Ptr findEditProject (Edit& edit)
    {
        if (auto* pm = ProjectManager::getInstance())
        {
            // The lookup runs under the manager's lock, and the counted pointer returned keeps the
            // project alive after the lock is released.
            const juce::ScopedLock sl (pm->lock);
            return pm->findProjectWithId (edit.getProjectID());
        }

        return {};
    }

    AudioProxyGenerator* getProxyGenerator()
    {
        if (auto* afm = AudioFileManager::getInstance())
            return &afm->proxyGenerator;

        return nullptr;
    }

    // A file counts as readable when its header gives a sample rate, so a null file, a missing one
    // and one with an unreadable header all lead to a new render.
    bool isReadableAudioFile (const AudioFile& f)
    {
        return f.hash != 0 && f.file.existsAsFile() && f.getInfo().sampleRate > 0.0;
    }
}

//==============================================================================
WaveCompManager::WaveCompManager (WaveAudioClip& c, const juce::ValueTree& tree)
    : CompManager (c, tree), waveClip (c), compUpdater (c)
{
}

// The timers stop before the members go, so that no callback reaches a half-destroyed manager. The
// retrier goes first because its callback calls back into flatten.
WaveCompManager::~WaveCompManager()
{
    flattenRetrier.reset();
    compUpdater.stopTimer();
    stopTimer();
}

// The hash of a take is its project item's ID, not its audio content. An index out of range gives
// 0.
juce::int64 WaveCompManager::getTakeHash (int takeIndex) const
{
    const auto takes = waveClip.getTakes();

    if (! juce::isPositiveAndBelow (takeIndex, takes.size()))
        return 0;

    return (juce::int64) takes.getReference (takeIndex).getItemID();
}

// The length is in seconds of the source file: 88200 samples at 44100 Hz give 2.0. A missing or
// unreadable file has no sample rate and gives 0 instead of a division by zero.
double WaveCompManager::getTakeLength (int takeIndex) const
{
    const auto info = getSourceFileForTake (takeIndex).getInfo();
    return info.sampleRate > 0.0 ? (double) info.lengthInSamples / info.sampleRate : 0.0;
}

double WaveCompManager::getOffset() const       { return waveClip.getOffset(); }
double WaveCompManager::getLoopLength() const   { return waveClip.getLoopLength(); }
bool WaveCompManager::isBeatBased() const       { return waveClip.autoTempo.get(); }

// The tempo is taken from the first take's file, whichever take is current. Beats per second
// become beats per minute: 2.0 gives 120.
double WaveCompManager::getSourceTempo() const
{
    return waveClip.loopInfo.getBeatsPerSecond (getSourceFileForTake (0).getInfo()) * 60.0;
}

// Both warnings can apply at once, in which case a blank line separates them. An empty string
// means there is nothing to warn about.
juce::String WaveCompManager::getWarning()
{
    juce::String text;

    if (crossesTempoChange)
        text << TRANS("When using multiple tempo changes comp editing will not be aligned with playback.");

    if (waveClip.isReversed.get())
    {
        if (text.isNotEmpty())
            text << "\n\n";

        text << TRANS("Only the rendered comp will be reversed. It is best to edit your comp forwards and then reverse the clip.");
    }

    return text;
}

// Without a proxy generator nothing can be rendering, so the answer is 1, which flatten takes to
// mean that there is nothing left to wait for.
float WaveCompManager::getRenderProgress() const
{
    if (auto* g = getProxyGenerator())
        return g->getProportionComplete (compFile);

    return 1.0f;
}

// Starting the timer again resets its countdown, so a run of quick edits leads to one render after
// the last of them. A plain take has no valid current comp and is left alone.
void WaveCompManager::triggerCompRender()
{
    if (! getCurrentComp().isValid())
        return;

    tidyComp();
    startTimer (renderDelayMs);
}

// A null file is returned both for an index out of range and for a take whose project item can't
// be found, so callers test the file and not the index.
AudioFile WaveCompManager::getSourceFileForTake (int takeIndex) const
{
    const auto takes = waveClip.getTakes();

    if (! juce::isPositiveAndBelow (takeIndex, takes.size()))
        return {};

    if (auto* pm = ProjectManager::getInstance())
        if (auto item = pm->getProjectItem (takes.getReference (takeIndex)))
            return AudioFile (item->getSourceFile());

    return {};
}

// Keeps one slot per take, in take order, with a null slot for a take that has no file. A
// thumbnail is replaced only when its file's hash has changed, so calling this repeatedly doesn't
// rebuild those that still match.
void WaveCompManager::updateThumbnails (juce::Component& strip, juce::OwnedArray<SmartThumbnail>& thumbnails) const
{
    CRASH_TRACER;
    const int numTakes = getNumTakes();

    while (thumbnails.size() < numTakes)
        thumbnails.add (nullptr);

    for (int i = 0; i < numTakes; ++i)
    {
        const auto file = getSourceFileForTake (i);

        if (file.isNull())
        {
            thumbnails.set (i, nullptr);
            continue;
        }

        auto* existing = thumbnails[i];

        if (existing == nullptr)
        {
            thumbnails.set (i, new SmartThumbnail (file, strip, &waveClip.edit));
        }
        else if (existing->file.hash != file.hash)
        {
            auto* replacement = new SmartThumbnail (file, strip, &waveClip.edit);
            // Setting the slot deletes the thumbnail that the array owned there, so the old
            // pointer must not be used from here on.
            thumbnails.set (i, replacement);
            replacement->audioFileChanged();
            strip.repaint();
        }
    }
}

// The name joins the clip's ID and the comp's hash in hexadecimal: a hash of 31 ends the name in
// "_1f.wav". An edited comp therefore gets a new file name, and an unchanged comp finds its
// earlier render again.
AudioFile WaveCompManager::getCompFile (const AudioClipBase& clip, juce::int64 hash)
{
    const auto name = "comp_" + clip.itemID.toFileNameForm() + "_"
                        + juce::String::toHexString ((juce::int64) (juce::uint64) hash) + ".wav";
    return AudioFile (clip.edit.getTempDirectory (true).getChildFile (name));
}

// The flattened file is named after the first take's file, so a null result means that the project
// or that first item is missing.
juce::File WaveCompManager::getFlattenedCompFile (int compIndex) const
{
    auto project = findEditProject (waveClip.edit);

    if (project == nullptr)
        return {};

    const auto takes = waveClip.getTakes();
    auto firstItem = project->getProjectItemForID (takes.isEmpty() ? ProjectItemID() : takes.getFirst());

    if (firstItem == nullptr)
        return {};

    // Clips are numbered from 1 by their place on the track; 0 is used when the clip has no track
    // or isn't in its list.
    int n = 0;

    if (auto* t = waveClip.getClipTrack())
        n = t->getClips().indexOf (&waveClip) + 1;

    const auto suffix = "_clip_" + juce::String (n) + "_comp_" + juce::String (compIndex - getNumTakes() + 2);
    const auto firstFile = firstItem->getSourceFile();
    auto name = firstFile.getFileNameWithoutExtension();

    // The take's own suffix is cut off first: "Song_take_2" on the track's first clip becomes
    // "Song_clip_1_comp_" and a number, not a name holding both suffixes.
    if (name.contains ("_take_"))
        name = name.upToFirstOccurrenceOf ("_take_", false, false);

    name << suffix;

    // With no first file on disk there is no folder or extension to follow, so the project's
    // folder for recorded media and a .wav extension are used.
    if (firstFile.getFullPathName().isEmpty() || ! firstFile.existsAsFile())
        return project->getDirectoryForMedia (ProjectItem::recorded).getChildFile (name + ".wav");

    return firstFile.getSiblingFile (name).getNonexistentSibling().withFileExtension (firstFile.getFileExtension());
}

//==============================================================================
void WaveCompManager::timerCallback()
{
    // Runs once per request, after the delay, and brings the comp file, the render and the clip's
    // source file into line with the take that is current now.
    CRASH_TRACER;
    stopTimer();

    if (! waveClip.hasAnyTakes())
    {
        lastCompHash = 0;
        return;
    }

    const int cur = waveClip.getCurrentTake();
    const auto hash = getCompHash (cur);

    // The superseded render is deleted while the last index and hash still describe it, so this
    // has to come before they are overwritten below. An unchanged hash keeps its file.
    if (isTakeComp (lastCompIndex) && hash != lastCompHash)
        if (auto* g = getProxyGenerator())
            g->deleteProxy (getCompFile (waveClip, lastCompHash));

    lastCompIndex = cur;
    lastCompHash = hash;
    compFile = getCompFile (waveClip, hash);

    if (! isTakeComp (cur))
    {
        // A plain take is current again: it plays its own file, which the take change
        // has already set.
        lastCompHash = 0;
        return;
    }

    // A comp rendered earlier with the same hash is played as it is, without a new job.
    if (! isReadableAudioFile (compFile))
        beginCompGeneration (cur);

    // The clip is pointed at the comp file even while that is still being rendered; the updater
    // tells the clip again when the render ends. Comparing the paths first avoids change notices
    // and panel refreshes when nothing has moved.
    if (! waveClip.getSourceItemFile().getFullPathName().equalsIgnoreCase (compFile.file.getFullPathName()))
    {
        waveClip.setSourceItemFile (compFile.file);
        waveClip.changed();
        SelectionManager::refreshAllPropertyPanels();
    }
}

// Expects the comp file to have been set for this same take, as timerCallback does just before the
// call, because the updater watches that file while the job writes to the target worked out here.
void WaveCompManager::beginCompGeneration (int takeIndex)
{
    CRASH_TRACER;
    auto context = std::make_unique<CompRenderContext>();
    context->takes = waveClip.getTakes();
    // The job gets a detached copy of the comp, so later edits to the live tree can't change the
    // sections while they are being rendered.
    context->comp = takesTree.getChild (takeIndex).createCopy();
    context->sourceToEditRatio = sourceToEditRatio;
    context->offset = getOffset();
    context->maxTakeLength = maxTakeLength;
    // The setting is in milliseconds and the render works in seconds: the default of 20 becomes
    // 0.02.
    context->crossfadeLength = (double) UserSettings::getInstance().getValue ("compCrossfadeMs", 20.0) / 1000.0;

    auto target = getCompFile (waveClip, getCompHash (takeIndex));
    auto* job = new CompGeneratorJob (target, std::move (context));
    job->setJobName (TRANS("Creating Comp") + ": " + waveClip.getName());

    // With no generator to take the job, it is deleted here so that it doesn't leak.
    if (auto* g = getProxyGenerator())
        g->beginJob (job);
    else
        delete job;

    compUpdater.file = compFile;
    compUpdater.finished = false;
    compUpdater.startTimer (updaterIntervalMs);
}

// The end is handled over two ticks. The first tick that finds no render running sets the flag,
// and the next one, after a last repaint of the strip, stops the timer, reports the change and
// restarts playback.
void WaveCompManager::CompUpdater::timerCallback()
{
    if (auto* c = strip.get())
        c->repaint();

    if (finished)
    {
        stopTimer();
        clip.changed();
        clip.edit.restartPlayback();
        return;
    }

    if (file.file.getFullPathName().isNotEmpty())
        if (auto* g = getProxyGenerator(); g != nullptr && g->isProxyBeingGenerated (file))
            return;

    finished = true;
}

// Also starts the updater again, so a strip set during a render is repainted until that render
// ends. With no render running, the timer stops itself after two ticks.
void WaveCompManager::setStripToUpdate (juce::Component* c)
{
    if (compUpdater.strip.get() != c)
        compUpdater.strip = c;

    compUpdater.startTimer (updaterIntervalMs);
    compUpdater.finished = false;
}

// The ID and the comp flag are set before the tree is attached, so they need no undo of their own:
// undoing the append removes the comp whole. It becomes current as the last child, so with three
// children already there its index is 3.
juce::ValueTree WaveCompManager::addNewComp()
{
    CRASH_TRACER;
    auto comp = createEmptyComp();
    comp.setProperty (ModelIds::mediaId, waveClip.edit.createNewItemID().toString(), nullptr);
    comp.setProperty (ModelIds::isComp, true, nullptr);
    takesTree.appendChild (comp, getUndoManager());
    waveClip.setCurrentTake (takesTree.getNumChildren() - 1);
    return comp;
}

juce::ValueTree WaveCompManager::pasteComp (const juce::ValueTree& tree)
{
    if (! tree.isValid() || ! (tree.hasType (ModelIds::TAKE) || tree.hasProperty (ModelIds::isComp)))
        return {};

    auto copy = tree.createCopy();
    auto target = getCurrentComp();

    if (! target.isValid())
        target = addNewComp();

    // The target keeps its own ID; with the pasted one, two takes would refer to the same media
    // item. Everything else in the target is replaced, through the undo manager.
    copy.setProperty (ModelIds::mediaId, target.getProperty (ModelIds::mediaId), nullptr);
    target.copyPropertiesAndChildrenFrom (copy, getUndoManager());
    return target;
}

//==============================================================================
void WaveCompManager::flatten (SelectionManager* selectionManager, int takeIndex, bool deleteSourceFiles)
{
    CRASH_TRACER;

    // Nothing is changed in the clip until the comp file is complete. Until then the request is
    // handed to the retrier, which calls this method again with the same arguments.
    if (getRenderProgress() < 1.0f || ! isReadableAudioFile (compFile))
    {
        // A comp whose render failed leaves no file: waiting for it would never end.
        const bool renderFailed = getRenderProgress() >= 1.0f && ! isTimerRunning()
                                   && compFile.hash != 0 && ! compFile.file.existsAsFile()
                                   && flattenRetrier != nullptr;

        if (renderFailed)
        {
            flattenRetrier.reset();
            writeErrorLine ("Couldn't flatten the comp of clip \"" + waveClip.getName() + "\": its comp file could not be made");
            showBubbleMessageError (TRANS("There was a problem creating the comp file"));
            return;
        }

        // A further request while one is waiting changes only the take to flatten; the selection
        // manager and the delete choice stay those of the first.
        if (flattenRetrier != nullptr)
        {
            flattenRetrier->takeIndex = takeIndex;
        }
        else
        {
            flattenRetrier = std::make_unique<FlattenRetrier> (*this, selectionManager, takeIndex, deleteSourceFiles);
            flattenRetrier->startTimer (flattenRetryMs);
        }

        return;
    }

    // This may delete the object whose timer made this call. The arguments were passed by value,
    // so they can still be used below.
    flattenRetrier.reset();

    auto comp = takesTree.getChild (takeIndex);
    auto project = findEditProject (waveClip.edit);

    if (! comp.isValid() || project == nullptr)
        return;

    const auto takes = waveClip.getTakes();
    auto item = project->getProjectItemForID (takes[takeIndex]);

    // A new comp carries a fresh ID with no project item behind it, so the first flatten makes the
    // item and stores its ID in the comp.
    if (item == nullptr)
    {
        const auto file = getFlattenedCompFile (takeIndex);
        item = project->createNewItem (file, "wave", file.getFileNameWithoutExtension(), {}, ProjectItem::recorded, false);

        if (item == nullptr)
            return;

        comp.setProperty (ModelIds::mediaId, item->getID().toString(), getUndoManager());
    }

    const auto dest = getFlattenedCompFile (takeIndex);

    if (! (dest.existsAsFile() && dest.getFullPathName().equalsIgnoreCase (item->getSourceFile().getFullPathName())))
    {
        if (auto* afm = AudioFileManager::getInstance())
            afm->releaseFile (compFile);

        // A move can fail where a copy still works, for example when the source can't be removed,
        // so copying is the second choice and the temporary file is deleted afterwards.
        if (compFile.file.moveFileTo (dest))
        {
            item->setSourceFile (dest);
        }
        else if (compFile.file.copyFileTo (dest))
        {
            compFile.deleteFile();
            item->setSourceFile (dest);
        }
        else
        {
            // The item must not point at a file that was never written. Returning here leaves the
            // clip's takes as they were, so the user can try again.
            item->setSourceFile ({});
            showWarningMessageBox (TRANS("Problem flattening comp"),
                                   TRANS("There was a problem creating the comp file at XYYX, please ensure you have write access to this directory and try again.")
                                     .replace ("XYYX", dest.getFullPathName().quoted()));
            return;
        }
    }

    // Holds a reference to the manager to the end of the method, in case removing the takes below
    // releases the one that the clip holds.
    Ptr keepAlive (this);

    // The take lanes' height is worked out from the takes shown: the lanes are folded
    // while the takes are still there, and opened again only if takes are left to show.
    const bool wasShowingTakes = waveClip.isShowingTakes();

    if (wasShowingTakes)
        waveClip.setShowingTakes (false);

    // The comp has to be current before the unused takes are deleted, since that is what marks it
    // as the one to keep. The clip's source is then set to the new item and its file.
    waveClip.setCurrentTake (takeIndex);
    waveClip.deleteAllUnusedTakes (selectionManager, false, deleteSourceFiles);
    waveClip.state.setProperty (ModelIds::source, item->getID().toString(), &waveClip.edit.getUndoManager());
    waveClip.setSourceItemFile (item->getSourceFile());

    if (wasShowingTakes && waveClip.hasAnyTakes())
        waveClip.setShowingTakes (true);

    waveClip.changed();
}

// The timer keeps firing until flatten succeeds or gives up. Either way this object may be gone
// when the call returns, so no member may be touched after it.
void WaveCompManager::FlattenRetrier::timerCallback()
{
    // flatten deletes this object once the comp file is ready.
    owner.flatten (selectionManager, takeIndex, deleteSourceFiles);
}

//==============================================================================
CompGeneratorJob::CompGeneratorJob (const AudioFile& target, std::unique_ptr<CompRenderContext> c)
    : AudioProxyGenerator::GeneratorJob (target), context (std::move (c))
{
}

CompGeneratorJob::~CompGeneratorJob() = default;

// Mixes the comp's sections into a temporary file beside the target and moves it into place only
// when it is complete, so a cancelled or failed render never leaves a partial comp under the
// target's name.
bool CompGeneratorJob::render()
{
    CRASH_TRACER;
    auto& ctx = *context;
    const auto tempFile = proxy.file.getSiblingFile ("temp_comp_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))
                                    .withFileExtension (proxy.file.getFileExtension());
    const AudioFile temp (tempFile);

    // Every return goes through here, so that the temporary file is removed and the file manager
    // lets go of the target whatever the outcome.
    auto finish = [&] (bool ok)
    {
        temp.deleteFile();

        if (auto* afm = AudioFileManager::getInstanceWithoutCreating())
            afm->releaseFile (proxy);

        return ok;
    };

    auto* pm = ProjectManager::getInstance();
    AudioFile formatSource;
    juce::Array<AudioFile> takeFiles;

    // A take without a file still adds a null entry, which keeps the list's positions equal to the
    // take indexes that the sections refer to. The first take with a file on disk sets the format
    // of the whole comp.
    for (auto& id : ctx.takes)
    {
        AudioFile f;

        if (pm != nullptr)
            if (auto item = pm->getProjectItem (id))
                f = AudioFile (item->getSourceFile());

        takeFiles.add (f);

        if (formatSource.isNull() && f.file.existsAsFile())
            formatSource = f;
    }

    if (formatSource.isNull())
    {
        writeErrorLine ("Couldn't render comp: none of its takes has a file");
        return finish (false);
    }

    const auto info = formatSource.getInfo();
    auto metadata = info.metadata;

    // The comp is written as WAV, so metadata that was read from an AIFF file is not carried over.
    if (metadata.getValue ("MetaDataSource", "None") == "AIFF")
        metadata.clear();

    auto* wav = AudioFileFormatManager::getInstance()->formatWav.get();
    AudioFileWriter::Ptr writer (new AudioFileWriter (temp, wav, info.numChannels, info.sampleRate,
                                                      std::max (16, info.bitsPerSample), metadata, 0));

    if (! writer->isOpen())
        return finish (false);

    // The graph: one node per section that plays a take, placed in take time.
    CombiningAudioNode combiner;
    const double L = std::max (0.0, ctx.maxTakeLength);
    // Section ends and the offset are divided by this ratio to give take time: with a ratio of 2,
    // an end of 8 falls at 4 s. A ratio of zero or less counts as 1, which avoids dividing by
    // zero.
    const double r = ctx.sourceToEditRatio > 0.0 ? ctx.sourceToEditRatio : 1.0;
    const double X = std::max (0.0, ctx.crossfadeLength);
    const double shift = ctx.offset / r;
    const int n = ctx.comp.getNumChildren();
    double prev = 0.0;

    for (int i = 0; i < n; ++i)
    {
        if (shouldExit())
            return finish (false);

        auto section = ctx.comp.getChild (i);
        const double e = (double) section.getProperty (ModelIds::endTime, 0.0) / r;
        const int takeIndex = section.getProperty (ModelIds::takeIndex, 0);

        // A section whose take index is out of range, such as -1, adds no node and so plays
        // silence. Its end is still recorded below, so the next section starts in the right place.
        if (juce::isPositiveAndBelow (takeIndex, takeFiles.size()))
        {
            const auto& file = takeFiles.getReference (takeIndex);

            if (file.isNull())
            {
                writeLogLine ("Comp section " + juce::String (i + 1) + " plays take " + juce::String (takeIndex + 1)
                               + ", whose file is missing: it stays silent");
                prev = e;
                continue;
            }

            // Edges fall on whole samples, so that every section reads its take's frames
            // exactly as they are outside its fades.
            auto snap = [rate = info.sampleRate] (double t) { return std::round (t * rate) / rate; };
            // Each section is widened by half a crossfade on both sides. With a 0.02 s crossfade,
            // no shift and a section from 2 to 5, it runs from 1.99 to 5.01 and the next starts at
            // 4.99, so the two overlap for exactly the crossfade. The inner maximum keeps the end
            // from falling before the start.
            const double start = snap (prev - X / 2.0 + shift);
            const double end = snap (std::max (e + X / 2.0, prev - X / 2.0) + shift);

            AudioNode* node = new WaveAudioNode (file, { 0.0, L }, 0.0, {}, 1.0,
                                                 nullptr, nullptr, nullptr, true, true);

            // The comp's own outer edges get no fade: the first section has no fade-in and the
            // last no fade-out. A comp of one section, or a crossfade of zero, therefore needs no
            // fade node.
            const juce::Range<double> fadeIn  = i > 0     ? juce::Range<double> (start, snap (start + X)) : juce::Range<double>();
            const juce::Range<double> fadeOut = i < n - 1 ? juce::Range<double> (snap (end - X), end)     : juce::Range<double>();

            if (! fadeIn.isEmpty() || ! fadeOut.isEmpty())
                node = new FadeInOutAudioNode (node, fadeIn, fadeOut, AudioFadeCurve::convex, AudioFadeCurve::convex, true);

            // Widening can push the first start below zero or the last end past the take length,
            // so the window is clamped to what the file will hold.
            combiner.addInput (std::max (start, 0.0), std::min (end, L), node);
        }

        prev = e;
    }

    if (shouldExit())
        return finish (false);

    const double rate = info.sampleRate;
    PlayHead playHead;
    AudioNodePrepareInfo prepare;
    prepare.startTime = 0.0;
    prepare.sampleRate = rate;
    prepare.blockSizeSamples = blockSize;
    prepare.playHead = &playHead;
    combiner.prepareAudioNodeToPlay (prepare);

    juce::AudioBuffer<float> buffer (info.numChannels, bufferSize);
    playHead.setCurrentStreamTime (0.0);
    playHead.play (0.0, 172800.0, false);

    // The samples still to write are counted as an integer, so rounding in the block times can't
    // change the file's length. At 44100 Hz, 2.5 s make 110250 samples; blocks of 512 would give
    // 215 full ones and a last one of 170.
    auto remaining = (juce::int64) std::llround (rate * L);
    double t = 0.0;
    int continuity = AudioRenderContext::playheadJumped;

    for (;;)
    {
        const double blockEnd = std::max (t, std::min (t + blockSize / rate, L));
        const int count = (int) std::min (remaining, (juce::int64) blockSize);

        if (count > 0)
        {
            playHead.setCurrentStreamTime (t);
            AudioRenderContext rc { playHead, { t, blockEnd }, &buffer, 0, count, nullptr, 0.0, continuity, true };
            combiner.prepareForNextBlock (rc);
            buffer.clear();
            combiner.renderAdding (rc);
        }

        continuity = AudioRenderContext::contiguous;
        // Progress stops at 0.9 while blocks are rendered, because flatten takes 1 to mean that
        // the file is ready; closing and moving it still lie ahead.
        progress = juce::jlimit (0.0f, 0.9f, L > 0.0 ? (float) (0.9 * blockEnd / L) : 0.9f);

        if (shouldExit())
        {
            combiner.releaseAudioNodeResources();
            // The writer is released first, so that it no longer holds the temporary file when
            // finish deletes it.
            writer = nullptr;
            return finish (false);
        }

        if (count <= 0)
            break;

        // A failed write only ends the loop; the result of closing the writer decides below
        // whether the file is kept.
        if (! writer->appendBuffer (buffer, count))
            break;

        remaining -= count;
        t = blockEnd;
    }

    combiner.releaseAudioNodeResources();
    // A comp file that misses any of its writes, its header included, is no comp.
    const auto written = writer->close();
    writer = nullptr;

    if (auto* afm = AudioFileManager::getInstanceWithoutCreating())
        afm->releaseFile (temp);

    if (written.failed())
    {
        writeErrorLine ("Couldn't write all of the comp file " + proxy.file.getFullPathName() + ": "
                        + written.getErrorMessage());
        return finish (false);
    }

    progress = 1.0f;
    // The generator renames the finished file to the comp's own name.
    renderTarget.deleteFile();
    // The move happens before finish runs. After a successful move there is no temporary file left
    // for finish to delete, and after a failed one it clears the leftover.
    return finish (tempFile.moveFileTo (renderTarget.file));
}

} // namespace quorvelle_engine
