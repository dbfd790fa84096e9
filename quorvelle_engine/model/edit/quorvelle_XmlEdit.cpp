/*
 * Keeps one shared record per edit file, with a summary of its tracks, tempo, marks, markers and
 * clip sources that can be read without loading the edit. A request goes through findOrAddRecord,
 * which looks in the shared manager's list and otherwise makes a record and fills it under the
 * manager's lock. The summary is read by one template from either a parsed XML document or a
 * ValueTree, through two small node types that must answer alike. The document itself may be held
 * as text and is parsed when getXml first needs it. Records take themselves off the list when
 * destroyed, and do so without bringing a manager back to life.
 */
#include "quorvelle_XmlEdit.h"
#include "quorvelle_EditLoadLimits.h"
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

namespace
{
    // Guards the instance pointer below. It is a different lock from the manager's own, which
    // guards the list of files, and getInstance has released it by the time findOrAddRecord takes
    // the other.
    std::mutex sharedFileManagerMutex;
    SharedFileManager* sharedFileManagerInstance = nullptr;
    bool sharedFileManagerBeingCreated = false;

    /** The manager when it exists; records destroyed after it never make a new one. */
    SharedFileManager* getExistingManager()
    {
        std::lock_guard<std::mutex> sl (sharedFileManagerMutex);
        return sharedFileManagerInstance;
    }

    /** A document's element as the summary reads it. */
    struct XmlNode
    {
        // Null stands for "no such element". Apart from isValid, the methods use the pointer
        // unchecked, so a result of child must be tested before it is read.
        const juce::XmlElement* element = nullptr;

        bool isValid() const noexcept                              { return element != nullptr; }
        bool hasTag (const juce::Identifier& t) const              { return element->getTagName().equalsIgnoreCase (t.toString()); }
        bool hasExactTag (const juce::Identifier& t) const         { return element->getTagName() == t.toString(); }
        bool has (const juce::Identifier& n) const                 { return element->hasAttribute (n.toString()); }
        juce::String text (const juce::Identifier& n, const juce::String& otherwise = {}) const
                                                                   { return element->getStringAttribute (n, otherwise); }
        double number (const juce::Identifier& n, double otherwise) const   { return element->getDoubleAttribute (n, otherwise); }
        int integer (const juce::Identifier& n) const              { return element->getIntAttribute (n); }
        bool flag (const juce::Identifier& n) const                { return element->getBoolAttribute (n, false); }
        int numChildren() const                                    { return element->getNumChildElements(); }

        /** The first child whose tag is the name in any letter case (as getChildByName). */
        XmlNode child (const juce::Identifier& t) const
        {
            for (auto* e : element->getChildIterator())
                if (e->getTagName().equalsIgnoreCase (t.toString()))
                    return { e };

            return {};
        }

        template <typename Function>
        void forEachChild (Function&& f) const
        {
            for (auto* e : element->getChildIterator())
                f (XmlNode { e });
        }
    };

    /** A tree read from a document's text, read as XmlNode reads the elements the
        framework's parser makes of that text: the same names in any letter case, the
        same conversions of each value's text.
    */
    struct TreeNode
    {
        // Any method added here needs a twin in XmlNode with the same result, since readSummary
        // and readTracks are compiled for both types.
        juce::ValueTree tree;

        bool isValid() const noexcept                              { return tree.isValid(); }
        bool hasTag (const juce::Identifier& t) const              { return tree.getType().toString().equalsIgnoreCase (t.toString()); }
        bool hasExactTag (const juce::Identifier& t) const         { return tree.hasType (t); }
        bool has (const juce::Identifier& n) const                 { return tree.hasProperty (n); }

        juce::String text (const juce::Identifier& n, const juce::String& otherwise = {}) const
        {
            if (auto* v = tree.getPropertyPointer (n))
                return v->toString();

            return otherwise;
        }

        double number (const juce::Identifier& n, double otherwise) const
        {
            // An absent property gives the fallback, but one that is present and holds no number
            // reads as 0, as with an XML attribute.
            return has (n) ? text (n).getDoubleValue() : otherwise;
        }

        // An absent property reads as empty text and so as 0, which is also what getIntAttribute
        // gives by default.
        int integer (const juce::Identifier& n) const              { return text (n).getIntValue(); }

        bool flag (const juce::Identifier& n) const
        {
            // What juce::XmlElement::getBoolAttribute makes of a text.
            const auto value = text (n);
            // Leading white space is skipped and one character decides: " yes" and "1" are true,
            // while "0", "on" and empty text are false.
            const auto first = *(value.getCharPointer().findEndOfWhitespace());
            return first == '1' || first == 't' || first == 'y' || first == 'T' || first == 'Y';
        }

        int numChildren() const                                    { return tree.getNumChildren(); }

        TreeNode child (const juce::Identifier& t) const
        {
            for (const auto& c : tree)
                if (c.getType().toString().equalsIgnoreCase (t.toString()))
                    return { c };

            return {};
        }

        template <typename Function>
        void forEachChild (Function&& f) const
        {
            for (const auto& c : tree)
                f (TreeNode { c });
        }
    };
}

//==============================================================================
SharedFileManager* SharedFileManager::getInstance()
{
    // Held through the construction, so two threads asking at the same moment cannot each make a
    // manager.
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

    // Withdraws the pointer only if it is this object's. From then on getExistingManager returns
    // null and records that outlive the manager skip their removal.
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

    // Walking backwards keeps the remaining indexes valid after a removal. A file that is no
    // longer listed is simply not found, which the two destructors of an XmlEdit rely on.
    for (int i = sharedFiles.size(); --i >= 0;)
        if (sharedFiles.getUnchecked (i) == f)
            sharedFiles.remove (i);

    sharedFiles.minimiseStorageOverheads();
}

SharedFileManager::SharedFile* SharedFileManager::findSharedFile (const juce::File& file) const
{
    // This lock may already be held by the calling thread, as in findOrAddRecord; a
    // juce::CriticalSection can be entered again by its owner.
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
    // Null is ignored and a listener added twice is still called once, so a single removeListener
    // is enough.
    if (l != nullptr)
        listeners.addIfNotAlreadyThere (l);
}

void SharedFileManager::SharedFile::removeListener (Listener* l)
{
    listeners.removeFirstMatchingValue (l);
}

void SharedFileManager::SharedFile::callListeners()
{
    // Counting down lets a listener remove itself during its callback without another being
    // skipped. If several go at once, an index past the end yields null and is passed over.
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
    // The base destructor does this as well, but by then the XmlEdit part is gone. Leaving the
    // list here means a search no longer meets the record while its members are being destroyed.
    if (auto* m = getExistingManager())
        m->removeSharedFile (this);
}

// Returns the listed record of a file or makes one. The fill function runs for a new record only,
// so whatever a caller passes in for filling is left untouched when the record already exists. An
// empty file name or a missing manager gives null.
template <typename FillNewRecord>
XmlEdit::Ptr XmlEdit::findOrAddRecord (const juce::File& editFile, FillNewRecord&& fillNewRecord)
{
    if (editFile == juce::File())
        return {};

    auto* manager = SharedFileManager::getInstance();

    if (manager == nullptr)
        return {};

    // The lock is held until a new record is filled: no one finds it half made.
    const juce::ScopedLock sl (manager->lock);

    if (auto* existing = dynamic_cast<XmlEdit*> (manager->findSharedFile (editFile)))
        return existing;

    // The Ptr takes its reference before the record is listed, because findSharedFile passes over
    // records whose count is 0. The list itself does not keep a record alive: when the last Ptr
    // goes, the destructor removes the entry.
    Ptr record (new XmlEdit (editFile));
    manager->addSharedFile (record.get());
    fillNewRecord (*record);
    return record;
}

XmlEdit::Ptr XmlEdit::getFor (const juce::File& editFile, double storedLength,
                              std::unique_ptr<juce::XmlElement>* documentAsRead)
{
    CRASH_TRACER;

    return findOrAddRecord (editFile, [&] (XmlEdit& record)
    {
        // A document the caller has already read is taken over, which leaves the caller's pointer
        // null; otherwise the file is parsed here. If neither yields an EDIT element, the record
        // is still listed, with an empty summary and no document.
        auto parsed = documentAsRead != nullptr && *documentAsRead != nullptr ? std::move (*documentAsRead)
                                                                              : SafeXmlParser::parseFile (editFile).xml;

        if (parsed != nullptr && parsed->getTagName().equalsIgnoreCase (ModelIds::EDIT.toString()))
        {
            // The summary describes what an edit loaded from the file would hold.
            EditLoadLimits::apply (*parsed);
            record.xml = std::move (parsed);
            // Must precede updateInfoFromXml, which copies the length into lengthAtRefresh.
            record.length = storedLength;
            record.updateInfoFromXml();
        }
    });
}

XmlEdit::Ptr XmlEdit::getForTreeAsRead (const juce::File& editFile, const juce::ValueTree& treeAsRead,
                                        juce::String& textAsRead)
{
    CRASH_TRACER;

    return findOrAddRecord (editFile, [&] (XmlEdit& record)
    {
        if (treeAsRead.isValid() && treeAsRead.getType().toString().equalsIgnoreCase (ModelIds::EDIT.toString()))
        {
            // The text is kept unparsed, since the summary comes from the tree. The caller's
            // string is emptied explicitly because a moved-from string has no promised content; it
            // keeps its text if a record already existed or the tree is no EDIT.
            record.xmlText = std::move (textAsRead);
            textAsRead = {};
            record.readSummary (TreeNode { treeAsRead });
        }
    });
}

// Document and text replace each other: setting one drops the other, so getXml cannot return an
// outdated form. The summary is not touched here and describes the previous document until
// updateInfoFromXml runs.
void XmlEdit::setXml (std::unique_ptr<juce::XmlElement> newXml, double newLength)
{
    const juce::ScopedLock sl (documentLock);
    xml = std::move (newXml);
    xmlText = {};
    length = newLength;
}

void XmlEdit::setXmlText (juce::String documentText, double newLength)
{
    const juce::ScopedLock sl (documentLock);
    xml.reset();
    xmlText = std::move (documentText);
    length = newLength;
}

// The pointer belongs to the record and is valid until setXml or setXmlText replaces the document.
// Null means there is no document, or that its text could not be parsed.
const juce::XmlElement* XmlEdit::getXml() const
{
    const juce::ScopedLock sl (documentLock);

    // The text was read into a tree with the elements the framework's parser makes of
    // it, and cut to the edit's limits as it was read: parsed and cut, it is that
    // document.
    if (xml == nullptr && xmlText.isNotEmpty())
    {
        xml = SafeXmlParser::parseText (xmlText).xml;
        // Dropped even when parsing fails, so text that cannot be read is not parsed again at each
        // call.
        xmlText = {};

        if (xml != nullptr)
            EditLoadLimits::apply (*xml);
    }

    return xml.get();
}

void XmlEdit::clearCachedInfo()
{
    // The mute and solo flags are set or cleared bit by bit by the next reading.
    numTracks = numAudioTracks = 0;
    trackNames.clear();
    // Has to be emptied, because readTracks sets bits here and never clears one, and
    // numAudioTracks is the number of bits set. Mute and solo bits at numTracks and above may be
    // left from an earlier reading and mean nothing.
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
    // Going through getXml means that a document held as text is parsed here.
    readSummary (XmlNode { getXml() });
}

// Reads the whole summary in one pass over the document. An invalid root or a record without a
// file leaves the cleared values in place.
template <typename Node>
void XmlEdit::readSummary (const Node& root)
{
    clearCachedInfo();
    // Comes after clearCachedInfo, which sets this field to 0.
    lengthAtRefresh = length;

    if (! root.isValid() || file == juce::File())
        return;

    auto stamp = root.text (ModelIds::lastSignificantChange);

    // The stored stamp is hexadecimal text. Without one, the file's modification time is cut to
    // whole seconds, still in milliseconds: 1234567 becomes 1234000. A file that does not exist
    // gives 0.
    if (stamp.isNotEmpty())
        lastSignificantChange = stamp.getHexValue64();
    else
        lastSignificantChange = file.existsAsFile() ? (file.getLastModificationTime().toMilliseconds() / 1000) * 1000 : 0;

    if (auto viewState = root.child (ModelIds::VIEWSTATE); viewState.isValid())
    {
        markIn = viewState.number (ModelIds::markIn, 0.0);
        markOut = viewState.number (ModelIds::markOut, 0.0);
        // Marks at the same place count as none: 2.0 and 2.0 leave marksSet false, while 8.0 and
        // 4.0 set it, as the order is not examined.
        marksSet = markOut != markIn;
    }

    if (auto tempoSequence = root.child (ModelIds::TEMPOSEQUENCE); tempoSequence.isValid())
    {
        // The first TEMPO entry alone supplies the tempo, so changes later in the edit do not show
        // in the summary. The time signature and the pitch below are taken the same way.
        if (auto t = tempoSequence.child (ModelIds::TEMPO); t.isValid())
            tempo = t.number (ModelIds::bpm, 0.0);

        if (auto ts = tempoSequence.child (ModelIds::TIMESIG); ts.isValid())
        {
            timeSigNumerator = ts.integer (ModelIds::numerator);
            timeSigDenominator = ts.integer (ModelIds::denominator);
        }
    }

    if (auto pitchSequence = root.child (ModelIds::PITCHSEQUENCE); pitchSequence.isValid())
        if (auto p = pitchSequence.child (ModelIds::PITCH); p.isValid())
            pitch = p.integer (ModelIds::pitch);

    trackNames.ensureStorageAllocated (root.numChildren());
    // Shared by every level of the recursion, so unnamed tracks are numbered through the whole
    // edit and not anew in each folder.
    int trackCounter = 1;
    readTracks (root, trackCounter);
    numAudioTracks = audioTrackFlags.countNumberOfSetBits();
}

// Lists tracks depth first, each parent before the tracks inside it. For a folder holding audio
// track A, followed by audio track B, the indexes are 0, 1 and 2, and the same index serves the
// names, the ids and the flag sets.
template <typename Node>
void XmlEdit::readTracks (const Node& parent, int& trackCounter)
{
    parent.forEachChild ([this, &trackCounter] (const Node& e)
    {
        // A clip is none of the kinds of track in any letter case: the clips of a crowded
        // track are passed over without comparing their tag with each kind's.
        if (e.hasExactTag (ModelIds::CLIP))
            return;

        const bool isAudioTrack = e.hasTag (ModelIds::TRACK);
        const bool isMarkerTrack = e.hasTag (ModelIds::MARKERTRACK);

        if (! (isAudioTrack || isMarkerTrack || e.hasTag (ModelIds::FOLDERTRACK) || e.hasTag (ModelIds::TEMPOTRACK)))
            return;

        const int i = numTracks;
        auto name = e.text (ModelIds::name);
        trackIDs.add (ProjectItemID::fromString (e.text (ModelIds::mediaId)));
        // Written whether true or false, which is what replaces a bit left by the previous
        // reading.
        muteFlags.setBit (i, e.flag (ModelIds::mute));
        soloFlags.setBit (i, e.flag (ModelIds::solo));
        soloIsolateFlags.setBit (i, e.flag (ModelIds::soloIsolate));

        // An unnamed folder or tempo track keeps its empty name. Named audio tracks count too:
        // after one called "Drums", an unnamed audio track becomes "Track 2". A marker track uses
        // the current number without advancing it.
        if ((isAudioTrack || isMarkerTrack) && name.isEmpty())
            name = TRANS("Track") + " " + juce::String (trackCounter);

        if (isAudioTrack)
        {
            audioTrackFlags.setBit (i);

            // Both lists in one walk of the clips, each in the clips' order.
            e.forEachChild ([this] (const Node& clip)
            {
                const auto source = clip.text (ModelIds::source);

                // A nested edit that names a source goes into both lists. Nothing removes
                // duplicates, so a source used by three clips appears three times in clipSources.
                if (clip.text (ModelIds::type) == "edit")
                    nestedEdits.add (ProjectItemID::fromString (source));

                if (source.isNotEmpty())
                    clipSources.add (ProjectItemID::fromString (source));
            });

            ++trackCounter;
        }

        if (isMarkerTrack)
        {
            e.forEachChild ([this] (const Node& clip)
            {
                Marker m;
                m.name = clip.text (ModelIds::name, TRANS("unnamed"));

                // A clip without a colour gets the default one rather than whatever a
                // colour parser makes of some other text.
                m.colour = clip.has (ModelIds::colour) ? juce::Colour::fromString (clip.text (ModelIds::colour))
                                                       : getDefaultMarkerColour();
                m.start = clip.number (ModelIds::start, 0.0);
                const auto clipLength = clip.number (ModelIds::length, 0.0);
                m.end = m.start + clipLength;

                // Children without a positive length are left out, which also drops elements
                // inside the track that carry no length.
                if (clipLength > 0.0)
                    markers.add (m);
            });
        }

        trackNames.add (name);
        // Advanced before the recursion, so that the first track inside this one takes the next
        // index and not this one's.
        ++numTracks;
        readTracks (e, trackCounter);
    });
}

} // namespace quorvelle_engine
