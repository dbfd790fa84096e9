#include "quorvelle_SuiteEffectScreenSupport.h"
#include "../../quorvelle_ScreenTestFilterEdits.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/plugins/FilterComponent.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestEdits.h>

#include <gtest/gtest.h>

using namespace quorvelle_engine;

namespace quorvelle_app_test
{

juce::File writeEditWithSuiteEffect (const juce::File& folder, juce::AudioProcessor& effect,
                                     const quorvelle::EffectInfo& info, int listWidth,
                                     juce::Rectangle<int>& tileInList,
                                     const std::function<void (Edit&, AudioTrack&)>& changeTrack)
{
    quorvelle::installEffectSuite (*FilterManager::getInstance());

    juce::MemoryBlock block;
    effect.getStateInformation (block);

    return writeEditWithFirstTrackFilter (folder, listWidth, tileInList, [&] (Edit& edit, AudioTrack& track)
    {
        auto state = VSTPlugin::create (quorvelle::createPluginDescription (info));
        state.setProperty (ModelIds::state, block.toBase64Encoding(), nullptr);
        ASSERT_NE (track.getFilterList()->insertFilter (state, 0), nullptr);

        if (changeTrack)
            changeTrack (edit, track);
    });
}

bool loadSavedSuiteEffect (const juce::File& editFile, const juce::String& nameFragment, juce::AudioProcessor& effect)
{
    std::function<const juce::XmlElement* (const juce::XmlElement&)> find = [&] (const juce::XmlElement& e) -> const juce::XmlElement*
    {
        if (e.hasTagName ("FILTER") && e.getStringAttribute ("name").contains (nameFragment) && e.hasAttribute ("state"))
            return &e;

        for (auto* child : e.getChildIterator())
            if (auto* found = find (*child))
                return found;

        return nullptr;
    };

    const auto xml = juce::parseXML (editFile);

    if (xml == nullptr)
        return false;

    auto* plugin = find (*xml);

    if (plugin == nullptr)
        return false;

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (plugin->getStringAttribute ("state")))
        return false;

    effect.setStateInformation (block.getData(), (int) block.getSize());
    return true;
}

double renderFirstEchoMs (juce::AudioProcessor& effect)
{
    const double rate = 44100.0;
    const int block = 512, total = (int) (rate * 6.0) / block * block;
    effect.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    int bestAt = -1;
    const int clickAt = 2 * block;

    for (int start = 0; start < total; start += block)
    {
        buffer.clear();

        if (start == clickAt)
            buffer.setSample (0, 0, 1.0f);

        effect.processBlock (buffer, midi);

        // Past the dry click itself.
        for (int i = 0; i < block; ++i)
            if (start + i > clickAt + 64 && bestAt < 0 && std::abs (buffer.getSample (0, i)) > 0.05f)
                bestAt = start + i - clickAt;
    }

    return bestAt < 0 ? -1.0 : bestAt * 1000.0 / rate;
}

ColourSchemeRuns suiteEffectWindowRuns (const juce::String& name)
{
    ColourSchemeRuns runs;
    runs.name = name;
    runs.warmUpRuns = 0;
    runs.screen = "1600x1000x24";
    runs.size = { 1600, 1000 };
    runs.pointer = { 900, 700 };
    return runs;
}

std::function<void (const AppHome&, const juce::File&)> giveSuiteEffectTheRunsScheme (const juce::String& effectName)
{
    return [effectName] (const AppHome& home, const juce::File&)
    {
        // The run's folder, which holds the home, is named after the run.
        const bool light = home.home.getParentDirectory().getFileName().contains ("LightScheme");
        const auto effectSettings = home.home.getChildFile (".config/Application Support/Quorvelle/" + effectName + "/" + effectName + ".settings");
        ASSERT_TRUE (effectSettings.getParentDirectory().createDirectory());
        ASSERT_TRUE (effectSettings.replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"colourScheme\" val=\"")
                                                     + (light ? "1" : "0") + "\"/>\n</PROPERTIES>\n"));
    };
}

int suiteEffectWindowListWidth()
{
    return suiteEffectWindowRuns ({}).size.x - 8 - zoomBarThickness;
}

juce::Rectangle<int> suiteEffectWindowTileOnScreen (juce::Rectangle<int> tileInList)
{
    return tileInList.translated (4, MainWindow::menuBarHeight + MainWindowContent::tabBarDepth + 39);
}

unsigned long openEditorWindowFromTile (const ColourSchemeRun& run, juce::Rectangle<int> tile, const juce::String& title,
                                        juce::Point<int> leastSize, juce::Rectangle<int>& area)
{
    auto& x = run.x();
    const auto mainWindow = run.app.window;
    const auto background = getSchemeColour (run.scheme, "background");

    if (! waitFor ([&] { return countPixelsUnlike (run.grab(), tile.reduced (12, 8), background, 12) > 0; }, run.settleTimeoutMs()))
    {
        ADD_FAILURE() << "the tile at " << tile.toString() << " was never drawn\n" << run.log();
        return 0;
    }

    const auto windowsBefore = x.listViewableWindows().size();

    if (! run.xdo ({ "mousemove", std::to_string (tile.getCentreX()), std::to_string (tile.getCentreY()), "click", "1" }))
    {
        ADD_FAILURE() << "xdotool did not click the tile";
        return 0;
    }

    if (! waitForMoreWindows (x, windowsBefore, 20000))
    {
        ADD_FAILURE() << "no editor window appeared";
        return 0;
    }

    unsigned long editorWindow = 0;

    for (auto& w : x.listViewableWindows())
        if (w.first != mainWindow && w.second.contains (title))
            editorWindow = w.first;

    if (editorWindow == 0)
    {
        ADD_FAILURE() << "no window titled " << title << ": " << describeWindows (x, mainWindow);
        return 0;
    }

    if (! waitFor ([&] { area = x.getScreenBounds (editorWindow); return area.getWidth() >= leastSize.x && area.getHeight() >= leastSize.y; }, 10000))
        ADD_FAILURE() << "the editor's window stayed at " << area.toString();

    return editorWindow;
}

::testing::AssertionResult closeEditorWindowAndSave (const ColourSchemeRun& run, unsigned long editorWindow,
                                                     juce::Point<int> emptyPlace, const std::function<bool()>& saved)
{
    auto& x = run.x();
    x.requestClose (editorWindow);

    if (! waitFor ([&]
        {
            for (auto& w : x.listViewableWindows())
                if (w.first == editorWindow)
                    return false;

            return true;
        }, 10000))
        return ::testing::AssertionFailure() << "the editor did not close";

    if (! run.xdo ({ "windowfocus", "--sync", std::to_string (run.app.window) })
         || ! run.xdo ({ "mousemove", std::to_string (emptyPlace.x), std::to_string (emptyPlace.y), "click", "1" }))
        return ::testing::AssertionFailure() << "xdotool could not reach the main window";

    if (! pressCtrlSUntil (run.displayName(), saved, 15000))
        return ::testing::AssertionFailure() << "the saved edit never held what was asked";

    return ::testing::AssertionSuccess();
}


quorvelle_test::InkMap inkOverBackground (const juce::Image& shot, juce::Rectangle<int> area)
{
    const auto part = shot.getClippedImage (area).createCopy();
    const auto ground = part.getPixelAt (1, 1);
    juce::Image mask (juce::Image::ARGB, part.getWidth(), part.getHeight(), true);

    for (int y = 0; y < part.getHeight(); ++y)
        for (int x = 0; x < part.getWidth(); ++x)
            if (colourDistance (part.getPixelAt (x, y), ground) > 60)
                mask.setPixelAt (x, y, juce::Colours::white);

    return quorvelle_test::InkMap (mask);
}
}
