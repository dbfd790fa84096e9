#pragma once

// Helpers of the edit window's tests: an edit with tracks and clips, an edit window
// over it, a side panel that records what the window asks of it, a synthesized mouse
// event.

#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/edit/StripWindow.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_TestEdits.h>

namespace quorvelle_app_test
{
    /** A side panel that keeps what the window told it. */
    struct RecordingSidePanel  : public StripWindow::SidePanel
    {
        void showPane (int index) override          { lastIndex = index; ++numShowPane; }
        void setCollapsed (bool b) override         { collapsed = b; }
        bool isCollapsed() const override           { return collapsed; }
        Panel* getCurrentPane() const override      { return nullptr; }
        Panel* findPane (const juce::String&) const override  { return nullptr; }
        int getSidePanelIndex() const override      { return lastIndex; }

        int lastIndex = -1, numShowPane = 0;
        bool collapsed = false;
    };

    /** An edit of some tracks, each with a 4-second clip, and its edit window. */
    struct EditWindowFixture
    {
        explicit EditWindowFixture (int numTracks = 4)
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = numTracks;
            setup.clipFile = [] (int track)
            {
                return quorvelle_test::getGeneratedWaveFile (track % 4, { 44100.0, 16, 4.0 });
            };

            edit = quorvelle_test::createTestEdit (setup);
            window = std::make_unique<StripWindow> (*edit, edit->getViewState(), edit->getTransportControl(), nullptr);
        }

        ~EditWindowFixture()
        {
            window.reset();
            edit.reset();
        }

        quorvelle_engine::EditViewState& view()     { return edit->getViewState(); }

        /** Delivers the window's pending refresh now. */
        void flush()                                { window->treeWatcher->handleUpdateNowIfNeeded(); }

        std::unique_ptr<quorvelle_engine::Edit> edit;
        std::unique_ptr<StripWindow> window;
    };

    /** A mouse event at a point of the component, with the modifiers. */
    inline juce::MouseEvent makeMouseEvent (juce::Component& c, juce::Point<float> p, juce::ModifierKeys mods = {},
                                            int numClicks = 1, juce::Point<float> downPos = { -1.0f, -1.0f })
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, downPos.x < 0.0f ? p : downPos, now, numClicks, false);
    }
}
