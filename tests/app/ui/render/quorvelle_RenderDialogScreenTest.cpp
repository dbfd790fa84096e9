// The real application under Xvfb, on an edit of 16 tracks of a known tone: the Export
// button's menu opens the Render dialog, a click on its format row chooses FLAC, whose
// preview stays out of the edit's folder, "Render" saves the file (read back by ffprobe and
// checked for length, channels and level), and the dialog opened again over that file,
// with a render at play speed cancelled midway, leaves the folder and the file byte for
// byte as they were; "Render" over an older file asks first, and replaces it only on the
// answer that says so; in both schemes.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../edit/trackitems/quorvelle_AudioStripTestSupport.h"
#include "quorvelle_RenderReadBack.h"
#include "quorvelle_RenderDialogDriver.h"

#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/transport/CommandListComponent.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_TestEdits.h>

#include <map>

using namespace quorvelle_app_test;

namespace
{
    constexpr int numTracks = 16;
    constexpr double renderToneSeconds = 12.0;
    constexpr float tonePeak = 0.05f;

    class RenderDialogScreenTest  : public AppTest
    {
    protected:
        /** A project "Songs" with an edit of 16 tracks, each playing its own copy of a
            mono 441 Hz sine from 0 s, the copies being items of the project.
        */
        juce::File createEdit()
        {
            const NewProjectEdit written (temp.folder);
            const auto project = written.project;

            std::vector<quorvelle_engine::ProjectItem::Ptr> tones;

            for (int i = 0; i < numTracks; ++i)
            {
                const auto f = writeSine (project->getProjectFolder().getChildFile ("tone" + juce::String (i) + ".wav"),
                                          { tonePeak }, renderToneSeconds);
                tones.push_back (project->createNewItem (f, "wave", "tone" + juce::String (i), {}, 0, false));
                EXPECT_NE (tones.back(), nullptr);
            }

            quorvelle_test::TestEditSetup setup;
            setup.numTracks = numTracks;
            setup.clipFile = [project] (int i) { return project->getProjectFolder().getChildFile ("tone" + juce::String (i) + ".wav"); };
            auto edit = written.createEdit (setup);

            // The clips name their files by project item, which the edit file keeps.
            auto tracks = edit->getTracksOfType<quorvelle_engine::AudioTrack>();

            for (int i = 0; i < numTracks; ++i)
                if (auto* clip = tracks[i]->getClips().getFirst())
                    clip->state.setProperty (ModelIds::source, tones[(size_t) i]->getID().toString(), nullptr);

            return written.write (std::move (edit));
        }
    };
}

TEST_F (RenderDialogScreenTest, TheExportMenuRendersTheEditToFlacAndTheDialogCancelledOverItLeavesTheFileAsItWas)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    const auto editFile = createEdit();
    const auto flac = editFile.getSiblingFile (editFile.getFileNameWithoutExtension() + ".flac");

    const std::string screen = "1600x1000x24";
    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, screen));
    auto& x = *session.x;
    const auto d = session.server.displayName;

    for (auto* scheme : { "Default", "Light Scheme" })
    {
        SCOPED_TRACE (scheme);
        flac.deleteFile();
        const AppHome home (temp.folder.getChildFile (juce::String (scheme).removeCharacters (" ")));
        ASSERT_TRUE (prepareJackHome (home, juce::String (scheme) != "Default", editFile));

        ApplicationOnScreen app (session);
        ASSERT_TRUE (app.start (home, { editFile.getFullPathName().toStdString() }, { 1280, 800 }));
        const auto screenArea = x.getScreenBounds (app.window);

        const auto exportButton = findExportButton (screenArea);
        const auto container = getSchemeColour (scheme, "containerBackground");
        ASSERT_TRUE (waitFor ([&] { return countPixelsUnlike (x.grabScreen (exportButton), exportButton.withZeroOrigin(), container, 40) > 30; }, 30000))
            << home.getLogFile().loadFileAsString();

        const auto openRenderDialog = [&] { return quorvelle_app_test::openRenderDialog (x, d, exportButton); };
        const auto cell = [] (juce::Rectangle<int> dialog, int column, int row) { return renderDialogCell (dialog, column, row); };
        const auto click = [&] (juce::Point<int> p) { clickAt (d, p); };

        // 1. FLAC: the format row's menu, third choice; the live preview renders it.
        auto dialog = openRenderDialog();
        ASSERT_NE (dialog, 0u) << home.getLogFile().loadFileAsString();
        auto area = waitForRenderDialogArea (x, dialog, screen);
        ASSERT_FALSE (area.isEmpty()) << "the dialog did not come to the middle of the screen: " << x.getScreenBounds (dialog).toString();
        EXPECT_EQ (area.getHeight(), 11 * 24 + 58);

        // A loaded machine can be slow to pop the menu up: the choice is tried again
        // until the file appears.
        const bool written = chooseFlac (x, d, area, home, flac, juce::String ("render dialog ") + scheme);

        ASSERT_TRUE (written) << home.getLogFile().loadFileAsString();
        juce::Thread::sleep (1000);
        saveScreenshot (x.grabScreen (area), juce::String ("render dialog flac ") + scheme);
        EXPECT_FALSE (flac.exists()) << "the preview went beside the edit";

        // The format row now names FLAC: its text differs from the WAV picture's.
        const auto formatRow = juce::Rectangle<int> (6, 4 + 24, 8 * 30, 24) + area.getPosition();
        EXPECT_GT (countPixelsUnlike (x.grabScreen (formatRow), formatRow.withZeroOrigin(), container, 60), 30);

        // "Render" keeps the file and closes the dialog.
        click (renderDialogRenderButton (area));
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindow ("Render") == 0; }, 20000));
        ASSERT_TRUE (flac.existsAsFile());

        const auto probe = probeStream (flac);
        EXPECT_TRUE (probe.contains ("codec_name=flac")) << probe;
        EXPECT_TRUE (probe.contains ("channels=2")) << probe;
        EXPECT_NEAR (probe.fromFirstOccurrenceOf ("duration=", false, false).getDoubleValue(), renderToneSeconds, 0.05) << probe;

        // Sixteen tones of 0.05 through centred pans (-3 dB), on both channels.
        const auto rendered = readRenderedAudio (flac);
        const float expected = tonePeak * numTracks * juce::Decibels::decibelsToGain (-3.0f);
        EXPECT_EQ (rendered.channels, 2);
        EXPECT_NEAR (rendered.seconds, renderToneSeconds, 0.05);
        EXPECT_NEAR (rendered.peaks[0], expected, 0.03f);
        EXPECT_NEAR (rendered.peaks[1], expected, 0.03f);

        // 2. The dialog opened again over the kept file: neither its preview nor a render
        // at play speed, cancelled midway, touches the folder, the kept file byte for byte.
        const auto folder = flac.getParentDirectory();
        const auto contentsOfFolder = [&folder]
        {
            std::map<juce::String, juce::MemoryBlock> files;

            for (auto& f : folder.findChildFiles (juce::File::findFiles, false))
                f.loadFileAsData (files[f.getFileName()]);

            return files;
        };
        const auto namesIn = [] (const std::map<juce::String, juce::MemoryBlock>& files)
        {
            juce::StringArray names;

            for (auto& entry : files)
                names.add (entry.first + " (" + juce::String ((int) entry.second.getSize()) + ")");

            return names.joinIntoString (", ");
        };

        const auto before = contentsOfFolder();
        ASSERT_EQ (before.count (flac.getFileName()), 1u);
        dialog = openRenderDialog();
        ASSERT_NE (dialog, 0u);
        area = waitForRenderDialogArea (x, dialog, screen);
        ASSERT_FALSE (area.isEmpty()) << "the dialog did not come to the middle of the screen: " << x.getScreenBounds (dialog).toString();
        // The preview the dialog starts with is quick: once it has ended the dialog holds
        // still. The render at play speed waits a second (a spinner in the middle of the
        // progress bar's place), then fills the bar from its left end as it goes: it is
        // cancelled once the bar has begun to fill, well before the edit's length has played.
        juce::Image beforeRender;
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (area); }, beforeRender, 10000)) << "the dialog's preview";
        EXPECT_TRUE (contentsOfFolder() == before) << "after the preview: " << namesIn (contentsOfFolder());
        click (cell (area, 6, 5));    // "Render at 1x Play-Speed"
        juce::Image rendering;
        const juce::Rectangle<int> progressBarStart (10, area.getHeight() - 100, area.getWidth() / 4, 44);
        ASSERT_TRUE (waitFor ([&] { rendering = x.grabScreen (area); return countPixelsChanged (beforeRender, rendering, progressBarStart) > 100; }, 10000))
            << "the render at play speed showed no progress";
        saveScreenshot (rendering, juce::String ("render dialog rendering ") + scheme);

        click (renderDialogCancelButton (area));
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindow ("Render") == 0; }, 20000));
        EXPECT_TRUE (contentsOfFolder() == before) << "after Cancel: " << namesIn (contentsOfFolder());
        EXPECT_EQ (findRenderPreview (home, flac.getFileName(), 0), juce::File()) << "a preview was left behind";

        saveScreenshot (x.grabScreen (screenArea), juce::String ("render dialog closed ") + scheme);

        // 3. "Render" over an older file asks first, in a box of its own over the dialog:
        // its Cancel (Escape) leaves the file and the dialog, its Replace (Return) saves
        // the render over the file.
        ASSERT_TRUE (flac.replaceWithText ("an older export"));
        dialog = openRenderDialog();
        ASSERT_NE (dialog, 0u);
        area = waitForRenderDialogArea (x, dialog, screen);
        ASSERT_FALSE (area.isEmpty()) << "the dialog did not come to the middle of the screen: " << x.getScreenBounds (dialog).toString();
        // The dialog keeps the last one's play speed: the preview is quicker without it.
        ASSERT_TRUE (waitForSteadyPicture ([&] { return x.grabScreen (area); }, beforeRender, 10000)) << "the dialog";
        click (cell (area, 6, 5));    // "Render at 1x Play-Speed" off
        ASSERT_TRUE (waitFor ([&] { return findRenderPreview (home, flac.getFileName(), 10000) != juce::File(); }, 15000))
            << "no preview";

        const auto askAndAnswer = [&] (const char* key)
        {
            click (renderDialogRenderButton (area));
            std::vector<unsigned long> windows;
            const bool asked = waitFor ([&] { return (windows = x.findViewableWindows ("Render")).size() == 2; }, 10000);

            if (asked)
            {
                juce::Image question;
                const auto questionWindow = windows[0] == dialog ? windows[1] : windows[0];
                waitForSteadyPicture ([&] { return x.grabScreen (x.getScreenBounds (questionWindow)); }, question, 5000);
                saveScreenshot (question, juce::String ("render dialog question ") + scheme);
                runXdotool (d, { "key", key });
            }

            return asked;
        };

        ASSERT_TRUE (askAndAnswer ("Escape")) << "no question before the file was replaced";
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindows ("Render").size() == 1; }, 10000)) << "the question stayed";
        EXPECT_EQ (flac.loadFileAsString(), "an older export");
        EXPECT_NE (x.findViewableWindow ("Render"), 0u) << "the dialog closed";

        ASSERT_TRUE (askAndAnswer ("Return")) << "no question before the file was replaced";
        ASSERT_TRUE (waitFor ([&] { return x.findViewableWindow ("Render") == 0; }, 20000));
        EXPECT_TRUE (probeStream (flac).contains ("codec_name=flac")) << flac.getSize();

        // The Save button's menu saves the edit (its first item), so that closing asks
        // nothing: the edit file is written again.
        const auto saveButton = findCommandListButton (screenArea, 0, 2);
        const auto savedBefore = editFile.getLastModificationTime();
        bool saved = false;

        for (int attempt = 0; attempt < 3 && ! saved; ++attempt)
            saved = chooseFromMenuWithKeys (x, d, saveButton.getCentre(), { "Down", "Return" });

        ASSERT_TRUE (saved) << "the Save menu did not show";
        EXPECT_TRUE (waitFor ([&] { return editFile.getLastModificationTime() != savedBefore; }, 10000));

        EXPECT_TRUE (app.quit (15000)) << "\n" << home.getLogFile().loadFileAsString().getLastCharacters (3000);
    }
}
