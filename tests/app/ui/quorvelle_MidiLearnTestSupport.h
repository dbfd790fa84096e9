#pragma once

// What the MIDI-learn tests share: user-mapped controllers made active without a MIDI
// device, their mappings, and a plain learnable control.

#include "quorvelle_LookAndFeelTestSupport.h"

#include <ui/MidiLearnComponents.h>
#include <quorvelle_engine/control_surfaces/quorvelle_CustomControlSurface.h>
#include <quorvelle_engine/control_surfaces/quorvelle_ExternalControllerManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_app_test
{

/** A learnable control that paints its overlay over a plain fill. */
struct TestLearnable  : public juce::Component,
                        public MidiLearnOverlay
{
    TestLearnable()                             { component = this; }

    juce::String getMidiAssignableDescription() const override   { return description; }
    quorvelle_engine::Track* getTrack() const override            { return track; }
    juce::Rectangle<int> getLearnArea() const override            { return learnArea; }

    void paint (juce::Graphics& g) override     { paintOverlay (g, getLocalBounds()); }

    juce::String description { "Test control" };
    quorvelle_engine::Track* track = nullptr;
    juce::Rectangle<int> learnArea;
};

/** Adds user-mapped controllers to the process's controller list and takes every
    controller away again, and switches MIDI learn off, when it goes.
*/
struct ScopedCustomControllers
{
    ~ScopedCustomControllers()
    {
        quorvelle_engine::MidiLearn::setActive (false);
        manager().setCurrentEdit (nullptr, nullptr);
        manager().shutdown();
    }

    static quorvelle_engine::ExternalControllerManager& manager()
    {
        return quorvelle_engine::ExternalControllerManager::getInstance();
    }

    /** An enabled controller that needs no MIDI input, marked in the colour. */
    quorvelle_engine::CustomControlSurface& add (const juce::String& name, juce::Colour colour, bool enabled = true)
    {
        GlobalFunctions::setProperty ("externControlSelectionColour_" + name, colour.toString());
        GlobalFunctions::setProperty ("externControlEnable_" + name, enabled);

        auto surface = std::make_unique<quorvelle_engine::CustomControlSurface> (manager(), name);
        surface->needsMidiInput = false;
        surface->loadFunctions();
        auto* raw = surface.get();
        manager().addController (std::move (surface));
        return *raw;
    }

    /** A row binding a controller id (or, with a note, a note) on a channel to an action. */
    static void map (quorvelle_engine::CustomControlSurface& s, int actionID, int controllerID, int note, int channel)
    {
        auto* m = s.mappings.add (new quorvelle_engine::CustomControlSurface::Mapping());
        m->id = controllerID;
        m->note = note;
        m->channel = channel;
        m->function = actionID;
    }
};

} // namespace quorvelle_app_test
