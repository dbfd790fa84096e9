// The "Basic Audio File Operations" dialogue of a wave item.

#include "AudioFileOperationDialogue.h"

#include "../../mainwindow/MainWindow.h"
#include "../../mainwindow/MainWindowContent.h"
#include "../../mainwindow/WindowManager.h"
#include "../../properties/UIPropertyPanel.h"
#include "../../../misc/LanguageManager.h"
#include "../../../misc/QuorvelleApp.h"
#include "../../../misc/UIInteraction.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // The row captions in English. rebuildRows uses them as property IDs, and setProperty and
    // getProperty find a row by comparing the incoming caption with the translated form, so one
    // constant has to serve both ends.
    const char* const operationRow = "Operation type";
    const char* const methodRow = "Method";
    const char* const thresholdRow = "Threshold";
    const char* const trimStartRow = "Trim start";
    const char* const trimEndRow = "Trim end";
    const char* const sampleRateRow = "New sample rate";
    const char* const bitDepthRow = "New bit depth";
    const char* const peakLevelRow = "Peak level";

    // True when the caption is the translation of the given label. It serves every row, not just
    // the operation type, and a caption still in English matches only where its translation is the
    // same text.
    bool isOperationRow (const juce::String& caption, const char* label)    { return caption == translateLabel (juce::String (label)); }

    juce::String operationLabel (const char* text)                           { return translateLabel (juce::String (text)); }

    /** A level as a number row reads it: the number, then its display text in quotes. */
    juce::String levelWithText (float db)
    {
        // The number comes first so that the text still parses as a value: getDoubleValue in
        // setProperty reads the leading digits and stops at the quote. A level of -12.5 ends in
        // "-12.5 dB" between the quotes.
        return juce::String ((double) db) + "\"" + juce::String (db, 1) + " dB\"";
    }

    // The translated names of the operations that suit the file. selectedOperation is an index
    // into this list, so a position has no fixed meaning: "Reverse" is at 5 for a stereo WAV file
    // but at 3 for a mono file that is neither WAV nor AIFF.
    juce::StringArray operationsFor (const juce::File& file, const AudioFileInfo& info)
    {
        juce::StringArray names { operationLabel (AudioFileOperation::trimSilence), operationLabel (AudioFileOperation::normalise) };

        if (info.numChannels > 1)
            names.add (operationLabel (AudioFileOperation::makeMono));

        names.add (operationLabel (AudioFileOperation::changeSampleRate));

        if (file.hasFileExtension ("wav;bwav;bwf") || file.hasFileExtension ("aiff;aif"))
            names.add (operationLabel (AudioFileOperation::changeBitDepth));

        names.add (operationLabel (AudioFileOperation::reverse));
        return names;
    }

    // Leaves out the depth the file already has: a 16-bit file is offered only 24, a 32-bit one
    // both. The list is never empty, as a file can match at most one of the two.
    juce::StringArray bitDepthsFor (const AudioFileInfo& info)
    {
        juce::StringArray depths;

        if (info.bitsPerSample != 16)   depths.add ("16");
        if (info.bitsPerSample != 24)   depths.add ("24");

        return depths;
    }

    // The fixed rates except the file's own. A 44100 Hz file gets six choices, while one at 32000
    // Hz, which is not in the list, gets all seven.
    juce::StringArray sampleRatesFor (const AudioFileInfo& info)
    {
        juce::StringArray rates;

        for (int rate : { 22050, 44100, 48000, 88200, 96000, 176400, 192000 })
            if ((double) rate != info.sampleRate)
                rates.add (juce::String (rate));

        return rates;
    }

    // The component that shows the render's progress: the content of the front window or, when no
    // window is in front, of the first main window. Gives nullptr when there is no app or neither
    // window exists.
    juce::Component* findProgressHost()
    {
        if (auto* app = QuorvelleApp::getApp())
        {
            auto& windows = app->getWindowManager();

            if (auto* window = windows.getFrontWindow())
                return &window->getContent();

            if (auto* first = windows.getMainWindows().getFirst())
                return &first->getContent();
        }

        return nullptr;
    }
}

// Reads the file's details once and fixes the choice lists for the dialogue's lifetime. A null
// item gives an empty file, which showForItem turns away. The rows are not built here, so
// rebuildRows has to be called before the dialogue is shown.
AudioFileOperationDialogue::AudioFileOperationDialogue (ProjectItem::Ptr item)
    : OkCancelDialogBox (TRANS("Basic Audio File Operations"), 8, 8, 50, TRANS("Cancel"), TRANS("Render")),
      projectItem (item),
      sourceFile (item != nullptr ? item->getSourceFile() : juce::File())
{
    setName (TRANS("Basic Audio File Operations"));

    const auto info = AudioFile (sourceFile).getInfo();
    operationNames = operationsFor (sourceFile, info);
    channelMethods = { TRANS("Use average of all channels"), TRANS("Use left channel only"), TRANS("Use right channel only") };
    bitDepths = bitDepthsFor (info);
    sampleRates = sampleRatesFor (info);
}

AudioFileOperationDialogue::~AudioFileOperationDialogue()
{
    // Ends a modal state that is still running with 0, the result that does not lead to a render.
    if (isCurrentlyModal())
        exitModalState (0);

    setVisible (false);
}

void AudioFileOperationDialogue::showForItem (ProjectItem::Ptr item)
{
    CRASH_TRACER;

    if (item == nullptr)
        return;

    AudioFileOperationDialogue dialogue (item);
    dialogue.rebuildRows();

    const auto& file = dialogue.sourceFile;

    // A rate of zero or less means that the file could not be read as audio, so there is nothing
    // to operate on.
    if (file.getFullPathName().isEmpty() || AudioFile (file).getInfo().sampleRate <= 0.0)
    {
        UIInteraction::showWarningBox (TRANS("Error"), TRANS("Couldn't parse this file correctly"));
        return;
    }

    auto* app = QuorvelleApp::getApp();
    auto* window = app != nullptr ? app->getWindowManager().getFrontWindow() : nullptr;
    auto* tab = window != nullptr ? window->getContent().getCurrentTab() : nullptr;
    auto* selectionManager = tab != nullptr ? tab->getSelectionManager() : nullptr;

    if (selectionManager == nullptr)
        return;

    // Released here before the dialogue opens and once more in renderAsChosen, since the item is
    // shown again in between and the file may have been taken up anew.
    AudioFileManager::getInstance()->releaseFile (AudioFile (file));

    {
        // The properties panel lets go of its rows (and whatever they read of the file),
        // then shows the item again while the dialogue is up.
        SelectionManager::SelectionSnapshot snapshot (selectionManager);
        selectionManager->deselectAll();
    }

    // Only okPressed ends the dialogue with 1, after the user has confirmed; closing it gives 0
    // and leaves the file alone.
    if (dialogue.runModal() == 1)
        dialogue.renderAsChosen (findProgressHost());
}

// Turns the selected indices back into the texts the job expects. Every field is filled whatever
// the operation, and an index outside its list, such as -1, gives an empty string.
AudioFileOperation::Options AudioFileOperationDialogue::getOptions() const
{
    AudioFileOperation::Options o;
    o.operation = getChosenOperation();
    o.method = selectedMethod;
    o.thresholdDb = thresholdDb;
    o.trimStart = trimStart;
    o.trimEnd = trimEnd;
    o.bitDepth = bitDepths[selectedBitDepth];
    o.sampleRate = sampleRates[selectedSampleRate];
    o.peakLevelDb = peakLevelDb;
    o.sourceFile = sourceFile;
    o.item = projectItem;
    return o;
}

// Runs the job with the current choices. Playback is stopped before the file is released, so that
// nothing playing keeps hold of a file about to be replaced. True only when the job finished
// without an error text; a cancelled run therefore gives false.
bool AudioFileOperationDialogue::renderAsChosen (juce::Component* host)
{
    CRASH_TRACER;

    for (auto* transport : TransportControl::getAllActiveTransports())
        transport->stop (false, true, true, false);

    AudioFileManager::getInstance()->releaseFile (AudioFile (sourceFile));

    AudioFileOperation::AudioOpTask task (getOptions());
    const bool finished = runTaskWithProgressBar (host, task);
    return finished && task.getError().isEmpty();
}

// Lays out the operation row and then only the rows that the chosen operation uses; "Reverse" has
// none of its own. The names are compared in translated form, because that is how operationNames
// holds them.
void AudioFileOperationDialogue::rebuildRows()
{
    auto& set = *internalSelectable->propertySet;
    set.clear();

    set.addChoiceProperty (PropertyID (operationRow), operationNames, TRANS("The type of operation to perform"), 0, 0, 8);

    const auto chosen = getChosenOperation();

    if (chosen == operationLabel (AudioFileOperation::makeMono))
    {
        set.addChoiceProperty (PropertyID (methodRow), channelMethods, {}, 0, 2, 8);
    }
    else if (chosen == operationLabel (AudioFileOperation::trimSilence))
    {
        // The range from -100 to -5 is the one setProperty clamps to, so the two must be changed
        // together; the same goes for the peak level's -60 to 0.
        set.addNumberProperty (PropertyID (thresholdRow), {}, 0, 2, 8, -100.0, -5.0, 0.1, 2.0f, 1.0, false);
        set.addToggleButtonProperty (PropertyID (trimStartRow), {}, 0, 0, 3, 4);
        set.addToggleButtonProperty (PropertyID (trimEndRow), {}, 0, 4, 3, 4);
    }
    else if (chosen == operationLabel (AudioFileOperation::changeSampleRate))
    {
        set.addChoiceProperty (PropertyID (sampleRateRow), sampleRates, {}, 0, 2, 8);
    }
    else if (chosen == operationLabel (AudioFileOperation::changeBitDepth))
    {
        set.addChoiceProperty (PropertyID (bitDepthRow), bitDepths, {}, 0, 2, 8);
    }
    else if (chosen == operationLabel (AudioFileOperation::normalise))
    {
        set.addNumberProperty (PropertyID (peakLevelRow), TRANS("The maximum level for the new file"), 0, 2, 8,
                               -60.0, 0.0, 0.1, 2.0f, 1.0, false);
    }

    rebuildContentFromRow();
    refreshDialogPropertyComps (getContentComponent());
}

// Takes a new value from a row. Choice rows send the chosen text, which is stored as its index in
// the matching list, or as -1 when the text is not in it.
void AudioFileOperationDialogue::setProperty (const juce::String& caption, const juce::var& value)
{
    const auto text = value.toString();

    if (isOperationRow (caption, operationRow))
    {
        const int index = operationNames.indexOf (text);

        // Choosing the same operation again must not clear and rebuild the rows.
        if (index == selectedOperation)
            return;

        // Stored before rebuildRows, which picks the rows by the chosen operation.
        selectedOperation = index;
        refreshDialogPropertyComps (getContentComponent());
        rebuildRows();
        return;
    }

    // Levels are clamped after parsing: a threshold of -120 becomes -100, and text without a
    // number reads as 0 and so becomes -5.
    if (isOperationRow (caption, methodRow))             selectedMethod = channelMethods.indexOf (text);
    else if (isOperationRow (caption, bitDepthRow))      selectedBitDepth = bitDepths.indexOf (text);
    else if (isOperationRow (caption, sampleRateRow))    selectedSampleRate = sampleRates.indexOf (text);
    else if (isOperationRow (caption, trimStartRow))     trimStart = (bool) value;
    else if (isOperationRow (caption, trimEndRow))       trimEnd = (bool) value;
    else if (isOperationRow (caption, thresholdRow))     thresholdDb = (float) juce::jlimit (-100.0, -5.0, text.getDoubleValue());
    else if (isOperationRow (caption, peakLevelRow))     { peakLevelDb = (float) juce::jlimit (-60.0, 0.0, text.getDoubleValue()); return; }
    else                                        return;

    refreshDialogPropertyComps (getContentComponent());
}

// The counterpart of setProperty: choice rows get the text at the stored index, toggles a bool and
// levels the number with its display text. An unknown caption gives an empty var.
juce::var AudioFileOperationDialogue::getProperty (const juce::String& caption)
{
    if (isOperationRow (caption, operationRow))      return getChosenOperation();
    if (isOperationRow (caption, methodRow))         return channelMethods[selectedMethod];
    if (isOperationRow (caption, bitDepthRow))       return bitDepths[selectedBitDepth];
    if (isOperationRow (caption, sampleRateRow))     return sampleRates[selectedSampleRate];
    if (isOperationRow (caption, trimStartRow))      return trimStart;
    if (isOperationRow (caption, trimEndRow))        return trimEnd;
    if (isOperationRow (caption, thresholdRow))      return levelWithText (thresholdDb);
    if (isOperationRow (caption, peakLevelRow))      return levelWithText (peakLevelDb);

    return {};
}

void AudioFileOperationDialogue::okPressed()
{
    const bool sure = UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, getChosenOperation(),
                                                      TRANS("This will permanently change the source file and can't be undone.")
                                                        + "\n\n"
                                                        + TRANS("Any edits using the file will be affected - are you sure you want to go ahead?"));
    // Declining leaves the dialogue open with its choices as they were.
    if (! sure)
        return;

    // The value 1 is what showForItem waits for before it renders, so the render starts only after
    // the modal loop has ended.
    exitModalState (1);
    setVisible (false);
}

void AudioFileOperationDialogue::closeButtonPressed()
{
    exitModalState (0);
    setVisible (false);
}
