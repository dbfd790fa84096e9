// A fixture for the tag and add-to-library dialogs: the three libraries loaded and
// emptied, loop folders of the test's own, the look-and-feels in the "Default" scheme,
// and helpers that find a dialog's rows and tag buttons.
#pragma once

#include "quorvelle_LibraryTestSupport.h"

#include <projects/LibraryManager.h>
#include <projects/LoopScan.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/MiscComponents.h>
#include <ui/properties/StringPropertyComp.h>
#include <ui/widgets/StandardDialogueBox.h>

#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_app_test
{

//==============================================================================
// Finding and working a dialog's rows and tag buttons.

/** The dialog's content: its rows, help strip and buttons. */
inline DialogueContentPane& dialogPane (juce::DialogWindow& dialog)
{
    return *dynamic_cast<DialogueContentPane*> (dialog.getContentComponent());
}

/** The row with that label text, or null. */
inline PropertyComp* dialogRow (juce::DialogWindow& dialog, const juce::String& label)
{
    auto& panel = dialogPane (dialog).propertyPanel;

    for (auto* c : panel.getChildren())
        if (auto* r = dynamic_cast<PropertyComp*> (c); r != nullptr && r->propertyID.text == label)
            return r;

    return nullptr;
}

/** Types the text into a text row's field and presses Return. */
inline void typeIntoDialogRow (juce::DialogWindow& dialog, const juce::String& label, const juce::String& text)
{
    auto* r = dynamic_cast<StringPropertyComp*> (dialogRow (dialog, label));
    ASSERT_NE (r, nullptr) << label;
    auto* editor = r->getEditor();
    ASSERT_NE (editor, nullptr);
    editor->setText (text, true);
    editor->textEditorReturnKeyPressed (*editor);
}

inline TagSelectorButton* findTagButton (TagComponent<TagManager>& tags, const juce::String& tag)
{
    for (auto* b : tags.content->buttons)
        if (b->getName() == tag)
            return b;

    return nullptr;
}

/** The names of the buttons shown, in order. */
inline juce::StringArray shownTagButtons (TagComponent<TagManager>& tags)
{
    juce::StringArray names;

    for (auto* b : tags.content->buttons)
        names.add (b->getName());

    return names;
}

/** A click on a tag button with those modifier keys held. */
inline void clickTagButton (TagComponent<TagManager>& tags, const juce::String& tag, int modifiers = 0)
{
    auto* b = findTagButton (tags, tag);
    ASSERT_NE (b, nullptr) << tag;
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (modifiers);
    tags.content->buttonClicked (b);
    juce::ModifierKeys::currentModifiers = {};
}

/** Presses one of the dialog's buttons ("Cancel" 0, "OK" 1). */
inline void pressDialogButton (juce::DialogWindow& dialog, int index)
{
    dynamic_cast<StandardDialogueBox&> (dialog).dialogButtonPressed (index);
}


//==============================================================================
class LibraryDialogTest  : public LibraryTest
{
protected:
    void SetUp() override
    {
        LibraryTest::SetUp();
        auto& lf = *LookAndFeelInstances::getInstance();

        if (lf.lookAndFeel == nullptr)
            lf.createLookAndFeels();

        lf.setLightColourScheme (false);
        lf.refreshFontsAndColours();

        ASSERT_TRUE (openLibrariesWithoutTags());

        numPlugins = manager().pluginLibrary->state.getNumChildren();

        loopFolder = temp.folder.getChildFile ("loops");
        userLoopFolder = temp.folder.getChildFile ("user loops");
        loopFolder.createDirectory();
        GlobalFunctions::setProperty ("loopPaths", loopFolder.getFullPathName());
        GlobalFunctions::setProperty ("userLoopPaths", userLoopFolder.getFullPathName());
    }

    void TearDown() override
    {
        // A scan a test started ends before the next test's libraries exist.
        EXPECT_TRUE (waitUntilNoLoopScan());

        // The plug-in library outlives the test: the items a test added go.
        auto& plugins = manager().pluginLibrary->state;

        while (plugins.getNumChildren() > numPlugins)
            plugins.removeChild (plugins.getNumChildren() - 1, nullptr);

        LibraryTest::TearDown();
    }

    static bool isLoopScanQueued()
    {
        auto& pool = quorvelle_engine::BackgroundJobManager::getInstance()->getThreadPool();

        for (int i = 0; i < pool.getNumJobs(); ++i)
            if (dynamic_cast<LoopScanJob*> (pool.getJob (i)) != nullptr)
                return true;

        return false;
    }

    static bool waitUntilNoLoopScan()
    {
        return quorvelle_test::pumpUntil ([] { return ! isLoopScanQueued(); }, 20000);
    }

    /** A mono 16-bit WAV file whose sample n holds (n % 1000) / 32768, with that metadata. */
    static juce::File writeWave (const juce::File& file, int numSamples, const juce::StringPairArray& metadata = {})
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(),
                                                                               44100.0, 1, 16, metadata, 0));
        juce::AudioBuffer<float> samples (1, numSamples);

        for (int i = 0; i < numSamples; ++i)
            samples.setSample (0, i, (float) (i % 1000) / 32768.0f);

        writer->writeFromAudioSampleBuffer (samples, 0, numSamples);
        return file;
    }

    juce::File loopFolder, userLoopFolder;
    int numPlugins = 0;
};

} // namespace quorvelle_app_test
