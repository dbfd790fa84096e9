// The real application on an X display of the test's own: a project whose recording was
// moved into another folder; the musician chooses the project and the recording with the
// mouse, presses "Find Missing File", lets it search the project's folder and accepts the
// file found. The saved project then names the moved file. In both colour schemes.

#include "../../../quorvelle_XTestSupport.h"
#include "../../edit/quorvelle_EditScreenWaits.h"

#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    bool writeSineWave (const juce::File& f, double seconds)
    {
        f.getParentDirectory().createDirectory();
        f.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (f), 44100.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> b (1, (int) (seconds * 44100.0));

        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (0, i, 0.5f * (float) std::sin (0.06 * i));

        return w != nullptr && w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
    }

    class FindMissingFileScreenTest  : public AppTest
    {
    protected:
        /** A project "Songs" of one recording, "Riff", whose file then moves from the
            project's folder into its "Moved" folder. The stored project list.
        */
        juce::String createProject (const juce::File& folder)
        {
            auto* manager = ProjectManager::getInstance();
            manager->loadList();

            // Each run lists only its own project.
            if (projectFile != juce::File())
                manager->removeProjectFromList (projectFile);

            auto project = quorvelle_test::createListedProject (*manager, folder, "Songs");
            const auto original = folder.getChildFile ("Riff.wav");
            EXPECT_TRUE (writeSineWave (original, 2.0));
            EXPECT_NE (project->createNewItem (original, "wave", "Riff", {}, ProjectItem::recorded, false), nullptr);
            auto edit = project->createNewEdit();
            EXPECT_NE (edit, nullptr);
            EXPECT_TRUE (edit != nullptr && (edit->getSourceFile().existsAsFile() || edit->getSourceFile().replaceWithText ("<EDIT/>")));
            EXPECT_TRUE (project->save());
            manager->saveList();
            projectFile = project->getProjectFile();
            EXPECT_TRUE (folder.getChildFile ("Moved").createDirectory().wasOk());
            EXPECT_TRUE (original.moveFileTo (folder.getChildFile ("Moved").getChildFile ("Riff.wav")));

            const auto list = GlobalFunctions::getProperty ("projectList").toString();
            project = nullptr;
            manager->loadList();
            return list;
        }

        /** The stored file of the named item in the project file as last saved. */
        juce::String savedFileOf (const juce::String& itemName)
        {
            Project p (projectFile);
            juce::Array<ProjectItemID> ids;
            p.getAllProjectItemIDs (ids);

            for (auto id : ids)
                if (auto item = p.getProjectItemForID (id); item != nullptr && item->getName() == itemName)
                    return item->getFileText();

            return {};
        }

        juce::String savedFileOfRiff()      { return savedFileOf ("Riff"); }

        /** A setting's value as the application stored it in its user settings file. */
        static juce::String storedUserSetting (const AppHome& home, const juce::String& name)
        {
            if (auto root = juce::parseXML (home.getUserSettingsFile()))
                for (auto* setting : root->getChildWithTagNameIterator ("SETTING"))
                    if (setting->getStringAttribute ("name") == name)
                        return setting->hasAttribute ("value") ? setting->getStringAttribute ("value")
                                                               : (setting->getFirstChildElement() != nullptr
                                                                    ? setting->getFirstChildElement()->getStringAttribute ("value")
                                                                    : juce::String());

            return "(not stored)";
        }

        static float firstSampleOf (const juce::File& f)
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (new juce::FileInputStream (f), true));

            if (r == nullptr)
                return -2.0f;

            juce::AudioBuffer<float> b (1, 1);
            r->read (&b, 0, 1, 0, true, false);
            return b.getSample (0, 0);
        }

        juce::File projectFile;
    };
}

TEST_F (FindMissingFileScreenTest, AMovedRecordingIsFoundAgainFromItsPanel)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    // Finding and editing files plays nothing: no audio device is needed.
    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, "1600x1000x24", JackScreenSession::Jack::down));
    auto& x = *session.x;
    const auto d = session.server.displayName;

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        const bool light = juce::String (scheme) != "Default";
        const auto schemeName = juce::String (scheme).removeCharacters (" ");
        const auto list = createProject (temp.folder.getChildFile ("Projects " + schemeName));
        ASSERT_EQ (savedFileOfRiff(), "Riff.wav");

        const AppHome home (temp.folder.getChildFile (schemeName));
        juce::StringPairArray properties;
        properties.set ("projectList", list);
        storeApplicationProperties (home.getPropertiesFile(), properties);

        if (light)
        {
            ASSERT_TRUE (storeLightSchemeSetting (home));
        }

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, {}, { 1280, 800 }));
        const auto origin = app.origin;
        const auto grab = [&] (juce::Rectangle<int> r) { return x.grabScreen (r + origin); };
        const auto click = [&] (juce::Point<int> p) { return clickAt (d, origin + p); };
        // Each picture is kept once the window holds still.
        const auto shot = [&] (const char* step)
        {
            juce::Image image;
            EXPECT_TRUE (app.waitUntilSteady (image)) << step;
            saveScreenshot (image, juce::String ("find missing ") + step + " " + scheme);
        };
        const auto container = getSchemeColour (scheme, "containerBackground");

        // The project's row in the tree, then the recording's row in the media list.
        const juce::Rectangle<int> projectRow (40, 88, 120, 16), assetRow (690, 128, 290, 18);
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (grab (projectRow), { 0, 0, 120, 16 }, container, 60) > 20; }, 30000))
            << home.getLogFile().loadFileAsString();
        shot ("start");
        ASSERT_TRUE (click (projectRow.getCentre()));
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (grab (assetRow), { 0, 0, 290, 18 }, container, 60) > 40; }, 10000))
            << "the media list did not show the recording";
        ASSERT_TRUE (click (assetRow.getCentre()));

        // The panel of an item whose file has gone offers to find it, in place of the
        // buttons that need the file.
        const juce::Rectangle<int> findButton (14, 744, 306, 20);
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (grab (findButton), { 0, 0, 306, 20 }, container, 60) > 200; }, 10000))
            << "no button for the lost file";
        const auto lostPanel = grab (findButton);
        shot ("item chosen");

        // "Search directory" is the question's first button, the chooser opens in the
        // project's folder (which holds the moved file), and the one file found is taken.
        ASSERT_TRUE (click (findButton.getCentre()));
        // Each window is pictured and answered with Return (its default button), typed once
        // the window has the keyboard.
        const auto answer = [&] (const char* title, const char* picture) -> ::testing::AssertionResult
        {
            unsigned long w = 0;

            if (! waitFor ([&] { w = x.findViewableWindow (title); return w != 0; }, 10000))
                return ::testing::AssertionFailure() << "no window \"" << title << "\" showed\n" << describeWindows (x, app.window);

            juce::Image image;

            if (auto steady = waitForSteadyPicture ([&] { return x.grabScreen (x.getScreenBounds (w)); }, image); ! steady)
                return steady << " (the window \"" << title << "\")";

            saveScreenshot (image, juce::String ("find missing ") + picture + " " + scheme);

            if (! waitForInputFocus (x, w, 10000))
                return ::testing::AssertionFailure() << "the window \"" << title << "\" never had the keyboard";

            if (! (runXdotool (d, { "key", "Return" }) && waitForWindowGone (x, w, 10000)))
                return ::testing::AssertionFailure() << "Return did not answer the window \"" << title << "\"";

            return ::testing::AssertionSuccess();
        };

        ASSERT_TRUE (answer ("Search for file", "question"));
        ASSERT_TRUE (answer ("Directory to search", "chooser"));
        ASSERT_TRUE (answer ("Searching for missing files...", "answer"));

        // The project saves itself shortly after; the panel now offers the file's buttons.
        EXPECT_TRUE (waitFor ([&] { return savedFileOfRiff() == "Moved/Riff.wav"; }, 15000)) << savedFileOfRiff();
        EXPECT_TRUE (waitFor ([&] { return countPixelsUnlike (grab (findButton), { 0, 0, 306, 20 }, lostPanel.getPixelAt (2, 2), 30) > 200; }, 10000))
            << "the panel still shows the lost file's button";
        shot ("found");

        // The found file is edited in place: "Edit Audio File", its "Basic editing
        // operations" item, then "Reverse" in the dialogue and "Render".
        const auto moved = projectFile.getSiblingFile ("Moved").getChildFile ("Riff.wav");
        const auto firstSampleBefore = firstSampleOf (moved);
        const juce::Point<int> editAudioFile (167, 728);

        // Clicks at a point on the screen and waits for the menu it opens; keys go only to
        // a menu that shows (sent before it, they would reach the window beneath), through
        // chooseInShownMenuWithKeys.
        unsigned long menu = 0;
        const auto openMenuAt = [&] (juce::Point<int> onScreen)
        {
            const auto before = x.listViewableWindows();
            return clickAt (d, onScreen) && (menu = waitForMenuWindow (x, before, 10000)) != 0;
        };
        const auto keysToMenu = [&] (const std::vector<std::string>& keys) { return chooseInShownMenuWithKeys (x, d, menu, keys); };

        ASSERT_TRUE (openMenuAt (origin + editAudioFile)) << "the audio file menu did not open";
        shot ("audio file menu");
        ASSERT_TRUE (keysToMenu ({ "Down", "Down", "Return" }));

        unsigned long dialogue = 0;
        ASSERT_TRUE (waitFor ([&] { dialogue = x.findViewableWindow ("Basic Audio File Operations"); return dialogue != 0; }, 10000));
        // The dialogue may still take its place and size once it shows: it is grabbed where
        // it is until it holds still there, and its area read after.
        juce::Image dialogueShot;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (x.getScreenBounds (dialogue)); }, dialogueShot))
            << "the operations dialogue";
        const auto dialogueArea = x.getScreenBounds (dialogue);
        saveScreenshot (dialogueShot, juce::String ("find missing operations ") + scheme);

        // The operation row's menu lists the operations of a mono WAV file; the fifth
        // is "Reverse", which takes every other row away.
        ASSERT_TRUE (openMenuAt ({ dialogueArea.getCentreX(), dialogueArea.getY() + 14 })) << "the operation menu did not open";
        saveScreenshot (x.grabScreen (dialogueArea.withHeight (dialogueArea.getHeight() + 200)), juce::String ("find missing operation menu ") + scheme);
        ASSERT_TRUE (keysToMenu ({ "Down", "Down", "Down", "Down", "Down", "Return" }));
        const juce::Rectangle<int> thresholdRow (dialogueArea.getX() + 10, dialogueArea.getY() + 54, 390, 20);
        const auto background = x.grabScreen (dialogueArea).getPixelAt (200, 150);
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (x.grabScreen (thresholdRow), { 0, 0, 390, 20 }, background, 20) < 20; }, 10000))
            << "the threshold row is still shown";
        saveScreenshot (x.grabScreen (dialogueArea), juce::String ("find missing reverse ") + scheme);

        // "Render", then the confirmation; the file is reversed in place.
        ASSERT_TRUE (clickAt (d, { dialogueArea.getRight() - 100, dialogueArea.getBottom() - 15 }));
        ASSERT_TRUE (answer ("Reverse", "confirm"));

        const float lastSample = 0.5f * (float) std::sin (0.06 * (2.0 * 44100.0 - 1.0));
        EXPECT_TRUE (waitFor ([&] { return std::abs (firstSampleOf (moved) - lastSample) < 1.0e-3f; }, 15000))
            << firstSampleOf (moved) << " " << firstSampleBefore << " " << home.getLogFile().loadFileAsString();
        EXPECT_FALSE (moved.getSiblingFile ("temp.wav").exists());
        shot ("reversed");

        // The menu's last item turns off minimising for external editors.
        ASSERT_TRUE (openMenuAt (origin + editAudioFile));
        ASSERT_TRUE (keysToMenu ({ "Up", "Return" })) << "the audio file menu stayed";
        shot ("minimise switched");

        // Its first item copies the file into a new item of the project, which is chosen.
        ASSERT_TRUE (openMenuAt (origin + editAudioFile));
        ASSERT_TRUE (keysToMenu ({ "Down", "Return" }));
        EXPECT_TRUE (waitFor ([&] { return savedFileOf ("Copy of Riff").isNotEmpty(); }, 15000));
        EXPECT_TRUE (projectFile.getSiblingFile (savedFileOf ("Copy of Riff")).existsAsFile()) << savedFileOf ("Copy of Riff");
        shot ("copied");

        // An edit's panel copies the edit the same way. The help bubble that the last
        // button left would take the click: the pointer is parked off the window until it
        // has gone.
        const juce::Point<int> editRow (440, 140), createCopy (646, 707);
        const auto copyButton = juce::Rectangle<int> (createCopy.x - 150, createCopy.y - 8, 300, 16);
        ASSERT_TRUE (parkPointerOffWindow (app, { 1400, 900 })) << "the pop-up help did not go";
        ASSERT_TRUE (click (editRow));
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (grab (copyButton), { 0, 0, 300, 16 }, container, 60) > 200; }, 10000))
            << "the edit's panel shows no copy button";
        shot ("edit chosen");
        ASSERT_TRUE (click (createCopy));
        EXPECT_TRUE (waitFor ([&] { return savedFileOf ("Copy of Songs Edit 1").isNotEmpty(); }, 15000));
        shot ("edit copied");

        EXPECT_TRUE (app.quit (15000));

        EXPECT_EQ (storedUserSetting (home, "minimiseOnExtEditor"), "0");
    }
}
