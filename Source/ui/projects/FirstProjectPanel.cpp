// The offer to make a first project.

#include "FirstProjectPanel.h"
#include "ProjectFolderActions.h"
#include "../ColourScheme.h"
#include "../widgets/StandardButton.h"

#include <quorvelle_engine/project/quorvelle_ProjectManager.h>

// Shows a heading, a short message and one button while there is no project to work with. The
// button passes the active projects node to ProjectFolderActions, which makes the project. paint
// and resized both take their positions from getTextArea, so the button stays below the text at
// every size.
FirstProjectPanel::FirstProjectPanel()
{
    setName ("First project");
    createButton = std::make_unique<StandardButton> (TRANS("Create a new project") + "...", 3,
                                                     TRANS("Creates a new project with a first edit in it"));
    // The lambda captures nothing from the panel and asks for the manager at the time of the
    // click, doing nothing when there is none.
    createButton->onClick = []
    {
        if (auto* manager = quorvelle_engine::ProjectManager::getInstance())
            ProjectFolderActions::createNewProjectInFolder (manager->getActiveProjectsNode());
    };
    addAndMakeVisible (*createButton);
}

FirstProjectPanel::~FirstProjectPanel() = default;

juce::Button& FirstProjectPanel::getCreateButton() noexcept
{
    return *createButton;
}

juce::String FirstProjectPanel::getHeading()
{
    return TRANS("There are no projects yet");
}

juce::String FirstProjectPanel::getMessage()
{
    return TRANS("A project keeps your edits and the recordings and files they use in a folder of its own. "
                 "Make a project to start: the panel below the tree then makes the edits you work in.");
}

juce::Rectangle<int> FirstProjectPanel::getTextArea() const
{
    // The height is held between 0 and 110: a panel 100 high gets 60, and one lower than 40 gets 0
    // instead of a negative height.
    return getLocalBounds().reduced (20).withHeight (std::min (110, std::max (0, getHeight() - 40)));
}

void FirstProjectPanel::paint (juce::Graphics& g)
{
    auto area = getTextArea();
    g.setColour (schemeColours.schemeTextColour);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText (getHeading(), area.removeFromTop (30), juce::Justification::centred, true);
    g.setFont (juce::Font (15.0f));
    g.drawFittedText (getMessage(), area.reduced (10, 4), juce::Justification::centredTop, 4);
}

void FirstProjectPanel::resized()
{
    const auto text = getTextArea();
    // A panel 400 wide gets a button of 240 at x 80; one narrower than 240 gets a button of its
    // full width.
    const int w = std::min (240, getWidth());
    createButton->setBounds ((getWidth() - w) / 2, text.getBottom() + 10, w, 28);
}
