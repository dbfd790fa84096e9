// The settings of one render, kept in a RENDER state tree, and the render jobs made from them.
#pragma once

#include <optional>

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>
#include "quorvelle_Renderer.h"
#include "quorvelle_EditRenderJob.h"

namespace quorvelle_engine
{

class Edit;
class Clip;
class Track;
class EditViewState;
class SelectionManager;

/** The ids in text whose ids are separated by "|". Empty pieces are skipped. */
juce::Array<ProjectItemID> trackIdsFromString (const juce::String&);

/** The ids' texts joined by "|". */
juce::String trackIdsToString (const juce::Array<ProjectItemID>&);

//==============================================================================
/** What to render and how: render type, file format, channels, rate, depth and the
    processing switches, stored as properties of a RENDER tree. Changes go through the
    undo manager given at construction.

    The chosen tracks are stored as text ("renderTracks"); whenever it changes the
    options parse it into their list of ids and recompute their hash.
*/
class RenderOptions  : private juce::ValueTree::Listener
{
public:
    enum RenderType
    {
        editClip = 0,
        selectedClips = 1,
        tracks = 2,
        selectedMidiNotes = 3,
        wholeEdit = 4
    };

    enum TargetFileFormat
    {
        wav = 0,
        aiff = 1,
        flac = 2,
        ogg = 3,
        mp3 = 4,
        midi = 5
    };

    enum AddRenderOptions
    {
        addTrack = 0,
        replaceTrack = 1,
        nextTrack = 2,
        thisTrack = 3,
        replaceClips = 4,
        none = 5
    };

    /** Options over the tree: a RENDER tree, or the CLIP tree of an edit clip, which keeps
        its options as its own properties; any other gives a new, empty RENDER tree.
    */
    explicit RenderOptions (const juce::ValueTree& state = {}, juce::UndoManager* = nullptr);
    ~RenderOptions() override;

    //==============================================================================
    /** Options for the whole edit: every track (folder sub-tracks included). */
    static std::unique_ptr<RenderOptions> forEditRender (Edit&);

    /** Options for the given clips of one edit: selected clips, or with renderNotes their
        selected MIDI notes (which also removes silence); the render is inserted into the
        next track. Null for no clips.
    */
    static std::unique_ptr<RenderOptions> forClipRender (const juce::Array<Clip*>&, bool renderNotes = false);

    /** Options for the tracks, with add mode addTrack (a new track) or replaceTrack. */
    static std::unique_ptr<RenderOptions> forTrackRender (const juce::Array<Track*>&, AddRenderOptions addMode);

    //==============================================================================
    /** Recomputes, stores and returns the 64-bit hash of the chosen track ids and of every
        option.
    */
    juce::int64 getHash();

    /** The hash as last computed. */
    juce::int64 getCachedHash() const noexcept              { return hash; }

    /** The chosen track ids, parsed from "renderTracks". */
    const juce::Array<ProjectItemID>& getTrackIds() const noexcept  { return trackIds; }

    /** Stores the ids in "renderTracks". */
    void setTrackIds (const juce::Array<ProjectItemID>&);

    //==============================================================================
    /** A job rendering these options' parameters to their destination, shared with the
        job that already writes that file. Null when there is nothing to render.

        With renderInto given, the job writes that file instead of the destination (with
        separate files per track, its siblings named as they would be beside the
        destination) and makes no project item: a preview, which its maker moves to the
        destination once the user keeps it.
    */
    EditRenderJob::Ptr createRenderJob (EditViewState&, const juce::File& renderInto = {});

    /** The same for an edit and a selection, with the marked region to use when
        "renderMarkedRegion" is on.
    */
    EditRenderJob::Ptr createRenderJob (Edit&, SelectionManager*, juce::Range<double> markedRegion,
                                        const juce::File& renderInto = {});

    /** The parameter block of these options for the edit. */
    Renderer::Parameters getRenderParameters (Edit&, SelectionManager*, juce::Range<double> markedRegion);

    //==============================================================================
    /** Puts a finished render into the view's edit as the add-render mode says, as one
        undo step, and returns the new wave clip (null for "None", for an item that is
        not a readable audio file, or when no track can take it):
        - "Add Rendered Tracks": on a new audio track after the rendered tracks;
        - "Replace Rendered Tracks": on a new audio track in their place, named after the
          first of them; the rendered tracks are deleted;
        - "Insert Into Next Track": on the audio track that follows the rendered tracks
          when it has no clip over the range, else on a new audio track there;
        - "Insert Into This Track": on the track of the first rendered clip (the first
          rendered track for a track render), beside the sources, which stay;
        - "Replace Clips": the range is cut out of the rendered clips (a clip inside it
          goes), then the render goes where "Insert Into This Track" puts it.
        The clip starts at the range's start and is as long as the rendered file.
        The change is an undo step of its own, or, with continueUndoStep, joins the
        step that is open (the renders of one command that places several).
    */
    Clip* applyRenderToEdit (EditViewState&, ProjectItem::Ptr renderedItem, juce::Range<double> range,
                             bool continueUndoStep = false);

    /** The clips a clip render was made for (set by forClipRender), as their ids. */
    juce::Array<ProjectItemID> sourceClipIds;

    //==============================================================================
    /** The translated names of the add-render options in value order; for a track
        render only the first two.
    */
    juce::StringArray getAddRenderOptionNames() const;

    /** The names of the formats offered: WAV and AIFF, and for the edit and edit-clip
        render types also FLAC, Ogg-Vorbis, MP3 and "MIDI file".
    */
    juce::StringArray getFormatNames() const;

    /** The audio format of the target format; null for a MIDI file. MP3 needs the LAME
        program: without it the options switch to WAV and raise their rows-changed flag.
    */
    juce::AudioFormat* getAudioFormat();

    /** Chooses the format by name ("MP3 file" and "MIDI file" by these texts; WAV for an
        unknown text), then updateForFormat.
    */
    void setFormatByName (const juce::String&);

    /** Keeps extension, sample rate and bit depth consistent with the format. */
    void updateForFormat();

    /** Sets the rate; one the format does not offer becomes 44100 when offered, else the
        middle entry of the format's list.
    */
    void setSampleRate (int);

    //==============================================================================
    /** Loads the user's stored defaults for the options' render type. */
    void loadFromUserSettings();

    /** Stores these settings as the user's defaults for the options' render type. */
    void saveToUserSettings();

    /** Stores these settings as the user's defaults, with a sample rate only when the user
        chose one: that rate, whatever these options hold. Without one the defaults hold no
        rate, and renders of this type follow the device's.
    */
    void saveToUserSettings (std::optional<int> chosenSampleRate);

    /** The sample rate held by the user's defaults for the options' render type, which is
        one the user chose; none while renders of this type follow the device's rate.
    */
    std::optional<int> getUserSampleRate() const;

    /** The user-setting name of a render type's defaults. */
    static juce::String getUserSettingsName (int renderType);

    //==============================================================================
    juce::ValueTree state;
    juce::UndoManager* undoManager = nullptr;

    juce::CachedValue<int> type, format, sampleRate, bitDepth, qualityIndex, addRenderOptions;
    juce::CachedValue<double> rmsLevelDb, peakLevelDb;
    juce::CachedValue<bool> stereo, removeSilence, normalise, dither, adjustBasedOnRMS, tracksToSeparateFiles,
                            realTime, reverseRender, addMetadata, markedRegion, selectedTracksOnly, selectedClipsOnly,
                            usePlugins, addRenderToLibrary;
    juce::CachedValue<juce::String> tracksText;

    /** Where the render goes. */
    juce::File destFile;

    /** Raised when a change alters other settings or the rows offered; cleared by whoever
        rebuilds the rows.
    */
    bool rowsChanged = false;

    /** The plug-in tail added after the range, in seconds (with "renderFilter" on). */
    double tailLengthSeconds = 0.0;

private:
    juce::Array<ProjectItemID> trackIds;
    juce::int64 hash = 0;

    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void updateTrackIds();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderOptions)
};

} // namespace quorvelle_engine
