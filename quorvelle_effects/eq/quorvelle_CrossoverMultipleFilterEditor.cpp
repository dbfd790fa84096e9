// The crossover band editor's menu and selection, and the slope texts.
#include "quorvelle_CrossoverMultipleFilterEditor.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle
{

// Builds a band's menu from the handle's current parameter values, shows it and writes the chosen
// item back to those parameters. Slope items follow the order of the texts, so the ticked item and
// the stored value come from the same index. Pressing or clicking a handle publishes its band
// through selectedBand.
juce::StringArray getSlopeTexts()
{
    static const juce::StringArray texts = []
    {
        juce::StringArray t;

        for (int n : { 12, 24, 36, 48, 60 })
            t.add (juce::String (n) + TRANS ("dB/Octave"));

        return t;
    }();

    return texts;
}

CrossoverMultipleFilterEditor::CrossoverMultipleFilterEditor (CrossoverAudioProcessor& p, FilterCollectionBase& c,
                                                              const juce::Array<FilterSetup>& setups)
    : MultipleFilterEditor (p, c, setups, false), processor (p)
{
}

CrossoverMultipleFilterEditor::~CrossoverMultipleFilterEditor()
{
    // A juce::Value shares its source with the values referring to it; moving this one to a fresh
    // source leaves them holding the last selection.
    selectedBand.referTo (juce::Value (juce::var (-1)));
}

juce::PopupMenu CrossoverMultipleFilterEditor::createBandMenu (int b) const
{
    const auto* h = handles[b];
    juce::PopupMenu m;

    if (h == nullptr)
        return m;

    const int s = juce::roundToInt (h->state.get());
    const int slope = juce::roundToInt (h->slope.get());

    if (s == 1)
        m.addItem (disableItem, TRANS ("Disable"));
    else
        m.addItem (enableItem, TRANS ("Enable"));

    juce::PopupMenu slopes;
    const auto texts = getSlopeTexts();

    // Text i stands for slope 2 * (i + 1): slope 4 ticks "24dB/Octave", item 13. An odd slope
    // ticks none.
    for (int i = 0; i < texts.size(); ++i)
        slopes.addItem (firstSlopeItem + i, texts[i], true, slope == 2 * (i + 1));

    m.addSubMenu (TRANS ("Slope"), slopes);
    m.addSeparator();
    m.addItem (removeItem, TRANS ("Remove"));
    return m;
}

void CrossoverMultipleFilterEditor::showBandMenu (int b)
{
    auto menu = createBandMenu (b);
    menu.setLookAndFeel (&getLookAndFeel());
    // The editor can be deleted while the menu is open, so it is checked before the result is
    // used.
    juce::Component::SafePointer<CrossoverMultipleFilterEditor> safe (this);
    const int result = ::showPopupMenuAtMouse (menu);

    if (safe != nullptr)
        safe->bandMenuFinished (b, result);
}

void CrossoverMultipleFilterEditor::bandMenuFinished (int b, int result)
{
    auto* h = handles[b];

    if (h == nullptr)
        return;

    // A slope item is turned back into its value by 2 * (result - 11): item 12 gives 2, item 16
    // gives 10. A dismissed menu returns 0 and changes nothing.
    if (result == enableItem)
        h->state.set (1.0f);
    else if (result == disableItem)
        h->state.set (2.0f);
    else if (result == removeItem)
        h->state.set (0.0f);
    else if (result >= firstSlopeItem && result < firstSlopeItem + 5)
        h->slope.set ((float) juce::jlimit (1, 10, 2 * (result - 11)));
}

void CrossoverMultipleFilterEditor::bandDragStarted (int b)   { selectedBand = b; }
void CrossoverMultipleFilterEditor::bandClicked (int b)       { selectedBand = b; }

} // namespace quorvelle
