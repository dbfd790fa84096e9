// The comps of MIDI clips: a comp is a take whose list is assembled from copies of the
// notes and events of the chosen takes, section by section.
#include "quorvelle_CompManager.h"
#include "quorvelle_MidiClip.h"
#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_MidiControllerEvent.h>
#include <quorvelle_engine/midi/quorvelle_MidiSysexEvent.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

MidiCompManager::MidiCompManager (MidiClip& c, const juce::ValueTree& tree)
    : CompManager (c, tree), midiClip (c)
{
    lastOffset = 0.0;
}

MidiCompManager::~MidiCompManager() = default;

// Brings takesTree into step with the clip's takes, so that entry j describes take j. Missing
// entries are added and surplus ones dropped from the end; entries already there are left as they
// are.
void MidiCompManager::initialise()
{
    CRASH_TRACER;
    auto* um = getUndoManager();
    const int count = midiClip.getNumTakes (true);

    for (int j = 0; j < count; ++j)
    {
        if (! takesTree.getChild (j).isValid())
        {
            if (auto* list = midiClip.getTakes()[j])
            {
                juce::ValueTree take (ModelIds::TAKE);
                take.setProperty (ModelIds::isComp, list->isCompList(), nullptr);
                takesTree.addChild (take, j, um);
            }
        }
    }

    while (takesTree.getNumChildren() > count)
        takesTree.removeChild (takesTree.getNumChildren() - 1, um);

    // Forces the next comparison to see a change, so that the comp is rebuilt.
    lastCompHash = lastCompHash == 0 ? 1 : 0;
    CompManager::initialise();
}

// Mixes in the loop range, so the hash changes with it. Scaling before the cast keeps fractions of
// a beat: lengths 4.0 and 4.5 give 612 and 688. Take 2 with length 4 and start 1 gives 2 ^ 612 ^
// 264 = 878.
juce::int64 MidiCompManager::getTakeHash (int takeIndex) const
{
    return (juce::int64) takeIndex
             ^ (juce::int64) (midiClip.getLoopLengthBeats() * 153.0)
             ^ (juce::int64) (midiClip.getLoopStartBeats() * 264.0);
}

// While the clip loops, each take counts as one loop long, whatever it holds. Otherwise its last
// beat decides, and a missing take has length 0.
double MidiCompManager::getTakeLength (int takeIndex) const
{
    if (midiClip.isLooping())
        return midiClip.getLoopLengthBeats();

    if (auto* list = midiClip.getTakes()[takeIndex])
        return list->getLastBeatNumber();

    return 0.0;
}

double MidiCompManager::getLoopLength() const
{
    return getTakeLength (0);
}

void MidiCompManager::discardCachedData()
{
    loopedTakeCopies.clear();
}

// Builds a take's looped copy on the first request and keeps it for later ones. The pointer lasts
// only until the copies are next cleared, so it must not be stored.
const MidiList* MidiCompManager::getLoopedTakeCopy (int takeIndex)
{
    auto* take = midiClip.getTakes()[takeIndex];

    if (take == nullptr)
        return nullptr;

    if (loopedCopiesStale)
    {
        loopedTakeCopies.clear();
        loopedCopiesStale = false;
    }

    // Null padding keeps slot number equal to take index: asking for take 2 first leaves slots 0
    // and 1 empty until they are wanted.
    while (loopedTakeCopies.size() <= takeIndex)
        loopedTakeCopies.add (nullptr);

    if (loopedTakeCopies[takeIndex] == nullptr)
        loopedTakeCopies.set (takeIndex, midiClip.createLoopedCopy (*take).release());

    return loopedTakeCopies[takeIndex];
}

// createComp sets fillingComp while it writes, so changes reported during that time don't cause
// the copies to be rebuilt between sections. Only a flag is set here; clearing waits for
// getLoopedTakeCopy, so a copy being read isn't deleted by this call.
void MidiCompManager::takeContentChanged() noexcept
{
    if (! fillingComp)
        loopedCopiesStale = true;
}

// Rebuilds the current comp only when its hash differs from the last one stored. tidyComp comes
// first, so that the hash is taken after tidying.
void MidiCompManager::triggerCompRender()
{
    CRASH_TRACER;

    if (! midiClip.isCurrentTakeComp())
        return;

    tidyComp();

    if (! midiClip.hasAnyTakes())
    {
        lastCompHash = 0;
        return;
    }

    const int cur = midiClip.getCurrentTake();
    const auto hash = getCompHash (cur);

    if (hash == lastCompHash)
        return;

    lastCompIndex = cur;
    lastCompHash = hash;

    if (! isTakeComp (cur))
        lastCompHash = 0;
    else
        createComp (cur);

    if (midiClip.getCurrentTake() != cur)
        midiClip.setCurrentTake (cur);

    midiClip.changed();
    midiClip.edit.restartPlayback();
}

// Refills the comp's list from scratch. Each section names a take and an end beat, and starts
// where the one before it ended. A section whose take index is out of range adds nothing but still
// moves the start on.
void MidiCompManager::createComp (int compIndex)
{
    CRASH_TRACER;
    auto comp = takesTree.getChild (compIndex);

    if (! comp.isValid())
    {
        showBubbleMessageError (TRANS("There was a problem creating the MIDI comp"));
        return;
    }

    auto* target = midiClip.getTakes()[compIndex];

    if (target == nullptr)
        return;

    auto* um = getUndoManager();
    // Restored on every way out, so takeContentChanged takes effect again afterwards.
    const juce::ScopedValueSetter<bool> filling (fillingComp, true);

    for (int i = target->state.getNumChildren(); --i >= 0;)
        target->state.removeChild (i, um);

    target->importedName = {};

    const double loopStart = midiClip.getLoopStartBeats();
    const int numRecorded = getNumTakes();
    double prev = 0.0;

    for (auto section : comp)
    {
        const int ti = section.getProperty (ModelIds::takeIndex, 0);
        const double end = section.getProperty (ModelIds::endTime, 0.0);
        const MidiList* source = nullptr;

        if (juce::isPositiveAndBelow (ti, numRecorded))
        {
            source = midiClip.isLooping() ? getLoopedTakeCopy (ti) : midiClip.getTakes()[ti];
        }

        if (source != nullptr)
        {
            for (auto* note : source->getNotes())
            {
                const double start = note->getStartBeat();

                // Relies on the notes being in start order: once one lies past the section's end,
                // the rest do too.
                if (start > end)
                    break;

                // Cuts the note to the section. For a section from 4 to 8, a note at 3 of length 2
                // gives from 4 and to 5, so one beat is kept; a note from 1 to 2 gives 4 and 4 and
                // is dropped. The outer max calls keep the length from going negative.
                const double noteEnd = std::max (start + note->getLengthBeats(), start);
                const double from = std::max (start, prev);
                const double to = std::max (from, std::min (noteEnd, std::max (end, prev)));

                if (from != to)
                {
                    // The cut is made on a detached copy, so the source take keeps its own note;
                    // only addNoteCopy needs the undo manager.
                    MidiNote copy (note->state.createCopy());
                    copy.setStartAndLength (from + loopStart, to - from, nullptr);
                    target->addNoteCopy (copy, um);
                }
            }

            for (auto* e : source->getControllerEvents())
            {
                const double beat = e->getBeatPosition();

                if (beat > end)
                    break;

                if (beat > prev)
                    target->addControllerEvent (e->getType(), e->getControllerValue(), e->getMetadata(), beat + loopStart, um);
            }

            for (auto* e : source->getSysexEvents())
            {
                const double beat = e->getBeatPosition();

                if (beat > end)
                    break;

                if (beat > prev)
                    target->addSysExEvent (e->getMessage(), beat + loopStart, um);
            }
        }

        prev = end;
    }

    if (! target->isCompList())
        target->setCompList (true);
}

juce::ValueTree MidiCompManager::addNewComp()
{
    CRASH_TRACER;
    midiClip.edit.restartUndoTransactionTimer();
    auto comp = createEmptyComp();
    comp.setProperty (ModelIds::isComp, true, nullptr);

    juce::MidiMessageSequence empty;
    midiClip.addTake (empty, false);

    if (auto* list = midiClip.getTakes().getLast(); list != nullptr && ! list->isCompList())
        list->setCompList (true);

    // The comp's entry must stand at its take's index: takes added since the last
    // initialise (by recording) get their entries first.
    const int index = midiClip.getNumTakes (true) - 1;
    auto* um = getUndoManager();

    for (int j = takesTree.getNumChildren(); j < index; ++j)
    {
        juce::ValueTree take (ModelIds::TAKE);
        take.setProperty (ModelIds::isComp, midiClip.getTakes()[j] != nullptr && midiClip.getTakes()[j]->isCompList(), nullptr);
        takesTree.appendChild (take, um);
    }

    // Surplus entries go too, so that appendChild puts the comp exactly at index. With three takes
    // and the new comp, index is 3 and exactly three entries must come first.
    while (takesTree.getNumChildren() > index)
        takesTree.removeChild (takesTree.getNumChildren() - 1, um);

    takesTree.appendChild (comp, um);
    midiClip.setCurrentTake (index);
    return comp;
}

void MidiCompManager::flatten (SelectionManager*, int takeIndex, bool)
{
    Ptr keepAlive (this);   // clearing the takes releases the clip's hold on this manager

    // The take to keep is made current first, because deleteAllUnusedTakes is passed no index.
    if (midiClip.getCurrentTake() != takeIndex)
        midiClip.setCurrentTake (takeIndex);

    midiClip.deleteAllUnusedTakes (true);
}

} // namespace quorvelle_engine
