// Finding the file of one project item again: the folder search with its matching by
// name, the file chooser by item type, and every way out that leaves the item as it was.

#include "../../../import/quorvelle_ImportTestSupport.h"

#include <ui/projects/import/MissingFileSearch.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include "../../../quorvelle_XTestSupport.h"

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Runs MissingFileSearch::searchForFile on one project item, with a scripted responder
    // standing in for the user. A test usually starts from an item whose file has been deleted,
    // queues the answers its path will need, makes the call, and then checks the boxes shown, the
    // chooser requests and the item's file. Answers wait in a separate queue for each kind of
    // question, so they must be pushed before the call that uses them. The responder's records
    // build up from one search to the next, so tests that count them after repeated searches clear
    // them first.
    class MissingFileSearchTest  : public ImportTest
    {
    protected:
        /** A wave item of the project whose file was written and then taken away. */
        ProjectItem::Ptr addLostWave (const juce::String& itemName, const juce::String& fileName)
        {
            const auto f = project->getProjectFolder().getChildFile (fileName);
            EXPECT_TRUE (writeWave (f, 1000).existsAsFile());
            auto item = project->createNewItem (f, "wave", itemName, {}, ProjectItem::recorded, true);
            // The deletion is what makes the item lost. Were the file still there, the search
            // would skip its first question and go straight to the chooser, leaving the queued
            // answer unused.
            EXPECT_TRUE (f.deleteFile());
            return item;
        }

        juce::File writeWave (const juce::File& f, int frames)
        {
            f.getParentDirectory().createDirectory();
            juce::WavAudioFormat wav;
            // A FileOutputStream opens an existing file at its end, so without this the new wave
            // would be written after the old data.
            f.deleteFile();
            // The writer takes over the stream, and completes the file when it is destroyed at the
            // end of this method, so callers get a finished mono 16-bit file of silence.
            std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), 44100.0, 1, 16, {}, 0));
            juce::AudioBuffer<float> b (1, frames);
            b.clear();
            w->writeFromAudioSampleBuffer (b, 0, frames);
            return f;
        }

        /** Answers the first question with "Search directory" and the chooser with the folder. */
        void searchIn (const juce::File& folder)
        {
            // The number picks the button: 1 is "Search directory", 2 is "Browse" and 0 is
            // "Cancel".
            responder.yesNoCancelAnswers.push_back (1);
            responder.fileAnswers.push_back ({ folder });
        }

        // Gives the file the item resolves to. Tests that need the exact text kept in the project
        // compare getFileText() instead.
        juce::File storedFile (ProjectItem& item)    { return item.getSourceFile(); }
    };
}

TEST_F (MissingFileSearchTest, SeveralMatchesByFileNameIgnoringCaseAreOfferedAndTheChosenOneIsUsed)
{
    auto item = addLostWave ("Loop", "Drum Loop.wav");
    const auto tree = outside.getChildFile ("Samples");
    const auto lower = writeWave (tree.getChildFile ("drum loop.WAV"), 100);
    // This name does not contain "Drum Loop.wav" as a whole, only its stem and the item's name, so
    // it shows that a match needs less than the full file name. It also lies one folder down,
    // which makes the walk go deeper.
    const auto numbered = writeWave (tree.getChildFile ("Deeper").getChildFile ("Drum Loop (2).wav"), 200);
    writeWave (tree.getChildFile ("Snare.wav"), 100);

    EXPECT_EQ (MissingFileSearch::getSearchedName (*item), "Drum Loop.wav");
    searchIn (tree);
    juce::StringArray offered;
    // The lambda runs inside searchForFile, so it may capture locals by reference. Its result
    // closes the dialog: 1 accepts the selection, 0 cancels.
    responder.dialogAnswers.push_back ([&] (juce::Component& c)
    {
        auto* choice = dynamic_cast<MissingFileSearch::FileChoiceComponent*> (&c);
        // An ASSERT macro returns without a value, which a lambda returning int does not allow,
        // hence EXPECT and the explicit return for null.
        EXPECT_NE (choice, nullptr);

        if (choice == nullptr)
            return 0;

        for (int i = 0; i < choice->getList().getNumItems(); ++i)
            offered.add (choice->getList().getItemText (i));

        EXPECT_EQ (choice->getList().getSelectedItemIndex(), 0);
        // The index is looked up while the names are still in the list's own order; sorting them
        // before this would select the wrong entry.
        choice->getList().setSelectedItemIndex (offered.indexOf ("Drum Loop (2).wav"));
        return 1;
    });

    MissingFileSearch::searchForFile (*item);

    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes[0].title, "Search for file");
    EXPECT_TRUE (responder.boxes[0].message.contains ("\"Drum Loop.wav\""));
    EXPECT_EQ (responder.boxes[0].buttons, juce::StringArray ({ "Search directory", "Browse", "Cancel" }));
    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].title, "Directory to search");
    EXPECT_EQ (responder.fileRequests[0].initialLocation, project->getProjectFolder());
    ASSERT_EQ (responder.tasks.size(), 1u);

    // The order in which the walk meets files is not part of the check. Ignoring case, the two
    // names first differ after "drum loop", where a space sorts before a full stop.
    offered.sort (true);
    EXPECT_EQ (offered, juce::StringArray ({ "Drum Loop (2).wav", "drum loop.WAV" }));
    EXPECT_EQ (storedFile (*item), numbered);
    // With the file found there is nothing left to search for, which shows as an empty name.
    EXPECT_EQ (MissingFileSearch::getSearchedName (*item), "");
    juce::ignoreUnused (lower);
}

TEST_F (MissingFileSearchTest, OneMatchIsUsedOnceTheUserAgreesAndTheItemsNameMatchesToo)
{
    // The file name "k_01.wav" is nowhere, but a file holding the item's name is.
    auto item = addLostWave ("Kick", "k_01.wav");
    const auto tree = outside.getChildFile ("Drums");
    const auto take = writeWave (tree.getChildFile ("Kick take 3.wav"), 100);
    writeWave (tree.getChildFile ("Snare.wav"), 100);

    // Declined first, then accepted.
    for (bool agree : { false, true })
    {
        SCOPED_TRACE (agree);
        responder.boxes.clear();
        searchIn (tree);
        // Refusing has to come first: it leaves the item lost, so the second round meets the same
        // questions. After an acceptance the file would exist and no search would be offered.
        responder.okCancelAnswers.push_back (agree);
        MissingFileSearch::searchForFile (*item);

        // The first box is the question how to search, the second asks for agreement to the single
        // match.
        ASSERT_EQ (responder.boxes.size(), 2u);
        EXPECT_EQ (responder.boxes[1].title, "Searching for missing files...");
        EXPECT_EQ (responder.boxes[1].message,
                   "Do you want to use the file \"" + take.getFullPathName() + "\" as the new source for this item?");
        EXPECT_EQ (storedFile (*item) == take, agree);
    }
}

TEST_F (MissingFileSearchTest, WhatTheUserCancelsOrCannotBeUsedLeavesTheItemAsItWas)
{
    auto item = addLostWave ("Loop", "Drum Loop.wav");
    const auto storedBefore = item->getFileText();
    const auto tree = outside.getChildFile ("Samples");
    writeWave (tree.getChildFile ("Snare.wav"), 100);
    tree.getChildFile ("Empty").createDirectory();

    // The name matches exactly but the content is text, so this file passes the search and is
    // turned down only when it is to be read as audio.
    const auto fake = tree.getChildFile ("Fake").getChildFile ("Drum Loop.wav");
    fake.getParentDirectory().createDirectory();
    ASSERT_TRUE (fake.replaceWithText ("not audio at all"));

    struct Case
    {
        const char* what;
        // Kept as a function so that answers are queued when the case's turn comes; queued all at
        // once, they could be used up by the wrong case.
        std::function<void()> answer;
        juce::String title, message;
    };

    // Empty title and message mean that no closing message is expected. The second case queues no
    // file, which the responder treats as a cancelled chooser.
    const Case cases[] = {
        { "the question cancelled", [&] { responder.yesNoCancelAnswers.push_back (0); }, {}, {} },
        { "the chooser cancelled",  [&] { responder.yesNoCancelAnswers.push_back (1); }, {}, {} },
        { "a folder that has gone", [&] { searchIn (outside.getChildFile ("gone")); },
          "Search for lost material", outside.getChildFile ("gone").getFullPathName() + " isn't a folder that can be searched." },
        { "nothing matches",        [&] { searchIn (tree.getChildFile ("Empty")); },
          "Search for lost material", "No matching files were found in " + tree.getChildFile ("Empty").getFullPathName() },
        { "the search stopped",     [&] { searchIn (tree); responder.cancelTasks = true; },
          "Search for lost material", "The search was stopped before it finished, so this item was left as it was." },
        { "a match that is not audio", [&] { searchIn (tree.getChildFile ("Fake")); responder.okCancelAnswers.push_back (true); },
          "Search for lost material", "The file " + fake.getFullPathName() + " can't be read as audio, so this item was left as it was." },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        responder.boxes.clear();
        // Reset before the answer runs, because the answer may set it. Left on, it would also stop
        // the search of the case that follows.
        responder.cancelTasks = false;
        c.answer();
        MissingFileSearch::searchForFile (*item);

        EXPECT_EQ (item->getFileText(), storedBefore);

        if (c.title.isNotEmpty())
        {
            ASSERT_FALSE (responder.boxes.empty());
            // The message is the last box, after the first question and, for the file that is not
            // audio, after the agreement to use it.
            EXPECT_EQ (responder.boxes.back().title, c.title);
            EXPECT_EQ (responder.boxes.back().message, c.message);
        }
        else
        {
            EXPECT_EQ (responder.boxes.size(), 1u);
        }
    }

    EXPECT_TRUE (fake.existsAsFile());
    // An answer left over would mean that a case ended before reaching the question it was meant
    // for.
    EXPECT_TRUE (responder.yesNoCancelAnswers.empty() && responder.fileAnswers.empty() && responder.okCancelAnswers.empty());
}

TEST_F (MissingFileSearchTest, ALinkBackUpTheTreeDoesNotMakeTheSearchGoRound)
{
    auto item = addLostWave ("Loop", "Drum Loop.wav");
    const auto tree = outside.getChildFile ("Samples");
    const auto wanted = writeWave (tree.getChildFile ("Deeper").getChildFile ("Drum Loop.wav"), 100);
    // The link Samples/Deeper/up points to Samples, so following it would lead to
    // Samples/Deeper/up/Deeper and so on without end.
    ASSERT_TRUE (tree.createSymbolicLink (tree.getChildFile ("Deeper").getChildFile ("up"), true));

    searchIn (tree);
    responder.okCancelAnswers.push_back (true);
    MissingFileSearch::searchForFile (*item);

    ASSERT_EQ (responder.boxes.size(), 2u);
    // This title belongs to the question for a single match. Had the wave been met again through
    // the link, there would be several matches and a list instead.
    EXPECT_EQ (responder.boxes[1].title, "Searching for missing files...");
    EXPECT_EQ (storedFile (*item), wanted);
}

TEST_F (MissingFileSearchTest, BrowsingOffersTheFilesOfTheItemsTypeAndUsesThePickedOne)
{
    auto wave = addLostWave ("Loop", "Drum Loop.wav");
    const auto midiFile = project->getProjectFolder().getChildFile ("tune.mid");
    // The content does not matter here; the file only has to exist, so that the item is not lost
    // and no question comes up.
    ASSERT_TRUE (midiFile.replaceWithText ("MThd"));
    auto midi = project->createNewItem (midiFile, "midi", "tune", {}, ProjectItem::recorded, true);
    auto edit = project->createNewEdit();
    ASSERT_TRUE (midi != nullptr && edit != nullptr);

    struct Case { ProjectItem* item; bool asked; const char* wildcard; bool preview; };
    const Case cases[] = {
        { wave.get(), true,  "*.wav;*.aiff;*.aif;*.ogg;*.mp3;*.flac;*.au;*.voc;*.caf;*.w64;*.rx2;*.rcy;*.rex", true },
        { midi.get(), false, "*.midi;*.mid", true },
        { edit.get(), false, "*.quorvelleedit;*.qvledit", false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.item->getName());
        responder.boxes.clear();
        responder.fileRequests.clear();

        if (c.asked)
            responder.yesNoCancelAnswers.push_back (2);

        // No file is queued, so each chooser counts as cancelled and the wave item is still lost
        // when the picked file is tried below.
        MissingFileSearch::searchForFile (*c.item);
        EXPECT_EQ (responder.boxes.size(), c.asked ? 1u : 0u);
        ASSERT_EQ (responder.fileRequests.size(), 1u);
        const auto& request = responder.fileRequests[0];
        EXPECT_EQ (request.title, "Select the new file that this clip should refer to");
        EXPECT_EQ (request.filePatterns, c.wildcard);
        EXPECT_EQ (request.preview != nullptr, c.preview);
        EXPECT_EQ (request.initialLocation, project->getProjectFolder());
    }

    // The picked file becomes the item's, stored inside the project relative to it.
    const auto picked = writeWave (project->getProjectFolder().getChildFile ("Audio").getChildFile ("Loop v2.wav"), 100);
    responder.yesNoCancelAnswers.push_back (2);
    responder.fileAnswers.push_back ({ picked });
    MissingFileSearch::searchForFile (*wave);
    EXPECT_EQ (storedFile (*wave), picked);
    EXPECT_EQ (wave->getFileText(), "Audio/Loop v2.wav");

    // An item whose file is there is not asked about: it goes to the chooser at once.
    responder.boxes.clear();
    responder.fileRequests.clear();
    MissingFileSearch::searchForFile (*wave);
    EXPECT_TRUE (responder.boxes.empty());
    EXPECT_EQ (responder.fileRequests.size(), 1u);
}

TEST_F (MissingFileSearchTest, AnItemOfAProjectThatIsNotOpenIsBrowsedForFromTheWorkingFolder)
{
    auto item = addLostWave ("Loop", "Drum Loop.wav");
    project->save();
    manager->removeProjectFromList (project->getProjectFile());

    // The file is still missing, yet the name is empty because the item's project is no longer
    // open. The search therefore asks nothing and opens the chooser.
    EXPECT_EQ (MissingFileSearch::getSearchedName (*item), "");
    EXPECT_EQ (MissingFileSearch::getStartDirectory (*item), juce::File::getCurrentWorkingDirectory());

    MissingFileSearch::searchForFile (*item);
    EXPECT_TRUE (responder.boxes.empty());
    ASSERT_EQ (responder.fileRequests.size(), 1u);
    EXPECT_EQ (responder.fileRequests[0].initialLocation, juce::File::getCurrentWorkingDirectory());
}

TEST_F (MissingFileSearchTest, AnItemWithoutANameIsOfferedEveryFileOfTheTree)
{
    auto item = addLostWave ("", "k_01.wav");
    ASSERT_EQ (item->getName(), "");
    const auto tree = outside.getChildFile ("Drums");
    writeWave (tree.getChildFile ("Kick.wav"), 100);
    writeWave (tree.getChildFile ("Snare.wav"), 100);
    // An empty item name is contained in every file name, and the walk does not filter by type, so
    // even a text file is offered.
    ASSERT_TRUE (tree.getChildFile ("notes.txt").replaceWithText ("a text file is a file too"));

    searchIn (tree);
    juce::StringArray offered;
    responder.dialogAnswers.push_back ([&] (juce::Component& c)
    {
        if (auto* choice = dynamic_cast<MissingFileSearch::FileChoiceComponent*> (&c))
            for (int i = 0; i < choice->getList().getNumItems(); ++i)
                offered.add (choice->getList().getItemText (i));

        return 0;   // cancelled
    });

    MissingFileSearch::searchForFile (*item);
    // Ignoring case puts "notes.txt" between the two waves; a case-sensitive sort would put it
    // last.
    offered.sort (true);
    EXPECT_EQ (offered, juce::StringArray ({ "Kick.wav", "notes.txt", "Snare.wav" }));
    EXPECT_EQ (item->getFileText(), "k_01.wav");
}

TEST_F (MissingFileSearchTest, TheChoiceOfSeveralFilesDrawsInTheSchemesColours)
{
    auto* instances = LookAndFeelInstances::getInstance();
    instances->createLookAndFeels();

    for (bool light : { false, true })
    {
        SCOPED_TRACE (light ? "Light" : "Default");
        instances->setLightColourScheme (light);
        // The new scheme's colours must be in place before the component is built and painted, as
        // the checks below compare with schemeColours.
        instances->refreshFontsAndColours();   // as the running application does for a new scheme
        MissingFileSearch::FileChoiceComponent choice ({ outside.getChildFile ("Drum Loop.wav"), outside.getChildFile ("drum loop.WAV") });
        choice.setBounds (0, 0, 520, 150);
        juce::Image image (juce::Image::RGB, 520, 150, true);
        {
            // The inner scope ends the Graphics, and with it the drawing, before pixels are read.
            juce::Graphics g (image);
            choice.paintEntireComponent (g, false);
        }

        saveScreenshot (image, juce::String ("missing file choice ") + (light ? "Light" : "Default"));

        // The box's background is the scheme's, and its message reads on it.
        EXPECT_EQ (image.getPixelAt (4, 140), schemeColours.containerBackground);
        // The message is found by position, so it has to stay the component's first child. More
        // than 40 pixels in its area must stand out from the background.
        const auto messageArea = choice.getChildComponent (0)->getBounds();
        EXPECT_GT (countPixelsUnlike (image, messageArea, schemeColours.containerBackground, 60), 40);
        EXPECT_EQ (choice.getList().getText(), "Drum Loop.wav");
    }

    // The look and feel is shared beyond this test, so the default scheme is put back. The loop
    // uses only EXPECT checks, so a failed one does not skip this.
    instances->setLightColourScheme (false);
    instances->refreshFontsAndColours();
}
