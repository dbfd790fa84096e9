// Building and answering the automation menu of a track's "A" button.

#include "AutomationParameterMenu.h"
#include "../../ColourScheme.h"
#include "../../widgets/MenuHelpers.h"
#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomatableEditElement.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

// Offers the edit's automatable parameters in a popup menu and applies the chosen one to a track.
// showAutomationMenu runs the whole sequence: createAutomationMenu fills a parameter list and
// takes the item ids from positions in it, the menu is shown, and handleAutomationMenuResult turns
// the returned id back into a parameter. Ids have a meaning only together with that list, so both
// steps must be given the same one, unchanged in between. A choice that names a parameter with an
// automation source ends in a warning box and leaves the track as it was.
void DragHintComponent::paint (juce::Graphics& g)
{
    g.setFont (juce::Font (12.0f, juce::Font::italic));
    g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha ((juce::uint8) 0xb3));
    // The text keeps 5 pixels free at either side, and jmax stops the width from going negative in
    // a component narrower than 10 pixels. It may wrap to two lines and be squeezed to 96 % of its
    // width.
    g.drawFittedText (TRANS("Tip: remember that this 'A' button can also be dragged-and-dropped onto plugins and parameters") + "...",
                      juce::Rectangle<int> (5, 0, juce::jmax (0, getWidth() - 10), juce::jmax (0, getHeight())),
                      juce::Justification::centred, 2, 0.96f);
}

// Decides by the owner's concrete type: a filter knows its own track, while an LFO's track has to
// be looked up through the edit. createAutomationMenu compares the answer with a non-null track,
// so a null answer matches nothing there.
Track* getParameterOwnerTrack (AutomatableParameter& p)
{
    auto& owner = p.getOwner();

    if (auto* filter = dynamic_cast<AudioFilter*> (&owner))
        return filter->getOwnerTrack();

    if (auto* lfo = dynamic_cast<LFO*> (&owner))
        return p.getEdit().getTrackContainingLFO (lfo);

    return nullptr;
}

// Opens a warning box as a side effect, so call it in answer to a choice, not while building or
// painting a menu.
bool refuseSourceDrivenParameter (const AutomatableParameter& p)
{
    if (! p.getAutomationSourceID().isValid())
        return false;

    UIInteraction::showWarningBox (TRANS("Error"),
                                   TRANS("This parameter can not be controlled by an automation curve, it is already being controlled by an LFO"));
    return true;
}

namespace
{
    bool hasPoints (const AutomatableParameter& p)    { return p.getCurve().getNumPoints() > 0; }

    juce::String getElementName (AutomatableEditElement& element)
    {
        if (auto* filter = dynamic_cast<AudioFilter*> (&element))
            return filter->getName();

        if (auto* lfo = dynamic_cast<LFO*> (&element))
        {
            const auto names = LFO::getWaveNames();
            // The wave is held as a float, so it is rounded to the nearest name: 1.6 gives index
            // 2. A value that is not finite becomes -1, which fails the range check below and
            // leaves the brackets empty.
            const float w = lfo->wave.get();
            const int index = std::isfinite (w) ? juce::roundToInt (w) : -1;
            return lfo->getName() + " (" + (juce::isPositiveAndBelow (index, names.size()) ? names[index] : juce::String()) + ")";
        }

        return {};
    }

    // Mirrors the parameter tree as nested menus, calling itself for each group. Item ids come
    // from the position in the full list, not in the tree, so they stay unique across all nesting
    // levels.
    void addParameterTreeItems (int current, const juce::ReferenceCountedArray<AutomatableParameter>& all,
                                juce::PopupMenu& menu, const ParameterTreeNode& node)
    {
        const auto defaultColour = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::PopupMenu::textColourId);

        for (auto* entry : node.subNodes)
        {
            if (entry->type == ParameterTreeNode::parameterType)
            {
                auto* p = entry->parameter.get();
                const int g = all.indexOf (p);

                // A parameter that is not in the list has no id to answer with, so it gets no
                // item.
                if (p == nullptr || g < 0)
                    continue;

                auto name = p->getParameterName();

                // Keeps just the last part of a path-like name: "EQ >> Band 1 >> Gain" becomes
                // "Gain".
                if (name.contains (" >> "))
                    name = name.fromLastOccurrenceOf (" >> ", false, false);

                // The order of the tests matters: a parameter that has both a source and curve
                // points shows the source's colour, since choosing it will be refused.
                const auto colour = p->getAutomationSourceID().isValid() ? schemeColours.yellow
                                  : hasPoints (*p) ? schemeColours.automatedParameterColour
                                  : defaultColour;
                addColouredItemWithShortcut (menu, name, g + 1, colour, p->isParameterActive(), g == current);
            }
            else
            {
                juce::PopupMenu sub;
                addParameterTreeItems (current, all, sub, *entry);
                menu.addSubMenu (entry->name, sub, true);
            }
        }
    }

    // Takes a position counted from 0 and adds 1 for the id, because a popup menu returns 0 when
    // it is dismissed without a choice.
    void addParameterItem (juce::PopupMenu& m, const juce::String& text, int index, int current, bool coloured)
    {
        if (coloured)
            addColouredItemWithShortcut (m, text, index + 1, schemeColours.automatedParameterColour, true, index == current);
        else
            m.addItem (index + 1, text, true, index == current);
    }
}

juce::PopupMenu createAutomationMenu (Track& track, SelectionManager* sm, Track* ownerTrack, bool showDragHint,
                                      juce::ReferenceCountedArray<AutomatableParameter>& all)
{
    all = track.edit.getAllAutomatableParams (true);
    // Becomes -1 when the track shows no parameter, which equals no item's index, so nothing is
    // ticked.
    const int current = all.indexOf (track.getCurrentAutoParam());
    const bool showsOne = track.getCurrentAutoParam() != nullptr;

    juce::PopupMenu m;
    m.addItem (hideCurveItem, TRANS("Hide automation curves on this track"), showsOne);

    if (sm != nullptr)
        m.addItem (selectPluginItem, TRANS("Select the plugin that contains this parameter"), showsOne);

    m.addSeparator();

    if (ownerTrack != nullptr)
    {
        juce::PopupMenu elements;

        for (auto* element : ownerTrack->getAllAutomatableEditElements())
        {
            juce::PopupMenu sub;
            addParameterTreeItems (current, all, sub, element->getParameterTreeRoot());
            elements.addSubMenu (getElementName (*element), sub, sub.getNumItems() > 0);
        }

        m.addSubMenu (TRANS("Automatable parameters for this track"), elements, elements.getNumItems() > 0);
        m.addSeparator();
    }

    juce::PopupMenu master;

    // This second list may hold a parameter the full one lacks; it is left out because its id
    // could not be resolved later.
    for (auto* p : track.edit.getAllAutomatableParams (false))
        if (const int i = all.indexOf (p); i >= 0)
            addParameterItem (master, p->getPluginAndParamName(), i, current, hasPoints (*p));

    m.addSubMenu (TRANS("Master parameters"), master, master.getNumItems() > 0);
    m.addSeparator();

    juce::PopupMenu activeInEdit, activeOnTrack;

    // One parameter can appear in several of the submenus. It carries the same id in each, so it
    // makes no difference where it is picked.
    for (int i = 0; i < all.size(); ++i)
    {
        auto& p = *all.getObjectPointerUnchecked (i);
        const bool live = p.getAutomationSource() != nullptr;

        if (hasPoints (p))
            addParameterItem (activeInEdit, p.getFullName(), i, current, true);

        // Unlike the edit-wide list above, this one also takes a parameter that has a live source
        // but no curve points.
        if (ownerTrack != nullptr && getParameterOwnerTrack (p) == ownerTrack && (hasPoints (p) || live))
            addParameterItem (activeOnTrack, p.getFullName() + (live ? " (LFO)" : ""), i, current, true);
    }

    m.addSubMenu (TRANS("Active parameter curves in Edit"), activeInEdit, activeInEdit.getNumItems() > 0);
    m.addSubMenu (TRANS("Active parameter curves for this track"), activeOnTrack, activeOnTrack.getNumItems() > 0);

    if (showDragHint)
    {
        m.addSeparator();
        // The hint's id matches neither fixed command and lies far above the parameter ids, so
        // picking it changes nothing.
        m.addCustomItem (dragHintItem, std::make_unique<DragHintComponent>());
    }

    return m;
}

void handleAutomationMenuResult (int result, Track& track, SelectionManager* sm,
                                 const juce::ReferenceCountedArray<AutomatableParameter>& all)
{
    if (result == selectPluginItem)
    {
        if (auto* p = track.getCurrentAutoParam(); p != nullptr && sm != nullptr)
            sm->select (dynamic_cast<Selectable*> (&p->getOwner()), false);
    }
    else if (result == hideCurveItem)
    {
        track.setCurrentAutoParam (nullptr);
    }
    else if (result >= 1 && result <= all.size())
    {
        auto* q = all.getObjectPointerUnchecked (result - 1);

        // Asked before the track is touched, so a refused choice leaves the shown curve and the
        // selection alone.
        if (refuseSourceDrivenParameter (*q))
            return;

        track.setCurrentAutoParam (q);

        if (sm != nullptr)
            sm->select (q, false);
    }
}

void showAutomationMenu (Track& track, SelectionManager* sm, Track* ownerTrack, bool showDragHint)
{
    // The array holds a reference to each parameter, which keeps them alive while the menu is
    // open, even if the edit drops one meanwhile.
    juce::ReferenceCountedArray<AutomatableParameter> all;
    const auto menu = createAutomationMenu (track, sm, ownerTrack, showDragHint, all);
    handleAutomationMenuResult (showMenuAtButtonUnderMouse (menu), track, sm, all);
}
