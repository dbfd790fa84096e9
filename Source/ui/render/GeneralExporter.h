// The Render dialog: renders an edit, or part of it, to a file through the engine's
// render jobs, with a live preview that follows the options, progress and cancelling.
#pragma once

#include <optional>

#include "../widgets/StandardDialogueBox.h"

#include <quorvelle_engine/model/export/quorvelle_EditRenderJob.h>
#include <quorvelle_engine/model/export/quorvelle_RenderOptions.h>

namespace quorvelle_engine { class Edit; class EditViewState; }

//==============================================================================
/** The Render dialog. It edits a RenderOptions object through rows that read and write
    it by caption, renders a preview of the options in the background (at once, and one
    second after each change that alters the output while "Render Automatically" is on)
    and shows the render's progress or its error.

    The preview is written to a folder of the dialog's own among the engine's temporary
    files, never to the destination. "Render" saves it under the destination's name (for
    separate track files, each beside it), once the render is over; files that are
    there already are replaced only after a question that names them, and all of them
    or none. "Cancel", or closing without "Render", deletes the previews: the
    destination's folder is left as it was when the dialog opened.

    While the dialog exists its edit is marked as being rendered and has no playback
    context; every transport is stopped when it opens.
*/
class GeneralExporter  : public OkCancelDialogBox,
                         private quorvelle_engine::RenderManager::Job::Listener,
                         private juce::AsyncUpdater,
                         private juce::Timer,
                         private juce::MessageListener
{
public:
    /** The caller's request and the render's result. */
    struct RenderRequest
    {
        std::unique_ptr<quorvelle_engine::RenderOptions> options;
        /** The last finished job's error text, empty after a good render. */
        juce::String renderError;
        /** The project items the last finished render made (normally its file). */
        juce::ReferenceCountedArray<quorvelle_engine::ProjectItem> renderedItems;
        /** Load the user's default options and "autoRender" when opening, store them when closing. */
        bool useUserDefaults = true;
        /** Act as if "Render" was pressed as soon as the dialog opens. */
        bool renderImmediately = false;
        /** Options the caller chose for this render (by their state names), kept over the
            user's defaults when those are loaded.
        */
        juce::Array<juce::Identifier> keptOptions;
        /** The caller puts the render into the edit (RenderOptions::applyRenderToEdit)
            and offers the new clip to the loop library itself: the dialog then offers no
            file of its own, unless the options add nothing to the edit.
        */
        bool callerAppliesRender = false;
    };

    /** Opens the dialog for the view's edit. Modal: runs it through the dialog seam and
        returns its result once it has deleted itself (the caller then reads its own
        request; with a null request the dialog makes and deletes its own). Not modal: shows
        it in the modal state and returns 0 at once. The dialog always deletes itself.
    */
    static int showExporter (quorvelle_engine::EditViewState&, bool modal, RenderRequest* request = nullptr);

    /** The dialog that is open now, if any (one at a time: it is modal). */
    static GeneralExporter* getCurrentExporter() noexcept;

    ~GeneralExporter() override;

    //==============================================================================
    // The options' captions, untranslated.

    /** True for every caption of the render options. */
    static bool isRenderOptionsProperty (const juce::String& caption);

    /** True for the option captions whose change alters the rendered file. */
    static bool isPropertyThatNeedsRerender (const juce::String& caption);

    /** Writes a row's value into the options: plain settings only when they change;
        "File" takes the target (see setDestinationFromText); "Format", "Quality" and
        "Add Render Options" by their names; the rows-changed flag is raised after the
        settings the rows depend on. The options' hash is computed again afterwards.
    */
    static void setRenderOptionsProperty (quorvelle_engine::RenderOptions&, const juce::String& caption, const juce::var&);

    /** A row's value read from the options. */
    static juce::var getRenderOptionsProperty (quorvelle_engine::RenderOptions&, const juce::String& caption);

    /** Adds the rows that edit the options to the set, in the grid area (columns x0 to
        x0 + W, rows y0 to y0 + H), by the options' render type and format: the file, the
        format and its settings, the level switches, the track and speed switches, the
        tag switch for Ogg-Vorbis and MP3, and for clip, track and note renders where the
        result goes. The options are moved onto a rate, depth and quality the format offers.
        Edit clip options (type 0) get the edit clip's rows (rate, size, level switches and
        the tracks to render, the options' values left as they are) when the first of the
        objects is an edit clip, and no rows otherwise.
    */
    static void createPropertyComponents (quorvelle_engine::EditViewState&, quorvelle_engine::RenderOptions&,
                                          UIPropertySet&, const quorvelle_engine::SelectableList& objects,
                                          int x0, int y0, int W, int H);

    /** Whether the view's marked region is longer than 0.05 s. */
    static bool isMarkedRegionUsable (quorvelle_engine::EditViewState&);

    /** Takes a typed target: an absolute path, or a name for the current target's folder.
        A name is made a legal file name (a "/" and other forbidden characters go), a name
        longer than 255 bytes is shortened keeping its extension, and a path with a ".."
        part, or a name that is nothing but dots, is refused. The extension follows the
        format. Returns the message that tells the user what was changed or refused, empty
        when the text was taken as it is.
    */
    static juce::String setDestinationFromText (quorvelle_engine::RenderOptions&, const juce::String& text);

    /** Where a render goes when the options name no file: the edit's file's folder (or
        the project's folder), the edit's name as a legal file name, the format's extension.
    */
    static juce::File getDefaultDestination (quorvelle_engine::Edit&, quorvelle_engine::RenderOptions&);

    //==============================================================================
    juce::StringArray getButtonNames() override;
    void setProperty (const juce::String& caption, const juce::var& value) override;
    juce::var getProperty (const juce::String& caption) override;
    void okPressed() override;
    void closeButtonPressed() override;

    /** The request whose options the dialog edits. */
    RenderRequest& getRequest() noexcept                    { return *request; }
    quorvelle_engine::Edit& getEdit() noexcept              { return edit; }

    /** The files of the finished preview that matches the options (none while a render
        is pending or running, or after one failed).
    */
    juce::Array<juce::File> getRenderedFiles() const;

    /** The files "Render" saved, under the destination's name. */
    const juce::Array<juce::File>& getSavedFiles() const noexcept   { return savedFiles; }

    /** The job rendering now, or null. */
    quorvelle_engine::RenderManager::Job* getCurrentJob() const noexcept    { return currentJob.get(); }

    bool isPreparing() const noexcept                       { return preparing; }
    bool isAutoRendering() const noexcept                   { return autoRender; }
    bool isClosingWhenRendered() const noexcept             { return closeWhenRendered; }

    /** The last finished job's message, shown by the error row and the closing bubble. */
    const juce::String& getJobMessage() const noexcept      { return jobMessage; }

    /** The wait between the last change and the render it starts. */
    static constexpr int renderDelayMs = 1000;

    /** The poll of a close that waits for its job. */
    static constexpr int closeRetryMs = 50;

    /** The timer of the delayed render: public so that tests can fire it at once. */
    void timerCallback() override;

private:
    struct AsyncMessage;
    struct CloseRetrier;

    GeneralExporter (quorvelle_engine::EditViewState&, RenderRequest*, int rows);

    quorvelle_engine::EditViewState& viewState;
    quorvelle_engine::Edit& edit;
    const int fullRows;
    bool preparing = false, closeWhenRendered = false, renderAccepted = false, autoRender = true;
    RenderRequest* request = nullptr;
    bool ownsRequest = false;

    /** The sample rate the user chose for renders of this kind, in this dialog or an
        earlier one; none while renders follow the device's rate.
    */
    std::optional<int> userSampleRate;
    quorvelle_engine::RenderManager::Job::Ptr currentJob;
    /** Set when the current job was told to stop: what it writes is no longer wanted. */
    bool currentJobCancelled = false;

    /** The dialog's folder for its previews, made on the first render; each job writes
        into a folder of its own inside it.
    */
    juce::File previewFolder;
    int numPreviews = 0;
    /** The folder of the current (or last) job, and the file it writes. */
    juce::File jobFolder, previewFile;
    /** The folder of the finished preview that matches the options, if any. */
    juce::File completePreview;
    /** What "Render" saved. */
    juce::Array<juce::File> savedFiles;

    juce::String jobMessage;
    std::unique_ptr<CloseRetrier> closeRetrier;

    void rebuildRows();
    void prepareRender (bool delayed);
    void startRender();
    void cancelCurrentJob();
    void closeWhenIdle();
    void deleteRenderedFiles();
    /** The files a render of the options makes: the destination, or with separate files
        one per track beside it.
    */
    juce::Array<juce::File> getTargetFiles();
    /** Asks before files that are there would be replaced; true to go on. */
    bool confirmReplacingTargets();
    /** Moves the finished preview in place of the targets and makes its project items;
        on failure the targets are as they were, and the dialog shows why and stays open.
    */
    bool saveCompletePreview();
    void refreshRows();
    void postAsync (int kind);

    void jobStarted (quorvelle_engine::RenderManager::Job&) override;
    void renderJobFinished (quorvelle_engine::RenderManager::Job&, bool completedOk) override;
    void handleAsyncUpdate() override;
    void handleMessage (const juce::Message&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneralExporter)
};
