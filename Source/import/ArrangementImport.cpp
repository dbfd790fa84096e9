// What the recorder-project importers share: tracks by position, clips from audio files
// and the checks that keep a project's file references inside its folder.
#include "ArrangementImport.h"

#include "../misc/QuorvelleApp.h"
#include "../misc/UIInteraction.h"
#include "../ui/edit/StripWindow.h"
#include "../ui/mainwindow/EditTab.h"
#include "../ui/mainwindow/WindowManager.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace ArrangementImport
{
    void ensureTrackCount (Edit& edit, int count)
    {
        // A count above the limit is cut down to it without any report, so callers cannot assume
        // that they got the number they asked for.
        edit.ensureNumberOfAudioTracks (juce::jmin (count, Edit::maxNumTracks));
    }

    juce::Array<AudioTrack*> getTracks (Edit& edit)
    {
        return edit.getTracksOfType<AudioTrack>();
    }

    AudioTrack* getOrAddTrack (Edit& edit, int index)
    {
        if (index < 0)
            return nullptr;

        // Positions start at 0, so index 3 needs four tracks.
        ensureTrackCount (edit, index + 1);
        // At the track limit the index can lie past the end; juce::Array then returns a null
        // pointer instead of reading outside the array.
        return getTracks (edit)[index];
    }

    bool addAudioClip (Edit& edit, Track& track, const juce::File& audioFile, const juce::String& clipName,
                       double start, double length, double offset)
    {
        auto* clipTrack = dynamic_cast<ClipTrack*> (&track);
        auto project = edit.getProject();

        // Both are checked before the project is touched, so a track that cannot hold clips leaves
        // no new project item behind.
        if (clipTrack == nullptr || project == nullptr)
            return false;

        // The project item is named after the file, while the clip gets the caller's name. The
        // clip refers to its audio by the item's id, so the item has to exist first.
        auto item = project->createNewItem (audioFile, "wave", audioFile.getFileNameWithoutExtension(),
                                            {}, ProjectItem::imported, true);

        if (item == nullptr)
            return false;

        return insertNewClipWithNewID (*clipTrack, clipName, TrackItem::Type::wave, item->getID(), false, false,
                                       start, length, offset, {}) != nullptr;
    }

    void fitTabShowing (const Edit& edit)
    {
        auto* app = QuorvelleApp::getApp();
        auto* tab = app != nullptr ? app->getWindowManager().findEditTabForEdit (&edit) : nullptr;

        // Having no tab is an ordinary case, for instance when the edit is not open in a window.
        if (tab == nullptr || tab->getViewState() == nullptr)
            return;

        tab->getViewState()->zoomToFitHorizontally();

        // Fitting the heights needs the strip window's track area; without that window only the
        // horizontal zoom is done.
        if (auto* window = tab->getStripWindow())
            tab->getViewState()->rescaleTracksToFit (window->getTrackAreaBounds().getHeight());
    }

    void chooseAndImport (Edit& edit, const juce::String& title, const juce::String& lastUsedKey,
                          const juce::String& pattern, const std::function<juce::String (const juce::File&)>& importFile)
    {
        UIResponder::FileChooserRequest request;
        request.mode = UIResponder::FileChooserRequest::Mode::openFile;
        request.title = title;
        request.initialLocation = getLastUsedPath (lastUsedKey);
        request.filePatterns = pattern;

        const auto chosen = UIInteraction::chooseFiles (request);

        // Cancelling changes nothing, not even the remembered location.
        if (chosen.isEmpty())
            return;

        // Stored before the import runs, so the chooser starts here next time even if this file
        // fails.
        setLastUsedPath (lastUsedKey, chosen.getFirst());

        // An empty text from importFile means success; any other text is shown to the user as it
        // is.
        if (const auto error = importFile (chosen.getFirst()); error.isNotEmpty())
            UIInteraction::showWarningBox (title, error);
        else
            fitTabShowing (edit);
    }

    juce::File resolveInside (const juce::File& folder, const juce::String& relativePath)
    {
        // Projects written on Windows use backslashes. With one separator, the checks below see
        // "Audio\take.wav" and "Audio/take.wav" as the same path.
        const auto path = relativePath.replaceCharacter ('\\', '/');

        // JUCE's getChildFile returns an absolute path as it stands and ignores the folder, so
        // such paths are refused before it is called. The colon test catches drive letters, as in
        // "C:/take.wav".
        if (path.isEmpty() || path.startsWithChar ('/') || path.startsWithChar ('~')
             || (path.length() > 1 && path[1] == ':'))
            return {};

        // Compares whole path parts, so a name such as "take..1.wav" is accepted.
        for (auto& part : juce::StringArray::fromTokens (path, "/", {}))
            if (part == ".." || part.containsChar (0))
                return {};

        auto f = folder.getChildFile (path);

        if (! f.isAChildOf (folder))
            return {};

        // A link inside the folder may still lead out of it.
        if (f.exists() && ! f.getLinkedTarget().isAChildOf (folder.getLinkedTarget()))
            return {};

        // The file need not exist: the link check above applies only to one that does, and callers
        // have to test for existence themselves.
        return f;
    }
}
