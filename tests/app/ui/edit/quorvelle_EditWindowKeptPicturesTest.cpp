// The track rows of the edit window keep their pictures between paints: after a change
// that must show (a clip moved, recoloured, renamed or selected, a plug-in bypassed, the
// scheme changed) the window painted from the kept pictures is, pixel for pixel, the window of
// a like edit, changed alike, whose rows draw everything afresh.

#include "quorvelle_StripWindowTestSupport.h"

#include <ui/ColourScheme.h>
#include <ui/edit/TrackComponent.h>
#include <ui/edit/TrackComponentHolder.h>
#include <ui/edit/TrackItemHolder.h>
#include <ui/edit/trackitems/AudioStripBase.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_RecordingPeer.h>

#include <gtest/gtest.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    constexpr int windowWidth = 1200, windowHeight = 700;

    /** An anti-aliased edge drawn at another origin (a row at the top of its picture
        rather than down the window) can come out one level apart in a channel.
    */
    constexpr int edgeRounding = 1;

    bool samePicture (const juce::Image& a, const juce::Image& b)
    {
        return countDifferentPixels (a, b, edgeRounding) == 0;
    }

    /** An edit of six tracks with a clip each, and its edit window with its track list, in
        a window of its own.
    */
    struct ListWindow
    {
        ListWindow()
            : editHolder (makeEdit()),
              edit (*editHolder),
              window (edit, edit.getViewState(), edit.getTransportControl(), &selection)
        {
            edit.getViewState().setVisibleTimeRange (false, 0.0, 12.0);

            auto holder = std::make_unique<TrackComponentHolder> (edit, edit.getViewState(), selection);
            list = holder.get();
            list->setEditWindow (&window);
            window.setTrackList (std::move (holder), [l = list] { return juce::Range<int> (l->getClipLeft(), l->getClipRight()); });

            host.addAndMakeVisible (window);
            host.setSize (windowWidth, windowHeight);
            host.show();
            window.setBounds (host.getLocalBounds());
        }

        ~ListWindow()
        {
            selection.deselectAll();
            host.removeChildComponent (&window);
        }

        Clip& clipOfTrack (int index)
        {
            return *edit.getTracksOfType<AudioTrack>()[index]->getClips().getFirst();
        }

        static std::unique_ptr<Edit> makeEdit()
        {
            quorvelle_test::TestEditSetup setup;
            setup.numTracks = 6;
            setup.clipFile = [] (int track) { return quorvelle_test::getGeneratedWaveFile (track % 4, { 44100.0, 16, 4.0 }); };
            return quorvelle_test::createTestEdit (setup);
        }

        juce::Image paint()
        {
            juce::Image image (juce::Image::ARGB, windowWidth, windowHeight, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            window.paintEntireComponent (g, true);
            return image;
        }

        /** The audio strips in the window: all of them, or those whose waveform is loaded. */
        int countStrips (bool loadedOnly) const
        {
            int strips = 0;

            for (auto* row : list->getChildren())
                if (auto* track = dynamic_cast<TrackComponent*> (row))
                    for (auto* c : track->getTrackItemHolder().getChildren())
                        if (auto* strip = dynamic_cast<AudioStripBase*> (c); strip != nullptr && strip->isShowing())
                            if (! loadedOnly || (strip->thumbnail != nullptr && strip->thumbnail->isFullyLoaded()))
                                ++strips;

            return strips;
        }

        std::unique_ptr<Edit> editHolder;
        Edit& edit;
        SelectionManager selection;
        quorvelle_test::RecordingWindow host;
        StripWindow window;
        TrackComponentHolder* list = nullptr;
    };

    class EditWindowKeptPicturesTest  : public LookAndFeelTest
    {
    public:
        /** Both windows in the scheme, told of it as the application tells its windows. */
        void useScheme (bool light)
        {
            instances().setLightColourScheme (light);
            kept->host.sendLookAndFeelChange();
            drawn->host.sendLookAndFeelChange();
        }

        std::unique_ptr<ListWindow> kept, drawn;

    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            kept = std::make_unique<ListWindow>();
            drawn = std::make_unique<ListWindow>();
            settle();

            ASSERT_TRUE (quorvelle_test::pumpUntil ([this]
            {
                settle();
                return kept->countStrips (false) == 6 && kept->countStrips (true) == 6
                        && drawn->countStrips (true) == 6;
            }, 60000)) << kept->countStrips (false) << " strips, " << kept->countStrips (true) << " and "
                       << drawn->countStrips (true) << " loaded";

            settle();
        }

        void TearDown() override
        {
            kept.reset();
            drawn.reset();
            LookAndFeelTest::TearDown();
        }

        /** Delivers both windows' pending refreshes and the messages waiting. */
        void settle()
        {
            for (auto* w : { kept.get(), drawn.get() })
                if (w != nullptr)
                    w->window.treeWatcher->handleUpdateNowIfNeeded();

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        /** The picture of the window whose rows keep nothing, as its peer shows it: painted
            whole once, then again wherever a repaint was asked for since, each row drawing
            afresh.
        */
        juce::Image paintAfresh()
        {
            for (auto* row : drawn->list->getChildren())
                if (dynamic_cast<TrackComponent*> (row) != nullptr)
                    row->setCachedComponentImage (nullptr);

            auto& peer = *drawn->host.getRecordingPeer();

            if (shownAfresh.isNull())
            {
                shownAfresh = drawn->paint();
            }
            else if (! peer.areas.isEmpty())
            {
                juce::Graphics g (shownAfresh);
                g.reduceClipRegion (peer.areas);
                drawn->window.paintEntireComponent (g, true);
            }

            peer.areas.clear();
            return shownAfresh.createCopy();
        }

        juce::Image shownAfresh;

    };

    struct Change
    {
        const char* name;
        /** Changes one of the windows' edits, or the scheme of both. */
        std::function<void (EditWindowKeptPicturesTest&, ListWindow&)> apply;
        bool forBothWindows = true;
    };

    class EditWindowKeptPicturesCases  : public EditWindowKeptPicturesTest,
                                         public ::testing::WithParamInterface<Change> {};
}

// Painted again and again (from the kept pictures after the first time), in both schemes,
// the window is the window drawn afresh, once the waveforms the scheme change had drawn
// again are in.
TEST_F (EditWindowKeptPicturesTest, TheKeptPicturesPaintWhatTheRowsDraw)
{
    for (const bool lightScheme : { false, true })
    {
        SCOPED_TRACE (lightScheme ? "Light Scheme" : "Default");
        useScheme (lightScheme);

        juce::Image first, afresh;
        quorvelle_test::pumpUntil ([&]
        {
            settle();
            first = kept->paint();
            afresh = paintAfresh();
            return kept->countStrips (true) == 6 && drawn->countStrips (true) == 6 && samePicture (first, afresh);
        }, 5000);

        EXPECT_EQ (0, countDifferentPixels (first, afresh, edgeRounding));
        EXPECT_EQ (0, countDifferentPixels (kept->paint(), afresh, edgeRounding));
    }
}

// Each change shows in the window drawn afresh; the kept pictures follow it, through the
// repaints the change causes, and show it too.
TEST_P (EditWindowKeptPicturesCases, TheKeptPicturesFollowAChangeThatShows)
{
    // The two windows agree before the change, once what they read in the background
    // (the waveforms) has reached both.
    juce::Image before, start;
    quorvelle_test::pumpUntil ([&]
    {
        settle();
        before = kept->paint();
        start = paintAfresh();
        return samePicture (before, start);
    }, 5000);

    ASSERT_EQ (0, countDifferentPixels (before, start, edgeRounding));

    GetParam().apply (*this, *kept);

    if (GetParam().forBothWindows)
        GetParam().apply (*this, *drawn);

    juce::Image keptAfter, afresh;
    quorvelle_test::pumpUntil ([&]
    {
        settle();
        keptAfter = kept->paint();
        afresh = paintAfresh();
        return ! samePicture (before, afresh) && samePicture (keptAfter, afresh);
    }, 5000);

    EXPECT_GT (countDifferentPixels (before, afresh, edgeRounding), 0) << "the change does not show";
    EXPECT_EQ (0, countDifferentPixels (keptAfter, afresh, edgeRounding));
}

INSTANTIATE_TEST_SUITE_P (Changes, EditWindowKeptPicturesCases, ::testing::Values (
    Change { "ClipMoved", [] (auto&, ListWindow& w)
    {
        auto& c = w.clipOfTrack (1);
        c.setPosition (c.getStartTime() + 2.0, c.getLength(), c.getOffset());
    } },
    Change { "ClipRecoloured", [] (auto&, ListWindow& w)
    {
        // Shown through the window's repaint of itself.
        w.clipOfTrack (4).state.setProperty (ModelIds::colour, juce::Colours::seagreen.toString(), nullptr);
    } },
    Change { "ClipRenamed", [] (auto&, ListWindow& w) { w.clipOfTrack (2).setName ("Second verse"); } },
    Change { "ClipSelected", [] (auto&, ListWindow& w) { w.selection.select (&w.clipOfTrack (3), false); } },
    Change { "PluginBypassed", [] (auto&, ListWindow& w)
    {
        auto filters = w.edit.getTracksOfType<AudioTrack>()[0]->getFilterList()->getFilters();
        ASSERT_FALSE (filters.isEmpty());
        filters.getFirst()->setEnabled (false);
    } },
    Change { "SchemeChanged", [] (EditWindowKeptPicturesTest& t, ListWindow&) { t.useScheme (true); }, false }),
    [] (const auto& info) { return std::string (info.param.name); });
