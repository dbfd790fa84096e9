#pragma once

// The fixture of the track item component tests: the track list fixture with clips on
// its lanes, synthesized mouse events, and the purge of the component manager at the end.

#include "../quorvelle_TrackListTestSupport.h"

#include <ui/edit/trackitems/TrackItemComponent.h>
#include <ui/edit/trackitems/StripComponent.h>
#include <ui/edit/trackitems/StripComponentButtons.h>
#include "../../widgets/quorvelle_FakeMousePointer.h"

#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>

namespace quorvelle_app_test
{
    /** A mouse event with the "dragged since mouse-down" flag set as asked. */
    inline juce::MouseEvent mouseEventMoved (juce::Component& c, juce::Point<float> p, juce::Point<float> downAt,
                                             bool moved, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        return { juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &c, &c, juce::Time::getCurrentTime(), downAt, juce::Time::getCurrentTime(), 1, moved };
    }

    class TrackItemTest  : public TrackListTest
    {
    protected:
        void TearDown() override
        {
            list.reset();
            purge();
            TrackListTest::TearDown();
            purge();
        }

        static void purge()
        {
            if (auto* m = TrackItemComponentManager::getInstanceWithoutCreating())
                m->timerCallback();
        }

        /** A new audio clip (no file) over the range on the track. */
        quorvelle_engine::Clip* addClip (quorvelle_engine::AudioTrack& t, double start, double end)
        {
            auto* c = quorvelle_engine::insertNewClip (t, { start, end }, quorvelle_engine::TrackItem::Type::wave, nullptr);
            EXPECT_NE (c, nullptr);
            return c;
        }

        /** Lays every lane out again (as the list does when clips move). */
        void layOut()
        {
            for (int i = 0; i < list->getNumRows(); ++i)
                list->getRow (i)->updateClipPositions (true);
        }

        TrackItemHolder& laneOf (quorvelle_engine::Track& t)    { return rowOf (t).getTrackItemHolder(); }

        /** The component that shows the item, if it is a child of the track's lane. */
        TrackItemComponent* componentIn (TrackItemHolder& lane, const quorvelle_engine::TrackItem* item)
        {
            for (auto* child : lane.getChildren())
                if (auto* c = dynamic_cast<TrackItemComponent*> (child))
                    if (c->getItemPointer() == item)
                        return c;

            return nullptr;
        }

        /** The x of a time in a lane, worked out as the lane's placement rule says:
            floor (x + 0.5) of the exact position.
        */
        static int expectedX (TrackItemHolder& lane, double t)
        {
            const double w = lane.getWidth(), s = lane.getStartTime(), L = lane.getEndTime() - lane.getStartTime();
            return (int) std::floor ((t - s) * w / L + 0.5);
        }
    };
}
