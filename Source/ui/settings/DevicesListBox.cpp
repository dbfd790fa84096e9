// The titled list of devices that both device pages show.
#include "DevicesListBox.h"

#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../QuorvelleLookAndFeelMethods.h"

#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_MidiOutputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveInputDevice.h>
#include <quorvelle_engine/playback/devices/quorvelle_WaveOutputDevice.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;

namespace
{
    // The scale is 1.2 with the default typeface and also while no LookAndFeelInstances object
    // exists yet. The lookup does not create one, so painting has no such side effect.
    float getFontScale()
    {
        auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
        return instances == nullptr || instances->isUsingDefaultTypeface() ? 1.2f : 1.0f;
    }

    // Wave devices come before MIDI devices, so a search that runs from the end meets the MIDI
    // ones first.
    juce::Array<OutputDevice*> combinedOutputs (DeviceManager& dm)
    {
        juce::Array<OutputDevice*> all;
        for (auto* d : dm.waveOutputs)  all.add (d);
        for (auto* d : dm.midiOutputs)  all.add (d);
        return all;
    }

    juce::Array<InputDevice*> combinedInputs (DeviceManager& dm)
    {
        juce::Array<InputDevice*> all;
        for (auto* d : dm.waveInputs)  all.add (d);
        for (auto* d : dm.midiInputs)  all.add (d);
        return all;
    }
}

//==============================================================================
DevicesListBox::DevicesListBox (DeviceManager& dm, const juce::String& title, const juce::String& tip, bool waveDevices)
    : juce::Component (title), deviceManager (dm), tooltip (tip), showsWaveDevices (waveDevices)
{
    list.setRowHeight (20);
    list.setModel (this);
    list.getViewport()->setScrollBarThickness (10);
    addAndMakeVisible (list);
    // The look and feel callback comes on a change, so the first set of colours has to be applied
    // by hand.
    lookAndFeelChanged();
    deviceManager.addChangeListener (this);
}

DevicesListBox::~DevicesListBox()
{
    deviceManager.removeChangeListener (this);
    // The list uses this object as its model, so it is detached before this object's members go
    // away.
    list.setModel (nullptr);
}

OutputDevice* DevicesListBox::findOutputDevice (const juce::String& name) const
{
    return deviceManager.findOutputDeviceWithName (name);
}

InputDevice* DevicesListBox::findInputDevice (const juce::String& name) const
{
    auto inputs = combinedInputs (deviceManager);

    // A wave list takes devices whose isMidi() is false, and a MIDI list takes those where it is
    // true. If several inputs of the right kind share the name, the last one wins.
    for (int i = inputs.size(); --i >= 0;)
        if (inputs[i]->getName() == name && inputs[i]->isMidi() != showsWaveDevices)
            return inputs[i];

    return nullptr;
}

// Flips the enabled state of one device at most, and returns whether the name was found. For a
// MIDI list the order matters: release the devices from the contexts, switch, then reload.
bool DevicesListBox::toggleDevice (const juce::String& name, bool isOutput)
{
    const bool midiList = ! showsWaveDevices;

    // No playback context may use a MIDI device while it is opened or closed.
    if (midiList && deviceManager.seams.releaseDeviceList)
    {
        // The lock covers just the release loop and is given up before the device is switched and
        // the contexts reload.
        const juce::ScopedLock sl (deviceManager.contextLock);

        for (auto* c : deviceManager.activeContexts)
            deviceManager.seams.releaseDeviceList (*c);
    }

    bool found = false;

    if (isOutput)
    {
        auto outputs = combinedOutputs (deviceManager);

        for (int i = outputs.size(); --i >= 0 && ! found;)
            if (outputs[i]->getName() == name)
            {
                outputs[i]->setEnabled (! outputs[i]->isEnabled());
                found = true;
            }
    }
    else
    {
        auto inputs = combinedInputs (deviceManager);

        for (int i = inputs.size(); --i >= 0 && ! found;)
            if (inputs[i]->getName() == name)
            {
                inputs[i]->setEnabled (! inputs[i]->isEnabled());
                found = true;
            }
    }

    // Runs even when no device matched, because the contexts may already have released their
    // devices above.
    if (midiList)
        deviceManager.reloadAllContextDevices();

    return found;
}

// The name is resolved to a device first, and then its index is looked up, because the default
// setters take a position in the MIDI or wave array. An unknown name changes nothing.
void DevicesListBox::makeDefaultOutput (const juce::String& name)
{
    auto* d = findOutputDevice (name);

    if (d == nullptr)
        return;

    for (int i = deviceManager.midiOutputs.size(); --i >= 0;)
        if (deviceManager.midiOutputs[i] == d)
            deviceManager.setDefaultMidiOutDevice (i);

    for (int i = deviceManager.waveOutputs.size(); --i >= 0;)
        if (deviceManager.waveOutputs[i] == d)
            deviceManager.setDefaultWaveOutDevice (i);
}

//==============================================================================
int DevicesListBox::getNumRows()
{
    // Outputs fill the first rows and inputs follow. With 2 outputs and 3 inputs, rows 0 and 1 are
    // outputs, and row 3 is input 3 - 2 = 1.
    return outputNames.size() + inputNames.size();
}

// The ListBox owns the returned component and hands it back for reuse, so every field is set again
// on each call. A component that is not returned must be deleted here.
juce::Component* DevicesListBox::refreshComponentForRow (int row, bool selected, juce::Component* existing)
{
    auto* r = dynamic_cast<DevicesListRow*> (existing);

    if (r == nullptr)
    {
        delete existing;
        r = new DevicesListRow (*this);
    }

    if (row < outputNames.size())
    {
        // The row keeps the device's name rather than a pointer, and looks the device up whenever
        // it needs it, so a device object that has been replaced leaves nothing dangling.
        r->deviceName = outputNames[row];
        r->isOutput = true;
        r->isLastOutput = row == outputNames.size() - 1;
    }
    else
    {
        r->deviceName = inputNames[row - outputNames.size()];
        r->isOutput = false;
        r->isLastOutput = false;
    }

    r->row = row;
    r->isSelected = selected;
    r->isWaveList = showsWaveDevices;
    r->repaint();
    return r;
}

// Passes the row selection on to the SelectionManager. With no row selected, or with the row
// scrolled out of view, there is no row component and the current selection stays as it is.
void DevicesListBox::selectedRowsChanged (int lastRowSelected)
{
    auto* r = dynamic_cast<DevicesListRow*> (list.getComponentForRowNumber (lastRowSelected));

    if (r == nullptr)
        return;

    auto* sm = SelectionManager::findSelectionManager (&list);

    if (sm == nullptr)
        return;

    // For an output row whose device has gone, findInputDevice() also returns null, so the last
    // branch clears the selection.
    if (auto* out = r->isOutput ? r->findOutputDevice() : nullptr)
        sm->select (out, false);
    else if (auto* in = r->findInputDevice())
        sm->select (in, false);
    else
        sm->deselectAll();
}

// Walks up the parents and stops at the first one that is an ActionListener, so this list needs no
// knowledge of the page's type.
void DevicesListBox::sendDeselectAllRows()
{
    for (auto* p = getParentComponent(); p != nullptr; p = p->getParentComponent())
        if (auto* listener = dynamic_cast<juce::ActionListener*> (p))
        {
            listener->actionListenerCallback ("deselectAllRows");
            return;
        }
}

void DevicesListBox::backgroundClicked (const juce::MouseEvent&)
{
    sendDeselectAllRows();
}

// Selects again by name after a device change, so that the SelectionManager gets the device object
// that now belongs to the selected row.
void DevicesListBox::changeListenerCallback (juce::ChangeBroadcaster*)
{
    selectedRowsChanged (list.getSelectedRow());
}

void DevicesListBox::lookAndFeelChanged()
{
    list.setColour (juce::ListBox::backgroundColourId, schemeColours.containerBackground);
    list.setColour (juce::ListBox::textColourId, schemeColours.schemeTextColour);
}

void DevicesListBox::paint (juce::Graphics& g)
{
    auto area = getLocalBounds();

    // A look and feel without these methods just leaves out the frame; the title is still drawn.
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
        methods->drawFramedBox (g, area, true, false);

    g.setColour (schemeColours.schemeTextColour);
    g.setFont (getFontScale() > 1.0f ? 18.0f : 15.0f);
    g.drawText (getName(), 16, 2, getWidth(), 26, juce::Justification::centredLeft, true);
}

void DevicesListBox::resized()
{
    // Starts below the title and leaves 4 pixels at the right and bottom: 6 + (width - 10) is
    // width - 4. The limits stop a tiny component from giving negative sizes.
    list.setBounds (6, 30, std::max (0, getWidth() - 10), std::max (0, getHeight() - 34));
}

//==============================================================================
DevicesListBox::DevicesListRow::DevicesListRow (DevicesListBox& o)
    : owner (o)
{
}

InputDevice* DevicesListBox::DevicesListRow::findInputDevice() const
{
    return isOutput ? nullptr : owner.findInputDevice (deviceName);
}

OutputDevice* DevicesListBox::DevicesListRow::findOutputDevice() const
{
    return isOutput ? owner.findOutputDevice (deviceName) : nullptr;
}

// A device that can't be found counts as disabled. An output row then falls through to
// findInputDevice(), which returns null for outputs.
bool DevicesListBox::DevicesListRow::isDeviceEnabled() const
{
    if (isOutput)
        if (auto* out = findOutputDevice())
            return out->isEnabled();

    if (auto* in = findInputDevice())
        return in->isEnabled();

    return false;
}

// Empty for inputs and for outputs that are missing or disabled, so those rows show no default
// text.
juce::String DevicesListBox::DevicesListRow::getDefaultText() const
{
    auto* d = findOutputDevice();

    if (d == nullptr || ! d->isEnabled())
        return {};

    auto& dm = owner.getDeviceManager();
    const bool isDefault = dynamic_cast<WaveOutputDevice*> (d) != nullptr
                             ? d == dm.getDefaultWaveOutDevice()
                             : d == dm.getDefaultMidiOutDevice();

    if (isDefault)
        return dynamic_cast<WaveOutputDevice*> (d) != nullptr ? TRANS("Default wave output") : TRANS("Default MIDI output");

    // paint() recognises the offer by its leading bracket, so the bracket stays outside the
    // translated text.
    return "(" + TRANS("Set as default") + ")";
}

juce::String DevicesListBox::DevicesListRow::getTooltip()
{
    if (overEnableButton)
        return TRANS("Click here to enable/disable this device") + "$enabledevicebutton";

    if (overDefaultButton)
        return TRANS("Click here to make this device the default output") + (isWaveList ? "$defaultwavebutton" : "$defaultmidibutton");

    return TRANS("Audio device - click to select it and edit its properties");
}

// The enable zone is x from 1 to 65. The default zone is the right 30 percent, 281 to 399 in a row
// 400 wide, and exists just for an enabled output. Passing false for overThis clears both.
void DevicesListBox::DevicesListRow::updateHover (juce::Point<int> p, bool overThis)
{
    const int w = getWidth(), h = getHeight();
    const bool insideY = p.y > 0 && p.y < h;

    overEnableButton = overThis && p.x > 0 && p.x <= 65 && insideY;

    overDefaultButton = false;

    if (overThis && isOutput && p.x > juce::roundToInt (w * 0.7) && p.x < w && insideY)
        if (auto* out = findOutputDevice())
            overDefaultButton = out->isEnabled();

    repaint();
}

void DevicesListBox::DevicesListRow::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();
    updateHover (p, getLocalBounds().contains (p) && getComponentAt (p) == this);
}

void DevicesListBox::DevicesListRow::mouseDown (const juce::MouseEvent& e)
{
    // Brings the hover flags up to date first, so that the pressed flags describe the place of
    // this click and not that of an earlier move.
    mouseMove (e);
    enablePressed = overEnableButton;
    defaultPressed = overDefaultButton;
    owner.getList().selectRow (row, false, true);
    repaint();
}

void DevicesListBox::DevicesListRow::mouseUp (const juce::MouseEvent& e)
{
    mouseMove (e);

    // A button acts when both the press and the release were inside its zone, so dragging off it
    // cancels the click.
    if (overEnableButton && enablePressed)
    {
        owner.toggleDevice (deviceName, isOutput);
        repaint();
    }
    else if (defaultPressed && overDefaultButton)
    {
        if (isOutput)
            owner.makeDefaultOutput (deviceName);

        // A ListBox ignores a request to select its one selected row again. Once the listener has
        // cleared the rows, the call below counts as a change and runs selectedRowsChanged().
        owner.sendDeselectAllRows();
        owner.getList().selectRow (row, false, true);

        // The row that was the default until now must change its text too, so the whole parent is
        // repainted.
        if (auto* page = owner.getParentComponent())
            page->repaint();
    }

    enablePressed = defaultPressed = false;
}

void DevicesListBox::DevicesListRow::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const float s = getFontScale();
    const auto& c = schemeColours;

    if (isSelected)
    {
        g.setColour (c.mediaListHighlight);
        g.fillRect (getLocalBounds());
    }
    else
    {
        // The line under the last output is stronger, 0x66 or 40 percent against about 10 percent,
        // and divides outputs from inputs. The cast picks the overload that takes alpha as 0 to
        // 255, not as a fraction.
        g.setColour (c.schemeTextColour.withAlpha ((juce::uint8) (isLastOutput ? 0x66 : 0x19)));
        g.fillRect (0, h - 1, std::max (0, w - 2), 1);
    }

    const auto bg = c.background;
    // The weights add up to 1, so the result runs from 0 for black to 1 for white. Above 0.6 the
    // colours are darkened to suit a light background: a channel of 255 becomes 182. A mid grey of
    // 128 gives about 0.5 and leaves them alone.
    const float brightness = std::sqrt (0.241f * bg.getRed() * bg.getRed() + 0.691f * bg.getGreen() * bg.getGreen()
                                          + 0.068f * bg.getBlue() * bg.getBlue()) / 255.0f;
    const float k = brightness > 0.6f ? 0.7142857f : 1.0f;
    auto scaled = [k] (juce::Colour col)
    {
        return juce::Colour::fromRGBA ((juce::uint8) (col.getRed() * k), (juce::uint8) (col.getGreen() * k),
                                       (juce::uint8) (col.getBlue() * k), col.getAlpha());
    };

    const bool enabled = isDeviceEnabled();
    auto colour = scaled (enabled ? c.green : c.red);

    if (overEnableButton)
        colour = colour.interpolatedWith (c.light, 0.3f);

    g.setColour (colour);
    g.setFont (12.0f * s);
    g.drawText (enabled ? TRANS("Enabled") : TRANS("Disabled"), 22, 0, 55, h, juce::Justification::centred, false);

    auto& lf = getLookAndFeel();
    const auto shape = enabled ? lf.getTickShape ((float) h / 2.0f) : lf.getCrossShape ((float) h / 2.0f);
    // Both boxes are centred vertically. In a row 20 high the tick spans 4 to 16 and the cross 5
    // to 15, and the shape keeps its proportions inside.
    const auto box = enabled ? juce::Rectangle<float> (7.0f, 0.2f * h, 22.0f, 0.6f * h)
                             : juce::Rectangle<float> (7.0f, 0.25f * h, 22.0f, 0.5f * h);
    g.fillPath (shape, shape.getTransformToScaleToFit (box, true));

    auto textColour = c.schemeTextColour;

    if (! enabled)
        textColour = textColour.withMultipliedAlpha (0.6f);

    g.setColour (textColour);
    g.setFont (juce::Font (14.0f * s).withHorizontalScale (0.9f));
    const int m = juce::roundToInt (w / 2.0);
    // The name runs from 87 to the middle of the row, 113 pixels when the row is 400 wide, and is
    // cut with an ellipsis where the kind column begins. The height stays clear of the divider
    // line.
    g.drawText (deviceName, 87, 0, std::max (0, m - 87), std::max (0, h - 1), juce::Justification::centredLeft, true);

    juce::String kind = isOutput ? TRANS("Output") : TRANS("Input");

    // The lookup gives null for an output row, and the cast of null is null, so outputs keep their
    // label.
    if (dynamic_cast<VirtualMidiInputDevice*> (findInputDevice()) != nullptr)
        kind = TRANS("Virtual input");

    g.drawText (kind, m, 0, 100, h, juce::Justification::centred, false);

    if (isOutput)
    {
        const auto text = getDefaultText();

        if (text.isNotEmpty())
        {
            const bool offer = text.startsWith ("(");
            g.setColour (scaled (c.schemeTextColour).withMultipliedAlpha (offer ? 0.4f : 1.0f));
            g.setFont (13.0f * s);
            // Must match the 0.7 in updateHover(), or the text and its click zone drift apart.
            const int x0 = juce::roundToInt (w * 0.7);
            g.drawFittedText (text, x0, 0, std::max (0, w - x0 - 22), h, juce::Justification::centredRight, 1);
        }
    }
}
