// Choosing, stepping through, saving and deleting an effect's programs from its title bar.
#include "quorvelle_ProgramSelector.h"
#include "../lookandfeel/quorvelle_PluginLookAndFeel.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle
{

// Connects the program chooser to the processor, which keeps the programs and the current index.
// The buttons and the menu ask the processor to change, save or delete programs, and the text is
// read from it afresh on each paint. A change of the current program or of the dirty flag, whoever
// makes it, arrives as a property change of the state tree and triggers a repaint. createMenu and
// menuItemChosen share one numbering of the menu items, so the two have to be changed together.
ProgramSelector::ProgramSelector (QuorvelleAudioProcessor& p)
    : previousButton (PluginLookAndFeelInstances::getInstance()->graphics->previous, 2),
      nextButton (PluginLookAndFeelInstances::getInstance()->graphics->next, 2),
      processor (p)
{
    previousButton.setTooltip (TRANS("Previous program"));
    nextButton.setTooltip (TRANS("Next program"));

    for (auto* b : { &previousButton, &nextButton })
    {
        addAndMakeVisible (b);
        b->addListener (this);
    }

    processor.parameterState.state.addListener (this);
}

ProgramSelector::~ProgramSelector()
{
    processor.parameterState.state.removeListener (this);
}

juce::String ProgramSelector::getDisplayedText() const
{
    auto text = processor.getProgramName (processor.getCurrentProgram());

    if ((bool) processor.parameterState.state[EffectIds::programDirty])
        text << " *";

    return text;
}

void ProgramSelector::paint (juce::Graphics& g)
{
    if (auto* lf = dynamic_cast<PluginLookAndFeel*> (&getLookAndFeel()))
        g.setFont (lf->getTextFont (13.0f));

    g.setColour (findColour (PluginLookAndFeel::textColourId));
    g.drawFittedText (getDisplayedText(), 0, 0, getWidth(), getHeight(), juce::Justification::centred, 1, 0.0f);
}

void ProgramSelector::resized()
{
    // With a width of 200 the buttons cover x 20 to 35 and 165 to 180, 20 pixels in from each
    // edge.
    auto area = getLocalBounds().reduced (20, 0);
    const int top = (getHeight() - 15) / 2;
    auto left = area.removeFromLeft (15);
    previousButton.setBounds (left.getCentreX() - 7, top, 15, 15);
    auto right = area.removeFromRight (15);
    nextButton.setBounds (right.getCentreX() - 7, top, 15, 15);
}

void ProgramSelector::buttonClicked (juce::Button* b)
{
    const int n = processor.getNumPrograms();
    int i = processor.getCurrentProgram();

    if (b == &previousButton)
    {
        // Of 5 programs, stepping back from 0 turns i into 5 and selects 4; stepping on from 4
        // fails the test 5 < 5 and selects 0.
        if (i < 1)
            i = n;

        processor.setCurrentProgram (i - 1);
    }
    else if (b == &nextButton)
    {
        processor.setCurrentProgram (i + 1 < n ? i + 1 : 0);
    }
}

void ProgramSelector::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    // These two properties decide the displayed text; the tree reports other changes as well,
    // which need no redraw.
    if (property == EffectIds::currentProgram || property == EffectIds::programDirty)
        repaint();
}

juce::PopupMenu ProgramSelector::createMenu() const
{
    juce::PopupMenu m;
    m.setLookAndFeel (&getLookAndFeel());
    const int current = processor.getCurrentProgram();
    bool previousUser = false;

    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        const bool user = (bool) processor.programs.getChild (i).getProperty (EffectIds::userProgram, false);

        // A separator goes in where the kind changes: factory, factory, user puts one before the
        // third program. Starting from false leaves none above a leading factory program.
        if (user != previousUser)
            m.addSeparator();

        previousUser = user;
        // Numbers from 1000 up keep the programs clear of the commands 1 to 4 and of 0 for a
        // dismissed menu: program 2 is item 1002, and menuItemChosen takes the 1000 off again.
        m.addItem (1000 + i, processor.getProgramName (i), true, i == current);
    }

    const bool userPresetCurrent = processor.isCurrentProgramUserPreset();
    m.addSeparator();
    m.addItem (1, TRANS("Save"), userPresetCurrent);
    m.addItem (2, TRANS("Save as") + "...");
    m.addItem (3, TRANS("Delete"), userPresetCurrent);
    m.addSeparator();
    m.addItem (4, TRANS("Show presets folder"), folderRevealer != nullptr);
    return m;
}

void ProgramSelector::mouseDown (const juce::MouseEvent&)
{
    menuItemChosen (::showPopupMenuAttachedTo (createMenu(), *this, getWidth()));
}

void ProgramSelector::menuItemChosen (int result)
{
    switch (result)
    {
        case 0: break;
        case 1: processor.saveCurrentPreset(); break;

        case 2:
        {
            // A name that leaves no file name of its own is refused, and asked for again.
            juce::String name;

            // The loop ends when askForText returns false, with nothing created, or when a usable
            // name has been saved. A refused name shows a warning and goes round again.
            while (::askForText (TRANS("New Preset"), TRANS("Please enter the name for the preset"), "Preset Name", {}, name))
            {
                if (QuorvelleAudioProcessor::isUsablePresetName (name))
                {
                    processor.createUserPreset (name.trim());
                    break;
                }

                ::showWarningMessageBox (TRANS("New Preset"),
                                         name.trim().isEmpty()
                                             ? TRANS("Please enter a name for the preset.")
                                             : TRANS("The name \"XZZX\" cannot name a preset's file: enter a name that does not start "
                                                     "with a dot and holds more than the characters \" # @ , ; : < > * ^ | ? \\ /")
                                                   .replace ("XZZX", name));
            }

            break;
        }

        case 3: processor.deleteCurrentPreset(); break;

        case 4:
            // menuItemChosen can be called without the menu, where the disabled item is no
            // protection, and calling an empty std::function throws.
            if (folderRevealer != nullptr)
                folderRevealer (processor.getPresetsFolder());

            break;

        default:
            // Numbers from 5 to 999 belong to no item and are ignored.
            if (result >= 1000)
                processor.setCurrentProgram (result - 1000);

            break;
    }

    repaint();
}

} // namespace quorvelle
