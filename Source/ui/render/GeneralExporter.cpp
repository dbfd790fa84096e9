// The Render dialog: renders an edit, or part of it, to a file through the engine's
// render jobs, with a live preview that follows the options, progress and cancelling.

#include "GeneralExporter.h"
#include "ID3Dialog.h"
#include "RenderDialogRows.h"
#include "RenderingHelpers.h"
#include "../mainwindow/MainWindow.h"
#include "../mainwindow/MainWindowContent.h"
#include "../mainwindow/TabBase.h"
#include "../mainwindow/WindowManager.h"
#include "../propertypanels/DetailComponentHolder.h"
#include "../widgets/TextHelpers.h"
#include "../../misc/QuorvelleApp.h"
#include "../../misc/UIInteraction.h"
#include "../../projects/AddToLibraryDialog.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CheckedFileOutputStream.h>
#include <quorvelle_engine/utilities/quorvelle_FileReplacement.h>
#include <quorvelle_engine/utilities/quorvelle_TempDirectoryManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileUtils.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace quorvelle_engine;

namespace
{
    // Set by the constructor and cleared by the destructor, so it is null while no dialog exists.
    // It does not own the dialog.
    GeneralExporter* currentExporter = nullptr;

    // The dialog's own captions.
    const char* const thumbnailCaption = "Render Thumbnail";
    // Each caption is also the row's PropertyID; setProperty and getProperty compare what they are
    // given with its translation, so both sides have to go through TRANS.
    const char* const errorsCaption = "Render Errors";
    const char* const preparingCaption = "Preparing Render";
    const char* const autoRenderCaption = "Render Automatically";

    // The live preview switch among the user settings; earlier versions kept it under
    // the row's caption, which is still read when the setting itself is missing.
    const char* const autoRenderSetting = "autoRender";
    const char* const olderAutoRenderSetting = autoRenderCaption;

    // A change with needsRerender makes the present preview worthless, so setProperty cancels and
    // deletes it; one with rebuildsRows changes which rows are laid out, not just their values.
    struct OptionCaption { const char* caption; bool needsRerender; bool rebuildsRows; };

    // "Reverse" and the two "Add" entries at the end need no new render because they act on the
    // finished file: reversal happens in saveCompletePreview, the library dialog opens in the
    // destructor.
    const OptionCaption optionCaptions[] =
    {
        { "File", true, false }, { "Format", true, true }, { "Stereo", true, false }, { "Sample Rate", true, false },
        { "Sample Size", true, false }, { "Quality", true, false }, { "Pass Through Plugins", true, false },
        { "Remove Silence at Start/End", true, false }, { "Normalise", true, true },
        { "Adjust Level Based on RMS", true, true }, { "RMS Level", true, true }, { "Peak Level", true, false },
        { "Dithering Enabled", true, false }, { "Only Render Marked Region", true, false },
        { "Render Each Track to a Separate File", true, true }, { "Render at 1x Play-Speed", true, false },
        { "Add ID3/Vorbis Info", true, true }, { "Edit", true, false }, { "Tracks to Render", true, false },
        { "Add Render Options", false, false }, { "Add to Library", false, false }, { "Reverse", false, false },
    };

    // Null for the dialog's own captions, such as the preparing row's; that is how setProperty and
    // getProperty tell the options' rows from those the dialog handles itself.
    const OptionCaption* findOption (const juce::String& caption)
    {
        for (auto& o : optionCaptions)
            if (caption == TRANS(o.caption))
                return &o;

        return nullptr;
    }

    /** The options' boolean settings by caption. */
    juce::CachedValue<bool>* findBoolSetting (RenderOptions& o, const juce::String& caption)
    {
        // The pointers lead into the caller's options, so the result must not be kept longer than
        // they live.
        const std::pair<const char*, juce::CachedValue<bool>*> settings[] =
        {
            { "Stereo", &o.stereo }, { "Pass Through Plugins", &o.usePlugins },
            { "Remove Silence at Start/End", &o.removeSilence }, { "Normalise", &o.normalise },
            { "Adjust Level Based on RMS", &o.adjustBasedOnRMS }, { "Dithering Enabled", &o.dither },
            { "Only Render Marked Region", &o.markedRegion }, { "Render Each Track to a Separate File", &o.tracksToSeparateFiles },
            { "Render at 1x Play-Speed", &o.realTime }, { "Add ID3/Vorbis Info", &o.addMetadata },
            { "Add to Library", &o.addRenderToLibrary }, { "Reverse", &o.reverseRender },
        };

        for (auto& [name, value] : settings)
            if (caption == TRANS(name))
                return value;

        return nullptr;
    }

    // Empty when the options have no audio format, as with a MIDI render; index lookups in the
    // result then give -1 or an empty string instead of failing.
    juce::StringArray getQualityOptions (RenderOptions& o)
    {
        if (auto* format = o.getAudioFormat())
            return format->getQualityOptions();

        return {};
    }

    bool isCaption (const juce::String& caption, const char* text)   { return caption == TRANS(text); }

    // Counted in UTF-8 bytes, not characters: an accented letter can take two of them.
    constexpr size_t maxFileNameBytes = 255;
}

//==============================================================================
struct GeneralExporter::AsyncMessage  : public juce::Message
{
    // The started and finished kinds just refresh the values shown; rebuildRowsKind lays the rows
    // out anew. See handleMessage.
    enum Kind { jobStartedKind = 0, jobFinishedKind = 1, rebuildRowsKind = 2 };

    explicit AsyncMessage (int k) : kind (k) {}
    const int kind;
};

// Deletes the dialog once its job has reported its end. The dialog owns this timer, so resetting
// closeRetrier calls off a close that is still waiting.
struct GeneralExporter::CloseRetrier  : public juce::Timer
{
    explicit CloseRetrier (GeneralExporter& e) : owner (e) {}

    void timerCallback() override
    {
        if (owner.currentJob != nullptr)
            return;

        stopTimer();
        // The dialog's destructor resets closeRetrier and so destroys this very object: nothing
        // here may be touched after this statement.
        delete &owner;
    }

    GeneralExporter& owner;
};

//==============================================================================
int GeneralExporter::showExporter (EditViewState& view, bool modal, RenderRequest* request)
{
    // Without a request, or with one that has no options, the layout is that of a whole edit,
    // matching the options the constructor makes in that case.
    const int type = request != nullptr && request->options != nullptr ? request->options->type.get() : (int) RenderOptions::wholeEdit;
    const int rows = (type == RenderOptions::selectedClips || type == RenderOptions::tracks) ? 8 : 11;

    // The dialog owns itself: closeWhenIdle or the CloseRetrier deletes it, so no caller may do so
    // or hold on to the pointer.
    auto* dialog = new GeneralExporter (view, request, rows);

    if (modal)
        return dialog->runModal();

    if (UIInteraction::canShowWindows())
        dialog->centreWithSize (dialog->getWidth(), dialog->getHeight());

    dialog->toFront (true);
    // Returns at once with the dialog still open, so the 0 below says nothing about how the user
    // answered. The modal path above is the one that waits.
    dialog->enterModalState (true);
    return 0;
}

GeneralExporter* GeneralExporter::getCurrentExporter() noexcept
{
    return currentExporter;
}

// Takes the edit out of playback, settles the options, lays out the rows and may start the first
// preview. fullRows keeps the full height, because okPressed shrinks numRows and a failed save has
// to restore it.
GeneralExporter::GeneralExporter (EditViewState& view, RenderRequest* r, int rows)
    : OkCancelDialogBox (TRANS("Render"), 24, rows, 30, TRANS("Cancel"), TRANS("Render")),
      viewState (view), edit (view.edit), fullRows (rows)
{
    currentExporter = this;
    setName (TRANS("Render"));

    if (r != nullptr && r->options != nullptr)
    {
        // A caller's request is borrowed: the dialog writes renderError and renderedItems into it,
        // and the caller reads them and deletes it.
        request = r;
    }
    else
    {
        request = new RenderRequest();
        request->options = RenderOptions::forEditRender (edit);
        // Covers a request without options too; it is set aside in favour of one that the
        // destructor deletes.
        ownsRequest = true;
    }

    // While the dialog is up the edit does not play.
    for (auto* t : TransportControl::getAllActiveTransports())
        t->stop (false, false, true, false);

    // Undone in the destructor, as is the release of the playback context below; each of these
    // steps needs its counterpart there.
    edit.setBeingRendered (true);

    if (auto* t = edit.getTransport())
        t->releasePlaybackContext();

    auto& options = *request->options;

    if (request->useUserDefaults)
    {
        auto& settings = UserSettings::getInstance();
        // The nested defaults give the order: the present setting, then the older one, then on.
        autoRender = settings.getBool (autoRenderSetting, settings.getBool (olderAutoRenderSetting, true));

        // Renders follow the device's rate unless the user chose one for renders of this
        // kind, or the caller did for this one.
        userSampleRate = options.getUserSampleRate();
        // Worked out before loadFromUserSettings, while the request's own rate is still the one in
        // the state.
        const bool rateChosen = userSampleRate.has_value() || request->keptOptions.contains ("renderSampleRate");

        // The caller's chosen values are set aside here because loading the user settings may
        // overwrite them. Say the request keeps renderSampleRate at 48000 and the settings hold
        // 44100: the loop below writes 48000 back, and as rateChosen is true the device's rate
        // does not replace it.
        juce::NamedValueSet kept;

        for (auto& id : request->keptOptions)
            kept.set (id, options.state[id]);

        options.loadFromUserSettings();

        // A void value means the property was absent before loading. It is removed again, so that
        // the option falls back to its default and does not carry the loaded setting.
        for (auto& k : kept)
            if (k.value.isVoid())
                options.state.removeProperty (k.name, options.undoManager);
            else
                options.state.setProperty (k.name, k.value, options.undoManager);

        if (! rateChosen)
            options.setSampleRate (getDeviceRenderRate());

        options.getHash();
    }

    // After the settings are loaded, since the file's extension depends on the format chosen
    // there. A destination given by the caller stays.
    if (options.destFile == juce::File())
        options.destFile = getDefaultDestination (edit, options);

    rebuildRows();

    if (autoRender)
        startRender();

    // Takes the same path as the button, including the question about existing files. If the
    // preview was started just above, okPressed finds its job running and merely marks it to be
    // saved on success.
    if (request->renderImmediately)
        okPressed();
}

// The order matters: files and settings are dealt with while the request is alive, the listener is
// removed before the job is let go, and the edit returns to playback last.
GeneralExporter::~GeneralExporter()
{
    auto& options = *request->options;

    // True when "Render" was pressed and neither a later option change, a failed save nor Cancel
    // has withdrawn it.
    if (renderAccepted)
    {
        // When the caller will itself place the render in the edit, the library dialog is skipped.
        const bool callerOffersClip = request->callerAppliesRender
                                        && options.addRenderOptions.get() != (int) RenderOptions::none;

        if (options.addRenderToLibrary.get() && ! callerOffersClip)
        {
            for (auto file : savedFiles)
            {
                // The library stays loaded while the dialog for this file is open.
                juce::SharedResourcePointer<LoopLibrary> library;
                AddToLibraryDialogue::run (file, nullptr);
            }
        }
    }
    else
    {
        cancelCurrentJob();
    }

    deleteRenderedFiles();

    // Takes the whole folder, including that of a job still running, which deleteRenderedFiles
    // leaves alone.
    if (previewFolder != juce::File())
        previewFolder.deleteRecursively();

    // Done after Cancel as well, so the options set in the dialog are remembered even if nothing
    // was rendered.
    if (request->useUserDefaults)
    {
        // A rate the user never picked is not stored: the next dialog follows the device.
        options.saveToUserSettings (userSampleRate);
        UserSettings::getInstance().setString (autoRenderSetting, autoRender ? "1" : "0");
    }

    // A job can outlive the dialog; without this it would report its end to a deleted listener.
    if (currentJob != nullptr)
        currentJob->removeListener (this);

    // A render that was asked for and saved nothing tells only why.
    if (renderAccepted && (! savedFiles.isEmpty() || jobMessage.isNotEmpty()))
    {
        const auto text = jobMessage.isNotEmpty() ? jobMessage : TRANS("Render Complete");

        if (auto* app = QuorvelleApp::getApp())
        {
            if (auto* window = app->getWindowManager().getFrontWindow())
            {
                auto& content = window->getContent();
                // The bubble points at the current tab's detail panel if there is one, otherwise
                // at the whole window content.
                juce::Component* target = &content;

                if (auto* tab = content.getCurrentTab())
                    if (auto* holder = tab->getDetailComponentHolder())
                        target = holder;

                BubbleController::showBubbleMessage (text, target);
            }
        }
    }

    if (isCurrentlyModal (false))
        exitModalState (0);

    setVisible (false);
    // If the close came from the retrier's own timer callback, that object is destroyed here while
    // its callback is still on the stack; the callback does nothing more afterwards.
    closeRetrier.reset();
    currentJob = nullptr;

    if (ownsRequest)
        delete request;

    request = nullptr;

    // Another dialog may have been opened since and taken the pointer over; it must not be cleared
    // from under that one.
    if (currentExporter == this)
        currentExporter = nullptr;

    edit.setBeingRendered (false);

    // An edit that is itself a preview does not get a playback context back.
    if (! edit.isPreview())
        if (auto* t = edit.getTransport())
            t->ensureContextAllocated (false);
}

//==============================================================================
bool GeneralExporter::isRenderOptionsProperty (const juce::String& caption)
{
    return findOption (caption) != nullptr;
}

bool GeneralExporter::isPropertyThatNeedsRerender (const juce::String& caption)
{
    // An unknown caption counts as needing no render.
    auto* o = findOption (caption);
    return o != nullptr && o->needsRerender;
}

// Works on the options alone, without a dialog: cancelling, deleting and starting previews is left
// to setProperty. Captions outside the table are ignored, and "Edit" has no value to store here.
void GeneralExporter::setRenderOptionsProperty (RenderOptions& options, const juce::String& caption, const juce::var& value)
{
    auto* option = findOption (caption);

    if (option == nullptr)
        return;

    if (auto* setting = findBoolSetting (options, caption))
    {
        // JUCE's CachedValue writes the property even for an equal value while it still stands at
        // its default, so the comparison keeps an untouched default out of the state. The branches
        // below compare for the same reason.
        if (setting->get() != (bool) value)
            *setting = (bool) value;
    }
    else if (isCaption (caption, "File"))
    {
        // The text is either what was typed or, starting with "$", the browse button's signal. A
        // typed name starting with "$" therefore opens the chooser too.
        auto text = value.toString();

        // The file row's browse button asks for the file.
        if (text.startsWith ("$"))
        {
            UIResponder::FileChooserRequest chooser;
            chooser.mode = UIResponder::FileChooserRequest::Mode::saveFile;
            chooser.title = TRANS("Render to a file");
            chooser.initialLocation = options.destFile;
            chooser.filePatterns = "*" + options.destFile.getFileExtension();
            // A file that is there is replaced only on "Render", which asks about it.
            chooser.warnAboutOverwriting = false;
            const auto chosen = UIInteraction::chooseFiles (chooser);

            // A dismissed chooser leaves the destination as it was.
            if (chosen.isEmpty())
                return;

            text = chosen.getFirst().getFullPathName();
        }

        // A message does not have to mean refusal: the name may have been accepted in a changed
        // form, and the user is told which.
        const auto message = setDestinationFromText (options, text);

        if (message.isNotEmpty())
            UIInteraction::showWarningBox (TRANS("Render"), message);
    }
    else if (isCaption (caption, "Format"))
    {
        options.setFormatByName (value.toString());
    }
    else if (isCaption (caption, "Sample Rate"))
    {
        if (options.sampleRate.get() != (int) value)
            options.setSampleRate ((int) value);
    }
    else if (isCaption (caption, "Sample Size"))
    {
        // getIntValue reads the leading digits, so the row's "24-bit" gives 24.
        // getRenderOptionsProperty builds the same text in the other direction.
        const int depth = value.toString().getIntValue();

        if (options.bitDepth.get() != depth)
            options.bitDepth = depth;
    }
    else if (isCaption (caption, "Quality"))
    {
        // Stored as a position in the current format's list, so the same index can mean another
        // quality once the format changes. A text not in the list gives -1, which reads back as an
        // empty string.
        const int index = getQualityOptions (options).indexOf (value.toString());

        if (options.qualityIndex.get() != index)
            options.qualityIndex = index;
    }
    else if (isCaption (caption, "RMS Level") || isCaption (caption, "Peak Level"))
    {
        auto& level = isCaption (caption, "RMS Level") ? options.rmsLevelDb : options.peakLevelDb;

        if (level.get() != (double) value)
            level = (double) value;
    }
    else if (isCaption (caption, "Add Render Options"))
    {
        // The position in the list is the stored value, and the destructor compares it with
        // RenderOptions::none; the order of the names has to agree with that enum.
        const int index = options.getAddRenderOptionNames().indexOf (value.toString());

        if (options.addRenderOptions.get() != index)
            options.addRenderOptions = index;
    }
    else if (isCaption (caption, "Tracks to Render"))
    {
        if (options.tracksText.get() != value.toString())
            options.tracksText = value.toString();
    }

    // There is no dialog at hand to rebuild, so a flag is left in the options. setProperty clears
    // it and posts the rebuild. It is raised even if the value was the same as before.
    if (option->rebuildsRows)
        options.rowsChanged = true;

    options.getHash();
}

// The counterpart of setRenderOptionsProperty: what is returned here has to be in the form that
// method can read back.
juce::var GeneralExporter::getRenderOptionsProperty (RenderOptions& options, const juce::String& caption)
{
    if (auto* setting = findBoolSetting (options, caption))
        return setting->get();

    if (isCaption (caption, "File"))          return options.destFile.getFullPathName();
    // As a whole number, so that the choice row shows it as one of its choices.
    if (isCaption (caption, "Sample Rate"))   return options.sampleRate.get();
    if (isCaption (caption, "Sample Size"))   return juce::String (options.bitDepth.get()) + "-bit";

    if (isCaption (caption, "Format"))
    {
        // MIDI has no juce::AudioFormat to ask for a name, so it is tested first.
        if (options.format.get() == RenderOptions::midi)
            return "MIDI file";

        if (auto* format = options.getAudioFormat())
            return format->getFormatName();

        return juce::String();
    }

    if (isCaption (caption, "Quality"))
    {
        const auto qualities = getQualityOptions (options);
        // StringArray gives an empty string for an index out of range, which covers -1 and an
        // index left over from a format with more qualities.
        return qualities[options.qualityIndex.get()];
    }

    if (isCaption (caption, "RMS Level") || isCaption (caption, "Peak Level"))
    {
        const double level = isCaption (caption, "RMS Level") ? options.rmsLevelDb.get() : options.peakLevelDb.get();
        // Carries the number together with the text to show for it, so the row can display a gain
        // and still edit a plain value.
        return SelectableClassWithPropertyPanel::createValueWithSuffix ((float) level, getGainText (level, 2, -100.0));
    }

    if (isCaption (caption, "Add Render Options"))
        return options.getAddRenderOptionNames()[options.addRenderOptions.get()];

    if (isCaption (caption, "Tracks to Render"))
        return trackIdsToString (options.getTrackIds());

    // Reached by "Edit", which is an option caption but holds no value.
    return {};
}

// Accepts an absolute path or a bare name. The result is empty if the text was used as it stands;
// otherwise it says why the text was refused, with the destination unchanged, or how the accepted
// name was altered.
juce::String GeneralExporter::setDestinationFromText (RenderOptions& options, const juce::String& text)
{
    const auto typed = text.trim();

    if (typed.isEmpty())
        return TRANS("The render needs a file name.");

    bool renamed = false, shortened = false;
    juce::File target;

    if (juce::File::isAbsolutePath (typed))
    {
        // Whole path parts are compared, so "/music/../a.wav" is refused while "/music/a..b.wav"
        // is fine.
        if (juce::StringArray::fromTokens (typed, "/", {}).contains (".."))
            return TRANS("A render file's path can't contain \"..\": XPTHX was not used.").replace ("XPTHX", typed);

        target = juce::File (typed);
    }
    else
    {
        // Drops characters not allowed in names, the slash among them: "A/B mix.wav" becomes "AB
        // mix.wav". A relative path thus can't lead into another folder.
        const auto name = juce::File::createLegalFileName (typed);

        // Catches text with nothing usable left, such as "//", and the names "." and "..", which
        // stand for folders.
        if (name.isEmpty() || name.containsOnly ("."))
            return TRANS("\"XNMX\" can't be used as the name of a render file.").replace ("XNMX", typed);

        renamed = name != typed;
        // A bare name stays in the folder of the present destination; the music folder serves when
        // there is none yet.
        const auto folder = options.destFile != juce::File() ? options.destFile.getParentDirectory()
                                                              : juce::File::getSpecialLocation (juce::File::userMusicDirectory);
        target = folder.getChildFile (name);
    }

    // A name longer than the file system allows is shortened, keeping its extension.
    if ((size_t) target.getFileName().getNumBytesAsUTF8() > maxFileNameBytes)
    {
        const auto extension = target.getFileExtension();
        auto stem = target.getFileNameWithoutExtension();

        // Whole characters are dropped while bytes are counted, so no multi-byte character is cut
        // in two. For an absolute path whose name has 130 two-byte letters and ".wav", the size is
        // 264 bytes; dropping five letters leaves 125 * 2 + 4 = 254, which fits.
        while (stem.isNotEmpty() && (size_t) (stem + extension).getNumBytesAsUTF8() > maxFileNameBytes)
            stem = stem.dropLastCharacters (1);

        target = target.getSiblingFile (stem + extension);
        shortened = true;
    }

    options.destFile = target;
    options.updateForFormat();
    options.getHash();

    // Read back after updateForFormat, which may adjust the destination, so that the message shows
    // the name really used.
    const auto finalName = options.destFile.getFileName();

    // If the name was both cleaned up and shortened, this message is the one shown.
    if (shortened)
        return TRANS("The name of the render file was too long and was shortened to \"XNMX\".").replace ("XNMX", finalName);

    if (renamed)
        return TRANS("The name of the render file was changed to \"XNMX\": a file name can't contain \"/\" or the characters that are not allowed in file names.")
                 .replace ("XNMX", finalName);

    return {};
}

// Tries the edit file's folder, then the project's, then the music folder, moving on when one is
// unset or not a directory. The options end up with the destination they came in with; the caller
// stores the result.
juce::File GeneralExporter::getDefaultDestination (Edit& edit, RenderOptions& options)
{
    auto folder = edit.getEditFile().getParentDirectory();

    if (folder == juce::File() || ! folder.isDirectory())
        if (auto project = edit.getProject())
            folder = project->getProjectFolder();

    if (folder == juce::File() || ! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userMusicDirectory);

    auto name = juce::File::createLegalFileName (edit.getEditFile().getFileNameWithoutExtension());

    if (name.isEmpty())
        name = "Render";

    // updateForFormat works on the options' own destination, so that is lent out for a moment: set
    // to a ".wav" name, adjusted to the format, read, and put back.
    const juce::File previous = options.destFile;
    options.destFile = folder.getChildFile (name + ".wav");
    options.updateForFormat();
    auto result = options.destFile;
    options.destFile = previous;
    return result;
}

//==============================================================================
juce::StringArray GeneralExporter::getButtonNames()
{
    juce::StringArray names (TRANS("Cancel"));

    // "Render" goes away once a render is waiting to be saved. An option change or a failed save
    // clears the flag and brings it back at the next rebuild.
    if (! closeWhenRendered)
        names.add (TRANS("Render"));

    return names;
}

void GeneralExporter::setProperty (const juce::String& caption, const juce::var& value)
{
    if (isRenderOptionsProperty (caption))
    {
        // Changing an option takes back an earlier "Render" or a waiting close: what was accepted
        // is no longer what the options describe.
        closeRetrier.reset();
        closeWhenRendered = false;
        renderAccepted = false;

        const bool rerender = isPropertyThatNeedsRerender (caption);

        if (rerender)
        {
            // The job is cancelled first, but its folder survives the deletion that follows,
            // because currentJob is still set; renderJobFinished removes it when the job reports.
            cancelCurrentJob();
            deleteRenderedFiles();
        }

        auto& options = *request->options;

        // The tags belong to this dialog's edit.
        if (isCaption (caption, "Edit"))
            ID3Dialog::showFor (edit);

        setRenderOptionsProperty (options, caption, value);

        // Noted just for a change made in the dialog. The destructor saves this value, so a rate
        // that merely followed the device stays out of the settings.
        if (isCaption (caption, "Sample Rate"))
            userSampleRate = options.sampleRate.get();

        if (options.rowsChanged)
        {
            options.rowsChanged = false;
            // Posted, not called: rebuildRows clears the property set, and a row of that set may
            // be the one whose change is being handled here.
            postAsync (AsyncMessage::rebuildRowsKind);
        }

        if (autoRender && rerender)
            prepareRender (true);
    }
    else if (isCaption (caption, preparingCaption))
    {
        preparing = (bool) value;
        refreshRows();
    }
    else if (isCaption (caption, autoRenderCaption))
    {
        autoRender = (bool) value;

        // Switching the preview on renders afresh even if a finished preview exists, as
        // prepareRender deletes it.
        if (autoRender)
            prepareRender (true);
    }
}

juce::var GeneralExporter::getProperty (const juce::String& caption)
{
    if (isRenderOptionsProperty (caption))      return getRenderOptionsProperty (*request->options, caption);
    if (isCaption (caption, errorsCaption))     return jobMessage;
    if (isCaption (caption, thumbnailCaption))
    {
        // The saved file once "Render" has saved it; until then the preview, if any.
        if (! savedFiles.isEmpty())
            return request->options->destFile.getFullPathName();

        // Also given while the job runs, so the thumbnail can follow the file as it grows. An
        // empty string means there is nothing to draw.
        return currentJob != nullptr || completePreview != juce::File() ? previewFile.getFullPathName() : juce::String();
    }

    if (isCaption (caption, preparingCaption))  return preparing;
    if (isCaption (caption, autoRenderCaption)) return autoRender;
    return {};
}

//==============================================================================
void GeneralExporter::rebuildRows()
{
    auto& set = *internalSelectable->propertySet;
    set.clear();
    set.pageNames.clear();
    set.currentPage = 0;

    // Rows are placed from the bottom: with 11 rows the options take the top 8 and the thumbnail
    // starts at row 9, two rows high. With the 2 rows left after "Render" it starts at row 0.
    const int r = numRows;
    const auto& selection = internalSelectable->selection;

    set.addProperty (new ThumbnailProgressComp (PropertyID (thumbnailCaption), TRANS("Render Progress"), selection,
                                                savedFiles.isEmpty() ? TRANS("Preview Complete") : TRANS("Export Complete")),
                     0, r - 2, 24, 2);

    if (! closeWhenRendered)
    {
        createPropertyComponents (viewState, *request->options, set, selection, 0, 0, 24, r - 3);
        // The error and preparing rows lie over the thumbnail, in the same place and size;
        // getProperty feeds them jobMessage and preparing.
        set.addProperty (new ErrorPropertyComp (PropertyID (errorsCaption), {}, selection), 0, r - 2, 24, 2);
        set.addProperty (new PreparingPropertyComp (PropertyID (preparingCaption), TRANS("Live Render Preview"), selection),
                         0, r - 2, 24, 2);

        // A note render has its "Reverse" switch in the right quarter of the same row:
        // this switch keeps to the quarter before it, so that both can be reached.
        const int type = request->options->type.get();
        const bool shortLayout = type == RenderOptions::selectedClips || type == RenderOptions::tracks;
        // In the full layout the switch runs from column 12 to 18 of the 24, leaving 18 to 24 free
        // for "Reverse".
        set.addToggleButtonProperty (PropertyID (autoRenderCaption), TRANS("Enables automatic rendering when options are changed"),
                                     3, 12, shortLayout ? r - 4 : r - 3, shortLayout ? 12 : 6);
    }

    createButtons();
}

void GeneralExporter::refreshRows()
{
    refreshDialogPropertyComps (getContentComponent());
}

void GeneralExporter::postAsync (int kind)
{
    // JUCE takes ownership of the message and delivers it later on the message thread.
    postMessage (new AsyncMessage (kind));
}

// Drops the old preview and its message, then renders now or after a pause. Each further delayed
// call restarts the timer, so a quick run of changes ends in one render.
void GeneralExporter::prepareRender (bool delayed)
{
    deleteRenderedFiles();
    jobMessage.clear();
    setProperty (TRANS(preparingCaption), true);

    if (delayed)
        startTimer (renderDelayMs);
    else
        timerCallback();
}

void GeneralExporter::timerCallback()
{
    stopTimer();

    // A cancelled job may not have reported yet. The timer then keeps trying, since startRender
    // would overwrite currentJob and jobFolder, which the old job's report still needs.
    if (currentJob != nullptr)
        startTimer (renderDelayMs);
    else
        startRender();
}

void GeneralExporter::startRender()
{
    setProperty (TRANS(preparingCaption), false);

    auto& options = *request->options;

    // Each preview goes to a folder of its own, under the destination's name: a job
    // that is cancelled may still finish while the next one runs.
    if (previewFolder == juce::File())
    {
        auto* temp = TempDirectoryManager::getInstance();
        const auto base = temp != nullptr ? temp->getTempDirectory() : TempDirectoryManager::getDefaultDirectory();
        previewFolder = base.getChildFile ("render_preview_" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()))
                            .getNonexistentSibling (false);
    }

    jobFolder = previewFolder.getChildFile (juce::String (++numPreviews));
    // Keeps the destination's file name: saveCompletePreview finds the rendered files by the names
    // of their targets.
    previewFile = jobFolder.getChildFile (options.destFile.getFileName());

    // No job exists after this failure, so no report will come; the reason has to be shown from
    // here.
    if (! jobFolder.createDirectory())
    {
        jobMessage = TRANS("The render could not be started: the folder XFLDX could not be made.")
                       .replace ("XFLDX", jobFolder.getFullPathName().quoted());
        refreshRows();
        return;
    }

    currentJob = options.createRenderJob (viewState, previewFile).get();
    // The flag speaks of the current job, so it starts afresh with each one.
    currentJobCancelled = false;

    if (currentJob != nullptr)
    {
        currentJob->addListener (this);
        refreshRows();
    }
    else
    {
        // Without a job nothing will be written or reported, so the empty folder is removed at
        // once.
        jobFolder.deleteRecursively();
    }
}

void GeneralExporter::cancelCurrentJob()
{
    // The job deletes what it wrote and reports its end as a failure; currentJob stays
    // until that report arrives.
    if (currentJob != nullptr)
    {
        currentJob->cancel();
        currentJobCancelled = true;
    }
}

void GeneralExporter::jobStarted (RenderManager::Job&)
{
    jobMessage.clear();
    postAsync (AsyncMessage::jobStartedKind);
}

// The single place where a job is let go, whether it completed, failed or was cancelled. If
// "Render" was already pressed, a good result is saved here.
void GeneralExporter::renderJobFinished (RenderManager::Job& job, bool completedOk)
{
    job.removeListener (this);

    // Other kinds of job carry no error text; the last message then stays as it is.
    if (auto* editJob = dynamic_cast<EditRenderJob*> (currentJob.get()))
    {
        request->renderError = editJob->getErrorMessage();
        jobMessage = editJob->getErrorMessage();
    }

    // A job told to stop may still have completed: its preview is not wanted either.
    const bool wanted = completedOk && ! currentJobCancelled;
    // Cleared before anything below runs, because deleteRenderedFiles spares the folder of a
    // current job and would otherwise leave this one behind.
    currentJob = nullptr;
    currentJobCancelled = false;

    if (wanted)
    {
        // A folder, not a file: rendering tracks separately leaves several files in it.
        completePreview = jobFolder;

        if (renderAccepted && saveCompletePreview())
        {
            // Closing deletes the dialog, which can't be done inside the job's callback to it, so
            // it waits for the next turn of the message loop.
            if (closeWhenRendered)
                triggerAsyncUpdate();

            postAsync (AsyncMessage::rebuildRowsKind);
        }
    }
    else
    {
        deleteRenderedFiles();
    }

    postAsync (AsyncMessage::jobFinishedKind);
}

void GeneralExporter::handleMessage (const juce::Message& message)
{
    if (auto* m = dynamic_cast<const AsyncMessage*> (&message))
    {
        if (m->kind == AsyncMessage::jobStartedKind || m->kind == AsyncMessage::jobFinishedKind)
            refreshRows();
        else if (m->kind == AsyncMessage::rebuildRowsKind)
            rebuildRows();
    }
}

void GeneralExporter::handleAsyncUpdate()
{
    closeWhenIdle();
}

//==============================================================================
void GeneralExporter::okPressed()
{
    // A close still waiting from before must not delete the dialog while the question below is
    // open.
    closeRetrier.reset();

    // Asked before anything is marked as accepted, so declining leaves the preview and the options
    // as they are.
    if (! confirmReplacingTargets())
        return;

    renderAccepted = true;

    // Idle here means one of three things: a finished preview, saved now; no live preview, so the
    // render starts now; or a live preview that failed, in which case the dialog closes and the
    // destructor shows the reason.
    if (! preparing && currentJob == nullptr)
    {
        if (completePreview != juce::File())
        {
            // On failure the dialog has already been restored with the reason shown, so it must
            // not be shrunk or closed below.
            if (! saveCompletePreview())
                return;
        }
        else if (! autoRender)
        {
            // Without the live preview the render starts now; the dialog closes when it ends.
            closeWhenRendered = true;
            prepareRender (false);
            postAsync (AsyncMessage::rebuildRowsKind);
        }

        // If the render was started just above, closeWhenIdle finds the job running and leaves the
        // closing to the retrier. A failed save resets that retrier, so the dialog stays.
        triggerAsyncUpdate();
    }
    else
    {
        // The render pending or running is saved once it has succeeded.
        closeWhenRendered = true;
        refreshRows();
        postAsync (AsyncMessage::rebuildRowsKind);
    }

    refreshRows();
    // From here the dialog shows just the progress; saveCompletePreview sets fullRows again if
    // saving fails.
    numRows = 2;
    rebuildRows();
}

// Asks the engine for the files these options produce, one per track when they are separate. Both
// the question about replacing and the saving use this list, so they speak of the same files.
juce::Array<juce::File> GeneralExporter::getTargetFiles()
{
    juce::Array<juce::File> files;

    for (auto& one : Renderer::getSeparateTrackRenders (request->options->getRenderParameters (edit, nullptr, viewState.getMarkedRegion())))
        files.add (one.destFile);

    return files;
}

// True if nothing would be replaced or the user agrees. The folder named in the message is that of
// the last existing file found.
bool GeneralExporter::confirmReplacingTargets()
{
    juce::StringArray existing;
    juce::File folder;

    for (auto& f : getTargetFiles())
    {
        if (f.exists())
        {
            existing.add (f.getFileName());
            folder = f.getParentDirectory();
        }
    }

    if (existing.isEmpty())
        return true;

    juce::String message;
    const auto folderName = folder.getFullPathName().quoted();

    if (existing.size() == 1)
    {
        message = TRANS("XFILEX already exists in the folder XFLDX.").replace ("XFILEX", existing[0].quoted()).replace ("XFLDX", folderName)
                    + "\n\n" + TRANS("Do you want to replace it with this render?");
    }
    else
    {
        constexpr int maxNamesShown = 12;
        juce::StringArray shown;

        // With 15 existing files, 12 names are listed and the line after them says "and 3 more";
        // with exactly 12 that line is left out.
        for (int i = 0; i < std::min (existing.size(), maxNamesShown); ++i)
            shown.add (existing[i].quoted());

        if (existing.size() > maxNamesShown)
            shown.add (TRANS("and XNUMX more").replace ("XNUMX", juce::String (existing.size() - maxNamesShown)));

        message = TRANS("These files already exist in the folder XFLDX:").replace ("XFLDX", folderName)
                    + "\n" + shown.joinIntoString ("\n")
                    + "\n\n" + TRANS("Do you want to replace them with this render?");
    }

    return UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Render"), message,
                                           TRANS("Replace"), TRANS("Cancel"), this);
}

namespace
{
    /** Copies the file, checking every read and write; the copy is deleted on failure. */
    juce::Result copyFileChecked (const juce::File& source, const juce::File& copy)
    {
        juce::FileInputStream in (source);

        if (! in.openedOk())
            return juce::Result::fail (TRANS("The file XFILEX could not be read").replace ("XFILEX", source.getFullPathName().quoted()));

        // Shared with the stream so that it can still be asked after the stream is gone. The inner
        // block closes the stream first, so errors while flushing the last data are known by then.
        std::shared_ptr<const CheckedFileOutputStream::Status> status;
        juce::int64 copied = 0;

        {
            CheckedFileOutputStream out (copy);

            if (! out.openedOk())
                return juce::Result::fail (TRANS("The file XFILEX could not be made").replace ("XFILEX", copy.getFullPathName().quoted()));

            status = out.getStatus();
            juce::HeapBlock<char> buffer (65536);

            for (;;)
            {
                // Zero at the end and a negative value on error both end the loop; comparing the
                // copied size with the source's below tells a cut-off read from a full one.
                const int n = in.read (buffer, 65536);

                if (n <= 0 || ! out.write (buffer, (size_t) n))
                    break;

                copied += n;
            }
        }

        auto result = status->checkComplete (copy);

        if (result.wasOk() && copied != source.getSize())
            result = juce::Result::fail (TRANS("The file XFILEX could not be read").replace ("XFILEX", source.getFullPathName().quoted()));

        // A partial copy must not be left beside the target.
        if (result.failed())
            copy.deleteFile();

        return result;
    }

    /** Writes each file backwards into a folder "reversed" beside it, in the format
        given at the quality option of that index, and replaces each file of the list by
        its reversed copy. A MIDI render (no audio format) can not be turned round.
    */
    juce::Result writeReversedCopies (juce::Array<juce::File>& files, juce::AudioFormat* format, int qualityIndex)
    {
        if (format == nullptr)
            return juce::Result::fail (TRANS("A MIDI file can't be reversed"));

        for (auto& f : files)
        {
            // A subfolder lets the copy keep its file name. It lies inside the preview's folder,
            // so it goes when that is deleted.
            const auto reversed = f.getSiblingFile ("reversed").getChildFile (f.getFileName());
            // An earlier save that failed after reversing may have left this file, as the preview
            // is kept for another try.
            reversed.deleteFile();
            std::atomic<float> progress { 0.0f };

            if (! reversed.getParentDirectory().createDirectory()
                 || ! AudioFileUtils::reverse (f, reversed, progress, nullptr, true, format, qualityIndex))
            {
                reversed.deleteFile();
                return juce::Result::fail (TRANS("The file XFILEX could not be reversed").replace ("XFILEX", f.getFileName().quoted()));
            }

            // f refers to the list's own element, so the caller's list now names the reversed
            // copy. After a failure part way the list is mixed and must not be used.
            f = reversed;
        }

        return juce::Result::ok();
    }

    /** Puts complete files in place of their targets, all of them or none: each is linked
        (or, on another file system, copied) beside its target, then all are moved over
        their targets together. The sources stay; on failure every target is as it was.
    */
    juce::Result replaceFilesWith (const juce::Array<juce::File>& sources, const juce::Array<juce::File>& targets)
    {
        juce::OwnedArray<FileReplacement> replacements;
        juce::Array<FileReplacement*> list;

        for (int i = 0; i < sources.size(); ++i)
        {
            auto* r = replacements.add (new FileReplacement (targets[i]));
            list.add (r);
            const auto& beside = r->getFile();

            // A hard link costs no copying and leaves the source in place under its own name.
            if (::link (sources[i].getFullPathName().toRawUTF8(), beside.getFullPathName().toRawUTF8()) != 0)
            {
                // Taken at once, before another call can overwrite errno.
                const int error = errno;

                // These three mean that a link is not possible here: another file system, links
                // not supported or permitted, or too many links to the file. A plain copy may
                // still work; for other errors the save stops.
                if (error != EXDEV && error != EPERM && error != EMLINK)
                    return juce::Result::fail (beside.getFullPathName() + ": " + juce::String (std::strerror (error)));

                if (auto copied = copyFileChecked (sources[i], beside); copied.failed())
                    return copied;
            }
        }

        // Reached when each new file is ready beside its target, so up to here no target has been
        // touched.
        return FileReplacement::replaceTargets (list);
    }
}

// Moves the finished preview to its destination, reversed if asked. On failure it returns false
// with the dialog back in its full form and the preview kept, so "Render" can be pressed again
// without a new render.
bool GeneralExporter::saveCompletePreview()
{
    auto& options = *request->options;
    const auto targets = getTargetFiles();
    juce::Array<juce::File> sources;
    auto result = juce::Result::ok();

    for (auto& t : targets)
    {
        // Added even when the file is missing, to keep the indices in step with the targets. If
        // several are missing, the last one is reported.
        sources.add (completePreview.getChildFile (t.getFileName()));

        if (! sources.getLast().existsAsFile())
            result = juce::Result::fail (TRANS("The render has no file XFILEX").replace ("XFILEX", t.getFileName().quoted()));
    }

    // Also guards getFirst below, which needs at least one target.
    if (targets.isEmpty())
        result = juce::Result::fail (TRANS("Nothing was rendered"));

    // "Reverse" needs no new render: the preview stays as it was rendered, and what is
    // saved is that file turned round, in the format chosen.
    if (result.wasOk() && options.reverseRender.get())
        result = writeReversedCopies (sources, options.getAudioFormat(), options.qualityIndex.get());

    if (result.wasOk())
    {
        targets.getFirst().getParentDirectory().createDirectory();
        result = replaceFilesWith (sources, targets);
    }

    if (result.failed())
    {
        // The user's files are as they were; the dialog stays, with the reason shown.
        juce::Logger::writeToLog ("*** ERROR: Render: " + result.getErrorMessage());
        jobMessage = TRANS("The render could not be saved") + ": " + result.getErrorMessage();
        request->renderError = jobMessage;
        renderAccepted = false;
        closeWhenRendered = false;
        closeRetrier.reset();
        // Stops a close that was already triggered, which would take the error message away with
        // the dialog.
        cancelPendingUpdate();
        numRows = fullRows;
        rebuildRows();
        return false;
    }

    // Set before the preview is deleted: from now on getProperty points the thumbnail at the saved
    // file, and the destructor counts the render as done.
    savedFiles = targets;
    // Targets made as hard links keep their data when the preview's names are removed.
    deleteRenderedFiles();

    // What was read of the files that were there before is stale now.
    if (auto* files = AudioFileManager::getInstanceWithoutCreating())
        for (auto& t : targets)
            files->releaseFile (AudioFile (t));

    // The saved files become items of the edit's project when the options ask for it.
    const auto params = options.getRenderParameters (edit, nullptr, viewState.getMarkedRegion());
    juce::ReferenceCountedArray<ProjectItem> items;

    // Zero means that no project items are wanted. Without a matching project, or if an item can't
    // be made, the saved files stay and the list is just shorter or empty.
    if (params.addToProjectType != 0)
        if (auto* projects = ProjectManager::getInstance())
            if (auto project = projects->findProjectWithId (edit.getProjectID()))
                for (auto& t : targets)
                    if (auto item = Renderer::createProjectItemForRender (*project, params, t))
                        items.add (item);

    request->renderedItems = items;
    return true;
}

void GeneralExporter::closeButtonPressed()
{
    cancelCurrentJob();
    deleteRenderedFiles();
    renderAccepted = false;
    // Comes last because it may delete the dialog.
    closeWhenIdle();
}

// Deletes the dialog now if no job is running, otherwise leaves it to the retrier, which looks
// again every closeRetryMs. Calling it twice starts no second retrier.
void GeneralExporter::closeWhenIdle()
{
    if (closeRetrier == nullptr)
    {
        closeRetrier = std::make_unique<CloseRetrier> (*this);
        closeRetrier->startTimer (closeRetryMs);
    }

    if (currentJob != nullptr)
        return;

    closeRetrier->stopTimer();
    // The object is gone after this; callers must return without touching any member.
    delete this;
}

void GeneralExporter::deleteRenderedFiles()
{
    // Every preview but the one a running job still writes, which goes when it reports.
    if (previewFolder.isDirectory())
    {
        for (auto& folder : previewFolder.findChildFiles (juce::File::findDirectories, false))
        {
            // Its files are still being written. renderJobFinished clears currentJob and calls
            // this method again if the result is not wanted.
            if (currentJob != nullptr && folder == jobFolder)
                continue;

            for (auto& f : folder.findChildFiles (juce::File::findFiles, false))
                AudioFile (f).deleteFile();   // drops what was read of it too

            folder.deleteRecursively();
        }
    }

    // Forgotten even if a job is still running: a new preview counts as complete when
    // renderJobFinished says so.
    completePreview = juce::File();
}

// Empty until a preview has completed and again once it is saved or discarded. Sorted because a
// directory scan promises no order.
juce::Array<juce::File> GeneralExporter::getRenderedFiles() const
{
    juce::Array<juce::File> files;

    if (completePreview.isDirectory())
        files = completePreview.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false);

    files.sort();
    return files;
}
