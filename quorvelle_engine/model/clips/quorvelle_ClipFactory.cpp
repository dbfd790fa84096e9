#include "quorvelle_ClipFactory.h"
#include "quorvelle_MarkerClip.h"
#include "quorvelle_WaveAudioClip.h"
#include "quorvelle_MidiClip.h"
#include "quorvelle_StepClip.h"
#include "quorvelle_EditClip.h"
#include <algorithm>
#include <vector>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditElementTable.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>

namespace quorvelle_engine
{

juce::String checkEditClipSource (Edit& hostEdit, ProjectItemID sourceID)
{
    CRASH_TRACER;
    auto* pm = ProjectManager::getInstance();
    auto item = pm != nullptr && sourceID.isValid() ? pm->getProjectItem (sourceID) : nullptr;

    if (item == nullptr || item->getLengthInSeconds() <= 0.0)
        return {};

    auto* host = hostEdit.getXmlEdit();

    // An edit can't play itself, neither directly nor through the edits it nests.
    if (sourceID == hostEdit.getProjectItemID())
        return TRANS("You can't add an Edit which contains this Edit as a clip to itself");

    juce::String error;

    if (auto shared = EditClip::findXmlEdit (sourceID))
    {
        juce::ReferenceCountedArray<XmlEdit> nested;
        EditClip::getNestedEditObjects (*shared, nested);

        if (host != nullptr && nested.contains (host))
            error = TRANS("You can't add an Edit which contains this Edit as a clip to itself");
    }

    return error;
}

ProjectItemID readOrCreateItemID (Edit& edit, juce::ValueTree& v, const juce::Identifier& property, int projectID)
{
    const auto text = v.getProperty (property).toString();

    if (text.isNotEmpty())
        if (auto id = ProjectItemID::fromString (text); id.isValid())
            return id;

    // Random ids can clash with an element that exists already; that element would
    // then be handed out for this tree, so draw again until the id is free.
    ProjectItemID id;

    do
    {
        id = ProjectItemID::createNewID (projectID);
    }
    while (id.isInvalid() || edit.findEditElementForID (id) != nullptr);

    v.setProperty (property, id.toString(), nullptr);
    return id;
}

namespace
{
    /** The raw ids taken while a loading edit gives its clips ids: one flat array of
        them, found by open addressing, sized once for every id it will hold (a node set
        made an allocation of each id, and a crowded file's clips stored without ids are
        many). Id 0 (the invalid id) marks an empty slot and is never held.
    */
    class TakenIDs
    {
    public:
        explicit TakenIDs (size_t maximumCount)
        {
            size_t size = 16;

            while (size < maximumCount * 2)
                size *= 2;

            slots.assign (size, 0);
            mask = size - 1;
        }

        /** Adds the id; false when it was held already. */
        bool insert (juce::int64 raw) noexcept
        {
            jassert (raw != 0);

            for (auto i = slotFor (raw);; i = (i + 1) & mask)
            {
                if (slots[i] == raw)
                    return false;

                if (slots[i] == 0)
                {
                    slots[i] = raw;
                    return true;
                }
            }
        }

    private:
        size_t slotFor (juce::int64 raw) const noexcept      { return EditElementTable::slotOf (raw, mask); }

        std::vector<juce::int64> slots;
        size_t mask = 0;
    };

    bool holdsClips (const juce::ValueTree& t)
    {
        return t.hasType (ModelIds::TRACK) || t.hasType (ModelIds::MARKERTRACK);
    }

    void collectClipStates (const juce::ValueTree& parent, juce::Array<juce::ValueTree>& clips,
                            std::vector<juce::int64>& idsInUse, juce::Array<juce::ValueTree>& clipsWithoutID)
    {
        for (const auto& child : parent)
        {
            if (child.hasType (ModelIds::FOLDERTRACK) || holdsClips (child))
            {
                if (auto id = ProjectItemID::fromProperty (child, ModelIds::mediaId); id.isValid())
                    idsInUse.push_back (id.getRawID());

                if (child.hasType (ModelIds::FOLDERTRACK))
                {
                    collectClipStates (child, clips, idsInUse, clipsWithoutID);
                    continue;
                }

                // Room for every child of a crowded track at once, not grown (and every
                // handle held moved) again and again.
                clips.ensureStorageAllocated (clips.size() + child.getNumChildren());

                for (const auto& clip : child)
                {
                    if (! clip.hasType (ModelIds::CLIP))
                        continue;

                    clips.add (clip);

                    if (auto id = ProjectItemID::fromProperty (clip, ModelIds::mediaId); id.isValid())
                        idsInUse.push_back (id.getRawID());
                    else
                        clipsWithoutID.add (clip);
                }
            }
        }
    }
}

void addClipDefaultsBeforeLoading (Edit& edit, juce::ValueTree& editState, int projectID,
                                   const TempoSequence* timeSignatures)
{
    CRASH_TRACER;
    juce::Array<juce::ValueTree> clips;
    std::vector<juce::int64> idsInUse;
    juce::Array<juce::ValueTree> clipsWithoutID;
    collectClipStates (editState, clips, idsInUse, clipsWithoutID);

    // Only files written by other programs (or damaged ones) hold clips without ids.
    if (! clipsWithoutID.isEmpty())
    {
        // Room for every id at once: a file of many clips without ids would otherwise
        // grow the set again and again.
        TakenIDs taken (idsInUse.size() + (size_t) clipsWithoutID.size());

        for (auto raw : idsInUse)
            taken.insert (raw);

        for (auto& v : clipsWithoutID)
        {
            ProjectItemID id;

            // An id is drawn again when it is invalid, held by another clip of the file
            // or one given in this pass, or by an element that exists already; taking it
            // is what makes it held.
            do
            {
                id = ProjectItemID::createNewID (projectID);
            }
            while (id.isInvalid() || edit.findEditElementForID (id) != nullptr || ! taken.insert (id.getRawID()));

            v.setProperty (ModelIds::mediaId, id.toString(), nullptr);
        }
    }

    std::array<juce::var, 16> defaultColours;
    std::vector<juce::int64> givenSequence;

    for (auto& v : clips)
    {
        const auto type = TrackItem::stringToType (v.getProperty (ModelIds::type).toString());

        // Edit clips can be refused (an edit that nests this one): their trees are left
        // as they are until a clip is made for them.
        if (type != TrackItem::Type::wave && type != TrackItem::Type::midi
             && type != TrackItem::Type::marker && type != TrackItem::Type::step)
            continue;

        if (! v.hasProperty (ModelIds::colour))
        {
            // One text of each kind's colour, shared by its clips.
            auto& colour = defaultColours[(size_t) type];

            if (colour.isVoid())
                colour = juce::VariantConverter<juce::Colour>::toVar (Clip::getDefaultClipColour (type));

            v.setProperty (ModelIds::colour, colour, nullptr);
        }

        if (type == TrackItem::Type::wave)
        {
            const auto signatureStart = WaveAudioClip::getTimeSignatureStart (v);

            if (auto loopInfo = v.getChildWithName (ModelIds::LOOPINFO); ! loopInfo.isValid())
            {
                // A clip reads the edit's tree of defaults until it first writes its own,
                // but one whose start it will put right takes its own now, without a time
                // signature: once made, the clip could no longer tell that it had none.
                if (! signatureStart.has_value())
                    v.appendChild (edit.getWaveClipLoopInfoDefaultsOnLoad (std::nullopt).createCopy(), nullptr);
            }
            else if (signatureStart.has_value() && timeSignatures != nullptr)
            {
                WaveAudioClip::fillTimeSignature (loopInfo, *timeSignatures, *signatureStart);
            }
        }
        else if (type == TrackItem::Type::midi)
        {
            // In the order the clip adds them: its constructor the first two, its
            // initialisation the sequence. A clip with neither of the first two makes
            // them when first needed, in front of a sequence added here.
            const bool makesItsOwn = ! v.getChildWithName (ModelIds::QUANTISATION).isValid()
                                      && ! v.getChildWithName (ModelIds::GROOVE).isValid();

            if (! makesItsOwn)
            {
                v.getOrCreateChildWithName (ModelIds::QUANTISATION, nullptr);
                v.getOrCreateChildWithName (ModelIds::GROOVE, nullptr);
            }

            if (v.getChildWithName (ModelIds::TAKES).getNumChildren() == 0
                 && ! v.getChildWithName (ModelIds::MIDISEQUENCE).isValid())
            {
                v.appendChild (MidiList::createDefaultState(), nullptr);

                if (makesItsOwn)
                    givenSequence.push_back (ProjectItemID::fromProperty (v, ModelIds::mediaId).getRawID());
            }
        }
    }

    std::sort (givenSequence.begin(), givenSequence.end());
    edit.setMidiClipsGivenSequenceOnLoad (std::move (givenSequence));
}

Clip::Ptr createNewClip (const juce::ValueTree& clipState, ClipTrack& targetTrack, int projectID,
                         ProjectItemID storedID)
{
    CRASH_TRACER;
    auto& edit = targetTrack.edit;
    auto v = clipState;
    jassert (! storedID.isValid() || storedID == ProjectItemID::fromProperty (v, ModelIds::mediaId));
    const auto id = storedID.isValid() ? storedID : readOrCreateItemID (edit, v, ModelIds::mediaId, projectID);

    // The clip of this very tree is reused; another tree that only carries its id (a copy
    // put back while the old object is still held) gets a clip of its own.
    Clip::Ptr clip (dynamic_cast<Clip*> (edit.findEditElementForID (id)));

    if (clip != nullptr && clip->state != v)
        clip = nullptr;

    if (clip == nullptr)
    {
        switch (TrackItem::stringToType (v.getProperty (ModelIds::type).toString()))
        {
            case TrackItem::Type::marker:
                clip = new MarkerClip (v, id, targetTrack);
                break;

            case TrackItem::Type::wave:
                clip = new WaveAudioClip (v, id, targetTrack);
                break;

            case TrackItem::Type::midi:
                clip = new MidiClip (v, id, targetTrack);
                break;

            case TrackItem::Type::step:
                clip = new StepClip (v, id, targetTrack);
                break;

            case TrackItem::Type::edit:
            {
                const auto sourceID = ProjectItemID::fromString (v.getProperty (ModelIds::source).toString());
                const auto error = checkEditClipSource (edit, sourceID);

                if (error.isNotEmpty())
                {
                    writeErrorLine ("Edit clip of " + sourceID.toString() + " refused: " + error);

                    // An edit loaded only to render or inspect it reports nothing on screen.
                    if ((edit.getRole() & Edit::roleNotLiveEdit) == 0)
                        showWarningMessageBox (TRANS("Can't Import Edit"), error);

                    return {};
                }

                clip = new EditClip (v, id, sourceID, targetTrack);
                break;
            }

            case TrackItem::Type::pitch:
            case TrackItem::Type::timeSig:
            case TrackItem::Type::collection:
            case TrackItem::Type::video:
            case TrackItem::Type::unknown:
            default:
                return {};
        }
    }

    clip->initialise();
    return clip;
}

} // namespace quorvelle_engine
