// The process-wide preview machinery: a player that previews one file in a private,
// temporary edit of its own, and the manager that knows every player.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <optional>

namespace quorvelle_engine { class Clip; class Edit; class EditViewState; class TransportControl; }

//==============================================================================
/** Previews one file without touching the user's edit: loading builds a temporary
    preview edit for the file (with the preview volume plug-in of its index first in
    its master plug-ins) and plays it through the engine's output. Owned by the
    component that previews; sends a change message on load, play and stop.
    Message thread only.
*/
class FilePreviewPlayer  : public juce::ChangeBroadcaster
{
public:
    FilePreviewPlayer();
    ~FilePreviewPlayer() override;

    /** Builds a preview edit for the file and starts it. The edit to follow (or null)
        gives the tempo and key a loop is fitted to; previewIndex picks the preview
        volume. A file that makes no preview edit leaves the player idle and sends no
        change message. Starting a preview that does not loop stops every other
        player, and starting any preview stops the other players that do not loop:
        one-shot previews never play over each other.
    */
    void loadFile (const juce::File& file, bool loop, quorvelle_engine::Edit* editToFollow, int previewIndex);

    /** Stops and frees the preview edit and forgets the file. */
    void unloadFile();

    /** Plays the loaded preview (nothing when none is loaded). */
    void play();

    /** Stops the loaded preview, keeping it loaded. */
    void stop();

    /** Switches looping of the loaded preview; a loop switched on after the preview ran
        past its end plays again.
    */
    void setLooping (bool loop);

    /** True while a loaded preview's transport plays. */
    bool isPlaying() const;

    /** The later of the preview's mark-in and mark-out times (its length); 0 when idle. */
    double getPreviewEnd() const;

    /** Whether the loaded preview loops. */
    bool isLooping() const noexcept                         { return looping; }

    /** True when a loaded preview that does not loop has reached its end (the cursor
        within a thousandth of its length of it); a preview's list then unloads it.
    */
    bool hasPlayedToItsEnd() const;

    std::unique_ptr<quorvelle_engine::Edit> edit;
    quorvelle_engine::EditViewState* viewState = nullptr;
    quorvelle_engine::TransportControl* transport = nullptr;
    juce::File file;

private:
    bool looping = false;

    void stopOtherPlayers();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilePreviewPlayer)
};

//==============================================================================
/** A component that lays an edit's tracks out along its visible times (the track list):
    a strip auditioned inside one shows the audition's play position over it.
*/
class TimelineOfStrips
{
public:
    virtual ~TimelineOfStrips() = default;

    /** The view state whose visible times the clip area spans. */
    virtual quorvelle_engine::EditViewState& getTimelineViewState() const = 0;

    /** The left and right of the area the clips are laid out in, in the component's
        own coordinates.
    */
    virtual juce::Range<int> getTimelineClipArea() const = 0;
};

/** The audition of one audio strip: a copy of its clip in a temporary edit of its own,
    played through that edit's transport from the time the mouse points at, so that the
    user's edit and its transport are never touched. Made by the preview manager for a
    strip; the strip ends it by having the manager delete it. While it plays, an arrow
    over the track list marks its play position on the strip; it ends by itself when
    that arrow leaves the strip, when the strip is no longer on screen, and when the
    cursor of the edit the strip shows is moved by anything but its own scrub. Message
    thread only.
*/
class StripPreview  : private juce::Timer,
                      private juce::Value::Listener
{
public:
    StripPreview (juce::Component& strip, quorvelle_engine::Clip&);
    ~StripPreview() override;

    /** True for the strip this previews. */
    bool belongsTo (const juce::Component& s) const noexcept         { return strip.getComponent() == &s; }

    /** Within the clip (its start to just under its end + 0.01 s): moves the preview
        there, starts it when it is not playing, marks its playhead as dragged by the
        user and places the arrow. Elsewhere: stops the preview, drops its playback and
        takes the arrow away.
    */
    void setPosition (double editTime);

    /** Moves the cursor of the edit the strip shows, as the strip's scrub does while it
        drags the audition: a cursor change made here does not end the audition.
    */
    void moveEditCursor (quorvelle_engine::TransportControl& editTransport, double time);

    /** The preview edit's transport. */
    quorvelle_engine::TransportControl& getTransport() const;

    /** Marks the playhead as no longer dragged and starts the timer (41 ms) that
        follows the clip's position, moves the arrow and ends the audition once the
        arrow has left the strip.
    */
    void letPlay();

    bool isPlaying() const;

    //==============================================================================
    /** The play-position marker: a triangle pointing down above the strip and one
        pointing up below it, at the audition's play position. Clicks pass through it.
    */
    class ArrowComponent  : public juce::Component
    {
    public:
        ArrowComponent();

        /** Places it on the area (in its parent's coordinates): a line as high as the
            strip at the play position, with room around it for the triangles.
        */
        void place (juce::Rectangle<float> area);

        /** The area it was last placed on. */
        juce::Rectangle<float> getArea() const noexcept             { return area; }

        bool hitTest (int, int) override                            { return false; }
        void paint (juce::Graphics&) override;

        static constexpr int triangleHeight = 12, triangleHalfWidth = 8;

    private:
        juce::Rectangle<float> area;
    };

    /** The arrow, or null while none shows. */
    ArrowComponent* getArrow() const noexcept                        { return arrow.get(); }

private:
    juce::Component::SafePointer<juce::Component> strip;
    juce::ReferenceCountedObjectPtr<quorvelle_engine::Clip> clip;
    std::unique_ptr<quorvelle_engine::Edit> edit;
    juce::Value cursorValue;
    std::optional<double> ownCursorTime;
    bool endRequested = false;
    std::unique_ptr<ArrowComponent> arrow;

    bool liesInClip (double) const;
    void stopAndDropPlayback();
    void timerCallback() override;
    void valueChanged (juce::Value&) override;

    /** Follows the clip's position and places the arrow; from the timer, also ends the
        audition when the arrow has left the strip. False once the audition has ended
        (this object is then deleted).
    */
    bool update (bool fromTimer);

    JUCE_DECLARE_NON_COPYABLE (StripPreview)
};

//==============================================================================
/** The one preview manager of the process: every file preview player registers here,
    so that stopAll (the stop action, a press on a clip strip, the start of recording)
    can silence every preview. Created on first use, deleted at shutdown.
*/
class PreviewManager
{
public:
    static PreviewManager& getInstance();
    static PreviewManager* getInstanceIfExists();

    ~PreviewManager();

    /** Unloads every registered player and ends the strip preview. */
    void stopAll();

    /** Makes the strip preview the strip's, unless it already is: the current one ends,
        and a new one for the clip is made. A clip with nothing to hear gets none (see
        hasAudibleSource): the current one still ends and null is returned.
    */
    StripPreview* addStripPreview (juce::Component& strip, quorvelle_engine::Clip&);

    /** True for an audio clip whose audio file is known and readable, with a sample
        rate and a length above 0; a missing, empty or unreadable file has neither.
    */
    static bool hasAudibleSource (const quorvelle_engine::Clip&);

    /** The current strip preview, or null. */
    StripPreview* getStripPreview() const noexcept                   { return stripPreview.get(); }

    /** Ends the strip preview when it is the strip's. */
    void endStripPreviewOf (const juce::Component& strip);

    /** Ends the strip preview, whichever strip it belongs to. */
    void removeStripPreview()                                         { stripPreview.reset(); }

    /** Every player that exists, in construction order. */
    juce::Array<FilePreviewPlayer*> players;

    /** Preview edits playing in sync ("loopPreviewsSynced"); the first is the reference. */
    juce::Array<quorvelle_engine::Edit*> syncedEdits;

private:
    PreviewManager() = default;
    friend class FilePreviewPlayer;

    std::unique_ptr<StripPreview> stripPreview;

    JUCE_DECLARE_NON_COPYABLE (PreviewManager)
};
