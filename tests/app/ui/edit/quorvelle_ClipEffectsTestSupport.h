#pragma once

// The fixture of the tests of the clip effects editor's rows: one track 160 pixels high in
// a list 1200 pixels wide, wave clips with effect chains shown over their strips, the
// strips laid out with their rows built, and the rendered chain read back.

#include "trackitems/quorvelle_TrackItemTestSupport.h"
#include "trackitems/quorvelle_AudioStripTestSupport.h"
#include "../../quorvelle_AppTestSupport.h"

#include <ui/edit/ClipEffectsEditor.h>
#include <ui/edit/trackitems/AudioStripBase.h>
#include <misc/UIInteraction.h>

#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_app_test
{
    /** The samples of channel 0 of a WAV file; none when it cannot be read. */
    inline std::vector<float> readWaveChannel0 (const juce::File& f)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));

        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&b, 0, b.getNumSamples(), 0, true, true);
        return { b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples() };
    }

    /** The peak of the samples from one time to another (seconds) at the strip tests' rate. */
    inline float peakBetween (const std::vector<float>& s, double from, double to)
    {
        float peak = 0.0f;

        for (auto i = (size_t) (from * audioStripTestRate); i < std::min (s.size(), (size_t) (to * audioStripTestRate)); ++i)
            peak = std::max (peak, std::abs (s[i]));

        return peak;
    }

    class ClipEffectsTest  : public TrackItemTest
    {
    protected:
        void SetUp() override
        {
            TrackItemTest::SetUp();
            UIInteraction::setResponder (&responder);
            makeEdit (1, 1200, 400);
            track = audioTracks().getFirst();
            track->height = 160.0;
        }

        void TearDown() override
        {
            juce::ModifierKeys::currentModifiers = {};
            UIInteraction::setResponder (nullptr);
            TrackItemTest::TearDown();
        }

        /** A wave clip "clip" of the file on the track, with a chain of effects of the types
            shown over its strip; a new transaction after it.
        */
        quorvelle_engine::WaveAudioClip& addWaveClipWithEffects (const juce::File& file, double start, double length,
                                                                 std::initializer_list<const char*> types)
        {
            auto v = newClipState ("wave", "clip", start, length);
            track->state.appendChild (v, nullptr);
            auto* clip = dynamic_cast<quorvelle_engine::WaveAudioClip*> (track->getClips().getLast());
            EXPECT_NE (clip, nullptr);
            clip->setSourceItemFile (file);

            juce::ValueTree effects (ModelIds::EFFECTS);

            for (auto* t : types)
            {
                juce::ValueTree effect (ModelIds::EFFECT);
                effect.setProperty (ModelIds::type, t, nullptr);
                effects.appendChild (effect, nullptr);
            }

            clip->state.appendChild (effects, nullptr);
            clip->state.setProperty (ModelIds::effectsVisible, true, nullptr);
            EXPECT_NE (clip->getClipEffects(), nullptr);
            newTransaction();
            return *clip;
        }

        /** The clip's strip laid out for a view of the edit from viewStart to viewEnd (0 to
            10 s: 120 pixels a second), once its effects editor has a row per effect of the
            clip (or the wait ran out); null when the clip has no strip.
        */
        AudioStripBase* stripWithEffectRows (quorvelle_engine::Clip& clip, double viewStart = 0.0, double viewEnd = 10.0)
        {
            edit->getViewState().setVisibleTimeRange (false, viewStart, viewEnd);
            list->resized();
            laneOf (*track).updateClipPositions (true);

            for (auto* c : laneOf (*track).getChildren())
                if (auto* s = dynamic_cast<AudioStripBase*> (c); s != nullptr && s->audioClip == &clip)
                {
                    s->changeToSelectable();
                    const int n = clip.state.getChildWithName (ModelIds::EFFECTS).getNumChildren();
                    quorvelle_test::pumpUntil ([&] { return s->clipEffectsEditor != nullptr && s->clipEffectsEditor->editors.size() == n; });

                    // Without an edit window around the lane the strip has no snapped range
                    // to give; hand the editor the strip's own span, as the window would.
                    if (s->clipEffectsEditor != nullptr)
                    {
                        juce::Range<double> r (s->leftEdgeTime - s->itemStart, s->rightEdgeTime - s->itemStart);
                        s->clipEffectsEditor->setDisplayTime (r);
                    }

                    return s;
                }

            return nullptr;
        }

        TestResponder responder;
        quorvelle_engine::AudioTrack* track = nullptr;
    };
}
