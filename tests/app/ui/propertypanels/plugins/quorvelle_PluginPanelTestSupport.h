#pragma once

// What the plug-in panel tests share: an edit with audio tracks, plug-ins inserted into
// their lists, and the reads and writes of the panels' rows.

#include "../clips/quorvelle_ClipPanelTestSupport.h"

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>

namespace quorvelle_app_test
{
    class PluginPanelTest  : public ClipPanelTest
    {
    protected:
        /** A plug-in of the type inserted into the track's list (at the end by default). */
        template <typename Type = quorvelle_engine::AudioFilter>
        Type* insert (int trackIndex, const char* type, int index = -1)
        {
            juce::ValueTree v (ModelIds::FILTER);
            v.setProperty (ModelIds::type, type, nullptr);
            auto f = tracks[trackIndex]->getFilterList()->insertFilter (v, index);
            edit->getUndoManager().clearUndoHistory();
            auto* t = dynamic_cast<Type*> (f.get());
            EXPECT_NE (t, nullptr) << type;
            return t;
        }

        quorvelle_engine::AudioFilterList& listOf (int trackIndex)   { return *tracks[trackIndex]->getFilterList(); }

        /** The index in tracks of the audio track at a row of the edit (0 the top one);
            new tracks go in at the top.
        */
        int trackAtRow (int row) const
        {
            juce::Array<int> order;

            for (int i = 0; i < tracks.size(); ++i)
                order.add (i);

            std::sort (order.begin(), order.end(), [this] (int a, int b)
            {
                return tracks[a]->getIndexInEditTrackList() < tracks[b]->getIndexInEditTrackList();
            });

            return order[row];
        }

        void addTrack()
        {
            tracks.add (edit->insertNewAudioTrack ({}, nullptr));
            edit->getUndoManager().clearUndoHistory();
        }

        /** The text a value-with-text result shows (after the number, in quotes). */
        static juce::String shownText (const juce::var& v)    { return NumericValueText (v.toString()).displayText; }
        static double shownNumber (const juce::var& v)        { return NumericValueText (v.toString()).number; }

        /** Paints only the component itself (not its children) into an image of its size. */
        static juce::Image paintOwnPart (juce::Component& c)
        {
            juce::Image im (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
            juce::Graphics g (im);
            c.paint (g);
            return im;
        }

        UIPropertySet panelFor (const quorvelle_engine::SelectableList& s)   { return panelOf (s).createPropertySet (s); }
    };
}
