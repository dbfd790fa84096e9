// Building, layout, panels and switches of the equaliser's and crossover's editors.
#include "quorvelle_MultiBandEffectEditor.h"
#include "../editor/quorvelle_QuorvelleAudioProcessorEditorTitlebar.h"
#include "../framework/quorvelle_ParameterControls.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"

namespace quorvelle
{

namespace
{
    /** The path scaled to the largest size that fits the area and centred on it; as it is
        when the area or the path has no size.
    */
    juce::Path fitted (juce::Path p, float areaWidth, float areaHeight, juce::Point<float> centre)
    {
        const auto b = p.getBounds();

        if (areaWidth > 0.0f && areaHeight > 0.0f && b.getWidth() > 0.0f && b.getHeight() > 0.0f)
        {
            // The smaller ratio keeps the proportions and lets both sides fit: a 20 x 10 path in a
            // 12 x 12 area is scaled by 0.6 to 12 x 6.
            const float scale = juce::jmin (areaWidth / b.getWidth(), areaHeight / b.getHeight());
            // The path's centre goes to the origin before scaling, since scaling about the origin
            // would otherwise shift the path as well.
            p.applyTransform (juce::AffineTransform::translation (-b.getCentreX(), -b.getCentreY())
                                  .scaled (scale).translated (centre.x, centre.y));
        }

        return p;
    }

    const PluginGraphics& graphics()    { return *PluginLookAndFeelInstances::getInstance()->graphics; }

    /** The frequencies of the grid's lines: 20 to 90 by 10, 100 to 900 by 100, and so on
        up to 20 kHz.
    */
    juce::Array<float> getGridFrequencies()
    {
        juce::Array<float> list;
        float step = 10.0f;

        for (float f = 20.0f; f <= 20000.0f; f += step)
        {
            list.add (f);

            // The step grows after 100, 1000 and 10000 are added, so 100 is followed by 200, and
            // the list ends up with 28 lines. Comparing floats for equality works because these
            // whole numbers are exact in a float.
            if (f == 100.0f || f == 1000.0f || f == 10000.0f)
                step *= 10.0f;
        }

        return list;
    }

    void paintPopupFrame (juce::Component& c, juce::Graphics& g, float corner)
    {
        const float w = (float) c.getWidth(), h = (float) c.getHeight();
        // The half-pixel start puts the one-pixel outline on whole pixels. A panel 380 wide gets a
        // frame from 0.5 to 378.5.
        const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f));
        // The cast picks withAlpha's 0 to 255 overload (0x7f is about half); a plain int would be
        // ambiguous between that one and the float one.
        g.setColour (c.findColour (PluginLookAndFeel::popupBackgroundColourId).withAlpha ((juce::uint8) 0x7f));
        g.fillRoundedRectangle (r, corner);
        g.setColour (c.findColour (PluginLookAndFeel::accentColourId));
        g.drawRoundedRectangle (r, corner, 1.0f);
        // The cross ends at x 12 and y 11, inside the corner that isOnCloseCross() tests, so the
        // two have to change together.
        g.drawLine (5.0f, 4.0f, 12.0f, 11.0f);
        g.drawLine (12.0f, 4.0f, 5.0f, 11.0f);
    }

    /** A press within 12 px of the panel's own top-left corner. */
    bool isOnCloseCross (juce::Component& popup, const juce::MouseEvent& e)
    {
        // The panels also listen to their children's mouse events, so the position may be in a
        // child's coordinates and has to be converted first.
        const auto p = e.getEventRelativeTo (&popup).position;
        return p.x <= 12.0f && p.y <= 12.0f;
    }
}

//==============================================================================
MultiBandEffectEditor::BandEnableButton::BandEnableButton (MultiBandEffectEditor& e, int b)
    : editor (e), processor (e.processor), stateParameterID (e.idOf (6 * b)), bandNumber (b + 1),
      state (e.processor, stateParameterID), popupValue (&e.selectedBandValue),
      colour (getBandColour (b, e.design.numBands))
{
    // The initialisers run in the header's order of declaration: stateParameterID has to stay
    // declared before state, which is built from it.
    processor.parameterState.addParameterListener (stateParameterID, this);
}

MultiBandEffectEditor::BandEnableButton::~BandEnableButton()
{
    // The processor outlives its editor, so a listener left registered would be called after the
    // button is gone.
    processor.parameterState.removeParameterListener (stateParameterID, this);
}

void MultiBandEffectEditor::BandEnableButton::parameterChanged (const juce::String&, float)
{
    repaint();
}

void MultiBandEffectEditor::BandEnableButton::mouseDown (const juce::MouseEvent&)
{
    const int s = state.parameter != nullptr ? juce::roundToInt (state.get()) : 0;

    // The state is 0 (removed), 1 (on) or 2 (disabled), and s holds it from before the press. With
    // switchDisables, 2 becomes 1 and the others become 2; without it, 0 becomes 1 and the others
    // become 0. Only a press that finds state 2 selects the band and so opens its panel; other
    // presses deselect.
    if (editor.design.switchDisables)
        state.set (s == 2 ? 1.0f : 2.0f);
    else
        state.set (s == 0 ? 1.0f : 0.0f);

    *popupValue = s == 2 ? bandNumber - 1 : -1;
}

void MultiBandEffectEditor::BandEnableButton::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    // States 0 and 2 look the same here: a dimmed disc with a cross.
    const bool on = juce::roundToInt (state.get()) == 1;
    g.setColour (on ? colour : colour.withAlpha ((juce::uint8) 0x7f));
    g.fillEllipse (2.0f, 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f));

    g.setColour (findColour (PluginLookAndFeel::popupBackgroundColourId));
    // In the 26 px button that resized() gives, the disc is 22 px wide and the icon gets 12 x 12.
    g.fillPath (fitted (on ? graphics().tick : graphics().cross, juce::jmax (w - 14.0f, 0.0f), juce::jmax (h - 14.0f, 0.0f),
                        { w / 2.0f, h / 2.0f }));
}

//==============================================================================
void MultiBandEffectEditor::GlobalButton::paintButton (juce::Graphics& g, bool, bool)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const auto fill = findColour (PluginLookAndFeel::mainTextColourId);
    g.setColour (fill);
    g.fillEllipse (2.0f, 2.0f, juce::jmax (w - 4.0f, 0.0f), juce::jmax (h - 4.0f, 0.0f));

    // The light scheme's dark text and dark panel colour would hide the icon on the button.
    auto icon = findColour (PluginLookAndFeel::popupBackgroundColourId);

    // Perceived brightness runs from 0 to 1. An icon at 0.15 on a disc at 0.2 is too close and
    // switches colour; one at 0.9 stays.
    if (std::abs (icon.getPerceivedBrightness() - fill.getPerceivedBrightness()) < 0.3f)
        icon = findColour (PluginLookAndFeel::backgroundBottomColourId);

    g.setColour (icon);
    g.fillPath (fitted (graphics().wrench, juce::jmax (w - 10.0f, 0.0f), juce::jmax (h - 10.0f, 0.0f), { w / 2.0f, h / 2.0f }));
}

//==============================================================================
MultiBandEffectEditor::BandsPopup::BandsPopup (MultiBandEffectEditor& e, int b)
    : editor (e), processor (e.processor), bandIndex (b)
{
    // Frequency and gain move the band's handle, which the panel follows, and the slope has its
    // own box to update. Q and shape need neither, so they are not watched.
    for (int offset : { 1, 2, 5 })
    {
        // The Value holds the new source by reference count, so deleting the Value releases the
        // source too.
        auto* v = values.add (new juce::Value (new ParameterValueSource (processor.parameterState,
                                                                        processor.getParameterIdentifier (6 * b + offset))));
        v->addListener (this);
    }
}

MultiBandEffectEditor::BandsPopup::~BandsPopup()
{
    for (auto* v : values)
        v->removeListener (this);

    // The panel does not own this box, which must therefore still be alive when the panel is
    // deleted.
    if (slopeBox != nullptr)
        slopeBox->removeListener (this);
}

void MultiBandEffectEditor::BandsPopup::mouseDown (const juce::MouseEvent& e)
{
    // While this is set, the editor's resized() leaves the panel where it is. Otherwise dragging
    // the frequency or gain knob would move the panel away from under the mouse.
    pressed = true;

    if (isOnCloseCross (*this, e))
        editor.closeAllPopups();
}

void MultiBandEffectEditor::BandsPopup::mouseUp (const juce::MouseEvent&)
{
    pressed = false;
    // The panel now catches up with its handle, which may have moved during the drag.
    editor.resized();
}

void MultiBandEffectEditor::BandsPopup::paint (juce::Graphics& g)
{
    paintPopupFrame (*this, g, 5.0f);
}

void MultiBandEffectEditor::BandsPopup::resized()
{
    // Sections are parameter indices: band 1 lays out 7 to 11. The state, 6, is left out, as the
    // band's round switch controls it.
    editor.layoutPopupControls (*this, { 6 * bandIndex + 1, 6 * bandIndex + 2, 6 * bandIndex + 3, 6 * bandIndex + 4, 6 * bandIndex + 5 }, 4);
}

void MultiBandEffectEditor::BandsPopup::valueChanged (juce::Value&)
{
    // The editor is looked up through the parents, so a change that arrives before the panel has
    // been added to it lays nothing out.
    if (auto* owner = findParentComponentOfClass<MultiBandEffectEditor>())
        owner->resized();

    updateSlopeCombo();
}

void MultiBandEffectEditor::BandsPopup::updateSlopeCombo()
{
    if (slopeBox == nullptr)
        return;

    auto* slope = processor.getRangedParameter (6 * bandIndex + 5);
    // The items stand for slopes 2, 4, 6 and so on: slope 6 gives 6 / 2 - 1 = index 2. A missing
    // parameter gives -1, for which the item id is 0 and the box shows no selection.
    const int index = slope != nullptr ? juce::roundToInt (processor.getParameterValueInUnits (6 * bandIndex + 5)) / 2 - 1 : -1;
    slopeBox->setSelectedId (slopeBox->getItemId (index), juce::sendNotificationAsync);
}

void MultiBandEffectEditor::BandsPopup::comboBoxChanged (juce::ComboBox* box)
{
    // An empty selection has index -1, which the formula below would turn into a slope of 0.
    if (box != slopeBox || slopeBox->getSelectedItemIndex() < 0)
        return;

    const ParameterLink slope (processor, processor.getParameterIdentifier (6 * bandIndex + 5));
    // The inverse of updateSlopeCombo(): index 2 gives (2 + 1) * 2 = 6. The change message of that
    // method therefore writes back the slope it came from, and the two do not chase each other.
    slope.set ((float) ((slopeBox->getSelectedItemIndex() + 1) * 2));
}

//==============================================================================
MultiBandEffectEditor::GlobalPopup::GlobalPopup (MultiBandEffectEditor& e)
    : editor (e), processor (e.processor)
{
}

void MultiBandEffectEditor::GlobalPopup::mouseDown (const juce::MouseEvent& e)
{
    // This panel needs no pressed flag, because its place depends on the editor's size and not on
    // a handle.
    if (isOnCloseCross (*this, e))
        editor.closeAllPopups();
}

void MultiBandEffectEditor::GlobalPopup::paint (juce::Graphics& g)
{
    paintPopupFrame (*this, g, 7.0f);
}

void MultiBandEffectEditor::GlobalPopup::resized()
{
    editor.layoutPopupControls (*this, editor.design.globalSections, editor.design.globalColumns);
}

//==============================================================================
MultiBandEffectEditor::MultiBandEffectEditor (QuorvelleAudioProcessor& p, AnalyserFeeds& f,
                                              std::unique_ptr<FilterCollectionBase> filters, Design d)
    : QuorvelleAudioProcessorEditor (p), design (std::move (d)), feeds (f), displayFilters (std::move (filters))
{
    titlebar = std::make_unique<QuorvelleAudioProcessorEditorTitlebar> (p);
    addAndMakeVisible (*titlebar);

    // Children are painted in the order they are added: the grid lies at the back, the spectra
    // over it, and the band editor, added by finishBuilding(), on top of both.
    addAndMakeVisible (frequencyGrid);
    frequencyGrid.setFrequencies (getGridFrequencies());
    // These gains are -30 dB and +30 dB. The band editor's settings in finishBuilding() use the
    // same pair, so that the curves agree with the grid lines.
    frequencyGrid.setGainRange (0.031622775f, 31.622776f);
    frequencyGrid.setLineThickness (0.5f);
    frequencyGrid.setBorder (0.0f, 0.0f, 20.0f, 0.0f);

    const auto traceColour = juce::Colour (0xff171a22);
    auto* pre = new Spectroscope (feeds.preAnalyser);
    auto* post = new Spectroscope (feeds.postAnalyser);
    pre->setColour (Spectroscope::lineColourId, traceColour.withBrightness (0.3f).withSaturation (0.15f));
    post->setColour (Spectroscope::lineColourId, traceColour.withBrightness (0.5f).withSaturation (0.15f));
    // The order matters: updateAnalyserVisibility() takes scope 0 for the pre feed and scope 1 for
    // the post feed.
    scopes = std::make_unique<ScopeContainer> (juce::Array<juce::Component*> { pre, post });
    addAndMakeVisible (*scopes);

    for (auto* s : { pre, post })
        s->setLevelRange (0.001f, 1.0f);
}

juce::Array<MultipleFilterEditor::FilterSetup> MultiBandEffectEditor::createSetups (int numWatched, juce::Array<int> bottomFill) const
{
    juce::Array<MultipleFilterEditor::FilterSetup> setups;

    for (int b = 0; b < design.numBands; ++b)
    {
        MultipleFilterEditor::FilterSetup s;
        s.bandIndex = b;
        s.stateParameterID = idOf (6 * b);
        s.frequencyParameterID = idOf (6 * b + 1);
        s.gainParameterID = idOf (6 * b + 2);
        s.qParameterID = idOf (6 * b + 3);
        s.shapeParameterID = idOf (6 * b + 4);
        s.slopeParameterID = idOf (6 * b + 5);

        // With numWatched 5, band 1 watches parameters 6 to 10 and leaves out its slope, 11; with
        // 6 the slope is watched too.
        for (int i = 0; i < numWatched; ++i)
            s.parameterIDs.add (idOf (6 * b + i));

        s.unityShapes = { lowPass, bandStop, highPass };
        s.bottomFillShapes = bottomFill;
        s.offValue = 0.0f;
        s.onValue = 1.0f;
        setups.add (s);
    }

    return setups;
}

void MultiBandEffectEditor::finishBuilding (std::unique_ptr<MultipleFilterEditor> editor, juce::Value& editorSelection,
                                            const LevelMeasurer* measurers, int width, int height)
{
    // All this is kept out of the base constructor because it calls the pure virtual
    // addOutputMarks(), addGlobalControls() and addBandControls(), which can run only once the
    // derived class's constructor has begun.
    filterEditor = std::move (editor);
    addAndMakeVisible (*filterEditor);

    auto& s = filterEditor->settings;
    s.minGain = 0.031622775f;
    s.maxGain = 31.622776f;
    s.minDecibels = -30.0f;
    s.maxDecibels = 30.0f;
    filterEditor->defaultShape = (float) peakNotch;

    const double rate = processor.getSampleRate();
    // The processor's rate is 0 until it has been prepared, so 44100 stands in until
    // sampleRateChanged() brings the real one. The rate is set before the curves are marked, so
    // that they are redrawn with it.
    displayFilters->setSampleRate (rate > 0.0 ? rate : 44100.0);
    filterEditor->markAllCurvesDirty();

    // Both values now share one source, so a selection in the graph and a press on a round switch
    // arrive at the same valueChanged().
    editorSelection.referTo (selectedBandValue);
    selectedBandValue.addListener (this);

    // Meters: the input measurers first, the output ones from index 2.
    const juce::NormalisableRange<float> range (-60.0f, 0.0f, 0.0f, 1.0f);
    // At least one meter is made per side even for a bus without channels: the marks need a last
    // input meter. Stereo in and out reads measurers 0 and 1, then 2 and 3. The meters keep the
    // pointer, so the measurers must outlive them.
    const int numInputs = juce::jmax (1, processor.getChannelCountOfBus (true, 0));
    const int numOutputs = juce::jmax (1, processor.getChannelCountOfBus (false, 0));

    for (int c = 0; c < numInputs; ++c)
        addAndMakeVisible (inputMeters.add (new GainMeter ([measurers, c] { return measurers[c].getLevel(); }, range, GainMeter::rising)));

    for (int c = 0; c < numOutputs; ++c)
        addAndMakeVisible (outputMeters.add (new GainMeter ([measurers, c] { return measurers[2 + c].getLevel(); }, range, GainMeter::rising)));

    // The input marks must be entry 0: resized() places that one on the left, and
    // layoutOutputMeters() treats the entries from 1 on as output marks.
    addAndMakeVisible (gainMarks.add (new GainMarks (inputMeters.getLast())));
    addOutputMarks();

    analyserScale.setShowLines (false);
    analyserScale.setLabelPositions (1, FrequencyGainGrid::noLabels);
    // The same range as the spectra's level range, so that this scale's labels fit their traces.
    analyserScale.setGainRange (0.001f, 1.0f);
    addAndMakeVisible (analyserScale);

    analyserModeValue.referTo (processor.parameterState.getParameterAsValue (idOf (design.globalSections.getLast())));
    analyserModeValue.addListener (this);

    globalButton = std::make_unique<GlobalButton>();
    addAndMakeVisible (*globalButton);
    globalButton->addListener (this);

    globalPopup = std::make_unique<GlobalPopup> (*this);
    addGlobalControls (*globalPopup);
    // Listening to the children as well lets a press on a control that covers the corner still
    // reach the test for the close cross.
    globalPopup->addMouseListener (globalPopup.get(), true);
    addAndMakeVisible (*globalPopup);

    for (int b = 0; b < design.numBands; ++b)
    {
        addAndMakeVisible (bandButtons.add (new BandEnableButton (*this, b)));

        auto* popup = bandPopups.add (new BandsPopup (*this, b));
        // The controls come first, because updateSlopeCombo() below does nothing until slopeBox
        // has been set.
        addBandControls (*popup);
        popup->addMouseListener (popup, true);
        addAndMakeVisible (popup);
        popup->updateSlopeCombo();
    }

    {
        // The list is shared with the thread that prepares the processor, hence the lock.
        // Registering this late means the band editor already exists when a rate change comes in.
        const juce::ScopedLock sl (feeds.sampleRateListenersLock);
        feeds.sampleRateListeners.addIfNotAlreadyThere (this);
    }

    updateAnalyserVisibility();
    updatePopupVisibility();
    // The size comes last: it triggers resized(), which uses the meters, marks, buttons and panels
    // without checking for them.
    setSize (width, height);
}

MultiBandEffectEditor::~MultiBandEffectEditor()
{
    analyserModeValue.removeListener (this);
    selectedBandValue.removeListener (this);

    {
        // Once removed, the editor gets no new rate changes; one already posted to the message
        // thread is dropped by its SafePointer.
        const juce::ScopedLock sl (feeds.sampleRateListenersLock);
        feeds.sampleRateListeners.removeFirstMatchingValue (this);
    }

    bandPopups.clear();
    globalPopup.reset();
    bandButtons.clear();
    globalButton.reset();
    // The marks were made with a pointer to an input meter, so they go before the meters.
    gainMarks.clear();
    outputMeters.clear();
    inputMeters.clear();
    filterEditor.reset();
    displayFilters.reset();
    scopes.reset();
}

//==============================================================================
juce::Slider* MultiBandEffectEditor::addPopupKnob (juce::Component& popup, int index, const juce::String& labelText)
{
    auto* knob = addParameterSlider (popup, index);

    // An empty text keeps the label that the knob already has, and a parameter without a knob is
    // passed on to the caller as null.
    if (knob != nullptr && labelText.isNotEmpty())
        if (auto* label = getLabelFor (knob))
            label->setText (TRANS (labelText), juce::dontSendNotification);

    return knob;
}

juce::ComboBox* MultiBandEffectEditor::addPopupChoice (juce::Component& popup, int index, const juce::StringArray& items,
                                                     const juce::String& labelText)
{
    auto [box, attachment] = createParameterComboBox (processor, index, items);

    if (box == nullptr)
        return nullptr;

    // The plain pointer is taken before the move empties box; the label lookup and the return
    // value still need it.
    auto* b = box.get();
    addControlToSectionIn (popup, index, std::move (box), std::move (attachment));

    if (auto* label = getLabelFor (b))
    {
        label->setJustificationType (juce::Justification::centred);

        if (labelText.isNotEmpty())
            label->setText (TRANS (labelText), juce::dontSendNotification);
    }

    return b;
}

void MultiBandEffectEditor::layoutPopupControls (juce::Component& popup, const juce::Array<int>& sections, int columns)
{
    const int w = popup.getWidth(), h = popup.getHeight();
    juce::Rectangle<int> area (5, 1, juce::jmax (w - 10, 0), juce::jmax (h - 2, 0));
    // A band panel of 380 px in 4 columns gives 370 / 4 = 92 px each, with 2 px left over.
    const int column = columns > 0 ? (w - 10) / columns : 0;

    // A section's components may sit elsewhere in the editor, so only the children of this panel
    // are laid out.
    for (int section : sections)
        for (auto* c : getSectionComponents (section))
            if (c->getParentComponent() == &popup)
                layoutControl (c, column, area);
}

//==============================================================================
void MultiBandEffectEditor::buttonClicked (juce::Button* b)
{
    if (b != globalButton.get())
        return;

    // The selected band stays as it is, so closing the global panel brings that band's panel back.
    globalPopupShown = ! globalPopupShown;
    updatePopupVisibility();
}

void MultiBandEffectEditor::valueChanged (juce::Value& v)
{
    // The Value passed in need not be the registered object itself, so the sources are compared
    // and not the addresses.
    if (v.refersToSameSourceAs (analyserModeValue))
    {
        updateAnalyserVisibility();
    }
    else if (v.refersToSameSourceAs (selectedBandValue))
    {
        const int band = (int) v.getValue();

        if (band >= 0)
            bandSelected (band);

        // Selecting band 2 closes the global panel and shows panel 2. A change to -1 only hides
        // the band panels and leaves an open global panel alone.
        if (band != -1)
            globalPopupShown = false;

        updatePopupVisibility();
    }
}

void MultiBandEffectEditor::closeAllPopups()
{
    // The flag is cleared here because valueChanged() keeps it on -1. Value listeners are told
    // later, so the direct call below makes the panels vanish at once.
    globalPopupShown = false;
    selectedBandValue = -1;
    updatePopupVisibility();
}

void MultiBandEffectEditor::sampleRateChanged (double sampleRate)
{
    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;

    // Prepared on the thread that prepares the processor: the curves change on the message thread.
    auto apply = [safe = juce::Component::SafePointer<MultiBandEffectEditor> (this), rate]
    {
        // A posted call may run after the editor has been deleted, in which case the pointer is
        // null.
        if (safe == nullptr || safe->filterEditor == nullptr)
            return;

        safe->displayFilters->setSampleRate (rate);
        safe->filterEditor->markAllCurvesDirty();
    };

    if (juce::MessageManager::existsAndIsCurrentThread())
        apply();
    else
        juce::MessageManager::callAsync (std::move (apply));
}

void MultiBandEffectEditor::updateAnalyserVisibility()
{
    const int mode = juce::roundToInt ((float) (double) analyserModeValue.getValue());

    for (int i = 0; i < scopes->getNumScopes(); ++i)
    {
        if (auto* s = scopes->getScope (i))
        {
            // Mode 2, for instance, hides scope 0 and shows scope 1; a mode outside 1 to 3 hides
            // both.
            const bool pre = mode == 1 || mode == 3, post = mode == 2 || mode == 3;
            s->setVisible ((i == 0 && pre) || (i == 1 && post));
        }
    }
}

void MultiBandEffectEditor::updatePopupVisibility()
{
    if (globalPopup != nullptr)
        globalPopup->setVisible (globalPopupShown);

    // At most one panel matches, and a selection of -1 matches none.
    for (int i = 0; i < bandPopups.size(); ++i)
        bandPopups[i]->setVisible (! globalPopupShown && selectedBandValue.getValue() == juce::var (i));
}

//==============================================================================
void MultiBandEffectEditor::layoutOutputMeters (int& r, int T, int A)
{
    // Going from the last meter to the first while r moves left keeps the channels in order from
    // left to right. From r = 695, a stereo pair takes 681 to 695 and 667 to 681, and the marks
    // take 642 to 667.
    for (int j = outputMeters.size(); --j >= 0;)
    {
        const int w = juce::jmin (r, 14);
        outputMeters[j]->setBounds (r - w + 2, T + 10, juce::jmax (0, w - 4), juce::jmax (0, A - 20));
        r -= w;
    }

    const int w = juce::jmin (r, 25);
    r -= w;

    for (int i = 1; i < gainMarks.size(); ++i)
        gainMarks[i]->setBounds (r, T, w, A);
}

void MultiBandEffectEditor::resized()
{
    QuorvelleAudioProcessorEditor::resized();

    // A resize before finishBuilding() has run finds no band editor, and the rest of the layout
    // does not exist yet either.
    if (filterEditor == nullptr)
        return;

    const int W = getWidth(), H = getHeight();
    const int T = titlebar != nullptr ? titlebar->getHeight() : 0;
    const int A = juce::jmax (0, H - T);
    int r = W - juce::jmin (W, 5);

    layoutOutputMeters (r, T, A);

    r -= juce::jmin (r, 5);
    int x = juce::jmin (r, 5);
    // From here on r is the width left to the right of x, no longer a position. The jmin calls
    // keep it from going below 0 in a narrow window.
    r -= x;

    for (auto* m : inputMeters)
    {
        const int w = juce::jmin (r, 14);
        m->setBounds (x + 2, T + 10, juce::jmax (0, w - 4), juce::jmax (0, A - 20));
        x += w;
        r -= w;
    }

    const int w = juce::jmin (r, 25);
    gainMarks[0]->setBounds (x, T, w, A);

    const int gap = juce::jmin (r - w, 5);
    const juce::Rectangle<int> G (x + w + gap, T, r - w - gap, A);
    // With a width of 700 and stereo on both sides, x + w + gap is 5 + 28 + 25 + 5 = 63 and the
    // graph is 574 wide, ending at 637. Grid and band editor share these bounds, so that curves
    // and lines coincide.
    frequencyGrid.setBounds (G);
    filterEditor->setBounds (G);
    scopes->setBounds (design.scopesAboveFrequencyLabels ? G.withTrimmedBottom (juce::jmin (20, G.getHeight())) : G);

    const int s = juce::jmin (G.getWidth(), 40);
    analyserScale.setBounds (G.getRight() - s, T + 2, juce::jmax (0, s), juce::jmax (0, A - 4));

    const int N = design.numBands;
    // With 26 px or more of height this is T + 1; in a lower area the row moves up by half of what
    // is missing.
    const int buttonY = T + 1 + (juce::jmin (A, 26) - 26) / 2;
    // The extra button is the global one. Five bands make a row of 156 px, which starts at 63 +
    // (574 - 156) / 2 = 272.
    const int buttonX = G.getX() + (G.getWidth() - 26 * (N + 1)) / 2;
    globalButton->setBounds (buttonX, buttonY, 26, 26);
    int budget = 26 * N, bx = buttonX + 26;

    for (auto* b : bandButtons)
    {
        const int bw = juce::jmin (budget, 26);
        b->setBounds (bx, buttonY, bw, 26);
        bx += bw;
        budget -= bw;
    }

    const auto F = filterEditor->getBounds();
    const int P = design.globalPopupWidth;
    // Centred on the part of the graph left of the analyser scale, with its lower edge 25 px above
    // the graph's.
    globalPopup->setBounds (G.getX() + (G.getWidth() - s) / 2 - P / 2, F.getBottom() - 115, P, 90);

    for (int j = 0; j < bandPopups.size(); ++j)
    {
        auto* popup = bandPopups[j];
        const auto* handle = filterEditor->handles[j];

        // Handle j has to belong to band j. A band without a handle keeps its panel's last bounds.
        if (handle == nullptr || popup->pressed)
            continue;

        const auto hp = filterEditor->getHandlePosition (*handle);
        // Handle positions are relative to the band editor, while the panels are children of this
        // editor, so the offset is added.
        const juce::Point<int> p ((int) hp.x + F.getX(), (int) hp.y + F.getY());
        // A handle in the lowest 140 px sends the panel to the top of the graph. Any other gets it
        // at the bottom, where at least 25 px stay free between handle and panel.
        const int py = p.y > F.getBottom() - 140 ? F.getY() + 35 : F.getBottom() - 115;
        int px = juce::jmax (p.x - 190, F.getX() + 15);

        // In a graph from 63 to 637, a handle at 600 would put the panel at 410 to 790, so it
        // moves to 637 - 395 = 242. This test runs last, so in a graph narrower than 410 px the
        // right margin is kept and the left one gives way.
        if (px + 380 > F.getRight() - 15)
            px = F.getRight() - 395;

        popup->setBounds (px, py, 380, 90);
    }
}

} // namespace quorvelle
