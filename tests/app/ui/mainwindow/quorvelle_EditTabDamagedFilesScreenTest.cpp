// The real application on an X display of the test's own, started on kept damaged edits,
// in the Default and the Light scheme: on an edit whose master volume is a plug-in of
// another type ("midi", "4/0") it stays up, its master fader dragged with real X input
// (xdotool) moves the master volume, and the edit saved with ctrl+S holds the new level
// with the other plug-in's state after it; on an edit cut short it shows a warning box
// that names the file, the fault and the copy of the file kept beside it.

#include "../../quorvelle_XTestSupport.h"
#include "../../quorvelle_XGestures.h"
#include "../../quorvelle_ScreenTestEdits.h"
#include "../transport/quorvelle_TransportGeometry.h"

#include <ui/transport/MasterVolume.h>
#include <ui/transport/TransportComponent.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

#include <X11/keysym.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class EditTabDamagedFilesScreenTest  : public DefaultSchemeAppTest {};

    /** The edit item of a new listed project in a new folder of the folder, its file
        holding the bytes of the kept damaged edit of that name. The edit file.
    */
    juce::File writeDamagedProjectEdit (const juce::File& folder, const juce::String& faultName)
    {
        quorvelle_test::TestEditSetup setup;
        setup.numTracks = 1;
        const auto file = writeProjectEdit (folder.getChildFile (juce::Uuid().toString()), setup);
        const auto fault = quorvelle_test::getTestDataFile ("faults/" + faultName);
        EXPECT_TRUE (file.deleteFile() && fault.copyFileTo (file)) << file.getFullPathName();
        return file;
    }

    /** A component that offers a selection manager to the transport panel inside it. */
    struct DamagedFileSelectionHost  : public juce::Component,
                            public SelectionManager::ComponentWithSelectionManager
    {
        SelectionManager* getSelectionManager() override    { return &manager; }
        SelectionManager manager;
    };

    /** Where the transport panel's master volume box and the column of its fader lie in
        a main window of that size: measured on a panel of the application's size laid out
        in this process.
    */
    struct MasterFaderGeometry
    {
        explicit MasterFaderGeometry (juce::Point<int> windowSize)
        {
            const TransportGeometry transport (windowSize.x, windowSize.y);
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 1;
            auto edit = quorvelle_test::createTestEdit (setup);

            {
                DamagedFileSelectionHost host;
                host.setSize (transport.panel.getWidth(), transport.panel.getHeight());
                TransportComponent panel (edit->getViewState(), edit->getTransportControl(), host.manager, true);
                host.addAndMakeVisible (panel);
                panel.setBounds (host.getLocalBounds());

                auto& holder = *panel.masterVolume;
                auto& control = *holder.volumeControl;
                box = host.getLocalArea (&holder, holder.getLocalBounds()) + transport.panel.getPosition();
                fader = host.getLocalArea (&control, control.getFaderArea()) + transport.panel.getPosition();
            }
        }

        juce::Rectangle<int> box, fader;
    };

    /** The master volume's first FILTER and the FILTERs after it, as the saved file holds
        them: "type volume" for each.
    */
    juce::StringArray readMasterVolumeFilters (const juce::File& editFile, double& firstVolume)
    {
        juce::StringArray found;
        firstVolume = -1.0;

        if (auto xml = juce::parseXML (editFile))
            if (auto* master = xml->getChildByName ("MASTERVOLUME"))
                for (auto* f : master->getChildWithTagNameIterator ("FILTER"))
                {
                    if (found.isEmpty())
                        firstVolume = f->getDoubleAttribute ("volume", -1.0);

                    found.add (f->getStringAttribute ("type") + " " + f->getStringAttribute ("volume"));
                }

        return found;
    }

    /** The run's log lines of errors, but the expected ones: the clean start's own and the
        one that says the master volume was replaced.
    */
    juce::StringArray otherErrorLines (const ColourSchemeRun& run)
    {
        juce::StringArray lines;

        for (auto& line : getUnexpectedErrorLines (run.log()))
            if (! line.contains ("a new master volume takes its place"))
                lines.add (line);

        return lines;
    }

    /** The pixels of the area whose red stands out from their green and blue. */
    int countReddishPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        int n = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                n += c.getRed() > std::max (c.getGreen(), c.getBlue()) + 40 ? 1 : 0;
            }

        return n;
    }

    int countPixelsLike (const juce::Image& image, juce::Colour colour, int tolerance)
    {
        int n = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (coloursMatch (image.getPixelAt (x, y), colour, tolerance))
                    ++n;

        return n;
    }
}

TEST_F (EditTabDamagedFilesScreenTest, AnEditWhoseMasterVolumeIsAnotherPluginStaysUpAndItsMasterFaderDrags)
{
    if (const auto missing = findMissingScreenTestTools(); ! missing.empty())
        GTEST_SKIP() << missing;

    ColourSchemeRuns runs;
    const MasterFaderGeometry geometry (runs.size);

    JackScreenSession session;
    ASSERT_TRUE (session.start (temp.folder, runs.screen));

    struct Input { const char* file; const char* name; const char* foreignType; };
    const Input inputs[] = { { "master-volume-filter-midi.quorvelleedit", "master volume of type midi", "midi" },
                             { "master-volume-filter-4-0.quorvelleedit", "master volume of type 4-0", "4/0" } };

    for (auto& input : inputs)
    {
        SCOPED_TRACE (input.file);
        runs.name = input.name;
        runs.warmUpRuns = &input == inputs ? 1 : 0;

        forEachColourScheme (session, temp.folder, runs, [&] { return writeDamagedProjectEdit (temp.folder, input.file); },
                             [&] (ColourSchemeRun& run)
        {
            const auto container = getSchemeColour (run.scheme, "containerBackground");

            // It loads, and outlives the time after loading in which it used to die.
            ASSERT_TRUE (waitFor ([&] { return run.log().contains ("Loaded edit"); }, run.settleTimeoutMs())) << run.log();
            EXPECT_FALSE (run.app.child.waitForExit (4000)) << "the application ended: " << run.log();

            juce::Image shot;
            ASSERT_TRUE (waitFor ([&] { shot = run.grab(); return countPixelsUnlike (shot, geometry.fader, container, 40) > 20; },
                                  run.settleTimeoutMs()))
                << "no master fader drawn";

            if (run.warmUp)
                return;

            saveScreenshot (shot, run.name + " loaded");
            const auto before = shot.getClippedImage (geometry.box);

            // A real drag on the fader: the press opens the pop-up fader, which puts the
            // pointer on its value where it has to stand elsewhere (near the window's
            // bottom edge); from there, 60 pixels up raise the level by 60 / 232 of the
            // pop-up's travel.
            const auto start = geometry.fader.getCentre();
            std::vector<std::string> drag { "mousemove", std::to_string (start.x), std::to_string (start.y),
                                            "sleep", "0.3", "mousedown", "1", "sleep", "0.4" };

            for (int step = 0; step < 6; ++step)
                drag.insert (drag.end(), { "mousemove_relative", "--", "0", "-10", "sleep", "0.06" });

            drag.insert (drag.end(), { "mouseup", "1" });
            ASSERT_TRUE (run.xdo (drag));

            EXPECT_TRUE (waitFor ([&]
            {
                shot = run.grab();
                const auto after = shot.getClippedImage (geometry.box);
                return countPixelsUnlike (after, after.getBounds(), container, 40) != countPixelsUnlike (before, before.getBounds(), container, 40)
                        || meanPixelDifference (after, before, after.getBounds()) > 1.0;
            }, 5000)) << "the master volume box did not change";
            saveScreenshot (shot, run.name + " dragged");

            // Saved, the edit holds the raised master volume first and the other plug-in's
            // state, as it was, after it.
            double volume = -1.0;
            const juce::String foreign = juce::String (input.foreignType) + " 0.6376281380653381";

            EXPECT_TRUE (pressCtrlSUntil (run.displayName(), [&]
            {
                const auto filters = readMasterVolumeFilters (run.editFile, volume);
                return filters.size() == 2 && filters[0].startsWith ("volume ") && filters[1] == foreign;
            }, 15000)) << readMasterVolumeFilters (run.editFile, volume).joinIntoString (" | ") << "\n" << run.log();

            EXPECT_NEAR (volume, 0.6376281380653381 + 60.0 / 232.0, 0.05);
            EXPECT_FALSE (run.app.child.waitForExit (0)) << "the application ended: " << run.log();
            EXPECT_TRUE (otherErrorLines (run).isEmpty()) << run.log();
        });

        if (HasFatalFailure())
            return;
    }
}

TEST_F (EditTabDamagedFilesScreenTest, AnEditCutShortShowsABoxNamingTheFileTheFaultAndTheKeptCopy)
{
    const auto faultFile = quorvelle_test::getTestDataFile ("faults/unreadable-edit-opens-empty.quorvelleedit");
    ColourSchemeRuns runs;
    runs.name = "edit cut short";

    forEachColourScheme (temp.folder, runs, [&] { return writeDamagedProjectEdit (temp.folder, faultFile.getFileName()); },
                         [&] (ColourSchemeRun& run)
    {
        auto& x = run.x();
        unsigned long box = 0;
        ASSERT_TRUE (waitFor ([&] { return (box = x.findViewableWindow ("Couldn't open edit")) != 0; }, run.settleTimeoutMs()))
            << run.log();

        // The copy is kept beside the file before the box shows; the file is untouched.
        const auto kept = run.editFile.getSiblingFile (run.editFile.getFileNameWithoutExtension() + " (unreadable)"
                                                         + run.editFile.getFileExtension());
        EXPECT_TRUE (kept.hasIdenticalContentTo (faultFile)) << kept.getFullPathName();
        EXPECT_TRUE (run.editFile.hasIdenticalContentTo (faultFile));
        EXPECT_TRUE (run.log().contains ("Kept the unreadable edit file as: " + kept.getFullPathName())) << run.log();

        // A warning box in the scheme's colours: its warning sign in red at its left, its
        // text (the file, the fault and the kept copy: several lines) on the panel colour
        // beside the sign.
        const auto container = getSchemeColour (run.scheme, "containerBackground");
        const auto signAreaOf = [] (juce::Rectangle<int> box)  { return juce::Rectangle<int> (0, 0, 80, box.getHeight() - 50); };
        juce::Image shot;
        juce::Rectangle<int> area;

        // Drawn whole: laid out at its size, its warning sign on the screen, and two grabs
        // running the same. A window just shown holds what lay beneath it until its first
        // drawing, which a busy machine brings a few hundred milliseconds later: here the
        // edit's loading spinner, standing still under the box, so that two grabs of the
        // box not yet drawn are alike too. The box draws itself whole at once, its sign
        // with its text.
        EXPECT_TRUE (waitFor ([&]
        {
            const auto previous = shot;
            area = x.getScreenBounds (box);
            shot = x.grabScreen (area);
            return area.getWidth() > 300 && previous.isValid() && previous.getBounds() == shot.getBounds()
                    && meanPixelDifference (shot, previous, shot.getBounds()) == 0.0
                    && countReddishPixels (shot, signAreaOf (area)) > 1500;
        }, 10000)) << "no warning sign drawn in the box at " << area.toString();
        saveScreenshot (shot, run.name + " box");

        const juce::Rectangle<int> textArea (90, 0, area.getWidth() - 100, area.getHeight() - 50);
        EXPECT_GT (countPixelsLike (shot, container, 8), area.getWidth() * area.getHeight() / 2) << "not the scheme's panel colour";
        EXPECT_GT (countPixelsUnlike (shot, textArea, container, 60), 1500) << "too little text for the file, the fault and the kept copy";

        // Return dismisses it; the application goes on with the new edit in the file's tab.
        EXPECT_TRUE (sendKeyUntilWindowGone (x, box, XK_Return)) << "Return did not close the box";
        EXPECT_FALSE (run.app.child.waitForExit (0)) << run.log();
        EXPECT_TRUE (run.editFile.hasIdenticalContentTo (faultFile));
    });
}
