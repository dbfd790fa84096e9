// The editors of an audio clip's effect chain laid over its strip: one row per effect with
// the waveform of that stage's output, the row's floating buttons, and the fade editor.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipEffects.h>
#include <quorvelle_engine/model/clips/quorvelle_ClipEffectTypes.h>
#include <quorvelle_engine/model/clips/quorvelle_FilterClipEffect.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>
#include <quorvelle_engine/utilities/quorvelle_AsyncFunctionCaller.h>
#include <quorvelle_engine/utilities/quorvelle_MouseHoverDetector.h>
#include <quorvelle_engine/utilities/quorvelle_TransparentToMouseInTrackItemComp.h>

#include "../../ui/plugins/PluginWindowBase.h"
#include "automation/AutomationCurveEditor.h"
#include "automation/AutomationButtons.h"

namespace quorvelle_engine { class Edit; class EditViewState; class SelectionManager; }
class WarningComponent;
class ClipEffectEditor;

//==============================================================================
/** Stacks one editor row per effect of a clip's chain over the clip's strip, in chain
    order, mapping the strip's visible time onto the effects' time (seconds of source at
    the clip's speed) and shading the strip after the end of the audio the effects cover.
    Message thread only; it must be deleted before its clip.
*/
class ClipEffectsEditor  : public juce::Component,
                           public quorvelle_engine::ClipEffects::Listener,
                           public quorvelle_engine::SelectableListener
{
public:
    ClipEffectsEditor (quorvelle_engine::EditViewState&, quorvelle_engine::ClipEffects*);
    ~ClipEffectsEditor() override;

    /** Takes the clip-relative time range the strip shows and gives back the matching
        effect-time range; a NaN bound only updates the rows' buttons.
    */
    void setDisplayTime (juce::Range<double>& range);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    void effectChainChanged() override;
    void effectAdded (quorvelle_engine::ClipEffect*) override;
    void effectRemoved (quorvelle_engine::ClipEffect*) override;
    void effectsReordered() override;
    void clipSourceChanged() override;

    void selectableObjectChanged (quorvelle_engine::Selectable*) override;
    void selectableObjectDeleted (quorvelle_engine::Selectable*) override {}

    /** The deferred updates, by id of the async caller. */
    enum { rebuildEditorsId = 0, refreshThumbnailsId = 1, relayoutId = 2 };

    /** The row of a new editor for the effect, by its kind; null for an unknown kind. */
    std::unique_ptr<ClipEffectEditor> createEditorFor (quorvelle_engine::ClipEffect&);

    /** Builds, keeps or replaces the rows to match the chain (deferred update 0). */
    void rebuildEditors();

    /** Lets the chain settle again, after which the clip renders it. */
    void requestRender();

    /** The x of a clip-relative time in the enclosing strip, or null without a strip. */
    std::optional<int> clipTimeToStripX (double clipTime) const;

    quorvelle_engine::EditViewState& viewState;
    juce::WeakReference<quorvelle_engine::ClipEffects> clipEffects;
    quorvelle_engine::AudioClipBase& clip;
    juce::Range<double> displayRange, clipRange;
    juce::OwnedArray<ClipEffectEditor> editors;
    std::unique_ptr<WarningComponent> warning;
    quorvelle_engine::AsyncFunctionCaller asyncCaller;

    JUCE_DECLARE_NON_COPYABLE (ClipEffectsEditor)
};

//==============================================================================
/** The row of one effect: the waveform of the chain's output after it, the time mapping
    its subclasses draw and drag with, a hover label with its place and name, floating
    buttons to add, move, remove and show it, and a hold on re-rendering while a mouse
    button is down on it.
*/
class ClipEffectEditor  : public juce::Component,
                          public quorvelle_engine::TransparentToMouseInTrackItemComp
{
public:
    explicit ClipEffectEditor (quorvelle_engine::ClipEffect&);
    ~ClipEffectEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void moved() override;

    /** False for rows that draw the waveform their own way. */
    virtual bool shouldDrawThumbnail()      { return true; }

    /** Stores a changed range (effect time), lays out and repaints. */
    virtual void setTimeRange (juce::Range<double>);

    /** Called after the thumbnail followed a new output file. */
    virtual void thumbnailChanged() {}

    /** Follows the effect's output file: a new thumbnail, the old one kept until it has data. */
    void updateThumbnail();

    /** Shows, places or removes the floating buttons as the mouse is over the row. */
    void updateEditorButtons();

    /** updateEditorButtons for the component the mouse is over (null for none). */
    void updateEditorButtonsFor (juce::Component* underMouse);

    /** The text of the hover label: "n. name", and the plug-in's name for a plug-in effect. */
    juce::String getLabelText() const;

    /** Where the hover label goes in a row of the size, given the text's width; empty
        for rows under 20 pixels high.
    */
    static juce::Rectangle<int> getLabelBox (int rowWidth, int rowHeight, int textWidth);

    /** x of an effect time in the row. */
    int timeToX (double t) const noexcept   { return juce::roundToInt ((t - timeRange.getStart()) / secondsPerPixel); }

    class MouseDownWatcher;
    class EditorButtons;

    quorvelle_engine::ClipEffect& effect;
    quorvelle_engine::AudioClipBase& clip;
    juce::ValueTree state;
    juce::Range<double> timeRange;
    double secondsPerPixel = 1.0;
    std::unique_ptr<quorvelle_engine::SmartThumbnail> thumbnail, previousThumbnail;
    juce::Font labelFont { 13.0f };
    std::unique_ptr<MouseDownWatcher> mouseDownWatcher;
    std::unique_ptr<quorvelle_engine::HoverWatcher> hoverWatcher;
    std::unique_ptr<EditorButtons> buttons;

protected:
    /** secondsPerPixel from the range and the width (a width of at most 0 counts as 1). */
    void updateSecondsPerPixel();

private:
    JUCE_DECLARE_NON_COPYABLE (ClipEffectEditor)
};

//==============================================================================
/** Holds the chain's re-rendering back from a mouse-down on the row until the mouse-up. */
class ClipEffectEditor::MouseDownWatcher  : public juce::MouseListener
{
public:
    explicit MouseDownWatcher (ClipEffectEditor& o) : owner (o) {}

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    ClipEffectEditor& owner;
    std::unique_ptr<quorvelle_engine::ClipEffects::RenderHold> renderHold;
};

//==============================================================================
/** The column of four buttons at a row's right edge: add an effect after it, move it,
    remove it, show its properties. A child of the edit window while the mouse is over
    the row or the buttons.
*/
class ClipEffectEditor::EditorButtons  : public juce::Component,
                                         public quorvelle_engine::TransparentToMouseInTrackItemComp,
                                         public juce::Button::Listener
{
public:
    explicit EditorButtons (ClipEffectEditor&);

    void lookAndFeelChanged() override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** The effect kinds menu; the chosen kind goes in right after this effect. */
    void showAddMenu();

    /** "Move before" and "Move after" every effect of the chain. */
    void showMoveMenu();

    /** Moves the effect for a result of the move menu (10000 + i before, 20000 + i after). */
    static void applyMoveResult (juce::ValueTree effectState, quorvelle_engine::Edit&, int result);

    /** "Remove effect"; the last effect takes the chain and "effectsVisible" with it. */
    void removeEffect();

    /** Shows one of the menus at the mouse without waiting, bound to the edit window the
        buttons are in: no menu outside one, and a result that arrives once the window has
        gone is dropped; a dismissed menu does nothing. Otherwise the function gets the
        window's edit and the result.
    */
    void showMenu (const juce::PopupMenu&, std::function<void (quorvelle_engine::Edit&, int)>);

    struct EditorButton  : public EmptyShapeButton,
                           public quorvelle_engine::TransparentToMouseInTrackItemComp
    {
        using EmptyShapeButton::EmptyShapeButton;
        bool keyPressed (const juce::KeyPress&) override    { return false; }
        void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
    };

    ClipEffectEditor& owner;
    EditorButton addButton, moveButton, removeButton, propertiesButton;
};

//==============================================================================
/** The row of a fade in/out or tape stop/start effect: the fade curves over the waveform
    and a handle at the end of the fade-in and the start of the fade-out to drag their
    lengths or right-click for their shapes.
*/
class FadeInOutEditor  : public ClipEffectEditor,
                         public juce::Value::Listener
{
public:
    FadeInOutEditor (quorvelle_engine::FadeInOutEffect&, juce::Colour curveColour);
    ~FadeInOutEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void valueChanged (juce::Value&) override;

    /** Places the two handles at the ends of the fades. */
    void updateDraggerPos();

    /** The effect-covered audio in effect time. */
    juce::Range<double> getCoveredRange() const;

    class FadeDragger  : public juce::Component,
                         public juce::TooltipClient
    {
    public:
        FadeDragger (FadeInOutEditor&, bool isFadeIn);

        void mouseEnter (const juce::MouseEvent&) override  { repaint(); }
        void mouseExit (const juce::MouseEvent&) override   { repaint(); }
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        juce::String getTooltip() override;

        /** The shape menu with the current shape ticked. */
        void showTypeMenu();

        FadeInOutEditor& editor;
        const bool isFadeIn;
        double lengthAtMouseDown = 0.0;
        int mouseDownX = 0;
        quorvelle_engine::FadeInOutEffect& fadeEffect;
    };

    quorvelle_engine::FadeInOutEffect& fadeEffect;
    juce::Value fadeInValue, fadeOutValue, fadeInTypeValue, fadeOutTypeValue;
    juce::Colour curveColour;
    FadeDragger fadeInDragger, fadeOutDragger;
};

//==============================================================================
/** The row of a step-volume effect: a grid of cells, one note length of the edit's tempo
    each, laid over the waveform from where the clip's source starts to the first cell
    boundary at or after the clip's end. Filled cells let the audio through; clicks and
    drags fill and clear them.
*/
class StepVolumeEditor  : public ClipEffectEditor,
                          public juce::Value::Listener
{
public:
    explicit StepVolumeEditor (quorvelle_engine::StepVolumeEffect&);
    ~StepVolumeEditor() override;

    void resized() override;
    void valueChanged (juce::Value&) override;

    /** The cell grid. */
    class VariationComponent  : public juce::Component,
                                public juce::TooltipClient
    {
    public:
        explicit VariationComponent (StepVolumeEditor&);

        void mouseMove (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        juce::String getTooltip() override;

        /** The cell under an x of the grid: the first whose right edge lies beyond it, or -1. */
        int getCellAt (int x) const;

        /** One rounded rectangle per filled cell. */
        void updatePaths();

        StepVolumeEditor& owner;
        juce::Array<float> cellEdges;
        int hoveredCell = -1;
        juce::Path cellsPath;
        bool dragValue = false;

    private:
        /** Sets hoveredCell from the mouse x; true when it changed (and was repainted). */
        bool updateHoveredCell (int x);
    };

    quorvelle_engine::StepVolumeEffect& stepVolumeEffect;
    std::unique_ptr<VariationComponent> grid;
    juce::Value noteLengthValue, patternValue;
};

//==============================================================================
/** The row of an effect edited as the automation curve of one parameter: a curve editor
    filling the row, its time range kept equal to the row's. Subclasses name the parameter.
*/
class CurveEffectEditor  : public ClipEffectEditor
{
public:
    CurveEffectEditor (quorvelle_engine::ClipEffect&, quorvelle_engine::EditViewState&, quorvelle_engine::SelectionManager&);
    ~CurveEffectEditor() override;

    /** The parameter whose curve the row shows, or null. */
    virtual quorvelle_engine::AutomatableParameter* findCurveParameter() = 0;

    void resized() override;
    void setTimeRange (juce::Range<double>) override;

    /** The automation curve editor without a track, bound to the row's parameter. */
    class CurveEditor  : public AutomationCurveEditor
    {
    public:
        CurveEditor (CurveEffectEditor& o, quorvelle_engine::EditViewState& vs, quorvelle_engine::SelectionManager& sm)
            : AutomationCurveEditor (vs, sm, nullptr), owner (o) {}

        quorvelle_engine::AutomatableParameter* findCurveParameter() override   { return owner.findCurveParameter(); }

        CurveEffectEditor& owner;
    };

    std::unique_ptr<CurveEditor> curveEditor;

protected:
    /** Makes the curve editor and binds it; subclasses call it once they are built. */
    void createCurveEditor();

private:
    quorvelle_engine::EditViewState& viewState;
    quorvelle_engine::SelectionManager& selectionManager;
};

/** A row showing the parameter of an effect's internal plug-in with an identifier. */
class PluginCurveEffectEditor  : public CurveEffectEditor
{
public:
    PluginCurveEffectEditor (quorvelle_engine::PluginClipEffect&, const juce::String& parameterID,
                             quorvelle_engine::EditViewState&, quorvelle_engine::SelectionManager&);

    quorvelle_engine::AutomatableParameter* findCurveParameter() override;

    quorvelle_engine::PluginClipEffect& pluginEffect;
    const juce::String parameterID;
};

/** The volume effect's row: the curve of its "volume" parameter (0 to 1). */
class VolumeEditor  : public PluginCurveEffectEditor
{
public:
    VolumeEditor (quorvelle_engine::VolumeEffect& e, quorvelle_engine::EditViewState& vs, quorvelle_engine::SelectionManager& sm)
        : PluginCurveEffectEditor (e, "volume", vs, sm) {}
};

/** The pitch-shift effect's row: the curve of its "semitones up" parameter (-24 to +24). */
class PitchShiftEditor  : public PluginCurveEffectEditor
{
public:
    PitchShiftEditor (quorvelle_engine::PitchShiftEffect& e, quorvelle_engine::EditViewState& vs, quorvelle_engine::SelectionManager& sm)
        : PluginCurveEffectEditor (e, "semitones up", vs, sm) {}
};

/** The plug-in effect's row: the curve of the plug-in parameter its "currentCurve" names,
    chosen with the "A" button's menu. The plug-in stays loaded while the row lives.
*/
class FilterEditor  : public CurveEffectEditor
{
public:
    FilterEditor (quorvelle_engine::FilterEffect&, quorvelle_engine::EditViewState&, quorvelle_engine::SelectionManager&);
    ~FilterEditor() override;

    quorvelle_engine::AutomatableParameter* findCurveParameter() override;
    void resized() override;

    /** The plug-in's parameters by the part of their names after the last " >> ", the
        shown one ticked; choosing one makes it the shown one.
    */
    void showParameterMenu();

    quorvelle_engine::FilterEffect& filterEffect;
    AutomationButtonBase parameterButton { nullptr, false };
};
