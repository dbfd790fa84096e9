// The "MIDI Controller Mappings" window: the edit's table of MIDI controllers bound to
// parameters, one row each, with one empty row after them for a new mapping.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class ParameterControlMappings; }

//==============================================================================
/** The list of an edit's controller mappings. A click on a row's left half makes the
    row wait for a MIDI controller; a click on its right half offers the parameters; the
    Delete key removes the row. The controller a learning row has received is written
    into it at the next click, key press or selection change.
*/
class ParameterControlMappingsEditor  : public juce::Component,
                                        public juce::ListBoxModel,
                                        public juce::ChangeListener
{
public:
    explicit ParameterControlMappingsEditor (quorvelle_engine::ParameterControlMappings&);
    ~ParameterControlMappingsEditor() override;

    juce::ListBox& getList() noexcept       { return list; }

    /** A row's parameter as the screens name it (its track as the track list names it,
        an unnamed one included), or "Choose Parameter..." for a row without one.
    */
    juce::String getParameterText (int row) const;

    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent&) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    quorvelle_engine::ParameterControlMappings& mappings;
    juce::ListBox list;

    /** Writes a learnt controller into its row and stops learning. */
    void endPendingLearn();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterControlMappingsEditor)
};

/** Shows the mappings in the modal "MIDI Controller Mappings" window, 700 × 600, and
    returns when it is closed; learning ends with it.
*/
void showMidiControllerMappings (quorvelle_engine::ParameterControlMappings&);
