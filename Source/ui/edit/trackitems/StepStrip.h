// The component of a step clip on its lane: the pattern grid of each section with its
// footer and pattern menu, the velocity/gate editors, the channel selector column beside
// the strip, and the playhead highlight.
#pragma once

#include "StripComponent.h"
#include "StripEditorUpdater.h"

#include <quorvelle_engine/model/clips/quorvelle_StepClip.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_MouseHoverDetector.h>
#include <quorvelle_engine/utilities/quorvelle_TransparentToMouseInTrackItemComp.h>

class StandardButton;

//==============================================================================
/** Shows one step clip and edits its steps in place.

    Each section of the clip's sequence is a VariationComponent placed over the time it
    covers. The strip lays out the channel rows (below an 18-pixel header while it is
    selected or tall, above an 18-pixel footer and the velocity area while it is tall),
    follows playback with a 15 ms timer and shows the channel selector column beside
    itself while the mouse is over it.
*/
class StepStrip  : public StripComponent,
                   private juce::Timer,
                   private StripEditorUpdater::Listener
{
public:
    StepStrip (quorvelle_engine::StepClip&, quorvelle_engine::SelectionManager&);
    ~StepStrip() override;

    class VariationComponent;
    class ChannelSelectorHolder;

    //==============================================================================
    /** Tall: at least 60 pixels high and not part of a group. */
    bool isTall() const;

    /** 18 while selected or tall, else 0: where the channel rows start. */
    int getHeaderOffset() const;

    /** 18 while tall (the section footers), else 0. */
    int getFooterHeight() const;

    /** The velocity area's height: the view state's share of the channel area while the
        editors are shown and the strip is tall and at least 180 pixels high, else 0.
    */
    int getVelocityAreaHeight() const;

    /** The bottom of the channel area, in strip coordinates. */
    int getChannelAreaBottom() const;

    /** The x of an edit time in strip coordinates (not limited). */
    double timeToX (double time) const;

    /** The x of an edit beat in strip coordinates (not limited). */
    double beatToX (double beat) const;

    /** The edit time at an x in strip coordinates. */
    double xToTime (double x) const;

    /** The top and bottom of channel row k, from the top of the channel area. */
    juce::Range<int> getRowRange (int k) const;

    /** Rebuilds the section components from the clip's sequence (kept when they still show
        the same section the same way), lays them out and repaints.
    */
    void rebuildSections();

    /** Makes every velocity/gate editor of the strip that shows another channel show
        this one and rebuild its bars.
    */
    void showChannelInEditors (int channel);

    /** Rebuilds and repaints the cells of every section that plays the pattern (all of
        them for -1), at once after an edit rather than on the clip's later change message.
    */
    void refreshCells (int patternIndex);

    /** Shows, places or deletes the channel selector for the component under the mouse. */
    void updateChannelSelector();

    /** The same for a given component under the mouse (null: none). Layout changes use
        the component last found, so that only mouse movement decides whether it shows.
    */
    void updateChannelSelectorFor (juce::Component* underMouse);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    void updatePosition (TrackItemHolder&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    /** Stops listening to the clip and drops the sections and the selector, which read
        the clip, before the edit deletes it.
    */
    void editIsBeingDeleted() override;

    /** Runs one playback tick (the 15 ms timer; tests call it directly). */
    void timerCallback() override;
    bool isTimerRunningForPlayback() const noexcept      { return isTimerRunning(); }

    //==============================================================================
    quorvelle_engine::StepClip& clip;
    quorvelle_engine::TransportControl* transport = nullptr;

    float playheadX = -1.0f;
    bool isPlaying = false;

    juce::Array<int> rowBottoms;
    juce::Array<double> sectionStartBeats;
    juce::Array<float> sectionStartX;
    juce::BigInteger selectedChannels;

    std::unique_ptr<ChannelSelectorHolder> channelSelector;
    juce::OwnedArray<VariationComponent> variations;
    std::unique_ptr<quorvelle_engine::HoverWatcher> hoverWatcher;
    juce::SharedResourcePointer<StripEditorUpdater> editorUpdater;

    /** The most section components a strip makes: the sections after them are not shown,
        so that a clip of very short patterns cannot make the strip build without end.
    */
    static constexpr int maxNumSectionComponents = 1024;

private:
    juce::Component::SafePointer<juce::Component> lastComponentUnderMouse;
    bool listeningToClip = false;

    void viewStateChanged() override;
    void addHoverWatcherTo (juce::Component&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepStrip)
};

//==============================================================================
/** The column left of a tall step strip: the "V/G" button over one button per channel,
    each as high as that channel's row. A child of the edit window body, owned by the strip.
*/
class StepStrip::ChannelSelectorHolder  : public juce::Component,
                                          public quorvelle_engine::TransparentToMouseInTrackItemComp,
                                          private juce::Button::Listener
{
public:
    explicit ChannelSelectorHolder (StepStrip&);
    ~ChannelSelectorHolder() override;

    /** One channel's button: named by the channel's display name, toggled while the
        channel is selected.
    */
    class ChannelSelectorButton  : public juce::Button,
                                   public quorvelle_engine::TransparentToMouseInTrackItemComp
    {
    public:
        ChannelSelectorButton (const juce::String& name, int index);

        bool keyPressed (const juce::KeyPress&) override    { return false; }
        void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

        const int channelIndex;
    };

    /** Makes the channel buttons again from the clip's channels. */
    void rebuildButtons();

    /** The column width: 20 or the widest name (each at most 96), plus 4; 24 without
        channels. Measured once per set of buttons.
    */
    int getNameColumnWidth();

    /** Tells the user to enlarge the track when it is too low for the velocity editor. */
    void showHeightWarning();

    void paint (juce::Graphics&) override;
    void resized() override;

    StepStrip& owner;
    juce::OwnedArray<ChannelSelectorButton> buttons;
    std::unique_ptr<StandardButton> velocityButton;
    int nameColumnWidth = -1;

private:
    void buttonClicked (juce::Button*) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelSelectorHolder)
};

//==============================================================================
/** One section of the sequence: the grid of its pattern (channels by steps), the cells
    under the playhead, cell painting with the mouse, the footer with the pattern number
    and menu, and the velocity/gate editor while the velocity area shows.
*/
class StepStrip::VariationComponent  : public juce::Component,
                                       public juce::TooltipClient
{
public:
    VariationComponent (StepStrip&, quorvelle_engine::StepClip::PatternInstance*, bool isRepeat);
    ~VariationComponent() override;

    class FooterComp;
    class VelocityGateEditor;

    /** Rebuilds the cell paths and the editor's bars. */
    void updateCellPaths();

    /** Finds the cell under the event's position; true when it changed. */
    bool updateHoveredCell (const juce::MouseEvent&);

    /** The step under an x (first i with x < step end i), -1 when none. */
    int getStepAt (int x) const;

    /** The left and right edges of step i. */
    juce::Range<float> getStepEdges (int i) const;

    /** The pattern menu: at the footer when one is given, else at the mouse. */
    void showPatternMenu (FooterComp*);

    /** Carries out a pattern-menu result (0: nothing). */
    void patternMenuFinished (int result);

    quorvelle_engine::StepClip::Pattern getPattern() const      { return patternInstance->getPattern(); }

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

    //==============================================================================
    juce::Array<float> stepEnds;
    int hoverStep = -1, hoverChannel = -1;
    StepStrip& owner;
    quorvelle_engine::StepClip::PatternInstance::Ptr patternInstance;
    float lastPlayheadX = -1.0f;
    bool lastPlaying = false;
    juce::Path cellsPath, playingCellsPath;
    const bool isRepeat;
    bool isSelectedSection = false;
    bool paintValue = false;
    std::unique_ptr<VelocityGateEditor> velocityGateEditor;
    std::unique_ptr<FooterComp> footer;

private:
    void clearHoveredCell();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VariationComponent)
};

//==============================================================================
/** The bottom of a section: its one-based pattern number; the first click selects the
    section, the next (or a right click) opens the pattern menu.
*/
class StepStrip::VariationComponent::FooterComp  : public juce::Component,
                                                   public juce::TooltipClient
{
public:
    explicit FooterComp (VariationComponent&);

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;

    VariationComponent& owner;
    juce::Rectangle<int> textArea;
};

//==============================================================================
/** The bars of one channel of a section: height the step's velocity, width its gate.
    Dragging a bar top sets velocities, a bar's right edge the gate, and the editor's top
    edge the size of the velocity area of every step strip.
*/
class StepStrip::VariationComponent::VelocityGateEditor  : public juce::Component,
                                                           public juce::TooltipClient
{
public:
    explicit VelocityGateEditor (VariationComponent&);
    ~VelocityGateEditor() override;

    /** The channel shown: found from the selection when none is chosen; null when the
        index lies outside the channel list.
    */
    quorvelle_engine::StepClip::Channel* getSelectedChannel();

    /** The bar of a step from x0 to x1 with velocity v and gate g. */
    static juce::Rectangle<float> getRectangleToDraw (float x0, float x1, int velocity, double gate, int height);

    /** The velocity a drag to y gives in an editor of the height (0 .. 127). */
    static int velocityAtY (int y, int height);

    void updateBarPath();
    void updateEditMode (const juce::MouseEvent&);

    /** Writes the velocity, the gate or both at a position; force enters missing notes. */
    void setVelocityAndGate (juce::Point<int>, bool editVelocity, bool editGate, bool force);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    juce::String getTooltip() override;

    VariationComponent& owner;
    juce::Path barsPath;
    bool editVelocity = false, editGate = false, resizing = false, noteOnAtMouseDown = false;
    int channelIndex = -1;
    int mouseDownStep = -1;
    std::unique_ptr<quorvelle_engine::TransportControl::ScopedRebuildHold> playbackHold;

    /** The text of the last caption or message shown (for tests). */
    juce::String lastCaption;

private:
    bool isGateUnderPixel (int x, int y);
    double snapGate (double gate, int stripX) const;
    void showCaption (int step, bool gateEdited, int x);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VelocityGateEditor)
};
