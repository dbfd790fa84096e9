// What the equaliser's and the crossover's editors share: the response graph over a
// frequency/gain grid with the live spectra behind it, level meters at both sides, a row
// of round buttons (the effect-wide panel, one switch per band) and the floating panels
// of the selected band's or the effect's controls.
#pragma once

#include "../editor/quorvelle_QuorvelleAudioProcessorEditor.h"
#include "../editor/quorvelle_FrequencyGainGrid.h"
#include "../editor/quorvelle_Spectroscope.h"
#include "../editor/quorvelle_GainMeter.h"
#include "../filters/quorvelle_MultipleFilterEditor.h"
#include "../filters/quorvelle_AnalyserFeeds.h"
#include "../framework/quorvelle_LevelMeasurer.h"

namespace quorvelle
{

/** Band b owns parameters 6b .. 6b + 5 (state, frequency, gain, Q, shape, slope). The
    selected band (-1 for none) chooses which band panel shows; the global button toggles
    the effect-wide panel, which hides the band panel while it shows.
*/
class MultiBandEffectEditor  : public QuorvelleAudioProcessorEditor,
                               public BufferGenerator::Listener,
                               public juce::Value::Listener,
                               public juce::Button::Listener
{
public:
    /** What differs between the two editors. */
    struct Design
    {
        int numBands = 0;
        int globalPopupWidth = 0;
        juce::Array<int> globalSections;    ///< the global panel's sections, the last the analyser mode
        int globalColumns = 0;              ///< columns of the global panel
        bool scopesAboveFrequencyLabels = false;
        bool switchDisables = false;        ///< a band switch toggles on/disabled (else on/removed)
    };

    //==============================================================================
    /** The round switch of one band. */
    class BandEnableButton  : public juce::Component,
                              private juce::AudioProcessorValueTreeState::Listener
    {
    public:
        BandEnableButton (MultiBandEffectEditor&, int bandIndex);
        ~BandEnableButton() override;

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        MultiBandEffectEditor& editor;
        QuorvelleAudioProcessor& processor;
        juce::String stateParameterID;
        int bandNumber;
        ParameterLink state;
        juce::Value* popupValue;
        juce::Colour colour;

    private:
        void parameterChanged (const juce::String&, float) override;
    };

    //==============================================================================
    /** The floating panel of one band's controls, with the close cross at its top left. */
    class BandsPopup  : public juce::Component,
                        public juce::ComboBox::Listener,
                        private juce::Value::Listener
    {
    public:
        BandsPopup (MultiBandEffectEditor&, int bandIndex);
        ~BandsPopup() override;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        /** Selects the slope box's item of the band's slope (crossover), with an
            asynchronous change message; nothing without a slope box.
        */
        void updateSlopeCombo();

        MultiBandEffectEditor& editor;
        QuorvelleAudioProcessor& processor;
        const int bandIndex;
        bool pressed = false;
        juce::OwnedArray<juce::Value> values;
        juce::ComboBox* slopeBox = nullptr;

        void comboBoxChanged (juce::ComboBox*) override;

    private:
        void valueChanged (juce::Value&) override;
    };

    //==============================================================================
    /** The floating panel of the effect-wide controls. */
    class GlobalPopup  : public juce::Component
    {
    public:
        explicit GlobalPopup (MultiBandEffectEditor&);

        void mouseDown (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;
        void resized() override;

        MultiBandEffectEditor& editor;
        QuorvelleAudioProcessor& processor;
    };

    //==============================================================================
    /** The round button that opens and closes the global panel. */
    class GlobalButton  : public juce::Button
    {
    public:
        GlobalButton() : juce::Button ({}) {}
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    //==============================================================================
    ~MultiBandEffectEditor() override;

    void resized() override;
    void buttonClicked (juce::Button*) override;
    void sampleRateChanged (double sampleRate) override;
    void valueChanged (juce::Value&) override;

    /** Shows the spectra the analyser mode asks for (1 pre, 2 post, 3 both, else none). */
    void updateAnalyserVisibility();

    /** Shows the global panel when asked for, else the selected band's panel. */
    void updatePopupVisibility();

    /** Closes both panels, as the cross in a panel's corner does. */
    void closeAllPopups();

    /** The parameter index's identifier. */
    juce::String idOf (int index) const             { return processor.getParameterIdentifier (index); }

    Design design;
    AnalyserFeeds& feeds;
    juce::Value analyserModeValue;
    juce::Value selectedBandValue { juce::var (-1) };
    bool globalPopupShown = false;
    FrequencyGainGrid frequencyGrid, analyserScale;
    std::unique_ptr<ScopeContainer> scopes;
    std::unique_ptr<FilterCollectionBase> displayFilters;
    std::unique_ptr<MultipleFilterEditor> filterEditor;
    juce::OwnedArray<GainMeter> inputMeters, outputMeters;
    juce::OwnedArray<GainMarks> gainMarks;
    std::unique_ptr<GlobalButton> globalButton;
    juce::OwnedArray<BandEnableButton> bandButtons;
    std::unique_ptr<GlobalPopup> globalPopup;
    juce::OwnedArray<BandsPopup> bandPopups;

protected:
    /** Steps 1 to 5 of the building: the grid, the spectra of the two feeds; the derived
        editor then makes its band editor and calls finishBuilding.
    */
    MultiBandEffectEditor (QuorvelleAudioProcessor&, AnalyserFeeds&, std::unique_ptr<FilterCollectionBase> displayFilters, Design);

    /** The rest: the band editor (whose selection then refers to selectedBandValue), the
        meters over the measurers (inputs first, outputs from index 2), the marks, the
        buttons and panels, the visibility; ends at the given size.
    */
    void finishBuilding (std::unique_ptr<MultipleFilterEditor>, juce::Value& editorSelection, const LevelMeasurer* measurers,
                         int width, int height);

    /** The band setups of parameters 6b .. 6b + 5, watching the given number of them. */
    juce::Array<MultipleFilterEditor::FilterSetup> createSetups (int numWatchedParameters, juce::Array<int> bottomFillShapes) const;

    /** Adds the output marks (after the input meters' marks). */
    virtual void addOutputMarks() = 0;

    /** Places the output meters and marks from the right edge r (which it moves left). */
    virtual void layoutOutputMeters (int& r, int titleHeight, int areaHeight);

    /** Fills the global panel, and a band's panel. */
    virtual void addGlobalControls (GlobalPopup&) = 0;
    virtual void addBandControls (BandsPopup&) = 0;

    /** A band was selected (before the panels follow). */
    virtual void bandSelected (int bandIndex)       { juce::ignoreUnused (bandIndex); }

    /** The knob of a parameter as a panel shows it; label text when not empty. */
    juce::Slider* addPopupKnob (juce::Component& popup, int index, const juce::String& labelText);

    /** A choice box of a parameter in a panel. */
    juce::ComboBox* addPopupChoice (juce::Component& popup, int index, const juce::StringArray& items, const juce::String& labelText);

private:

    void layoutPopupControls (juce::Component&, const juce::Array<int>& sections, int columns);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiBandEffectEditor)
};

} // namespace quorvelle
