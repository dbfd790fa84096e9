#pragma once

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/edit/quorvelle_XmlEdit.h>
#include <quorvelle_engine/model/export/quorvelle_RenderOptions.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>

namespace quorvelle_engine
{

/** An audio clip whose sound is another edit of a project (its source edit), rendered
    into a "render_" file of the host edit's temporary folder.

    The render options are properties of the clip's own CLIP tree ("renderTracks",
    "renderSampleRate", ...). The file is named after a hash of everything the render
    depends on: the last significant change of the source edit and of every edit nested
    in it through edit clips, the render options and the reverse switch. Whenever one of
    those changes (a nested edit saved with real changes, another option, the clip
    reversed) the hash and the file name change, and the clip's file timer renders the
    new file about 600 ms later. Two clips with equal settings share one file and job.

    The clip listens to the shared records (XmlEdit) of all the edits it depends on.
    Message thread only.
*/
class EditClip  : public AudioClipBase,
                  private SharedFileManager::SharedFile::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<EditClip>;

    /** Made by the clip factory, with the source id read from the tree; the id is
        written back to "source".
    */
    EditClip (const juce::ValueTree&, ProjectItemID itemID, ProjectItemID sourceID, ClipTrack&);
    ~EditClip() override;

    //==============================================================================
    juce::String getSelectableDescription() override;
    void changed() override;
    void initialise() override;

    /** Looks the source edit up again, follows its nesting and switches to the render
        file of the new hash, starting a render when that file is missing.
    */
    void updateSourceReference() override;

    bool isMidi() const override                    { return false; }
    bool canRelinkMissingFile() override            { return false; }
    void copySettingsFrom (const Clip&) override;
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

    /** The source edit's length in seconds; 0 without a source edit. */
    double getSourceLength() const override;

    /** The current file, except that an edit file counts as no audio file. */
    AudioFile getAudioFile() const override;

    /** The source edit's file; none without a source edit. */
    juce::File getOriginalFile() const override;

    juce::int64 getHash() const override            { return hash; }
    AudioFileInfo getWaveInfo() const override      { return waveInfo; }

    /** True when rendering is on, a source edit of some length is present and the
        clip has render options.
    */
    bool needsRenderedFile() const override;

    /** The running job for the file, or a new edit render job of the source edit. */
    RenderManager::Job::Ptr createRenderJob (const AudioFile&) override;

    void markSourceChanged() override;
    juce::String getRenderStatusText() const override;
    juce::String getClipStatusText() const override;
    void fillLoopInfoFromSource() override;
    bool allowsClipEffects() const override         { return false; }

    /** True for the clip's own files, and for the render file of its current hash. */
    bool usesFile (const AudioFile&) const override;

    /** One of the edits the clip depends on was reloaded after a save. */
    void referencedEditChanged();

    //==============================================================================
    /** Brings the list of edits the clip depends on (and its registrations as their
        listener) in line with the source edit's nesting.
    */
    void updateReferencedEdits();

    /** Recomputes and stores the hash; a new value clears the failed-render flag and
        restarts the file timer.
    */
    juce::int64 generateHash();

    /** Takes beats, time signature and root note from the source edit; with
        adjustLength the clip is also stretched to the host edit's tempo. Every write
        goes through the undo manager given, or none (what a clip just made takes from
        its source is no step of the user's).
    */
    void updateLoopInfoFromSource (bool adjustLength, juce::UndoManager*);

    /** Chooses the source edit's tracks to render. */
    void setTracksToRender (const juce::Array<ProjectItemID>&);

    /** A copy of the source edit as a new item of its project, to keep as a backup. */
    ProjectItem::Ptr createUniqueCopyOfSource();

    /** The source edit's shared record; null without one. */
    XmlEdit* getSourceEdit() const noexcept         { return sourceEdit.get(); }

    /** The source edit and every edit nested in it, as the clip last followed them. */
    const juce::ReferenceCountedArray<XmlEdit>& getReferencedEdits() const noexcept   { return referencedEdits; }

    RenderOptions* getRenderOptions() const noexcept    { return renderOptions.get(); }

    /** Runs a source refresh that is still waiting for the message loop. */
    void runPendingSourceRefresh();

    //==============================================================================
    /** The shared record of a project item's edit file, or null when no open project
        holds the item.
    */
    static XmlEdit::Ptr findXmlEdit (ProjectItemID);

    /** Appends the edit, then the edits its edit clips play, depth first; an edit that
        is in the list already is not walked again, so cycles end.
    */
    static void getNestedEditObjects (XmlEdit&, juce::ReferenceCountedArray<XmlEdit>&);

    //==============================================================================
    CachedProperty<bool> copyColour { cachedProperties }, trimToMarker { cachedProperties }, renderEnabled { cachedProperties };

private:
    struct SourceIdUpdater  : public juce::AsyncUpdater
    {
        explicit SourceIdUpdater (EditClip& c) : clip (c) {}
        void handleAsyncUpdate() override   { clip.updateSourceReference(); }
        EditClip& clip;
    };

    std::unique_ptr<SourceIdUpdater> sourceIdUpdater;
    ProjectItemID lastSourceId;
    XmlEdit::Ptr sourceEdit;
    juce::ReferenceCountedArray<XmlEdit> referencedEdits;
    AudioFileInfo waveInfo;
    juce::int64 hash = 0;
    std::unique_ptr<RenderOptions> renderOptions;
    bool updating = false, madeWhileLoading = false;

    void sharedFileChanged (SharedFileManager::SharedFile&) override   { referencedEditChanged(); }

    /** Sample rate, depth, channels and length as the render will have them. */
    void updateWaveInfoFromRenderOptions();

    void renderEnabledChanged();

    JUCE_DECLARE_NON_COPYABLE (EditClip)
};

/** A copy of the item's file as a new item of its project ("Copy of" its name, made
    unique), or null when the project is gone, read-only or the copy fails.
*/
ProjectItem::Ptr createCopyOfProjectItem (ProjectItem&);

} // namespace quorvelle_engine
