#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine
{

//==============================================================================
/** The engine-wide list of shared file records: one record per file, held by counted
    pointers; the manager itself owns none of them. Records leave the list when the last
    holder lets go.
*/
class SharedFileManager  : public juce::DeletedAtShutdown
{
public:
    /** The instance, made on first use. */
    static SharedFileManager* getInstance();
    ~SharedFileManager() override;

    //==============================================================================
    /** One shared file: its path and the listeners that want to hear when it changed. */
    class SharedFile  : public juce::ReferenceCountedObject
    {
    public:
        explicit SharedFile (const juce::File&);
        ~SharedFile() override;

        struct Listener
        {
            virtual ~Listener() = default;
            virtual void sharedFileChanged (SharedFile&) = 0;
        };

        void addListener (Listener*);
        void removeListener (Listener*);

        /** Tells every listener, from the last to the first, that the file changed. */
        void callListeners();

        const juce::File file;
        juce::Array<Listener*> listeners;

        using Ptr = juce::ReferenceCountedObjectPtr<SharedFile>;
    };

    /** Adds a record to the list (under the lock). */
    void addSharedFile (SharedFile*);

    /** Removes every entry equal to the record, from the last, and gives back the list's
        unused storage.
    */
    void removeSharedFile (SharedFile*);

    /** The live record whose file is the given one (juce::File equality, so letter case
        counts on this platform), or null.
    */
    SharedFile* findSharedFile (const juce::File&) const;

    int getNumSharedFiles() const;

    juce::CriticalSection lock;

private:
    SharedFileManager() = default;
    juce::Array<SharedFile*> sharedFiles;
};

//==============================================================================
/** The shared record of an edit file: its parsed XML and a summary read from it, for
    users that need to know about an edit without loading it.
*/
class XmlEdit  : public SharedFileManager::SharedFile
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<XmlEdit>;

    /** The record of the file, found among the live records or made: a new record reads
        the file when it parses as XML with an EDIT root, takes the stored length and
        refreshes its summary; any other file leaves it without XML and with a cleared
        summary. Null for an empty file path.

        A caller that has just parsed the file (an edit loading it) passes that document
        as documentAsRead: a new record then takes it instead of reading the file again,
        and documentAsRead is left empty; with an existing record it is left alone.
    */
    static Ptr getFor (const juce::File& editFile, double storedLength = 0.0,
                       std::unique_ptr<juce::XmlElement>* documentAsRead = nullptr);

    /** The record of the file, for an edit that has just read it into a tree: a new
        record reads its summary from treeAsRead (the tree as read, before anything in it
        changed, whose elements are those the framework's parser makes of the text, cut
        to the edit's limits) and keeps textAsRead, which is parsed into the document (and
        cut the same way) only when the document is first asked for; textAsRead is then
        left empty. A tree whose root is not an EDIT leaves a new record without a document
        and with a cleared summary, as getFor does. An existing record is left alone, and
        so is the text.
    */
    static Ptr getForTreeAsRead (const juce::File& editFile, const juce::ValueTree& treeAsRead,
                                 juce::String& textAsRead);

    ~XmlEdit() override;

    /** Replaces the XML (the record owns it) and the length; the summary follows at the
        next refresh.
    */
    void setXml (std::unique_ptr<juce::XmlElement>, double newLength);

    /** Replaces the XML with the document of an edit file's text (one that needs no
        conversion), parsed and cut to the edit's limits when it is first asked for, and
        the length; the summary follows at the next refresh.
    */
    void setXmlText (juce::String documentText, double newLength);

    /** The document, parsed from the kept text the first time it is asked for; null
        when the record has none.
    */
    const juce::XmlElement* getXml() const;

    void clearCachedInfo();
    void updateInfoFromXml();

    //==============================================================================
    struct Marker
    {
        juce::String name;
        juce::Colour colour;
        double start = 0.0, end = 0.0;
    };

    /** The colour of a marker whose clip stores none. */
    static juce::Colour getDefaultMarkerColour()    { return juce::Colour (0xffe0c040); }

    double length = 0.0;
    juce::int64 lastSignificantChange = 0;
    int numTracks = 0, numAudioTracks = 0;
    juce::StringArray trackNames;
    juce::BigInteger audioTrackFlags, muteFlags, soloFlags, soloIsolateFlags;
    juce::Array<ProjectItemID> trackIDs, nestedEdits, clipSources;
    double lengthAtRefresh = 0.0;
    double markIn = 0.0, markOut = 0.0;
    bool marksSet = false;
    double tempo = 0.0;
    int timeSigNumerator = 4, timeSigDenominator = 4;
    int pitch = 60;
    juce::Array<Marker> markers;

private:
    // The record of the file, made and filled under the manager's lock when there is none.
    template <typename FillNewRecord>
    static Ptr findOrAddRecord (const juce::File&, FillNewRecord&&);

    explicit XmlEdit (const juce::File&);

    /** Clears the summary and reads it again from the root of a document (its elements,
        or the tree read from its text).
    */
    template <typename Node>
    void readSummary (const Node& root);

    template <typename Node>
    void readTracks (const Node& parent, int& trackCounter);

    mutable juce::CriticalSection documentLock;
    mutable std::unique_ptr<juce::XmlElement> xml;

    // A document nobody has asked for yet is kept as the text it was read from: an edit
    // that loads its file from a tree makes no element tree for its record.
    mutable juce::String xmlText;
};

} // namespace quorvelle_engine
