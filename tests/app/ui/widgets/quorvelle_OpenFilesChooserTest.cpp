// The chooser of several files to open, without a window: what Open gives for files
// picked in its list and for what is typed into its "file:" box, and when Open is enabled.

#include "../../quorvelle_AppTestSupport.h"

#include <ui/widgets/OpenFilesChooser.h>

using namespace quorvelle_app_test;

namespace
{
    class OpenFilesChooserTest  : public AppTest
    {
    protected:
        void SetUp() override
        {
            AppTest::SetUp();
            folder = temp.folder.getChildFile ("Takes");
            ASSERT_TRUE (folder.getChildFile ("Sub").createDirectory());

            for (auto name : { "A.wav", "B.wav", "Sub/C.wav", "notes.txt" })
                ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("x"));
        }

        /** A chooser in the folder for wave files, its list read. */
        std::unique_ptr<OpenFilesChooser> makeChooser()
        {
            auto chooser = std::make_unique<OpenFilesChooser> ("Import", folder, "*.wav", true);
            auto* list = dynamic_cast<juce::ListBox*> (chooser->getBrowser().getDisplayComponent());
            EXPECT_NE (list, nullptr);

            // The folder, "Sub", and the two wave files; the text file is left out.
            EXPECT_TRUE (quorvelle_test::pumpUntil ([&] { return list != nullptr && list->getModel() != nullptr && list->getModel()->getNumRows() == 3; }, 5000));
            return chooser;
        }

        void type (OpenFilesChooser& chooser, const juce::String& text)
        {
            auto* box = chooser.getFileBox();
            ASSERT_NE (box, nullptr);
            box->setText (text, true);

            // The box tells the browser of the change by a posted message.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }

        juce::File folder;
    };
}

TEST_F (OpenFilesChooserTest, TheFileBoxTakesTypingAndOpenFollowsWhatItNames)
{
    auto chooser = makeChooser();
    ASSERT_NE (chooser->getFileBox(), nullptr);
    EXPECT_FALSE (chooser->getFileBox()->isReadOnly());
    EXPECT_FALSE (chooser->getOpenButton().isEnabled()) << "Open with an empty box";

    struct Case { const char* typed; juce::String chosen; };
    const Case cases[] {
        { "A.wav",                    folder.getChildFile ("A.wav").getFullPathName() },
        { "Sub/C.wav",                folder.getChildFile ("Sub/C.wav").getFullPathName() },
        { "  B.wav ",                 folder.getChildFile ("B.wav").getFullPathName() },
        { "notes.txt",                folder.getChildFile ("notes.txt").getFullPathName() },   // typed: not held to the patterns
        { "Missing.wav",              {} },
        { "Sub",                      {} },                                                      // a folder opens nothing
        { "",                         {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        type (*chooser, c.typed);
        const auto chosen = chooser->getChosenFiles();
        EXPECT_EQ (chosen.size(), c.chosen.isEmpty() ? 0 : 1);
        EXPECT_EQ (chosen.getFirst().getFullPathName(), c.chosen);
        EXPECT_EQ (chooser->getOpenButton().isEnabled(), c.chosen.isNotEmpty());
    }

    // An absolute path stands for itself, whatever folder is shown.
    type (*chooser, folder.getChildFile ("Sub/C.wav").getFullPathName());
    EXPECT_EQ (chooser->getChosenFiles(), juce::Array<juce::File> { folder.getChildFile ("Sub/C.wav") });
}

TEST_F (OpenFilesChooserTest, FilesPickedInTheListAreChosenUntilTheBoxIsTypedInto)
{
    auto chooser = makeChooser();
    auto* list = dynamic_cast<juce::ListBox*> (chooser->getBrowser().getDisplayComponent());
    ASSERT_NE (list, nullptr);

    // Rows: "Sub", "A.wav", "B.wav". Picking both wave files (and the folder) chooses the two files.
    list->updateContent();
    list->selectRangeOfRows (0, 2);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return chooser->getChosenFiles().size() == 2; }, 2000))
        << chooser->getFileBox()->getText();
    EXPECT_EQ (chooser->getChosenFiles(), (juce::Array<juce::File> { folder.getChildFile ("A.wav"), folder.getChildFile ("B.wav") }));
    EXPECT_TRUE (chooser->getOpenButton().isEnabled());

    // A name typed over the picked ones: that file alone.
    type (*chooser, "B.wav");
    EXPECT_EQ (chooser->getChosenFiles(), juce::Array<juce::File> { folder.getChildFile ("B.wav") });
}
