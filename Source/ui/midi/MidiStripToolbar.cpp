// The MIDI strip toolbar: its controls, their layout and what each one changes.
#include "MidiStripToolbar.h"
#include "MidiPopoutKeyboard.h"

#include "../ColourScheme.h"
#include "../PredefinedGraphics.h"
#include "../edit/TrackComponent.h"
#include "../widgets/MenuHelpers.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/midi/quorvelle_MidiControllerEvent.h>
#include <quorvelle_engine/midi/quorvelle_MidiNote.h>
#include <quorvelle_engine/midi/quorvelle_SelectedMidiEvents.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // The key is joined on after translation, so the look-up sees the plain English text alone.
    juce::String withHelp (const char* text, const char* key)   { return TRANS(text) + key; }

    /** The leading decimal digits of a text as a number (0 without any). */
    int leadingInteger (const juce::String& text)
    {
        // "96 ticks" gives 96, while "-5" and " 12" give 0, because neither a minus sign nor a
        // space counts as a digit. Callers that want to accept leading spaces trim the text first.
        return text.initialSectionContainingOnly ("0123456789").getIntValue();
    }
}

//==============================================================================
MidiStripToolbar::ToolButton::ToolButton (MidiTool t, const juce::String& letter, const juce::Path& icon,
                                          const juce::String& tooltip, float proportion)
    : StandardButton (letter, new juce::Path (icon), 3, tooltip, proportion), tool (t)
{
}

//==============================================================================
MidiStripToolbar::ColourPickerComp::ColourPickerComp()
{
    // This name doubles as the action message sent by mouseUp, and the toolbar's
    // actionListenerCallback compares against it, so both sides have to keep using getName.
    setName (TRANS("Colour"));
}

juce::Colour MidiStripToolbar::ColourPickerComp::getSwatchColour (int index)
{
    // The table holds plain RGB values; the opaque alpha is OR-ed in on the way out. An index
    // outside the five entries falls back to the first colour.
    static const juce::uint32 colours[] = { 0xffc34c, 0x93d962, 0x4cc3ff, 0x9d62d9, 0xff4c4c };
    return juce::Colour (0xff000000 | colours[juce::isPositiveAndBelow (index, 5) ? index : 0]);
}

juce::String MidiStripToolbar::ColourPickerComp::getTooltip()
{
    return withHelp ("Changes the colour of the selected notes", "$midieditorcolour$");
}

void MidiStripToolbar::ColourPickerComp::mouseDown (const juce::MouseEvent& e)
{
    // Kept so that a drag which leaves the picker can put the earlier choice back. It has to be
    // stored before mouseDrag runs, since that already changes selectedIndex.
    indexAtMouseDown = selectedIndex;
    mouseDrag (e);
}

void MidiStripToolbar::ColourPickerComp::mouseDrag (const juce::MouseEvent& e)
{
    // A picker narrower than its swatches has no place to pick from.
    const int swatchWidth = getWidth() / numColours;

    // The limit catches the pixels left over by the integer division: with five swatches in 92
    // pixels each counts as 18 wide, so x = 91 gives 5 and is brought back to 4.
    if (getLocalBounds().contains (e.getPosition()) && swatchWidth > 0)
        selectedIndex = (juce::uint8) juce::jlimit (0, numColours - 1, e.x / swatchWidth);
    else
        selectedIndex = indexAtMouseDown;

    repaint();
}

void MidiStripToolbar::ColourPickerComp::mouseUp (const juce::MouseEvent& e)
{
    // The release point decides the final choice. A release outside restores the old index and the
    // message still goes out, but the toolbar ignores an index that equals the current default.
    mouseDrag (e);
    sendActionMessage (getName());
}

void MidiStripToolbar::ColourPickerComp::paint (juce::Graphics& g)
{
    const float b = (float) juce::jmax (getHeight() - 2, 0);
    int free = getWidth();
    juce::Rectangle<float> selectedArea;

    // Works from the right edge to the left and gives each swatch an equal share of the width
    // still free, so rounding leaves no gap. A width of 92 with five swatches gives 18, 18, 18, 19
    // and 19 pixels from the right, ending exactly at x = 0.
    for (int i = numColours; i >= 1; --i)
    {
        const int w = free / i;
        const int x = free - w;
        free -= w;
        const int index = i - 1;

        if (index == selectedIndex)
        {
            // The inset of 1.5 pixels leaves room for the outline, which is 2 pixels thick and
            // centred on this edge, to stay within the swatch's own share.
            selectedArea = { (float) x + 1.5f, 1.5f, (float) juce::jmax (w - 3, 0), juce::jmax (b - 1.0f, 0.0f) };
            g.setColour (getSwatchColour (index));
            g.fillRoundedRectangle (selectedArea, 2.0f);
        }
        else
        {
            g.setColour (getSwatchColour (index).withAlpha ((juce::uint8) 0xbf));
            g.fillRoundedRectangle ({ (float) x + 1.0f, 1.0f, (float) juce::jmax (w - 2, 0), b }, 2.0f);
        }
    }

    // Drawn after the loop so that the swatches painted later cannot cover the outline.
    g.setColour (juce::Colours::black);
    g.drawRoundedRectangle (selectedArea, 2.0f, 2.0f);
}

//==============================================================================
MidiStripToolbar::MidiStripToolbar (MidiPopoutKeyboard* o, SelectionManager* sm)
    : owner (o), selectionManager (sm), status (MidiToolStatus::getInstance())
{
    auto& icons = PredefinedGraphics::getInstance();

    velocitiesButton = std::make_unique<StandardButton> (TRANS("Velocity"), 3, withHelp ("Show velocities", "$midivelbutton$"));
    controllersButton = std::make_unique<StandardButton> (TRANS("Control"), 3, withHelp ("Show controllers", "$midicontrollerbutton$"));
    controllerTypeButton = std::make_unique<StandardButton> (TRANS("Type") + "<p>", 3,
                                                             withHelp ("Selects the type of controller to display", "$midicontrollertype$"));

    for (auto* b : { velocitiesButton.get(), controllersButton.get(), controllerTypeButton.get() })
        addAndMakeVisible (*b);

    selectButton = addToolButton (MidiTool::selection, "S", icons.pointerTool, "Selects multiple notes or controllers", "$midiselect$");
    pencilButton = addToolButton (MidiTool::pencil, "P", icons.pencilTool, "Draws and moves notes and controllers", "$midipencil$");
    eraserButton = addToolButton (MidiTool::eraser, "E", icons.eraserTool, "Deletes notes or controllers", "$midieraser$");
    lineButton = addToolButton (MidiTool::line, "L", icons.lineTool, "Draws lines of notes or controllers", "$midilinetool$");

    colourPicker = std::make_unique<ColourPickerComp>();
    addAndMakeVisible (*colourPicker);

    velocityButton = std::make_unique<StandardButton> ("Vel<p>", 3, withHelp ("The note velocity that will be used for new notes", "$notevelbutton$"));
    lengthButton = std::make_unique<StandardButton> ("Len<p>", 3, withHelp ("The note length that will be used for new notes", "$notelengthbutton$"));
    stepButton = std::make_unique<StandardButton> (TRANS("Step"), 3,
                                                   withHelp ("When active, notes that are played will be added to the clip at the cursor position", "$stepeditorbutton$"));
    guideNotesButton = std::make_unique<StandardButton> ("M", new juce::Path (icons.speaker), 3,
                                                         withHelp ("Whether notes should be played when they are clicked on or dragged around", "$midimute$"),
                                                         iconProportion);

    for (auto* b : { velocityButton.get(), lengthButton.get(), stepButton.get(), guideNotesButton.get() })
        addAndMakeVisible (*b);

    // Reads through every button and the picker, so it can run only once all of them have been
    // made.
    updateButtonStates();

    for (auto* b : { velocitiesButton.get(), controllersButton.get(), controllerTypeButton.get(),
                     velocityButton.get(), lengthButton.get(), stepButton.get(), guideNotesButton.get() })
        b->addListener (this);

    colourPicker->addActionListener (this);
    status.addListener (this);
    // Has to come last among the layout steps, because the size change calls resized, which
    // dereferences every control. At 640 by 22 the controls with their gaps take 606 of the 630
    // pixels between the side margins.
    setSize (640, 22);
}

MidiStripToolbar::~MidiStripToolbar()
{
    // The tool state is a shared instance that does not belong to the toolbar, so a listener left
    // registered would be called after the toolbar is gone.
    status.removeListener (this);
    colourPicker->removeActionListener (this);
}

std::unique_ptr<MidiStripToolbar::ToolButton> MidiStripToolbar::addToolButton (MidiTool tool, const juce::String& letter, const juce::Path& icon,
                                                                                const juce::String& tooltip, const juce::String& helpKey)
{
    // Tool buttons get their listener and become visible here, which is why the constructor's
    // loops leave them out. The caller must store the returned pointer, as it is the sole owner.
    auto b = std::make_unique<ToolButton> (tool, letter, icon, TRANS(tooltip) + helpKey, iconProportion);
    b->addListener (this);
    addAndMakeVisible (*b);
    return b;
}

MidiStripToolbar::ToolButton& MidiStripToolbar::getToolButton (MidiTool tool) noexcept
{
    switch (tool)
    {
        case MidiTool::selection:   return *selectButton;
        case MidiTool::eraser:      return *eraserButton;
        case MidiTool::line:        return *lineButton;
        // Unknown values share the pencil's case, so the method has a button to refer to whatever
        // it is given.
        case MidiTool::pencil:
        default:                    return *pencilButton;
    }
}

juce::String MidiStripToolbar::getLengthText (int ticks)
{
    if (ticks <= 0)     return {};
    if (ticks == 1)     return TRANS("1 tick");
    // A beat has 960 ticks, and both divisions round down: 240 ticks read "1/4 beat", 3840 read "4
    // beats" and 2000 read "2 beats".
    if (ticks < 960)    return TRANS("1/# beat").replace ("#", juce::String (960 / ticks));

    const int beats = ticks / 960;
    return beats == 1 ? TRANS("1 beat") : TRANS("# beats").replace ("#", juce::String (beats));
}

// Copies one way, from the shared tool state to the controls. The click handlers change the state
// and leave the look of the buttons to this method.
void MidiStripToolbar::updateButtonStates()
{
    velocitiesButton->setHighlighted (status.showVelocities);
    controllersButton->setHighlighted (status.showControllers);
    stepButton->setHighlighted (status.stepEntryEnabled);
    guideNotesButton->setHighlighted (status.playGuideNotes);

    for (auto* b : { selectButton.get(), pencilButton.get(), eraserButton.get(), lineButton.get() })
        b->setHighlighted (b->tool == status.currentTool);

    // Limited before the cast, since the index is an unsigned byte and -1 would otherwise become
    // 255. The stored default itself is left as it is.
    colourPicker->selectedIndex = (juce::uint8) juce::jlimit (0, 4, status.defaultColour);
    colourPicker->repaint();

    velocityButton->setName ("vel: " + juce::String (status.defaultVelocity) + "<p>");
    velocityButton->repaint();
    lengthButton->setName ("len: " + getLengthText (status.defaultNoteLength) + "<p>");
    lengthButton->repaint();
    repaint();
}

void MidiStripToolbar::paint (juce::Graphics& g)
{
    g.fillAll (schemeColours.midiEditorToolbarBackground);
}

void MidiStripToolbar::resized()
{
    const int h = juce::jmax (0, getHeight() - 4);
    int x = 5;
    int available = juce::jmax (0, getWidth() - 10);

    // Places controls from left to right and cuts first the gap, then the width, to what is left,
    // so nothing runs past the right margin. In a toolbar 200 by 22 the first three buttons use
    // 166 of 190 pixels; the select button then gets its gap of 16 and just 8 of its 18 pixels,
    // and the rest get width 0.
    auto place = [&] (juce::Component& c, int gap, int width)
    {
        gap = juce::jmin (gap, available);
        x += gap;
        available -= gap;
        width = juce::jmin (width, available);
        c.setBounds (x, 2, width, h);
        x += width;
        available -= width;
    };

    place (*velocitiesButton, 0, 3 * h);
    place (*controllersButton, 2, 3 * h);
    place (*controllerTypeButton, 2, 3 * h);
    // A gap of 16 starts a new group of controls; within a group the gap is 2.
    place (*selectButton, 16, h);
    place (*pencilButton, 2, h);
    place (*eraserButton, 2, h);
    place (*lineButton, 2, h);
    place (*colourPicker, 16, 5 * h);
    place (*velocityButton, 16, 80);
    place (*lengthButton, 2, 80);
    place (*stepButton, 16, h + 8);
    place (*guideNotesButton, 2, h);
}

SelectedMidiEvents* MidiStripToolbar::findSelectedEvents() const
{
    // Null is a normal result here, and callers then change just the defaults for new notes.
    return selectionManager != nullptr ? SelectedMidiEvents::findIn (*selectionManager) : nullptr;
}

void MidiStripToolbar::buttonClicked (juce::Button* b)
{
    // One branch serves all four tool buttons, as each carries its own tool. The other buttons are
    // told apart by address.
    if (auto* tb = dynamic_cast<ToolButton*> (b))
    {
        if (tb->tool != status.currentTool)
        {
            status.setCurrentTool (tb->tool);
            juce::Desktop::getInstance().getMainMouseSource().revealCursor();
        }
    }
    else if (b == velocitiesButton.get())
    {
        status.showVelocities = ! status.showVelocities;

        // Velocities and controllers share the one lane below the notes, so opening either closes
        // the other. Switching the open one off leaves both closed.
        if (status.showVelocities)
            status.showControllers = false;

        status.notifyPropertyChanged();
    }
    else if (b == controllersButton.get())
    {
        status.showControllers = ! status.showControllers;

        if (status.showControllers)
            status.showVelocities = false;

        status.notifyPropertyChanged();
    }
    else if (b == stepButton.get())
    {
        status.stepEntryEnabled = ! status.stepEntryEnabled;
        status.notifyPropertyChanged();
    }
    else if (b == guideNotesButton.get())
    {
        status.setPlayGuideNotes (! status.playGuideNotes);
    }
    else if (b == controllerTypeButton.get())
    {
        showControllerTypeMenu();
    }
    else if (b == velocityButton.get())
    {
        showVelocityMenu();
    }
    else if (b == lengthButton.get())
    {
        showLengthMenu();
    }
}

void MidiStripToolbar::showControllerTypeMenu()
{
    const int banks = UserSettings::getInstance().getInt ("numberOfMidiBanks", 1);
    // Needed just for the bank names; without an audio track the banks are listed by number,
    // starting at 1.
    AudioTrack* track = nullptr;

    if (owner != nullptr)
        if (auto* row = owner->getRow())
            track = dynamic_cast<AudioTrack*> (row->getTrack());

    // The controller types that the one selected clip's take holds are marked.
    juce::Array<int> typesInUse;

    if (selectionManager != nullptr && selectionManager->getNumObjectsSelected() == 1)
        if (auto* clip = dynamic_cast<MidiClip*> (selectionManager->getSelectedObject (0)))
            for (auto* e : clip->getSequence().getControllerEvents())
                typesInUse.addIfNotAlreadyThere (e->getType());

    auto itemText = [] (int type, bool withNumber)
    {
        auto name = MidiControllerEvent::getControllerTypeName (type).trim();

        if (name.isEmpty())
            name = "(" + TRANS("Unnamed") + ")";

        return withNumber ? juce::String (type) + " - " + name : name;
    };

    auto colourFor = [&] (int type) { return typesInUse.contains (type) ? schemeColours.green : schemeColours.schemeTextColour; };

    juce::PopupMenu menu, controlChanges;

    // Item ids are the controller type plus 2, because the menu reports 0 when it is dismissed and
    // controller 0 needs an id of its own.
    for (int n = 0; n < 128; ++n)
        controlChanges.addColouredItem (n + 2, itemText (n, true), colourFor (n), true, status.controllerType == n);

    menu.addSubMenu (TRANS("Control Changes"), controlChanges);
    menu.addSeparator();

    for (int type : { (int) MidiToolStatus::programChangeType, (int) MidiToolStatus::aftertouchType,
                      (int) MidiToolStatus::channelPressureType, (int) MidiToolStatus::pitchWheelType })
    {
        if (type == MidiToolStatus::programChangeType && banks > 1)
        {
            juce::PopupMenu bankMenu;

            // The id packs two values: the bank number from 1 in multiples of 65536, and the type
            // plus 2 below that. The literal 4099 must therefore stay equal to programChangeType +
            // 2. For i = 1 the id is 135171, which is read back below as type 4097 and bank 2,
            // stored as programBank 1.
            for (int i = 0; i < banks; ++i)
                bankMenu.addColouredItem ((i + 1) * 65536 + 4099, track != nullptr ? track->getNameForBank (i) : juce::String (i + 1),
                                          colourFor (type), true, status.controllerType == type && status.programBank == i);

            menu.addSubMenu (itemText (type, false), bankMenu, true, nullptr, status.controllerType == type);
        }
        else
        {
            menu.addColouredItem (type + 2, itemText (type, false), colourFor (type), true, status.controllerType == type);
        }
    }

    menu.addSeparator();
    menu.addColouredItem (MidiToolStatus::sysexType + 2, TRANS("SysEx Events"), schemeColours.schemeTextColour, true,
                          status.controllerType == MidiToolStatus::sysexType);
    menu.addSeparator();

    const int r = showMenuAtButtonUnderMouse (menu);

    if (r <= 0)
        return;

    // Undoes both the offset of 2 and the bank part, so plain items and bank items give their type
    // in the same way.
    const int type = (r - 2) % 65536;

    if (type != status.controllerType)
    {
        status.controllerType = type;
        status.notifyPropertyChanged();
    }

    if (type == MidiToolStatus::programChangeType)
    {
        // Zero when the plain program change item was chosen, as its id has no bank part; that
        // selects the first bank. Otherwise it is the bank number counted from 1.
        const int bank = r / 65536;

        if (bank != status.programBank + 1)
        {
            status.programBank = bank < 1 ? 0 : juce::jlimit (0, 15, bank - 1);
            status.notifyPropertyChanged();
        }
    }

    // Picking a type also opens the controller lane, even when the type was already the current
    // one, and closes the velocity lane to make room.
    if (! status.showControllers)
    {
        status.showVelocities = false;
        status.showControllers = true;
        status.notifyPropertyChanged();
    }
}

void MidiStripToolbar::showVelocityMenu()
{
    juce::PopupMenu menu;

    // These ids are the velocities themselves. The top entry has id 128 to keep the steps of 16,
    // and is brought down to 127 after the choice.
    for (int v : { 16, 32, 48, 64, 80, 96, 112 })
        menu.addItem (v, juce::String (v));

    menu.addItem (128, "127");
    menu.addSeparator();
    menu.addItem (1000, TRANS("Other") + "...");

    const int r = UIInteraction::showPopupMenu (menu, juce::PopupMenu::Options().withTargetComponent (velocityButton.get()));

    // Setting the default needs a selection manager to pass on, so without one the choice has no
    // effect.
    if (r == 0 || selectionManager == nullptr)
        return;

    if (r != 1000)
    {
        status.setDefaultVelocity (*selectionManager, juce::jmin (r, 127));
        return;
    }

    juce::String text;

    // Text without a leading digit counts as velocity 0, and 200 becomes 127. Cancelling changes
    // nothing.
    if (askForText (TRANS("Enter Note Velocity") + "...", TRANS("Please enter a new velocity (0 to 127)"), TRANS("Velocity"), {}, text))
        status.setDefaultVelocity (*selectionManager, juce::jlimit (0, 127, leadingInteger (text.trim())));
}

void MidiStripToolbar::showLengthMenu()
{
    juce::PopupMenu menu;
    menu.addItem (1, TRANS("1 tick"));

    // Each divisor goes into 960 without a remainder, so the ids are exact tick counts from 10 to
    // 480. They cannot collide with the 1 tick item, the whole beats from 960 to 11520 or the id
    // of the last item.
    for (int d : { 96, 64, 32, 24, 16, 12, 8, 6, 4, 3, 2 })
    {
        const int ticks = juce::roundToInt (960.0 / d);
        menu.addItem (ticks, TRANS("1/# beat").replace ("#", juce::String (d)) + " (" + TRANS("# ticks").replace ("#", juce::String (ticks)) + ")");
    }

    menu.addSeparator();

    for (int n = 1; n <= 12; ++n)
        menu.addItem (960 * n, n == 1 ? TRANS("1 beat") : TRANS("# beats").replace ("#", juce::String (n)));

    menu.addSeparator();
    menu.addItem (999999, TRANS("Other") + "...");

    const int r = UIInteraction::showPopupMenu (menu, juce::PopupMenu::Options().withTargetComponent (lengthButton.get()));

    if (r == 0)
        return;

    if (r != 999999)
    {
        applyLength (r);
        return;
    }

    juce::String text;

    // The range runs from 1 tick to 100 beats, so a text without leading digits ends up as 1 tick
    // and never as a zero-length note.
    if (askForText (TRANS("Choose a length"), TRANS("Please enter the note-length you want to use") + ":", TRANS("Ticks"),
                    TRANS("Length (in MIDI ticks)"), text))
        applyLength (juce::jlimit (1, 96000, leadingInteger (text)));
}

void MidiStripToolbar::applyLength (int ticks)
{
    if (ticks == status.defaultNoteLength)
        return;

    status.defaultNoteLength = ticks;
    status.notifyPropertyChanged();

    if (auto* events = findSelectedEvents())
    {
        auto& um = events->clip.edit.getUndoManager();

        // Each selected note keeps its start and takes the new length in beats: 240 ticks become
        // 0.25. The changes go through the edit's undo manager, unlike the default length above.
        for (auto* n : events->selectedNotes)
            n->setStartAndLength (n->getStartBeat(), ticks / 960.0, &um);
    }
}

void MidiStripToolbar::actionListenerCallback (const juce::String& message)
{
    if (message != colourPicker->getName())
        return;

    // Read from the picker because the message carries just its name, not the chosen index.
    const int k = colourPicker->selectedIndex;

    if (status.defaultColour == k)
        return;

    status.defaultColour = k;
    status.notifyPropertyChanged();

    if (auto* events = findSelectedEvents())
    {
        auto& um = events->clip.edit.getUndoManager();

        for (auto* n : events->selectedNotes)
            if (n->getColourIndex() != k)
                n->setColour (k, &um);
    }
}
