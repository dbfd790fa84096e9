// The groove template dialog: the list, the six action buttons, the length and spacing
// combos and the bars that set each note's timing shift.
#include "GrooveTemplateEditor.h"

#include "../ColourScheme.h"
#include "../edit/TrackViewHelpers.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // Each caption serves twice, as the id of a button in the dialog's constructor and in
    // setProperty to tell which button was pressed, so both follow a change made here.
    const char* const importCaption = "Import Template...";
    const char* const exportCaption = "Export Template...";
    const char* const createCaption = "Create a New Template...";
    const char* const renameCaption = "Rename Template...";
    const char* const resetCaption  = "Reset Template...";
    const char* const deleteCaption = "Delete Template";

    // Templates are addressed by their index in this manager's list. The list rows, the bars and
    // the dialog all use that same index.
    GrooveTemplateManager& manager()     { return *GrooveTemplateManager::getInstance(); }

    GrooveTemplate freshTemplate()
    {
        GrooveTemplate t;
        t.name = TRANS("Unnamed");
        return t;
    }

    // Returns a separate object, so edits to it reach the manager only through updateTemplate. An
    // index without a template, such as -1, gives an "Unnamed" placeholder, which spares callers a
    // null check.
    GrooveTemplate copyOf (int index)
    {
        if (auto* t = manager().getTemplate (index))
            return *t;

        return freshTemplate();
    }

    // Null while the component is not yet inside the dialog, as when the list selects its first
    // row in its own constructor.
    GrooveTemplateEditor* findEditor (juce::Component& c)
    {
        return c.findParentComponentOfClass<GrooveTemplateEditor>();
    }
}

//==============================================================================
GrooveLevelAdjuster::GrooveLevelAdjuster (GrooveTemplate& t, int note, int index)
    : copy (&t), noteIndex (note), templateIndex (index)
{
    setRepaintsOnMouseActivity (true);
}

float GrooveLevelAdjuster::getShift() const
{
    // The shifts array may be shorter than the pattern, for example empty after a reset; notes
    // without an entry count as unshifted.
    return juce::isPositiveAndBelow (noteIndex, copy->shifts.size()) ? copy->shifts[noteIndex] : 0.0f;
}

juce::String GrooveLevelAdjuster::getShiftText (float shift)
{
    if (shift == 0.0f)
        return {};

    // The cast cuts off the fraction: 0.256 becomes "+25%" and -0.5 becomes "-50%".
    return juce::String::formatted ("%+d%%", (int) (shift * 100.0f));
}

void GrooveLevelAdjuster::resized()
{
    // At a height of 200 the centre is 100 and the half range 78, which leaves 22 pixels above for
    // the note number and 22 below for the percentage.
    centreY = juce::roundToInt (0.5 * getHeight());
    halfRange = juce::roundToInt (0.39 * getHeight());
}

void GrooveLevelAdjuster::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const float v = getShift();
    const int y0 = centreY, r = halfRange;

    g.setColour (schemeColours.dark.withAlpha ((juce::uint8) 0x33));
    g.fillRect (0, y0 - r, w, r);
    g.setColour (schemeColours.dark.withAlpha ((juce::uint8) 0x99));
    g.fillRect (0, y0, w, r);

    // Positive shifts go up, since y grows downwards: with centre 100 and half range 78, a shift
    // of 0.5 puts the line at 61.
    const float level = (float) y0 - (float) r * v;
    g.setColour (schemeColours.glow.withAlpha ((juce::uint8) 0x66));
    g.drawLine ((float) w / 2.0f, (float) y0, (float) w / 2.0f, level, 1.0f);
    g.drawLine (1.0f, level, (float) (w - 1), level, 2.0f);

    g.setColour (schemeColours.schemeTextColour);
    g.setFont (juce::Font (12.0f).withHorizontalScale (0.8f));
    g.drawText (juce::String (noteIndex + 1), 0, 0, w, y0 - r, juce::Justification::centred, false);

    if (v != 0.0f)
        g.drawText (getShiftText (v), 0, y0 + r, w, h - y0 - r, juce::Justification::centred, false);
}

void GrooveLevelAdjuster::mouseDown (const juce::MouseEvent&)
{
    // The drag is measured from this value, so pressing the bar anywhere does not make the level
    // jump.
    shiftAtPress = getShift();
}

void GrooveLevelAdjuster::mouseDrag (const juce::MouseEvent& e)
{
    // A bar that is too low, or not yet laid out, has no range, and the division below needs one.
    if (halfRange <= 0)
        return;

    // Moving up raises the shift, at half the speed of the drawn level for finer control. With a
    // half range of 78, dragging up 39 pixels adds 0.25.
    float x = shiftAtPress + (float) (juce::roundToInt (e.getMouseDownY()) - e.y) / (float) halfRange * 0.5f;

    // Snaps to exactly zero near the centre, so that an unshifted note is easy to hit and paint
    // leaves out its percentage.
    if (std::abs (x) < 0.02f)
        x = 0.0f;

    copy->setShift (noteIndex, x);
    repaint();
}

void GrooveLevelAdjuster::mouseUp (const juce::MouseEvent&)
{
    // The drag changes just the shared copy; the manager gets the whole template once, on release.
    manager().updateTemplate (templateIndex, *copy);
}

//==============================================================================
GrooveEditorComp::GrooveEditorComp()
    : copy (freshTemplate())
{
}

// Reloads the copy from the manager, which discards edits not yet handed to updateTemplate. The
// copy is assigned in place, so its address, which the bars point to, stays the same.
void GrooveEditorComp::setTemplate (int index)
{
    bars.clear();
    templateIndex = index;
    copy = copyOf (index);
    rebuild();
}

void GrooveEditorComp::rebuild()
{
    auto* parent = getParentComponent();

    // Without a parent there is no height to follow, and an index outside the list, such as -1,
    // has nothing to show. The size of zero then leaves the viewport empty.
    if (parent == nullptr || ! juce::isPositiveAndBelow (templateIndex, manager().getNumTemplates()))
    {
        bars.clear();
        setSize (0, 0);
        return;
    }

    // This is still the old height. The bars get it provisionally and are resized after setSize
    // below.
    const int h = getHeight();
    bars.clear();

    for (int i = 0; i < copy.numberOfNotes; ++i)
    {
        auto* bar = bars.add (new GrooveLevelAdjuster (copy, i, templateIndex));
        addAndMakeVisible (bar);
        // Bars are 32 wide at steps of 34, which leaves gaps of 2: the first starts at x 4, the
        // second at 38. The 24 is 4 pixels above the bar and 20 below.
        bar->setBounds (4 + 34 * i, 4, 32, juce::jmax (0, h - 24));
    }

    // For 16 notes the width is 550, and the last bar ends at 546. Taking the parent's height
    // means that only sideways scrolling is needed.
    setSize (copy.numberOfNotes > 0 ? 34 * copy.numberOfNotes + 6 : 4, parent->getHeight());

    // The bars take the height given by the parent once the size is known.
    for (auto* bar : bars)
        bar->setSize (32, juce::jmax (0, getHeight() - 24));
}

//==============================================================================
AvailableGroovesList::AvailableGroovesList (const SelectableList& s)
    : PropertyComp (PropertyID (TRANS("Grooves")), {}, s),
      listBox (TRANS("Grooves"), this)
{
    listBox.setRowHeight (18);
    listBox.getVerticalScrollBar().setSingleStepSize (20.0 / 18.0);
    listBox.setOutlineThickness (0);
    listBox.getViewport()->setScrollBarThickness (10);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    frame.setContentComponent (&listBox, 2, 0);
    addAndMakeVisible (frame);
    // The list box has to learn its row count first, or selectRow would find no row 0. The
    // selection callback that follows finds no dialog yet and does nothing.
    listBox.updateContent();
    listBox.selectRow (0);
}

AvailableGroovesList::~AvailableGroovesList()
{
    // Detaches the list box from this object, its model, before the members are destroyed.
    listBox.setModel (nullptr);
}

int AvailableGroovesList::getNumRows()
{
    return manager().getNumTemplates();
}

int AvailableGroovesList::getSelectedIndex() const
{
    const int row = listBox.getLastRowSelected();
    // -1 stands for no selection; the dialog's buttons test for it before they act on a template.
    return row >= 0 && listBox.isRowSelected (row) ? row : -1;
}

void AvailableGroovesList::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    if (selected)
    {
        g.setColour (schemeColours.glow.withAlpha ((juce::uint8) 0x66));
        g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (1.0f), 2.0f);
    }
    else
    {
        g.setColour (schemeColours.light.withAlpha ((juce::uint8) 0x19));
        g.fillRect (0, h - 1, w - 2, 1);
    }

    // Null when the row has no template, in which case an empty name is drawn.
    const auto* t = manager().getTemplate (row);
    g.setColour (schemeColours.schemeTextColour);
    // The two cases meet at a row height of 20, where 0.78 * 20 = 15.6; from 23 upwards the font
    // stays at 17.94.
    g.setFont (juce::Font (h < 20 ? 15.6f : 0.78f * (float) juce::jmin (h, 23)));
    g.drawText (t != nullptr ? t->name : juce::String(), 6, 0, w - 10, h, juce::Justification::centredLeft, true);
}

void AvailableGroovesList::selectedRowsChanged (int lastRowSelected)
{
    // A cleared selection passes -1 on, which empties the editor row and hides its combos.
    if (auto* editor = findEditor (*this))
        editor->getEditorRow().showTemplate (lastRowSelected);
}

void AvailableGroovesList::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children because the list box would otherwise cover the text.
    if (manager().getNumTemplates() == 0)
    {
        g.setColour (schemeColours.schemeTextColour);
        g.setFont (juce::Font (14.0f));
        g.drawText ("(" + TRANS("No groove templates defined") + ")", getLocalBounds(), juce::Justification::centred, false);
    }
}

void AvailableGroovesList::resized()
{
    frame.setBounds (0, 0, getWidth(), juce::jmax (0, getHeight() - 4));
}

void AvailableGroovesList::refresh()
{
    // updateContent picks up a changed number of rows. The repaints are needed as well, since a
    // rename leaves the number as it was.
    listBox.updateContent();
    listBox.repaint();
    repaint();
}

//==============================================================================
GrooveEditorCompHolder::GrooveEditorCompHolder (const SelectableList& s)
    : PropertyComp (PropertyID (TRANS("Groove editor")), {}, s)
{
    // The item ids are the note counts themselves, and those of the spacing combo the notes per
    // beat, so ids and template values are exchanged without a lookup table.
    for (int n : { 2, 3, 4, 5, 6, 7, 8, 9, 12, 16, 24, 32 })
        lengthCombo.addItem (TRANS("Pattern length") + " = " + juce::String (n) + " " + TRANS("notes"), n);

    spacingCombo.addItem (TRANS("Each note = 1/8 beat"), 8);
    spacingCombo.addItem (TRANS("Each note = 1/4 beat"), 4);
    spacingCombo.addItem (TRANS("Each note = 1/3 beat"), 3);
    spacingCombo.addItem (TRANS("Each note = 1/2 beat"), 2);
    spacingCombo.addItem (TRANS("Each note = 1 beat"), 1);

    for (auto* combo : { &lengthCombo, &spacingCombo })
    {
        combo->setEditableText (false);
        combo->addListener (this);
        addAndMakeVisible (*combo);
    }

    // The false leaves ownership here: the editor is a member, and the viewport must not delete
    // it.
    viewport.setViewedComponent (&editor, false);
    viewport.setScrollBarsShown (false, true);
    addAndMakeVisible (viewport);

    // Matches the list, which selects its first row when it is built.
    showTemplate (manager().getNumTemplates() > 0 ? 0 : -1);
}

GrooveEditorCompHolder::~GrooveEditorCompHolder()
{
    // Lets go of the editor while both it and the viewport still exist.
    viewport.setViewedComponent (nullptr, false);
}

void GrooveEditorCompHolder::showTemplate (int index)
{
    // Has to come first, because the combos below take their values from the freshly loaded copy.
    editor.setTemplate (index);
    // comboBoxChanged runs later, from the message loop, and calls this method again. By then the
    // ids already match, so no further notification is sent and the cycle ends.
    lengthCombo.setSelectedId (editor.getCopy().numberOfNotes, juce::sendNotificationAsync);
    spacingCombo.setSelectedId (editor.getCopy().notesPerBeat, juce::sendNotificationAsync);
    lengthCombo.setVisible (index >= 0);
    spacingCombo.setVisible (index >= 0);
    repaint();
}

void GrooveEditorCompHolder::resized()
{
    const int w = getWidth(), h = getHeight();
    // Placed from the right edge: at a width of 800 this combo spans 420 to 600 and the spacing
    // combo 620 to 780.
    lengthCombo.setBounds (w - 380, 5, 180, 23);
    spacingCombo.setBounds (lengthCombo.getRight() + 20, 5, 160, lengthCombo.getHeight());
    // The 32 pixels on the left hold the "Late" and "Early" labels and arrows, those at the top
    // the name and the combos.
    viewport.setBounds (32, 32, juce::jmax (0, w - 32), juce::jmax (0, h - 32));
    // The bars take their height from the viewport, so they have to be built again after it
    // changes.
    editor.rebuild();
}

void GrooveEditorCompHolder::paint (juce::Graphics& g)
{
    auto area = getLocalBounds();

    if (auto* m = TrackViewHelpers::getMethods (*this))
        m->drawFramedBox (g, area, true, false);

    const int index = editor.getTemplateIndex();

    if (index < 0)
        return;

    const int h = getHeight();
    const auto* t = manager().getTemplate (index);

    g.setColour (schemeColours.schemeTextColour);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (t != nullptr ? t->name : juce::String(), 10, 0, 300, 32, juce::Justification::centredLeft, true);

    g.setFont (juce::Font (12.0f));
    // Late stands at the top because the bars draw positive shifts upwards.
    g.drawText (TRANS("Late"), 0, juce::roundToInt (0.22 * h), 30, 16, juce::Justification::centredRight, false);
    g.drawText (TRANS("Early"), 0, juce::roundToInt (0.68 * h), 30, 16, juce::Justification::centredRight, false);

    juce::Path arrows;
    // Both arrows point away from the centre: at a height of 200, one runs from y 90 up to 70 and
    // the other from 110 down to 130.
    arrows.addArrow ({ 20.0f, 0.45f * (float) h, 20.0f, 0.35f * (float) h }, 2.0f, 6.0f, 6.0f);
    arrows.addArrow ({ 20.0f, 0.55f * (float) h, 20.0f, 0.65f * (float) h }, 2.0f, 6.0f, 6.0f);
    g.fillPath (arrows);
}

void GrooveEditorCompHolder::comboBoxChanged (juce::ComboBox* combo)
{
    // A reference to the editor's working copy, so the assignments below change it directly.
    auto& copy = editor.getCopy();

    if (combo == &lengthCombo)
        copy.numberOfNotes = juce::jlimit (2, 1024, lengthCombo.getSelectedId());
    else if (combo == &spacingCombo)
        copy.notesPerBeat = juce::jlimit (1, 8, spacingCombo.getSelectedId());
    else
        return;

    // With -1 the copy is a placeholder; the change is not stored, and showTemplate replaces the
    // copy.
    const int index = editor.getTemplateIndex();

    if (index >= 0)
    {
        // Shifts past the pattern's end are not kept.
        if (copy.shifts.size() > copy.numberOfNotes)
            copy.shifts.removeRange (copy.numberOfNotes, copy.shifts.size() - copy.numberOfNotes);

        // Must come before showTemplate, which reloads the copy from the manager and would undo
        // the change. Going from 16 notes to 8 drops shifts 8 to 15, so going back to 16 brings
        // those notes back unshifted.
        manager().updateTemplate (index, copy);
    }

    showTemplate (index);
}

//==============================================================================
GrooveTemplateEditor::GrooveTemplateEditor()
    : SimpleDialogBox (TRANS("Groove Templates"), 12, 14, 50, TRANS("Done"))
{
    setName (TRANS("Groove Templates"));
    auto& set = *internalSelectable->propertySet;

    set.addButtonProperty (PropertyID (importCaption), TRANS("Loads a template from a file"), 3, 9, 0, 3);
    set.addButtonProperty (PropertyID (exportCaption), TRANS("Saves the selected template to a file"), 3, 9, 1, 3);
    set.addButtonProperty (PropertyID (createCaption), TRANS("Creates a new groove template"), 3, 6, 0, 3);
    set.addButtonProperty (PropertyID (renameCaption), TRANS("Renames the selected groove template"), 3, 6, 1, 3);
    set.addButtonProperty (PropertyID (resetCaption), TRANS("Resets all values in the selected groove template"), 2, 6, 2, 3);
    set.addButtonProperty (PropertyID (deleteCaption), TRANS("Deletes the selected groove template"), 2, 6, 3, 3);

    list = new AvailableGroovesList (internalSelectable->selection);
    set.addProperty (list.get(), 0, 0, 6, 5);

    // Built after the list; both begin with the first template, so they agree without a selection
    // callback.
    editorRow = new GrooveEditorCompHolder (internalSelectable->selection);
    set.addProperty (editorRow.get(), 0, 5, 12, 9);

    createButtons();
}

GrooveTemplateEditor::~GrooveTemplateEditor()
{
    // Ends the modal state while the component is still whole, whichever way it is deleted.
    exitModalState (0);
    setVisible (false);
}

// Returns at once instead of waiting for the dialog to close. The dialog deletes itself in
// closeButtonPressed, so the returned pointer must not be used after that.
GrooveTemplateEditor* GrooveTemplateEditor::show()
{
    auto* dialog = new GrooveTemplateEditor();

    if (UIInteraction::canShowWindows())
        dialog->centreWithSize (dialog->getWidth(), dialog->getHeight());

    dialog->toFront (true);
    dialog->enterModalState (true);
    return dialog;
}

void GrooveTemplateEditor::closeButtonPressed()
{
    // Relies on the dialog having been created with new, as show does; no member may be touched
    // after this.
    delete this;
}

juce::var GrooveTemplateEditor::getProperty (const juce::String& caption)
{
    // The buttons hold no value of their own, so the caption itself is given back.
    return caption;
}

void GrooveTemplateEditor::selectLastRow()
{
    // The refresh has to come first so that the list box knows the new row. With 3 templates, row
    // 2 is then selected.
    list->refresh();
    list->getListBox().selectRow (manager().getNumTemplates() - 1);
    // Called directly because selecting a row that is already selected sends no callback.
    editorRow->showTemplate (list->getSelectedIndex());
}

void GrooveTemplateEditor::createTemplate (const juce::String& name)
{
    auto t = GrooveTemplate();
    t.name = name.trim();
    // The index -1 stands for a template that has no place in the list yet; selectLastRow counts
    // on finding it at the end.
    manager().updateTemplate (-1, t);
    selectLastRow();
}

void GrooveTemplateEditor::renameTemplate (int index, const juce::String& name)
{
    auto copy = copyOf (index);
    copy.name = name.trim();
    // Stored under the same index, so the selection stays valid. The list shows the new name after
    // the refresh at the end of setProperty.
    manager().updateTemplate (index, copy);
    editorRow->showTemplate (index);
}

void GrooveTemplateEditor::importTemplates (const juce::File& file)
{
    // A missing file or one with another extension is ignored without a message; the warning below
    // is for files the manager cannot read.
    if (! file.existsAsFile() || ! file.hasFileExtension (GrooveTemplateManager::fileExtension))
        return;

    if (manager().importTemplateFile (file) < 0)
    {
        UIInteraction::showWarningBox (TRANS("Import Groove Template"), TRANS("Couldn't read this file format correctly"));
        return;
    }

    selectLastRow();
}

void GrooveTemplateEditor::exportTemplate (int index, juce::File file)
{
    // Checked first because copyOf would answer a missing index with an "Unnamed" placeholder,
    // which would then be written out.
    if (manager().getTemplate (index) == nullptr)
        return;

    // Replaces or adds the extension, because importTemplates refuses files without it.
    file = file.withFileExtension (GrooveTemplateManager::fileExtension);
    setLastUsedPath ("grooves", file.getParentDirectory());

    juce::XmlElement root ("GROOVETEMPLATES");
    // The root element takes ownership of the child, hence the release.
    root.addChildElement (copyOf (index).createXml().release());

    if (! root.writeTo (file))
        UIInteraction::showWarningBox (TRANS("Save Groove Template"), TRANS("An error occurred when writing to this file"));
}

// A button press arrives here as a property being set; the caption tells which button it was and
// the value is ignored.
void GrooveTemplateEditor::setProperty (const juce::String& caption, const juce::var&)
{
    // Read once, before a dialog opens, so an action stays with the template that was selected
    // when the button was pressed.
    const int k = list->getSelectedIndex();

    if (caption == TRANS(createCaption))
    {
        juce::String name;

        if (askForText (TRANS("Create new groove template"), TRANS("Enter a name for this template:"), "nm", {}, name))
            createTemplate (name);
    }
    else if (caption == TRANS(deleteCaption))
    {
        // The selection is tested first, so without one no question appears.
        if (k >= 0 && UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Delete groove template"),
                                                      TRANS("Are you sure you want to delete this?"), TRANS("Delete"), TRANS("Cancel")))
        {
            manager().deleteTemplate (k);

            // Runs after the deletion, so playback starts again with the template already gone
            // from the manager. Transports that are not playing are left alone.
            for (auto* transport : TransportControl::getAllActiveTransports())
            {
                if (transport->playing)
                {
                    transport->stop (false, false, true, false);
                    transport->edit.restartPlayback();
                }
            }

            // Refreshing first drops a selection past the new end. Deleting the last of 3
            // templates leaves nothing selected, so -1 empties the editor row.
            list->refresh();
            editorRow->showTemplate (list->getSelectedIndex());
        }
    }
    else if (caption == TRANS(renameCaption))
    {
        if (k >= 0)
        {
            // Goes in as the current name and comes back as the typed one.
            auto name = copyOf (k).name;

            if (askForText (TRANS("Rename groove template"), TRANS("Enter a new name for this template:"), "nm", {}, name))
                renameTemplate (k, name);
        }
    }
    else if (caption == TRANS(resetCaption))
    {
        if (k >= 0 && UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Reset groove template"),
                                                      TRANS("Are you sure you want to reset this?"), TRANS("Reset"), TRANS("Cancel")))
        {
            auto copy = copyOf (k);
            // An empty array reads as zero for each note; the name, length and spacing are kept.
            copy.shifts.clear();
            manager().updateTemplate (k, copy);
            editorRow->showTemplate (k);
        }
    }
    else if (caption == TRANS(importCaption))
    {
        UIResponder::FileChooserRequest request;
        request.mode = UIResponder::FileChooserRequest::Mode::openFile;
        request.title = TRANS("Import Groove Template");
        request.initialLocation = getLastUsedPath ("grooves");
        request.filePatterns = "*.qvlgroove";

        const auto chosen = UIInteraction::chooseFiles (request);

        // An empty result means that no file was chosen.
        if (! chosen.isEmpty())
            importTemplates (chosen.getFirst());
    }
    else if (caption == TRANS(exportCaption))
    {
        if (k >= 0)
        {
            UIResponder::FileChooserRequest request;
            request.mode = UIResponder::FileChooserRequest::Mode::saveFile;
            request.title = TRANS("Save Groove Template");
            request.initialLocation = getLastUsedPath ("grooves");
            request.filePatterns = "*.qvlgroove";
            request.warnAboutOverwriting = true;

            const auto chosen = UIInteraction::chooseFiles (request);

            if (! chosen.isEmpty())
                exportTemplate (k, chosen.getFirst());
        }
    }

    // Runs after each button, even a cancelled one; a rename depends on it to redraw its row.
    list->refresh();
    repaint();
}
