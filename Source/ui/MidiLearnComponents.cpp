// Finding, drawing and removing the MIDI bindings of learnable controls; the learnable
// mix-in's overlay and assignment start; the learnable button.
#include "MidiLearnComponents.h"

#include <ui/ColourScheme.h>
#include <misc/UIInteraction.h>
#include <quorvelle_engine/control_surfaces/quorvelle_CustomControlSurface.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>

using namespace quorvelle_engine;

namespace
{
    // Finds the MIDI messages bound to a control, lays them out as badges, and turns clicks into
    // new assignments or removals. Drawing and hit-testing both go through getAllMappings and
    // getAssignmentCells, so cell i belongs to mapping i in both, provided the caller passes the
    // same area. Nothing is cached: a repaint reads the controllers' mappings or the edit's
    // parameter table again, and the change callbacks only ask for that repaint.
    constexpr int cellWidth = 34, cellHeight = 18;

    // The clip and plug-in selections always go through a menu of numbered tracks.
    constexpr int selectClipActionID = 1900, selectFilterActionID = 2000;

    /** The table of the parameter's edit and the parameter's row in it (-1 when the
        table does not exist or holds no row of it).
    */
    std::pair<ParameterControlMappings*, int> findParameterRow (AutomatableParameter& parameter)
    {
        auto* table = getParameterControlMappingsIfExists (parameter.getEdit());

        // The parameter is matched by identity, and the first matching row wins. The table pointer
        // can be null, so callers test the row before they touch the table.
        if (table != nullptr)
            for (int i = 0; i < table->getNumMappings(); ++i)
                if (table->getMapping (i).parameter.get() == &parameter)
                    return { table, i };

        return { table, -1 };
    }

    /** Removes the last row of the named user-mapped controller that matches the mapping
        and the action. Empty when no such controller exists, else whether it held a row.
    */
    std::optional<bool> removeControllerMapping (const MidiLearnMapping& m, int actionID)
    {
        for (auto* controller : ExternalControllerManager::getInstance().getControllers())
        {
            auto* custom = dynamic_cast<CustomControlSurface*> (controller->surface.get());

            if (custom == nullptr || custom->surfaceName != m.controllerName)
                continue;

            for (int i = custom->mappings.size(); --i >= 0;)
            {
                auto& row = *custom->mappings.getUnchecked (i);

                // One action can have several rows, so the message has to match as well as the
                // action; otherwise the removal could hit the binding of another badge.
                if (row.function == actionID && row.id == m.controllerID
                     && row.note == m.noteNumber && row.channel == m.channel)
                {
                    // Published to the MIDI input at once, and kept across restarts.
                    custom->mappings.remove (i);
                    custom->mappingsChanged();
                    CustomControlSurface::saveAllSettings();
                    return true;
                }
            }

            // The first surface with the right name settles the result: if none of its rows
            // matches, no later controller is searched.
            return false;
        }

        return {};
    }
}

//==============================================================================
MidiLearnControl::MidiLearnControl (int id, AutomatableParameter* p, juce::Colour c)
    : colour (c), actionID (id), parameter (p)
{
}

MidiLearnControl::~MidiLearnControl()
{
    parameter = nullptr;
}

void MidiLearnControl::setActionID (int id)
{
    // Clearing the parameter keeps the two kinds exclusive, so getAllMappings takes entries from
    // one branch only. The constructor does no such clearing and stores both values as given.
    parameter = nullptr;
    actionID = id;
}

void MidiLearnControl::setParameter (AutomatableParameter::Ptr p)
{
    actionID = -1;
    parameter = std::move (p);
}

juce::Array<MidiLearnMapping> getAllMappings (const MidiLearnControl& control)
{
    juce::Array<MidiLearnMapping> result;

    if (control.getActionID() != -1)
    {
        for (auto& info : CustomControlSurface::getMappingsForActionID (control.getActionID()))
        {
            // A row with channel 0, or with neither a note nor a controller number, describes no
            // message and gets no badge.
            if (info.channel != 0 && (info.note != -1 || info.controllerID != -1))
            {
                MidiLearnMapping m;
                m.colour = info.colour;
                m.channel = info.channel;
                m.noteNumber = info.note;
                m.controllerID = info.controllerID;
                m.controllerName = info.controllerName;
                result.add (m);
            }
        }
    }

    if (auto* parameter = control.getParameter())
    {
        MidiLearnMapping m;
        m.colour = juce::Colours::white;
        m.parameter = parameter;

        auto [table, row] = findParameterRow (*parameter);

        if (row >= 0)
        {
            auto mapping = table->getMapping (row);
            m.channel = mapping.channel;
            m.controllerID = mapping.controllerID;
        }

        result.add (m);
    }

    return result;
}

juce::Array<juce::Rectangle<int>> getAssignmentCells (juce::Rectangle<int> area, int numMappings)
{
    juce::Array<juce::Rectangle<int>> cells;

    // Narrower than a cell: no line can hold one.
    if (area.getWidth() < cellWidth)
        return cells;

    int right = area.getRight(), top = area.getY();

    // For an area 100 wide and 40 high at the origin, the first line gets cells at x 66 and 32;
    // the next would start at -2, so it wraps to y 18. A line counts while its top is inside the
    // area, so a third line at y 36 is used too, although its cells reach down to 54.
    while (cells.size() < numMappings)
    {
        // The width test above guarantees that a fresh line holds at least one cell, so a single
        // wrap is enough.
        if (right - cellWidth < area.getX())
        {
            right = area.getRight();
            top += cellHeight;
        }

        if (top >= area.getBottom())
            break;

        cells.add ({ right - cellWidth, top, cellWidth, cellHeight });
        right -= cellWidth;
    }

    return cells;
}

juce::Rectangle<int> getBadgeArea (juce::Rectangle<int> cell)
{
    return { cell.getX() + 2, cell.getY() + 2, 30, 14 };
}

juce::String getAssignmentText (const MidiLearnMapping& m)
{
    static const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    juce::String text (m.channel);
    text << "/";

    if (m.noteNumber != -1)
    {
        // Note 61 on channel 2 gives 61 % 12 = 1 and 61 / 12 - 1 = 4, so the text is 2/C#4. The
        // range check guards the table index; a number outside 0 to 127 leaves just the channel
        // and the slash.
        if (juce::isPositiveAndBelow (m.noteNumber, 128))
            text << noteNames[m.noteNumber % 12] << (m.noteNumber / 12 - 1);

        return text;
    }

    const int id = m.controllerID;

    // The ranges are tested from the highest down because each test has only a lower bound.
    // 0x30005 becomes RPN #5 and 0x20005 becomes NRPN #5, as the mask strips the range marker.
    if (id == -1 || id >= 0x40000)
        text << "CP";
    else if (id >= 0x30000)
        text << "RPN #" << (id & 0x7fff);
    else if (id >= 0x20000)
        text << "NRPN #" << (id & 0x7fff);
    else if (id >= 0)
        text << (id & 0x7f);

    return text;
}

void drawAssignments (const MidiLearnControl& control, juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (control.colour);
    g.fillRect (area);
    g.setFont (12.0f);

    const auto mappings = getAllMappings (control);
    const auto cells = getAssignmentCells (area, mappings.size());

    // There may be fewer cells than mappings, so the cells set the limit and i is valid in both
    // lists.
    for (int i = 0; i < cells.size(); ++i)
    {
        auto& m = mappings.getReference (i);
        const auto badge = getBadgeArea (cells.getUnchecked (i));
        const auto outline = m.colour.darker (0.9f);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x3f));
        g.fillRect (badge);
        g.setColour (m.colour);
        g.fillRect (badge);
        g.setColour (outline);
        g.drawRect (badge, 1);
        g.drawFittedText (getAssignmentText (m), badge, juce::Justification::centred, 1, 0.0f);
    }
}

bool removeAssignmentAtPoint (const MidiLearnControl& control, juce::Rectangle<int> area, juce::Point<int> point)
{
    const auto mappings = getAllMappings (control);
    const auto cells = getAssignmentCells (area, mappings.size());
    bool removed = false;

    for (int i = 0; i < cells.size(); ++i)
    {
        if (! cells.getUnchecked (i).contains (point))
            continue;

        auto& m = mappings.getReference (i);

        if (m.parameter != nullptr)
        {
            // A mapping carries no row number, so the row is looked up again. An unbound parameter
            // has a badge too; its row is -1 and nothing is removed.
            auto [table, row] = findParameterRow (*m.parameter);

            if (row >= 0)
            {
                table->removeMapping (row);
                removed = true;
            }

            break;
        }

        if (control.getActionID() != -1 && m.controllerName.isNotEmpty())
        {
            // An empty result means that no custom surface has this name now. The loop then runs
            // on, but cells do not overlap, so no other mapping is removed.
            if (auto result = removeControllerMapping (m, control.getActionID()))
            {
                removed = *result;
                break;
            }
        }
    }

    if (removed)
        MidiLearn::assignmentChanged (MidiLearn::assignmentRemoved);

    return removed;
}

//==============================================================================
MidiLearnOverlay::MidiLearnOverlay()
    : learnControl (-1, nullptr, schemeColours.midiLearnControls.withAlpha ((juce::uint8) 0x4c))
{
}

MidiLearnOverlay::~MidiLearnOverlay() = default;

bool MidiLearnOverlay::hasLearnAssignment() const
{
    if (! MidiLearn::isActive())
        return false;

    if (getTrack() != nullptr && MidiLearn::getFaderIndex (*this) == -1)
        return false;

    return ! getAssignments().isEmpty();
}

void MidiLearnOverlay::midiLearnStatusChanged (bool)
{
    if (component != nullptr)
        component->repaint();
}

void MidiLearnOverlay::midiLearnAssignmentChanged (MidiLearn::AssignmentChangeType)
{
    if (component != nullptr)
        component->repaint();
}

int MidiLearnOverlay::getActionOffset() const
{
    return getTrack() != nullptr ? MidiLearn::getFaderIndex (*this) : 0;
}

bool MidiLearnOverlay::hasAssignment() const
{
    // The fader index is added to each choice's id: id 1500 at index 3 is looked up as 1503.
    // triggerAssignment adds the same offset for a single choice, and the two must agree for a new
    // binding to show the triangle.
    const int offset = getActionOffset();

    for (auto& a : getAssignments())
        if (! CustomControlSurface::getMappingsForActionID (a.id + offset).isEmpty())
            return true;

    return false;
}

void MidiLearnOverlay::paintOverlay (juce::Graphics& g, juce::Rectangle<int> area)
{
    if (! hasLearnAssignment())
        return;

    if (drawsLearnControl)
        drawAssignments (learnControl, g, area);

    // Drawn after the badge area, whose background fill would otherwise cover it. For an area
    // ending at x 100 the corners are (99, 1), (99, 15) and (84, 1).
    if (hasAssignment())
    {
        const auto right = (float) area.getRight();
        juce::Path triangle;
        triangle.addTriangle (right - 1.0f, 1.0f, right - 1.0f, 15.0f, right - 16.0f, 1.0f);

        g.setColour (juce::Colours::black);
        g.strokePath (triangle, juce::PathStrokeType (0.5f));
        g.setColour (juce::Colours::yellow.withAlpha ((juce::uint8) 0xbf));
        g.fillPath (triangle);
    }
}

void MidiLearnOverlay::setSingleAssignment (int actionID, const juce::String& name)
{
    addAssignment (name.isNotEmpty() ? name : CustomControlSurface::getNameForActionID (actionID), actionID);
    learnControl.setActionID (actionID);
}

bool MidiLearnOverlay::triggerAssignment()
{
    if (! MidiLearn::isActive())
        return false;

    auto& choices = getAssignments();

    if (choices.size() == 1 && choices.getReference (0).id != selectClipActionID
         && choices.getReference (0).id != selectFilterActionID)
    {
        // No menu is built for a single choice, so the fader index is added here; a menu result is
        // passed on unchanged.
        MidiLearn::handleMenuResult (choices.getReference (0).id + getActionOffset());
        return true;
    }

    juce::PopupMenu menu;
    MidiLearn::buildMenu (*this, menu);

    const int chosen = UIInteraction::showPopupMenu (menu);

    // Zero means the menu was dismissed. True is still returned below, so a cancelled menu does
    // not let the button run its own action.
    if (chosen > 0)
        MidiLearn::handleMenuResult (chosen);

    return true;
}

juce::String getTrackDisplayName (const MidiLearnOverlay& control)
{
    if (control.getTrack() == nullptr)
        return {};

    const int index = MidiLearn::getFaderIndex (control);

    if (index == -1)
        return {};

    return TRANS ("Track") + " #" + juce::String (index + 1) + ": ";
}

//==============================================================================
MidiLearnButton::MidiLearnButton (const juce::String& text, juce::Path* iconPath, int style,
                                  const juce::String& tooltip, float iconSizeProportion)
    : StandardButton (text, iconPath, style, tooltip, iconSizeProportion)
{
    // Without this the learn callbacks have nothing to repaint, and the overlay would not follow
    // when learning is switched on or off.
    component = this;
}

void MidiLearnButton::paint (juce::Graphics& g)
{
    StandardButton::paint (g);
    paintOverlay (g, getLocalBounds());
}

// Clicks that bypass the learning branch of mouseUp, such as one from the keyboard or a release
// after learning was switched on mid-press, arrive here and need the same test.
void MidiLearnButton::clicked()
{
    // While learning, a click never runs the button's own action.
    if (! triggerAssignment())
        StandardButton::clicked();
}

void MidiLearnButton::mouseDown (const juce::MouseEvent& e)
{
    // Stored at the press so that the release goes the same way even if learning is switched in
    // between. The base class thus sees both halves of a click or neither, and is not left in its
    // pressed state.
    pressedWhileLearning = MidiLearn::isActive();

    if (! pressedWhileLearning)
        StandardButton::mouseDown (e);
}

void MidiLearnButton::mouseUp (const juce::MouseEvent& e)
{
    if (! pressedWhileLearning)
    {
        StandardButton::mouseUp (e);
        return;
    }

    pressedWhileLearning = false;

    // A release outside the button cancels. If learning was switched off since the press,
    // triggerAssignment returns false and nothing happens.
    if (getLocalBounds().contains (e.getPosition()))
        triggerAssignment();
}

juce::String MidiLearnButton::getMidiAssignableDescription() const
{
    if (hasLearnAssignment() && ! getAssignments().isEmpty())
        return getAssignments().getReference (0).name;

    return {};
}
