// The tiles of particular plug-in kinds and the factory that picks a plug-in's tile.
#include "FilterComponentTypes.h"

#include "../../ColourScheme.h"
#include "../../PredefinedGraphics.h"
#include "../../widgets/LevelMeterComponent.h"
#include "../../widgets/SmallWidgets.h"
#include "../../widgets/TextHelpers.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_ChorusFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_CompressorFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_DelayFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_EqualiserFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_LowPassFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_PhaserFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_PitchShiftFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_ReverbFilter.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_FreezePointFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_LevelMeterFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/plugins/internal/rewire/quorvelle_ReWireFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxReturnFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxSendFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_InsertFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_MidiModifierFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_MidiPatchBayFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_PatchBayFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_TextFilter.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/selection/quorvelle_SelectableClass.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // The curve uses the natural logarithm, so full travel is +6 dB and 0 dB sits at exp(-0.3),
    // about 0.741. A position of 0.5 gives 20 * -0.693 + 6, about -7.9 dB. Zero has no logarithm
    // and is given -100 dB instead.
    float positionToDecibels (float position)
    {
        return position > 0.0f ? 20.0f * std::log (position) + 6.0f : -100.0f;
    }

    // Inverse of positionToDecibels: -14 dB gives exp(-1), about 0.368. Levels above +6 dB are
    // held at 1, and -100 dB or less becomes exactly 0, so the bottom of the fader survives a
    // round trip.
    float decibelsToPosition (float dB)
    {
        return dB > -100.0f ? juce::jlimit (0.0f, 1.0f, std::exp ((dB - 6.0f) * 0.05f)) : 0.0f;
    }

    /** The selection that a control's drag moves: the nearest selection manager above
        the control, with the group operations of its first selected object's class, when
        that object is a plug-in of the control's kind. The class keeps each plug-in's
        distance to the first as it was when the selection was made, so a drag to a limit
        and back brings every plug-in back where it was.
    */
    template <typename FilterType, typename GroupClass>
    struct GroupSelection
    {
        // Leaves one of three states that callers must tell apart: nothing selected (hasSelection
        // false, group null), a usable group (both set), or a first object that does not fit
        // (hasSelection true, group null). Only the first object is examined here; the others are
        // left to the class.
        explicit GroupSelection (juce::Component& control)
            : manager (SelectionManager::findSelectionManager (&control))
        {
            if (manager == nullptr || manager->getNumObjectsSelected() == 0)
                return;

            auto* first = manager->getSelectedObject (0);
            hasSelection = true;

            // The second cast can also give null, when the object's class lacks the group
            // operations; callers then treat it like an object of another kind.
            if (dynamic_cast<FilterType*> (first) != nullptr)
                group = dynamic_cast<GroupClass*> (SelectableClass::findClassFor (first));
        }

        // Null when no manager is found above the control. When group is set, manager is non-null
        // too, so callers test only group before using both.
        SelectionManager* manager = nullptr;
        bool hasSelection = false;       // an empty or absent selection leaves the control's own plug-in
        GroupClass* group = nullptr;     // null when the first selected object is of another kind
    };

    using VolumeSelection = GroupSelection<VolumeAndPanFilter, SelectableClassWithVolume>;
    using PanSelection = GroupSelection<VolumeAndPanFilter, SelectableClassWithPan>;
    using VcaSelection = GroupSelection<VcaFilter, SelectableClassWithVolume>;

    // Takes a fader position, not decibels. The -100 passed on matches what positionToDecibels
    // returns for position 0.
    juce::String gainText (float position)
    {
        return getGainDbText (positionToDecibels (position), 1, -100.0f);
    }

    // Replaces whatever text held; nothing is appended to it. The name is looked up for
    // translation at run time, so callers pass the untranslated key.
    void addMidiLearnTrackPrefixAnd (juce::String& text, const MidiLearnOverlay& overlay, const char* name)
    {
        text = getTrackDisplayName (overlay) + TRANS(name);
    }

    /** The common picture area of the drawn tiles. */
    struct InnerArea
    {
        // For a height of 40, m is 2, y0 is 4 and a is 32. Very low tiles can make a zero or
        // negative, so painters draw their picture only when a exceeds 6, which first happens at
        // height 13.
        explicit InnerArea (const juce::Component& c)
            : w (c.getWidth()), h (c.getHeight()), m (juce::roundToInt (h * 0.05)), y0 (m + 2), a (h - 2 * m - 4) {}

        // Keep this declaration order: members are initialised in it, and m, y0 and a are computed
        // from the ones before them.
        int w, h, m, y0, a;
    };
}

//==============================================================================
VSTPluginFilterComponent::VSTPluginFilterComponent (VSTPlugin& p, SelectionManager& sm)
    : TextOnlyFilterComponent (p, sm, p.isInstrument() ? schemeColours.instrumentFilterColour : schemeColours.effectFilterColour,
                               nullptr, false, 0.75f)
{
    clearIconDrawable();
}

// With the double-click setting on, inserts a hint before the first '$' and keeps the rest, '$'
// included, at the end: "Echo$abc" becomes "Echo - Double-click to edit$abc". Without a '$' the
// hint simply ends the text.
juce::String VSTPluginFilterComponent::getTooltip()
{
    const auto text = filter->getTooltip();

    if (! UserSettings::getInstance().getBool ("windowsDoubleClick", false))
        return text;

    const int dollar = text.indexOfChar ('$');
    const auto name = dollar >= 0 ? text.substring (0, dollar) : text;
    const auto key = dollar >= 0 ? text.substring (dollar) : juce::String();
    return name + " - " + TRANS("Double-click to edit") + key;
}

// The base class handles the press first, so the selection test below sees the selection as that
// call left it. A press that leaves the plug-in unselected never reaches the window state.
void VSTPluginFilterComponent::userPressedMouse (const juce::MouseEvent& e)
{
    TextOnlyFilterComponent::userPressedMouse (e);

    if (! getSelectionManager().isSelected (filter.get()))
        return;

    if (auto* vst = dynamic_cast<VSTPlugin*> (filter.get()))
        vst->windowState.handleTileClick (e.getNumberOfClicks());
}

//==============================================================================
VolPanComp::VolPanComp (VolumeAndPanFilter& f)
    : VolumeAndPanControl (f, true), filter (f)
{
}

// With a group, moves the selected plug-ins through it, even if this control's own plug-in is not
// among them. With nothing selected, sets the own plug-in. With something else selected, it
// changes nothing.
void VolPanComp::setVolumeDb (float dB)
{
    // Looked up afresh on each call, so a selection changed between two drag steps takes effect at
    // the next one and no pointer to the manager is kept.
    const VolumeSelection selection (*this);

    if (selection.group != nullptr)
        selection.group->setVolumeDb (selection.manager->getSelectedObjects(), selection.manager, dB);
    else if (! selection.hasSelection)
        filter.volumeParameter->setParameter (decibelsToPosition (dB), false);

    repaint();
}

// Goes through decibels because the group operations work in them; for a lone plug-in setVolumeDb
// converts back, so 0.5 arrives as 0.5 again apart from rounding.
void VolPanComp::setVolumeFaderPosition (float position)
{
    setVolumeDb (positionToDecibels (juce::jlimit (0.0f, 1.0f, position)));
}

// The default is 0 dB, at about 74 % of the fader's travel, not its top. It takes the same route
// as a drag, so the selection rules of setVolumeDb apply.
void VolPanComp::resetToDefault()
{
    setVolumeDb (0.0f);
}

// Follows the same three cases as setVolumeDb, but looks for a class with pan operations, so the
// outcome for one selection may differ between volume and pan.
void VolPanComp::setPan (float pan)
{
    const PanSelection selection (*this);

    if (selection.group != nullptr)
    {
        // The group receives the pan as given; the limiting and centre snap below apply only to a
        // lone plug-in.
        selection.group->setPan (selection.manager->getSelectedObjects(), selection.manager, pan);
    }
    else if (! selection.hasSelection)
    {
        // Limits to -1..1, then snaps values nearer than 0.005 to the centre, so that a drag can
        // land on exact centre: 0.004 becomes 0, while 0.01 is kept.
        const auto p = juce::jlimit (-1.0f, 1.0f, pan);
        filter.panParameter->setParameter (std::abs (p) < 0.005f ? 0.0f : p, false);
    }

    // The pan control is a separate component and may be absent, hence the null test.
    if (auto* p = getPanComp())
        p->repaint();
}

// Takes ownership of the fader; adding it as a child only shows it. The tile is created with the
// any-change repaint rule, because a fader shows more than the enabled state.
FaderFilterComponent::FaderFilterComponent (AudioFilter& f, SelectionManager& sm, const juce::Colour& c,
                                            std::unique_ptr<juce::Component> fader, int margin)
    : FilterComponent (f, sm, c, true), control (std::move (fader)), rightMargin (margin)
{
    lastEnabled = f.isEnabled();
    addAndMakeVisible (*control);
}

// Uses the same vertical margins as InnerArea. The margin value is subtracted from the width while
// the fader starts at 9, so 21 leaves 12 pixels free on the right and 18 leaves 9: a 100-pixel
// tile with 21 puts the fader from 9 to 88.
void FaderFilterComponent::resized()
{
    FilterComponent::resized();
    const int m = juce::roundToInt (getHeight() * 0.05);
    control->setBounds (9, m + 2, getWidth() - rightMargin, getHeight() - 2 * m - 4);
}

void FaderFilterComponent::selectableChanged()
{
    FilterComponent::selectableChanged();

    // A switch of the enabled state alters the whole block, so the full tile is redrawn; for other
    // changes this method itself redraws just the fader. The remembered state must be updated
    // here, or every later change would count as a switch.
    if (filter->isEnabled() != lastEnabled)
    {
        lastEnabled = filter->isEnabled();
        repaint();
    }

    control->repaint();
}

VolumeAndPanFilterComponent::VolumeAndPanFilterComponent (VolumeAndPanFilter& f, SelectionManager& sm)
    : FaderFilterComponent (f, sm, schemeColours.volumeFilterColour, std::make_unique<VolPanComp> (f), 21)
{
}

//==============================================================================
VcaComp::VcaComp (VcaFilter& f)
    : VolumeControlComponent (false), filter (f)
{
}

// Unlike VolPanComp, this never falls back to its own plug-in: a drag acts through the selection
// or not at all.
void VcaComp::setVolumeFaderPosition (float position)
{
    // Without a selection of VCAs there is nothing to set.
    const VcaSelection selection (*this);

    if (selection.group == nullptr)
        return;

    selection.group->setVolumeDb (selection.manager->getSelectedObjects(), selection.manager,
                                  positionToDecibels (juce::jlimit (0.0f, 1.0f, position)));
    repaint();
}

// Editing starts from the first selected VCA, the one the group measures the others against, while
// drawing uses this tile's own value. If the first selected object is not a VCA, or no manager is
// found, editing also uses the own value.
float VcaComp::getVolumeFaderPosition (bool forEditing)
{
    if (forEditing)
        if (auto* sm = SelectionManager::findSelectionManager (this))
            if (auto* first = dynamic_cast<VcaFilter*> (sm->getSelectedObject (0)))
                return first->volume.get();

    return filter.volume.get();
}

// Needs a group of VCAs like the setter, and leaves the default value to the group class.
void VcaComp::resetToDefault()
{
    const VcaSelection selection (*this);

    if (selection.group == nullptr)
        return;

    selection.group->resetVolume (selection.manager->getSelectedObjects());
    repaint();
}

// The stored volume is a fader position, so it is converted for display: 1.0 reads as +6 dB. It
// describes this tile's VCA even while another one leads the selection.
juce::String VcaComp::getVolumeText()                      { return gainText (filter.volume.get()); }
juce::String VcaComp::getVolumeTooltip()                   { return TRANS("Drag here to change the volume for all sub-tracks"); }

// Since the setter acts on the selection, a wheel turn over an unselected tile could move other
// VCAs; requiring this one to be selected prevents that.
bool VcaComp::acceptsMouseWheel()
{
    auto* sm = SelectionManager::findSelectionManager (this);
    return sm != nullptr && sm->isSelected (&filter);
}

juce::Colour VcaComp::getControlColour()                   { return schemeColours.light; }

VcaFilterComponent::VcaFilterComponent (VcaFilter& f, SelectionManager& sm)
    : FaderFilterComponent (f, sm, schemeColours.light, std::make_unique<VcaComp> (f), 18)
{
}

//==============================================================================
RackFilterComponent::RackFilterComponent (RackFilter& r, SelectionManager& sm)
    : TextOnlyFilterComponent (r, sm, schemeColours.rackFilterBackground, nullptr, true, 0.12f)
{
}

// Appends the rack items after the common ones. A rack without a type, or with no plug-ins, still
// gets the sub-menu, but greyed out.
void RackFilterComponent::showPopupMenu (juce::PopupMenu& m)
{
    TextOnlyFilterComponent::showPopupMenu (m);

    auto* rack = dynamic_cast<RackFilter*> (filter.get());

    if (rack == nullptr)
        return;

    juce::PopupMenu inner;

    if (auto* type = rack->getRackType())
    {
        const auto filters = type->getFilters();

        // Item ids run from selectInnerBase to selectInnerBase + 99, the range handleMenuResult
        // decodes; the third plug-in gets selectInnerBase + 2. The limit of 100 must be the same
        // in both methods, or ids would be sent to the base class.
        for (int i = 0; i < juce::jmin (100, filters.size()); ++i)
            inner.addItem (selectInnerBase + i, filters[i]->getName());
    }

    m.addSeparator();
    m.addItem (replaceWithPluginsItem, TRANS("Replace rack with plugins"));
    m.addSubMenu (TRANS("Select one of the plugins in this rack"), inner, inner.getNumItems() > 0);
}

void RackFilterComponent::handleMenuResult (int id)
{
    auto* rack = dynamic_cast<RackFilter*> (filter.get());

    if (rack == nullptr)
        return;

    if (id == replaceWithPluginsItem)
    {
        filter->getEdit().restartUndoTransactionTimer();
        rack->replaceWithPlugins (&getSelectionManager());
        return;
    }

    const int i = id - selectInnerBase;

    // Ids outside the range belong to the common menu. An id below selectInnerBase gives a
    // negative index and so lands here too.
    if (i < 0 || i >= 100)
    {
        TextOnlyFilterComponent::handleMenuResult (id);
        return;
    }

    auto* type = rack->getRackType();

    if (type == nullptr)
        return;

    // The list is fetched again, as the rack may have changed while the menu was open. An index
    // now past the end is ignored; one still inside picks whatever plug-in currently holds that
    // place.
    const auto filters = type->getFilters();

    if (i >= filters.size())
        return;

    // Cleared before the selection changes, so whatever reacts to the selection already finds the
    // mark gone.
    if (auto* vst = dynamic_cast<VSTPlugin*> (filters[i]))
        vst->windowState.clearUserClosedMark();

    getSelectionManager().select (filters[i], false);
}

void RackFilterComponent::userPressedMouse (const juce::MouseEvent& e)
{
    TextOnlyFilterComponent::userPressedMouse (e);

    if (! getSelectionManager().isSelected (filter.get()))
        return;

    // The counted pointer keeps the rack type alive until the click has been handled, even if
    // handling it releases other references.
    if (auto* rack = dynamic_cast<RackFilter*> (filter.get()))
        if (juce::ReferenceCountedObjectPtr<RackFilterType> type = rack->getRackType())
            type->getWindowState().handleTileClick (e.getNumberOfClicks());
}

//==============================================================================
AuxFilterComponent::AuxFilterComponent (AudioFilter& f, SelectionManager& sm)
    : TextOnlyFilterComponent (f, sm, schemeColours.routingFilterColour, nullptr, true, 0.12f)
{
    component = this;
    addAssignment (TRANS("Aux"), 1500);
    addAssignment (TRANS("Quick control parameter"), 24);
    addAssignment (TRANS("Automatable parameters"), 1600);
}

// The assignment overlay is painted last so that it lies above the tile's own state overlays.
void AuxFilterComponent::paintOverChildren (juce::Graphics& g)
{
    TextOnlyFilterComponent::paintOverChildren (g);
    paintOverlay (g, getLocalBounds());
}

juce::String AuxFilterComponent::getMidiAssignableDescription() const
{
    juce::String text;
    addMidiLearnTrackPrefixAnd (text, *this, "Aux");
    return text;
}

//==============================================================================
LevelMeterFilterComp::LevelMeterFilterComp (LevelMeterFilter& f, SelectionManager& sm)
    : FilterComponent (f, sm, schemeColours.levelMeterFilterColour, true),
      frame (std::make_unique<FramedComponent>()),
      meter (std::make_unique<LevelMeterComponent> (f.measurer, TRANS("Level Meter") + "$levelmeterplugin", true))
{
    meter->backgroundColour = schemeColours.meterBackgroundColour;
    meter->setBarColour (schemeColours.levelMeterColour);

    // The meter's own menu items are in the tile's menu; its clicks reach the tile.
    meter->setInterceptsMouseClicks (false, false);
    // Both the frame and the meter must let clicks through; if either caught them, selecting,
    // dragging and the tile's menu would fail over the meter.
    frame->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*frame);
    frame->setContentComponent (meter.get(), 2, 1);
}

// Detaches the meter before destroying it, so the frame is never left pointing at a deleted
// component. Keep these two steps in this order.
LevelMeterFilterComp::~LevelMeterFilterComp()
{
    frame->setContentComponent (nullptr, 0, 0);
    meter.reset();
}

// Copies the meter's items to the top of the tile's menu, so the local menu may go out of scope.
// Both sets then share one id space and must not use the same ids.
void LevelMeterFilterComp::showPopupMenu (juce::PopupMenu& m)
{
    const auto meterMenu = meter->createMenu();

    for (juce::PopupMenu::MenuItemIterator it (meterMenu); it.next();)
        m.addItem (it.getItem());

    m.addSeparator();
    FilterComponent::showPopupMenu (m);
}

// Every result goes to both receivers without sorting. The meter comes first, so nothing here
// touches it after the base class has acted on an item such as delete.
void LevelMeterFilterComp::handleMenuResult (int id)
{
    meter->setMode (id);
    FilterComponent::handleMenuResult (id);
}

void LevelMeterFilterComp::resized()
{
    FilterComponent::resized();
    const InnerArea inner (*this);
    int c = inner.w - 20;
    // The frame is at most 25 pixels wide, and narrower widths are made odd by setting the lowest
    // bit: a 30-pixel tile gives 10, then 11.
    c = c > 24 ? 25 : (c | 1);
    // Centres the frame between 9-pixel side margins. At width 60 the spare space is 60 - 25 - 18
    // = 17, halved to 8, so the frame starts at x = 17.
    frame->setBounds ((inner.w - c - 18) / 2 + 9, inner.y0, c, inner.a);
}

// The meter gets no clicks itself, so the tile clears its overload marks for it. A menu click
// leaves them alone, and the base class sees every press, so selection and dragging still work
// over the meter.
void LevelMeterFilterComp::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isPopupMenu() && frame->getBounds().contains (e.getPosition()))
        meter->clearOverloadIndicators();

    FilterComponent::mouseDown (e);
}

void LevelMeterFilterComp::selectableChanged()
{
    FilterComponent::selectableChanged();
    repaint();
}

// The block colour is a reference read at each paint, but the meter was handed its colours at
// construction, so a scheme change has to be passed on to it here.
void LevelMeterFilterComp::lookAndFeelChanged()
{
    FilterComponent::lookAndFeelChanged();
    meter->backgroundColour = schemeColours.meterBackgroundColour;
    meter->setBarColour (schemeColours.levelMeterColour);
    meter->repaint();
}

//==============================================================================
FreezePointFilterComponent::FreezePointFilterComponent (FreezePointFilter& f, SelectionManager& sm)
    : FilterComponent (f, sm, schemeColours.freezeFilterBackground, true)
{
}

const juce::Path& FreezePointFilterComponent::getFreezeIcon()
{
    return PredefinedGraphics::getInstance().snowflake;
}

// Only a track frozen individually counts. A plug-in whose container is not an audio track, such
// as one in a master chain, gives false.
bool FreezePointFilterComponent::isTrackFrozen() const
{
    if (auto* track = dynamic_cast<AudioTrack*> (filter->getEdit().getTrackContainingFilter (filter.get())))
        return track->isFrozen (Track::individualFreeze);

    return false;
}

void FreezePointFilterComponent::paintOverChildren (juce::Graphics& g)
{
    const InnerArea inner (*this);

    if (inner.a > 6)
    {
        const auto text = schemeColours.schemeTextColour;
        // The snowflake is about 80 % opaque on a frozen track and 30 % otherwise. The cast
        // selects the 0 to 255 form of withAlpha rather than the 0 to 1 float form.
        g.setColour (text.withAlpha ((juce::uint8) (isTrackFrozen() ? 0xcc : 0x4c)));
        const juce::Rectangle<float> area (9.0f, (float) inner.y0 + 0.2f * (float) inner.a, (float) (inner.w - 18), 0.625f * (float) inner.a);
        const auto& icon = getFreezeIcon();
        g.fillPath (icon, icon.getTransformToScaleToFit (area, true, juce::Justification::centred));
    }

    // Called after the icon, so that the tile's state overlays cover it.
    FilterComponent::paintOverChildren (g);
}

//==============================================================================
EqComponent::EqComponent (EqualiserFilter& f, SelectionManager& sm)
    : FilterComponent (f, sm, schemeColours.defaultFilterColour, true)
{
}

// Builds a closed shape in a 100 x 100 box with y pointing down, independent of the tile's size.
// The function is asked for the gain in decibels at each sampled frequency.
juce::Path EqComponent::createCurve (const std::function<float (float)>& gainDb)
{
    // 0 dB lies at y = 50, +18 dB at the top and -18 dB at the bottom; anything beyond is
    // flattened at the edge.
    const auto y = [&] (float f) { return juce::jlimit (0.0f, 100.0f, 50.0f - 2.7777777f * gainDb (f)); };

    juce::Path p;
    // Starts at the bottom right and runs along the base to the left, so that closing the path
    // after the last curve point drops down the right side and the area under the curve is filled.
    p.startNewSubPath (100.0f, 100.0f);
    p.lineTo (0.0f, 100.0f);
    p.lineTo (0.0f, y (20.0f));

    for (int x = 4; x <= 96; x += 4)
    {
        const double t = x / 100.0;
        // Spaces the samples more closely in frequency towards the left: x = 4 is about 32 Hz and
        // x = 50 about 4060 Hz. The ends are separate points: the logarithm is not finite at x =
        // 0, where the formula tends to 20 Hz, and x = 100 gives the 19952.672 used below.
        const auto f = (float) (9990.0 * std::pow (10.0, std::log (t) + 0.3) + 20.0);
        p.lineTo ((float) x, y (f));
    }

    p.lineTo (100.0f, y (19952.672f));
    p.closeSubPath();
    return p;
}

void EqComponent::paintOverChildren (juce::Graphics& g)
{
    const InnerArea inner (*this);

    if (inner.a > 6)
    {
        // The response is sampled only when a paint needs it, so several changes between two
        // paints cost one rebuild. Resizing needs none, as the curve is scaled while drawing.
        if (curveStale)
        {
            auto* eq = dynamic_cast<EqualiserFilter*> (filter.get());
            curve = createCurve ([eq] (float f) { return eq->getDBGainAtFrequency (f); });
            curveStale = false;
        }

        g.setGradientFill (juce::ColourGradient (schemeColours.glow.withAlpha ((juce::uint8) 0xcc), 0.0f, (float) inner.y0,
                                                 schemeColours.glow.withAlpha ((juce::uint8) 0x51), 0.0f, (float) (inner.y0 + inner.a), false));
        // Maps the whole 100 x 100 box, not the path's own bounds, onto the picture area. Fitting
        // the bounds would stretch a flat response to full height, and 0 dB would no longer sit in
        // the middle.
        g.fillPath (curve, juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                             .getTransformToFit ({ 0.0f, 0.0f, 100.0f, 100.0f },
                                                 { 9.0f, (float) inner.y0, (float) (inner.w - 18), (float) inner.a }));
    }

    FilterComponent::paintOverChildren (g);
}

// The mark must be set along with the repaint, otherwise the next paint would reuse the old curve.
void EqComponent::selectableChanged()
{
    curveStale = true;
    repaint();
}

//==============================================================================
PatchBayFilterComponent::PatchBayFilterComponent (AudioFilter& f, SelectionManager& sm)
    : FilterComponent (f, sm, schemeColours.defaultFilterColour, true)
{
}

void PatchBayFilterComponent::paintOverChildren (juce::Graphics& g)
{
    const InnerArea inner (*this);

    if (inner.a > 6)
    {
        // The arrows run between heights a quarter and three quarters down the picture area. For a
        // 40-pixel tile these are y = 12 and y = 28, one arrow falling and the other rising.
        const float d = 0.25f * (float) inner.a + (float) inner.y0;
        const float x1 = 9.0f + (float) (inner.w - 18), half = 0.5f * (float) inner.a;
        juce::Path arrows;
        arrows.addArrow ({ 9.0f, d, x1, d + half }, 2.3f, 8.0f, 7.0f);
        arrows.addArrow ({ 9.0f, d + half, x1, d }, 2.3f, 8.0f, 7.0f);
        g.setColour (schemeColours.schemeTextColour.withAlpha ((juce::uint8) 0x33));
        // Both arrows are in one path and filled once, so the translucent colour does not darken
        // where they cross.
        g.fillPath (arrows);
    }

    FilterComponent::paintOverChildren (g);
}

//==============================================================================
std::unique_ptr<FilterComponent> createFilterComponent (AudioFilter& f, SelectionManager& sm)
{
    // Must stay a reference. Tiles keep references to the entries passed below, so a local copy of
    // the table would leave them dangling once this function returns.
    auto& c = schemeColours;
    // The colour parameter is a reference for the same reason: pass a table entry, not a
    // temporary. Opacity and icon have defaults, so most callers give just the colour and the
    // repaint rule.
    auto text = [&] (const juce::Colour& colour, bool anyChange, float opacity = 0.12f, std::unique_ptr<juce::Path> icon = {})
    {
        return std::unique_ptr<FilterComponent> (new TextOnlyFilterComponent (f, sm, colour, std::move (icon), anyChange, opacity));
    };

    // The tests run from top to bottom and the first match wins. A dynamic_cast also matches
    // derived classes, so a new kind derived from one listed here must be tested before its base.
    if (dynamic_cast<AuxReturnFilter*> (&f) != nullptr)     return text (c.routingFilterColour, true);
    if (dynamic_cast<InsertFilter*> (&f) != nullptr)        return text (c.routingFilterColour, false);

    if (dynamic_cast<ChorusFilter*> (&f) != nullptr || dynamic_cast<CompressorFilter*> (&f) != nullptr
         || dynamic_cast<DelayFilter*> (&f) != nullptr || dynamic_cast<LowPassFilter*> (&f) != nullptr
         || dynamic_cast<MidiModifierFilter*> (&f) != nullptr || dynamic_cast<PhaserFilter*> (&f) != nullptr
         || dynamic_cast<PitchShiftFilter*> (&f) != nullptr || dynamic_cast<ReverbFilter*> (&f) != nullptr)
        return text (c.defaultFilterColour, false);

    if (dynamic_cast<MidiPatchBayFilter*> (&f) != nullptr || dynamic_cast<PatchBayFilter*> (&f) != nullptr)
        return std::make_unique<PatchBayFilterComponent> (f, sm);

    // The tile owns its icon, so it gets its own copy of the shared path.
    if (dynamic_cast<ReWireFilter*> (&f) != nullptr)
        return text (c.defaultFilterColour, false, 0.2f, std::make_unique<juce::Path> (PredefinedGraphics::getInstance().reWire));

    if (dynamic_cast<SamplerFilter*> (&f) != nullptr)       return text (c.instrumentFilterColour, false);
    if (dynamic_cast<TextFilter*> (&f) != nullptr)          return text (c.textFilterColour, true);
    if (dynamic_cast<AuxSendFilter*> (&f) != nullptr)       return std::make_unique<AuxFilterComponent> (f, sm);
    // From here on the cast result is kept, since these tiles' constructors take the particular
    // plug-in type, not the general one.
    if (auto* eq = dynamic_cast<EqualiserFilter*> (&f))     return std::make_unique<EqComponent> (*eq, sm);
    if (auto* fp = dynamic_cast<FreezePointFilter*> (&f))   return std::make_unique<FreezePointFilterComponent> (*fp, sm);
    if (auto* lm = dynamic_cast<LevelMeterFilter*> (&f))    return std::make_unique<LevelMeterFilterComp> (*lm, sm);
    if (auto* rack = dynamic_cast<RackFilter*> (&f))        return std::make_unique<RackFilterComponent> (*rack, sm);
    if (auto* vca = dynamic_cast<VcaFilter*> (&f))          return std::make_unique<VcaFilterComponent> (*vca, sm);
    if (auto* vp = dynamic_cast<VolumeAndPanFilter*> (&f))  return std::make_unique<VolumeAndPanFilterComponent> (*vp, sm);
    if (auto* vst = dynamic_cast<VSTPlugin*> (&f))          return std::make_unique<VSTPluginFilterComponent> (*vst, sm);

    return text (c.defaultFilterColour, false);
}
