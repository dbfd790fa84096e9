/*
 * Implements a project's media item: its stored text fields, the named properties packed into its
 * description text, and the operations on its media file. Text changes are made under fieldLock
 * and then reported through markChanged, which also marks the owning project when the
 * ProjectManager finds it open. Stored paths are resolved against the project folder, and the file
 * found is cached until setSourceFile stores another. A rename changes the name at once but moves
 * the file later, from the timer, through the AudioFileManager and the application's callouts.
 * Code that holds fieldLock must not call getProject, which takes the manager's lock first and
 * fieldLock second.
 */
#include "quorvelle_ProjectItem.h"
#include "quorvelle_Project.h"
#include "quorvelle_ProjectManager.h"
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>

namespace quorvelle_engine
{

namespace
{
    // Stands in for "|" inside stored names and values, because a bare "|" separates the fields of
    // the description text.
    const char* const slashEscape = "[[slash]]";

    // Applied to each name and value when the text is built, so "a|b" is stored as "a[[slash]]b"
    // and still counts as one field when the text is split again.
    juce::String escapeBars (const juce::String& s)     { return s.replace ("|", slashEscape); }
    juce::String unescapeBars (const juce::String& s)   { return s.replace (slashEscape, "|"); }

    // Cuts at the first bar: "Intro|key|Am" gives "Intro", a text without bars is returned whole,
    // and "|key|Am" gives an empty description.
    juce::String descriptionOf (const juce::String& descriptionText)
    {
        const int bar = descriptionText.indexOfChar ('|');
        return bar < 0 ? descriptionText : descriptionText.substring (0, bar);
    }

    /** A full path without "." or ".." steps: the exact file it names is plain to see. */
    bool isPlainAbsolutePath (const juce::String& path)
    {
        // A relative path depends on the project folder, so it does not qualify here.
        if (! path.startsWithChar ('/'))
            return false;

        // Whole path steps are compared, not substrings: "/a/../b" is refused, while "/a/b..c"
        // passes because ".." is only part of a name there.
        for (auto& part : juce::StringArray::fromTokens (path, "/", {}))
            if (part == "." || part == "..")
                return false;

        return true;
    }
}

//==============================================================================
ProjectItem::ProjectItem (const juce::String& newName, const juce::String& newType, const juce::String& description,
                          const juce::String& newFile, int category, ProjectItemID id)
    : itemID (id), type (newType), name (newName), descriptionText (description), file (newFile)
{
    // Goes through setNamedProperty, so the category is stored only while the project is open and
    // writable. Category 0 becomes the text "0", which is not empty and is therefore kept as a
    // property.
    setNamedProperty ("MediaObjectCategory", juce::String (category));
    // Called separately because setNamedProperty returns without reporting a change when it stores
    // nothing.
    markChanged();
}

ProjectItem::ProjectItem (ProjectItemID id, const ProjectFileFormat::ItemRecord& r)
    : itemID (id), type (r.type), name (r.name), descriptionText (r.descriptionText), file (r.file), length (r.length)
{
}

ProjectItem::~ProjectItem()
{
    // Listeners are told first, while the item's fields still exist. The timer and the async
    // update are then cancelled so that neither can call back into a destroyed item; a file rename
    // still waiting is dropped.
    notifyListenersOfDeletion();
    stopTimer();
    cancelPendingUpdate();
}

ProjectItem::Callouts& ProjectItem::getCallouts()
{
    // One set shared by all items, created on the first call. It is returned by reference, so what
    // the application assigns is what later operations call.
    static Callouts callouts;
    return callouts;
}

//==============================================================================
ProjectItemID ProjectItem::getID() const                { const juce::ScopedLock sl (fieldLock); return itemID; }
// The getters return copies made under the lock, so the caller can go on using the value while
// another thread changes the field.
juce::String ProjectItem::getType() const               { const juce::ScopedLock sl (fieldLock); return type; }
juce::String ProjectItem::getName() const               { const juce::ScopedLock sl (fieldLock); return name; }
juce::String ProjectItem::getDescriptionText() const    { const juce::ScopedLock sl (fieldLock); return descriptionText; }
juce::String ProjectItem::getFileText() const           { const juce::ScopedLock sl (fieldLock); return file; }
double ProjectItem::getLengthInSeconds() const          { const juce::ScopedLock sl (fieldLock); return length; }
void ProjectItem::setLength (double seconds)            { const juce::ScopedLock sl (fieldLock); length = seconds; }
juce::File ProjectItem::getPendingFile() const          { const juce::ScopedLock sl (fieldLock); return pendingFile; }

void ProjectItem::setProjectId (int newProjectId)
{
    const juce::ScopedLock sl (fieldLock);
    // Only the project half changes. From here on getProject looks the item up under the new
    // project id.
    itemID = ProjectItemID (newProjectId, itemID.getItemID());
}

ProjectFileFormat::ItemRecord ProjectItem::getRecord() const
{
    // One lock spans all five fields, so a save gets them as they stood at a single moment;
    // calling the separate getters would let a change slip in between.
    const juce::ScopedLock sl (fieldLock);
    return { name, type, descriptionText, file, length };
}

void ProjectItem::setDescriptionText (const juce::String& text)
{
    const juce::ScopedLock sl (fieldLock);
    // Replaces description and properties together and reports nothing, so the caller has to mark
    // the change.
    descriptionText = text;
}

juce::ReferenceCountedObjectPtr<Project> ProjectItem::getProject() const
{
    if (auto* pm = ProjectManager::getInstance())
    {
        // The manager's lock is held while getID takes fieldLock. That fixes the order as manager
        // first, item second; taking them the other way round on another thread could deadlock.
        // The returned pointer is counted, so the project stays alive after the lock is released.
        const juce::ScopedLock sl (pm->lock);
        return pm->findProjectWithId (getID().getProjectID());
    }

    return {};
}

juce::File ProjectItem::getProjectFolder() const
{
    if (auto p = getProject())
        return p->getProjectFolder();

    return {};
}

//==============================================================================
juce::String ProjectItem::getSelectableDescription()
{
    const auto t = getType();

    if (t == "edit")                  return TRANS("Edit");
    if (t == "wave" || t == "midi")   return TRANS("Audio File");
    if (t == "video")                 return TRANS("Video File");

    // The type is inserted after translation, so that one translated sentence serves for every
    // type.
    return TRANS("Project item of type 'XXX'").replace ("XXX", t);
}

void ProjectItem::selectionStateChanged (bool isNowSelected)
{
    // Exactly 0.0 means that no length is known yet. Items with a length are not measured again on
    // each selection, which would open the media file every time.
    if (isNowSelected && getLengthInSeconds() == 0.0)
        getLength();
}

void ProjectItem::markChanged()
{
    // Must run without fieldLock, since getProject below takes the manager's lock. The setters in
    // this class therefore close their locked block before calling it.
    changed();

    if (auto p = getProject())
        p->changed();
}

//==============================================================================
juce::String ProjectItem::getDescription() const
{
    return descriptionOf (getDescriptionText());
}

void ProjectItem::setDescription (const juce::String& text)
{
    if (text == getDescription())
        return;

    // A bar left in the text would end the description early and turn the rest into property names
    // and values.
    const auto cleaned = text.removeCharacters ("|");

    {
        const juce::ScopedLock sl (fieldLock);
        // The tail is kept from the first bar onwards, bar included: setting "new" on "old|take|3"
        // gives "new|take|3".
        descriptionText = descriptionText.containsChar ('|')
                            ? cleaned + descriptionText.fromFirstOccurrenceOf ("|", true, false)
                            : cleaned;
    }

    markChanged();
}

juce::StringPairArray ProjectItem::parseNamedProperties (const juce::String& text)
{
    // Created with false so that names differing only in letter case remain separate properties.
    juce::StringPairArray result (false);
    const int firstBar = text.indexOfChar ('|');

    if (firstBar < 0)
        return result;

    // Each round reads one name and one value. "Take|a|1|b||a|2" sets a to 1, finds b empty and
    // removes it, then sets a to 2, leaving only a = 2: for repeated names the last value wins.
    int pos = firstBar + 1;

    for (;;)
    {
        const int nameEnd = text.indexOfChar (pos, '|');

        if (nameEnd < 0)
            break;   // a last name without a value is ignored

        // Unescaped only after the split, otherwise a restored bar would be taken for a separator.
        const auto key = unescapeBars (text.substring (pos, nameEnd));
        const int valueEnd = text.indexOfChar (nameEnd + 1, '|');
        const auto value = unescapeBars (valueEnd < 0 ? text.substring (nameEnd + 1)
                                                      : text.substring (nameEnd + 1, valueEnd));

        if (value.isEmpty())
            result.remove (juce::StringRef (key));
        else
            result.set (key, value);

        // The value ran to the end of the text, so no further name can follow.
        if (valueEnd < 0)
            break;

        pos = valueEnd + 1;
    }

    return result;
}

juce::String ProjectItem::getNamedProperty (const juce::String& propertyName) const
{
    return parseNamedProperties (getDescriptionText()).getValue (propertyName, {});
}

void ProjectItem::copyNameAndDescriptionFrom (const ProjectItem& from)
{
    // Mode 2 leaves this item's own file under its present name.
    setName (from.getName(), 2);
    setDescription (from.getDescription());

    const auto properties = parseNamedProperties (from.getDescriptionText());

    // Properties are merged one at a time: equal names are overwritten, including the category,
    // and properties that only this item has stay.
    for (int i = 0; i < properties.size(); ++i)
        setNamedProperty (properties.getAllKeys()[i], properties.getAllValues()[i]);
}

void ProjectItem::setNamedProperty (const juce::String& propertyName, const juce::String& value)
{
    // Fetched before fieldLock is taken, to keep to the lock order used in getProject.
    auto project = getProject();

    if (project == nullptr || project->isReadOnly())
        return;

    {
        // Held from parsing to storing, so that a change made by another thread in between cannot
        // be overwritten with older text.
        const juce::ScopedLock sl (fieldLock);
        auto pairs = parseNamedProperties (descriptionText);

        // A missing property reads as empty, so removing one that is absent also counts as
        // unchanged and marks nothing.
        if (pairs.getValue (propertyName, {}) == value)
            return;

        if (value.isEmpty())
            pairs.remove (juce::StringRef (propertyName));
        else
            pairs.set (propertyName, value);

        // The text is rebuilt whole. Setting b to "x|y" on "Take|a|1" gives
        // "Take|a|1|b|x[[slash]]y". When the last property is removed the bar remains, as in
        // "Take|", which parses to no properties.
        auto text = descriptionOf (descriptionText) + "|";

        for (int i = 0; i < pairs.size(); ++i)
        {
            if (i > 0)
                text << "|";

            text << escapeBars (pairs.getAllKeys()[i]) << "|" << escapeBars (pairs.getAllValues()[i]);
        }

        descriptionText = text;
    }

    markChanged();
}

int ProjectItem::getCategory() const
{
    const int c = getNamedProperty ("MediaObjectCategory").getIntValue();

    if (c != 0)
        return c;

    return isEdit() ? edit : none;
}

juce::Array<double> ProjectItem::getMarkedPoints() const
{
    juce::Array<double> points;
    const auto text = getNamedProperty ("marks");

    if (text.isEmpty())
        return points;

    juce::StringArray tokens;
    // Splits at white space outside double quotes, so 1.5 "2.25" 3 gives three points. The quotes
    // stay on the token and are taken off before the conversion to a number.
    tokens.addTokens (text, " \t\r\n", "\"");
    tokens.removeEmptyStrings();

    for (auto& t : tokens)
        points.add (t.unquoted().getDoubleValue());

    return points;
}

//==============================================================================
void ProjectItem::setName (const juce::String& newName, int renameMode)
{
    CRASH_TRACER;

    if (newName == getName())
        return;

    auto project = getProject();

    if (project == nullptr)
        return;

    {
        const juce::ScopedLock sl (fieldLock);
        name = newName.substring (0, 256);
    }

    bool renameFile = false;

    // Mode 1 asks for the file rename wherever the file lies; mayModifyFile still decides when the
    // timer fires.
    if (renameMode == 1)
    {
        renameFile = true;
    }
    else if (renameMode != 2)
    {
        const int setting = UserSettings::getInstance().getInt ("renameMode", 1);
        renameFile = setting == 0
                      || (setting == 1 && getSourceFile().isAChildOf (project->getProjectFolder()));
    }

    if (renameFile)
    {
        const auto source = getSourceFile();

        // With no file found only the item's name changes, and no timer is started.
        if (source != juce::File())
        {
            {
                const juce::ScopedLock sl (fieldLock);
                // The new name is made legal for a file and keeps the old folder and extension:
                // "Kick" for "audio/take1.wav" waits as "audio/Kick.wav".
                pendingFile = source.getParentDirectory()
                                .getChildFile (juce::File::createLegalFileName (newName) + source.getFileExtension());
            }

            // A second rename before the timer fires replaces the pending file and restarts the
            // timer, so the file moves once, to the latest name.
            startTimer (1);
        }
    }

    markChanged();
}

void ProjectItem::timerCallback()
{
    CRASH_TRACER;
    // JUCE timers repeat, so it is stopped first to make this a single attempt.
    stopTimer();

    const auto source = getSourceFile();
    const auto wanted = getPendingFile();

    if (source == juce::File() || wanted == juce::File())
        return;

    const auto target = findUniqueFileWithNumberSuffix (wanted);

    // Only a file that may be changed for this item, and never onto anything that exists
    // (moving onto an empty folder would delete the folder).
    if (target.exists() || ! mayModifyFile (source))
        return;

    // Transports stop and the audio manager releases the file before the move, so that playback is
    // not using it while its path changes.
    if (auto& stop = getCallouts().stopAllTransports)
        stop();

    auto* manager = AudioFileManager::getInstance();

    if (manager != nullptr)
        manager->releaseFile (AudioFile (source));

    if (! source.moveFileTo (target))
        return;

    if (manager != nullptr)
    {
        // Both paths have changed on disk: the target has appeared and the source has gone.
        manager->checkFileForChanges (AudioFile (target));
        manager->checkFileForChanges (AudioFile (source));
    }

    {
        // Cleared only after a successful move, in its own short block because setSourceFile below
        // looks up the project and must run without fieldLock.
        const juce::ScopedLock sl (fieldLock);
        pendingFile = juce::File();
    }

    setSourceFile (target);
    SelectionManager::refreshAllPropertyPanels();

    if (auto& refresh = getCallouts().refreshTabCaptions)
        refresh();

    markChanged();
}

void ProjectItem::handleAsyncUpdate()
{
    if (auto& update = getCallouts().sendSourceFileUpdateToAllEdits)
        update();
}

//==============================================================================
juce::File ProjectItem::getRelativeFile (const juce::String& storedPath) const
{
    const auto folder = getProjectFolder();

    if (folder == juce::File() || storedPath.isEmpty())
        return {};

    // getChildFile returns an absolute path as it is, so stored full paths pass through here too.
    // The result may name a file that does not exist; callers check that themselves.
    auto f = folder.getChildFile (storedPath);

    // The path is tried as stored first, because a backslash is a legal character in Linux file
    // names. Only if that is missing does "audio\kick.wav" become "audio/kick.wav".
    if (! f.exists() && storedPath.containsChar ('\\'))
        f = folder.getChildFile (storedPath.replaceCharacter ('\\', '/'));

    return f;
}

juce::File ProjectItem::getSourceFile()
{
    {
        const juce::ScopedLock sl (fieldLock);

        // The cached file is returned without looking at the disk again.
        if (cachedSourceFile != juce::File())
            return cachedSourceFile;
    }

    const auto f = getRelativeFile (getFileText());

    if (f == juce::File())
        return {};

    // Only successful look-ups are cached, so a missing file is searched for again on the next
    // call and is found once it appears.
    auto found = [this] (const juce::File& result)
    {
        const juce::ScopedLock sl (fieldLock);
        cachedSourceFile = result;
        return result;
    };

    if (f.existsAsFile())
        return found (f);

    bool writable = false;

    if (auto* formats = AudioFileFormatManager::getInstance())
        for (auto* format : formats->outputFormats)
            if (format != nullptr && format->canHandleFile (f))
                writable = true;

    if (writable)
    {
        // For a missing "loops/a.wav" this tries "loops/a.flac", then "loops/a.ogg". The stored
        // path is left as it was; only the cache holds the substitute.
        for (auto* ext : { "flac", "ogg" })
        {
            const auto other = f.withFileExtension (ext);

            if (other.existsAsFile())
                return found (other);
        }
    }

    return {};
}

void ProjectItem::setSourceFile (const juce::File& f)
{
    auto project = getProject();

    if (project == nullptr)
        return;

    const auto folder = project->getProjectFolder();
    // With the project in "/p/song", the file "/p/song/audio/a.wav" is stored as "audio/a.wav",
    // which still resolves after the whole folder is moved. Files elsewhere keep their full path.
    const auto text = f.isAChildOf (folder) ? f.getRelativePathFrom (folder) : f.getFullPathName();

    {
        const juce::ScopedLock sl (fieldLock);
        file = text;
        // Path and cache change under one lock; otherwise getSourceFile could return the former
        // file for the new path.
        cachedSourceFile = juce::File();
    }

    markChanged();
    // Updates triggered before the message thread handles them are merged, so several quick
    // changes lead to one update of the edits.
    triggerAsyncUpdate();
}

juce::String ProjectItem::getSourceFileName() const
{
    const auto folder = getProjectFolder();

    if (folder == juce::File())
        return {};

    // Taken from the stored path without checking the disk, so it also works for a missing file
    // and keeps the stored extension when getSourceFile has found a "flac" or "ogg" instead.
    return folder.getChildFile (getFileText()).getFileName();
}

juce::String ProjectItem::getProjectName() const
{
    if (auto p = getProject())
        return p->getName();

    return {};
}

juce::File ProjectItem::getPreviewFile() const
{
    if (getProject() == nullptr)
        return {};

    auto* temp = TempDirectoryManager::getInstance();

    if (temp == nullptr)
        return {};

    auto previews = temp->getTempDirectory().getChildFile ("previews");
    previews.createDirectory();
    // The full item id, project half included, goes into the name, as previews of all projects
    // share this folder.
    return previews.getChildFile ("preview_" + getID().toFileNameForm() + ".ogg");
}

bool ProjectItem::refersToFile (const juce::File& f)
{
    if (f == juce::File())
        return false;   // an item whose file cannot be found is not "the empty file"

    {
        const juce::ScopedLock sl (fieldLock);

        if (cachedSourceFile != juce::File())
            return cachedSourceFile == f;
    }

    // Paths are compared as the file system does (letter case counts on Linux), so that
    // two files whose names differ only in case are never taken for one another.
    if (getFileText().endsWithIgnoreCase (f.getFileName()))
        return getSourceFile() == f;

    return false;
}

void ProjectItem::getLength()
{
    CRASH_TRACER;
    const auto t = getType();
    double newLength = 0.0;

    if (t == "wave")
    {
        const auto info = AudioFile (getSourceFile()).getInfo();

        // 96000 samples at 48000 Hz give 2.0 s. A rate of 0 leaves newLength at 0, so the stored
        // length is kept.
        if (info.sampleRate > 0.0)
            newLength = (double) info.lengthInSamples / info.sampleRate;
    }
    else if (t == "midi")
    {
        juce::FileInputStream in (getSourceFile());

        if (in.openedOk())
        {
            juce::MidiFile mf;

            if (mf.readFrom (in))
            {
                // End times are in ticks until this call. The longest track then gives the length
                // of the file.
                mf.convertTimestampTicksToSeconds();

                for (int i = 0; i < mf.getNumTracks(); ++i)
                    if (auto* track = mf.getTrack (i))
                        newLength = juce::jmax (newLength, track->getEndTime());
            }
        }
    }
    else
    {
        // Other types, edits and videos among them, keep the length set through setLength or read
        // from the project file.
        return;
    }

    bool differs = false;

    {
        const juce::ScopedLock sl (fieldLock);

        // The first test keeps a failed measurement from erasing a known length; the second
        // ignores rounding, so 2.0004 against a stored 2.0 does not mark the project changed.
        if (newLength > 0.001 && std::abs (newLength - length) > 0.001)
        {
            length = newLength;
            differs = true;
        }
    }

    if (differs)
        markChanged();
}

bool ProjectItem::mayModifyFile (const juce::File& f) const
{
    const auto folder = getProjectFolder();

    if (folder == juce::File() || f == juce::File())
        return false;

    // The resolved file is tested, not the stored text, so a relative path that leads out of the
    // folder fails here and then fails the absolute-path test below.
    if (f.isAChildOf (folder))
        return true;

    const auto stored = getFileText();
    // A stored "/media/take.wav" allows exactly that file and no other, such as a "flac" found in
    // its place.
    return isPlainAbsolutePath (stored) && stored == f.getFullPathName();
}

bool ProjectItem::deleteSourceFile()
{
    CRASH_TRACER;
    const auto f = getSourceFile();

    // True covers the cases where no move was attempted as well as a successful one; false is
    // returned only when the move to the Trash failed.
    if (! f.existsAsFile())
        return true;

    if (! mayModifyFile (f))
    {
        juce::Logger::writeToLog ("*** ERROR: Not moving a file outside the project folder to the Trash: " + f.getFullPathName());
        return true;
    }

    if (auto& stop = getCallouts().stopAllTransports)
        stop();

    auto* manager = AudioFileManager::getInstance();

    if (manager != nullptr)
        manager->releaseFile (AudioFile (f));

    const bool moved = f.moveToTrash();

    if (! moved)
    {
        juce::Logger::writeToLog ("*** ERROR: Couldn't move the file to the Trash: " + f.getFullPathName());
        showWarningMessageBox (TRANS("Couldn't Delete File"),
                               TRANS("The file XFILEX could not be moved to the Trash, so it and its item are kept.")
                                 .replace ("XFILEX", f.getFullPathName().quoted()));
    }

    // Runs after success and failure alike, because the file was released above in both cases.
    if (manager != nullptr)
        manager->checkFileForChangesAsync (AudioFile (f));

    return moved;
}

bool ProjectItem::convertEditFileToCurrentFormat()
{
    CRASH_TRACER;
    const auto source = getSourceFile();

    if (source.hasFileExtension (".quorvelleedit"))
        return true;

    const auto converted = source.withFileExtension (".quorvelleedit");

    // Shared by both failure paths, and returns false so that they can report and leave in one
    // statement. Without the showWarning callout the message appears as a bubble.
    auto reportFailure = []
    {
        const auto title = TRANS("Unable to Open Edit");
        const auto message = TRANS("The selected Edit file could not be converted to the current project format.")
                               + "\r\n\r\n" + TRANS("Please ensure you can write to the Edit directory and try again.");

        if (auto& warn = getCallouts().showWarning)
            warn (title, message);
        else
            showBubbleMessageError (message);

        return false;
    };

    if (converted.existsAsFile())
    {
        const bool useExisting = showOkCancelBoxAsync (TRANS("Converted Edit Already Exists"),
                                                       TRANS("There appears to already be a converted Edit in the project folder.")
                                                         + "\r\n" + TRANS("Do you want to use this, or create a new conversion?"),
                                                       TRANS("Use Existing"), TRANS("Create New"));

        if (useExisting)
        {
            setSourceFile (converted);
            return true;
        }

        // The earlier conversion is kept under a new name before it is replaced.
        const auto keep = converted.getParentDirectory()
                            .getNonexistentChildFile (converted.getFileNameWithoutExtension(), converted.getFileExtension(), true);

        // If the copy under a new name fails, the conversion stops here, before the earlier
        // converted edit is overwritten.
        if (! converted.copyFileTo (keep))
        {
            juce::Logger::writeToLog ("*** ERROR: Couldn't keep the earlier converted edit: " + converted.getFullPathName());
            return reportFailure();
        }
    }

    if (source.existsAsFile() && ! source.getFullPathName().equalsIgnoreCase (converted.getFullPathName()))
    {
        // The conversion is a copy under the new extension, so the source file stays where it is.
        // The item is pointed at the copy only once that has succeeded.
        if (source.copyFileTo (converted))
        {
            setSourceFile (converted);
            return true;
        }

        return reportFailure();
    }

    return true;
}

} // namespace quorvelle_engine
