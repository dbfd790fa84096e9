#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>
#include <quorvelle_engine/project/quorvelle_ProjectFileFormat.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

namespace quorvelle_engine
{

class Project;

//==============================================================================
/** One media item of a project: an edit, an audio file, a MIDI file or a video.

    Its record in the project file holds its name, type, description text (the
    description followed by the item's named properties), the stored path of its file
    (relative to the project folder when the file lies inside it) and its length.

    Description text: the description, or the description, "|" and the named properties
    as alternating names and values separated by "|"; a "|" inside a name or value is
    written "[[slash]]". Only non-empty values are stored.

    Every change marks the item's project changed, so the project file is written again
    shortly afterwards. The item finds its project through the ProjectManager by the
    project half of its id; most operations do nothing while that project is not open.

    The text fields are guarded by a small lock of their own, because a project may be
    saved on a worker thread while the message thread changes an item.
*/
class ProjectItem  : public Selectable,
                     public juce::ReferenceCountedObject,
                     private juce::Timer,
                     private juce::AsyncUpdater
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ProjectItem>;

    /** The category, stored as the named property "MediaObjectCategory". */
    enum Category
    {
        none = 0,
        edit = 1,
        recorded = 2,
        exported = 3,
        archived = 4,
        imported = 5,
        rendered = 6,
        frozen = 7,
        video = 8
    };

    /** A new item: sets the fields, then the category property, then marks it changed. */
    ProjectItem (const juce::String& name, const juce::String& type, const juce::String& description,
                 const juce::String& file, int category, ProjectItemID);

    /** An item read from its record in the project file; nothing is marked changed. */
    ProjectItem (ProjectItemID, const ProjectFileFormat::ItemRecord&);

    ~ProjectItem() override;

    //==============================================================================
    ProjectItemID getID() const;
    juce::String getType() const;
    juce::String getName() const;
    juce::String getDescriptionText() const;
    /** The stored path of the item's file. */
    juce::String getFileText() const;
    double getLengthInSeconds() const;

    /** Records the length of the item's media in seconds (the project is not marked
        changed: callers call markChanged when they are done).
    */
    void setLength (double seconds);

    /** A copy of the stored fields, as written to the project file. */
    ProjectFileFormat::ItemRecord getRecord() const;

    bool isEdit() const                                 { return getType() == "edit"; }
    bool isWave() const                                 { return getType() == "wave"; }
    bool isMidi() const                                 { return getType() == "midi"; }
    bool isVideo() const                                { return getType() == "video"; }

    /** The item's project when it is open, else null (a look-up in the ProjectManager). */
    juce::ReferenceCountedObjectPtr<Project> getProject() const;

    //==============================================================================
    juce::String getSelectableDescription() override;
    void selectionStateChanged (bool isNowSelected) override;

    /** Tells the item's listeners, then marks its project changed when it is open. */
    void markChanged();

    //==============================================================================
    /** The description: the description text before its first "|". */
    juce::String getDescription() const;

    /** Sets the description (with every "|" removed), keeping the named properties. */
    void setDescription (const juce::String&);

    /** The value of a named property; empty when absent. */
    juce::String getNamedProperty (const juce::String& name) const;

    /** Sets a named property (an empty value removes it); nothing when the item's project
        is not open or is read-only, or when the value is unchanged.
    */
    void setNamedProperty (const juce::String& name, const juce::String& value);

    /** Takes the other item's name (rename mode 2) and its whole description, named
        properties included: what a copy of an item in another project carries over.
    */
    void copyNameAndDescriptionFrom (const ProjectItem&);

    /** The named properties of a description text, in order. */
    static juce::StringPairArray parseNamedProperties (const juce::String& descriptionText);

    /** The integer of "MediaObjectCategory"; when that is 0 or missing, edit (1) for an
        item of type "edit", else none (0).
    */
    int getCategory() const;

    /** The marked points of the media: "marks" split into numbers. */
    juce::Array<double> getMarkedPoints() const;

    //==============================================================================
    /** Renames the item (its first 256 characters) and, when the rename mode asks for it,
        its file, which happens a moment later on the message thread: 1 renames the file,
        2 does not, any other value follows the user setting "renameMode" (0 always,
        1 (the default) only files inside the project folder, other values never).
    */
    void setName (const juce::String& newName, int renameMode);

    /** The file a deferred rename will move the item's file to; empty when none waits. */
    juce::File getPendingFile() const;

    //==============================================================================
    /** The item's media file: the cached file when known, else the stored path resolved
        in the project folder and, when that is missing and an audio format writes files
        of that name, the same path with "flac" and then "ogg". Empty when not found.
    */
    juce::File getSourceFile();

    /** Stores the file (relative to the project folder when it lies inside it), forgets
        the cached file and marks the item and its project changed. Nothing when the
        item's project is not open.
    */
    void setSourceFile (const juce::File&);

    /** The file a stored path names: relative paths are resolved against the project
        folder (a path with backslashes is tried with "/" when the first try does not
        exist). Empty when the item's project is not open.
    */
    juce::File getRelativeFile (const juce::String& storedPath) const;

    /** The file name of the stored path; empty when the project is not open. */
    juce::String getSourceFileName() const;

    /** The "name" of the item's project; empty when it is not open. */
    juce::String getProjectName() const;

    /** "previews/preview_<id>.ogg" in the engine's temporary folder; empty when the
        item's project is not open.
    */
    juce::File getPreviewFile() const;

    /** Whether the item stands for this file (paths compared ignoring case); does not
        resolve the stored path unless its file name matches.
    */
    bool refersToFile (const juce::File&);

    /** Refreshes the length from the media ("wave" and "midi" items) and marks the item
        changed when it differs by more than 1 ms.
    */
    void getLength();

    /** Whether the program may trash or rename this file for the item: true only for a
        file inside the project folder, or one that the stored path names by its full
        path. A relative path that climbs out of the project folder never qualifies, so
        a project file cannot steer these operations at other files.
    */
    bool mayModifyFile (const juce::File&) const;

    /** Stops every transport, releases the file from the audio caches and moves it to the
        Trash; nothing when the file is missing or may not be modified. False, after a
        warning that names the file, when the file could not be moved to the Trash.
    */
    bool deleteSourceFile();

    /** Makes sure the item's file is in the current edit format (".quorvelleedit"), asking
        the user what to do when a converted copy exists already. True when the item may be
        opened as an edit.
    */
    bool convertEditFileToCurrentFormat();

    //==============================================================================
    /** Calls into the application that these operations need. Any of them may be empty
        (then the step is skipped); the application sets them at start-up.
    */
    struct Callouts
    {
        /** Stops the transports of every open edit (playback and recording). */
        std::function<void()> stopAllTransports;
        /** Tells every open edit that a source file may have changed. */
        std::function<void()> sendSourceFileUpdateToAllEdits;
        /** Refreshes the captions of every main window's tabs. */
        std::function<void()> refreshTabCaptions;
        /** A warning box shown without waiting (title, message). */
        std::function<void (const juce::String&, const juce::String&)> showWarning;
    };

    static Callouts& getCallouts();

    /** Runs the deferred rename now, as the item's timer would. */
    void performPendingRename()                         { timerCallback(); }

private:
    void timerCallback() override;
    void handleAsyncUpdate() override;

    juce::File getProjectFolder() const;
    void setDescriptionText (const juce::String&);

    friend class Project;
    /** Gives the item the project half of a project that took a new id. */
    void setProjectId (int newProjectId);

    ProjectItemID itemID;

    mutable juce::CriticalSection fieldLock;
    juce::String type, name, descriptionText, file;
    double length = 0.0;
    juce::File cachedSourceFile, pendingFile;

    JUCE_DECLARE_NON_COPYABLE (ProjectItem)
};

} // namespace quorvelle_engine
