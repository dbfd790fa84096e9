// The "Tracks to Render" row of an edit clip's render rows: a tick list of the source
// edit's tracks, with mute and solo letters beside each name, under an all/none switch.
#pragma once

#include "../properties/PropertyComp.h"
#include "../widgets/ToggleListBoxModel.h"

#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine { class XmlEdit; }

class TrackSelectionComponent  : public PropertyComp,
                                 public juce::Button::Listener,
                                 public ToggleListBoxModel
{
public:
    TrackSelectionComponent (const PropertyID&, const juce::String& tooltip, const quorvelle_engine::SelectableList&);
    ~TrackSelectionComponent() override;

    void resized() override;
    void paint (juce::Graphics&) override;
    void lookAndFeelChanged() override;
    void refresh() override;
    void buttonClicked (juce::Button*) override;

    int getNumRows() override;
    juce::String getItemName (int row) override;
    void toggleItem (int row) override;
    bool isItemToggled (int row) override;
    void paintItemExtras (int row, juce::Graphics&, int width, int height, bool rowIsSelected) override;

    juce::Array<quorvelle_engine::ProjectItemID> selectedTrackIds;
    juce::ToggleButton allNoneButton;
    std::unique_ptr<ToggleListBoxComponent> trackList;

private:
    /** The source edit of the edit clip that is the row's first object; null without one. */
    quorvelle_engine::XmlEdit* getSourceEdit() const;

    /** The source edit's index of the row-th listed track; -1 when there is none. */
    int getTrackIndexOfRow (int row) const;

    void setChosenIds (const juce::Array<quorvelle_engine::ProjectItemID>&);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackSelectionComponent)
};
