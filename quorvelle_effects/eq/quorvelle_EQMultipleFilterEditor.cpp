// The equaliser band editor's menu, selection, solo and solo shading.
#include "quorvelle_EQMultipleFilterEditor.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle
{

// Lets the user edit, select and solo bands, and shades the frequencies the soloed band covers.
// Menu results and double clicks write parameters; a change of the solo band, or of a band's
// shape, frequency or Q, comes back through parameterChanged, which marks the range dirty and
// queues a repaint. The next paint recomputes the range once, however many changes came before it.
EQMultipleFilterEditor::EQMultipleFilterEditor (EqualiserAudioProcessor& p, FilterCollectionBase& c, const juce::Array<FilterSetup>& setups)
    : MultipleFilterEditor (p, c, setups, true), processor (p),
      soloBand (p, p.getParameterIdentifier (EqualiserAudioProcessor::soloBandIndex)),
      soloColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33).withSaturation (0.05f))
{
    for (auto& s : setups)
    {
        stateIDs.add (s.stateParameterID);
        soloRelevantIDs.add (s.shapeParameterID);
        soloRelevantIDs.add (s.frequencyParameterID);
        soloRelevantIDs.add (s.qParameterID);
    }

    soloRelevantIDs.add (p.getParameterIdentifier (EqualiserAudioProcessor::soloBandIndex));
    listenedIDs.addArray (stateIDs);
    listenedIDs.addArray (soloRelevantIDs);

    // The deferred half of parameterChanged: it decides whether the shading shows, then repaints.
    // It is added before the listeners are, so that the first change already finds function 1.
    asyncCaller.addFunction (1, [this]
    {
        showSolo = soloBand.parameter == nullptr || getSoloedBand() != -1;
        soloRangeDirty = true;
        repaint();
    });

    for (auto& id : listenedIDs)
        processor.parameterState.addParameterListener (id, this);
}

EQMultipleFilterEditor::~EQMultipleFilterEditor()
{
    // The processor outlives its editors, so each registration must be undone here or it would
    // call a deleted listener.
    for (auto& id : listenedIDs)
        processor.parameterState.removeParameterListener (id, this);

    selectedBand.referTo (juce::Value (juce::var (-1)));
}

void EQMultipleFilterEditor::parameterChanged (const juce::String& id, float)
{
    if (soloRelevantIDs.contains (id))
    {
        soloRangeDirty = true;
        asyncCaller.updateAsync (1);
    }
}

juce::PopupMenu EQMultipleFilterEditor::createBandMenu (int b) const
{
    const auto* h = handles[b];
    juce::PopupMenu m;

    if (h == nullptr)
        return m;

    const int s = juce::roundToInt (h->state.get());
    const int shape = h->getShape();

    if (s == 1)
        m.addItem (disableItem, TRANS ("Disable"));
    else
        m.addItem (enableItem, TRANS ("Enable"));

    juce::PopupMenu shapes;
    const auto names = getFilterShapeNames();

    // Item ids run from 5 in the order of the shape names, so bandMenuFinished gets the shape by
    // subtraction: item 9 is shape 4.
    for (int i = 0; i < names.size(); ++i)
        shapes.addItem (firstShapeItem + i, TRANS (names[i]), true, i == shape);

    m.addSubMenu (TRANS ("Shape"), shapes);
    m.addItem (soloItem, TRANS ("Solo"), true, getSoloedBand() == b);
    m.addSeparator();
    m.addItem (removeItem, TRANS ("Remove"));
    return m;
}

void EQMultipleFilterEditor::showBandMenu (int b)
{
    auto menu = createBandMenu (b);
    menu.setLookAndFeel (&getLookAndFeel());
    // Guards against the editor being deleted while the menu is open.
    juce::Component::SafePointer<EQMultipleFilterEditor> safe (this);
    const int result = ::showPopupMenuAtMouse (menu);

    if (safe != nullptr)
        safe->bandMenuFinished (b, result);
}

void EQMultipleFilterEditor::bandMenuFinished (int b, int result)
{
    auto* h = handles[b];

    if (h == nullptr)
        return;

    switch (result)
    {
        case enableItem:  h->state.set (1.0f); break;
        case disableItem: h->state.set (2.0f); break;
        case removeItem:  h->state.set (0.0f); break;
        // One parameter holds the soloed band's index, so soloing another band replaces it and
        // choosing the soloed band again stores -1.
        case soloItem:    soloBand.set (getSoloedBand() == b ? -1.0f : (float) b); break;
        default:
            if (result >= firstShapeItem && result < firstShapeItem + 7)
                h->shape.set ((float) (result - firstShapeItem));
            break;
    }
}

void EQMultipleFilterEditor::bandDragStarted (int b)    { selectedBand = b; }
void EQMultipleFilterEditor::bandClicked (int b)        { selectedBand = b; }

void EQMultipleFilterEditor::bandDoubleClicked (int b)
{
    soloBand.set (getSoloedBand() == b ? -1.0f : (float) b);
}

void EQMultipleFilterEditor::updateSoloRange()
{
    const int b = getSoloedBand();

    if (! juce::isPositiveAndBelow (b, EqualiserAudioProcessor::numBands))
    {
        // Equal bounds tell paint that there is nothing to shade.
        soloLow = soloHigh = 0.0f;
        return;
    }

    // Each band has six consecutive parameters: for band 2 they start at 12, with frequency at 13,
    // Q at 15 and shape at 16.
    auto** v = processor.parameterValues + 6 * b;
    const float f = v[1]->load(), q = v[3]->load();
    const int shape = juce::roundToInt (v[4]->load());

    if (shape >= peakNotch && shape <= bandStop)
    {
        // The ratio from the centre to either edge, as processEffect computes it for its solo
        // filters. 1000 Hz at Q 1 gives sqrt (2), so about 707 to 1414 Hz, one octave. At Q 0.025
        // it is 2 to the power 20, and the limits make the range 10 to 20000 Hz.
        const float k = std::sqrt (std::pow (2.0f, 1.0f / q));
        soloLow = juce::jlimit (10.0f, 20000.0f, f / k);
        // The upper edge is kept from falling below the lower. For 30000 Hz at Q 1 both become
        // 20000 and no shading is drawn.
        soloHigh = juce::jmax (soloLow, juce::jlimit (10.0f, 20000.0f, f * k));
    }
    else if (shape == highShelf || shape == highPass)
    {
        soloLow = 10.0f;
        soloHigh = juce::jmax (10.0f, f);
    }
    else
    {
        soloLow = juce::jlimit (10.0f, 20000.0f, f);
        soloHigh = 20000.0f;
    }
}

void EQMultipleFilterEditor::paint (juce::Graphics& g)
{
    paintCurves (g);

    if (showSolo && soloRangeDirty)
    {
        updateSoloRange();
        soloRangeDirty = false;
    }

    if (showSolo && soloLow != soloHigh)
    {
        const float x0 = settings.getXForFrequency (soloLow), x1 = settings.getXForFrequency (soloHigh);
        // Edges outside the view are held 2 pixels beyond it, which keeps their boundary lines out
        // of sight.
        const float x = juce::jmax (x0, -2.0f);
        const float w = juce::jmin (x1, (float) getWidth() + 2.0f) - x;
        g.setColour (soloColour);
        g.fillRect (juce::Rectangle<float> (x, 0.0f, w, (float) getHeight()));

        g.setColour (soloColour.withAlpha ((juce::uint8) 0x7f));
        // The boundary lines are up to 1 pixel wide and share w: a width of 1.4 leaves 0.4 for the
        // right one, and a width of 0 or less draws neither.
        const float left = juce::jmin (w, 1.0f), right = juce::jmin (w - left, 1.0f);

        if (left > 0.0f)
            g.fillRect (juce::Rectangle<float> (x - 0.5f, 0.0f, left, (float) getHeight()));

        if (right > 0.0f)
            g.fillRect (juce::Rectangle<float> (x + w + 0.5f - right, 0.0f, right, (float) getHeight()));
    }

    // Drawn last, so that the shading doesn't cover the handles.
    paintMarkerAndHandles (g);
}

} // namespace quorvelle
