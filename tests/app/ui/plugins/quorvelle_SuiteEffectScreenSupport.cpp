#include "quorvelle_SuiteEffectScreenSupport.h"
#include "../../quorvelle_ScreenTestEdits.h"

#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/plugins/FilterComponent.h>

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
                                     juce::Rectangle<int>& tileInList)
{
    quorvelle::installEffectSuite (*FilterManager::getInstance());
    quorvelle_test::TestEditSetup setup;
    setup.numTracks = 2;

    juce::MemoryBlock block;
    effect.getStateInformation (block);

    return writeProjectEdit (folder, setup, [&] (Edit& edit)
    {
        auto& view = edit.getViewState();
        view.viewLeft = 0.0;
        view.viewRight = 40.0;
        view.filtersVisible = true;
        setAudioTrackRowHeights (edit, 60.0);

        auto state = VSTPlugin::create (quorvelle::createPluginDescription (info));
        state.setProperty (ModelIds::state, block.toBase64Encoding(), nullptr);
        auto* track = edit.getTracksOfType<AudioTrack>()[0];
        ASSERT_NE (track->getFilterList()->insertFilter (state, 0), nullptr);

        tileInList = findFirstFilterTileInList (edit, *track, listWidth);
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

unsigned long openEditorWindowFromTile (XClient& x, const std::string& display, unsigned long mainWindow,
                                        juce::Rectangle<int> tile, const juce::String& title,
                                        juce::Point<int> leastSize, juce::Rectangle<int>& area)
{
    const auto windowsBefore = x.listViewableWindows().size();

    if (! runXdotool (display, { "mousemove", std::to_string (tile.getCentreX()), std::to_string (tile.getCentreY()), "click", "1" }))
    {
        ADD_FAILURE() << "xdotool did not click the tile";
        return 0;
    }

    if (! waitFor ([&] { return x.listViewableWindows().size() > windowsBefore; }, 20000))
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

::testing::AssertionResult closeEditorWindowAndSave (XClient& x, const std::string& display, unsigned long editorWindow,
                                                     unsigned long mainWindow, juce::Point<int> emptyPlace,
                                                     const std::function<bool()>& saved)
{
    x.requestClose (editorWindow);

    if (! waitFor ([&]
        {
            for (auto& w : x.listViewableWindows())
                if (w.first == editorWindow)
                    return false;

            return true;
        }, 10000))
        return ::testing::AssertionFailure() << "the editor did not close";

    if (! runXdotool (display, { "windowfocus", "--sync", std::to_string (mainWindow) })
         || ! runXdotool (display, { "mousemove", std::to_string (emptyPlace.x), std::to_string (emptyPlace.y), "click", "1" }))
        return ::testing::AssertionFailure() << "xdotool could not reach the main window";

    int presses = 0;

    if (! waitFor ([&]
        {
            if (presses++ % 40 == 0)
                runXdotool (display, { "key", "ctrl+s" });

            return saved();
        }, 15000))
        return ::testing::AssertionFailure() << "the saved edit never held what was asked";

    return ::testing::AssertionSuccess();
}

}
