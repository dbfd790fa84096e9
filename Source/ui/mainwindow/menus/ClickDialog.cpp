// The "Click Track Settings" dialog: the MIDI notes and the audio files the click plays.

#include "ClickDialog.h"
#include "../../../misc/UIInteraction.h"
#include "../../../ui/ColourScheme.h"
#include "../../projects/import/AudioFilePreviewComponent.h"

#include <quorvelle_engine/playback/audionodes/quorvelle_ClickNode.h>

using namespace quorvelle_engine;

namespace
{
    // Edits the click's two MIDI notes and two sound files through property rows, with ClickNode
    // holding the values, so the dialog has no copy to apply or cancel. A row's caption is its
    // key: setProperty and getProperty compare it to pick the loud or the quiet value. File rows
    // can also ask for a file chooser, which checks that the file can be read before storing it.
    // This pointer follows the open dialog from constructor to destructor.
    ClickDialog* currentDialog = nullptr;

    const char* const loudNote = "Note (loud)";
    const char* const quietNote = "Note (quiet)";
    const char* const loudFile = "File (loud)";
    const char* const quietFile = "File (quiet)";
    const char* const notesHeading = "MIDI note numbers to use for MIDI devices";
    const char* const filesHeading = "Audio files to use for audio devices (leave these blank for default sounds)";

    // Captions arrive translated, so the constant is translated before comparing; a row and its
    // lookup must use the same constant.
    bool isCaption (const juce::String& caption, const char* text)   { return caption == TRANS(text); }
}

ClickDialog::ClickDialog()
    : SimpleDialogBox (TRANS("Click Track Settings"), 12, 8, 50, TRANS("Done"))
{
    currentDialog = this;
    setName (TRANS("Click Track Settings"));

    auto& set = *internalSelectable->propertySet;
    const auto text = schemeColours.schemeTextColour;
    set.addTextProperty (PropertyID (notesHeading), {}, 0, 0, 12, 0.0f, 1,
                         juce::Colours::transparentBlack, text);
    set.addNumberProperty (PropertyID (loudNote), TRANS("The MIDI note number to use when playing a loud click on a MIDI device"),
                           0, 1, 12, 0.0, 127.0, 1.0, 4.0f, 1.0, false);
    set.addNumberProperty (PropertyID (quietNote), TRANS("The MIDI note number to use when playing a quiet click on a MIDI device"),
                           0, 2, 12, 0.0, 127.0, 1.0, 4.0f, 1.0, false);
    set.addTextProperty (PropertyID (filesHeading), {},
                         0, 4, 12, 0.0f, 1, juce::Colours::transparentBlack, text);
    set.addFileProperty (PropertyID (loudFile), TRANS("The wave audio file to use when playing a loud click on a wave output device"),
                         5, 12, true, 3.0f);
    set.addFileProperty (PropertyID (quietFile), TRANS("The wave audio file to use when playing a quiet click on a wave output device"),
                         6, 12, true, 3.0f);
    createButtons();
}

ClickDialog::~ClickDialog()
{
    // If a second dialog has replaced the pointer, deleting the first leaves it alone.
    if (currentDialog == this)
        currentDialog = nullptr;
}

ClickDialog* ClickDialog::show()
{
    // Nothing else deletes the dialog: closeButtonPressed does, and pointers from show() or
    // getCurrent() end there.
    auto* dialog = new ClickDialog();

    if (UIInteraction::canShowWindows())
        dialog->centreWithSize (dialog->getWidth(), dialog->getHeight());

    dialog->toFront (true);
    dialog->enterModalState (true);
    return dialog;
}

ClickDialog* ClickDialog::getCurrent() noexcept
{
    return currentDialog;
}

juce::var ClickDialog::describeNote (int note)
{
    // JUCE has drum names for 35 to 81 and returns null outside that range, so the check must come
    // before the lookup. Note 38 gives 38"38 (Acoustic Snare)", the plain number followed by its
    // quoted caption; note 60 gives just 60.
    if (note >= 35 && note <= 81)
        return juce::String (note) + (juce::String (note) + " (" + TRANS(juce::MidiMessage::getRhythmInstrumentName (note)) + ")").quoted();

    return juce::String (note);
}

void ClickDialog::chooseClickSound (bool big)
{
    UIResponder::FileChooserRequest request;
    request.mode = UIResponder::FileChooserRequest::Mode::openFile;
    request.title = TRANS("Choose a new click sound");
    request.initialLocation = getLastUsedPath ("click");
    request.filePatterns = "*.wav;*.aiff;*.aif;*.ogg;*.mp3;*.flac;*.au;*.voc;*.caf;*.w64;*.rx2;*.rcy;*.rex";
    // The request holds a bare pointer to this local, which therefore has to live until
    // chooseFiles has returned.
    AudioFilePreviewComponent preview;
    request.preview = &preview;

    const auto chosen = UIInteraction::chooseFiles (request);

    // Cancelling leaves both the stored sound and the remembered folder as they were.
    if (chosen.isEmpty())
        return;

    // The folder is remembered before the file is checked, so after a refused file the chooser
    // opens there again.
    setLastUsedPath ("click", chosen.getFirst().getParentDirectory());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // Opening a reader tests the content rather than the extension; the caller owns the reader,
    // and it is dropped once the test is done.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (chosen.getFirst()));

    if (reader != nullptr && reader->sampleRate > 0.0)
        ClickNode::setClickSample (big, chosen.getFirst().getFullPathName());
    else
        UIInteraction::showWarningBox (TRANS("Error"), TRANS("This wasn't a valid wave file"));
}

void ClickDialog::setProperty (const juce::String& caption, const juce::var& value)
{
    if (isCaption (caption, loudNote) || isCaption (caption, quietNote))
    {
        // The loud caption gives true and the quiet one false; a fractional value is rounded, so
        // 36.6 stores note 37.
        ClickNode::setClickMidiNote (isCaption (caption, loudNote), juce::roundToInt ((double) value));
    }
    else if (isCaption (caption, loudFile) || isCaption (caption, quietFile))
    {
        const bool big = isCaption (caption, loudFile);
        const auto text = value.toString();

        // A leading "$" is a request to browse and not a path, so it must be caught before the
        // text is stored.
        if (text.startsWith ("$"))
        {
            chooseClickSound (big);
            // The chooser stored the path behind the row's back, so the rows have to read their
            // values again.
            refreshDialogPropertyComps (getContentComponent());
        }
        else
        {
            // Other text is stored as it stands, without the reader test that chooseClickSound
            // makes.
            ClickNode::setClickSample (big, text);
        }
    }
}

juce::var ClickDialog::getProperty (const juce::String& caption)
{
    if (isCaption (caption, loudNote))   return describeNote (ClickNode::getClickMidiNote (true));
    if (isCaption (caption, quietNote))  return describeNote (ClickNode::getClickMidiNote (false));
    if (isCaption (caption, loudFile))   return ClickNode::getClickSample (true);
    if (isCaption (caption, quietFile))  return ClickNode::getClickSample (false);
    // The two headings are text rows, whose value is their own caption with a colon.
    if (isCaption (caption, notesHeading) || isCaption (caption, filesHeading))  return caption + ":";
    return {};
}

void ClickDialog::closeButtonPressed()
{
    // The last act of the dialog, which has to come from new; no member may be used afterwards.
    delete this;
}
