#include "quorvelle_XmlEdit.h"
#include "quorvelle_EditLoadLimits.h"
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

namespace
{
    std::mutex sharedFileManagerMutex;
    SharedFileManager* sharedFileManagerInstance = nullptr;
    bool sharedFileManagerBeingCreated = false;

    /** The manager when it exists; records destroyed after it never make a new one. */
    SharedFileManager* getExistingManager()
    {
        std::lock_guard<std::mutex> sl (sharedFileManagerMutex);
        return sharedFileManagerInstance;
    }

    const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::Identifier& tag)
    {
        for (auto* e : parent.getChildIterator())
            if (e->getTagName().equalsIgnoreCase (tag.toString()))
                return e;

        return nullptr;
    }
}

//==============================================================================
SharedFileManager* SharedFileManager::getInstance()
{
    std::lock_guard<std::mutex> sl (sharedFileManagerMutex);

    if (sharedFileManagerInstance == nullptr && ! sharedFileManagerBeingCreated)
    {
        sharedFileManagerBeingCreated = true;
        sharedFileManagerInstance = new SharedFileManager();
        sharedFileManagerBeingCreated = false;
    }

    return sharedFileManagerInstance;
}

SharedFileManager::~SharedFileManager()
{
    std::lock_guard<std::mutex> sl (sharedFileManagerMutex);

    if (sharedFileManagerInstance == this)
        sharedFileManagerInstance = nullptr;
}

void SharedFileManager::addSharedFile (SharedFile* f)
{
    const juce::ScopedLock sl (lock);
    sharedFiles.add (f);
}

void SharedFileManager::removeSharedFile (SharedFile* f)
{
    const juce::ScopedLock sl (lock);

    for (int i = sharedFiles.size(); --i >= 0;)
        if (sharedFiles.getUnchecked (i) == f)
            sharedFiles.remove (i);

    sharedFiles.minimiseStorageOverheads();
}

SharedFileManager::SharedFile* SharedFileManager::findSharedFile (const juce::File& file) const
{
    const juce::ScopedLock sl (lock);

    // A record whose count has reached 0 is being destroyed and must not be handed out.
    for (auto* f : sharedFiles)
        if (f->file == file && f->getReferenceCount() > 0)
            return f;

    return nullptr;
}

int SharedFileManager::getNumSharedFiles() const
{
    const juce::ScopedLock sl (lock);
    return sharedFiles.size();
}

//==============================================================================
SharedFileManager::SharedFile::SharedFile (const juce::File& f)  : file (f) {}

SharedFileManager::SharedFile::~SharedFile()
{
    if (auto* m = getExistingManager())
        m->removeSharedFile (this);
}

void SharedFileManager::SharedFile::addListener (Listener* l)
{
    if (l != nullptr)
        listeners.addIfNotAlreadyThere (l);
}

void SharedFileManager::SharedFile::removeListener (Listener* l)
{
    listeners.removeFirstMatchingValue (l);
}

void SharedFileManager::SharedFile::callListeners()
{
    for (int i = listeners.size(); --i >= 0;)
        if (auto* l = listeners[i])
            l->sharedFileChanged (*this);
}

//==============================================================================
XmlEdit::XmlEdit (const juce::File& f)  : SharedFile (f)
{
    clearCachedInfo();
}

XmlEdit::~XmlEdit()
{
    if (auto* m = getExistingManager())
        m->removeSharedFile (this);
}

XmlEdit::Ptr XmlEdit::getFor (const juce::File& editFile, double storedLength,
                              std::unique_ptr<juce::XmlElement>* documentAsRead)
{
    CRASH_TRACER;

    if (editFile == juce::File())
        return {};

    auto* manager = SharedFileManager::getInstance();

    if (manager == nullptr)
        return {};

    const juce::ScopedLock sl (manager->lock);

    if (auto* existing = dynamic_cast<XmlEdit*> (manager->findSharedFile (editFile)))
        return existing;

    Ptr record (new XmlEdit (editFile));
    manager->addSharedFile (record.get());

    auto parsed = documentAsRead != nullptr && *documentAsRead != nullptr ? std::move (*documentAsRead)
                                                                          : SafeXmlParser::parseFile (editFile).xml;

    if (parsed != nullptr)
    {
        if (parsed->getTagName().equalsIgnoreCase (ModelIds::EDIT.toString()))
        {
            // The summary describes what an edit loaded from the file would hold.
            EditLoadLimits::apply (*parsed);
            record->xml = std::move (parsed);
            record->length = storedLength;
            record->updateInfoFromXml();
        }
    }

    return record;
}

void XmlEdit::setXml (std::unique_ptr<juce::XmlElement> newXml, double newLength)
{
    xml = std::move (newXml);
    length = newLength;
}

void XmlEdit::clearCachedInfo()
{
    // The mute and solo flags are set or cleared bit by bit by the next reading.
    numTracks = numAudioTracks = 0;
    trackNames.clear();
    audioTrackFlags.clear();
    trackIDs.clearQuick();
    nestedEdits.clearQuick();
    clipSources.clearQuick();
    lengthAtRefresh = markIn = markOut = tempo = 0.0;
    marksSet = false;
    timeSigNumerator = timeSigDenominator = 4;
    pitch = 60;
    markers.clearQuick();
}

void XmlEdit::updateInfoFromXml()
{
    CRASH_TRACER;
    clearCachedInfo();
    lengthAtRefresh = length;

    if (xml == nullptr || file == juce::File())
        return;

    auto stamp = xml->getStringAttribute (ModelIds::lastSignificantChange);

    if (stamp.isNotEmpty())
        lastSignificantChange = stamp.getHexValue64();
    else
        lastSignificantChange = file.existsAsFile() ? (file.getLastModificationTime().toMilliseconds() / 1000) * 1000 : 0;

    if (auto* viewState = findChildIgnoringCase (*xml, ModelIds::VIEWSTATE))
    {
        markIn = viewState->getDoubleAttribute (ModelIds::markIn);
        markOut = viewState->getDoubleAttribute (ModelIds::markOut);
        marksSet = markOut != markIn;
    }

    if (auto* tempoSequence = findChildIgnoringCase (*xml, ModelIds::TEMPOSEQUENCE))
    {
        if (auto* t = tempoSequence->getChildByName (ModelIds::TEMPO))
            tempo = t->getDoubleAttribute (ModelIds::bpm);

        if (auto* ts = tempoSequence->getChildByName (ModelIds::TIMESIG))
        {
            timeSigNumerator = ts->getIntAttribute (ModelIds::numerator);
            timeSigDenominator = ts->getIntAttribute (ModelIds::denominator);
        }
    }

    if (auto* pitchSequence = findChildIgnoringCase (*xml, ModelIds::PITCHSEQUENCE))
        if (auto* p = pitchSequence->getChildByName (ModelIds::PITCH))
            pitch = p->getIntAttribute (ModelIds::pitch);

    trackNames.ensureStorageAllocated (xml->getNumChildElements());
    int trackCounter = 1;
    readTracks (xml->getFirstChildElement(), trackCounter);
    numAudioTracks = audioTrackFlags.countNumberOfSetBits();
}

void XmlEdit::readTracks (const juce::XmlElement* e, int& trackCounter)
{
    for (; e != nullptr; e = e->getNextElement())
    {
        const bool isAudioTrack = e->hasTagName (ModelIds::TRACK.toString());
        const bool isMarkerTrack = e->hasTagName (ModelIds::MARKERTRACK.toString());

        if (! (isAudioTrack || isMarkerTrack
                || e->hasTagName (ModelIds::FOLDERTRACK.toString())
                || e->hasTagName (ModelIds::TEMPOTRACK.toString())))
            continue;

        const int i = numTracks;
        auto name = e->getStringAttribute (ModelIds::name);
        trackIDs.add (ProjectItemID::fromString (e->getStringAttribute (ModelIds::mediaId)));
        muteFlags.setBit (i, e->getBoolAttribute (ModelIds::mute, false));
        soloFlags.setBit (i, e->getBoolAttribute (ModelIds::solo, false));
        soloIsolateFlags.setBit (i, e->getBoolAttribute (ModelIds::soloIsolate, false));

        if ((isAudioTrack || isMarkerTrack) && name.isEmpty())
            name = TRANS("Track") + " " + juce::String (trackCounter);

        if (isAudioTrack)
        {
            audioTrackFlags.setBit (i);

            for (auto* clip : e->getChildIterator())
                if (clip->getStringAttribute (ModelIds::type) == "edit")
                    nestedEdits.add (ProjectItemID::fromString (clip->getStringAttribute (ModelIds::source)));

            for (auto* clip : e->getChildIterator())
            {
                auto source = clip->getStringAttribute (ModelIds::source);

                if (source.isNotEmpty())
                    clipSources.add (ProjectItemID::fromString (source));
            }

            ++trackCounter;
        }

        if (isMarkerTrack)
        {
            for (auto* clip : e->getChildIterator())
            {
                Marker m;
                m.name = clip->getStringAttribute (ModelIds::name, TRANS("unnamed"));

                // A clip without a colour gets the default one rather than whatever a
                // colour parser makes of some other text.
                m.colour = clip->hasAttribute (ModelIds::colour) ? juce::Colour::fromString (clip->getStringAttribute (ModelIds::colour))
                                                                 : getDefaultMarkerColour();
                m.start = clip->getDoubleAttribute (ModelIds::start, 0.0);
                const auto clipLength = clip->getDoubleAttribute (ModelIds::length, 0.0);
                m.end = m.start + clipLength;

                if (clipLength > 0.0)
                    markers.add (m);
            }
        }

        trackNames.add (name);
        ++numTracks;
        readTracks (e->getFirstChildElement(), trackCounter);
    }
}

} // namespace quorvelle_engine
