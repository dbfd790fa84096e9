/*
 * Keeps a grid of steps in value trees: channels, patterns with a row per channel, and a
 * comma-separated sequence string that names the pattern of each section. The state tree is the
 * master copy; editing methods write to it, and the channel and section objects are brought into
 * line with it. For sections this happens in the property callback, which runs
 * updatePatternInstances when the string changes. The constructor fills in what a new or
 * incomplete state lacks before it builds the sections.
 */
#include "quorvelle_StepClip.h"
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

// Accepts leading whitespace and one sign, stops at the first non-digit, and gives 0 for text
// without digits. " -12abc" gives -12.
int readLenientInt (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = (*p == '-');
        ++p;
    }

    juce::int64 value = 0;

    while (juce::CharacterFunctions::isDigit (*p))
    {
        value = value * 10 + (int) (*p - '0');
        // Limiting after each digit keeps value from overflowing however long the text is;
        // 99999999999 gives 2147483647.
        value = std::min<juce::int64> (value, (juce::int64) std::numeric_limits<int>::max());
        ++p;
    }

    return (int) (negative ? -value : value);
}

// With skipEmptyTokens false a gap counts as 0 and positions hold, so "1,,2" gives 1, 0, 2; with
// true it gives 1, 2.
juce::Array<int> readLenientIntList (const juce::String& text, const juce::String& separators, bool skipEmptyTokens)
{
    juce::StringArray tokens;
    tokens.addTokens (text, separators, {});

    if (skipEmptyTokens)
        tokens.removeEmptyStrings();

    juce::Array<int> result;

    for (auto& t : tokens)
        result.add (readLenientInt (t));

    return result;
}

//==============================================================================
StepClip::StepClip (const juce::ValueTree& v, ProjectItemID id, ClipTrack& t)
    : Clip (v, t, id, Type::step)
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();

    channelList = std::make_unique<ChannelList> (*this, state.getOrCreateChildWithName (ModelIds::CHANNELS, um));

    repeatSequence.referTo (state, ModelIds::repeatSequence, um, false);
    volDb.referTo (state, ModelIds::volDb, um, 0.0f);

    if (! std::isfinite (volDb.get()))
        volDb = 0.0f;

    mute.referTo (state, ModelIds::mute, um, false);

    if (getChannels().isEmpty())
    {
        for (int i = 0; i < 8; ++i)
            insertNewChannel (-1);

        static constexpr int defaultNotes[] = { 36, 38, 42, 46, 39, 45, 50, 51 };
        auto& channels = getChannels();

        for (int i = 0; i < 8 && i < channels.size(); ++i)
        {
            auto* c = channels.getUnchecked (i);
            const auto name = juce::String (juce::MidiMessage::getRhythmInstrumentName (defaultNotes[i]));

            if (c->note.get() != defaultNotes[i])
                c->note = defaultNotes[i];

            if (c->name.get() != name)
                c->name = name;
        }
    }

    // Also covers a stored state that holds a single channel.
    while (getChannels().size() < 2)
        insertNewChannel (-1);

    if (! getPatternsTree().isValid())
        insertNewPattern (-1);

    // A new clip gets pattern 0 as its one section. The test is for the property and not its text,
    // so a stored empty sequence stays empty.
    if (! state.hasProperty (ModelIds::sequence))
        insertPatternInstance (0, -1);

    // Needed for a stored state, where the sequence was already there and no write above has
    // triggered the callback.
    updatePatternInstances();
}

// Listening stops before the channels and sections are released, so that no tree change reaches a
// half-dismantled clip.
StepClip::~StepClip()
{
    notifyListenersOfDeletion();
    stopListeningToState();
    channelList.reset();

    while (! patternInstances.isEmpty())
        patternInstances.removeLast();
}

//==============================================================================
juce::String StepClip::getSelectableDescription()
{
    return TRANS("Step Clip") + " - \"" + getName() + "\"";
}

bool StepClip::canGoOnTrack (ClipTrack& t)
{
    return t.isAudioTrack();
}

void StepClip::setMuted (bool shouldBeMuted)
{
    if (shouldBeMuted != mute.get())
        mute = shouldBeMuted;
}

juce::Colour StepClip::getDefaultColour() const
{
    return getDefaultClipColour (type);
}

// From a clip of another kind nothing is copied, not even the base settings. The tree writes here
// bypass undo. The sequence is set after the patterns, so that sections rebuilt from it refer to
// patterns already copied.
void StepClip::copySettingsFrom (const Clip& other)
{
    CRASH_TRACER;
    auto* source = dynamic_cast<const StepClip*> (&other);

    if (source == nullptr)
        return;

    Clip::copySettingsFrom (other);

    for (auto& id : { ModelIds::repeatSequence, ModelIds::volDb, ModelIds::mute })
        if (state.getProperty (id) != source->state.getProperty (id))
            state.setProperty (id, source->state.getProperty (id), nullptr);

    for (auto& type : { ModelIds::CHANNELS, ModelIds::PATTERNS })
    {
        auto dest = state.getOrCreateChildWithName (type, nullptr);
        copyValueTree (dest, source->state.getChildWithName (type), nullptr);
    }

    state.setProperty (ModelIds::sequence, source->state.getProperty (ModelIds::sequence).toString(), nullptr);
    changed();
}

//==============================================================================
StepClip::Channel::Channel (StepClip& c, const juce::ValueTree& v)
    : clip (c), state (v)
{
    auto* um = &clip.edit.getUndoManager();
    channel.referTo (state, ModelIds::channel, um, 10);
    note.referTo (state, ModelIds::note, um, 60);
    velocity.referTo (state, ModelIds::velocity, um, 96);
    groove.referTo (state, ModelIds::groove, um, juce::String());
    name.referTo (state, ModelIds::name, um, juce::String());
}

StepClip::Channel::~Channel()
{
    notifyListenersOfDeletion();
}

int StepClip::Channel::getIndex() const
{
    auto parent = state.getParent();
    return parent.isValid() ? parent.indexOf (state) : -1;
}

// An unnamed channel shows its one-based position, so index 2 reads "3".
juce::String StepClip::Channel::getDisplayName() const
{
    const auto n = name.get();
    return n.isNotEmpty() ? n : juce::String (getIndex() + 1);
}

StepClip::ChannelList::ChannelList (StepClip& c, const juce::ValueTree& channelsTree)
    : ValueTreeObjectList<Channel> (channelsTree), clip (c)
{
    // Called here because a virtual call made in the base constructor would not yet reach this
    // class's createNewObject.
    populateObjects();
}

StepClip::ChannelList::~ChannelList()
{
    // Likewise, the objects must go before the base destructor runs, while destroyObject can still
    // be reached.
    releaseAllObjects();
}

bool StepClip::ChannelList::isSuitableChild (const juce::ValueTree& v) const
{
    return v.hasType (ModelIds::CHANNEL);
}

StepClip::Channel* StepClip::ChannelList::createNewObject (const juce::ValueTree& v)
{
    return new Channel (clip, v);
}

void StepClip::ChannelList::destroyObject (Channel* c)
{
    delete c;
}

// Adds the channel's tree, and an empty row at the same index in each pattern so that rows and
// channels keep matching. An index of -1 appends.
void StepClip::insertNewChannel (int index)
{
    CRASH_TRACER;

    if (getChannels().size() >= maxNumChannels)
    {
        showBubbleMessageError (TRANS("This clip already contains the maximum number of channels!"));
        return;
    }

    auto* um = &edit.getUndoManager();
    juce::ValueTree v (ModelIds::CHANNEL);
    v.setProperty (ModelIds::channel, 10, nullptr);
    v.setProperty (ModelIds::note, 60, nullptr);
    v.setProperty (ModelIds::velocity, 96, nullptr);
    state.getOrCreateChildWithName (ModelIds::CHANNELS, um).addChild (v, index, um);

    for (auto& p : getPatterns())
        p.state.addChild (juce::ValueTree (ModelIds::CHANNEL), index, um);
}

void StepClip::removeChannel (int index)
{
    CRASH_TRACER;
    auto* c = getChannels()[index];

    if (c == nullptr)
        return;

    auto* um = &edit.getUndoManager();
    // Keeps its own reference to the tree, because removing the child makes the channel list
    // delete c, and c->state with it.
    auto channelState = c->state;
    channelState.getParent().removeChild (channelState, um);

    // A pattern can have fewer rows than there are channels, as insertNewPattern creates none.
    for (auto& p : getPatterns())
        if (index < p.state.getNumChildren())
            p.state.removeChild (index, um);
}

//==============================================================================
juce::Array<StepClip::Pattern> StepClip::getPatterns() const
{
    // The returned patterns wrap the clip's own trees, and a juce::ValueTree shares its data, so
    // changing a pattern's state changes the clip.
    juce::Array<Pattern> result;

    for (const auto& child : getPatternsTree())
        if (child.hasType (ModelIds::PATTERN))
            result.add (Pattern (*this, child));

    return result;
}

// Gives at least 1, and 4 where the tempo sequence has no time signature to offer, so a new
// pattern gets at least four notes.
int StepClip::getTimeSigNumeratorAtStart() const
{
    if (auto* ts = edit.getTempoSequence().getTimeSigAt (getStartTime()))
        return std::max (1, ts->numerator.get());

    return 4;
}

int StepClip::insertNewPattern (int index)
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();
    juce::ValueTree v (ModelIds::PATTERN);
    // Four steps of 0.25 for each unit of the numerator: 3 gives 12 notes.
    v.setProperty (ModelIds::numNotes, 4 * getTimeSigNumeratorAtStart(), nullptr);
    v.setProperty (ModelIds::noteLength, 0.25, nullptr);

    auto patterns = state.getOrCreateChildWithName (ModelIds::PATTERNS, um);
    patterns.addChild (v, index, um);
    return index >= 0 ? index : patterns.getNumChildren();
}

int StepClip::insertPattern (const Pattern& p, int index)
{
    CRASH_TRACER;

    if (! p.state.isValid())
        return index >= 0 ? index : getPatternsTree().getNumChildren();

    auto* um = &edit.getUndoManager();
    auto patterns = state.getOrCreateChildWithName (ModelIds::PATTERNS, um);
    // Adds a copy because a ValueTree can have only one parent, and p may still belong to this
    // clip or another.
    patterns.addChild (p.state.createCopy(), index, um);
    return index >= 0 ? index : patterns.getNumChildren();
}

// Removing a pattern shifts the indices of those behind it, so the sequence must be rewritten.
// Each section's pattern tree is noted first and looked up again afterwards: four patterns with
// the sequence "0,3,3" lose 1 and 2, and the text becomes "0,1,1".
void StepClip::removeUnusedPatterns()
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();
    auto patterns = getPatternsTree();

    juce::Array<int> used;
    juce::Array<juce::ValueTree> elements;

    for (auto* section : patternInstances)
    {
        used.addIfNotAlreadyThere (section->patternIndex);
        elements.add (patterns.getChild (section->patternIndex));
    }

    // Going backwards keeps the lower indices valid, so i still matches the numbers gathered in
    // used.
    for (int i = patterns.getNumChildren(); --i >= 0;)
        if (! used.contains (i))
            patterns.removeChild (i, um);

    juce::StringArray indices;

    for (auto& e : elements)
        if (const int newIndex = e.isValid() ? patterns.indexOf (e) : -1; newIndex >= 0)
            indices.add (juce::String (newIndex));

    state.setProperty (ModelIds::sequence, indices.joinIntoString (","), um);
}

bool StepClip::getCell (int patternIndex, int channel, int step) const
{
    if (step < 0)
        return false;

    return Pattern (*this, patternIndex).getChannelSteps (channel)[step];
}

void StepClip::setCell (int patternIndex, int channel, int step, bool on)
{
    Pattern p (*this, patternIndex);

    if (getCell (patternIndex, channel, step) != on
         && channel >= 0 && channel < getChannels().size()
         && step < p.getNumNotes())
        p.setStep (channel, step, on);
}

//==============================================================================
StepClip::PatternInstance::~PatternInstance()
{
    notifyListenersOfDeletion();
}

int StepClip::PatternInstance::getSequenceIndex() const
{
    return clip.patternInstances.indexOf (this);
}

juce::String StepClip::PatternInstance::getSelectableDescription()
{
    // The numbers replace 123 after translation, so a translated text can place them freely. Both
    // count from 1.
    return clip.getName() + "  -  "
            + TRANS("Section 123").replace ("123", juce::String (getSequenceIndex() + 1))
            + " (" + TRANS("Pattern 123").replace ("123", juce::String (patternIndex + 1)) + ")";
}

// With three patterns, index 7 gives 2. With none, the inner result is -1 and the outer max makes
// it 0.
int StepClip::clampPatternIndex (int index) const
{
    if (index < 0)
        return 0;

    return std::max (0, std::min (index, getPatternsTree().getNumChildren() - 1));
}

// Writes only the text, such as "0,0,2". patternInstances follows through valueTreePropertyChanged
// and updatePatternInstances.
void StepClip::setPatternSequence (const juce::ReferenceCountedArray<PatternInstance>& sections)
{
    juce::StringArray indices;

    for (auto* s : sections)
        indices.add (juce::String (s->patternIndex));

    state.setProperty (ModelIds::sequence, indices.joinIntoString (","), &edit.getUndoManager());
}

void StepClip::insertPatternInstance (int patternIndex, int position)
{
    auto copy = patternInstances;
    // This object only carries its pattern index into the text; updatePatternInstances creates the
    // section that the clip keeps.
    PatternInstance::Ptr section (new PatternInstance (*this, clampPatternIndex (patternIndex)));
    copy.insert (position < 0 ? copy.size() : position, section.get());
    setPatternSequence (copy);
}

void StepClip::setPatternForInstance (int position, int patternIndex)
{
    if (position < 0)
        return;

    auto copy = patternInstances;
    PatternInstance::Ptr section (new PatternInstance (*this, clampPatternIndex (patternIndex)));

    // A position past the end appends one section and leaves no gap.
    if (position < copy.size())
        copy.set (position, section.get());
    else
        copy.add (section.get());

    setPatternSequence (copy);
}

// Reuses a section whose position and pattern both still match, so references to it and its
// selection stay good. Going from "0,1,2" to "0,2,2" replaces only the middle one.
void StepClip::updatePatternInstances()
{
    CRASH_TRACER;
    const auto text = state.getProperty (ModelIds::sequence).toString();
    const auto indices = text.isEmpty() ? juce::Array<int>() : readLenientIntList (text, ",", false);

    auto newList = patternInstances;

    while (newList.size() > indices.size())
        newList.removeLast();

    for (int i = 0; i < indices.size(); ++i)
    {
        if (auto* existing = newList[i].get(); existing != nullptr && existing->patternIndex == indices[i])
            continue;

        PatternInstance::Ptr section (new PatternInstance (*this, indices[i]));

        if (i < newList.size())
            newList.set (i, section.get());
        else
            newList.add (section.get());
    }

    // oldList keeps dropped sections alive until each selection manager has let go of them and the
    // change message is sent. The swap comes first, so code that runs during deselection already
    // sees the new list.
    auto oldList = patternInstances;
    patternInstances.swapWith (newList);
    newList.clear();

    for (auto* old : oldList)
        if (! patternInstances.contains (old))
            for (auto* sm : SelectionManager::getAllSelectionManagers())
                sm->deselect (old);

    sendChangeMessage();

    while (! oldList.isEmpty())
        oldList.removeLast();
}

//==============================================================================
void StepClip::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    Clip::valueTreePropertyChanged (tree, id);

    // The section list doesn't depend on repeatSequence, but going through the update still sends
    // the change message.
    if (tree == state && (id == ModelIds::sequence || id == ModelIds::repeatSequence))
        updatePatternInstances();

    changed();
}

void StepClip::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (child.hasType (ModelIds::PATTERN))
        changed();
}

void StepClip::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (child.hasType (ModelIds::PATTERN))
        changed();
}

} // namespace quorvelle_engine
