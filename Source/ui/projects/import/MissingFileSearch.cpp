// Pointing one project item at another file, by a folder search or a file chooser.

#include "MissingFileSearch.h"
#include "AudioFilePreviewComponent.h"
#include "RelinkLostFiles.h"

#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace MissingFileSearch
{
    namespace
    {
        // Gives one project item a new source file, found by searching a folder tree or picked in
        // a chooser. searchForFile decides the route: a non-empty name from getSearchedName leads
        // to a question and possibly searchFolder, an empty one leads to browseForFile. The folder
        // route runs a SearchJob behind a progress bar and reads its results after it returns,
        // then asks about a single match or lists several in a FileChoiceComponent. Both routes
        // end in useFile, the one place here that changes the item's source.
        Project::Ptr findLoadedProject (const ProjectItem& item)
        {
            if (auto* manager = ProjectManager::getInstance())
            {
                const juce::ScopedLock sl (manager->lock);
                return manager->findProjectWithId (item.getID().getProjectID());
            }

            return {};
        }

        const char* const searchTitle = "Searching for missing files...";

        /** Points the item at the file, unless an audio item would get a file that does
            not read as audio. True when the item now names the file.
        */
        bool useFile (ProjectItem& item, const juce::File& file)
        {
            // The file may have disappeared while a question or chooser was open, so it is checked
            // again just before use.
            if (! file.existsAsFile())
            {
                UIInteraction::showWarningBox (TRANS("Search for lost material"),
                                               TRANS("The file XZZX can't be found any more, so this item was left as it was.")
                                                 .replace ("XZZX", file.getFullPathName()));
                return false;
            }

            // A sample rate of 0 or less counts as unreadable. Only wave items take this test;
            // other types accept any file that exists.
            if (item.isWave() && AudioFile (file).getInfo().sampleRate <= 0.0)
            {
                UIInteraction::showWarningBox (TRANS("Search for lost material"),
                                               TRANS("The file XZZX can't be read as audio, so this item was left as it was.")
                                                 .replace ("XZZX", file.getFullPathName()));
                return false;
            }

            item.setSourceFile (file);
            return true;
        }

        void searchFolder (ProjectItem& item, const juce::String& searchedName, const juce::File& startDirectory)
        {
            UIResponder::FileChooserRequest request;
            request.mode = UIResponder::FileChooserRequest::Mode::chooseFolder;
            request.title = TRANS("Directory to search");
            request.initialLocation = startDirectory;
            request.filePatterns = "*";

            const auto chosen = UIInteraction::chooseFiles (request);

            // An empty result means that no folder was picked, so nothing is searched.
            if (chosen.isEmpty())
                return;

            const auto folder = chosen.getFirst();

            if (! folder.isDirectory())
            {
                UIInteraction::showWarningBox (TRANS("Search for lost material"),
                                               TRANS("XZZX isn't a folder that can be searched.")
                                                 .replace ("XZZX", folder.getFullPathName()));
                return;
            }

            // The job keeps its own copies of the folder and both names, so its thread never
            // touches the item.
            SearchJob job (folder, searchedName, item.getName());
            const bool finished = runTaskWithProgressBar (nullptr, job);

            // This has to come before the results are looked at: a stopped walk leaves them empty,
            // which would otherwise be reported as no matching files.
            if (! finished || job.wasStopped())
            {
                UIInteraction::showMessageBox (juce::MessageBoxIconType::InfoIcon, TRANS("Search for lost material"),
                                               TRANS("The search was stopped before it finished, so this item was left as it was."));
                return;
            }

            const auto& found = job.getResults();

            if (found.isEmpty())
            {
                UIInteraction::showWarningBox (TRANS("Search for lost material"),
                                               TRANS("No matching files were found in XZZX").replace ("XZZX", folder.getFullPathName()));
                return;
            }

            // A single match needs no list, just a confirmation that shows its full path.
            if (found.size() == 1)
            {
                const auto& file = found.getFirst();

                if (UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS(searchTitle),
                                                    TRANS("Do you want to use the file \"XZZX\" as the new source for this item?")
                                                      .replace ("XZZX", file.getFullPathName())))
                    useFile (item, file);

                return;
            }

            FileChoiceComponent choice (found);

            // OK closes the dialogue with 1; any other result leaves the item alone.
            if (UIInteraction::runModalDialogWindow (choice) == 1)
                useFile (item, choice.getChosenFile());
        }

        void browseForFile (ProjectItem& item, const juce::File& startDirectory)
        {
            std::unique_ptr<AudioFilePreviewComponent> preview;

            // Items that are not edits get the preview panel. Creating it stops all active
            // transports, so that happens here even if the user then cancels the chooser.
            if (! item.isEdit())
                preview = std::make_unique<AudioFilePreviewComponent>();

            UIResponder::FileChooserRequest request;
            request.mode = UIResponder::FileChooserRequest::Mode::openFile;
            request.title = TRANS("Select the new file that this clip should refer to");
            request.initialLocation = startDirectory;
            request.filePatterns = getWildcardForType (item.getType());
            request.preview = preview.get();

            const auto chosen = UIInteraction::chooseFiles (request);
            // The request holds a plain pointer to the panel, so the panel must live until
            // chooseFiles returns. Destroying it here ends any preview playback before the item is
            // given its new file.
            preview.reset();

            if (! chosen.isEmpty() && chosen.getFirst().existsAsFile())
                useFile (item, chosen.getFirst());
        }
    }

    //==============================================================================
    juce::String getSearchedName (ProjectItem& item)
    {
        if (findLoadedProject (item) == nullptr)
            return {};

        const auto current = item.getSourceFile();

        // The empty name returned for a file that is present sends searchForFile straight to the
        // chooser, so a working item can still be pointed elsewhere.
        if (current.getFullPathName().isNotEmpty() && current.existsAsFile())
            return {};

        return RelinkLostFiles::getBareFileName (item.getSourceFileName());
    }

    juce::File getStartDirectory (ProjectItem& item)
    {
        if (auto project = findLoadedProject (item))
            return project->getProjectFile().getParentDirectory();

        return juce::File::getCurrentWorkingDirectory();
    }

    juce::String getWildcardForType (const juce::String& type)
    {
        // Type names are compared exactly, including case; a type not listed here falls through to
        // the pattern that accepts every file.
        if (type == "wave")     return "*.wav;*.aiff;*.aif;*.ogg;*.mp3;*.flac;*.au;*.voc;*.caf;*.w64;*.rx2;*.rcy;*.rex";
        if (type == "midi")     return "*.midi;*.mid";
        if (type == "edit")     return "*.quorvelleedit;*.qvledit";

        return "*";
    }

    bool isCandidate (const juce::String& fileName, const juce::String& searchedName, const juce::String& itemName)
    {
        // With the searched name "kick.wav" and the item name "Kick 01", "Old KICK.WAV.bak" passes
        // by the first test and "kick 01.aiff" by the last, while "snare.wav" fails both.
        return fileName.containsIgnoreCase (searchedName)
                || itemName.isEmpty()
                || fileName.containsIgnoreCase (itemName);
    }

    //==============================================================================
    SearchJob::SearchJob (const juce::File& f, const juce::String& searched, const juce::String& name)
        : ThreadPoolJobWithProgress (TRANS("Searching for missing files...")),
          folder (f), searchedName (searched), itemName (name)
    {
    }

    // itemName stays empty here. That does not let every file through, because with wholeNameOnly
    // set runJob compares names itself and never calls isCandidate.
    SearchJob::SearchJob (const juce::File& f, const juce::String& fileName)
        : ThreadPoolJobWithProgress (TRANS("Searching for missing files...")),
          folder (f), searchedName (fileName), wholeNameOnly (true)
    {
    }

    // Works in two passes: the walk collects every file, then the names are filtered into results.
    // The results are filled without a lock, so they must not be read until the job has returned.
    juce::ThreadPoolJob::JobStatus SearchJob::runJob()
    {
        CRASH_TRACER;
        juce::Array<juce::File> collected;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                                juce::File::FollowSymlinks::noCycles))
        {
            if (shouldExit())
            {
                // The job reports itself finished even when stopped, so that the pool does not run
                // it again; the stopped flag is what tells the two endings apart.
                stopped = true;
                return jobHasFinished;
            }

            collected.add (entry.getFile());
            // Held at 0.99 at most, so that the bar reaches its end only after the filtering. The
            // value is atomic because the progress display may read it from another thread.
            progress = juce::jlimit (0.0f, 0.99f, entry.getEstimatedProgress());
        }

        // Catches a stop that arrives after the last entry, or in a folder with no files, where
        // the check inside the loop does not run.
        if (shouldExit())
        {
            stopped = true;
            return jobHasFinished;
        }

        if (wholeNameOnly)
        {
            // Where the file system ignores case, "Kick.WAV" is accepted for "kick.wav"; elsewhere
            // the case must match too.
            const bool ignoreCase = ! juce::File::areFileNamesCaseSensitive();

            for (const auto& f : collected)
                if (ignoreCase ? f.getFileName().equalsIgnoreCase (searchedName) : f.getFileName() == searchedName)
                    results.add (f);
        }
        else
        {
            // Going backwards turns files found as a, b, c into c, b, a. FileChoiceComponent
            // preselects its first entry, so the last file found becomes the default choice.
            for (int i = collected.size(); --i >= 0;)
                if (isCandidate (collected.getReference (i).getFileName(), searchedName, itemName))
                    results.add (collected.getReference (i));
        }

        progress = 1.0f;
        return jobHasFinished;
    }

    //==============================================================================
    FileChoiceComponent::FileChoiceComponent (const juce::Array<juce::File>& f)
        : files (f),
          okButton (TRANS("OK")), cancelButton (TRANS("Cancel"))
    {
        setName (TRANS(searchTitle));
        message.setText (TRANS("Please choose a file to use as the new source for this item"), juce::dontSendNotification);
        listLabel.setText (TRANS("File to use:"), juce::dontSendNotification);
        // Attaching places the label to the left of the list and gives it the same parent, which
        // is why it is absent from the addAndMakeVisible loop below.
        listLabel.attachToComponent (&list, true);
        list.setName ("File");

        // A combo box reserves id 0 for no selection, so the ids start at 1. The item index still
        // equals the index in files, which getChosenFile relies on.
        for (int i = 0; i < files.size(); ++i)
            list.addItem (files.getReference (i).getFileName(), i + 1);

        list.setSelectedItemIndex (0, juce::dontSendNotification);

        okButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
        cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
        okButton.onClick = [this] { exitModalState (1); };
        cancelButton.onClick = [this] { exitModalState (0); };

        for (auto* c : std::initializer_list<juce::Component*> { &message, &list, &okButton, &cancelButton })
            addAndMakeVisible (c);

        setSize (520, 150);
    }

    void FileChoiceComponent::paint (juce::Graphics& g)
    {
        // Drawn as the scheme draws its boxes (plain windows get no scheme colours).
        g.fillAll (findColour (juce::AlertWindow::backgroundColourId));
        g.setColour (findColour (juce::AlertWindow::textColourId));
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (getName(), getLocalBounds().reduced (12, 8).removeFromTop (20), juce::Justification::centredLeft);
    }

    void FileChoiceComponent::resized()
    {
        auto area = getLocalBounds().reduced (12, 8);
        // Leaves room for the title, which paint draws in the top 20 pixels of the same reduced
        // area; the two insets must stay equal.
        area.removeFromTop (22);
        message.setBounds (area.removeFromTop (26));
        area.removeFromTop (4);
        // The 90 pixels trimmed on the left are where the attached label is drawn. At the initial
        // width of 520 the area is 496 wide, so the list gets 406.
        list.setBounds (area.removeFromTop (26).withTrimmedLeft (90));
        auto buttons = area.removeFromBottom (28);
        cancelButton.setBounds (buttons.removeFromRight (90));
        buttons.removeFromRight (8);
        okButton.setBounds (buttons.removeFromRight (90));
    }

    juce::File FileChoiceComponent::getChosenFile() const
    {
        // With nothing selected the index is -1, for which the array returns an empty File;
        // useFile then refuses it as not existing.
        return files[list.getSelectedItemIndex()];
    }

    //==============================================================================
    void searchForFile (ProjectItem& item)
    {
        CRASH_TRACER;
        // Holds a reference for the whole call, since the dialogues below let other code run that
        // could drop the item's last other reference.
        ProjectItem::Ptr keepAlive (&item);
        auto searchedName = getSearchedName (item);
        const auto startDirectory = getStartDirectory (item);

        if (searchedName.isNotEmpty())
        {
            const int answer = UIInteraction::showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Search for file"),
                                                                  TRANS("Do you want to search through a directory for a file called \"XZZX\", or browse for a new file to use?")
                                                                    .replace ("XZZX", searchedName),
                                                                  TRANS("Search directory"), TRANS("Browse"), TRANS("Cancel"));
            if (answer == 0)
                return;

            // Answer 0 has already left. Answer 2 empties the name, so the test below takes the
            // browse route; answer 1 keeps it and searches a folder.
            if (answer == 2)
                searchedName = {};
        }

        if (searchedName.isNotEmpty())
            searchFolder (item, searchedName, startDirectory);
        else
            browseForFile (item, startDirectory);

        item.markChanged();
        SelectionManager::refreshAllPropertyPanels();
    }
}
