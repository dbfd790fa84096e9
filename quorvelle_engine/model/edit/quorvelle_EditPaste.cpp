// Pasting clipboard entries into an edit.
#include <quorvelle_engine/model/edit/quorvelle_EditPaste.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/edit/quorvelle_MarkerManager.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipServices.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <map>
#include <set>

namespace quorvelle_engine
{

namespace
{
    // Turns clipboard XML into clips, tracks, plug-ins, LFOs, automation and tempo-map changes of
    // an edit. pasteIntoEdit first checks the whole clipboard and pastes nothing if an entry is
    // refused, then picks an insert point per entry and hands it to the function for its tag.
    // Pasted material gets newly drawn ids, because the same clipboard can be pasted repeatedly,
    // even into the edit it came from. Clip sets are renumbered in place as they are read, while
    // tracks, plug-ins and LFOs go through deep copies from renewCopies, which also points the
    // references among them at the new ids.
    ProjectItemID newPastedID (int projectID)
    {
        return ProjectItemID (projectID, juce::Random::getSystemRandom().nextInt (67108863));
    }

    bool hasTag (const juce::XmlElement& e, const char* tag)
    {
        return e.getTagName().equalsIgnoreCase (tag);
    }

    // Returns null when no selection manager shows this view state. pasteIntoEdit then does
    // nothing, while pasteClipSet still pastes but neither selects nor makes room.
    SelectionManager* findSelectionManagerFor (const EditViewState& vs)
    {
        for (auto* sm : SelectionManager::getAllSelectionManagers())
            if (sm->editViewState == &vs)
                return sm;

        return nullptr;
    }

    /** The first audio track at or after a position of the flat track order, appended
        when there is none; null when the edit takes no more tracks.
    */
    AudioTrack* audioTrackAt (Edit& edit, int position)
    {
        // A negative position, which a clip's negative trackOffset can produce, counts as the top
        // of the list.
        return edit.findOrAppendAudioTrack (juce::jmax (0, position));
    }

    double bpmAt (Edit& edit, double time)
    {
        auto* tempo = edit.getTempoSequence().getTempoAt (time);
        return tempo != nullptr ? tempo->getBpm() : 120.0;
    }

    bool isFiniteNumberAttribute (const juce::XmlElement& e, const char* name)
    {
        // An absent attribute passes, since the code reading it has a default for that. What is
        // refused is a value that parses to infinity or not-a-number.
        return ! e.hasAttribute (name) || std::isfinite (e.getDoubleAttribute (name));
    }

    // Gives the row in the edit's flat track order from which the trackOffset of pasted clips
    // counts. Without an insert track this is one past the last top-level track: with that track
    // at index 7, the base is 8.
    int baseTrackPosition (Edit& edit, Track* insertTrack)
    {
        if (insertTrack != nullptr)
            return insertTrack->getIndexInEditTrackList();

        const auto topLevel = edit.getAllTracks (false);
        return topLevel.isEmpty() ? 0 : topLevel.getLast()->getIndexInEditTrackList() + 1;
    }

    void pasteAutomationSet (Edit& edit, const juce::XmlElement& automationSet, Track* insertTrack, double insertTime)
    {
        CRASH_TRACER;
        const auto flat = edit.getAllTracks (true);
        // Stays at -1 without an insert track, and the test in the loop then skips the curves one
        // by one.
        const int base = insertTrack != nullptr ? flat.indexOf (insertTrack) : -1;

        for (auto* curveXml : automationSet.getChildIterator())
        {
            // Indexing a juce::Array out of range yields null, so a curve whose offset points
            // beyond the last track is passed over and the rest still go in.
            auto* track = flat[base + curveXml->getIntAttribute ("trackOffset")];

            if (track == nullptr || base < 0 || track->getFilterList() == nullptr)
                continue;

            AutomatableParameter* param = nullptr;

            for (auto* filter : track->getFilterList()->getFilters())
            {
                if (filter->getName() != curveXml->getStringAttribute ("plugin"))
                    continue;

                for (auto* p : filter->getAutomatableParameters())
                    if (p->getParamID() == curveXml->getStringAttribute ("param"))
                    {
                        param = p;
                        break;
                    }

                // The first plug-in with the right name decides. If it lacks the parameter, the
                // curve is skipped, and a second plug-in of that name is not tried.
                break;
            }

            auto* pointsXml = curveXml->getChildByName ("POINTS");

            if (param == nullptr || pointsXml == nullptr)
                continue;

            juce::Array<AutomationCurve::AutomationPoint> points;

            // Times on the clipboard are relative to the paste position: a point at 1.5 pasted at
            // 10 lands at 11.5.
            for (auto* p : pointsXml->getChildIterator())
                points.add ({ p->getDoubleAttribute ("time") + insertTime,
                              (float) p->getDoubleAttribute ("value"),
                              (float) p->getDoubleAttribute ("curve") });

            if (points.isEmpty())
                continue;

            auto& curve = param->getCurve();

            // Both ends are inside the removal, which removePointsInRange leaves open at the top.
            curve.removePointsInRange (points.getFirst().time - 0.0001, points.getLast().time + 0.0001);

            // The points go in after the removal, which would otherwise take them out again along
            // with the old ones in that stretch.
            for (auto& p : points)
                curve.addPoint (p.time, p.value, p.curve);
        }
    }
}

//==============================================================================
juce::Array<std::pair<ProjectItemID, ProjectItemID>> assignNewIDsToLFOs (juce::XmlElement& e)
{
    // Holds old and new ids side by side, so that a caller can point modulation sources at the
    // renumbered LFOs.
    juce::Array<std::pair<ProjectItemID, ProjectItemID>> pairs;

    if (hasTag (e, "LFO"))
    {
        const auto oldID = ProjectItemID::fromString (e.getStringAttribute ("mediaId"));
        const auto newID = newPastedID (0);
        e.setAttribute ("mediaId", newID.toString());
        pairs.add ({ oldID, newID });
        // An LFO ends the descent: its own children are not searched.
        return pairs;
    }

    for (auto* child : e.getChildIterator())
        pairs.addArray (assignNewIDsToLFOs (*child));

    return pairs;
}

namespace
{
    using IDPairs = juce::Array<std::pair<ProjectItemID, ProjectItemID>>;

    // Renumbers this element, whatever its tag, and then the tracks nested in it, recording old
    // and new ids in pairs. The caller passes a track; children that are neither clips nor tracks
    // are left alone, and the LFOs and plug-ins are renumbered separately by renewCopies.
    void renewTrackIDs (juce::XmlElement& e, int projectID, IDPairs& pairs)
    {
        const auto newID = newPastedID (projectID);
        pairs.add ({ ProjectItemID::fromString (e.getStringAttribute ("mediaId")), newID });
        e.setAttribute ("mediaId", newID.toString());

        for (auto* child : e.getChildIterator())
        {
            if (hasTag (*child, "CLIP"))
            {
                // Clips lose their old id instead of getting a new one, and no pair is recorded
                // for them.
                child->removeAttribute ("mediaId");
            }
            else
            {
                const auto tag = child->getTagName();

                if (tag == "TRACK" || tag == "FOLDERTRACK" || tag == "AUTOMATIONTRACK" || tag == "MARKERTRACK" || tag == "TEMPOTRACK")
                    renewTrackIDs (*child, projectID, pairs);
            }
        }
    }
}

// For callers that have no references to follow: the old and new pairs are thrown away. It edits
// the given XML directly, so pass a copy if the original ids are still wanted.
void assignNewIDsToTrack (juce::XmlElement& e, int projectID)
{
    IDPairs ignored;
    renewTrackIDs (e, projectID, ignored);
}

//==============================================================================
namespace
{
    bool isTrackTag (const juce::String& tag)
    {
        return tag == "TRACK" || tag == "FOLDERTRACK" || tag == "AUTOMATIONTRACK" || tag == "MARKERTRACK" || tag == "TEMPOTRACK";
    }

    // A track set may have just these two kinds at its top level; marker, tempo and automation
    // tracks are refused there although isTrackTag knows them. Null gives false, so the result of
    // getFirstChildElement can be passed straight in.
    bool isPastedTrack (const juce::XmlElement* e)
    {
        return e != nullptr && (hasTag (*e, "TRACK") || hasTag (*e, "FOLDERTRACK"));
    }

    /** Whether the tree holds a form that older versions wrote and that this one reads
        only while converting an old edit file: plug-in states as VSTDATA text, MIDI
        times in seconds, tracks that point to their folders, step clips with loose
        channels and patterns.
    */
    bool holdsOlderLayout (const juce::XmlElement& e)
    {
        if (hasTag (e, "FILTER"))
            for (auto* child : e.getChildIterator())
                if (hasTag (*child, "VSTDATA"))
                    return true;

        // A missing version reads as 0, so a sequence without one counts as old as soon as it has
        // children. An empty sequence passes, since it has no times to misread.
        if (hasTag (e, "MIDISEQUENCE") && e.getIntAttribute ("ver") < 1 && e.getNumChildElements() > 0)
            return true;

        if (isTrackTag (e.getTagName()) && e.hasAttribute ("parentId"))
            return true;

        if (hasTag (e, "CLIP"))
            for (auto* child : e.getChildIterator())
                if (hasTag (*child, "CHANNEL") || hasTag (*child, "PATTERN"))
                    return true;

        for (auto* child : e.getChildIterator())
            if (holdsOlderLayout (*child))
                return true;

        return false;
    }

    /** Whether two tracks, two LFOs or two plug-ins of the tree claim the same id: the
        references between them could not tell which one is meant.
    */
    bool holdsCollidingIDs (const juce::XmlElement& e, std::set<juce::String>& tracks,
                            std::set<juce::String>& lfos, std::set<juce::String>& filters)
    {
        // Returns true when the id was already taken, because insert reports false for a value the
        // set holds. Elements without an id claim nothing, so several of them do not collide.
        const auto claim = [&e] (const char* attribute, std::set<juce::String>& taken)
        {
            const auto id = e.getStringAttribute (attribute);
            return id.isNotEmpty() && ! taken.insert (id).second;
        };

        // The kinds have separate sets, so a track and an LFO may carry the same id text without
        // being refused.
        if (isTrackTag (e.getTagName()) && claim ("mediaId", tracks))    return true;
        if (hasTag (e, "LFO") && claim ("mediaId", lfos))                 return true;
        if (hasTag (e, "FILTER") && claim ("id", filters))                return true;

        for (auto* child : e.getChildIterator())
            if (holdsCollidingIDs (*child, tracks, lfos, filters))
                return true;

        return false;
    }

    juce::String checkClipSet (const juce::XmlElement& entry)
    {
        // An empty set passes; pasteClipSet returns early for it.
        if (auto* first = entry.getFirstChildElement(); first != nullptr && ! hasTag (*first, "CLIP"))
            return TRANS("The clipboard holds elements that can't be pasted");

        std::set<juce::String> copiedFrom;

        for (auto* clip : entry.getChildIterator())
        {
            // Checking stops at the first element that is not a clip, which is also where the
            // inserting loop of pasteClipSet stops.
            if (! hasTag (*clip, "CLIP"))
                break;

            // One infinite or undefined position would carry over into the running end, and from
            // there into the clips that follow and the final playhead position.
            for (auto* name : { "start", "startBeats", "length", "lengthBeats", "offset", "offsetBeats", "fadeIn", "fadeOut" })
                if (! isFiniteNumberAttribute (*clip, name))
                    return TRANS("The clipboard holds a clip whose position can't be read");

            // A clip's first child, if it has one, must be the nested CLIP element from which
            // pasteClipSet takes the state.
            if (auto* state = clip->getFirstChildElement(); state != nullptr && ! hasTag (*state, "CLIP"))
                return TRANS("The clipboard holds a clip in a form that can't be pasted");

            const auto source = clip->getStringAttribute ("srcElementID");

            if (source.isNotEmpty() && ! copiedFrom.insert (source).second)
                return TRANS("The clipboard holds two clips with the same id");
        }

        return {};
    }

    /** A time-signature or pitch section: children of one tag, each with a readable
        beat and the numbers that the check accepts.
    */
    juce::String checkBeatSection (const juce::XmlElement& entry, const char* childTag,
                                   const std::function<bool (const juce::XmlElement&)>& numbersAreGood)
    {
        for (auto* child : entry.getChildIterator())
        {
            if (! hasTag (*child, childTag))
                return TRANS("The clipboard holds elements that can't be pasted");

            // A beat is required here because pasteBeatSection places each change by its distance
            // from the first one, and a missing beat would read as 0.
            if (! child->hasAttribute ("beat") || ! isFiniteNumberAttribute (*child, "beat") || ! numbersAreGood (*child))
                return TRANS("The clipboard holds a change whose beat or value can't be read");
        }

        return {};
    }
}

// Returns an empty string for an entry that may be pasted, else a translated message for the user.
// The entry is not changed. Tags that are not known here pass as well, and pasteIntoEdit ignores
// those it has no function for.
juce::String checkClipboardEntry (const juce::XmlElement& entry)
{
    if (hasTag (entry, "CLIPSET"))
        return checkClipSet (entry);

    // These three go through renewCopies, which relies on ids being unique within the entry, so
    // they share the checks for the older layout and for colliding ids.
    const bool isTrackSet = hasTag (entry, "TRACKSET"), isFilter = hasTag (entry, "FILTER"), isLFO = hasTag (entry, "LFO");

    if (isTrackSet || isFilter || isLFO)
    {
        if (isTrackSet)
            for (auto* child : entry.getChildIterator())
                if (! isPastedTrack (child))
                    return TRANS("The clipboard holds elements that can't be pasted");

        if (isFilter && entry.getStringAttribute ("type").isEmpty())
            return TRANS("The clipboard holds a plug-in whose type can't be read");

        if (holdsOlderLayout (entry))
            return TRANS("The clipboard holds material in the form of an older version, which can't be pasted");

        std::set<juce::String> tracks, lfos, filters;

        if (holdsCollidingIDs (entry, tracks, lfos, filters))
            return TRANS("The clipboard holds two items with the same id");

        return {};
    }

    if (hasTag (entry, "TIMESIGSETTINGSECTION"))
        return checkBeatSection (entry, "TIMESIGSETTING", [] (const juce::XmlElement& e)
        {
            const auto inRange = [&e] (const char* name, int low, int high)
            {
                // The text must be digits alone, which refuses "-3" and "4/4" before parsing. The
                // range test then shifts by the lower bound: 7 becomes 6, within 0 to 255, while 0
                // becomes -1 and is refused, as is 257, which becomes 256. An empty value reads as
                // 0 and fails too.
                return e.hasAttribute (name) && e.getStringAttribute (name).trim().containsOnly ("0123456789")
                        && juce::isPositiveAndNotGreaterThan (e.getIntAttribute (name) - low, high - low);
            };

            return inRange ("numerator", 1, 256) && inRange ("denominator", 1, 256);
        });

    if (hasTag (entry, "PITCHSECTION"))
        return checkBeatSection (entry, "PITCH", [] (const juce::XmlElement& e)
        {
            // A change without a pitch is accepted and is pasted as pitch 0.
            return ! e.hasAttribute ("pitch") || juce::isPositiveAndNotGreaterThan (e.getIntAttribute ("pitch"), 127);
        });

    return {};
}

//==============================================================================
namespace
{
    /** True when the file reads as a Standard MIDI File holding at least one tempo or
        time-signature event.
    */
    bool midiFileHasTempoMap (const juce::File& file)
    {
        // The file is parsed in full. One that can't be opened or read counts as having no tempo
        // map, so the user is simply not asked about it.
        juce::FileInputStream in (file);
        juce::MidiFile midi;

        if (! in.openedOk() || ! midi.readFrom (in))
            return false;

        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (auto* e : *midi.getTrack (t))
                if (e->message.isTempoMetaEvent() || e->message.isTimeSignatureMetaEvent())
                    return true;

        return false;
    }
}

Clip* importMidiFileAsClips (Edit& edit, const juce::File& file, ProjectItemID sourceID, double startTime, double offset,
                             const juce::ValueTree& clipState, int trackPosition, bool importTempo)
{
    CRASH_TRACER;

    juce::OwnedArray<MidiList> lists;
    juce::Array<double> beats, bpms;
    juce::Array<int> numerators, denominators;
    double lengthInBeats = 0.0;

    // Leaves the edit untouched on failure, because the tempo sequence and the tracks are changed
    // only further down.
    if (! file.existsAsFile()
         || ! MidiList::readListsFromMidiFile (file, lists, beats, bpms, numerators, denominators, lengthInBeats))
        return nullptr;

    auto& tempo = edit.getTempoSequence();
    auto* um = &edit.getUndoManager();
    const double startBeat = tempo.timeToBeats (startTime);
    double endBeat = startBeat + lengthInBeats;

    // The file's stated length may be shorter than its notes, so the end is pushed out to the
    // latest beat found in the lists.
    for (auto* list : lists)
        endBeat = juce::jmax (endBeat, startBeat + list->getLastBeatNumber());

    // Rounds the length up to whole beats, counted from the start and not from the edit's beat
    // grid. A start of 2.5 and an end of 8.75 give a length of 6.25, rounded to 7, so the end
    // becomes 9.5.
    endBeat = startBeat + std::ceil (endBeat - startBeat);

    if (importTempo && ! beats.isEmpty())
    {
        // Clears the old tempos over the imported stretch, with a millisecond of margin at both
        // ends, before the file's own go in.
        tempo.removeTemposBetween (startTime - 0.001, tempo.beatsToTime (endBeat) + 0.001);

        for (int i = 0; i < beats.size(); ++i)
        {
            // Worked out afresh for each change, because the tempos inserted so far alter the time
            // at which later beats fall. The four arrays run in parallel, so index i describes one
            // point of the file's tempo map.
            const double t = tempo.beatsToTime (beats[i] + startBeat);
            auto* inForce = tempo.getTempoAt (t);

            // A tempo within 0.001 bpm of the one in force adds nothing, so a point that changes
            // just the time signature leaves no redundant tempo behind.
            if (inForce == nullptr || std::abs (inForce->getBpm() - bpms[i]) > 0.001)
                if (auto inserted = tempo.insertTempo (t, um))
                    inserted->set (inserted->getStartBeat(), bpms[i], inserted->getCurve(), true);

            auto* sig = tempo.getTimeSigAt (t);

            if (sig == nullptr || sig->numerator.get() != numerators[i] || sig->denominator.get() != denominators[i])
                if (auto inserted = tempo.insertTimeSig (t, um))
                    inserted->setStringTimeSig (juce::String (numerators[i]) + "/" + juce::String (denominators[i]));
        }
    }

    Clip* last = nullptr;
    int position = trackPosition - 1;
    // Starts out huge, and the position starts one row too high, so that the first list steps down
    // onto trackPosition itself.
    double runningEnd = Clip::maximumLength;

    for (auto* list : lists)
    {
        // A list that begins before the previous one has ended moves to the next track so that the
        // two don't overlap; otherwise it stays on the same track.
        if (list->getFirstBeatNumber() < runningEnd)
            ++position;

        // A fresh copy per list, since each one adds its channel and its own note sequence, which
        // must not pile up in a shared state.
        auto state = clipState.isValid() ? clipState.createCopy() : juce::ValueTree (ModelIds::CLIP);
        state.setProperty (ModelIds::channel, list->getMidiChannel(), nullptr);
        state.appendChild (list->state.createCopy(), nullptr);

        auto* track = audioTrackAt (edit, position);

        // The edit takes no more tracks: the clips made so far stay, and the last of them is
        // returned.
        if (track == nullptr)
            break;

        // Converted after the tempo import, so the clip's times agree with the tempo map that is
        // now in force.
        const double clipStart = tempo.beatsToTime (startBeat);

        if (auto* clip = insertNewClip (*track, newPastedID (track->edit.getProjectID()), list->importedName,
                                               TrackItem::Type::midi, sourceID, false, clipStart,
                                               tempo.beatsToTime (endBeat) - clipStart, offset, false, state))
            last = clip;

        // Counted in beats from the start of the import. It covers at least the whole clip, as the
        // clips run to the common end beat even when their notes stop earlier.
        runningEnd = juce::jmax (endBeat - startBeat, list->getFirstBeatNumber() + 1.0, list->getLastBeatNumber());
    }

    // Several clips may have been made, but the caller gets just the last one; null means that
    // none was.
    return last;
}

//==============================================================================
double pasteClipSet (Edit& edit, EditViewState& viewState, juce::XmlElement& clipSet, Track* insertTrack,
                     bool selectPasted, bool insertMode, double insertTime, bool silent,
                     int multiFilePlacement, bool movePlayheadToEnd, bool linkToSource)
{
    CRASH_TRACER;

    int numClips = 0;
    bool anyBWavTimeStamp = false, anyMidiTempoMap = false;

    for (auto* child : clipSet.getChildIterator())
    {
        if (! hasTag (*child, "CLIP"))
            continue;

        // Works on the clipboard's own element, and draws new plug-in ids on each paste, so two
        // pastes of one set don't share them.
        AudioFilterCache::assignNewIDsToFilters (*child);
        const auto source = ProjectItemID::fromString (child->getStringAttribute ("source"));

        // What the questions below depend on: dropped files with broadcast-wave time
        // stamps, and MIDI files that carry tempo or time-signature changes.
        if (! silent)
        {
            auto* pm = ProjectManager::getInstance();

            if (auto item = pm != nullptr ? pm->getProjectItem (source) : nullptr)
            {
                const auto file = item->getSourceFile();

                // One stamped file is enough to decide which question to ask, so no further files
                // are opened for this once one is found.
                if (! anyBWavTimeStamp)
                    anyBWavTimeStamp = hasBWavTimeReference (AudioFile (file));

                if (! anyMidiTempoMap && child->getStringAttribute ("type") == "midi")
                    anyMidiTempoMap = midiFileHasTempoMap (file);
            }
        }

        // An edit clip that refers to this very edit would contain itself. The whole set is given
        // up here, before anything is inserted, and the returned time is the unchanged insert
        // time.
        if (TrackItem::stringToType (child->getStringAttribute ("type")) == TrackItem::Type::edit
             && source == edit.getProjectItemID())
        {
            showWarningMessageBox (TRANS("Can't Import Edit"), TRANS("You can't paste an edit clip into itself!"));
            return insertTime;
        }

        ++numClips;
    }

    bool separateTracks = false, useBWavTimeStamps = false, importMidiTempo = false;

    // Silent pasting asks nothing: clips go onto one track unless the caller's placement is 1, and
    // neither broadcast-wave time stamps nor MIDI tempo changes are used.
    if (silent)
    {
        separateTracks = multiFilePlacement == 1;
    }
    else
    {
        const auto multipleFilesTitle = TRANS("Add multiple files");
        const auto multipleFilesText = TRANS("Do you want to add multiple files to one track or to separate tracks?");

        // With a single clip there is nothing to spread over tracks, so the one thing to ask is
        // whether a time stamp, if present, should win over the cursor.
        if (numClips < 2)
        {
            useBWavTimeStamps = true;

            if (numClips == 1 && anyBWavTimeStamp)
                useBWavTimeStamps = askQuestion (TRANS("BWAV Clip"),
                                                 TRANS("Do you want clip placed at BWAV timestamp or cursor position?"),
                                                 TRANS("BWAV timestamp"), TRANS("Cursor position"));
        }
        else if (! anyBWavTimeStamp)
        {
            // The first button, for one track, answers true, hence the negation.
            separateTracks = ! askQuestion (multipleFilesTitle, multipleFilesText,
                                            TRANS("One track"), TRANS("Separate tracks"));
        }
        else
        {
            bool snapToBWav = false;
            // One dialog settles both matters: its return value gives the placement and snapToBWav
            // receives the choice about time stamps.
            separateTracks = askForMultipleFilePlacement (multipleFilesTitle, multipleFilesText, snapToBWav) == 1;
            useBWavTimeStamps = snapToBWav;
        }

        importMidiTempo = true;

        if (anyMidiTempoMap)
            importMidiTempo = askQuestion (TRANS("MIDI Clip"),
                                           TRANS("Do you want to import tempo and time signature changes from the MIDI clip?"),
                                           TRANS("Import"), TRANS("Ignore"));
    }

    auto* first = clipSet.getFirstChildElement();

    if (first == nullptr || ! hasTag (*first, "CLIP"))
    {
        edit.restartUndoTransactionTimer();
        return insertTime;
    }

    auto* sm = findSelectionManagerFor (viewState);
    juce::Array<Clip*> toMove;   // liveness checked before each move

    if (sm != nullptr)
    {
        // Insert mode makes room by moving the selected clips, and the selection has to be read
        // before it is cleared below. Clips that end at or before the insert time stay where they
        // are.
        if (insertMode)
        {
            for (auto* clip : sm->getSelectedObjects().getItemsOfType<Clip>())
            {
                if (clip->getStartTime() >= insertTime)
                {
                    toMove.add (clip);
                }
                else if (clip->getEndTime() > insertTime)
                {
                    // A clip across the insert time is split there, and the later part moves: a
                    // clip from 4 to 10 with an insert at 6 keeps 4 to 6, and 6 to 10 is shifted.
                    // If no later part comes back, the whole clip moves.
                    Clip::Ptr later;

                    if (auto* track = clip->getClipTrack())
                        later = track->splitClip (*clip, insertTime);

                    toMove.add (later != nullptr ? later.get() : clip);
                }
            }
        }

        if (selectPasted)
            sm->deselectAll();
    }

    auto& tempo = edit.getTempoSequence();
    int base = baseTrackPosition (edit, insertTrack);
    // Where the next clip without a position of its own will start. It becomes the return value
    // and also sets how far the clips in toMove are shifted.
    double runningEnd = insertTime;
    // Maps a copied group's id to the one new id drawn for it, so that its clips stay together
    // after pasting but don't join the group they were copied from.
    std::map<ProjectItemID, ProjectItemID> newGroups;

    for (auto* e : clipSet.getChildIterator())
    {
        if (! hasTag (*e, "CLIP"))
            break;

        // A position in beats wins over one in seconds, and both are relative to the insert time:
        // with the insert at beat 8, a startBeats of 2 gives beat 10. Clips without either are
        // laid end to end on one track, or begin together at the insert time on separate tracks.
        double start;

        if (e->hasAttribute ("startBeats"))
            start = tempo.beatsToTime (tempo.timeToBeats (insertTime) + e->getDoubleAttribute ("startBeats"));
        else if (e->hasAttribute ("start"))
            start = insertTime + e->getDoubleAttribute ("start");
        else
            start = separateTracks ? insertTime : runningEnd;

        double length, offset;

        // The length is the time between two beats, so tempo changes inside the clip are taken in.
        // The offset uses the tempo at the clip's start alone: 2 beats at 120 bpm are 2 * 60 / 120
        // = 1 second.
        if (e->hasAttribute ("lengthBeats"))
        {
            length = tempo.beatsToTime (tempo.timeToBeats (start) + e->getDoubleAttribute ("lengthBeats")) - start;
            offset = e->getDoubleAttribute ("offsetBeats") * 60.0 / bpmAt (edit, start);
        }
        else
        {
            length = e->getDoubleAttribute ("length");
            offset = e->getDoubleAttribute ("offset");
        }

        juce::ValueTree state;

        // The lookup by name is case-sensitive; the second branch accepts a nested clip element
        // written in another case. With neither, the state stays invalid.
        if (auto* stateXml = e->getChildByName ("CLIP"))
            state = juce::ValueTree::fromXml (*stateXml);
        else if (auto* firstChild = e->getFirstChildElement(); firstChild != nullptr && hasTag (*firstChild, "CLIP"))
            state = juce::ValueTree::fromXml (*firstChild);

        const auto name = e->getStringAttribute ("name");
        const auto kind = TrackItem::stringToType (e->getStringAttribute ("type"));
        const int position = base + e->getIntAttribute ("trackOffset");
        const auto source = ProjectItemID::fromString (e->getStringAttribute ("source"));
        const bool align = numClips == 1;
        Clip* clip = nullptr;

        switch (kind)
        {
            case TrackItem::Type::wave:
            case TrackItem::Type::step:
                if (auto* track = audioTrackAt (edit, position))
                    clip = insertNewClip (*track, newPastedID (edit.getProjectID()), name, kind, source, false,
                                                 start, length, offset, align, state);
                break;

            case TrackItem::Type::midi:
                // A MIDI clip that carries its notes or takes is inserted as it stands. One that
                // merely names a source, as a dropped file does, is read from that file, which can
                // give several clips on successive tracks; the steps after the switch then apply
                // to the last of them.
                if (state.getChildWithName (ModelIds::MIDISEQUENCE).isValid() || state.getChildWithName (ModelIds::TAKES).isValid())
                {
                    if (auto* track = audioTrackAt (edit, position))
                        clip = insertNewClip (*track, newPastedID (edit.getProjectID()), name, kind, source, false,
                                                     start, length, offset, false, state);
                }
                else if (auto file = ProjectManager::getInstance()->findSourceFile (source); file != juce::File())
                {
                    clip = importMidiFileAsClips (edit, file, source, start, offset, state, position, importMidiTempo);
                }
                break;

            case TrackItem::Type::edit:
                // Edit clips are accepted from this edit's own project. Others produce no clip and
                // no message, and the running end still moves past their place.
                if (source != edit.getProjectItemID() && source.getProjectID() == edit.getProjectID())
                    if (auto* track = audioTrackAt (edit, position))
                        clip = insertNewClip (*track, newPastedID (edit.getProjectID()), name, kind, source, false,
                                                     start, length, offset, align, state);
                break;

            case TrackItem::Type::marker:
            {
                // Marker mode 0 puts pasted markers on marker track type 0. In other modes the
                // clip's sync property decides: 1 goes to type 2, and anything else, a missing
                // value included, to type 1.
                const int markerTrackType = viewState.markerMode.get() == 0 ? 0
                                          : ((int) state.getProperty (ModelIds::sync, 0) == 1 ? 2 : 1);

                if (auto* track = edit.getMarkerTrack (markerTrackType))
                {
                    clip = insertNewClip (*track, newPastedID (edit.getProjectID()), name, kind, source, false,
                                                 start, length, offset, align, state);

                    // A pasted marker whose number any marker of the edit has (on
                    // whichever marker track) takes the next free one; the markers
                    // already there keep theirs.
                    if (auto* marker = dynamic_cast<MarkerClip*> (clip))
                        MarkerManager (edit).checkForDuplicates (*marker, false);
                }
                break;
            }

            // No clip is made for these kinds, so they end up in the branch that merely advances
            // the running end.
            case TrackItem::Type::unknown:
            case TrackItem::Type::pitch:
            case TrackItem::Type::timeSig:
            case TrackItem::Type::collection:
            case TrackItem::Type::video:
            default:
                break;
        }

        if (clip != nullptr)
        {
            if (clip->isPartOfGroup())
            {
                const auto oldGroup = clip->groupId.get();
                auto found = newGroups.find (oldGroup);

                // The first clip of a copied group draws the new id, and the later ones find it in
                // the map.
                if (found == newGroups.end())
                    found = newGroups.emplace (oldGroup, newPastedID (clip->edit.getProjectID())).first;

                clip->groupId = found->second;
            }

            if (selectPasted && sm != nullptr)
            {
                // A clip that has a group clip is selected through that, so the group is picked as
                // a whole and not one member at a time.
                if (auto* group = dynamic_cast<Selectable*> (clip->getGroupClip()))
                    sm->select (group, true);
                else
                    sm->select (clip, true);

                sm->scrollToShowSelection();
                viewState.insertPointFollowsSelection = true;
            }

            // Done before the running end is read below, so a clip moved to its time stamp also
            // moves the point where the next one follows on.
            if (useBWavTimeStamps)
                if (auto* wave = dynamic_cast<WaveAudioClip*> (clip))
                    moveToBWavTimeReference (*wave);

            edit.restartUndoTransactionTimer();
            runningEnd = clip->getEndTime();

            if (auto* audio = dynamic_cast<AudioClipBase*> (clip))
            {
                // Fades are set only where the clipboard states them; a missing attribute leaves
                // whatever the clip got from its state, instead of resetting it to 0.
                if (e->hasAttribute ("fadeIn"))    audio->setFadeIn (e->getDoubleAttribute ("fadeIn"));
                if (e->hasAttribute ("fadeOut"))   audio->setFadeOut (e->getDoubleAttribute ("fadeOut"));
            }

            if (linkToSource)
            {
                // The source clip is looked up by the id it had when copied. If it has no link id
                // yet it is given one, so source and pasted clip end up sharing it, and later
                // linked pastes of the same clip join them. A source that is no longer in the edit
                // leaves the new clip unlinked.
                if (auto* original = edit.findClipForID (ProjectItemID::fromString (e->getStringAttribute ("srcElementID"))))
                {
                    if (! original->linkId.get().isValid())
                        original->linkId = newPastedID (edit.getProjectID());

                    clip->linkId = original->linkId.get();
                }
            }
        }
        else
        {
            // An element that gave no clip still keeps its place: with a start of 4 and a length
            // of 3 the running end becomes at least 7.
            runningEnd = juce::jmax (runningEnd, start + length);
        }

        // Moves the base down by one row per clip: with a base of 3 and no offsets, three clips go
        // to positions 3, 4 and 5.
        if (separateTracks)
            ++base;
    }

    // The playhead is left alone during playback, where moving it would make the sound jump.
    if (movePlayheadToEnd)
        if (auto* transport = edit.getTransport(); transport != nullptr && ! transport->playing)
            transport->setCurrentPosition (runningEnd, false, false);

    // The room to make runs from the insert time to the end of the last clip handled: an insert at
    // 6 that ends at 9 shifts the waiting clips by 3.
    const double moveBy = runningEnd - insertTime;

    // The array holds plain pointers, and inserting clips may have deleted some of the objects, so
    // each is tested before use. The new start is held between 0 and the maximum length.
    for (auto* clip : toMove)
        if (Selectable::isAlive (clip))
            clip->setPosition (juce::jlimit (0.0, Clip::maximumLength, clip->getStartTime() + moveBy),
                               clip->getLength(), clip->getOffset());

    edit.restartUndoTransactionTimer();
    return runningEnd;
}

//==============================================================================
namespace
{
    /** Deep copies of pasted trees with new plug-in, LFO and (for tracks) track ids, and
        the references among them pointed at the new ids.
    */
    struct RenewedCopies
    {
        juce::OwnedArray<juce::XmlElement> trees;
        IDPairs lfos, filters, tracks;
    };

    // Gives back the id unchanged when it is null or was not among the renewed ones, which is how
    // references to things outside the paste survive.
    ProjectItemID renewedID (const IDPairs& pairs, ProjectItemID id)
    {
        if (id.isValid())
            for (auto& p : pairs)
                if (p.first == id)
                    return p.second;

        return id;
    }

    void followRenewal (juce::XmlElement& e, const juce::Identifier& attribute, const IDPairs& pairs)
    {
        if (! e.hasAttribute (attribute))
            return;

        const auto oldID = ProjectItemID::fromString (e.getStringAttribute (attribute));

        // Written only when the id really changed, so a reference that stays keeps its exact text.
        if (const auto newID = renewedID (pairs, oldID); newID != oldID)
            e.setAttribute (attribute, newID.toString());
    }

    /** Parameter modulation by a pasted LFO, the automation shown on a pasted track, a
        side-chain fed by a pasted track and the ghost lists of pasted tracks follow the
        new ids; references to anything that was not pasted stay as they were.
    */
    void followRenewedIDs (juce::XmlElement& e, const RenewedCopies& r)
    {
        // The LFO source is followed just on this kind of element, whereas the attributes below
        // are followed wherever they occur.
        if (hasTag (e, "AUTOMATIONSOURCE"))
            followRenewal (e, ModelIds::lfoSource, r.lfos);

        followRenewal (e, ModelIds::currentAutoParamFilter, r.filters);
        followRenewal (e, ModelIds::sidechainSourceID, r.tracks);

        if (e.hasAttribute (ModelIds::ghostTracks))
        {
            // The list is handled id by id, since it can mix pasted and other tracks: if A was
            // renewed to C, "A|B" becomes "C|B".
            auto ids = juce::StringArray::fromTokens (e.getStringAttribute (ModelIds::ghostTracks), "|", {});

            for (auto& id : ids)
            {
                const auto oldID = ProjectItemID::fromString (id);

                if (const auto newID = renewedID (r.tracks, oldID); newID != oldID)
                    id = newID.toString();
            }

            e.setAttribute (ModelIds::ghostTracks, ids.joinIntoString ("|"));
        }

        for (auto* child : e.getChildIterator())
            followRenewedIDs (*child, r);
    }

    /** Copies the trees and renews their ids, drawing again while a new id is the null
        id, is held by an element or plug-in of the edit, or was drawn twice.
    */
    RenewedCopies renewCopies (Edit& edit, const juce::Array<const juce::XmlElement*>& originals, bool renewTracks)
    {
        // A new attempt starts again from the untouched originals, because the pairs must lead
        // from the ids that the references still carry. The count ends the loop: the 21st draw is
        // taken as it is.
        for (int attempt = 0;; ++attempt)
        {
            RenewedCopies r;

            for (auto* original : originals)
            {
                auto* copy = r.trees.add (new juce::XmlElement (*original));
                r.lfos.addArray (assignNewIDsToLFOs (*copy));
                r.filters.addArray (AudioFilterCache::assignNewIDsToFilters (*copy));

                if (renewTracks)
                    renewTrackIDs (*copy, edit.getProjectID(), r.tracks);
            }

            std::set<ProjectItemID> drawn;
            bool clash = false;

            // Once a clash is found the remaining tests are short-circuited, since the whole draw
            // will be repeated. Plug-ins are also looked up in the cache, which is asked
            // separately from the edit's elements.
            for (auto* pairs : { &r.lfos, &r.filters, &r.tracks })
                for (auto& p : *pairs)
                    clash = clash || ! p.second.isValid() || ! drawn.insert (p.second).second
                             || edit.findEditElementForID (p.second) != nullptr
                             || (edit.getFilterCache() != nullptr && edit.getFilterCache()->getFilterFor (p.second) != nullptr);

            if (! clash || attempt >= 20)
            {
                // References are followed after the ids are final and the pairs of the whole set
                // are known, so a side-chain in the first track can point to a track pasted after
                // it.
                for (auto* tree : r.trees)
                    followRenewedIDs (*tree, r);

                return r;
            }
        }
    }

    /** Inserts the tracks of a TRACKSET after the insert track (into it when it is a
        folder), each after the one pasted before it.
    */
    void pasteTrackSet (Edit& edit, SelectionManager& sm, const juce::XmlElement& trackSet, Track* insertTrack)
    {
        CRASH_TRACER;

        if (! isPastedTrack (trackSet.getFirstChildElement()))
            return;

        // With a folder as insert track the placement names it as parent and no preceding track.
        // Otherwise the new tracks share the insert track's parent, if it has one, and follow it.
        // Without an insert track the default placement is used.
        TrackPlacement placement;

        if (auto* folder = dynamic_cast<FolderTrack*> (insertTrack))
            placement = TrackPlacement (folder->itemID, {});
        else if (insertTrack != nullptr)
            placement = TrackPlacement (insertTrack->getParentFolderTrack() != nullptr ? insertTrack->getParentFolderTrack()->itemID
                                                                                       : ProjectItemID(),
                                        insertTrack->itemID);

        sm.deselectAll();
        juce::Array<const juce::XmlElement*> originals;

        for (auto* child : trackSet.getChildIterator())
        {
            if (! isPastedTrack (child))
                break;

            originals.add (child);
        }

        // The set is renewed as one batch, so references between its tracks can be followed and no
        // id is drawn twice among them.
        auto renewed = renewCopies (edit, originals, true);

        for (auto* tree : renewed.trees)
        {
            // Tags are matched without regard to case up to here, but ValueTree types are
            // case-sensitive, so the tag gets its standard spelling before the conversion.
            tree->setTagName (hasTag (*tree, "TRACK") ? "TRACK" : "FOLDERTRACK");
            auto* track = edit.insertTrack (placement, juce::ValueTree::fromXml (*tree), &sm);

            if (track == nullptr)
                break;   // the edit takes no more tracks; those pasted so far stay

            // Keeps the copied order: A and B pasted after X give X, A, B. With the placement left
            // as it was, B would go in directly after X, ahead of A.
            placement.precedingTrackID = track->itemID;
        }

        edit.restartUndoTransactionTimer();
    }

    /** Pastes a plug-in next to the selected plug-in (or into the selected rack), else
        first in the insert track's list.
    */
    void pasteFilter (Edit& edit, SelectionManager& sm, const juce::XmlElement& filterXml, Track* insertTrack)
    {
        CRASH_TRACER;
        auto* cache = edit.getFilterCache();

        if (cache == nullptr)
            return;

        // Renewed before the plug-in is made, so that the cache is given an id that no plug-in of
        // the edit holds, even when the original is still there.
        auto renewed = renewCopies (edit, { &filterXml }, false);
        renewed.trees.getFirst()->setTagName ("FILTER");
        auto filter = cache->getOrCreateFilterForState (juce::ValueTree::fromXml (*renewed.trees.getFirst()));

        if (filter == nullptr)
        {
            showBubbleMessageError (TRANS("The plug-in on the clipboard can't be made"));
            return;
        }

        // Puts the plug-in at the top of the insert track's list. Without an insert track, or when
        // that track doesn't accept this plug-in, nothing is inserted.
        const auto insertOnTrack = [&]
        {
            if (insertTrack != nullptr && insertTrack->acceptsFilter (*filter))
                if (auto* list = insertTrack->getFilterList())
                    list->insertFilterAndSelect (*filter, 0, &sm);
        };

        edit.restartUndoTransactionTimer();

        if (sm.getNumObjectsSelected() == 0)
        {
            insertOnTrack();
            return;
        }

        // Taken once, before any insertion, because inserting also selects the new plug-in.
        const auto selected = sm.getSelectedObjects();
        auto* selectedFilter = selected.getItemsOfType<AudioFilter>().getFirst();
        auto* selectedRack = selected.getItemsOfType<RackFilterType>().getFirst();

        // The first selected clip takes the plug-in into its own list when it can hold
        // it; otherwise the insert track does.
        const auto insertOnClipOrTrack = [&]
        {
            if (auto* clip = selected.getItemsOfType<Clip>().getFirst())
                if (clip->addFilter (*filter, &sm))
                    return;

            insertOnTrack();
        };

        if (selectedFilter != nullptr)
        {
            if (auto* track = edit.getTrackContainingFilter (selectedFilter))
            {
                // The new plug-in takes the index of the selected one and so lands before it. If
                // the track contains the selected plug-in but its own list does not, as with one
                // that sits on a clip, control falls through to the clip-or-track case at the end.
                if (auto* list = track->getFilterList(); list != nullptr && list->indexOf (selectedFilter) >= 0)
                {
                    list->insertFilterAndSelect (*filter, list->indexOf (selectedFilter), &sm);
                    return;
                }
            }
            else if (auto* rack = selectedRack != nullptr ? selectedRack : findOwnerRackType (*selectedFilter))
            {
                rack->addFilter (filter, { 0.5f, 0.5f }, false);
                return;
            }
        }
        else if (selectedRack != nullptr)
        {
            selectedRack->addFilter (filter, { 0.5f, 0.5f }, false);
            return;
        }

        // Reached when the selection offers neither a usable plug-in nor a rack, for example when
        // just clips or tracks are selected.
        insertOnClipOrTrack();
    }

    /** Pastes an LFO before the selected LFO in its track's list, else first in the
        insert track's list (never on a marker track).
    */
    void pasteLFOEntry (Edit& edit, SelectionManager& sm, const juce::XmlElement& lfoXml, Track* insertTrack)
    {
        CRASH_TRACER;
        auto renewed = renewCopies (edit, { &lfoXml }, false);
        renewed.trees.getFirst()->setTagName ("LFO");
        const auto state = juce::ValueTree::fromXml (*renewed.trees.getFirst());

        // The list position is looked up first, and any failed step in this chain falls back to
        // the insert track. Taking the selected LFO's index puts the new one before it.
        if (auto* selected = sm.getSelectedObjects().getItemsOfType<LFO>().getFirst())
            if (auto* track = edit.getTrackContainingLFO (selected))
                if (auto* list = track->getLFOList())
                    if (const int index = list->getLFOs().indexOf (selected); index >= 0)
                    {
                        LFOList::pasteLFO (*track, index, state, &sm);
                        edit.restartUndoTransactionTimer();
                        return;
                    }

        // With no insert track, or with a marker track, nothing is pasted and the undo timer is
        // not restarted.
        if (insertTrack != nullptr && dynamic_cast<MarkerTrack*> (insertTrack) == nullptr)
        {
            LFOList::pasteLFO (*insertTrack, 0, state, &sm);
            edit.restartUndoTransactionTimer();
        }
    }

    /** The beat of the edit cursor, snapped to the view's grid when snapping is on. */
    double pasteCursorBeat (Edit& edit, EditViewState& viewState)
    {
        double t = viewState.cursorPosition.get();

        if (viewState.snapToTimecode.get())
            t = viewState.snapToBestGrid (t);

        return edit.getTempoSequence().timeToBeats (t);
    }

    /** Pastes the changes of a time-signature or pitch section, the first at the
        cursor's beat and the others at their distances from it, selecting what results.
    */
    void pasteBeatSection (Edit& edit, EditViewState& viewState, SelectionManager& sm, const juce::XmlElement& section,
                           const std::function<Selectable* (const juce::XmlElement&, double beat)>& pasteOne)
    {
        CRASH_TRACER;
        sm.deselectAll();
        const double cursorBeat = pasteCursorBeat (edit, viewState);
        edit.restartUndoTransactionTimer();

        auto* first = section.getFirstChildElement();

        if (first == nullptr)
            return;

        // The first element sets the reference point, even if a later one has a smaller beat; such
        // a change lands before the cursor.
        const double firstBeat = first->getDoubleAttribute ("beat");

        // With the cursor at beat 16, changes copied from beats 4 and 8 go to 16 and 20. The
        // result is held at 0 or above, and a change that could not be made is left out of the
        // selection.
        for (auto* e : section.getChildIterator())
            if (auto* pasted = pasteOne (*e, juce::jmax (0.0, cursorBeat - firstBeat + e->getDoubleAttribute ("beat"))))
                sm.select (pasted, true);
    }

    void pasteTimeSigs (Edit& edit, EditViewState& viewState, SelectionManager& sm, const juce::XmlElement& section)
    {
        auto& tempo = edit.getTempoSequence();

        pasteBeatSection (edit, viewState, sm, section, [&] (const juce::XmlElement& e, double beat) -> Selectable*
        {
            auto sig = tempo.insertTimeSig (tempo.beatsToTime (beat), &edit.getUndoManager());

            if (sig == nullptr)
                return nullptr;

            // The sequence takes a time, while a signature starts on a whole beat, so the start is
            // set again from the rounded beat: 16.4 becomes 16.
            sig->startBeat = juce::roundToInt (beat);
            // Both numbers are whole and between 1 and 256 by now, because checkClipboardEntry
            // refuses the section otherwise.
            sig->numerator = e.getIntAttribute ("numerator");
            sig->denominator = e.getIntAttribute ("denominator");
            sig->triplets = e.getBoolAttribute ("triplets");
            return sig.get();
        });
    }

    void pastePitches (Edit& edit, EditViewState& viewState, SelectionManager& sm, const juce::XmlElement& section)
    {
        pasteBeatSection (edit, viewState, sm, section, [&edit] (const juce::XmlElement& e, double beat) -> Selectable*
        {
            return edit.getPitchSequence().insertPitch (e.getIntAttribute ("pitch"), beat).get();
        });
    }
}

//==============================================================================
void pasteIntoEdit (Edit& edit, EditViewState& viewState, bool insertMode, bool afterSelection, bool silent,
                    bool ignoreSelectedTracks, int multiFilePlacement, bool movePlayheadToEnd, bool linkToSource)
{
    CRASH_TRACER;

    auto* sm = findSelectionManagerFor (viewState);

    if (sm == nullptr)
        return;

    auto* clipboard = Clipboard::getInstance();

    // The whole clipboard is checked before anything is pasted, so a refused third entry doesn't
    // leave the first two behind in the edit.
    for (auto* entry : clipboard->getItems())
    {
        if (const auto problem = checkClipboardEntry (*entry); problem.isNotEmpty())
        {
            showBubbleMessageError (problem);
            return;
        }
    }

    double lastClipSetEnd = 0.0;

    // Goes by index because a clip set has to look at the entry after it.
    for (int i = 0; i < clipboard->getItems().size(); ++i)
    {
        auto* entry = clipboard->getItems()[i];

        if (entry == nullptr)
            continue;

        // Chosen again for each entry, since the previous one may have added tracks or changed the
        // selection. The counted pointer keeps the insert track alive while the entry is pasted.
        Track::Ptr insertTrack;
        double insertTime = 0.0;
        viewState.chooseInsertPoint (insertTrack, insertTime, afterSelection, ignoreSelectedTracks);

        if (hasTag (*entry, "CLIPSET"))
        {
            // Successive clip sets follow one another: if the first is pasted at 10 and ends at
            // 15, the next starts at 15.
            const double time = i == 0 ? insertTime : lastClipSetEnd;
            lastClipSetEnd = pasteClipSet (edit, viewState, *entry, insertTrack.get(), true, insertMode, time, silent,
                                           multiFilePlacement, movePlayheadToEnd, linkToSource);

            // Automation is pasted with the clip set directly before it, at the same start time,
            // and only while the view state has automation locked to clips. An automation set met
            // on its own in this loop matches no branch and is skipped. Past the last entry the
            // index yields null.
            if (auto* next = clipboard->getItems()[i + 1]; next != nullptr && hasTag (*next, "AUTOMATIONSET"))
                if ((bool) edit.state.getChildWithName (ModelIds::VIEWSTATE).getProperty (ModelIds::automationLocked, false))
                    pasteAutomationSet (edit, *next, insertTrack.get(), time);
        }
        else if (hasTag (*entry, "TRACKSET"))
        {
            pasteTrackSet (edit, *sm, *entry, insertTrack.get());
        }
        else if (hasTag (*entry, "FILTER"))
        {
            pasteFilter (edit, *sm, *entry, insertTrack.get());
        }
        else if (hasTag (*entry, "LFO"))
        {
            pasteLFOEntry (edit, *sm, *entry, insertTrack.get());
        }
        else if (hasTag (*entry, "MIDINOTES"))
        {
            // The notes are the MIDI editor's business: its strip reads them from the
            // clipboard and puts them into its own clip.
            if (auto* strip = getMidiStripFor (nullptr))
                strip->pasteFromClipboard();
        }
        else if (hasTag (*entry, "TIMESIGSETTINGSECTION"))
        {
            pasteTimeSigs (edit, viewState, *sm, *entry);
        }
        else if (hasTag (*entry, "PITCHSECTION"))
        {
            pastePitches (edit, viewState, *sm, *entry);
        }
    }
}

//==============================================================================
bool pasteMidiFileFromSystemClipboard (Edit& edit, EditViewState& viewState,
                                       const std::function<juce::String()>& getClipboardText)
{
    CRASH_TRACER;

    // The caller may supply the text itself; otherwise the system clipboard is read. Just the
    // first line counts, so of several copied paths the first is used.
    auto text = (getClipboardText != nullptr ? getClipboardText() : juce::SystemClipboard::getTextFromClipboard())
                    .upToFirstOccurrenceOf ("\n", false, false).trim();

    // File managers may copy a file as a URL, which is turned into a plain path before the test
    // below.
    if (text.startsWithIgnoreCase ("file:"))
        text = juce::URL (text).getLocalFile().getFullPathName();

    // Text that is not an absolute path becomes a null file, which doesn't exist, and so ends in
    // the same message as a missing file.
    const juce::File file (juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File());

    if (! file.existsAsFile() || ! (file.hasFileExtension ("mid") || file.hasFileExtension ("midi")))
    {
        showBubbleMessageError (TRANS("The clipboard doesn't name a MIDI file"));
        return false;
    }

    Track::Ptr insertTrack;
    double insertTime = 0.0;
    viewState.chooseInsertPoint (insertTrack, insertTime, false, false);

    // No project item stands behind this file, so the source id is left null, and the edit keeps
    // its own tempo map because the last argument is false.
    auto* clip = importMidiFileAsClips (edit, file, {}, insertTime, 0.0, {},
                                        baseTrackPosition (edit, insertTrack.get()), false);

    // Null covers a file that can't be parsed as well as one from which no clip could be made.
    if (clip == nullptr)
    {
        showBubbleMessageError (TRANS("The MIDI file on the clipboard can't be read"));
        return false;
    }

    edit.restartUndoTransactionTimer();
    return true;
}

} // namespace quorvelle_engine
