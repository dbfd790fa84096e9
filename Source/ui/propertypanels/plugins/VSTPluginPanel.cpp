// The panel of external plug-ins and the rows only it builds.

#include "VSTPluginPanel.h"
#include "FilterPresetComponent.h"
#include "../../ColourScheme.h"
#include "../../PredefinedGraphics.h"
#include "../../../misc/UIInteraction.h"
#include "../../edit/NewItemGenerators.h"
#include "../../properties/TextPropertyComp.h"
#include "../../plugins/SidechainEditor.h"
#include "../../widgets/TextHelpers.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTAutomatableParameter.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{

    // Builds the property panel of an external plug-in and carries edits between its rows and the
    // plug-in. createPropertySet chooses the rows, getProperty supplies their values and
    // setProperty applies changes, all matched by property ID, so an ID has to be spelled alike in
    // each. IDs not handled here go on to AudioFilterBaseSelectableClass. The program row, the
    // mirroring drop target and the window shower bypass those IDs and act directly on the plug-in
    // or its window state.
    juce::var gainValue (AutomatableParameter& p)
    {
        const float v = p.getCurrentValue();
        // Zero has no logarithm, so a gain of zero or less counts as -100 dB, which lies below the
        // -96 handed to getGainText. A gain of 0.5 gives about -6.02 dB. Only the suffix is in dB;
        // the value itself stays the raw gain that the 0 to 1 row edits.
        const float dB = v <= 0.0f ? -100.0f : 20.0f * std::log10 (v);
        return SelectableClassWithPropertyPanel::createValueWithSuffix (v, getGainText (dB, 2, -96.0));
    }
}

//==============================================================================
bool VSTPluginSelectableClass::isLoaded (VSTPlugin& p)
{
    // Having an instance object is not enough, as the plug-in can hold one and still report that
    // it does not work.
    return p.getAudioPluginInstance() != nullptr && ! p.hasNoWorkingInstance();
}

UIPropertySet VSTPluginSelectableClass::createPropertySet (const SelectableList& list)
{
    CRASH_TRACER;

    // The rows below are tied to one plug-in's programs, parameters and window, so a larger
    // selection gets the standard rows instead.
    if (list.size() > 1)
        return addStandardFilterProperties (list);

    UIPropertySet set (list);
    auto* p = dynamic_cast<VSTPlugin*> (list.getFirst());

    // When the first object is not a VSTPlugin the set goes back without rows.
    if (p == nullptr)
        return set;

    const bool clipEffect = p->isClipEffectPlugin();

    // Without a working instance there is only an error text and a Delete button. Returning here
    // also keeps the window shower out of the panel, so no window is asked for.
    if (! isLoaded (*p))
    {
        set.addProperty (new TextPropertyComp (PropertyID ("error_"), {}, list, 0.0f, juce::Colours::transparentBlack,
                                               juce::Colour (0xffffff00)), 0, 1, 32, 3);
        set.addButtonProperty (PropertyID ("Delete"), TRANS("Deletes this plugin"), 2, 0, 6, 8);
        return set;
    }

    set.addProperty (new PluginWindowShower (p->windowState, *p), 31, 0, 1, 1);
    const bool hasPrograms = p->getNumPrograms() > 0;

    if (hasPrograms)
        set.addProperty (new VSTProgramHolder (*p, list), 0, 0, 16, 1);

    // The preset row sits in row 0, or moves down to row 1 when the program row has taken row 0.
    set.addProperty (new FilterPresetComponent (list, "PLUGIN_ID_" + p->description.createIdentifierString(), true),
                     0, hasPrograms ? 1 : 0, 8, 1);

    if (! clipEffect)
        set.addProperty (new MasterPluginDropTarget (*p), 0, 6, 8, 2);

    set.addNumberProperty (PropertyID ("Wet"), TRANS("Wet Level"), 20, 0, 12, 0.0, 1.0, 0.001, 2.0f, 1.2, false, p->wetGain);
    set.addNumberProperty (PropertyID ("Dry"), TRANS("Dry Level"), 20, 1, 12, 0.0, 1.0, 0.001, 2.0f, 1.2, false, p->dryGain);

    // A clip effect gets none of the rows in this block: no mirroring, side-chain, tempo, enable
    // or delete controls.
    if (! clipEffect)
    {
        if (p->getMasterPlugin() != nullptr)
            set.addButtonProperty (PropertyID ("Stop Mirroring"), TRANS("Disconnects this plugin from its currently mirrored target"),
                                   1, 0, 7, 8);

        if (p->supportsSidechain())
        {
            set.addChoiceProperty (PropertyID ("Sidechain Source"), p->getSidechainSourceNames (true),
                                   TRANS("Source of the sidechain input"), 24, 4, 7);
            // The choice covers columns 24 to 30, so the icon button fits in column 31 beside it.
            set.addIconButtonProperty (PropertyID ("Sidechain Routing"), TRANS("Route sidechain signals"), 31, 4, 1, 0.6f,
                                       new juce::Path (PredefinedGraphics::getInstance().arrowRight));
        }

        set.addToggleButtonProperty (PropertyID ("Remap on Tempo Change"), {}, 3, 24, 5, 8);
        set.addToggleButtonProperty (PropertyID ("Enabled"), TRANS("Turns the plugin on/off"), 3, 24, 6, 8);
        set.addButtonProperty (PropertyID ("Delete"), TRANS("Deletes this plugin"), 2, 24, 7, 8);
    }

    // This is a second shower, separate from the one in row 0, with its own record of whether it
    // has asked for the window.
    addMidiMappingProperties (set, list, new PluginWindowShower (p->windowState, *p));
    return set;
}

// Values come from the first selected object alone, whereas setProperty writes to each selected
// VSTPlugin.
juce::var VSTPluginSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto& id = params.propertyID;

    if (is (id, "Stop Mirroring"))
        return {};

    auto* p = dynamic_cast<VSTPlugin*> (params.selection.getFirst());

    if (p == nullptr)
        return AudioFilterBaseSelectableClass::getProperty (params);

    if (is (id, "Wet"))       return gainValue (*p->wetGain);
    if (is (id, "Dry"))       return gainValue (*p->dryGain);
    if (is (id, "Enabled"))   return p->isEnabled();

    if (is (id, "error_"))
        return isLoaded (*p) ? TRANS("ERROR! - This plugin didn't initialise correctly")
                             : TRANS("ERROR! - This plugin couldn't be loaded!");

    if (is (id, "Sidechain Source"))
    {
        // The source is stored as an ID and looked up at each read, so a renamed track shows its
        // new name. An ID that leads to no track, or a track with an empty name, falls through to
        // the placeholder text.
        if (auto* t = dynamic_cast<Track*> (p->getEdit().findEditElementForID (p->sidechainSourceID.get())))
            if (t->getName().isNotEmpty())
                return t->getName();

        return TRANS("<none>");
    }

    return AudioFilterBaseSelectableClass::getProperty (params);
}

void VSTPluginSelectableClass::setProperty (const SetPropertyParams& params)
{
    const auto& id = params.propertyID;

    // Objects of other classes are passed over here, but the base call after the loop still
    // receives the whole selection.
    for (auto* p : params.selection.getItemsOfType<VSTPlugin>())
    {
        if (is (id, "Wet"))                   p->wetGain->setParameter ((float) (double) params.value, false);
        else if (is (id, "Dry"))              p->dryGain->setParameter ((float) (double) params.value, false);
        else if (is (id, "Enabled"))          p->setEnabled ((bool) params.value);
        else if (is (id, "Stop Mirroring"))   p->setMasterPlugin (nullptr);
        else if (is (id, "Sidechain Source")) p->setSidechainSourceByName (params.value.toString());
        else if (is (id, "Sidechain Routing"))
        {
            // The editor is given the component under the mouse, which after a click is normally
            // the button itself. With nothing under the mouse no editor opens.
            if (auto* under = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse())
                showSidechainEditor (*p, *under);

            // Leaving inside the loop means one editor opens even when several plug-ins are
            // selected, and the base call is skipped.
            return;
        }
    }

    // "Enabled" was set above; the base repeats it harmlessly and handles the rest.
    AudioFilterBaseSelectableClass::setProperty (params);
}

//==============================================================================
VSTProgramComponent::VSTProgramComponent (VSTPlugin& p)
    : plugin (p)
{
    // Without keyboard focus keyPressed would not receive the cursor keys.
    setWantsKeyboardFocus (true);
    // The text colour in paint depends on the mouse being over the component, so entering and
    // leaving must trigger a repaint.
    setRepaintsOnMouseActivity (true);
}

void VSTProgramComponent::refresh()
{
    const auto text = plugin.getNumberedProgramName (plugin.getCurrentProgram()).trim();

    // Comparing the text instead of the program index lets a rename of the same program show up,
    // while an unchanged text costs no repaint.
    if (text != shownText)
    {
        shownText = text;
        repaint();
    }
}

void VSTProgramComponent::paint (juce::Graphics& g)
{
    g.setFont (getRowFontHeight (getHeight()));
    g.setColour (isMouseOverOrDragging() ? schemeColours.glow : schemeColours.schemeTextColour);
    g.drawText (shownText, 4, 0, getWidth() - 8, getHeight(), juce::Justification::centred, true);
}

void VSTProgramComponent::mouseDown (const juce::MouseEvent&)
{
    showProgramMenu();
}

void VSTProgramComponent::showProgramMenu()
{
    juce::PopupMenu m;
    m.addItem (99999, TRANS("Rename Current Program") + "...");
    m.addSeparator();

    const int current = plugin.getCurrentProgram();

    // Item IDs are the index plus one because a popup menu returns 0 when dismissed. Program index
    // 4 gets ID 5, and the code below subtracts one to get 4 back.
    for (int i = 0; i < plugin.getNumPrograms(); ++i)
        m.addItem (i + 1, plugin.getNumberedProgramName (i), true, i == current);

    const int result = UIInteraction::showPopupMenu (m, juce::PopupMenu::Options().withTargetComponent (this));

    if (result == 99999)
    {
        juce::String name = plugin.getProgramName (current);

        // Cancelling, or confirming an empty name, leaves the program's name as it was.
        if (askForText (TRANS("Rename VST Program"), TRANS("Enter a new name for the current VST program:"), "nm", {}, name)
              && name.isNotEmpty())
            plugin.setCurrentProgramName (name);
    }
    else if (result > 0)
    {
        plugin.setCurrentProgram (result - 1, true);
    }

    // Both a rename and a switch can change the shown text, so it is read again whatever the
    // outcome.
    refresh();
}

bool VSTProgramComponent::keyPressed (const juce::KeyPress& key)
{
    const int current = plugin.getCurrentProgram();
    int target;

    if (key == juce::KeyPress::homeKey)             target = 0;
    else if (key == juce::KeyPress::endKey)         target = 99999;
    else if (key == juce::KeyPress::downKey)        target = current + 1;
    else if (key == juce::KeyPress::upKey)          target = current - 1;
    else                                            return false;

    // When the target is already current, as with Home on program 0, nothing is set, yet the key
    // still counts as used and does not travel on to the parent components.
    if (target != current)
        plugin.setCurrentProgram (target, true);

    refresh();
    return true;
}

//==============================================================================
VSTProgramHolder::VSTProgramHolder (VSTPlugin& p, const SelectableList& list)
    : LabeledPropertyComp (PropertyID (TRANS("Program")),
                           TRANS("The currently selected program - click to change this, or use cursor up/down"), list, 2.0f)
{
    showLabel = true;
    content = new VSTProgramComponent (p);
    addAndMakeVisible (content);
    // The content is created after the base constructor has run, so the layout is done again to
    // give it its bounds.
    resized();
}

void VSTProgramHolder::refresh()
{
    if (auto* c = getProgramComponent())
        c->refresh();
}

//==============================================================================
MasterPluginDropTarget::MasterPluginDropTarget (VSTPlugin& p)
    : PropertyComp (PropertyID ("M"), {}, {}), plugin (p)
{
}

// The master is asked for on each call and not remembered, so the next repaint shows a change made
// elsewhere.
juce::String MasterPluginDropTarget::getText() const
{
    if (auto* master = plugin.getMasterPlugin())
        return TRANS("This plugin is currently mirroring:") + "\r\n" + master->getName();

    return TRANS("Drag-and-drop a plugin here to make this plugin mirror its parameters");
}

void MasterPluginDropTarget::paint (juce::Graphics& g)
{
    g.fillAll (schemeColours.light.withAlpha ((juce::uint8) 0x33));

    if (hovering)
        g.fillAll (schemeColours.glow.withAlpha ((juce::uint8) 0x4c));

    const auto base = schemeColours.containerBackground;
    // Weighted brightness of the panel background, from 0 to 1 because the three weights add up to
    // 1. A grey of 200 gives about 0.78 and black text; a grey of 128 gives about 0.5 and white
    // text.
    const double brightness = std::sqrt (0.241 * base.getRed() * base.getRed() + 0.691 * base.getGreen() * base.getGreen()
                                           + 0.068 * base.getBlue() * base.getBlue()) / 255.0;
    g.setColour ((brightness >= 0.6 ? juce::Colours::black : juce::Colours::white).withAlpha ((juce::uint8) 0xcc));
    g.setFont (15.0f);
    g.drawFittedText (getText(), getLocalBounds().reduced (4), juce::Justification::centred, 3, 0.85f);
}

bool MasterPluginDropTarget::isInterestedInDragSource (const SourceDetails& details)
{
    // A plug-in type not made yet (the new-plug-in tile) has nothing to mirror.
    auto* source = dynamic_cast<FilterDragSource*> (details.description.getObject());
    return source != nullptr && dynamic_cast<NewFilterGenerator::NewFilterDragSource*> (source) == nullptr;
}

void MasterPluginDropTarget::itemDragEnter (const SourceDetails&)
{
    hovering = true;
    repaint();
}

void MasterPluginDropTarget::itemDragExit (const SourceDetails&)
{
    hovering = false;
    repaint();
}

void MasterPluginDropTarget::itemDropped (const SourceDetails& details)
{
    // A drop is not followed by itemDragExit, so the highlight has to be cleared here too.
    hovering = false;
    repaint();

    if (auto* source = dynamic_cast<FilterDragSource*> (details.description.getObject()))
        if (auto dragged = source->createFilter (plugin.getEdit(), 0, false))
            plugin.setMasterPlugin (dragged.get());
}

//==============================================================================
PluginWindowShower::PluginWindowShower (PluginWindowState& state, const Selectable& o)
    : PropertyComp (PropertyID ("PW"), {}, {}), windowState (state), owner (&o)
{
}

PluginWindowShower::~PluginWindowShower()
{
    // A row destroyed while showing still has a request outstanding and gives it back here. The
    // owner is tested first, since windowState is a reference that may not outlive it.
    if (counted && isOwnerAlive())
        windowState.removeShowRequest();
}

bool PluginWindowShower::isOwnerAlive() const
{
    return Selectable::isAlive (owner);
}

// Runs at each visibility or parent change but acts only on a transition. The counted flag records
// an outstanding request, so adds and removals stay paired however often this is called.
void PluginWindowShower::update()
{
    if (! isOwnerAlive())
        return;

    // A component counts as showing only when its parents are visible too, so a visible row in a
    // hidden panel asks for nothing.
    const bool showing = isShowing();

    if (showing == counted)
        return;

    // Set before the window state is called, so that a nested update during that call finds no
    // change and returns.
    counted = showing;

    if (showing)
        windowState.addShowRequest();
    else
        windowState.removeShowRequest();
}
