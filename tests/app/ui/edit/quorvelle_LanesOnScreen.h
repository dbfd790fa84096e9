#pragma once

// Where the clip lanes of an edit's audio tracks (or any part of its edit window) lie on
// the screen when the real application shows the edit in a main window at the screen's
// top left: measured on an edit window laid out in the test's own process, as the edit tab
// lays it out.

#include <ui/edit/StripWindow.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/TrackItemHolder.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

namespace quorvelle_app_test
{
    /** An edit window over the edit with its track list, put together in the test's own
        process as the edit tab does and given the size the edit tab gives it in a main
        window of that size at the screen's top left (the controls below it shown).
    */
    struct EditTabWindow
    {
        EditTabWindow (quorvelle_engine::Edit& edit, juce::Point<int> mainWindowSize)
            : window (edit, edit.getViewState(), edit.getTransportControl(), &selection)
        {
            const int tabTop = MainWindow::menuBarHeight + MainWindowContent::tabBarDepth;
            const int tabHeight = mainWindowSize.y - tabTop;
            const int controls = juce::jlimit (100, 250, juce::roundToInt (tabHeight * 0.25));

            auto holder = std::make_unique<TrackComponentHolder> (edit, edit.getViewState(), selection);
            list = holder.get();
            list->setEditWindow (&window);
            window.setTrackList (std::move (holder), [l = list] { return juce::Range<int> (l->getClipLeft(), l->getClipRight()); });
            window.setSize (mainWindowSize.x - 8, tabHeight - controls);
            list->resized();
            origin = { 4, tabTop };
        }

        /** Where the component (one inside the window) stands on the screen. */
        juce::Rectangle<int> onScreen (const juce::Component* c) const
        {
            return window.getLocalArea (c, c->getLocalBounds()) + origin;
        }

        quorvelle_engine::SelectionManager selection;
        StripWindow window;
        TrackComponentHolder* list = nullptr;
        juce::Point<int> origin;
    };

    struct LanesOnScreen
    {
        /** The lane of each audio track (in the edit's order) and the times at its edges.
            The edit is to be as it will be written: its view range and track heights set.
        */
        static LanesOnScreen measure (quorvelle_engine::Edit& edit, juce::Point<int> windowSize)
        {
            LanesOnScreen result;
            const EditTabWindow tab (edit, windowSize);

            for (auto* track : edit.getTracksOfType<quorvelle_engine::AudioTrack>())
            {
                auto* row = tab.list->getRowFor (track);

                if (row == nullptr)
                {
                    result.lanes.add ({});
                    result.times.add ({});
                    continue;
                }

                auto& lane = row->getTrackItemHolder();
                result.lanes.add (tab.onScreen (&lane));
                result.times.add ({ lane.xToTime (0.0), lane.xToTime ((double) lane.getWidth()) });
            }

            return result;
        }

        /** The point on the screen at the time, halfway down the track's lane. */
        juce::Point<int> at (int track, double time) const
        {
            const auto lane = lanes[track];
            const auto range = times[track];
            const double proportion = range.getLength() > 0.0 ? (time - range.getStart()) / range.getLength() : 0.0;
            return { lane.getX() + juce::roundToInt (proportion * lane.getWidth()), lane.getCentreY() };
        }

        juce::Array<juce::Rectangle<int>> lanes;
        juce::Array<juce::Range<double>> times;
    };
}
