// The sampler's panel, its editor of sounds, pasting clips and importing audio files.

#include "SamplerFilterPanel.h"
#include "FilterPresetComponent.h"
#include "../../ColourScheme.h"
#include "../../../import/Import.h"
#include "../../../misc/UIInteraction.h"
#include "../../projects/import/AudioFilePreviewComponent.h"
#include "../../widgets/SmallWidgets.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // A file that cannot be read as audio reports no sample rate, so a rate above zero serves as
    // the test.
    bool isReadableAudio (const juce::File& f)
    {
        return AudioFile (f).getInfo().sampleRate > 0.0;
    }
}

//==============================================================================
bool importFileIntoSampler (SamplerFilter& sampler, const juce::File& file, juce::Component* feedback)
{
    // An empty path, a missing file and a folder are turned down without a message; the refusals
    // further down, apart from a missing project and a cancelled question, tell the user why.
    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
        return false;

    auto project = sampler.getEdit().getProject();

    if (project == nullptr)
        return false;

    // A full sampler refuses before anything is asked or imported, so the refusal leaves
    // no unused project item and no copied file behind.
    if (sampler.getNumSounds() >= SamplerFilter::maxNumSounds)
    {
        BubbleController::showBubbleMessage (TRANS("Can't load any more samples"), feedback);
        return false;
    }

    // The sampler holds whole excerpts in memory: a file this large would not fit.
    if (file.getSize() >= maxSamplerFileBytes)
    {
        UIInteraction::showWarningBox (TRANS("Sampler"),
                                       TRANS("This audio file is too large to load into the sampler (2 GB or more): XYYX")
                                           .replace ("XYYX", file.getFileName()));
        return false;
    }

    // Cancelling the question is reported through this flag, apart from the yes or no in the
    // return value, and ends the import quietly.
    bool cancelled = false;
    bool copy = Import::askWhetherToCopyIntoProject (*project, file, nullptr, cancelled);

    if (cancelled)
        return false;

    // Stays null both when the file is unreadable and when the import fails, so one warning covers
    // the two cases.
    ProjectItem::Ptr item;

    if (isReadableAudio (file))
        item = Import::importFileIntoProject (*project, file, false, copy);

    if (item == nullptr)
    {
        UIInteraction::showWarningBox (TRANS("Sampler"), TRANS("Couldn't import this audio file"));
        return false;
    }

    // The sampler refers to the sound by its project item's id, which is why the file has to be in
    // the project first. addSound returns an error text, empty on success.
    const auto error = sampler.addSound (item->getID(), item->getName(), 0.0, 0.0, 0.0f);

    if (error.isNotEmpty())
    {
        BubbleController::showBubbleMessage (error, feedback);
        return false;
    }

    return true;
}

//==============================================================================
UIPropertySet SamplerFilterSelectableClass::createPropertySet (const SelectableList& list)
{
    // The sample editor works on one plug-in, so several selected ones get just the standard rows.
    if (list.size() > 1)
        return addStandardFilterProperties (list);

    UIPropertySet set (list);
    set.addProperty (new SamplerComponent (PropertyID ("Quorvelle Sampler"),
                                           TRANS("Quorvelle's sample-playback soft-synth") + "$quorvellesampler", list),
                     0, 0, 32, 8);
    set.addButtonProperty (PropertyID ("Delete"), TRANS("Deletes the selected plugins"), 2, 25, 7, 7);
    set.addToggleButtonProperty (PropertyID ("Enabled"),
                                 TRANS("Bypasses the selected plugins") + " %%enable/disable selected plugins%%", 3, 18, 7, 7);
    set.addProperty (new FilterPresetComponent (list, TRANS("Quorvelle Sampler")), 10, 7, 8, 1);
    return set;
}

juce::var SamplerFilterSelectableClass::getProperty (const GetPropertyParams& params)
{
    return AudioFilterBaseSelectableClass::getProperty (params);
}

// Adds a sound for each CLIP found directly inside a CLIPSET entry and passes over other elements.
// The result tells pasteClipboard whether the clipboard was meant for the sampler, not whether the
// sounds were added: one clip is enough for true, even if addSound refuses it.
bool SamplerFilterSelectableClass::pasteClipSets (SamplerFilter& sampler, const juce::OwnedArray<juce::XmlElement>& entries)
{
    bool handled = false;

    for (auto* entry : entries)
    {
        if (! entry->getTagName().equalsIgnoreCase ("CLIPSET"))
            continue;

        for (auto* clip : entry->getChildIterator())
        {
            if (! clip->getTagName().equalsIgnoreCase ("CLIP"))
                continue;

            handled = true;
            // The gain is read from a CLIP element nested as the clip's first child, not from the
            // clip itself; without such a child it is 0.
            const auto* state = clip->getFirstChildElement();
            const float gain = state != nullptr && state->getTagName() == "CLIP" ? (float) state->getDoubleAttribute ("gain") : 0.0f;

            const auto error = sampler.addSound (ProjectItemID::fromString (clip->getStringAttribute ("source")),
                                                 clip->getStringAttribute ("name"),
                                                 clip->getDoubleAttribute ("offset"), clip->getDoubleAttribute ("length"), gain);

            // The break leaves this clip set at its first error, so a full sampler does not show a
            // message for each remaining clip in it. Further clip sets are still tried.
            if (error.isNotEmpty())
            {
                showBubbleMessageError (error);
                break;
            }
        }
    }

    return handled;
}

// Sounds go into the first selected plug-in. A clipboard without clips falls through to the base
// class, so that other things can still be pasted.
bool SamplerFilterSelectableClass::pasteClipboard (const SelectableList& list, EditViewState* view)
{
    if (auto* sampler = dynamic_cast<SamplerFilter*> (list.getFirst()))
        if (pasteClipSets (*sampler, Clipboard::getInstance()->getItems()))
            return true;

    return AudioFilterBaseSelectableClass::pasteClipboard (list, view);
}

//==============================================================================
SamplerComponent::SamplerComponent (const PropertyID& id, const juce::String& tip, const SelectableList& selection)
    : PropertyComp (id, tip, selection),
      sampler (dynamic_cast<SamplerFilter*> (selection.getFirst())),
      keyboard (sampler),
      rangeMarker (sampler, keyboard),
      rootMarker (sampler, keyboard),
      addButton (TRANS("Add") + "...", 3, TRANS("Adds a new sample to the list") + "$sampleraddbutton"),
      removeButton (TRANS("Remove"), 2, TRANS("Removes the selected sample from the list") + "$samplerremovebutton"),
      renameButton (TRANS("Rename"), 3, TRANS("Renames the selected sample")),
      volumeKnob ("vol", -24.0f, 24.0f, TRANS("Extra attenuation to apply to the currently selected sample (double-click to reset)") + "$samplergain"),
      panKnob ("Pan", -1.0f, 1.0f, TRANS("Panning to apply to the currently selected sample (double-click to reset)") + "$samplerpan"),
      waveform (sampler),
      ignoreReleaseButton (TRANS("Ignore release"), 3, TRANS("Whether this sample will respond to MIDI key-up events") + "$sampleropenended")
{
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setRowHeight (16);
    frame = std::make_unique<FramedComponent>();
    frame->setContentComponent (&list, 2, 0);
    addAndMakeVisible (*frame);
    addAndMakeVisible (keyboard);
    addAndMakeVisible (rangeMarker);
    addAndMakeVisible (rootMarker);

    for (auto* b : { &addButton, &removeButton, &renameButton, &ignoreReleaseButton })
    {
        addAndMakeVisible (*b);
        b->addListener (this);
    }

    for (auto* knob : { (CircularKnob*) &volumeKnob, (CircularKnob*) &panKnob })
    {
        // Added hidden: updateControls shows the knobs once a sound is selected. Their changes
        // come back through changeListenerCallback.
        addChildComponent (*knob);
        knob->addChangeListener (this);
    }

    addAndMakeVisible (waveform);

    removeButton.setEnabled (false);
    renameButton.setEnabled (false);
}

SamplerComponent::~SamplerComponent()
{
    volumeKnob.removeChangeListener (this);
    panKnob.removeChangeListener (this);
    // The list uses this object as its model, so it is detached before the members are destroyed.
    list.setModel (nullptr);
}

// The row count is 0 without a sampler or with an invalid state. updateControls relies on this: a
// row below the count implies that the sampler pointer can be used.
int SamplerComponent::getNumRows()
{
    return sampler != nullptr && sampler->state.isValid() ? sampler->getNumSounds() : 0;
}

int SamplerComponent::getSelectedRow() const
{
    return list.getSelectedRow();
}

juce::String SamplerComponent::getKeyName (int key)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    if (key < 0 || key > 127)
        return {};

    // The octave is counted from the user's setting for middle C, key 60: 60 / 12 is 5, and the 5
    // taken off leaves the setting itself. With middle C in octave 4, key 61 reads "C#4" and key 0
    // "C-1".
    return names[key % 12] + juce::String (key / 12 + getMiddleCOctave() - 5);
}

void SamplerComponent::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (sampler == nullptr)
        return;

    if (selected)
    {
        g.setColour (schemeColours.glow.withAlpha ((juce::uint8) 0x66));
        g.fillRect (0, 0, width, height);
    }
    else
    {
        g.setColour (schemeColours.light.withAlpha ((juce::uint8) 0x19));
        // A one-pixel line along the bottom separates the rows; the limit keeps it inside a row of
        // no height.
        g.fillRect (0, height - std::min (height, 1), width - 2, std::min (height, 1));
    }

    g.setColour (schemeColours.schemeTextColour);
    g.setFont (14.0f);
    g.drawText (juce::String (row + 1) + ". " + sampler->getSoundName (row), 4, 0, width - 8, height,
                juce::Justification::centredLeft, true);
}

// Selecting a row, by the user or by selectRow, leads here, so the controls follow the selection
// without being called separately.
void SamplerComponent::selectedRowsChanged (int)
{
    updateControls();
}

void SamplerComponent::deleteKeyPressed (int)
{
    // Takes the same path as a click on Remove, but after this key callback has returned, since
    // removing the sound changes the list that is still handling the key. The safe pointer turns
    // null if the editor goes before the message arrives.
    juce::Component::SafePointer<StandardButton> button (&removeButton);
    juce::MessageManager::callAsync ([button] { if (button != nullptr) button->triggerClick(); });
}

void SamplerComponent::refresh()
{
    // The list comes first: updateContent brings its rows and selection into line with the
    // sampler, and updateControls reads both.
    list.updateContent();
    updateControls();
}

// The list and its three buttons take the left 30 percent; the keyboard, waveform and knobs are
// placed by proportion on the right. At a height of 350 the keyboard spans 150 to 234 and the
// waveform 240 to 300.
void SamplerComponent::resized()
{
    const float w = (float) getWidth();
    const int h = getHeight();

    // The 25 pixels left below the frame hold a gap of 3 and the buttons' 22; the limit avoids a
    // negative height in a very low editor.
    frame->setBounds (0, 0, juce::roundToInt (0.3f * w), std::max (0, h - 25));
    list.setRowHeight (16);
    list.updateContent();

    const int b = frame->getWidth() / 3;
    const int buttonTop = frame->getBottom() + 3;
    addButton.setBounds (0, buttonTop, b, 22);
    removeButton.setBounds (addButton.getRight(), buttonTop, b, 22);
    // Placed from the frame's right edge, so pixels lost in the division by three fall before this
    // button: in a frame 200 wide, b is 66 and the buttons start at 0, 66 and 134.
    renameButton.setBounds (frame->getWidth() - b, buttonTop, b, 22);

    keyboard.setBounds (juce::roundToInt (0.31f * w), juce::roundToInt (0.42857143f * (float) h),
                        juce::roundToInt (0.69f * w), juce::roundToInt (0.24f * (float) h));
    waveform.setBounds (keyboard.getX(), juce::roundToInt (0.6857143f * (float) h),
                        keyboard.getWidth(), juce::roundToInt (0.17142857f * (float) h));

    // The knobs are laid out from the right edge inwards, volume first, and the release button is
    // placed from the pan knob, so the order of these calls matters.
    const int k = juce::roundToInt (0.2314286f * (float) h);
    volumeKnob.setBounds (getWidth() - k, 0, k, juce::roundToInt (0.29999998f * (float) h));
    panKnob.setBounds (volumeKnob.getX() - k, 0, k, volumeKnob.getHeight());

    const int panX = panKnob.getX();
    const int panBottom = panKnob.getBottom();
    ignoreReleaseButton.setBounds (panX - juce::roundToInt (0.13f * w), panBottom - juce::roundToInt (0.17142857f * (float) h),
                                   juce::roundToInt (0.12f * w), juce::roundToInt (0.09428571f * (float) h));

    // Comes last because the markers are placed from the keyboard's new bounds.
    updateControls();
}

// Gives keys that are safe to draw and to compare: limited to 0..127 and with the range in order,
// so a stored pair of 72 and 60 comes back as low 60, high 72. The root is limited too but may lie
// outside the range.
SamplerComponent::SoundKeys SamplerComponent::getSoundKeys (const SamplerFilter& s, int index)
{
    const int a = juce::jlimit (0, 127, s.getMinKey (index)), b = juce::jlimit (0, 127, s.getMaxKey (index));
    return { std::min (a, b), std::max (a, b), juce::jlimit (0, 127, s.getKeyNote (index)) };
}

int SamplerComponent::getKeyPosition (int key) const
{
    // The keyboard's width is shared by 128 keys, and width / 256 moves the result to about the
    // middle of a key. At a width of 640, key 60 gives 2 + 300 + 1, so 303 from the keyboard's
    // left edge. Multiplying before dividing keeps the rounding loss below a pixel for that term.
    return keyboard.getX() + keyboard.getWidth() / 256 + (key * keyboard.getWidth()) / 128 + 1;
}

// Brings markers, knobs, buttons and waveform into line with the selected sound. It runs after a
// change of selection, of size or of content, and may itself select the first row.
void SamplerComponent::updateControls()
{
    int row = getSelectedRow();
    bool valid = row >= 0 && row < getNumRows();

    // The markers stand over the selected sound's keys (over key 0 while none is
    // selected: an index without a sound reads as key 0).
    if (sampler != nullptr)
    {
        const auto keys = getSoundKeys (*sampler, row);
        const int lo = getKeyPosition (keys.low), hi = getKeyPosition (keys.high), root = getKeyPosition (keys.root);
        const int keyboardY = keyboard.getY(), top = (2 * keyboardY) / 3;
        rangeMarker.setEndPositions (lo, hi);
        // The 32 pixels on either side leave room for the arrows, even when both ends are the same
        // key and the marker is just 64 wide. With the keyboard at y = 150 it starts at 100 and
        // reaches 6 pixels into the keys, to 156.
        rangeMarker.setBounds (lo - 32, top, hi - lo + 64, keyboardY - top + 6);

        const int mw = juce::roundToInt (0.1 * getHeight()), mh = juce::roundToInt (0.12 * getHeight());
        rootMarker.setRootPosition (root);
        // Centred on the root key, with the tip 3 pixels into the keyboard. At an editor height of
        // 350 it is 35 wide and 42 high.
        rootMarker.setBounds (root - mw / 2, keyboardY + 3 - mh, mw, mh);
    }

    // With sounds present, a lost selection moves to the first one. The return matters: the nested
    // call has already set the controls for row 0, and carrying on with the old row would hide
    // them again.
    if (! valid && getNumRows() > 0)
    {
        list.selectRow (0);
        return;    // selectedRowsChanged comes back here with row 0
    }

    volumeKnob.setVisible (valid);
    panKnob.setVisible (valid);
    ignoreReleaseButton.setVisible (valid);

    if (valid)
    {
        // A gain outside the knob's range is written back at the nearer limit through
        // the knob's change message.
        volumeKnob.setValue (sampler->getSoundGainDb (row));
        panKnob.setValue (sampler->getSoundPan (row));
        ignoreReleaseButton.setHighlighted (sampler->isSoundOpenEnded (row));
    }

    removeButton.setEnabled (valid);
    renameButton.setEnabled (valid);
    waveform.setSoundIndex (row);
    // The editor paints the information text and the other sounds' ranges itself, and both depend
    // on the selection.
    repaint();
}

juce::String SamplerComponent::getInfoText() const
{
    const int row = getSelectedRow();

    if (sampler == nullptr || row < 0 || row >= sampler->getNumSounds())
        return TRANS("To add samples to this sampler, you can:\n\n - Click the 'add' button on the left;\n - Copy-and-paste sections of clips from the edit or project;\n - Drag-and-drop audio files from your computer");

    // The sound's file, through its project item; a missing or unreadable one shows nothing.
    const auto file = SamplerWaveformComp::getSoundFile (*sampler, row);

    if (! file.isValid())
        return {};

    // The path has to stay alone on the first line: paint shortens the text up to the first line
    // break and keeps the rest as it is.
    return file.file.getFullPathName() + "\n"
         + TRANS("Key range") + ":  " + getKeyName (sampler->getMinKey (row)) + " " + TRANS("to") + " " + getKeyName (sampler->getMaxKey (row)) + "\n"
         + TRANS("Root note") + ":  " + getKeyName (sampler->getKeyNote (row));
}

void SamplerComponent::paint (juce::Graphics& g)
{
    const int listRight = frame->getRight();
    // The font follows the editor's height; the lower limit keeps it above zero before the editor
    // has a size.
    juce::Font font (juce::jlimit (0.1f, 10000.0f, 0.07f * (float) getHeight()));
    font.setHorizontalScale (0.9f);

    auto text = getInfoText();
    const int maxWidth = panKnob.getX() - listRight - 12;

    // A long path is shortened from its start, a folder at a time, down to the bare name.
    if (text.startsWithChar ('/'))
    {
        auto path = text.upToFirstOccurrenceOf ("\n", false, false);
        const auto rest = text.fromFirstOccurrenceOf ("\n", true, false);

        while ((int) std::ceil (font.getStringWidthFloat (path)) >= maxWidth)
        {
            // Removes the dots of the previous round together with the slash, so that the next cut
            // drops a further folder. "/a/b/c.wav" becomes ".../b/c.wav", then ".../c.wav", and at
            // last "c.wav", where no slash is left and the loop ends even if the name is still too
            // wide.
            path = path.trimCharactersAtStart ("./");

            if (! path.containsChar ('/'))
                break;

            path = "..." + path.fromFirstOccurrenceOf ("/", true, false);
        }

        text = path + rest;
    }

    juce::AttributedString as;
    as.setText (text);
    as.setFont (font);
    as.setColour (schemeColours.schemeTextColour);
    as.setJustification (juce::Justification::topLeft);
    as.setWordWrap (juce::AttributedString::byWord);
    as.draw (g, juce::Rectangle<int> (listRight + 12, 1, getWidth() - listRight, getHeight()).toFloat());

    // The other sounds' ranges, faintly; the selected one's is the range marker.
    if (sampler == nullptr)
        return;

    const int selected = getSelectedRow();
    const int keyboardY = keyboard.getY();
    // The arrows start at four fifths of the way down to the keyboard: with the keyboard at 150
    // they run from 119.5 to 151, under a bar at 118. The bar extends 2 pixels past both ends,
    // half an arrow's thickness, to cover the corners.
    const float y0 = 0.8f * (float) keyboardY;
    g.setColour (schemeColours.schemeTextColour.withAlpha ((juce::uint8) 0x3f));

    for (int i = getNumRows(); --i >= 0;)
    {
        if (i == selected)
            continue;

        const auto keys = getSoundKeys (*sampler, i);
        const auto lo = (float) getKeyPosition (keys.low);
        const auto hi = (float) getKeyPosition (keys.high);
        g.drawArrow ({ lo, y0 - 0.5f, lo, (float) keyboardY + 1.0f }, 4.0f, 12.0f, 12.0f);
        g.drawArrow ({ hi, y0 - 0.5f, hi, (float) keyboardY + 1.0f }, 4.0f, 12.0f, 12.0f);
        g.drawLine (lo - 2.0f, y0 - 2.0f, hi + 2.0f, y0 - 2.0f, 4.0f);
    }
}

void SamplerComponent::buttonClicked (juce::Button* b)
{
    if (sampler == nullptr)
        return;

    const int row = getSelectedRow();

    if (b == &addButton)
    {
        UIResponder::FileChooserRequest request;
        request.mode = UIResponder::FileChooserRequest::Mode::openFiles;
        request.title = TRANS("Load audio files into the sampler");
        request.initialLocation = getLastUsedPath ("lastSamplerDir");
        request.filePatterns = "*.wav;*.aiff;*.aif;*.ogg;*.mp3;*.flac;*.au;*.voc;*.caf;*.w64;*.rx2;*.rcy;*.rex";
        // Lives on the stack and is handed over by pointer, so it has to stay in scope until
        // chooseFiles returns.
        AudioFilePreviewComponent preview;
        request.preview = &preview;

        for (auto& f : UIInteraction::chooseFiles (request))
        {
            if (! isReadableAudio (f))
                continue;

            setLastUsedPath ("lastSamplerDir", f.getParentDirectory());
            // The result is ignored, so a file that is refused does not keep the remaining ones
            // from being tried; filesDropped, by contrast, stops there.
            importFileIntoSampler (*sampler, f, this);
        }
    }
    else if (b == &removeButton)
    {
        if (row >= 0)
            sampler->removeSound (row);
    }
    else if (b == &renameButton)
    {
        if (row < 0 || row >= getNumRows())
            return;

        auto name = sampler->getSoundName (row);

        // The current name is offered for editing and the text entered comes back in the same
        // variable; a refusal leaves the sound's name alone.
        if (askForText (TRANS("Rename sample"), TRANS("Enter a new name for this sample") + ":", "nm", {}, name))
            sampler->setSoundName (row, name.trim());
    }
    else if (b == &ignoreReleaseButton)
    {
        if (row >= 0)
            sampler->setSoundOpenEnded (row, ! sampler->isSoundOpenEnded (row));
    }
}

// setSoundGains takes gain and pan together. The value that was not turned is read from the sound,
// not from the other knob, so a knob that is out of step or limited to its range cannot overwrite
// it.
void SamplerComponent::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    const int row = getSelectedRow();

    if (sampler == nullptr || row < 0)
        return;

    if (source == &volumeKnob)
        sampler->setSoundGains (row, volumeKnob.getValue(), sampler->getSoundPan (row));
    else if (source == &panKnob)
        sampler->setSoundGains (row, sampler->getSoundGainDb (row), panKnob.getValue());
}

//==============================================================================
SamplerComponent::SampleListBox::SampleListBox (SamplerComponent& e)
    : juce::ListBox ("lb", &e), editor (e)
{
}

bool SamplerComponent::SampleListBox::isInterestedInDragSource (const SourceDetails& d)
{
    // A drag is accepted by what it carries: a description without a file list is turned down
    // here, before the enter and drop callbacks.
    return FileDragList::getFrom (d.description) != nullptr;
}

void SamplerComponent::SampleListBox::itemDragEnter (const SourceDetails&)
{
    dragOver = true;
    repaint();
}

void SamplerComponent::SampleListBox::itemDragExit (const SourceDetails&)
{
    dragOver = false;
    repaint();
}

void SamplerComponent::SampleListBox::itemDropped (const SourceDetails& d)
{
    // The glow goes out before the imports start, since these may stop to ask a question.
    dragOver = false;
    repaint();

    // Held for the imports: each may show a message, and the drag's source may go.
    FileDragList::Ptr files (FileDragList::getFrom (d.description));

    if (files == nullptr || editor.sampler == nullptr)
        return;

    // The editor may be closed while an import shows a message. The pointer is therefore checked
    // before the next file and again before the list is touched at the end.
    juce::Component::SafePointer<SamplerComponent> safeEditor (&editor);

    for (const auto& path : files->files)
    {
        if (safeEditor == nullptr)
            return;

        // juce::File expects an absolute path, so other entries are dropped before one is built
        // from them.
        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            continue;

        const juce::File file (path);

        // Unreadable files are passed over here without a word; importFileIntoSampler would show a
        // warning for them.
        if (AudioFile (file).getInfo().sampleRate > 0.0)
            importFileIntoSampler (*editor.sampler, file, &editor);
    }

    if (safeEditor != nullptr)
        updateContent();
}

void SamplerComponent::SampleListBox::paintOverChildren (juce::Graphics& g)
{
    juce::ListBox::paintOverChildren (g);

    if (! dragOver)
        return;

    const auto glow = schemeColours.glow;
    // A radial glow, strongest in the middle and fading to nothing just outside the top left
    // corner, painted over the rows so that they do not hide it.
    g.setGradientFill (juce::ColourGradient (glow.withAlpha ((juce::uint8) 0xcc), (float) getWidth() * 0.5f, (float) getHeight() * 0.5f,
                                             glow.withAlpha ((juce::uint8) 0), -10.0f, -10.0f, true));
    g.fillRect (g.getClipBounds());
}

void SamplerComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (sampler == nullptr)
        return;

    // Works from the last file to the first and stops at the first one that is refused or
    // cancelled, so a full sampler gives one message, not one per file.
    for (int i = files.size(); --i >= 0;)
    {
        if (! importFileIntoSampler (*sampler, juce::File (files[i]), this))
            break;

        // The list has to learn of the new row before it can select it; selecting the last row
        // then updates the controls through selectedRowsChanged.
        list.updateContent();
        list.selectRow (getNumRows() - 1);
    }
}
