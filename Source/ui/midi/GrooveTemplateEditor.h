// The "Groove Templates" dialog: the list of the application's groove templates, the
// buttons that import, export, create, rename, reset and delete them, and the editor of
// the selected template's length, spacing and per-note timing shifts.
#pragma once

#include "../widgets/StandardDialogueBox.h"
#include "../widgets/SmallWidgets.h"

#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>

class GrooveEditorComp;

//==============================================================================
/** One bar of the groove editor: drag it up to play its note later, down for earlier. */
class GrooveLevelAdjuster  : public juce::Component
{
public:
    GrooveLevelAdjuster (quorvelle_engine::GrooveTemplate& copy, int noteIndex, int templateIndex);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The shift of this bar's note in the copy (0 past the end of the list). */
    float getShift() const;

    /** The percentage label: "%+d%%" of the truncated shift × 100; empty for 0. */
    static juce::String getShiftText (float shift);

    int getNoteIndex() const noexcept       { return noteIndex; }

private:
    quorvelle_engine::GrooveTemplate* copy;
    const int noteIndex, templateIndex;
    float shiftAtPress = 0.0f;
    int centreY = 0, halfRange = 0;
};

//==============================================================================
/** The strip of per-note bars for the template shown, holding a private copy of it. */
class GrooveEditorComp  : public juce::Component
{
public:
    GrooveEditorComp();

    /** Shows the manager's template at the index (-1 for none): copies it and rebuilds. */
    void setTemplate (int index);

    /** One bar per note of the copy when the index is valid and there is a parent; the
        width follows the bars. Otherwise the component is 0 × 0.
    */
    void rebuild();

    void parentSizeChanged() override       { rebuild(); }

    int getTemplateIndex() const noexcept                       { return templateIndex; }
    quorvelle_engine::GrooveTemplate& getCopy() noexcept        { return copy; }
    int getNumBars() const noexcept                             { return bars.size(); }
    GrooveLevelAdjuster* getBar (int i) const noexcept          { return bars[i]; }

private:
    int templateIndex = -1;
    quorvelle_engine::GrooveTemplate copy;
    juce::OwnedArray<GrooveLevelAdjuster> bars;
};

//==============================================================================
/** The dialog's list of templates. */
class AvailableGroovesList  : public PropertyComp,
                              public juce::ListBoxModel
{
public:
    AvailableGroovesList (const quorvelle_engine::SelectableList&);
    ~AvailableGroovesList() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void selectedRowsChanged (int lastRowSelected) override;

    /** Over the framed list (which would hide it), the note that there are no templates. */
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void refresh() override;

    /** The list box's last selected row while it is still selected, else -1. */
    int getSelectedIndex() const;

    juce::ListBox& getListBox() noexcept    { return listBox; }

private:
    FramedComponent frame;
    juce::ListBox listBox;
};

//==============================================================================
/** The dialog's editor row: the pattern length and spacing combos over the bars. */
class GrooveEditorCompHolder  : public PropertyComp,
                                private juce::ComboBox::Listener
{
public:
    GrooveEditorCompHolder (const quorvelle_engine::SelectableList&);
    ~GrooveEditorCompHolder() override;

    /** Shows the template at the index: the bars, the combos (hidden for -1) and name. */
    void showTemplate (int index);

    void paint (juce::Graphics&) override;
    void resized() override;

    GrooveEditorComp& getEditor() noexcept          { return editor; }
    juce::ComboBox& getLengthCombo() noexcept       { return lengthCombo; }
    juce::ComboBox& getSpacingCombo() noexcept      { return spacingCombo; }
    juce::Viewport& getViewport() noexcept          { return viewport; }

private:
    juce::Viewport viewport;
    GrooveEditorComp editor;
    juce::ComboBox lengthCombo { "b1" }, spacingCombo { "b2" };

    void comboBoxChanged (juce::ComboBox*) override;
};

//==============================================================================
/** The dialog. Every change goes to the groove template manager at once, except the
    bar drags, which reach it when the mouse is released.
*/
class GrooveTemplateEditor  : public SimpleDialogBox
{
public:
    GrooveTemplateEditor();
    ~GrooveTemplateEditor() override;

    /** Opens a new dialog, modal, and returns at once. */
    static GrooveTemplateEditor* show();

    void setProperty (const juce::String& caption, const juce::var& value) override;
    juce::var getProperty (const juce::String& caption) override;
    void closeButtonPressed() override;

    /** Adds a fresh template (16 notes, 2 per beat) of the trimmed name and selects it. */
    void createTemplate (const juce::String& name);

    /** Renames the template at the index (the manager makes the name unique). */
    void renameTemplate (int index, const juce::String& name);

    /** Reads a ".qvlgroove" file and adds its templates; the last one ends up selected. */
    void importTemplates (const juce::File&);

    /** Writes the template at the index to the file (its extension made ".qvlgroove"). */
    void exportTemplate (int index, juce::File);

    AvailableGroovesList& getList() noexcept            { return *list; }
    GrooveEditorCompHolder& getEditorRow() noexcept     { return *editorRow; }

private:
    juce::ReferenceCountedObjectPtr<AvailableGroovesList> list;
    juce::ReferenceCountedObjectPtr<GrooveEditorCompHolder> editorRow;

    void selectLastRow();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrooveTemplateEditor)
};
