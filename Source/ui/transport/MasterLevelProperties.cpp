// The master level properties: what the properties panel reads and writes for a selected
// master volume holder (volume, pan, pan law, MIDI velocities, fades) and the procedure
// that sets the master level from an analysis of the edit.

#include "MasterLevelProperties.h"
#include "MasterVolume.h"
#include "../DrawingHelpers.h"
#include "../widgets/BigHorizontalLevelMeterHolder.h"
#include "../widgets/MenuHelpers.h"
#include "../ColourScheme.h"
#include "../propertypanels/clips/ClipPropertyPanelBase.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolAutomatableParameter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/utilities/quorvelle_AudioUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    MasterVolumeHolder* holderOf (const SelectableList& selection)
    {
        // Only the first selected object counts. An empty selection, or a first object of another
        // kind, gives null.
        return selection.isEmpty() ? nullptr : dynamic_cast<MasterVolumeHolder*> (selection.getFirst());
    }

    juce::ValueTree masterVolumeTree (Edit& edit)
    {
        // The child is created without an undo manager, so its creation is not an undoable step.
        // Since getProperty comes through here too, merely reading a property can add the child to
        // the edit's state.
        return edit.state.getOrCreateChildWithName (ModelIds::MASTERVOLUME, nullptr);
    }


    int fadeButtonNumber (const PropertyID& id, const char* prefix)
    {
        // The order fixes the stored values: with the prefix "fi", the id "fiv" gives 2. Zero is
        // kept for "no match", so callers test for a result above 0.
        static const char* suffixes[] = { "l", "v", "c", "s" };

        for (int i = 0; i < 4; ++i)
            if (id == PropertyID (juce::String (prefix) + suffixes[i]))
                return i + 1;

        return 0;
    }

    float defaultMeasure (Edit& edit, bool useRMS, double start, double end)
    {
        juce::BigInteger tracks;

        // Selects every track of the edit, one bit for each index.
        for (int i = 0; i < edit.getTotalNumTracks(); ++i)
            tracks.setBit (i);

        // The block size of the current audio device replaces this one when there is a device.
        int blockSize = 16;

        if (auto* dm = DeviceManager::getInstanceIfExists())
            if (auto* device = dm->deviceManager.getCurrentAudioDevice())
                blockSize = device->getCurrentBufferSizeSamples();

        return Renderer::getMagnitude (TRANS("Analysing edit") + "...", edit, tracks, useRMS, blockSize, start, end);
    }
}

// The analysis is held in a replaceable function, and findNormalisedLevel calls it only through
// this variable.
std::function<float (Edit&, bool, double, double)> MasterVolumeHolderSelectableClass::measure = defaultMeasure;

double MasterVolumeHolderSelectableClass::positionToGain (double p)
{
    // A fader position is exp ((dB - 6) / 20), so its natural logarithm plus 0.3 is dB / 20, the
    // power of ten that gives the gain. Position 1 gives about 1.995, which is +6 dB, and about
    // 0.741 gives 1. Zero and below have no logarithm and count as silence.
    return p <= 0.0 ? 0.0 : std::pow (10.0, std::log (p) + 0.3);
}

double MasterVolumeHolderSelectableClass::gainToPosition (double g)
{
    // The inverse of positionToGain, with the base 10 logarithm inside the natural exponential: a
    // gain of 1 gives exp (-0.3), about 0.741, and 0.5 gives about 0.548.
    return g <= 0.0 ? 0.0 : std::exp (std::log10 (g) - 0.3);
}

juce::StringArray MasterVolumeHolderSelectableClass::getPanLawChoices()
{
    // This list starts with an entry for the default law, so a choice index is always the stored
    // law plus 1: index 0 stands for -1.
    return getPanLawDescription (true);
}

UIPropertySet MasterVolumeHolderSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);
    auto* holder = holderOf (selection);

    // Without a holder the panel gets an empty set, not an error.
    if (holder == nullptr)
        return set;

    auto& edit = holder->edit;
    auto& filter = holder->getMasterFilter();
    const auto headingText = schemeColours.containerBackground.contrasting (1.0f);

    // The id strings are the keys that setProperty and getProperty compare, so they stay
    // untranslated and must change in all three places together. Only the descriptions go through
    // TRANS.
    set.addTextProperty (PropertyID ("Master Levels"), {}, 0, 0, 10, 0.0f, 1, juce::Colours::transparentBlack, headingText);
    set.addNumberProperty (PropertyID ("Volume"), TRANS("Master volume"), 0, 1, 18, -96.0, 6.0, 0.01, 3.0f, 4.0, false,
                           filter.volumeParameter);
    set.addButtonProperty (PropertyID ("Reset Volume to 0 dB"), TRANS("Reset the volume to 0 dB"), 3, 18, 1, 5);
    set.addNumberProperty (PropertyID ("Pan"), TRANS("Master pan"), 0, 2, 18, -1.0, 1.0, 0.005, 3.0f, 1.0, false,
                           filter.panParameter);
    set.addButtonProperty (PropertyID ("Centre Panning"), TRANS("Centres the panning"), 3, 18, 2, 5);
    set.addChoiceProperty (PropertyID ("Pan Law"), getPanLawChoices(), TRANS("Change the pan law"), 0, 3, 9);

    // The list without the default entry is indexed by the law itself, with no shift by 1. An
    // index outside it leaves the name in the button's text empty.
    const auto laws = getPanLawDescription (false);
    const int defaultLaw = PanLaw::resolve (PanLaw::useDefault);
    const auto defaultName = juce::isPositiveAndBelow (defaultLaw, laws.size()) ? laws[defaultLaw] : juce::String();
    set.addButtonProperty (PropertyID ("Set All to the Default Pan Law"),
                           TRANS("Set all of the Edit's volume & pan plugins to the default pan law") + " (" + defaultName + ")",
                           2, 9, 3, 9);

    set.addToggleButtonProperty (PropertyID ("Apply to MIDI Velocities"),
                                 TRANS("Whether to apply the volume change to the velocity of MIDI notes"), 3, 0, 4, 9);
    set.addButtonProperty (PropertyID ("Find Normalised Level<p>"),
                           TRANS("Sets the master level by analysing the Edit's levels") + "$autosetmasterlevel", 3, 0, 5, 9);

    // The big meter shows only while the edit plays through a context of its own.
    if (auto* context = edit.getTransportControl().playbackContext.get())
    {
        auto* meter = new HorizontalLevelMeterComp (context->levelMeasurer, TRANS("Master output levels") + "$biglevelmeter",
                                                    true, true);
        meter->backgroundColour = schemeColours.meterBackgroundColour;
        set.addProperty (new BigHorizontalLevelMeterHolder (meter, true), 0, 6, 32, 2);
    }

    set.addTextProperty (PropertyID ("Master Fade In/Out"), {}, 24, 0, 8, 0.0f, 1, juce::Colours::transparentBlack, headingText);
    // The fade controls come from the helper for clips, so their ids are not spelt out here; the
    // branches for "Fade In", "Fade Out" and the "fi" and "fo" prefixes answer them.
    ClipSelectableClass::addFadeProperties (edit, set, 24, 1);
    return set;
}

void MasterVolumeHolderSelectableClass::setProperty (const SetPropertyParams& params)
{
    if (params.edit == nullptr || params.editViewState == nullptr)
        return;

    auto* holder = holderOf (params.selection);

    if (holder == nullptr)
        return;

    auto& edit = *params.edit;
    auto& filter = holder->getMasterFilter();
    auto* undo = &edit.getUndoManager();
    auto master = masterVolumeTree (edit);
    const auto& id = params.propertyID;

    if (is (id, "Fade In") || is (id, "Fade Out"))
    {
        const auto& property = is (id, "Fade In") ? ModelIds::fadeIn : ModelIds::fadeOut;
        const double v = (double) params.value;

        // A property that was never set reads as 0. Comparing first means that an unchanged value
        // writes nothing and adds nothing to the undo history.
        if (v != (double) master.getProperty (property))
            master.setProperty (property, v, undo);
    }
    else if (const int in = fadeButtonNumber (id, "fi"); in > 0)
    {
        // Each button stores its own number from 1 to 4, so choosing one replaces the other. An
        // unset type reads as 0 and matches no button.
        if ((int) master.getProperty (ModelIds::fadeInType) != in)
            master.setProperty (ModelIds::fadeInType, in, undo);
    }
    else if (const int out = fadeButtonNumber (id, "fo"); out > 0)
    {
        if ((int) master.getProperty (ModelIds::fadeOutType) != out)
            master.setProperty (ModelIds::fadeOutType, out, undo);
    }
    else if (is (id, "Volume"))
    {
        const double v = (double) params.value;
        // Turns decibels into a fader position: 6 dB gives 1, 0 dB about 0.741 and -20 dB about
        // 0.273. The formula never reaches 0, so -100 dB and below are set to 0 directly to get
        // silence.
        filter.volumeParameter->setParameter (v > -100.0 ? (float) std::exp ((v - 6.0) * 0.05) : 0.0f, false);
    }
    else if (is (id, "Reset Volume to 0 dB"))
    {
        filter.volumeParameter->setParameter (MasterVolumeHolder::zeroDbPosition, false);
    }
    else if (is (id, "Pan"))
    {
        filter.panParameter->setParameter ((float) (double) params.value, false);
    }
    else if (is (id, "Centre Panning"))
    {
        filter.panParameter->setParameter (0.0f, false);
    }
    else if (is (id, "Apply to MIDI Velocities"))
    {
        const bool b = (bool) params.value;

        // The test keeps changed() from being called when the setting stays as it was.
        if (b != filter.applyToMidi.get())
        {
            filter.applyToMidi.setValue (b, undo);
            filter.changed();
        }
    }
    else if (is (id, "Find Normalised Level<p>"))
    {
        findNormalisedLevel (edit);
    }
    else if (is (id, "Pan Law"))
    {
        const int i = getPanLawChoices().indexOf (params.value.toString());

        // A text that is not in the list gives -1 and is ignored. Otherwise the index is shifted
        // back by 1: choice 0 stores -1, the default law, and choice 2 stores 1.
        if (i >= 0 && i != filter.panLaw.get() + 1)
            filter.panLaw.setValue (i - 1, undo);
    }
    else if (is (id, "Set All to the Default Pan Law"))
    {
        // Visits the volume and pan plug-ins among all the edit's plug-ins and writes only those
        // not already at -1, the value that choice 0 of "Pan Law" stores.
        for (auto* f : edit.getAllFilters (true))
            if (auto* vp = dynamic_cast<VolumeAndPanFilter*> (f))
                if (vp->panLaw.get() != -1)
                    vp->panLaw.setValue (-1, undo);
    }
}

juce::var MasterVolumeHolderSelectableClass::getProperty (const GetPropertyParams& params)
{
    auto* holder = holderOf (params.selection);

    if (holder == nullptr)
        return {};

    auto& edit = holder->edit;
    auto& filter = holder->getMasterFilter();
    auto master = masterVolumeTree (edit);
    const auto& id = params.propertyID;

    if (is (id, "Fade In"))     return (double) master.getProperty (ModelIds::fadeIn);
    if (is (id, "Fade Out"))    return (double) master.getProperty (ModelIds::fadeOut);

    if (const int in = fadeButtonNumber (id, "fi"); in > 0)
        return (int) master.getProperty (ModelIds::fadeInType) == in;

    if (const int out = fadeButtonNumber (id, "fo"); out > 0)
        return (int) master.getProperty (ModelIds::fadeOutType) == out;

    if (is (id, "Pan Law"))
    {
        const auto choices = getPanLawChoices();
        // The stored law -1 becomes index 0. A law beyond the list gives an empty text.
        const int i = filter.panLaw.get() + 1;
        return juce::isPositiveAndBelow (i, choices.size()) ? choices[i] : juce::String();
    }

    if (is (id, "Apply to MIDI Velocities"))
        return filter.applyToMidi.get();

    if (is (id, "Volume"))
    {
        const auto position = filter.volumeParameter->getCurrentValue();
        return createValueWithSuffix ((float) MasterVolumeHolder::positionToDb (position),
                                      MasterVolumeHolder::getLevelText (position, 2));
    }

    if (is (id, "Pan"))
    {
        const float pan = filter.panParameter->getCurrentValue();
        return createValueWithSuffix (pan, getPanString (pan));
    }

    // Ids without a value to show, such as the reset buttons, end here with an empty var.
    return {};
}

//==============================================================================
std::optional<double> MasterVolumeHolderSelectableClass::readRmsLevel (const juce::String& typed, bool& outOfRange)
{
    // Cleared first, so that an empty result has two distinct meanings for the caller: false for
    // no number typed, true for a number outside the limits.
    outOfRange = false;
    // Drops units and spaces, so the suggested "-12 dB" is read as -12.
    const auto text = typed.retainCharacters ("0123456789-.");

    // A text without any digit is no level: the procedure ends as if cancelled.
    if (! text.containsAnyOf ("0123456789"))
        return {};

    const double level = text.getDoubleValue();

    // The limits themselves are accepted: 12 and -50 pass, 12.1 and -50.1 do not.
    if (level > 12.0 || ! (level >= -50.0))
    {
        outOfRange = true;
        return {};
    }

    return level;
}

void MasterVolumeHolderSelectableClass::findNormalisedLevel (Edit& edit)
{
    auto& view = edit.getViewState();
    // The difference is taken without its sign, so the two marks may be in either order. Marks no
    // more than 0.01 apart count as no region and disable both region items.
    const bool hasRegion = std::abs (view.markOut.get() - view.markIn.get()) > 0.01;

    juce::PopupMenu m;
    // The item ids are sets of bits, not a sequence: 4 asks for RMS and 2 for the marked region,
    // so 6 is both and 1 is neither. A new item has to keep to this, as the flags below are read
    // from the id.
    m.addItem (1, TRANS("Based on the max level of the whole edit"));
    m.addItem (4, TRANS("Based on the average RMS level of the whole edit"));
    m.addItem (2, TRANS("Based on the max level of the marked region"), hasRegion);
    m.addItem (6, TRANS("Based on the average RMS level of the marked region"), hasRegion);

    const int choice = showMenuAtButtonUnderMouse (m);

    if (choice == 0)
        return;

    const bool useRMS = (choice & 4) != 0, marked = (choice & 2) != 0;
    // For the max level choices the target stays at 0 dB, a magnitude of 1.
    double target = 0.0;

    if (useRMS)
    {
        // The level box measures itself against a display: without one (a headless
        // run) the question goes unanswered, as if cancelled.
        if (! UIInteraction::canShowWindows())
            return;

        std::unique_ptr<juce::AlertWindow> box (createAlertWindowWithLookAndFeel (TRANS("Calculate Levels"),
                                                    TRANS("Enter the level in decibels to which this edit's RMS should be normalised"),
                                                    juce::MessageBoxIconType::QuestionIcon, nullptr));
        box->addTextEditor ("rms", "-12 dB", {}, false);
        box->addButton (TRANS("Calculate"), 1, juce::KeyPress (juce::KeyPress::returnKey));
        box->addButton (TRANS("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

        // Cancel and the escape key return 0 and end the procedure before anything is analysed or
        // changed.
        if (UIInteraction::runModalDialog (*box) == 0)
            return;

        const auto* editor = box->getTextEditor ("rms");
        bool outOfRange = false;
        // A missing editor is read as an empty text, which has no digits and so counts as
        // cancelled.
        const auto level = readRmsLevel (editor != nullptr ? editor->getText() : juce::String(), outOfRange);

        if (outOfRange)
            UIInteraction::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS("Error"),
                                           TRANS("This value was out-of-range. Please use a level between -50 and +12"));

        if (! level.has_value())
            return;

        target = *level;
    }

    const auto range = marked ? view.getMarkedRegion() : juce::Range<double> (0.0, edit.getLength());
    const float magnitude = measure (edit, useRMS, range.getStart(), range.getEnd());

    // Written as a negated test so that NaN ends the procedure as well as zero. The magnitude is a
    // divisor below, so a silent range must not get past this point.
    if (! (magnitude > 0.0f))
        return;

    auto* master = edit.getMasterVolumeFilter();

    if (master == nullptr)
        return;

    auto& volume = *master->volumeParameter;
    const double wanted = std::pow (10.0, target * 0.05);
    const double current = positionToGain (volume.getCurrentValue());
    // The factor is relative to the present level. A target of -12 dB wants about 0.251; with a
    // measured magnitude of 0.5 the factor is about 0.502, so the gain has to be roughly halved.
    const double factor = wanted / magnitude;

    // A new transaction begins here and another after the change, so the new level is undone in
    // one step, apart from the edits around it.
    edit.restartUndoTransactionTimer();
    auto& curve = volume.getCurve();

    // With two or more points the volume is automated, so the whole curve is scaled and keeps its
    // times. Positions are not proportional to gain, so each value is converted to gain,
    // multiplied and converted back.
    if (curve.getNumPoints() >= 2)
    {
        for (int i = curve.getNumPoints(); --i >= 0;)
            curve.movePoint (i, curve.getPointTime (i),
                             (float) gainToPosition (positionToGain (curve.getPointValue (i)) * factor), false);
    }
    else
    {
        // A single leftover point is removed before the plain value is set, so that no curve
        // remains beside it. The margin of 1 on both sides puts the point well inside the range: a
        // point at 3 is removed by 2 to 4.
        if (curve.getNumPoints() > 0)
            curve.removePointsInRange (curve.getPointTime (0) - 1.0, curve.getPointTime (curve.getNumPoints() - 1) + 1.0);

        // The factor 0.995 leaves the result slightly under the target, and the gain is held
        // between 0 and 2, about +6 dB. With a factor of 0.502 and a present gain of 1 the gain is
        // about 0.5 and the position about 0.548; a factor of 4 would be cut to 2.
        const double gain = std::max (0.0, std::min (factor * 0.995 * current, 2.0));
        volume.setParameter ((float) gainToPosition (gain), false);
    }

    edit.restartUndoTransactionTimer();
}
