#pragma once

// Media items of a project and the clip set the track area builds when they are dropped
// on it: what the questions of a non-silent paste are asked about.

#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/project/quorvelle_Project.h>

#include <gtest/gtest.h>

namespace quorvelle_test
{
    /** A one-second silent mono WAV file in the project's folder, as a "wave" item; with a
        broadcast-wave time stamp at that sample when it is not negative.
    */
    inline quorvelle_engine::ProjectItemID addDroppedWave (quorvelle_engine::Project& project, const juce::String& name,
                                                           juce::int64 timeReferenceSamples = -1)
    {
        auto file = project.getProjectFolder().getChildFile (name + ".wav");
        file.getParentDirectory().createDirectory();
        juce::StringPairArray metadata;

        if (timeReferenceSamples >= 0)
            metadata = juce::WavAudioFormat::createBWAVMetadata ("drop", "test", {}, juce::Time::getCurrentTime(),
                                                                 timeReferenceSamples, {});

        juce::AudioBuffer<float> b (1, 44100);
        b.clear();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0,
                                                                         1, 16, metadata, 0));
        EXPECT_NE (w, nullptr);

        if (w == nullptr)
            return {};

        EXPECT_TRUE (w->writeFromAudioSampleBuffer (b, 0, b.getNumSamples()));
        w.reset();
        quorvelle_engine::AudioFileManager::getInstance()->releaseFile (quorvelle_engine::AudioFile (file));

        auto item = project.createNewItem (file, "wave", name, {}, quorvelle_engine::ProjectItem::imported, false);
        EXPECT_NE (item, nullptr);
        return item != nullptr ? item->getID() : quorvelle_engine::ProjectItemID();
    }

    /** A MIDI file of one note over four beats, at the tempo and time signature, as a
        "midi" item of the project.
    */
    inline quorvelle_engine::ProjectItemID addDroppedMidi (quorvelle_engine::Project& project, const juce::String& name,
                                                           double bpm, int numerator, int denominator)
    {
        juce::MidiMessageSequence seq;
        seq.addEvent (juce::MidiMessage::tempoMetaEvent ((int) (60000000.0 / bpm)), 0);
        seq.addEvent (juce::MidiMessage::timeSignatureMetaEvent (numerator, denominator), 0);
        seq.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        seq.addEvent (juce::MidiMessage::noteOff (1, 60), 4 * 960);
        seq.updateMatchedPairs();

        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        midi.addTrack (seq);

        auto file = project.getProjectFolder().getChildFile (name + ".mid");
        file.getParentDirectory().createDirectory();
        file.deleteFile();

        {
            juce::FileOutputStream out (file);
            EXPECT_TRUE (midi.writeTo (out));
        }

        auto item = project.createNewItem (file, "midi", name, {}, quorvelle_engine::ProjectItem::imported, false);
        EXPECT_NE (item, nullptr);
        return item != nullptr ? item->getID() : quorvelle_engine::ProjectItemID();
    }

    /** The set the track area builds for dropped files: no times, only the source, the
        type and the length of the one-second files.
    */
    inline std::unique_ptr<juce::XmlElement> droppedClipSet (const juce::Array<quorvelle_engine::ProjectItemID>& sources,
                                                             const char* type)
    {
        auto set = std::make_unique<juce::XmlElement> ("CLIPSET");

        for (auto& s : sources)
        {
            auto* e = set->createNewChildElement ("CLIP");
            e->setAttribute ("type", type);
            e->setAttribute ("source", s.toString());
            e->setAttribute ("length", 1.0);
        }

        return set;
    }
}
