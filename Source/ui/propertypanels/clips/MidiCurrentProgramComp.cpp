// The current-program row of the MIDI clip panel.

#include "MidiCurrentProgramComp.h"
#include "../../ColourScheme.h"

#include <quorvelle_engine/midi/quorvelle_MidiControllerEvent.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

MidiCurrentProgramComp::MidiCurrentProgramComp (const PropertyID& id, const juce::String& tip, const SelectableList& list)
    : PropertyComp (id, tip, list)
{
    if (auto* clip = list.isEmpty() ? nullptr : dynamic_cast<MidiClip*> (list.getFirst()))
    {
        edit = &clip->edit;
        auto& view = edit->getViewState();
        cursor.referTo (view.state.getPropertyAsValue (ModelIds::cursorpos, view.cursorPosition.getUndoManager()));
        cursor.addListener (this);
        // A row made while the cursor stands somewhere shows the program there at once.
        shownText = getTextAt ((double) cursor.getValue());
    }
}

MidiCurrentProgramComp::~MidiCurrentProgramComp()
{
    cursor.removeListener (this);
}

juce::String MidiCurrentProgramComp::getTextAt (double time) const
{
    for (auto* s : getSelection())
    {
        auto* clip = dynamic_cast<MidiClip*> (s);

        if (clip == nullptr || ! Selectable::isAlive (clip))
            continue;

        if (time < clip->getStartTime() || time >= clip->getEndTime())
            continue;

        const double beat = clip->timeToContentBeat (time);
        const auto& controllers = clip->getSequence().getControllerEvents();

        for (int i = controllers.size(); --i >= 0;)
        {
            auto* e = controllers.getUnchecked (i);

            if (e->getBeatPosition() <= beat && e->getType() == MidiControllerEvent::programChangeType)
                return "(" + TRANS("Program number at cursor") + ": " + e->getLevelDescription (clip) + ")";
        }
    }

    return {};
}

void MidiCurrentProgramComp::valueChanged (juce::Value& v)
{
    try
    {
        const auto text = getTextAt ((double) v.getValue());

        if (text != shownText)
        {
            shownText = text;
            repaint();
        }
    }
    catch (const std::exception& e)
    {
        juce::JUCEApplicationBase::sendUnhandledException (&e, __FILE__, __LINE__);
    }
}

void MidiCurrentProgramComp::paint (juce::Graphics& g)
{
    g.setColour (schemeColours.schemeTextColour);
    g.setFont (juce::Font (std::min ((float) getHeight() * 0.6f, 15.0f)));
    g.drawFittedText (shownText, 4, 0, getWidth(), getHeight(), juce::Justification::centredLeft, 1);
}
