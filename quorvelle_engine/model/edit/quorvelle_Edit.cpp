#include "quorvelle_Edit.h"

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

#include <mutex>
#include <quorvelle_engine/utilities/quorvelle_NumberText.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipFactory.h>
#include <quorvelle_engine/model/clips/quorvelle_MarkerClip.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_PreviewLevelAudioNode.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_NovationAutomap.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include "quorvelle_EditElement.h"
#include "quorvelle_EditLoadLimits.h"
#include "quorvelle_OldEditConversion.h"
#include "quorvelle_EditSaving.h"
#include "quorvelle_EditTreeWatcher.h"
#include "quorvelle_EditProjectServices.h"
#include "quorvelle_UndoTransactionTimer.h"
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackList.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_MarkerTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TempoTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_AutomationTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackCompManager.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/automation/quorvelle_PitchSequence.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/ara/quorvelle_ARADocument.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>

#include <algorithm>

namespace quorvelle_engine
{

namespace
{
    std::atomic<int> editInstanceCounter { 0 };

    juce::ValueTree getOrCreateChild (juce::ValueTree& parent, const juce::Identifier& type, juce::UndoManager* um = nullptr)
    {
        auto child = parent.getChildWithName (type);

        if (! child.isValid())
        {
            child = juce::ValueTree (type);
            parent.appendChild (child, um);
        }

        return child;
    }

    /** What juce::ValueTree::createXml makes of a tree that holds no Base64 block, made
        without looking each attribute's name up in the string pool (the tree's own
        identifiers name them) and with each child put in front of the ones after it,
        which costs nothing however many there are.
    */
    std::unique_ptr<juce::XmlElement> elementsOfTree (const juce::ValueTree& tree)
    {
        auto xml = std::make_unique<juce::XmlElement> (tree.getType());

        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            xml->setAttribute (name, tree.getProperty (name).toString());
        }

        for (int i = tree.getNumChildren(); --i >= 0;)
            xml->prependChildElement (elementsOfTree (tree.getChild (i)).release());

        return xml;
    }

    /** The elements of a tree's root that initialise() reads from a document: the root
        with its attributes and its timecode and view state children, the rest of the
        document left out.
    */
    std::unique_ptr<juce::XmlElement> elementsReadByInitialise (const juce::ValueTree& root)
    {
        auto xml = std::make_unique<juce::XmlElement> (root.getType());

        for (int i = 0; i < root.getNumProperties(); ++i)
        {
            const auto name = root.getPropertyName (i);
            xml->setAttribute (name, root.getProperty (name).toString());
        }

        for (const auto& child : root)
        {
            const auto type = child.getType().toString();

            if (type.equalsIgnoreCase (ModelIdsExtra::TIMECODETYPE.toString()) || type.equalsIgnoreCase (ModelIds::VIEWSTATE.toString()))
                xml->addChildElement (elementsOfTree (child).release());
        }

        return xml;
    }

    /** Sorts the children of each tree that becomes a clip track (the audio and marker
        tracks of the edit and of its folders) as the track will when it is made, and
        lists the trees sorted.
    */
    void sortClipTrackTrees (juce::ValueTree& parent, juce::Array<juce::ValueTree>& sorted)
    {
        for (auto child : parent)
        {
            if (child.hasType (ModelIds::FOLDERTRACK))
            {
                sortClipTrackTrees (child, sorted);
            }
            else if (child.hasType (ModelIds::TRACK) || child.hasType (ModelIds::MARKERTRACK))
            {
                ClipTrack::sortChildrenBeforeLoading (child);
                sorted.add (child);
            }
        }
    }

    /** Gives the loop information of each wave clip on the audio tracks (in folders too)
        the time signature at its start where it has none, as the clip would once made:
        now, while no track or clip listens, instead of through every listener of the
        clip, its track and the edit. A clip whose start is put right when it is made is
        left to fill its own with the others' sources after the load.
    */
    void fillWaveClipTimeSignatures (juce::ValueTree& parent, const TempoSequence& ts)
    {
        for (auto child : parent)
        {
            if (child.hasType (ModelIds::FOLDERTRACK))
            {
                fillWaveClipTimeSignatures (child, ts);
                continue;
            }

            if (! child.hasType (ModelIds::TRACK))
                continue;

            for (auto clip : child)
            {
                if (! clip.hasType (ModelIds::CLIP)
                     || TrackItem::stringToType (clip[ModelIds::type].toString()) != TrackItem::Type::wave)
                    continue;

                if (const auto start = WaveAudioClip::getTimeSignatureStart (clip))
                    if (auto loopInfo = clip.getChildWithName (ModelIds::LOOPINFO); loopInfo.isValid())
                        WaveAudioClip::fillTimeSignature (loopInfo, ts, *start);
            }
        }
    }

    /** The clips' defaults (addClipDefaultsBeforeLoading) and the time signatures of
        fillWaveClipTimeSignatures, written in the tree before it becomes the edit's
        state, the signatures from a tempo sequence loaded from a copy of its own as the
        edit loads its own. An older edit without a TEMPOSEQUENCE whose tempo lies in its
        TIMECODETYPE (in any letter case, as the edit finds it) gets its defaults only: its
        signatures are left for the edit to fill once its tempo sequence has taken that
        over.
    */
    void addClipDefaultsAndTimeSignaturesBeforeLoading (Edit& edit, juce::ValueTree& editState)
    {
        auto tempoState = editState.getChildWithName (ModelIds::TEMPOSEQUENCE);

        if (! tempoState.isValid())
        {
            for (const auto& child : editState)
            {
                if (child.getType().toString().equalsIgnoreCase (ModelIdsExtra::TIMECODETYPE.toString()))
                {
                    addClipDefaultsBeforeLoading (edit, editState, edit.getProjectID());
                    return;
                }
            }
        }

        // In the same pass over the clips as their defaults.
        TempoSequence probe (edit);
        probe.loadFromState (edit, tempoState.isValid() ? tempoState.createCopy() : juce::ValueTree (ModelIds::TEMPOSEQUENCE));
        addClipDefaultsBeforeLoading (edit, editState, edit.getProjectID(), &probe);
    }

    /** The edit file stores a binary property as "base64:" followed by the block in
        Base64; such values become binary blocks again.
    */
    void convertBase64Properties (juce::ValueTree& v)
    {
        for (int i = 0; i < v.getNumProperties(); ++i)
        {
            auto propertyName = v.getPropertyName (i);
            const auto& value = v.getProperty (propertyName);

            if (value.isString())
            {
                auto text = value.toString();

                if (text.startsWith ("base64:"))
                {
                    juce::MemoryOutputStream decoded;

                    if (juce::Base64::convertFromBase64 (decoded, text.substring (7)))
                        v.setProperty (propertyName, decoded.getMemoryBlock(), nullptr);
                }
            }
        }

        for (auto child : v)
            convertBase64Properties (child);
    }

    /** The state of a new edit's master volume: a volume plug-in at -3 dB. */
    juce::ValueTree makeDefaultMasterVolumeState()
    {
        auto state = VolumeAndPanFilter::create();
        state.setProperty (ModelIds::volume, 0.6376281380653381, nullptr);
        return state;
    }

    /** Old edits kept the master level as one fader position per side ("left" and
        "right"): both become the master volume's volume and pan, replacing any automation.
    */
    void applyOldMasterGains (Edit& edit)
    {
        auto volumeState = edit.state.getChildWithName (ModelIds::MASTERVOLUME).getChildWithName (ModelIds::FILTER);

        if (! volumeState.hasProperty (ModelIds::left))
            return;

        auto* master = edit.getMasterVolumeFilter();

        if (master == nullptr)
            return;

        const auto converted = Edit::convertOldStereoGains ((float) volumeState.getProperty (ModelIds::left, 0.740818202495575),
                                                      (float) volumeState.getProperty (ModelIds::right, 0.740818202495575));

        const std::pair<AutomatableParameter*, float> targets[] = { { master->volumeParameter.get(), converted.volume },
                                                                    { master->panParameter.get(), converted.pan } };

        for (auto& [parameter, value] : targets)
        {
            if (parameter == nullptr)
                continue;

            parameter->getCurve().removePointsInRange (-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
            parameter->setParameter (value, false);
        }
    }

    void writeLogLine (const juce::String& text)
    {
        if (juce::Logger::getCurrentLogger() != nullptr)
            juce::Logger::writeToLog (text);
        else
            std::cerr << text << std::endl;
    }
}

//==============================================================================
/** Runs the track-status update once for all requests of one message-loop turn. */
struct Edit::TrackStatusUpdater  : public juce::AsyncUpdater
{
    TrackStatusUpdater (Edit& e) : edit (e) {}
    ~TrackStatusUpdater() override { cancelPendingUpdate(); }
    void handleAsyncUpdate() override { edit.updateTrackStatuses(); }
    Edit& edit;
};

//==============================================================================
std::function<void (const char*)>& Edit::getDestructionStepRecorder()
{
    static std::function<void (const char*)> recorder;
    return recorder;
}

void Edit::recordDestructionStep (const char* step)
{
    if (auto& r = getDestructionStepRecorder())
        r (step);
}

//==============================================================================
/** Calls the function for each audio clip on the edit's clip tracks (folders included)
    until it answers false.
*/
static void visitAllAudioClips (const Edit& edit, const std::function<bool (AudioClipBase&)>& f)
{
    edit.visitAllTracks ([&f] (Track& t)
    {
        if (auto* ct = dynamic_cast<ClipTrack*> (&t))
            for (auto* c : ct->getClips())
                if (auto* audioClip = c->getAsAudioClip())
                    if (! f (*audioClip))
                        return false;

        return true;
    }, true);
}

/** The file of the edit's project item; empty when no open project holds the item. */
static juce::File findFileOfItem (const ProjectItemID& id)
{
    if (id.getProjectID() != 0)
        if (auto* pm = ProjectManager::getInstance())
            return pm->findSourceFile (id);

    return {};
}

Edit::Edit (const ProjectItemID& id, int roleFlags, LoadContext* context, int numUndoLevelsToStore,
            const juce::File& fileToLoad)
    : tempoSequence (std::make_unique<TempoSequence> (*this)),
      pitchSequence (std::make_unique<PitchSequence> (*this)),
      instanceNumber (++editInstanceCounter),
      itemID (id),
      editFile (fileToLoad != juce::File() ? fileToLoad : findFileOfItem (id)),
      loadContext (context),
      role (roleFlags)
{
    CRASH_TRACER;

    trackStatusUpdater = std::make_unique<TrackStatusUpdater> (*this);
    trackCompManager = std::make_unique<TrackCompManager> (*this);
    mirroredPluginUpdateTimer = std::make_unique<MirroredPluginUpdateTimer> (*this);
    pluginChangeTimer = std::make_unique<PluginChangeTimer> (*this);
    filterCache = std::make_unique<AudioFilterCache> (*this);
    filterCache->startPurgeTimer();
    lastChangeTime = juce::Time::currentTimeMillis();

    undoManager.setMaxNumberOfStoredUnits (juce::jmax (1, numUndoLevelsToStore * 1000),
                                           juce::jmax (1, numUndoLevelsToStore));

    loadFromFile();

    if (loadContext != nullptr)
    {
        if (loadContext->job == nullptr || ! loadContext->job->shouldExit())
        {
            loadContext->completed = true;
            loadContext = nullptr;
        }
    }

    if (itemID.getProjectID() != 0)
        writeLogLine ("Loaded edit: " + editFile.getFileNameWithoutExtension());
}

std::unique_ptr<Edit> Edit::createNewEdit (const ProjectItemID& id, int roleFlags)
{
    return std::make_unique<Edit> (id, roleFlags, nullptr, 1);
}

void Edit::loadFromFile()
{
    CRASH_TRACER;
    std::unique_ptr<juce::XmlElement> xml;
    juce::ValueTree treeAsRead;
    juce::String documentText;
    XmlEdit::Ptr recordOfTreeAsRead;
    bool keepsDocumentText = false;
    bool mayHoldBase64Values = true;
    bool readFromFile = false;
    EditLoadLimits limitsAsRead;

    if (editFile != juce::File())
    {
        juce::String reason;

        // Opening the user's edit is where the leftovers of a save that was killed are
        // found; edits made to render or inspect the file leave its folder alone.
        if ((role & roleNotLiveEdit) == 0)
            removeStrayFilesOfInterruptedSaves (editFile);

        // A project makes each new edit as an empty file: that is a new edit, not a
        // file that could not be read.
        const bool isNewEmptyFile = editFile.existsAsFile() && editFile.getSize() == 0;

        if (editFile.existsAsFile() && ! isNewEmptyFile)
        {
            // Parsed from its text only: whatever its DOCTYPE names is never opened. The
            // tracks and plug-ins beyond the edit's limits are left out as it is read.
            EditLoadLimits::CuttingFilter cutter;
            auto parsed = SafeXmlParser::parseFileToTree (editFile, &cutter);
            reason = parsed.error;
            mayHoldBase64Values = parsed.mayHoldBase64Values;
            readFromFile = parsed.tree.isValid();

            if (readFromFile)
            {
                // A document in the current layout and within the limits becomes the
                // edit's tree as it was read, and so does one cut to the limits as it was
                // read, when it was cut as apply() cuts it. When the tree has the elements
                // the framework's parser would make (no text, no attribute of a special
                // kind), the file's shared record keeps the text and reads its summary
                // from the tree now, before loading changes it; the document's elements
                // are made only when someone asks the record for them (and cut then).
                // Otherwise the document is parsed into elements: the record takes those,
                // and a document to convert or cut is converted or cut in them.
                const bool cutAsRead = parsed.filtered && cutter.isExact() && cutter.getResult().anythingDropped();
                const bool wholeAsRead = parsed.filtered ? cutter.isExact() && ! cutter.getResult().anythingDropped()
                                                         : ! EditLoadLimits::wouldCut (parsed.tree);

                if ((wholeAsRead || (cutAsRead && parsed.sameElementsFromTree))
                     && ! OldEditConversion::needsConversion (parsed.tree))
                {
                    treeAsRead = parsed.tree;

                    if (cutAsRead)
                        limitsAsRead = cutter.getResult();

                    if (parsed.sameElementsFromTree)
                    {
                        keepsDocumentText = true;
                        documentText = std::move (parsed.text);
                        recordOfTreeAsRead = XmlEdit::getForTreeAsRead (editFile, treeAsRead, documentText);
                    }
                }

                if (! keepsDocumentText)
                    xml = parsed.elements != nullptr ? std::move (parsed.elements) : SafeXmlParser::parseText (parsed.text).xml;

                // The framework's parser has the last word on what can be read.
                if (xml == nullptr && ! keepsDocumentText)
                {
                    treeAsRead = {};
                    readFromFile = false;
                }
            }
        }

        if (xml == nullptr && ! keepsDocumentText && ! isNewEmptyFile)
        {
            // A new edit takes the file's place, but the file itself must never be lost:
            // it is kept aside before the first save writes over it.
            unreadableOriginal = editFile.existsAsFile();

            if (unreadableOriginal)
            {
                loadFault = LoadFault::unreadable;
                loadFaultDescription = reason.isNotEmpty() ? reason : juce::String ("not an edit");
            }

            writeLogLine ("*** ERROR: Couldn't load edit file: " + editFile.getFullPathName()
                            + (unreadableOriginal ? " (not a readable edit: " + reason + "; the file will be kept beside the edit when it is saved)"
                                                  : juce::String (" (the file doesn't exist)")));
        }
    }

    // The tree is made ready to load while nothing listens to it: once it is the edit's
    // state, every write is told to the edit's listeners and the view's.
    juce::ValueTree loaded;

    if (treeAsRead.isValid())
    {
        // Converting would leave this document as it is, and it was cut (if it needed
        // cutting) as it was read.
        loaded = treeAsRead;
    }
    else
    {
        if (xml == nullptr)
        {
            xml = std::make_unique<juce::XmlElement> (ModelIds::EDIT.toString());
            xml->setAttribute (ModelIds::appVersion, getApplicationNameAndVersion());
        }

        convertOldLayout (*xml);

        // Cut to the edit's limits before anything is built from it.
        limitsAsRead = EditLoadLimits::apply (*xml);
        loaded = juce::ValueTree::fromXml (*xml);
    }

    // The part that fits is a usable edit, but saving it would write over the rest: the
    // complete file counts as one that could not be read, and is kept aside before the
    // first save.
    if (limitsAsRead.anythingDropped() && editFile.existsAsFile())
    {
        unreadableOriginal = true;
        loadFault = LoadFault::loadedInPart;
        loadFaultDescription = limitsAsRead.describe();
        writeLogLine ("*** ERROR: Edit file " + editFile.getFullPathName() + " was loaded only in part: " + limitsAsRead.describe()
                        + " (the complete file will be kept beside the edit when it is saved)");

        // The user's own edit is reported by whoever opened it (the edit tab's box);
        // an edit read to render or inspect the file has nobody else to say so.
        if ((role & roleNotLiveEdit) != 0)
            showBubbleMessageError (TRANS("Only part of the edit \"XNMX\" could be loaded: it holds more tracks or plugins than an edit can have.")
                                      .replace ("XNMX", editFile.getFileNameWithoutExtension())
                                    + "\n\n" + TRANS("The complete file will be kept beside the edit when the edit is saved."));
    }

    if (! loaded.isValid())
        loaded = juce::ValueTree (ModelIds::EDIT);

    // Looking for Base64 blocks reads every value by its name: only when there can be one.
    if (mayHoldBase64Values)
        convertBase64Properties (loaded);

    // The clip tracks' children are put in order, and what making the clips would add to
    // their trees goes in, now, while nothing listens to the tree: otherwise each move and
    // each write is told to the listeners of the edit, its folders and its tracks.
    sortClipTrackTrees (loaded, clipTrackTreesSortedOnLoad);
    addClipDefaultsAndTimeSignaturesBeforeLoading (*this, loaded);

    state = loaded;

    if (keepsDocumentText)
        initialise (*elementsReadByInitialise (treeAsRead));
    else
        initialise (*xml);

    // The shared record of the file takes the document as loaded, so that edit clips
    // playing this edit need not read the file again. A record made now takes it in
    // place of reading and parsing the file a second time; one made from the tree as
    // read has it already, as its text.
    if (editFile != juce::File())
    {
        const bool liveEditDocument = (role & roleNotLiveEdit) == 0
                                        && (keepsDocumentText ? treeAsRead.getType().toString().equalsIgnoreCase (ModelIds::EDIT.toString())
                                                              : xml->hasTagName (ModelIds::EDIT.toString()));

        xmlEdit = keepsDocumentText ? recordOfTreeAsRead
                                    : XmlEdit::getFor (editFile, 0.0, readFromFile ? &xml : nullptr);

        if (xmlEdit != nullptr && liveEditDocument)
        {
            if (keepsDocumentText && documentText.isNotEmpty())
                xmlEdit->setXmlText (std::move (documentText), getLength());
            else if (xml != nullptr)
                xmlEdit->setXml (std::move (xml), getLength());
            else
                xmlEdit->length = getLength();
        }
    }
}

juce::File Edit::preserveUnreadableOriginal()
{
    CRASH_TRACER;

    if (! unreadableOriginal || originalPreserved || ! editFile.existsAsFile())
        return {};

    // The names a copy takes, "Song (unreadable).quorvelleedit", then "... (2)" and on:
    // one of them that holds these very bytes (kept when the file was opened before)
    // serves again, otherwise the first free one takes the copy.
    const auto prefix = editFile.getFileNameWithoutExtension() + " (unreadable)";
    const auto extension = editFile.getFileExtension();
    juce::File copy;

    for (int number = 1;; ++number)
    {
        copy = editFile.getSiblingFile (prefix + (number > 1 ? " (" + juce::String (number) + ")" : juce::String()) + extension);

        if (! copy.exists())
            break;

        if (copy.existsAsFile() && copy.hasIdenticalContentTo (editFile))
        {
            originalPreserved = true;
            keptOriginal = copy;
            writeLogLine ("The unreadable edit file is kept already as: " + copy.getFullPathName());
            return copy;
        }
    }

    if (! editFile.copyFileTo (copy))
    {
        writeLogLine ("*** ERROR: Couldn't keep a copy of the unreadable edit file: " + editFile.getFullPathName());
        return {};
    }

    originalPreserved = true;
    keptOriginal = copy;
    writeLogLine ("Kept the unreadable edit file as: " + copy.getFullPathName());
    return copy;
}

//==============================================================================
void Edit::initialise (const juce::XmlElement& root)
{
    CRASH_TRACER;
    juce::ignoreUnused (root);

    if (loadContext != nullptr)
        loadContext->progress = 0.0f;

    attachTreeWatcher();

    isLoadInProgress = true;
    filtersPreparedToPlay = false;
    tempDirectoryPath = {};

    lastSignificantChange.referTo (state, ModelIds::lastSignificantChange, nullptr,
                                   juce::String::toHexString (juce::Time::currentTimeMillis()));

    // Written out, so that the file carries the stamp from the first save on.
    if (! state.hasProperty (ModelIds::lastSignificantChange))
        lastSignificantChange = lastSignificantChange.getDefault();

    if (! state.hasProperty (ModelIds::creationTime))
        state.setProperty (ModelIds::creationTime, juce::Time::currentTimeMillis(), nullptr);

    // Tempo
    const bool hadTempoSequence = state.getChildWithName (ModelIds::TEMPOSEQUENCE).isValid();
    tempoSequence->loadFromState (*this, getOrCreateChild (state, ModelIds::TEMPOSEQUENCE));
    bool tempoFromTimecode = false;

    if (! hadTempoSequence)
    {
        CRASH_TRACER;
        const juce::XmlElement* timecode = nullptr;

        for (auto* e : root.getChildIterator())
            if (e->getTagName().equalsIgnoreCase (ModelIdsExtra::TIMECODETYPE.toString()))
            {
                timecode = e;
                break;
            }

        if (timecode != nullptr)
        {
            tempoFromTimecode = true;

            if (auto* first = timecode->getFirstChildElement())
                if (first->getTagName().equalsIgnoreCase (ModelIdsExtra::SECTION.toString()))
                    timecode = first;

            if (auto* tempo = tempoSequence->getTempo (0))
                tempo->set (0, timecode->getDoubleAttribute (ModelIds::bpm, 120.0), 0.0f, false);

            if (auto* timeSig = tempoSequence->getTimeSig (0))
            {
                timeSig->setStringTimeSig (timecode->getStringAttribute (ModelIdsExtra::timeSignature, "4/4"));
                const bool triplets = timecode->getBoolAttribute (ModelIds::triplets, false);

                if (timeSig->triplets.get() != triplets)
                    timeSig->triplets = triplets;
            }

            state.removeChild (state.getChildWithName (ModelIdsExtra::TIMECODETYPE), nullptr);
        }
    }

    pitchSequence->loadFromState (*this, getOrCreateChild (state, ModelIds::PITCHSEQUENCE));

    // View state and the edit's own values on it
    {
        auto viewStateTree = getOrCreateChild (state, ModelIds::VIEWSTATE);
        auto* um = &undoManager;

        automationRead.referTo (viewStateTree, ModelIds::automationRead, nullptr, true);
        automationLocked.referTo (viewStateTree, ModelIds::automationLocked, um, false);
        midiTimecodeOffset.referTo (viewStateTree, ModelIds::midiTimecodeOffset, um, 0.0);
        recordPunchInOut.referTo (viewStateTree, ModelIds::recordPunchInOut, nullptr, false);
        endToEnd.referTo (viewStateTree, ModelIds::endToEnd, nullptr, true);
        midiTimecodeEnabled.referTo (viewStateTree, ModelIds::midiTimecodeEnabled, nullptr, false);
        midiTimecodeIgnoringHours.referTo (viewStateTree, ModelIds::midiTimecodeIgnoringHours, nullptr, false);
        midiTimecodeSourceDevice.referTo (viewStateTree, ModelIds::midiTimecodeSourceDevice, nullptr);
        midiMachineControlSourceDevice.referTo (viewStateTree, ModelIds::midiMachineControlSourceDevice, nullptr);
        midiMachineControlDestDevice.referTo (viewStateTree, ModelIds::midiMachineControlDestDevice, nullptr);
        videoOffset.referTo (viewStateTree, ModelIds::videoOffset, um, 0.0);
        videoMuted.referTo (viewStateTree, ModelIds::videoMuted, nullptr, false);
        videoFileId.referTo (viewStateTree, ModelIds::videoFileId, nullptr);

        fps.referTo (state, ModelIds::fps, um, 0);
        timecodeFormat.referTo (state, ModelIds::timecodeFormat, um);

        loadViewState (viewStateTree, root);
        loadOldVideoInfo (*this, root);
    }

    automapState = getOrCreateChild (state, ModelIds::AUTOMAPXML);

    // Click track, all without undo
    {
        auto click = getOrCreateChild (state, ModelIds::CLICKTRACK);
        clickTrackLevel.referTo (click, ModelIds::level, nullptr, 0.0f);

        if (! click.hasProperty (ModelIds::level))
        {
            const auto lastLevel = (float) (double) GlobalFunctions::getProperty ("lastClickTrackLevel", 0.6);

            if (lastLevel != clickTrackLevel.get())
                clickTrackLevel = lastLevel;
        }

        clickTrackActive.referTo (click, ModelIds::active, nullptr, false);
        clickTrackEmphasiseBars.referTo (click, ModelIds::emphasiseBars, nullptr, false);
        clickTrackOnlyRecording.referTo (click, ModelIds::onlyRecording, nullptr, false);
        clickTrackOutputDevice.referTo (click, ModelIds::outputDevice, nullptr);
    }

    {
        auto metadata = getOrCreateChild (state, ModelIds::ID3VORBISMETADATA);

        if (metadata.getNumProperties() == 0)
        {
            metadata.setProperty (ModelIds::trackNumber, 1, nullptr);
            metadata.setProperty (ModelIds::date, juce::Time::getCurrentTime().getYear(), nullptr);
        }
    }

    // Master volume
    {
        auto masterVolumeTree = getOrCreateChild (state, ModelIds::MASTERVOLUME);
        auto volumeState = masterVolumeTree.getChildWithName (ModelIds::FILTER);
        auto oldFilter = state.getChildWithName (ModelIds::FILTER);

        if (oldFilter.isValid())
        {
            if (volumeState.isValid())
            {
                volumeState.copyPropertiesAndChildrenFrom (oldFilter, nullptr);
                state.removeChild (oldFilter, nullptr);
            }
            else
            {
                volumeState = oldFilter.createCopy();
                state.removeChild (oldFilter, nullptr);
                masterVolumeTree.appendChild (volumeState, nullptr);
            }
        }

        // The master volume is always a volume-and-pan plug-in: the transport's fader,
        // the control surfaces and every render act on its volume and pan. A FILTER of
        // another type in its place (a damaged file) is never made into a plug-in there;
        // a new volume plug-in goes before it, and it stays as it was read, after the
        // master volume, so that saving writes it back untouched.
        if (volumeState.isValid() && volumeState.getProperty (ModelIds::type).toString() != VolumeAndPanFilter::xmlTypeName)
        {
            writeLogLine ("*** ERROR: The master volume of edit file " + editFile.getFullPathName() + " is a plugin of type \""
                            + volumeState.getProperty (ModelIds::type).toString()
                            + "\": a new master volume takes its place, and the plugin's settings are kept in the file as they were");

            auto replacement = makeDefaultMasterVolumeState();
            masterVolumeTree.addChild (replacement, masterVolumeTree.indexOf (volumeState), nullptr);
            volumeState = replacement;
        }

        if (! volumeState.isValid())
        {
            volumeState = makeDefaultMasterVolumeState();
            masterVolumeTree.appendChild (volumeState, nullptr);
        }

        masterFadeIn.referTo (masterVolumeTree, ModelIds::fadeIn, &undoManager, 0.0);
        masterFadeOut.referTo (masterVolumeTree, ModelIds::fadeOut, &undoManager, 0.0);
        masterFadeInType.referTo (masterVolumeTree, ModelIds::fadeInType, &undoManager, 3);
        masterFadeOutType.referTo (masterVolumeTree, ModelIds::fadeOutType, &undoManager, 3);
    }

    getOrCreateChild (state, ModelIds::RACKFILTERS);
    getOrCreateChild (state, ModelIds::MASTERFILTERS);
    createMasterPlugins();
    applyOldMasterGains (*this);

    auxBusNamesState = getOrCreateChild (state, ModelIdsExtra::AUXBUSNAMES);

    {
        auto comps = getOrCreateChild (state, ModelIds::TRACKCOMPS);
        loadTrackComps (comps);
    }

    sortEditChildren (nullptr);

    // What the tree's own fill left: the clips of an older edit whose tempo came from its
    // TIMECODETYPE (in any other edit they hold their time signatures already).
    if (tempoFromTimecode)
        fillWaveClipTimeSignatures (state, *tempoSequence);

    trackList = std::make_unique<TrackList> (*this, state);
    updateTrackStatuses();

    if (loadContext != nullptr)
        loadContext->progress = 1.0f;

    if (getTracksOfType<AudioTrack>().isEmpty())
    {
        ensureNumberOfAudioTracks (itemID.getProjectID() != 0 ? 8 : 1);
        updateTrackStatuses();
    }

    if (getTempoTrack() == nullptr)
    {
        juce::ValueTree tempoTrack (ModelIds::TEMPOTRACK);
        tempoTrack.setProperty (ModelIds::name, TRANS("Global"), nullptr);
        state.addChild (tempoTrack, 0, &undoManager);
    }

    for (int markerType = 0; markerType < 3; ++markerType)
        ensureMarkerTrack (markerType);

    sortEditChildren (nullptr);

    for (auto* t : getTracksOfType<AudioTrack>())
    {
        t->reconnectTrackInputs();
        t->getOutput().updateOutput();
    }

    // Zero-length clips go (their objects, when there are any, follow the tree).
    for (auto* t : getTracksOfType<ClipTrack>())
        for (int i = t->state.getNumChildren(); --i >= 0;)
        {
            auto child = t->state.getChild (i);

            if (child.hasType (ModelIds::CLIP) && ! (toDouble (child.getProperty (ModelIds::length)) > 0.0))
                t->state.removeChild (i, &undoManager);
        }

    // Now that every marker is there, those saved without a number are given one.
    MarkerClip::numberUnnumberedMarkers (*this);

    visitAllTracks ([] (Track& t) { t.updateCurrentAutomationParameter(); return true; }, true);

    inputDevicesState = getOrCreateChild (state, ModelIds::DEVICESEX);

    {
        auto ara = getOrCreateChild (state, ModelIds::ARADOCUMENT);
        createARADocument (ara);
    }

    // An edit holding a Melodyne clip makes and restores its ARA document while it loads.
    // Only clip tracks hold audio clips: their lists are read as they are, without the
    // copy and the sort by start of every track's items.
    visitAllAudioClips (*this, [this] (AudioClipBase& clip)
    {
        if (clip.elastiqueMode.get() == AudioClipBase::modeMelodyne)
        {
            araDocument->getPimpl();
            return false;
        }

        return true;
    });

    // What each audio clip's source tells of its loop (the beats of its source, and the
    // time signatures not filled in above), for every clip at once, so that it is there
    // when the edit is: a clip added later fills its own after it is made.
    visitAllAudioClips (*this, [] (AudioClipBase& clip)
    {
        clip.fillLoopInfoFromSource();
        return true;
    });

    updateMuteSoloStatuses();
    readFrozenTracksFiles();

    undoManager.clearUndoHistory();

    invalidateLength();
    getLength();
    lastChangeTime = juce::Time::currentTimeMillis();

    // What loading did to the tracks is not news to anyone.
    visitAllTracks ([] (Track& t) { t.cancelPendingChangeNotice(); return true; }, true);

    controllerMappingsState = getOrCreateChild (state, ModelIds::CONTROLLERMAPPINGS);
    loadControllerMappings (controllerMappingsState);

    // The temporary folder is shared by every copy of the edit: a copy loaded only to be
    // rendered or previewed would delete files the live edit (whose clips may differ from
    // the saved ones) still plays or renders from.
    if ((role & roleNotLiveEdit) == 0)
        purgeOrphanFreezeAndProxyFiles();

    isLoadInProgress = false;
    midiClipsGivenSequenceOnLoad = {};
    loopInfoDefaultsOnLoad = {};
    loopInfoDefaultsWithSignatureOnLoad = {};
    signatureOfLoopInfoDefaultsOnLoad = nullptr;
    clipTrackTreesSortedOnLoad.clear();

    updateAutomationCurvePoints();
    cancelPendingChangeNotice();
    startChangeResetter();

    // The user's gestures change a live edit: each one ends its own undo step.
    if ((role & roleNotLiveEdit) == 0)
        undoStepCloser = std::make_unique<UndoStepCloser> (*this);

    if ((role & roleNotLiveEdit) == 0)
        loadAutomapMapping();
}

void Edit::createARADocument (juce::ValueTree& araTree)
{
    araDocument.reset();
    araDocument = std::make_unique<ARADocumentHolder> (*this, araTree);
}

void Edit::loadTrackComps (juce::ValueTree& trackCompsTree)
{
    trackCompManager->initialise (trackCompsTree);
}

void Edit::sortEditChildren (juce::UndoManager* um)
{
    TrackList::sortTracksByKind (state, um);
}

//==============================================================================
void Edit::loadAutomapMapping()
{
    NovationAutomap::editLoaded (*this);
}

//==============================================================================
// Work that other parts of the engine fill in. Each leaves the tree untouched, so that
// children this code does not know (plug-ins, racks, comps, clips) are kept as they are.
void Edit::detachFromPlaybackAndSurfaces()
{
    if (auto* surfaces = ExternalControllerManager::getInstanceIfExists())
        if (surfaces->isFollowing (*this))
            surfaces->setCurrentEdit (nullptr, nullptr);
}

//==============================================================================
void Edit::cancelProxyRenders()
{
    CRASH_TRACER;
    auto* afm = AudioFileManager::getInstanceWithoutCreating();

    // With no proxy being made there is nothing to stop, and the clips (each working out
    // its proxy's file) are not walked.
    if (afm == nullptr || trackList == nullptr || ! afm->proxyGenerator.isGeneratingAnyProxy())
        return;

    for (auto* track : getTracksOfType<ClipTrack>())
    {
        const auto clips = track->getClips();

        for (int i = clips.size(); --i >= 0;)
        {
            if (auto* clip = dynamic_cast<AudioClipBase*> (clips.getUnchecked (i)))
            {
                const auto proxy = clip->getProxyFileForClip();

                // A clip that plays its source directly has no proxy of its own to stop.
                if (proxy.isNull() || proxy.file == clip->getAudioFile().file)
                    continue;

                if (afm->proxyGenerator.isProxyBeingGenerated (proxy))
                    afm->proxyGenerator.deleteProxy (proxy);
            }
        }
    }
}

//==============================================================================
juce::ReferenceCountedObjectPtr<PreviewLevelSource> Edit::getPreviewLevelSource() const
{
    return previewLevelSource;
}

void Edit::setPreviewLevelSource (juce::ReferenceCountedObjectPtr<PreviewLevelSource> source)
{
    previewLevelSource = std::move (source);
}

//==============================================================================
// glibc keeps small freed blocks in its fast bins, unmerged, and merges them all in one
// sweep when a large block is next allocated or freed. A closing edit frees millions of
// them (its clips' members, its trees' nodes, properties and texts), and those sweeps,
// each over blocks long since out of the cache, took a fifth of a crowded edit's close.
// While any edit closes, no block goes to the fast bins: each is merged as it is freed,
// while it is in the cache. Other threads' frees meanwhile are merged at once too, which
// is what glibc does with every block above the fast bins' size.
namespace
{
    std::mutex closingEditsLock;
    int numClosingEdits = 0;

   #if defined (__GLIBC__)
    // glibc's default largest fast-bin block (its DEFAULT_MXFAST).
    constexpr int glibcDefaultMaxFast = 64 * (int) sizeof (size_t) / 4;
   #endif
}

void Edit::ClosingFreeMode::begin()
{
    const std::lock_guard<std::mutex> sl (closingEditsLock);
    begun = true;

    if (numClosingEdits++ == 0)
    {
       #if defined (__GLIBC__)
        mallopt (M_MXFAST, 0);
       #endif
    }
}

Edit::ClosingFreeMode::~ClosingFreeMode()
{
    if (! begun)
        return;

    const std::lock_guard<std::mutex> sl (closingEditsLock);

    if (--numClosingEdits == 0)
    {
       #if defined (__GLIBC__)
        mallopt (M_MXFAST, glibcDefaultMaxFast);
       #endif
    }
}

Edit::~Edit()
{
    CRASH_TRACER;
    closingFreeMode.begin();

    recordDestructionStep ("cancelProxyRenders");
    cancelProxyRenders();

    recordDestructionStep ("deleteTreeWatcher");
    treeWatcher.reset();

    recordDestructionStep ("notifyListenersOfDeletion");
    notifyListenersOfDeletion();

    recordDestructionStep ("detachControlSurfaces");
    detachFromPlaybackAndSurfaces();

    recordDestructionStep ("deletePluginChangeTimer");
    pluginChangeTimer.reset();
    undoStepCloser.reset();
    undoTransactionTimer.reset();

    // The temporary copy is the only copy of unsaved work: it goes only when the edit
    // holds no unsaved changes and its last save did not fail. Changes reported while the
    // change resetter is still waiting are the traffic of loading, not work.
    recordDestructionStep ("deleteTempVersionFile");
    const bool holdsUnsavedWork = (changed && changeResetter == nullptr) || lastSaveFailed;
    changeResetter.reset();

    if ((role & roleNotLiveEdit) == 0 && ! holdsUnsavedWork)
    {
        auto temp = getTempVersionFile();

        if (temp.existsAsFile())
            temp.deleteFile();
    }

    recordDestructionStep ("freePlaybackContext");
    stopTimer();
    transportControl.reset();

    recordDestructionStep ("clearUndoHistory");
    undoManager.clearUndoHistory();

    // The clips' ARA objects go before the document that holds them.

    if (trackList != nullptr && melodyneReaderMade.load())
        visitAllAudioClips (*this, [] (AudioClipBase& clip)
        {
            clip.releaseMelodyneReader();
            return true;
        });

    araDocument.reset();

    recordDestructionStep ("deleteTrackList");
    trackStatusUpdater->cancelPendingUpdate();

    // Everything registered goes with the edit from here on: the table is given back at
    // once instead of each element finding and removing its own entry (for a crowded
    // track a cache miss a clip). Whatever looks an id up while the edit goes finds
    // nothing, never an element already destroyed.
    elementRegistry.clear();

    {
        auto old = std::move (trackList);
        old.reset();
    }

    mirroredPluginUpdateTimer.reset();

    trackCompManager.reset();
    releasePlugins();

    recordDestructionStep ("deletePitchSequence");
    pitchSequence.reset();

    recordDestructionStep ("deleteTempoSequence");
    tempoSequence.reset();

    trackStatusUpdater.reset();
}

void Edit::setMidiClipsGivenSequenceOnLoad (std::vector<juce::int64> sortedRawIDs)
{
    jassert (std::is_sorted (sortedRawIDs.begin(), sortedRawIDs.end()));
    midiClipsGivenSequenceOnLoad = std::move (sortedRawIDs);
}

bool Edit::wasMidiClipGivenSequenceOnLoad (ProjectItemID id) const
{
    return isLoadInProgress
            && std::binary_search (midiClipsGivenSequenceOnLoad.begin(), midiClipsGivenSequenceOnLoad.end(), id.getRawID());
}

juce::ValueTree Edit::getWaveClipLoopInfoDefaultsOnLoad (std::optional<double> timeSignatureStart)
{
    jassert (isLoadInProgress);

    if (! loopInfoDefaultsOnLoad.isValid())
    {
        juce::ValueTree holder (ModelIds::CLIP);
        loopInfoDefaultsOnLoad = AudioClipBase::getOrAddLoopInfoState (holder, nullptr);
        holder.removeChild (loopInfoDefaultsOnLoad, nullptr);
    }

    const auto start = tempoSequence != nullptr ? timeSignatureStart : std::nullopt;
    auto* signature = start.has_value() ? tempoSequence->getTimeSigAt (*start) : nullptr;

    if (signature == nullptr)
        return loopInfoDefaultsOnLoad;

    // Nearly every clip of an edit starts where the same signature is in force.
    if (signature != signatureOfLoopInfoDefaultsOnLoad || ! loopInfoDefaultsWithSignatureOnLoad.isValid())
    {
        loopInfoDefaultsWithSignatureOnLoad = loopInfoDefaultsOnLoad.createCopy();
        WaveAudioClip::fillTimeSignature (loopInfoDefaultsWithSignatureOnLoad, *tempoSequence, *start);
        signatureOfLoopInfoDefaultsOnLoad = signature;
    }

    return loopInfoDefaultsWithSignatureOnLoad;
}

bool Edit::wasClipTrackTreeSortedOnLoad (const juce::ValueTree& trackState) const
{
    return isLoadInProgress && clipTrackTreesSortedOnLoad.contains (trackState);
}

juce::String Edit::getName() const
{
    if (itemID.getProjectID() != 0)
        if (auto* pm = ProjectManager::getInstance())
            if (auto item = pm->getProjectItem (itemID))
                return item->getName();

    return editFile.getFileNameWithoutExtension();
}

juce::String Edit::getSelectableDescription()
{
    return TRANS("Edit") + " - \"" + getName() + "\"";
}

void Edit::timerCallback()
{
    CRASH_TRACER;

    // Requests made while a job still loads the edit wait for it: the timer keeps firing.
    if (loadContext != nullptr)
        return;

    if (restartPending && (role & roleNotLiveEdit) == 0)
    {
        restartPending = false;
        relinkControllerMappings();
        ++numPlaybackRebuilds;

        if (transportHooks.rebuildGraph)
        {
            transportHooks.rebuildGraph();
        }
        else
        {
            // While recording the transport rebuilds the context itself once it stops.
            const bool recording = transportHooks.isRecording && transportHooks.isRecording();

            if (! recording && transportHooks.ensureContextAllocated)
                transportHooks.ensureContextAllocated (true);
        }
    }

    stopTimer();
}

void Edit::restartPlayback()
{
    restartPending = true;

    if (! isTimerRunning()
         && juce::MessageManager::getInstanceWithoutCreating() != nullptr
         && juce::MessageManager::getInstance()->isThisTheMessageThread())
        startTimer (1);
}

//==============================================================================
EditElement* Edit::findEditElementForID (ProjectItemID id) const
{
    if (id.isInvalid())
        return nullptr;

    return elementRegistry.find (id);
}

ProjectItemID Edit::createNewItemID() const
{
    ProjectItemID id;

    do
    {
        id = ProjectItemID::createNewID (getProjectID());
    }
    while (id.isInvalid() || findEditElementForID (id) != nullptr);

    return id;
}

//==============================================================================
Track* Edit::createTrack (const juce::ValueTree& v)
{
    CRASH_TRACER;
    const int projectID = getProjectID();
    Track* t = nullptr;

    if (v.hasType (ModelIds::TRACK))
    {
        t = new AudioTrack (*this, v, projectID);
    }
    else if (v.hasType (ModelIds::MARKERTRACK))
    {
        const int trackType = v.getProperty (ModelIds::trackType);
        t = new MarkerTrack (*this, v, (trackType == 1 || trackType == 2) ? trackType : 0, projectID);
    }
    else if (v.hasType (ModelIds::FOLDERTRACK))
    {
        t = new FolderTrack (*this, v, projectID);
    }
    else if (v.hasType (ModelIds::AUTOMATIONTRACK))
    {
        t = new AutomationTrack (*this, v, projectID);
    }
    else if (v.hasType (ModelIds::TEMPOTRACK))
    {
        t = new TempoTrack (*this, v, projectID);
    }

    if (t != nullptr)
    {
        t->incReferenceCount();
        t->initialise();
    }

    return t;
}

//==============================================================================
bool Edit::visitAllTracks (const std::function<bool (Track&)>& visitor, bool recursive) const
{
    return TrackList::visitAllTracks (trackList.get(), visitor, recursive);
}

Track* Edit::findTrackForPredicate (const std::function<bool (Track&)>& predicate) const
{
    Track* result = nullptr;

    visitAllTracks ([&] (Track& t)
                    {
                        if (predicate (t))
                        {
                            result = &t;
                            return false;
                        }

                        return true;
                    }, true);

    return result;
}

Track* Edit::findTrackForID (ProjectItemID id) const
{
    return findTrackForPredicate ([id] (Track& t) { return t.itemID == id; });
}

Track* Edit::findTrackForState (const juce::ValueTree& v) const
{
    return findTrackForPredicate ([&v] (Track& t) { return t.state == v; });
}

bool Edit::containsTrack (const Track* track) const
{
    return findTrackForPredicate ([track] (Track& t) { return &t == track; }) != nullptr;
}

int Edit::getTotalNumTracks() const
{
    int n = 0;
    visitAllTracks ([&n] (Track&) { ++n; return true; }, true);
    return n;
}

void Edit::findAllTracks (juce::Array<Track*>& result, bool recursive) const
{
    visitAllTracks ([&result] (Track& t) { result.add (&t); return true; }, recursive);
}

juce::Array<Track*> Edit::getAllTracks (bool recursive) const
{
    juce::Array<Track*> result;
    findAllTracks (result, recursive);
    return result;
}

bool Edit::areAnyTracksMuted() const
{
    return findTrackForPredicate ([] (Track& t) { return t.isMuted (true); }) != nullptr;
}

bool Edit::areAnyTracksSolo() const
{
    return findTrackForPredicate ([] (Track& t) { return t.isSolo (true); }) != nullptr;
}

bool Edit::areAnyTracksSoloIsolate() const
{
    return findTrackForPredicate ([] (Track& t) { return t.isSoloIsolate (true); }) != nullptr;
}

TempoTrack* Edit::getTempoTrack() const
{
    return dynamic_cast<TempoTrack*> (findTrackForPredicate ([] (Track& t) { return t.type == Track::tempoTrack; }));
}

MarkerTrack* Edit::getMarkerTrack (int markerTrackType) const
{
    return dynamic_cast<MarkerTrack*> (findTrackForPredicate ([markerTrackType] (Track& t) { return t.type == markerTrackType; }));
}

void Edit::sanityCheckTrackNames()
{
    visitAllTracks ([] (Track& t) { t.checkDefaultName(); return true; }, true);
}

//==============================================================================
void Edit::updateMuteSoloStatuses()
{
    const bool anySolo = areAnyTracksSolo();
    visitAllTracks ([anySolo] (Track& t) { t.audible = t.shouldBeAudible (anySolo); return true; }, true);

    if (auto* surfaces = ExternalControllerManager::getInstanceIfExists())
        if (surfaces->isFollowing (*this))
            surfaces->updateMuteSoloLights (false);
}

namespace
{
    /** A recording does not go on across a change of the track list: it is finished and kept. */
    void stopRecordingBeforeTrackChange (Edit& edit)
    {
        if (auto* t = edit.getTransport())
            if (t->recording)
                t->stop (false, false, true, false);
    }
}

void Edit::updateTrackStatuses()
{
    CRASH_TRACER;
    stopRecordingBeforeTrackChange (*this);
    sanityCheckTrackNames();
    updateMuteSoloStatuses();

    // The views of this edit's selections refresh themselves; those of other edits and
    // screens show nothing that changed. No view shows the objects of an edit that is
    // not the user's, and a panel that makes such an edit (the warp editor's private
    // one, a media preview's player) would rebuild itself without end, or lose what it
    // shows.
    if ((role & (roleNotLiveEdit | rolePrivatePreview)) == 0)
        SelectionManager::refreshPropertyPanelsOf (*this);
}

void Edit::scheduleTrackStatusUpdate()
{
    if (isLoadInProgress || trackStatusUpdater == nullptr)
        return;

    trackStatusUpdater->triggerAsyncUpdate();
}

void Edit::ensureNumberOfAudioTracks (int minimum)
{
    CRASH_TRACER;

    while (getTracksOfType<AudioTrack>().size() < minimum)
    {
        stopRecordingBeforeTrackChange (*this);

        auto topLevel = getAllTracks (false);
        auto preceding = topLevel.isEmpty() ? ProjectItemID() : topLevel.getLast()->itemID;

        // An insertion refused at the track limit ends the attempt.
        if (insertNewAudioTrack ({ {}, preceding }, nullptr) == nullptr)
            break;
    }
}

void Edit::ensureMarkerTrack (int markerTrackType)
{
    if (getMarkerTrack (markerTrackType) != nullptr)
        return;

    juce::ValueTree markerTrack (ModelIds::MARKERTRACK);
    markerTrack.setProperty (ModelIds::name, TRANS("Marker"), nullptr);
    markerTrack.setProperty (ModelIds::trackType, markerTrackType, nullptr);
    state.addChild (markerTrack, 0, &undoManager);
}

//==============================================================================
Track* Edit::insertTrack (TrackPlacement placement, const juce::ValueTree& v, SelectionManager* sm)
{
    CRASH_TRACER;

    if (getTotalNumTracks() >= maxNumTracks)
        return nullptr;

    auto parent = state;

    if (placement.parentTrackID.isValid())
        if (auto* parentTrack = findTrackForID (placement.parentTrackID))
            parent = parentTrack->state;

    int precedingIndex = -1;
    const auto precedingText = placement.precedingTrackID.toString();

    for (int i = 0; i < parent.getNumChildren(); ++i)
        if (parent.getChild (i).getProperty (ModelIds::mediaId).toString() == precedingText)
        {
            precedingIndex = i;
            break;
        }

    if (! parent.isValid())
        parent = state;

    auto tree = v;
    parent.addChild (tree, precedingIndex + 1, &undoManager);

    auto* track = findTrackForState (tree);

    if (sm != nullptr && track != nullptr)
    {
        sm->select (track, true);
        sm->scrollToShowSelection();
    }

    return track;
}

Track* Edit::insertNewTrackOfType (TrackPlacement placement, const juce::String& typeName, SelectionManager* sm)
{
    return insertTrack (placement, juce::ValueTree (juce::Identifier (typeName)), sm);
}

AudioTrack* Edit::insertNewAudioTrack (TrackPlacement placement, SelectionManager* sm)
{
    auto* t = dynamic_cast<AudioTrack*> (insertNewTrackOfType (placement, ModelIds::TRACK.toString(), sm));

    if (t != nullptr && t->getFilterList() != nullptr)
        t->getFilterList()->addDefaultFilters (false);

    return t;
}

FolderTrack* Edit::insertNewFolderTrack (TrackPlacement placement, SelectionManager* sm, bool asSubmix)
{
    auto* t = dynamic_cast<FolderTrack*> (insertNewTrackOfType (placement, ModelIds::FOLDERTRACK.toString(), sm));

    if (t != nullptr && t->getFilterList() != nullptr)
        t->getFilterList()->addDefaultFilters (! asSubmix);

    return t;
}

AutomationTrack* Edit::insertNewAutomationTrack (TrackPlacement placement, SelectionManager* sm)
{
    return dynamic_cast<AutomationTrack*> (insertNewTrackOfType (placement, ModelIds::AUTOMATIONTRACK.toString(), sm));
}

AudioTrack* Edit::findOrAppendAudioTrack (int position)
{
    auto all = getAllTracks (true);

    for (int i = juce::jmax (0, position); i < all.size(); ++i)
        if (auto* at = dynamic_cast<AudioTrack*> (all.getUnchecked (i)))
            return at;

    // Appended after the last top-level track, so that it never lands first inside a folder.
    auto topLevel = getAllTracks (false);
    return insertNewAudioTrack ({ {}, topLevel.isEmpty() ? ProjectItemID() : topLevel.getLast()->itemID }, nullptr);
}

//==============================================================================
double Edit::getLength()
{
    if (cachedLength < 0.0)
    {
        cachedLength = 0.0;

        for (auto* t : getTracksOfType<ClipTrack>())
            cachedLength = juce::jmax (cachedLength, t->getLatestClipEnd());
    }

    return cachedLength;
}

//==============================================================================
Edit::VolumeAndPan Edit::convertOldStereoGains (float left, float right)
{
    auto positionToGain = [] (double p) { return p > 0.0 ? std::pow (10.0, std::log (p) + 0.3) : 0.0; };

    const double leftGain = positionToGain (left), rightGain = positionToGain (right);
    const double average = (leftGain + rightGain) * 0.5;

    // Both sides silent: no balance can be derived, so the pan stays centred.
    if (! (average > 0.0))
        return { 0.0f, 0.0f };

    return { (float) std::exp (std::log10 (average) - 0.3),
             (float) ((rightGain - average) / average) };
}

juce::ValueTree& copyValueTree (juce::ValueTree& dest, const juce::ValueTree& source, juce::UndoManager* um)
{
    if (dest.getParent().isValid())
    {
        dest.copyPropertiesFrom (source, um);

        for (int i = dest.getNumChildren(); --i >= 0;)
            dest.removeChild (i, um);

        for (const auto& child : source)
            dest.appendChild (child.createCopy(), um);
    }
    else
    {
        dest = source.createCopy();
    }

    return dest;
}

//==============================================================================
static std::mutex editDeleterMutex;
static Edit::EditDeleter* editDeleterInstance = nullptr;
static bool editDeleterCreated = false, editDeleterBeingCreated = false;

Edit::EditDeleter* Edit::EditDeleter::getInstance()
{
    std::lock_guard<std::mutex> sl (editDeleterMutex);

    if (editDeleterInstance == nullptr && ! editDeleterCreated && ! editDeleterBeingCreated)
    {
        editDeleterBeingCreated = true;
        editDeleterInstance = new EditDeleter();
        editDeleterBeingCreated = false;
        editDeleterCreated = true;
    }

    return editDeleterInstance;
}

Edit::EditDeleter::~EditDeleter()
{
    {
        std::lock_guard<std::mutex> sl (editDeleterMutex);

        if (editDeleterInstance == this)
            editDeleterInstance = nullptr;
    }

    cancelPendingUpdate();
    const juce::ScopedLock sl (lock);

    while (! edits.isEmpty())
        edits.removeLast();
}

void Edit::EditDeleter::deleteEdit (std::unique_ptr<Edit> e)
{
    if (e == nullptr)
        return;

    {
        const juce::ScopedLock sl (lock);
        edits.add (e.release());
    }

    triggerAsyncUpdate();
}

int Edit::EditDeleter::getNumPending() const
{
    const juce::ScopedLock sl (lock);
    return edits.size();
}

void Edit::EditDeleter::handleAsyncUpdate()
{
    CRASH_TRACER;
    const juce::ScopedLock sl (lock);

    while (! edits.isEmpty())
        edits.removeLast();

    edits.clear();
}

} // namespace quorvelle_engine
