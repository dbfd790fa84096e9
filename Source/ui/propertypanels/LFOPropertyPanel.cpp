// The panel of LFOs: rows, reads and writes, the wave drawing and the driven parameters.

#include "LFOPropertyPanel.h"
#include "DetailComponentHolder.h"
#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../PredefinedGraphics.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../properties/ButtonPropertyComp.h"
#include "../properties/HuePropertyComp.h"
#include "../plugins/ParameterLearnComponent.h"
#include "../widgets/StandardButton.h"
#include "../widgets/TextHelpers.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_TempoSequence.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterComponent.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{

    LFO* firstLFO (const SelectableList& selection)
    {
        const auto lfos = LFOSelectableClass::getSelectedLFOs (selection);
        return lfos.isEmpty() ? nullptr : lfos.getFirst();
    }

    /** The LFO's own parameter of that name, for the row that edits it. */
    AutomatableParameter::Ptr parameterNamed (LFO& lfo, const juce::String& name)
    {
        for (auto* p : lfo.getAutomatableParameters())
            if (p->getParameterName().equalsIgnoreCase (name))
                return p;

        return nullptr;
    }

    juce::String nameAt (const juce::StringArray& names, float value)
    {
        return names[juce::roundToInt (value)];
    }

    void drawFrame (juce::Component& c, juce::Graphics& g)
    {
        if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&c.getLookAndFeel()))
        {
            auto area = c.getLocalBounds();
            methods->drawFramedBox (g, area, true, false);
        }
    }

    Selectable* ownerOf (AutomatableParameter& p)
    {
        auto& owner = p.getOwner();

        if (auto* filter = dynamic_cast<AudioFilter*> (&owner))
            return filter;

        return dynamic_cast<LFO*> (&owner);
    }

    template <typename ValueType>
    void writeIfDifferent (juce::CachedValue<ValueType>& cached, ValueType v)
    {
        if (cached.get() != v)
            cached = v;
    }
}

//==============================================================================
juce::Array<LFO*> LFOSelectableClass::getSelectedLFOs (const SelectableList& selection)
{
    juce::Array<LFO*> result;

    for (auto* s : selection)
        if (auto* l = dynamic_cast<LFO*> (s))
            result.addIfNotAlreadyThere (l);

    return result;
}

juce::ReferenceCountedArray<AutomatableParameter> LFOSelectableClass::getDrivenParameters (LFO& lfo)
{
    juce::ReferenceCountedArray<AutomatableParameter> result;

    for (auto* p : lfo.getEdit().getAllAutomatableParams (true))
        if (p->getAutomationSource() == &lfo)
            result.add (p);

    return result;
}

void LFOSelectableClass::addClipboardEntriesFor (CopyParams& params)
{
    const auto lfos = getSelectedLFOs (params.items);

    for (int i = lfos.size(); --i >= 0;)
        if (lfos[i]->state.isValid())
            if (auto xml = lfos[i]->state.createXml())
            {
                xml->setAttribute ("name", TRANS("LFO") + ": " + nameAt (LFO::getWaveNames(), lfos[i]->wave.get()));
                params.list.add (xml.release());
            }
}

void LFOSelectableClass::deleteSelected (const SelectableList& selection, bool)
{
    juce::ReferenceCountedArray<LFO> held;

    for (auto* l : getSelectedLFOs (selection))
        held.add (l);

    for (auto* l : held)
        l->removeFromEdit();
}

UIPropertySet LFOSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);
    auto* lfo = selection.isEmpty() ? nullptr : dynamic_cast<LFO*> (selection.getFirst());

    if (lfo == nullptr)
        return set;

    set.addChoiceProperty (PropertyID ("Wave"), LFO::getWaveNames(), TRANS("Selects the shape of the LFO pattern"),
                           0, 0, 8, parameterNamed (*lfo, "Wave"));
    set.addChoiceProperty (PropertyID ("Sync"), LFO::getSyncNames(),
                           TRANS("Sets the LFO to be free running, synced to time or the beat"), 0, 1, 8,
                           parameterNamed (*lfo, "Sync"));

    if (juce::roundToInt (lfo->sync.get()) != 1)
        set.addNumberProperty (PropertyID ("Frequency"), TRANS("Frequency of the LFO pattern"), 0, 2, 8,
                               0.1, 20.0, 0.0, 4.0f, 1.0, false, parameterNamed (*lfo, "Frequency"));
    else
        set.addChoiceProperty (PropertyID ("Beat"), LFO::getBeatNames(), TRANS("Length of the LFO pattern in beats"),
                               0, 2, 8, parameterNamed (*lfo, "Beat"));

    set.addNumberProperty (PropertyID ("Intensity"), TRANS("Intensity of the LFO pattern"), 0, 3, 8,
                           0.0, 100.0, 0.0, 4.0f, 1.0, false, parameterNamed (*lfo, "Intensity"));
    set.addNumberProperty (PropertyID ("Phase"), TRANS("Phase of the LFO pattern"), 0, 4, 8,
                           -360.0, 360.0, 0.0, 4.0f, 1.0, false, parameterNamed (*lfo, "Phase"));
    set.addNumberProperty (PropertyID ("Offset"), TRANS("Offset of the LFO pattern"), 0, 5, 8,
                           -1.0, 1.0, 0.0, 4.0f, 1.0, false, parameterNamed (*lfo, "Offset"));
    set.addProperty (new LFOWaveForm (selection), 8, 0, 8, 6);
    set.addToggleButtonProperty (PropertyID ("Enabled"), TRANS("Enable"), 3, 0, 6, 8, parameterNamed (*lfo, "Enabled"));
    set.addProperty (new HuePropertyComp (PropertyID ("Colour"), TRANS("Changes the LFO colour"), selection, false, 4.0f),
                     0, 7, 8, 1);
    set.addToggleButtonProperty (PropertyID ("Remap on Tempo Change"), {}, 3, 8, 6, 8);
    set.addButtonProperty (PropertyID ("Delete"), TRANS("Deletes the selected LFO"), 2, 8, 7, 8);
    set.addToggleButtonProperty (PropertyID ("Highlight Controlled Plugins"),
                                 TRANS("Shows an outline around all the plugins controlled by this LFO"), 3, 16, 7, 8);
    set.addButtonProperty (PropertyID ("Select Plugins"), TRANS("Selects all plugins controlled by this LFO"), 3, 24, 7, 4);

    if (selection.size() == 1)
    {
        set.addProperty (new ParameterListComponent (selection), 24, 0, 8, 7);

        set.addProperty (new ButtonPropertyComp (PropertyID ("Learn"), TRANS("Learn parameters by moving plug-in UI controls"),
                                                 selection, 1, 0, 0.4f, false, nullptr, nullptr),
                         28, 7, 4);
    }

    return set;
}

void LFOSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;
    const auto lfos = getSelectedLFOs (params.selection);
    const auto& v = params.value;

    if (is (id, "Select Plugins"))
    {
        if (lfos.isEmpty())
            return;

        juce::ReferenceCountedArray<AutomatableParameter> driven;

        for (auto* p : lfos.getFirst()->getEdit().getAllAutomatableParams (true))
            if (lfos.contains (p->getAutomationSource()))
                driven.add (p);

        SelectionManager* manager = nullptr;

        for (auto* m : SelectionManager::getAllSelectionManagers())
            if (m->isSelected (params.selection.getFirst()))
                manager = m;

        if (manager == nullptr)
            return;

        for (auto* p : driven)
            if (! manager->isSelected (p))
                if (auto* owner = ownerOf (*p))
                    manager->select (owner, true);
    }
    else if (is (id, "Delete"))
    {
        deleteSelected (params.selection, false);
    }
    else if (is (id, "Learn"))
    {
        if (lfos.size() != 1)
            return;

        // Every parameter the user moves while the window is open is driven by the LFO,
        // except its own and those a source drives already.
        LFO::Ptr lfo (lfos.getFirst());
        ParameterLearnComponent::show (lfo->getEdit(), nullptr, [lfo] (AutomatableParameter::Ptr p)
        {
            if (p == nullptr || &p->getOwner() == static_cast<AutomatableEditElement*> (lfo.get()))
                return;

            if (p->getAutomationSource() == nullptr)
            {
                lfo->getEdit().restartUndoTransactionTimer();
                p->setAutomationSource (lfo.get());
            }
        });
    }
    else if (is (id, "Highlight Controlled Plugins"))
    {
        UserSettings::getInstance().setViewOption (UserSettings::highlightLFODestinations, (bool) v);

        // The tiles keep the highlight they worked out last: each of the edit's plug-ins'
        // tiles works it out again.
        if (! lfos.isEmpty())
            for (auto* f : lfos.getFirst()->getEdit().getAllFilters (true))
                AudioFilterComponent::updateColoursOfTilesFor (f);
    }
    else
    {
        for (auto* lfo : lfos)
        {
            if (is (id, "Enabled"))             writeIfDifferent (lfo->enabled, (float) (double) v);
            else if (is (id, "Wave"))           writeIfDifferent (lfo->wave, (float) LFO::getWaveNames().indexOf (v.toString()));
            else if (is (id, "Sync"))           writeIfDifferent (lfo->sync, (float) LFO::getSyncNames().indexOf (v.toString()));
            else if (is (id, "Beat"))           writeIfDifferent (lfo->beat, (float) LFO::getBeatNames().indexOf (v.toString()));
            else if (is (id, "Frequency"))      writeIfDifferent (lfo->frequency, (float) (double) v);
            else if (is (id, "Phase"))          writeIfDifferent (lfo->phase, (float) (double) v);
            else if (is (id, "Intensity"))      writeIfDifferent (lfo->intensity, (float) (double) v);
            else if (is (id, "Offset"))         writeIfDifferent (lfo->offset, (float) (double) v);
            else if (is (id, "Colour"))         writeIfDifferent (lfo->colour, juce::Colour::fromString (v.toString()));
            else if (is (id, "Remap on Tempo Change"))  writeIfDifferent (lfo->remapOnTempoChange, (bool) v);
        }
    }
}

juce::var LFOSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto* lfo = firstLFO (params.selection);

    if (lfo == nullptr)
        return {};

    const auto& id = params.propertyID;

    if (is (id, "Enabled"))     return juce::roundToInt (lfo->enabled.get()) == 1;
    if (is (id, "Delete"))      return TRANS("Delete LFO");
    if (is (id, "Wave"))        return nameAt (LFO::getWaveNames(), lfo->wave.get());
    if (is (id, "Sync"))        return nameAt (LFO::getSyncNames(), lfo->sync.get());
    if (is (id, "Beat"))        return nameAt (LFO::getBeatNames(), lfo->beat.get());
    if (is (id, "Colour"))      return juce::String::toHexString ((int) lfo->colour.get().getARGB());

    if (is (id, "Frequency"))
        return createValueWithSuffix (lfo->frequency.get(), juce::String (lfo->frequency.get(), 1) + " Hz");

    if (is (id, "Phase"))
        return createValueWithSuffix (lfo->phase.get(), juce::String (lfo->phase.get(), 1) + juce::String::charToString ((juce::juce_wchar) 0xb0));

    if (is (id, "Intensity"))
        return createValueWithSuffix (lfo->intensity.get(), juce::String (lfo->intensity.get(), 2));

    if (is (id, "Offset"))
        return createValueWithSuffix (lfo->offset.get(), juce::String (lfo->offset.get(), 2));

    if (is (id, "Remap on Tempo Change"))
    {
        int on = 0, off = 0;

        for (auto* s : params.selection)
            if (auto* element = dynamic_cast<AutomatableEditElement*> (s))
                (element->remapOnTempoChange.get() ? on : off)++;

        return on >= off;
    }

    if (is (id, "Highlight Controlled Plugins"))
        return UserSettings::getInstance().getViewOption (UserSettings::highlightLFODestinations);

    return {};
}

//==============================================================================
LFOWaveForm::LFOWaveForm (const SelectableList& selection)
    : PropertyComp (PropertyID(), {}, selection)
{
}

juce::Path LFOWaveForm::createWavePath (int w, int h, double position)
{
    juce::Path path;
    auto* lfo = getSelection().isEmpty() ? nullptr : dynamic_cast<LFO*> (getSelection().getFirst());

    if (lfo == nullptr)
        return path;

    auto& tempo = lfo->getEdit().getTempoSequence();
    TempoPosition pos (tempo);
    auto snapshot = lfo->getCurveSnapshot (position);
    pos.setTime (position);
    const double period = snapshot.getPeriod (pos);
    const float innerW = (float) std::max (w - 2 * margin, 0), innerH = (float) std::max (h - 2 * margin, 0);

    auto valueAt = [&] (double t)
    {
        auto s = snapshot;
        s.time = position + t;
        TempoPosition p (tempo);
        p.setTime (s.time);
        return s.getValue (p);
    };

    auto pointAt = [&] (double t)
    {
        return juce::Point<float> ((float) margin + (float) (t / timeSpan) * innerW,
                                   (float) margin + innerH * (1.0f - valueAt (t)));
    };

    path.startNewSubPath ({ (float) margin, pointAt (0.0).y });

    if (! (period > 0.0))
        return path;

    double t0 = -(lfo->phase.get() / 360.0) * period;

    while (t0 > 0.0)
        t0 -= period;

    const int wave = juce::roundToInt (lfo->wave.get());

    if (wave == 2 || wave == 3 || wave == 1 || wave == 4)
    {
        const double step = (wave == 2 || wave == 3) ? period : period / 2.0;

        // Counted steps rather than a running sum, so that rounding never adds a step.
        for (int k = 1; t0 + k * step < timeSpan - 1.0e-9; ++k)
        {
            const double t = t0 + k * step;

            if (t - 0.0001 > 0.0)
                path.lineTo (pointAt (t - 0.0001));

            if (t + 0.0001 > 0.0)
                path.lineTo (pointAt (t + 0.0001));
        }
    }
    else
    {
        const double step = wave == 0 ? period / 30.0 : (innerW > 0.0f ? timeSpan / innerW : timeSpan);

        for (int k = wave == 0 ? 1 : 0; t0 + k * step < timeSpan - 1.0e-9; ++k)
            if (const double t = t0 + k * step; t > 0.0)
                path.lineTo (pointAt (t));
    }

    path.lineTo (pointAt (timeSpan));
    return path;
}

void LFOWaveForm::paint (juce::Graphics& g)
{
    drawFrame (*this, g);

    const auto target = findEditAndSelectionFor (this);

    if (target.viewState == nullptr)
        return;

    g.reduceClipRegion (margin, margin, std::max (getWidth() - 2 * margin, 0), std::max (getHeight() - 2 * margin, 0));
    g.setColour (schemeColours.glow);
    g.strokePath (createWavePath (getWidth(), getHeight(), target.viewState->cursorPosition.get()),
                  juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

//==============================================================================
ParameterListComponent::ParameterListComponent (const SelectableList& selection)
    : PropertyComp (PropertyID(), {}, selection)
{
    list.setModel (this);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentWhite);
    addAndMakeVisible (list);
    updateParameters();

    // The list box counted its rows when it got its model, before there were any.
    list.updateContent();

    if (auto* lfo = selection.isEmpty() ? nullptr : dynamic_cast<LFO*> (selection.getFirst()))
    {
        editState = lfo->getEdit().state;
        editState.addListener (this);
    }
}

ParameterListComponent::~ParameterListComponent()
{
    editState.removeListener (this);
    refill.cancelPendingUpdate();
    list.setModel (nullptr);
}

void ParameterListComponent::updateParameters()
{
    parameters.clear();

    if (auto* lfo = getSelection().isEmpty() ? nullptr : dynamic_cast<LFO*> (getSelection().getFirst()))
        parameters = LFOSelectableClass::getDrivenParameters (*lfo);
}

void ParameterListComponent::refillList()
{
    updateParameters();
    list.updateContent();
    repaint();
}

void ParameterListComponent::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier&)
{
    if (t.hasType (ModelIds::AUTOMATIONSOURCE))
        refill.triggerAsyncUpdate();
}

void ParameterListComponent::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (child.hasType (ModelIds::AUTOMATIONSOURCE))
        refill.triggerAsyncUpdate();
}

void ParameterListComponent::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (child.hasType (ModelIds::AUTOMATIONSOURCE))
        refill.triggerAsyncUpdate();
}

void ParameterListComponent::resized()
{
    list.setBounds (4, 4, std::max (getWidth() - 8, 0), std::max (getHeight() - 8, 0));
}

void ParameterListComponent::paint (juce::Graphics& g)
{
    drawFrame (*this, g);

    if (parameters.isEmpty())
    {
        g.setColour (schemeColours.schemeTextColour);
        g.setFont (14.0f);
        g.drawFittedText (TRANS("Drag the LFO icon from a track and drop on an audio filter to control a parameter"),
                          4, 4, std::max (getWidth() - 8, 0), std::max (getHeight() - 8, 0),
                          juce::Justification::centred, 4, 1.0f);
    }
}

int ParameterListComponent::getNumRows()
{
    return parameters.size();
}

void ParameterListComponent::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    if (! juce::isPositiveAndBelow (row, parameters.size()))
        return;

    if (selected)
    {
        g.setColour (schemeColours.glow.withAlpha ((juce::uint8) 0x66));
        g.fillRect (0, 0, w, h);
    }
    else if (h > 0)
    {
        g.setColour (schemeColours.schemeTextColour.withAlpha ((juce::uint8) 0x19));
        g.fillRect (0, h - 1, std::max (w - 2, 0), 1);
    }

    g.setColour (schemeColours.schemeTextColour);
    g.setFont (14.0f);
    g.drawFittedText (parameters[row]->getFullName(), 4, 0, std::max (w - h - 8, 0), h,
                      juce::Justification::centredLeft, 1);
}

juce::Component* ParameterListComponent::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (! juce::isPositiveAndBelow (row, parameters.size()))
    {
        delete existing;
        return nullptr;
    }

    auto* rowComp = dynamic_cast<RowComponent*> (existing);

    if (rowComp == nullptr)
    {
        delete existing;
        rowComp = new RowComponent();
    }

    rowComp->parameter = parameters[row];
    return rowComp;
}

void ParameterListComponent::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    if (! juce::isPositiveAndBelow (row, parameters.size()))
        return;

    if (auto* owner = findParentComponentOfClass<SelectionManager::ComponentWithSelectionManager>())
        if (auto* manager = owner->getSelectionManager())
            if (auto* target = ownerOf (*parameters[row]))
                manager->select (target, false);
}

ParameterListComponent::RowComponent::RowComponent()
{
    setInterceptsMouseClicks (false, true);
    // A standard button draws its name unless it has an icon: the icon font's cross.
    constexpr juce::juce_wchar crossGlyph = 0xf00d;
    deleteButton = std::make_unique<StandardButton> (TRANS("Delete"),
                                                     new juce::Path (createGlyphPath (PredefinedGraphics::getInstance().iconTypeface, crossGlyph)),
                                                     3, TRANS("Disconnects LFO from parameter"), 0.4f);
    addAndMakeVisible (*deleteButton);
    deleteButton->addListener (this);
}

ParameterListComponent::RowComponent::~RowComponent()
{
    deleteButton->removeListener (this);
}

void ParameterListComponent::RowComponent::resized()
{
    const int s = std::min (getWidth(), getHeight());
    deleteButton->setBounds (getWidth() - s + 4, 4, std::max (s - 8, 0), std::max (getHeight() - 8, 0));
}

void ParameterListComponent::RowComponent::buttonClicked (juce::Button* b)
{
    if (b == deleteButton.get() && parameter != nullptr)
        parameter->setAutomationSource (nullptr);
}
