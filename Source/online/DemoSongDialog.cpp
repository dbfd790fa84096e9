// The "Get Demo Songs" dialog: the example projects the maker's web service offers, and
// the background jobs that download, unpack and open the chosen ones.

#include "DemoSongDialog.h"

#include "../misc/AppRequests.h"
#include "../misc/LanguageManager.h"
#include "../misc/SetupTasks.h"
#include "../misc/UIInteraction.h"
#include "../ui/ColourScheme.h"
#include "../ui/QuorvelleLookAndFeelMethods.h"
#include "../ui/projects/ProjectFolderActions.h"

#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_MessageThreadCallback.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>

using namespace quorvelle_engine;

namespace
{
    // The generator is made on the first call and kept, so later calls continue its sequence
    // instead of seeding afresh.
    juce::Random& getRandom()
    {
        static juce::Random random;   // seeded from the clock and the process
        return random;
    }

    // Song ids are stored in one property, separated by "|": "12|15" gives two ids, and a missing
    // or empty property gives none.
    juce::StringArray readHistory()
    {
        const auto text = GlobalFunctions::getProperty (DemoSongDialog::historyProperty, juce::String()).toString();
        return text.isEmpty() ? juce::StringArray() : juce::StringArray::fromTokens (text, "|", "");
    }
}

//==============================================================================
GenericPropertyComp::GenericPropertyComp (std::unique_ptr<juce::Component> c, const SelectableList& selection)
    : PropertyComp (PropertyID (juce::String()), {}, selection), content (std::move (c))
{
    addAndMakeVisible (*content);
}

void GenericPropertyComp::paint (juce::Graphics& g)
{
    auto area = getLocalBounds();

    // With a look and feel that lacks these methods the content simply has no frame.
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawFramedBox (g, area, true, false);
}

void GenericPropertyComp::resized()
{
    // The 6 pixels on each side leave room for the frame; a component narrower than 12 pixels
    // gives the content width 0.
    content->setBounds (6, 6, juce::jmax (0, getWidth() - 12), juce::jmax (0, getHeight() - 12));
}

//==============================================================================
DemoSongDialog::DemoSongDialog()
    : OkCancelDialogBox (TRANS("Get Demo Songs"), 8, 12, 50, TRANS("Cancel"), TRANS("Download"))
{
    setName (TRANS("Get Demo Songs"));

    auto last = getLastUsedPath ("projectfile");

    // The remembered path may be a project file, in which case its folder is used. If neither the
    // file nor a folder exists any more, the documents folder takes its place.
    if (last.existsAsFile())
        last = last.getParentDirectory();

    projectFolder = last.isDirectory() ? last : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    history = readHistory();

    createProperties();
    // Started last, when the members and controls it will update exist. Until its reply arrives
    // the list is empty.
    startJob (new GetSongListJob (*this));
}

DemoSongDialog::~DemoSongDialog()
{
    // A list job may still be running; this makes its reference to the dialog null, so that a late
    // reply is dropped.
    masterReference.clear();
}

void DemoSongDialog::show()
{
    DemoSongDialog dialog;
    dialog.runModal();
}

// Takes a job made with new. It is registered with the manager before the pool may start it, so it
// is known there when it first runs. The final true lets the pool delete the job, so the pointer
// must not be used after this call.
void DemoSongDialog::startJob (ThreadPoolJobWithProgress* job)
{
    auto* jobs = BackgroundJobManager::getInstance();
    job->manager = jobs;
    jobs->addJob (job);
    jobs->triggerAsyncUpdate();
    jobs->getThreadPool().addJob (job, true);
}

// Runs on the message thread through GetSongListJob. Text that does not parse returns false and
// leaves the present list as it was.
bool DemoSongDialog::setSongList (const juce::String& replyText)
{
    auto parsed = SafeXmlParser::parseText (replyText);

    if (parsed.xml == nullptr)
        return false;

    // This also drops the user's ticks and invalidates pointers handed out by getVisibleSongs.
    songs.clearQuick();

    for (auto* e : parsed.xml->getChildIterator())
    {
        if (! e->hasTagName ("DEMOSONG"))
            continue;

        SongInfo song;
        song.id = e->getStringAttribute ("id");
        song.title = e->getStringAttribute ("title");
        song.version = e->getStringAttribute ("version").getIntValue();
        song.date = e->getStringAttribute ("date");
        // A missing or non-numeric size becomes 0, and DownloadSongJob then rejects whatever
        // content arrives, since it insists on the exact size.
        song.size = (juce::int64) e->getStringAttribute ("size").getIntValue();
        song.url = e->getStringAttribute ("url");
        songs.add (song);
    }

    // The comparison is case-sensitive, so "Zebra" comes before "apple"; songs with equal titles
    // keep the order of the reply.
    std::stable_sort (songs.begin(), songs.end(), [] (const SongInfo& a, const SongInfo& b) { return a.title.compare (b.title) < 0; });
    createProperties();
    return true;
}

// Builds the controls afresh each time, because the number of rows changes with the song list and
// with the filter.
void DemoSongDialog::createProperties()
{
    auto& set = *internalSelectable->propertySet;
    const auto& selection = internalSelectable->selection;
    set.clear();

    auto list = std::make_unique<ToggleListBoxComponent> (*this, TRANS("No new demo songs"));
    list->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list->setColour (juce::ListBox::textColourId, schemeColours.schemeTextColour);
    set.addProperty (new GenericPropertyComp (std::move (list), selection), 0, 0, 8, 10);

    // The names given here and below are the captions that setProperty and getProperty compare
    // with, so a changed name has to be changed in all three methods.
    set.addFileProperty (PropertyID ("Project folder"), TRANS("Folder for demo projects"), 10, 8, true, 2.0f);
    set.addToggleButtonProperty (PropertyID ("Show new songs only"), TRANS("Whether to show songs already downloaded"), 3, 0, 11, 4);

    createButtons();
}

// Row numbers in the list methods index this filtered result, not songs. If songs holds A, B and
// C, A is in the history and the filter is on, row 0 is B. The pointers refer into songs and last
// only until it changes.
juce::Array<const DemoSongDialog::SongInfo*> DemoSongDialog::getVisibleSongs() const
{
    juce::Array<const SongInfo*> visible;

    for (auto& s : songs)
        if (! showNewSongsOnly || ! history.contains (s.id))
            visible.add (&s);

    return visible;
}

int DemoSongDialog::getNumRows()
{
    return getVisibleSongs().size();
}

juce::String DemoSongDialog::getItemName (int row)
{
    // Array's operator[] gives null for a row out of range, so the row needs no check of its own.
    if (auto* s = getVisibleSongs()[row])
        return s->title + " (" + juce::File::descriptionOfSizeInBytes (s->size) + ")";

    return {};
}

bool DemoSongDialog::isItemToggled (int row)
{
    auto* s = getVisibleSongs()[row];
    return s != nullptr && s->selected;
}

void DemoSongDialog::toggleItem (int row)
{
    // The cast is sound because songs itself is not const. The tick is stored in the song and not
    // in the row, so it survives a change of filter and is what okPressed reads.
    if (auto* s = getVisibleSongs()[row])
        const_cast<SongInfo*> (s)->selected = ! s->selected;
}

void DemoSongDialog::setProperty (const juce::String& caption, const juce::var& value)
{
    if (caption == translateLabel ("Show new songs only"))
    {
        showNewSongsOnly = (bool) value;
        createProperties();
    }
    else if (caption == translateLabel ("Project folder"))
    {
        const auto text = value.toString();

        // Text beginning with "$browse", seven characters in either case, asks for a folder
        // chooser; other text is taken as a typed path.
        if (text.substring (0, 7).equalsIgnoreCase ("$browse"))
        {
            UIResponder::FileChooserRequest request;
            request.mode = UIResponder::FileChooserRequest::Mode::chooseFolder;
            request.title = TRANS("Select the directory to use");
            request.initialLocation = projectFolder;
            request.filePatterns = "*";

            const auto chosen = UIInteraction::chooseFiles (request);

            if (! chosen.isEmpty())
            {
                projectFolder = chosen.getFirst();
                // The rebuild makes the field show the chosen folder.
                createProperties();
            }
        }
        else if (juce::File::isAbsolutePath (text))
        {
            projectFolder = juce::File (text);
        }
    }
}

juce::var DemoSongDialog::getProperty (const juce::String& caption)
{
    if (caption == translateLabel ("Show new songs only"))
        return showNewSongsOnly;

    if (caption == translateLabel ("Project folder"))
        return projectFolder.getFullPathName();

    return {};
}

void DemoSongDialog::okPressed()
{
    // createDirectory also succeeds for a folder that already exists. Testing it before any job
    // starts means one message here instead of a failure for each song.
    if (! projectFolder.createDirectory())
    {
        UIInteraction::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS("Get Demo Songs"),
                                       TRANS("Can not access project folder"));
        return;
    }

    int started = 0;

    for (auto& s : songs)
    {
        if (s.selected)
        {
            // Each ticked song gets a job of its own, so one that fails does not stop the others.
            startJob (new DownloadSongJob (s, projectFolder));
            ++started;
        }
    }

    // With nothing ticked the dialog stays open, so that the user can choose.
    if (started == 0)
    {
        UIInteraction::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS("Get Demo Songs"),
                                       TRANS("You did not select any songs to download"));
        return;
    }

    downloadsStarted = true;
    showBubbleMessageError (TRANS("Your download has started. Demo songs will appear in the 'Active Projects' when the download is complete."));
    exitModalState (1);
    setVisible (false);
}

void DemoSongDialog::closeButtonPressed()
{
    exitModalState (0);
    setVisible (false);
}

//==============================================================================
DemoSongDialog::GetSongListJob::GetSongListJob (DemoSongDialog& d)
    : ThreadPoolJobWithProgress (TRANS("Get Demo Song List")), dialog (&d)
{
}

// The request runs on a pool thread so the dialog stays responsive; the dialog itself is touched
// only inside callBlocking.
juce::ThreadPoolJob::JobStatus DemoSongDialog::GetSongListJob::runJob()
{
    juce::String text, error;

    if (! AppRequests::loadTextReply (AppRequests::createRequestURL ("getDemoSongs"), false, text, error))
        juce::Logger::writeToLog ("The demo song list was refused: " + error);

    if (! shouldExit())
        callBlocking ([this, text]
        {
            // Null once the dialog has been closed, in which case the reply is discarded.
            if (auto* d = dialog.get())
                d->setSongList (text);
        });

    return jobHasFinished;
}

//==============================================================================
DemoSongDialog::DownloadSongJob::DownloadSongJob (const SongInfo& s, const juce::File& folder)
    : ThreadPoolJobWithProgress (TRANS("Downloading Demo Song")), song (s), projectFolder (folder)
{
}

juce::ThreadPoolJob::JobStatus DemoSongDialog::DownloadSongJob::runJob()
{
    const auto failure = downloadAndInstall();

    // An empty failure means success or cancellation. A job told to stop reports nothing, even if
    // it failed on the way out.
    if (failure.isNotEmpty() && ! shouldExit())
    {
        juce::Logger::writeToLog ("*** ERROR: Demo song \"" + song.title + "\": " + failure);
        callBlocking ([this, failure] { showBubbleMessageError (TRANS("The demo song could not be installed") + ": " + failure); });
    }

    return jobHasFinished;
}

// Returns the reason for a failure, or empty text when the song was installed or the job was told
// to stop. The song enters the history only after unpacking, so one that failed earlier still
// counts as new and can be fetched again.
juce::String DemoSongDialog::DownloadSongJob::downloadAndInstall()
{
    // The title comes from the server: it names files only once made legal.
    const auto safeTitle = juce::File::createLegalFileName (song.title).trim();
    // A title with no usable characters falls back to "Demo Song", so the name is never just the
    // random number.
    const auto name = (safeTitle.isEmpty() ? juce::String ("Demo Song") : safeTitle)
                        + juce::String::toHexString (getRandom().nextInt64());
    const auto archiveFile = TempDirectoryManager::getInstance()->getTempDirectory()
                               .getChildFile (name).withFileExtension (".qvlarch").getNonexistentSibling (true);

    // Removes the temporary archive on every way out of the function. It is declared before the
    // streams and the archive object, which are therefore destroyed, and their files closed,
    // before the deletion.
    struct DeleteOnExit
    {
        ~DeleteOnExit()     { file.deleteFile(); }
        juce::File file;
    } downloaded { archiveFile };

    const juce::URL url (song.url);

    // The address comes from the service's reply, so it is checked before a file is made or a
    // connection opened.
    if (! AppRequests::isAllowedDownloadAddress (url))
        return TRANS("the address is not a secure one");

    juce::int64 written = 0;

    {
        archiveFile.getParentDirectory().createDirectory();
        juce::FileOutputStream out (archiveFile, 32768);

        if (! out.openedOk())
            return TRANS("the temporary file could not be written");

        int status = 0;
        auto in = url.createInputStream (AppRequests::createStreamOptions (false).withStatusCode (&status)
                                           .withNumRedirectsToFollow (5));

        // Only 200 will do: another success status, such as 206 for partial content, would not
        // promise the whole file.
        if (in == nullptr || status != 200)
            return TRANS("the download could not be started");

        char buffer[1024];

        while (! shouldExit())
        {
            const int n = in->read (buffer, sizeof (buffer));

            if (n <= 0)
                break;

            // Never more than the song's announced size.
            if (written + n > song.size)
            {
                // Counting the block without writing it pushes written past the size, so the test
                // after the loop refuses the file. With a size of 5000 and 4096 bytes written, a
                // block of 1024 gives 5120.
                written += n;
                break;
            }

            if (! out.write (buffer, (size_t) n))
                return TRANS("the temporary file could not be written");

            written += n;
            // The test avoids a division by zero; 4096 of 8192 bytes gives 0.5.
            progress = song.size > 0 ? (float) ((double) written / (double) song.size) : 0.0f;
        }

        // Output is buffered in 32768-byte blocks, so a full disk may only show up in the status
        // after this flush.
        out.flush();

        if (! out.getStatus().wasOk())
            return TRANS("the temporary file could not be written");
    }

    if (shouldExit())
        return {};

    // Catches a connection that ended early as well as a download that was too long.
    if (written != song.size)
        return TRANS("the download was not the announced size");

    auto* projects = ProjectManager::getInstance();

    if (projects == nullptr)
        return TRANS("there is no project list");

    const auto activeFolder = projects->getActiveProjectsNode();

    ArchiveFile archive (archiveFile);
    archive.readIndex();

    if (! archive.isValid())
        return TRANS("the download is not a demo song archive");

    // The folder is one that does not exist yet, so unpacking cannot overwrite the user's files
    // and deleteRecursively below removes only what this job put there.
    const auto target = projectFolder.getNonexistentChildFile (safeTitle.isEmpty() ? juce::String ("Demo Song") : safeTitle, {}, false);

    if (! target.createDirectory())
        return TRANS("the folder for the song could not be made");

    juce::Array<juce::File> extracted;

    for (int i = 0; i < archive.getNumFiles(); ++i)
    {
        // Reduces a stored path to its file name: "audio/intro.wav" gives "intro.wav", and a name
        // without a slash stays whole.
        const auto storedName = archive.getEntry (i)->storedName.fromLastOccurrenceOf ("/", false, false);

        if (! archive.extractFile (i, target))
        {
            // Nothing of a song that cannot be unpacked whole is kept.
            target.deleteRecursively();
            return TRANS("the archive could not be unpacked");
        }

        extracted.add (target.getChildFile (storedName));
    }

    juce::Array<juce::File> projectFiles;

    for (auto& f : extracted)
        if (f.hasFileExtension (".quorvelle"))
            projectFiles.add (f);

    // Going backwards means the archive's first project is loaded and selected last, so it is the
    // one left selected.
    for (int i = projectFiles.size(); --i >= 0;)
    {
        const auto file = projectFiles[i];
        callBlocking ([file, activeFolder]
        {
            if (auto* pm = ProjectManager::getInstance())
                if (auto project = pm->loadProject (file, true, activeFolder, -1))
                    selectProjectInProjectList (project.get());
        });
    }

    // Read again instead of using the dialog's copy: the dialog may be gone, and other download
    // jobs may have added their ids since it opened.
    auto historyNow = readHistory();

    if (! historyNow.contains (song.id))
    {
        historyNow.add (song.id);
        GlobalFunctions::setProperty (historyProperty, historyNow.joinIntoString ("|"));
    }

    callBlocking ([]
    {
        if (auto* tasks = SetupTaskManager::getInstance())
            tasks->setTaskCompleted (6);

        showBubbleMessageError (TRANS("Your demo song download has completed."));
    });

    for (auto& f : projectFiles)
    {
        // A file whose project did not load gives null and is passed over.
        if (auto project = projects->getProjectForFile (f))
        {
            project->createDefaultFolders();
            project->updateItemFileLocations();
        }
    }

    // Saved last, so that the stored list includes the projects loaded above.
    projects->saveList();
    return {};
}
