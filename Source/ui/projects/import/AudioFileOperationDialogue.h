// The "Basic Audio File Operations" dialogue of a wave item: the destructive operation and
// its options, then "Render" runs it on the item's file as a job with progress and cancel.
#pragma once

#include "AudioFileOperation.h"
#include "../../widgets/StandardDialogueBox.h"

/** The operation to apply to the audio file of one project item, with its options. The
    rows write the fields below through setProperty; "Render" asks for confirmation and
    closes the dialogue with result 1, Cancel with 0.
*/
class AudioFileOperationDialogue  : public OkCancelDialogBox
{
public:
    explicit AudioFileOperationDialogue (quorvelle_engine::ProjectItem::Ptr);
    ~AudioFileOperationDialogue() override;

    /** Opens the dialogue for a wave item and, once "Render" is confirmed, stops every
        transport, releases the file from the reader cache and runs the operation with a
        progress bar over the front main window. A file that does not read as audio gets
        "Couldn't parse this file correctly" and no dialogue. Without a front main window
        whose shown tab has a selection manager nothing happens. Message thread.
    */
    static void showForItem (quorvelle_engine::ProjectItem::Ptr);

    /** Runs the chosen operation with a progress bar over the host (null: none); true
        when it ran to its end without an error.
    */
    bool renderAsChosen (juce::Component* host);

    /** The options the job reads, as the rows have set them. */
    AudioFileOperation::Options getOptions() const;

    /** Empties the rows and adds those of the chosen operation. */
    void rebuildRows();

    void setProperty (const juce::String& caption, const juce::var& value) override;
    juce::var getProperty (const juce::String& caption) override;
    void okPressed() override;
    void closeButtonPressed() override;

    const quorvelle_engine::ProjectItem::Ptr projectItem;
    const juce::File sourceFile;

    juce::StringArray operationNames;
    int selectedOperation = 0;
    juce::StringArray channelMethods;
    int selectedMethod = 0;
    float thresholdDb = -90.0f;
    bool trimStart = true, trimEnd = true;
    juce::StringArray bitDepths;
    int selectedBitDepth = 0;
    juce::StringArray sampleRates;
    int selectedSampleRate = 0;
    float peakLevelDb = 0.0f;

private:
    juce::String getChosenOperation() const     { return operationNames[selectedOperation]; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioFileOperationDialogue)
};
