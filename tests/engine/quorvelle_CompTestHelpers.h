#pragma once

// Shared set-up of the take and comp tests: a listed project whose items are generated
// take files, an edit in that project and wave clips on its first audio track.

#include "quorvelle_ProjectTestHelpers.h"
#include "model/clips/quorvelle_ClipStateTestHelpers.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_WaveAudioClip.h>
#include <quorvelle_engine/model/clips/quorvelle_CompManager.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_test
{
    constexpr double takeRate = 32768.0;

    /** A take's sample: distinct per take, channel and frame. Worked out in 64 bits: the
        product passes the range of an int for frames past 271,000.
    */
    inline float takeSample (int take, int channel, int frame)
    {
        const auto n = ((juce::int64) frame + 7777 * (juce::int64) take) * 7919 + (juce::int64) channel * 104729;
        return (float) (n % 100003 - 50001) / 65536.0f;
    }

    class TakesTest  : public ProjectTest
    {
    protected:
        void SetUp() override
        {
            ProjectTest::SetUp();

            // Deleted take files go to the user's trash, which a fresh home lacks.
            juce::File ("~/.local/share/Trash/files").createDirectory();

            project = createListedProject ("Takes");
            edit = quorvelle_engine::Edit::createNewEdit (quorvelle_engine::ProjectItemID (project->getProjectId(), 77));
        }

        void TearDown() override
        {
            edit.reset();
            project = nullptr;
            ProjectTest::TearDown();
        }

        /** A take file of the generated samples as a recorded item of the project. */
        quorvelle_engine::ProjectItem::Ptr addTakeItem (const juce::String& name, int take, int frames,
                                                        double rate = takeRate, int channels = 1, int bits = 32,
                                                        const juce::StringPairArray& metadata = {})
        {
            auto file = project->getProjectFolder().getChildFile (name + ".wav");
            juce::AudioBuffer<float> b (channels, frames);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    b.setSample (c, i, takeSample (take, c, i));

            file.deleteFile();
            file.getParentDirectory().createDirectory();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), rate,
                                                                             (unsigned int) channels, bits, metadata, 0));
            EXPECT_NE (w, nullptr);

            if (w != nullptr)
            {
                EXPECT_TRUE (w->writeFromAudioSampleBuffer (b, 0, frames));
            }

            w.reset();
            quorvelle_engine::AudioFileManager::getInstance()->releaseFile (quorvelle_engine::AudioFile (file));

            auto item = project->createNewItem (file, "wave", name, {}, quorvelle_engine::ProjectItem::recorded, false);
            EXPECT_NE (item, nullptr);
            return item;
        }

        quorvelle_engine::AudioTrack& firstTrack()
        {
            return *edit->getTracksOfType<quorvelle_engine::AudioTrack>().getFirst();
        }

        /** A wave clip on the track playing the first item, with every item as a take. */
        quorvelle_engine::WaveAudioClip* addClipWithTakes (const juce::Array<quorvelle_engine::ProjectItem::Ptr>& items,
                                                           double start = 0.0, double length = 4.0, double offset = 0.0,
                                                           quorvelle_engine::AudioTrack* track = nullptr)
        {
            using namespace quorvelle_engine;
            auto v = makeClipState ("wave", "clip", start, length, offset);
            v.setProperty (ModelIds::mediaId, edit->createNewItemID().toString(), nullptr);

            if (! items.isEmpty())
                v.setProperty (ModelIds::source, items.getFirst()->getID().toString(), nullptr);

            if (items.size() > 1)
            {
                juce::ValueTree takes (ModelIds::TAKES);

                for (auto& item : items)
                {
                    juce::ValueTree t (ModelIds::TAKE);
                    t.setProperty (ModelIds::mediaId, item->getID().toString(), nullptr);
                    takes.appendChild (t, nullptr);
                }

                v.appendChild (takes, nullptr);
            }

            auto& t = track != nullptr ? *track : firstTrack();
            t.state.appendChild (v, nullptr);

            for (auto* c : t.getClips())
                if (c->state == v)
                    return dynamic_cast<WaveAudioClip*> (c);

            ADD_FAILURE() << "no wave clip was made";
            return nullptr;
        }

        quorvelle_engine::Project::Ptr project;
        std::unique_ptr<quorvelle_engine::Edit> edit;
    };

    /** Sets a comp's sections: pairs of (take index, end time). */
    inline void setSections (juce::ValueTree comp, const std::vector<std::pair<int, double>>& sections)
    {
        using namespace quorvelle_engine;
        comp.removeAllChildren (nullptr);

        for (auto& s : sections)
        {
            juce::ValueTree v (ModelIds::COMPSECTION);
            v.setProperty (ModelIds::takeIndex, s.first, nullptr);
            v.setProperty (ModelIds::endTime, s.second, nullptr);
            comp.appendChild (v, nullptr);
        }
    }

    /** The (take, end) pairs of a comp's sections. */
    inline std::vector<std::pair<int, double>> getSections (const juce::ValueTree& comp)
    {
        std::vector<std::pair<int, double>> result;

        for (auto s : comp)
            result.emplace_back ((int) s.getProperty (ModelIds::takeIndex),
                                 (double) s.getProperty (ModelIds::endTime));

        return result;
    }
}
