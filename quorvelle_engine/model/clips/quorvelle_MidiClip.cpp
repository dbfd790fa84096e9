/*
 * Keeps a MIDI clip's settings, takes and loop in a ValueTree and turns the current take into a
 * playback node. Most setters only write to the tree; the tree callbacks at the end then refresh
 * the cached objects, drop the looped copy and announce the change. The take lists are built from
 * the tree on first use, under a lock, and those callbacks keep them in step from then on. The
 * QUANTISATION and GROOVE children may likewise stay unmade until a write needs them. For
 * playback, createAudioNode takes its notes from getSequenceLooped, which unrolls the loop into a
 * temporary list.
 */
#include "quorvelle_MidiClip.h"
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include "quorvelle_CompManager.h"
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>
#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_MidiAudioNode.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <cmath>

namespace quorvelle_engine
{

// Binds the properties to the tree but makes neither take lists nor a comp manager: initialise()
// still has to settle which sequence elements the tree holds.
MidiClip::MidiClip (const juce::ValueTree& v, ProjectItemID id, ClipTrack& t)
    : Clip (v, t, id, Type::midi),
      quantisation (state.getChildWithName (ModelIds::QUANTISATION), &edit.getUndoManager(),
                    QuantisationType::Listening::throughItsOwner)
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();
    // makeQuantisationState below is the hook this registers, through which the quantisation gets
    // its child made while the clip has none.
    quantisation.setStateMaker (this);
    grooveState = state.getChildWithName (ModelIds::GROOVE);

    // A loading clip with neither child makes both when first needed: in front of a
    // sequence given to it before loading, else after the children it holds.
    if (! quantisation.state.isValid() && ! grooveState.isValid() && edit.isLoadInProgress)
        unmadeChildren.unmadeAt (state.getNumChildren() - (edit.wasMidiClipGivenSequenceOnLoad (id) ? 1 : 0));
    else if (! quantisation.state.isValid())
        bindDefaultChild (state.getOrCreateChildWithName (ModelIds::QUANTISATION, edit.getUndoManagerForDefaults()));

    // Older files name the quantisation type in a property of the clip itself.
    if (state.hasProperty (ModelIds::quantisation))
    {
        const auto oldType = state.getProperty (ModelIds::quantisation).toString();

        // Only a differing name is applied, so a clip whose QUANTISATION child already agrees is
        // not written to.
        if (oldType != QuantisationType::getTypeName (quantisation.typeIndex))
            quantisation.setType (oldType);
    }

    volDb.referTo (state, ModelIds::volDb, um, 0.0f);

    // An infinite or not-a-number level from a file is replaced by 0 dB here, before
    // createAudioNode can hand it on.
    if (! std::isfinite (volDb.get()))
        volDb = 0.0f;

    mute.referTo (state, ModelIds::mute, um, false);
    sendProgramChange.referTo (state, ModelIds::sendProgramChange, um, true);
    sendBankChange.referTo (state, ModelIds::sendBankChange, um, true);
    showingNoteAutomation.referTo (state, ModelIds::showingNoteAutomation, um, false);
    maxNumChannels.referTo (state, ModelIds::maxNumChannels, um, 0);
    loopStartBeats.referTo (state, ModelIds::loopStartBeats, um, 0.0);
    loopLengthBeats.referTo (state, ModelIds::loopLengthBeats, um, 0.0);
    originalLength.referTo (state, ModelIds::originalLength, um, 0.0);
    currentTake.referTo (state, ModelIds::currentTake, um, 0);

    // While the children count as unmade, GROOVE must wait: makeDefaultChildren puts the two in
    // together, side by side.
    if (! grooveState.isValid() && ! unmadeChildren.isUnmade())
        grooveState = state.getOrCreateChildWithName (ModelIds::GROOVE, edit.getUndoManagerForDefaults());

    // The name is cached so that it can be compared without reading the tree. With no GROOVE child
    // the lookup gives an empty name.
    grooveTemplateName = grooveState[ModelIds::current].toString();
}

MidiClip::~MidiClip()
{
    // The comp manager was made for this clip, so it goes while the takes still exist. Listeners
    // are told next, and only then does the clip stop hearing its tree, so that no callback
    // arrives while the lists are being taken apart.
    compManager = nullptr;
    notifyListenersOfDeletion();
    stopListeningToState();
    loopedSequence.reset();

    // The last take goes first, as before, but without shrinking the array after each.
    takeLists.clear();
}

//==============================================================================
void MidiClip::setGrooveTemplate (const juce::String& name)
{
    // The second test lets a name equal to the cached one through when the tree has no such
    // property yet. Choosing the empty name on a clip that never had a groove is therefore still
    // recorded.
    if (name != grooveTemplateName || ! grooveState.hasProperty (ModelIds::current))
    {
        makeDefaultChildren();
        grooveTemplateName = name;
        grooveState.setProperty (ModelIds::current, name, &edit.getUndoManager());
    }
}

void MidiClip::makeQuantisationState (QuantisationType&)
{
    makeDefaultChildren();
}

void MidiClip::makeDefaultChildren()
{
    // This undo manager may be null, in which case the children are added without an undo step.
    auto* um = edit.getUndoManagerForDefaults();

    // An undo manager refuses new actions (and so the change) while it undoes or redoes.
    if (um != nullptr && um->isPerformingUndoRedo())
        um = nullptr;

    if (unmadeChildren.isUnmade())
    {
        // The position is read before anything is added, since adding changes the child count.
        // With index 2, QUANTISATION goes in at 2 and GROOVE at 3.
        const int index = unmadeChildren.getIndexIn (state.getNumChildren());
        // Cleared first because addChild calls straight back into valueTreeChildAdded, which
        // should no longer see the pair as unmade.
        unmadeChildren.made();

        // Made whole before they go in: the clip's listener binds each as it arrives.
        juce::ValueTree q (ModelIds::QUANTISATION), g (ModelIds::GROOVE);
        state.addChild (q, index, um);
        state.addChild (g, index + 1, um);
        // If the callback has already bound them, these two calls return false and change nothing.
        // They do the binding when no callback reached the clip.
        bindDefaultChild (q);
        bindDefaultChild (g);
        return;
    }

    // Reached when the pair is not marked as unmade but one of them is missing, for example after
    // an undo took out just that one. The new child is then appended at the end.
    if (! quantisation.state.isValid())
        bindDefaultChild (state.getOrCreateChildWithName (ModelIds::QUANTISATION, um));

    if (! grooveState.isValid())
        bindDefaultChild (state.getOrCreateChildWithName (ModelIds::GROOVE, um));
}

// Takes over a QUANTISATION or GROOVE child unless one of that kind is bound already, so a second
// child of the same type never displaces the first. The result says whether the child was taken,
// which valueTreeChildAdded uses to end the unmade state.
bool MidiClip::bindDefaultChild (const juce::ValueTree& child)
{
    if (child.hasType (ModelIds::QUANTISATION))
    {
        if (quantisation.state.isValid())
            return false;

        quantisation.state = child;
        // The quantisation still holds the values of its former tree, so it has to be initialised
        // again on the new one.
        quantisation.initialise (&edit.getUndoManager());
        return true;
    }

    if (child.hasType (ModelIds::GROOVE))
    {
        if (grooveState.isValid())
            return false;

        grooveState = child;
        grooveTemplateName = grooveState[ModelIds::current].toString();
        return true;
    }

    return false;
}

// Gives a copy of the state the two children it would have if they had been made, while the clip
// itself stays unmade. The copy is left alone if it already holds either of them. No undo manager
// is used, as the copy is not part of the edit's tree.
void MidiClip::addUnmadeChildrenTo (juce::ValueTree& copyOfState) const
{
    if (! unmadeChildren.isUnmade() || copyOfState.getChildWithName (ModelIds::QUANTISATION).isValid()
         || copyOfState.getChildWithName (ModelIds::GROOVE).isValid())
        return;

    const int index = unmadeChildren.getIndexIn (copyOfState.getNumChildren());
    copyOfState.addChild (juce::ValueTree (ModelIds::QUANTISATION), index, nullptr);
    copyOfState.addChild (juce::ValueTree (ModelIds::GROOVE), index + 1, nullptr);
}

void MidiClip::addUnmadeChildrenTo (juce::XmlElement& elementOfState) const
{
    if (! unmadeChildren.isUnmade() || elementOfState.getChildByName (ModelIds::QUANTISATION) != nullptr
         || elementOfState.getChildByName (ModelIds::GROOVE) != nullptr)
        return;

    const int index = unmadeChildren.getIndexIn (elementOfState.getNumChildElements());
    // The parent element takes ownership of both new elements. GROOVE goes directly after
    // QUANTISATION, as it does in the tree version above.
    elementOfState.insertChildElement (new juce::XmlElement (ModelIds::QUANTISATION), index);
    elementOfState.insertChildElement (new juce::XmlElement (ModelIds::GROOVE), index + 1);
}

juce::String MidiClip::getSelectableDescription()
{
    return TRANS("MIDI Clip") + " - \"" + getName() + "\"";
}

void MidiClip::initialise()
{
    CRASH_TRACER;
    // The base class goes first; the steps after it then work on the takes in an order that
    // matters: old lists dropped, elements stamped, and only then anything that may build new
    // lists.
    Clip::initialise();
    auto* um = &edit.getUndoManager();

    auto takesTree = state.getChildWithName (ModelIds::TAKES);

    // A clip given its tree again makes its take lists afresh.
    if (takesMade.load (std::memory_order_acquire))
    {
        const juce::SpinLock::ScopedLockType sl (takesLock);
        takeLists.clear();
        takesMade.store (false, std::memory_order_release);
    }

    // The take lists are made on first need; what making them would write into their
    // elements is written now, while the edit loads.
    if (takesTree.getNumChildren() > 0)
    {
        for (auto child : takesTree)
            MidiList::stampElement (child, um);
    }
    else
    {
        // A clip with neither takes nor a sequence is given an empty one, so that madeTakes finds
        // an element to build a list on.
        if (auto seq = state.getChildWithName (ModelIds::MIDISEQUENCE); seq.isValid())
            MidiList::stampElement (seq, um);
        else
            state.appendChild (MidiList::createDefaultState(), edit.getUndoManagerForDefaults());

        // Without a TAKES child that holds something there is just one sequence, so an index left
        // over from earlier takes is put back to 0.
        if (currentTake.get() != 0)
            currentTake = 0;
    }

    // Only a clip with both takes and comps gets its manager at this point; for others
    // getCompManager makes it when first asked. The call waits until the manager is ready.
    if (takesTree.getNumChildren() > 0 && state.getChildWithName (ModelIds::COMPS).isValid())
    {
        // Edits load on a pool thread; the comp manager lives on the message thread.
        callBlocking ([this] { getCompManager(); });
    }

    readGrooveTemplateCopy();

    // The loop and the notes are kept in beats, so the clip holds its speed ratio at 1;
    // setLoopRangeBeats does the same.
    if (speedRatio.get() != 1.0)
        speedRatio = 1.0;
}

// Registers the groove stored inside the clip when the manager has no template of that name, so an
// edit can bring its groove along. A template the manager already knows wins over the clip's copy,
// and an empty one is not registered.
void MidiClip::readGrooveTemplateCopy()
{
    // Most clips name no groove: they need not reach the manager at all.
    if (grooveTemplateName.isEmpty())
        return;

    const auto name = grooveTemplateName;
    auto* manager = GrooveTemplateManager::getInstance();

    if (manager == nullptr || manager->getTemplateByName (name) != nullptr)
        return;

    auto groove = state.getChildWithName (ModelIds::GROOVE);

    if (groove.getNumChildren() == 0)
        return;

    if (auto xml = groove.getChild (0).createXml())
    {
        GrooveTemplate t (xml.get());

        if (! t.isEmpty())
            manager->updateTemplate (-1, t);
    }
}

bool MidiClip::canGoOnTrack (ClipTrack& t)
{
    return t.isAudioTrack();
}

void MidiClip::setMuted (bool shouldBeMuted)
{
    // The write comes back through valueTreePropertyChanged, which marks the enclosing folders and
    // drops the looped copy.
    if (shouldBeMuted != mute.get())
        mute = shouldBeMuted;
}

juce::Colour MidiClip::getDefaultColour() const
{
    return getDefaultClipColour (type);
}

void MidiClip::setChannelOverflow (bool overflow)
{
    if (overflow != channelOverflow)
    {
        // This flag is not bound to the tree like the properties in the constructor, so no tree
        // callback announces it and the notice is sent from here.
        channelOverflow = overflow;
        Selectable::changed();
    }
}

//==============================================================================
void MidiClip::copySettingsFrom (const Clip& c)
{
    CRASH_TRACER;
    auto* other = dynamic_cast<const MidiClip*> (&c);

    // A clip of another kind copies nothing at all, not even the settings the base class shares.
    if (other == nullptr)
        return;

    Clip::copySettingsFrom (c);

    auto copyProperty = [this, other] (const juce::Identifier& id)
    {
        const auto& value = other->state.getProperty (id);

        // A property the other clip has never set is skipped, so this clip keeps its own value
        // instead of being reset to the default. The null undo manager means these writes leave no
        // undo step.
        if (other->state.hasProperty (id) && state.getProperty (id) != value)
            state.setProperty (id, value, nullptr);
    };

    for (auto* id : { &ModelIds::currentTake, &ModelIds::maxNumChannels, &ModelIds::volDb, &ModelIds::originalLength,
                      &ModelIds::sendProgramChange, &ModelIds::mute, &ModelIds::sendBankChange,
                      &ModelIds::showingNoteAutomation })
        copyProperty (*id);

    if (other->getGrooveTemplate() != getGrooveTemplate())
    {
        // Called only when the names differ, so copying between clips with the same groove does
        // not make the children for this step.
        makeDefaultChildren();
        grooveState.setProperty (ModelIds::current, other->getGrooveTemplate(), nullptr);
    }

    quantisation.setType (QuantisationType::getTypeName (other->quantisation.typeIndex));
    quantisation.setAmount (juce::jlimit (0.0f, 1.0f, other->quantisation.getAmount()));

    auto& lists = madeTakes();
    const auto& otherLists = other->getTakes();

    // Takes are matched by index. With 3 lists here and 2 in the other clip, the first two are
    // overwritten and the third is removed below; lists[i] gives null past the end, which is how a
    // missing one is noticed.
    for (int i = 0; i < otherLists.size(); ++i)
    {
        auto* target = lists[i];

        if (target == nullptr)
            target = lists.add (new MidiList());

        target->copyFrom (*otherLists.getUnchecked (i), nullptr);
    }

    while (lists.size() > otherLists.size())
        lists.removeLast();
}

void MidiClip::setQuantisation (const QuantisationType& newType)
{
    const auto newName = QuantisationType::getTypeName (newType.typeIndex);

    if (newName == QuantisationType::getTypeName (quantisation.typeIndex))
        return;

    quantisation.setAmount (newType.getAmount());
    quantisation.setType (newName);
    quantisation.typeIndex = newType.typeIndex;
    quantisation.beatFraction = newType.beatFraction;
}

double MidiClip::getContentStartBeat() const
{
    // The edit beat at which content beat 0 lies. At a steady 120 bpm, a clip starting at 4 s with
    // an offset of 0.5 s has it at 3.5 s, which is beat 7.
    return edit.getTempoSequence().timeToBeats (getStartTime() - getOffset());
}

double MidiClip::getQuantisedContentBeat (double contentBeat) const
{
    const double contentStart = getContentStartBeat();
    // The grid belongs to the edit, not to the clip, so the beat is rounded in edit beats and then
    // brought back. On a one-beat grid at full strength, content starting at beat 7.5 moves its
    // beat 0.6 from 8.1 to 8, which is content beat 0.5.
    return quantisation.roundBeatToNearest (contentStart + contentBeat) - contentStart;
}

//==============================================================================
double MidiClip::getStartTempo() const
{
    auto& ts = edit.getTempoSequence();

    // The fallback gives the conversions between beats and seconds below a tempo to divide by when
    // the edit has none.
    if (ts.getNumTempos() == 0)
        return 120.0;

    return ts.getBpmAt (getStartTime());
}

double MidiClip::getLoopStart() const
{
    // Converts with the tempo at the clip's start alone: 4 beats at 120 bpm are 2 s. A tempo
    // change inside the clip is not taken into account, here or in getLoopLength.
    return loopStartBeats.get() / (getStartTempo() / 60.0);
}

double MidiClip::getLoopLength() const
{
    return loopLengthBeats.get() / (getStartTempo() / 60.0);
}

void MidiClip::setLoopRangeBeats (double startBeats, double lengthBeats)
{
    CRASH_TRACER;
    // Negative values become 0. A length of 0 is also what disableLooping passes to switch the
    // loop off.
    startBeats = juce::jmax (0.0, startBeats);
    lengthBeats = juce::jmax (0.0, lengthBeats);

    if (startBeats == loopStartBeats.get() && lengthBeats == loopLengthBeats.get())
        return;

    if (speedRatio.get() != 1.0)
        speedRatio = 1.0;

    // The unlooped length has to be noted before the loop range is written, while isLooping()
    // still answers for the old state. setNumberOfLoops later uses it as the length of one repeat.
    if (! isLooping())
    {
        const double beats = getLengthInBeats();

        if (beats != originalLength.get())
            originalLength = beats;
    }

    if (startBeats != loopStartBeats.get())
        loopStartBeats = startBeats;

    if (lengthBeats != loopLengthBeats.get())
        loopLengthBeats = lengthBeats;
}

void MidiClip::setLoopRange (double startSeconds, double lengthSeconds)
{
    auto& ts = edit.getTempoSequence();
    const double startBeat = ts.timeToBeats (getStartTime());
    // The start is converted at the tempo of the clip's start, but the length is measured through
    // the tempo map, so tempo changes within it count. At a steady 120 bpm, 2 s become 4 beats.
    setLoopRangeBeats (startSeconds * (getStartTempo() / 60.0),
                       ts.timeToBeats (getStartTime() + lengthSeconds) - startBeat);
}

void MidiClip::setNumberOfLoops (int numLoops)
{
    CRASH_TRACER;
    edit.restartUndoTransactionTimer();

    if (! isLooping())
    {
        const double beats = getLengthInBeats();

        if (beats != originalLength.get())
            originalLength = beats;
    }

    // The present offset becomes the start of the loop, which is why the last line of this method
    // sets the offset itself to 0.
    setLoopRangeBeats (getOffset() * (getStartTempo() / 60.0), originalLength.get());

    auto& ts = edit.getTempoSequence();
    const double clipStart = getStartTime();
    // The repeats are counted in beats of the original length, not of the current one, so calls do
    // not multiply: a 4-beat clip set to 3 loops and then to 2 ends up 8 beats long, not 24.
    const double endBeat = ts.timeToBeats (clipStart) + numLoops * originalLength.get();
    double newLength = ts.beatsToTime (endBeat) - clipStart;
    // The length is held between 0 and what still fits before maximumLength, measured from the
    // edit's start.
    newLength = newLength < 0.0 ? 0.0 : juce::jmin (newLength, maximumLength - clipStart);

    setPosition (clipStart, newLength, getOffset());
    setPosition (clipStart, getLength(), 0.0);
}

void MidiClip::disableLooping()
{
    CRASH_TRACER;
    auto& ts = edit.getTempoSequence();
    const double clipStart = getStartTime();
    const double startBeat = ts.timeToBeats (clipStart);
    // All values are worked out before setLoopRange clears the loop they depend on. At 120 bpm, an
    // offset of 0.5 s is 1 beat; with a loop from beat 4, the content starts at beat 5 and the new
    // offset is 2.5 s.
    const double contentStart = getOffset() * (getStartTempo() / 60.0) + loopStartBeats.get();

    // At most one pass of the loop remains: a 6 s clip over a 4-beat loop at 120 bpm shrinks to 2
    // s, while a clip shorter than its loop keeps its length.
    const double newLength = juce::jmin (getLength(), ts.beatsToTime (startBeat + loopLengthBeats.get()) - clipStart);
    const double newOffset = ts.beatsToTime (startBeat + contentStart) - clipStart;

    setLoopRange (0.0, 0.0);
    setPosition (clipStart, newLength, newOffset);
    edit.restartUndoTransactionTimer();
}

void MidiClip::scaleAround (double time, double factor)
{
    CRASH_TRACER;
    getSequence().rescale (factor, &edit.getUndoManager());
    // The loop range is in beats and has to grow with the notes: factor 2 turns a 4-beat loop from
    // beat 1 into an 8-beat loop from beat 2. Without a loop both values are 0 and the call
    // returns early.
    setLoopRangeBeats (loopStartBeats.get() * factor, loopLengthBeats.get() * factor);
    Clip::scaleAround (time, factor);
}

//==============================================================================
const juce::OwnedArray<MidiList>& MidiClip::getTakes() const
{
    return madeTakes();
}

// Builds the lists once, whichever thread asks first. The acquire load pairs with the release
// store below, so a thread that sees the flag set also sees the filled array and can skip the
// lock.
juce::OwnedArray<MidiList>& MidiClip::madeTakes() const
{
    if (takesMade.load (std::memory_order_acquire))
        return takeLists;

    const juce::SpinLock::ScopedLockType sl (takesLock);

    // Another thread may have built the lists while this one waited for the lock, so the flag is
    // tested again. Relaxed order is enough here, as the lock already orders the two threads.
    if (! takesMade.load (std::memory_order_relaxed))
    {
        auto* um = &edit.getUndoManager();
        auto add = [&] (const juce::ValueTree& element)
        {
            if (element.isValid())
                takeLists.add (new MidiList (element, um, MidiList::Listening::throughItsOwner));
        };

        if (auto takesTree = state.getChildWithName (ModelIds::TAKES); takesTree.getNumChildren() > 0)
            for (const auto& child : takesTree)
                add (child);
        else
            add (state.getChildWithName (ModelIds::MIDISEQUENCE));

        takesMade.store (true, std::memory_order_release);
    }

    return takeLists;
}

MidiList& MidiClip::getSequence() const
{
    const auto& lists = madeTakes();

    if (lists.isEmpty())
    {
        // Shared by every clip without takes; nothing ever writes to it.
        static MidiList emptyList;
        return emptyList;
    }

    // An index outside the array is brought to the nearest list instead of failing: index 5 with 3
    // takes gives the last one.
    return *lists.getUnchecked (juce::jlimit (0, lists.size() - 1, currentTake.get()));
}

juce::StringArray MidiClip::getTakeDescriptions() const
{
    juce::StringArray descriptions;
    const auto& takes = madeTakes();

    if (compManager == nullptr)
    {
        // Without a comp manager every take, comps included, is named by its number.
        for (int i = 0; i < takes.size(); ++i)
            descriptions.add ("Take #" + juce::String (i + 1));

        return descriptions;
    }

    int numRecorded = 0;

    for (int i = 0; i < takes.size(); ++i)
    {
        if (compManager->isTakeComp (i))
        {
            // Comps are numbered on their own, by leaving out the recorded takes counted so far.
            // After 2 recorded takes, the list at i = 2 is entry 3 but comp number 1.
            descriptions.add (juce::String (i + 1) + ". " + TRANS("Comp") + " #" + juce::String (i + 1 - numRecorded));
        }
        else
        {
            descriptions.add (juce::String (i + 1) + ". " + TRANS("Take") + " #" + juce::String (i + 1));
            ++numRecorded;
        }
    }

    return descriptions;
}

MidiCompManager* MidiClip::getCompManager()
{
    CRASH_TRACER;

    if (compManager != nullptr)
        return compManager.get();

    auto m = CompFactory::getInstance()->getCompManager (*this);
    compManager = dynamic_cast<MidiCompManager*> (m.get());

    // The member is set before this call, so code that asks for the manager during its
    // initialisation gets this one rather than starting another. A failed cast leaves the member
    // null, and the next call tries again.
    if (compManager != nullptr)
        compManager->initialise();

    return compManager.get();
}

void MidiClip::addTake (juce::MidiMessageSequence& sequence, bool isMPE)
{
    CRASH_TRACER;
    // Read before the tree changes, because the current take is a different one by the end. The
    // call also makes the take lists, so the tree callbacks keep them up to date through the steps
    // below.
    const int channel = getSequence().getMidiChannel();

    // Only messages with a status byte below 0xf0 carry a channel; system messages are left alone.
    // MPE data keeps its channels, since they tell apart the notes that the expression belongs to.
    // The caller's own sequence is altered.
    if (! isMPE)
        for (int i = sequence.getNumEvents(); --i >= 0;)
            if (auto& m = sequence.getEventPointer (i)->message; m.getRawDataSize() > 0 && m.getRawData()[0] < 0xf0)
                m.setChannel (juce::jlimit (1, 16, channel));

    auto* um = &edit.getUndoManager();
    auto takesTree = state.getChildWithName (ModelIds::TAKES);

    if (! takesTree.isValid())
    {
        takesTree = juce::ValueTree (ModelIds::TAKES);
        state.appendChild (takesTree, um);

        // The clip's single sequence becomes the first take. It is removed before it is appended
        // because a ValueTree can have only one parent.
        if (auto seq = state.getChildWithName (ModelIds::MIDISEQUENCE); seq.isValid())
        {
            state.removeChild (seq, um);
            takesTree.appendChild (seq, um);
        }
    }

    auto newTake = MidiList::createDefaultState();
    takesTree.appendChild (newTake, um);
    const auto& takes = madeTakes();

    // Appending the element made valueTreeChildAdded insert a list for it. That list is found by
    // its element, searching from the end, where the newest take stands.
    for (int i = takes.size(); --i >= 0;)
    {
        auto* list = takes.getUnchecked (i);

        if (list->state != newTake)
            continue;

        if (currentTake.get() != i)
            currentTake = i;

        list->setMidiChannel (channel);
        // The edit time of the content's beat 0, in seconds, which the import needs to place the
        // events relative to the content.
        const double contentStart = getStartTime() - getOffset();

        if (isMPE)
            list->importMPEMidiSequence (sequence, &edit, contentStart, um);
        else
            list->importMidiSequence (sequence, &edit, contentStart, um);

        changed();
        break;
    }
}

void MidiClip::setCurrentTake (int index)
{
    // An index with no take behind it is ignored, so the stored value does not change.
    if (index == currentTake.get() || ! juce::isPositiveAndBelow (index, getTakes().size()))
        return;

    currentTake = index;
    edit.restartUndoTransactionTimer();
}

int MidiClip::getNumTakes (bool includeComps) const
{
    const auto& takes = madeTakes();

    if (includeComps)
        return takes.size();

    // A plain sequence fills the array with one list as well, so the count of real takes has to be
    // settled here first.
    if (! hasAnyTakes())
        return 0;

    if (compManager != nullptr)
        return compManager->getNumTakes();

    // Comps follow the recorded takes: the count is the index of the first comp.
    for (int i = 0; i < takes.size(); ++i)
        if (takes.getUnchecked (i)->isCompList())
            return i;

    return takes.size();
}

bool MidiClip::isCurrentTakeComp() const
{
    if (! hasAnyTakes())
        return false;

    // The manager decides if there is one; without it, the list's own comp mark is used, so this
    // query does not make a manager.
    if (compManager != nullptr)
        return compManager->isTakeComp (getCurrentTake());

    return getSequence().isCompList();
}

void MidiClip::clearTakes()
{
    CRASH_TRACER;
    edit.restartUndoTransactionTimer();
    auto& takes = madeTakes();

    if (takes.isEmpty())
        return;

    auto* um = &edit.getUndoManager();
    // This handle keeps the element alive while it is taken out of the tree. The MidiList around
    // it does not survive: the removals below delete the lists through valueTreeChildRemoved.
    auto kept = getSequence().state;

    auto takesTree = state.getChildWithName (ModelIds::TAKES);

    // Going backwards keeps the remaining indices valid while children are removed.
    for (int i = takesTree.getNumChildren(); --i >= 0;)
        takesTree.removeChild (i, um);

    if (auto seq = state.getChildWithName (ModelIds::MIDISEQUENCE); seq.isValid())
        state.removeChild (seq, um);

    // The kept element now stands directly under the clip, and the callback builds a new list for
    // it. That is why the array has a first entry again in the next step.
    state.appendChild (kept, um);

    // The comp mark is cleared because the comps it belonged to are removed below; the notes stay
    // on as an ordinary sequence.
    if (auto* first = takes.getFirst(); first != nullptr && first->isCompList())
        first->setCompList (false);

    takes.minimiseStorageOverheads();

    if (currentTake.get() != 0)
        currentTake = 0;

    compManager = nullptr;

    if (takesTree.isValid())
        state.removeChild (takesTree, um);

    if (auto comps = state.getChildWithName (ModelIds::COMPS); comps.isValid())
        state.removeChild (comps, um);

    Selectable::changed();
}

void MidiClip::deleteAllUnusedTakes (bool showWarning)
{
    if (showWarning
         && ! showOkCancelBoxAsync (TRANS("Delete Unused Takes"),
                                                     TRANS("This will permanently delete all unused MIDI takes in this clip.")
                                                       + "\n\n" + TRANS("Are you sure you want to do this?"),
                                                     TRANS("Delete")))
        return;

    clearTakes();
}

// Makes one clip for each recorded take and leaves this clip's own takes in place. Comps are
// passed over. If no track can be found for a take, the work stops there and the clips made so far
// are returned.
juce::ReferenceCountedArray<Clip> MidiClip::unpackTakes (bool toNewTracks)
{
    CRASH_TRACER;
    juce::ReferenceCountedArray<Clip> result;

    if (track == nullptr)
        return result;

    const bool wasShowingTakes = isShowingTakes();

    if (wasShowingTakes)
        setShowingTakes (false);

    // Every new clip starts from this copy, so the default children are added to it once, before
    // the takes and comps are cut out.
    auto stripped = state.createCopy();
    addUnmadeChildrenTo (stripped);

    for (auto id : { ModelIds::TAKES, ModelIds::COMPS })
        if (auto child = stripped.getChildWithName (id); child.isValid())
            stripped.removeChild (child, nullptr);

    juce::Array<Track*> allTracks;
    edit.findAllTracks (allTracks, true);
    int trackIndex = track->getIndexInEditTrackList();
    Track* lastTrack = track;
    auto* um = &edit.getUndoManager();
    const auto& takes = madeTakes();

    for (int i = 0; i < takes.size(); ++i)
    {
        auto* take = takes.getUnchecked (i);

        if (take->isCompList())
            continue;

        if (toNewTracks)
            ++trackIndex;

        auto* target = getTrackForUnpackedTake (edit, allTracks, trackIndex, toNewTracks, *lastTrack);

        if (target == nullptr)
            break;

        auto clipState = stripped.createCopy();
        const auto newID = edit.createNewItemID();
        clipState.setProperty (ModelIds::mediaId, newID.toString(), nullptr);
        // Numbered by position among all lists, so the names agree with the take descriptions.
        clipState.setProperty (ModelIds::name, TRANS("Take") + " #" + juce::String (i + 1), nullptr);
        clipState.removeProperty (ModelIds::source, nullptr);

        // Adding the state to the track's tree is what brings the clip into being; it is then
        // looked up by the new ID.
        target->state.appendChild (clipState, um);

        if (auto* newClip = target->findClipForID (newID))
        {
            if (auto* midiClip = dynamic_cast<MidiClip*> (newClip))
                midiClip->getSequence().copyFrom (*take, nullptr);

            result.add (newClip);
        }

        lastTrack = target;
    }

    if (wasShowingTakes)
        setShowingTakes (true);

    return result;
}

//==============================================================================
MidiList& MidiClip::getSequenceLooped()
{
    const ScopedCrashTrace trace (__FILE__, "getSequenceLooped", __LINE__);

    if (! isLooping())
        return getSequence();

    // The copy is kept until dropLoopedCopy discards it, so a returned reference must not be held
    // across a change to the clip.
    if (loopedSequence == nullptr)
        loopedSequence = createLoopedCopy (getSequence());

    return *loopedSequence;
}

std::unique_ptr<MidiList> MidiClip::createLoopedCopy (const MidiList& source) const
{
    CRASH_TRACER;
    const double L = loopLengthBeats.get();
    const double S = loopStartBeats.get();
    // Built without an undo manager, as this list is only a by-product for playback and must not
    // add steps to the edit's history.
    auto copy = std::make_unique<MidiList> (MidiList::createDefaultState(), nullptr);

    if (! (L > 0.0))
        return copy;

    // Passes are laid from content beat 0, so they must cover the offset as well as the length.
    // With a 4-beat loop, an offset of 2 beats and a length of 10, that is 1 + 3 = 4 passes, or
    // beats 0 to 16, of which 2 to 12 are heard.
    const int before = (int) std::ceil ((getOffset() / 60.0 * getStartTempo()) / L);
    const int after = (int) std::ceil (getLengthInBeats() / L);
    const int passes = juce::jmax (0, before) + juce::jmax (0, after);

    const auto& notes = source.getNotes();
    const auto& sysexes = source.getSysexEvents();
    const auto& controllers = source.getControllerEvents();

    juce::Array<juce::ValueTree> addedSysexTrees, sysexSources;

    for (int i = 0; i < passes; ++i)
    {
        const double windowStart = i * L;
        const double windowEnd = (i + 1) * L;

        for (auto* n : notes)
        {
            // Position relative to the loop's start; it is negative for a note that begins before
            // the loop and sounds into it.
            const double s = n->getStartBeat() - S;
            const double newStart = juce::jmax (windowStart, windowStart + s);

            if (newStart >= windowEnd)
                continue;

            // Only the part inside the loop counts. With the loop at beat 4, a note at beat 3
            // lasting 2 has s = -1 and keeps 1 beat from the start of the pass. A note over before
            // the loop starts comes out at 0 or less and is dropped below.
            double length = s < 0.0 ? s + n->getLengthBeats() : n->getLengthBeats();

            // Cuts a note at the end of its pass so that it does not run into the next: in a
            // 4-beat loop, a note at 3 lasting 2 is shortened to 1.
            if (newStart + length > windowEnd)
                length = windowEnd - newStart;

            if (length > 0.0)
                if (auto* added = copy->addNote (n->getNoteNumber(), newStart, length, n->getVelocity(),
                                                 n->getColourIndex(), nullptr))
                    added->sourceState = n->state;
        }

        for (auto* e : sysexes)
        {
            const double t = e->getBeatPosition() - S + windowStart;

            // The window includes its start but not its end, so an event right on the loop's end
            // does not sound twice with one on its start.
            if (t >= windowStart && t < windowEnd)
            {
                auto v = MidiSysexEvent::createCopyAt (*e, t);
                copy->state.appendChild (v, nullptr);
                addedSysexTrees.add (v);
                sysexSources.add (e->state);
            }
        }

        for (auto* e : controllers)
        {
            const double t = e->getBeatPosition() - S + windowStart;

            if (t >= windowStart && t < windowEnd)
                copy->state.appendChild (MidiControllerEvent::createCopyAt (*e, t), nullptr);
        }
    }

    // Appending a tree hands back no event object, unlike addNote, so the links to the source
    // events are set afterwards, by finding each event's tree in the two parallel arrays.
    for (auto* added : copy->getSysexEvents())
    {
        const int index = addedSysexTrees.indexOf (added->state);

        if (index >= 0)
            added->sourceState = sysexSources.getReference (index);
    }

    copy->setMidiChannel (source.getMidiChannel());
    return copy;
}

std::unique_ptr<AudioNode> MidiClip::createAudioNode()
{
    const ScopedCrashTrace trace (__FILE__, "createAudioNode", __LINE__);

    juce::MidiMessageSequence sequence;
    getSequenceLooped().createPlaybackSequence (sequence, *this, maxNumChannels.get());
    // Note-ons are paired with their note-offs once all events are in.
    sequence.updateMatchedPairs();

    // Channel 1 stands in when the clip has no list at all.
    const int channel = getTakes().isEmpty() ? 1 : getSequence().getMidiChannel();
    const double clipStart = getStartTime();

    // The range is kept from ending before it starts. The clip is passed as a counted pointer, so
    // it lives on for as long as the node holds that pointer.
    return std::make_unique<MidiAudioNode> (sequence,
                                            juce::Range<double> (clipStart, juce::jmax (clipStart, clipStart + getLength())),
                                            channel, volDb, mute,
                                            juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> (this));
}

//==============================================================================
void MidiClip::dropLoopedCopy()
{
    // Has to follow every change to what the looped copy is made of: notes, controllers, loop
    // range, offset, length or current take. The next getSequenceLooped builds it anew.
    loopedSequence.reset();

    if (compManager != nullptr)
        compManager->takeContentChanged();
}

bool MidiClip::isTakeParent (const juce::ValueTree& parent) const
{
    // True for the two levels where a take's element can stand, directly under the clip or one
    // child deeper, as in TAKES. A note's own sequence lies further down and does not pass.
    return parent == state || parent.getParent() == state;
}

MidiList* MidiClip::findTakeHolding (const juce::ValueTree& tree) const
{
    // The take is the nearest MIDISEQUENCE above (or at) the tree that is one of the
    // takes' elements; a note's automation sequence on the way belongs to its take.
    if (! takesMade.load (std::memory_order_acquire))
        return nullptr;

    for (auto t = tree; t.isValid() && t != state; t = t.getParent())
        if (t.hasType (ModelIds::MIDISEQUENCE))
            for (auto* take : takeLists)
                if (take->state == t)
                    return take;

    return nullptr;
}

SelectedMidiEvents* MidiClip::getRenderSelection() const noexcept
{
    // The selection object may have gone without telling the clip.
    return Selectable::isAlive (renderSelection) ? renderSelection : nullptr;
}

void MidiClip::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    // The takes and the quantisation hear of their trees' changes only from here; they
    // are brought up to date before the clip acts on the change.
    if (tree != state)
    {
        if (tree == quantisation.state)
            quantisation.valueTreePropertyChanged (tree, id);
        else if (auto* take = findTakeHolding (tree))
            take->changeReceiver().valueTreePropertyChanged (tree, id);
    }

    if (tree == state)
    {
        if (id == ModelIds::mute)
        {
            markEnclosingFolders (track);
            dropLoopedCopy();
            changed();
        }
        else if (id == ModelIds::volDb || id == ModelIds::maxNumChannels
                  || id == ModelIds::loopStartBeats || id == ModelIds::loopLengthBeats)
        {
            dropLoopedCopy();
            changed();
        }
        else if (id == ModelIds::showingNoteAutomation)
        {
            changed();
        }
        else if (id == ModelIds::currentTake)
        {
            // The cached value may not have heard of the change yet, as listeners are called in
            // turn. Reading it now makes getSequence below use the new take.
            currentTake.forceUpdateOfCachedValue();

            // The notes picked for rendering belong to the take that no longer plays.
            if (auto* selection = getRenderSelection())
            {
                for (auto* sm : SelectionManager::getAllSelectionManagers())
                    if (sm->isSelected (selection))
                        sm->deselectAll();

                // Cleared so that a selection made in the old take does not limit what is rendered
                // from the new one.
                renderSelection = nullptr;
            }

            dropLoopedCopy();
            changed();
        }
        else
        {
            // The number of passes in the looped copy depends on both, so it is dropped before the
            // base class gets the change.
            if (id == ModelIds::length || id == ModelIds::offset)
            {
                dropLoopedCopy();
                changed();
            }

            Clip::valueTreePropertyChanged (tree, id);
        }

        return;
    }

    if (tree.hasType (ModelIds::NOTE) || tree.hasType (ModelIds::NOTE_EXP) || tree.hasType (ModelIds::CONTROL)
         || tree.hasType (ModelIds::SYSEX) || tree.hasType (ModelIds::QUANTISATION)
         || (tree.hasType (ModelIds::MIDISEQUENCE) && id == ModelIds::channelNumber)
         || (tree.hasType (ModelIds::GROOVE) && id == ModelIds::current))
    {
        // The cached name must follow the tree here, because undo and redo change the property
        // without going through setGrooveTemplate.
        if (tree == grooveState)
            grooveTemplateName = grooveState[ModelIds::current].toString();

        dropLoopedCopy();
        changed();
        return;
    }

    Clip::valueTreePropertyChanged (tree, id);
}

void MidiClip::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == state)
    {
        // Made here or put back (by redo, say): what was unmade now stands in the tree.
        if (bindDefaultChild (child))
            unmadeChildren.made();
        else if (unmadeChildren.isUnmade())
            unmadeChildren.otherChildAdded (child, state.indexOf (child));
    }

    if (auto* take = findTakeHolding (parent))
        take->changeReceiver().valueTreeChildAdded (parent, child);

    if (parent.hasType (ModelIds::MIDISEQUENCE))
    {
        dropLoopedCopy();
        changed();
        return;
    }

    // Take lists not yet made read the tree whole when they are.
    if (child.hasType (ModelIds::MIDISEQUENCE) && isTakeParent (parent) && takesMade.load (std::memory_order_acquire))
    {
        // A take put back into TAKES (by undo, say) goes where its element stands, so
        // that take indices keep naming the same elements as the tree's order.
        int index = takeLists.size();

        if (parent != state)
        {
            const int childIndex = parent.indexOf (child);
            index = 0;

            // Counts the lists that belong in front. With elements at 0 and 2 and the returning
            // one at 1, only the first counts, so the new list goes in at index 1.
            for (auto* t : takeLists)
                if (t->state.getParent() != parent || parent.indexOf (t->state) < childIndex)
                    ++index;
        }

        takeLists.insert (index, new MidiList (child, &edit.getUndoManager(), MidiList::Listening::throughItsOwner));
    }
}

void MidiClip::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (parent == state)
    {
        // Taken out (by undo of the write that made them, say): the clip reads as it did
        // before they were made, and once both have gone makes them again where the
        // last of them stood.
        if (child == quantisation.state)
        {
            // The handle is emptied before initialise runs, so the quantisation reads its defaults
            // instead of the removed child's values.
            quantisation.state = {};
            quantisation.initialise (&edit.getUndoManager());
            dropLoopedCopy();
        }
        else if (child == grooveState)
        {
            grooveState = {};
            grooveTemplateName = {};
            dropLoopedCopy();
        }
        else
        {
            unmadeChildren.otherChildRemoved (child, index);
        }

        if (! quantisation.state.isValid() && ! grooveState.isValid() && ! unmadeChildren.isUnmade())
            unmadeChildren.unmadeAt (index);
    }

    if (auto* take = findTakeHolding (parent))
        take->changeReceiver().valueTreeChildRemoved (parent, child, index);

    if (parent.hasType (ModelIds::MIDISEQUENCE))
    {
        dropLoopedCopy();
        changed();
        return;
    }

    if (child.hasType (ModelIds::MIDISEQUENCE) && isTakeParent (parent))
    {
        // The list is deleted along with its element's place in the tree, so pointers taken from
        // getTakes() must not be kept across such a removal.
        for (int i = takeLists.size(); --i >= 0;)
            if (takeLists.getUnchecked (i)->state == child)
                takeLists.remove (i);

        takeLists.minimiseStorageOverheads();
    }
    else if (parent == state && child.hasType (ModelIds::COMPS))
    {
        // The manager worked on that tree: a later one is made over the current one.
        compManager = nullptr;
        dropLoopedCopy();
        changed();
    }
}

void MidiClip::valueTreeChildOrderChanged (juce::ValueTree& parent, int oldIndex, int newIndex)
{
    // The place remembered for the unmade children is relative to the others, so it has to move
    // when they do.
    if (parent == state)
        unmadeChildren.childMoved (oldIndex, newIndex);

    if (auto* take = findTakeHolding (parent))
    {
        take->changeReceiver().valueTreeChildOrderChanged (parent, oldIndex, newIndex);
    }
    else if (parent.hasType (ModelIds::TAKES) && parent.getParent() == state
              && takesMade.load (std::memory_order_acquire))
    {
        // The takes follow their elements' new order, as lists made now would; a take
        // whose element is elsewhere stays ahead of them, where an added one goes.
        struct ByElementIndex
        {
            const juce::ValueTree& parent;

            // An element outside this parent gives -1 and so sorts ahead of index 0.
            int indexOf (const MidiList* t) const   { return t->state.getParent() == parent ? parent.indexOf (t->state) : -1; }
            int compareElements (const MidiList* a, const MidiList* b) const   { return indexOf (a) - indexOf (b); }
        };

        ByElementIndex order { parent };
        // The true asks for a stable sort, so lists that share the value -1 keep their order among
        // themselves.
        takeLists.sort (order, true);
        dropLoopedCopy();
        changed();
    }
}

} // namespace quorvelle_engine
