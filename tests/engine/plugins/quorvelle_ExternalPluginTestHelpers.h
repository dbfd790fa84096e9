#pragma once

// Shared set-up of the external plug-in tests: the plug-ins the tests build and the ones
// the system installs, scanning them into the known list, edits with one of them on a
// track, and rendering those edits.

#include "../quorvelle_AudioClipTestHelpers.h"
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <tests/support/quorvelle_TestEdits.h>

namespace quorvelle_test
{
    /** A bundle's folder from the path of its module: <bundle>/Contents/<arch>/<name>.so */
    inline juce::File bundleOfModule (const char* modulePath)
    {
        return juce::File (juce::String (modulePath)).getParentDirectory().getParentDirectory().getParentDirectory();
    }

    inline juce::File testGainBundle()      { return bundleOfModule (QUORVELLE_TEST_GAIN_VST3_MODULE); }
    inline juce::File testEditorBundle()    { return bundleOfModule (QUORVELLE_TEST_EDITOR_VST3_MODULE); }
    inline juce::File crashOnLoadBundle()   { return bundleOfModule (QUORVELLE_CRASH_ON_LOAD_MODULE); }
    inline juce::File hangOnLoadBundle()    { return bundleOfModule (QUORVELLE_HANG_ON_LOAD_MODULE); }

    /** The LV2 definition bundles that the framework's LV2 host wrote in the folder or
        below it (it keeps them in the temporary folder while it exists).
    */
    inline juce::Array<juce::File> lv2BundlesIn (const juce::File& folder)
    {
        return folder.findChildFiles (juce::File::findDirectories, true, "*.lv2");
    }

    /** The names of what the folder holds: for a failure's message. */
    inline juce::String namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());

        return names.joinIntoString (", ");
    }

    constexpr const char* x42BalanceURI = "http://gareus.org/oss/lv2/balance";
    constexpr const char* lspCompressorURI = "http://lsp-plug.in/plugins/lv2/compressor_stereo";
    constexpr const char* lspSamplerURI = "http://lsp-plug.in/plugins/lv2/sampler_stereo";   // an instrument

    inline quorvelle_engine::FilterManager& filterManager()
    {
        auto* m = quorvelle_engine::FilterManager::getInstance();
        m->initialise();
        return *m;
    }

    inline juce::AudioPluginFormat* findFormat (const juce::String& name)
    {
        for (auto* f : filterManager().pluginFormatManager.getFormats())
            if (f->getName() == name)
                return f;

        return nullptr;
    }

    /** Scans one file in this process and adds what it holds to the known list; the
        first description found, or an empty one.
    */
    inline juce::PluginDescription scanIntoKnownList (const juce::String& formatName, const juce::String& file)
    {
        juce::OwnedArray<juce::PluginDescription> found;

        if (auto* format = findFormat (formatName))
            format->findAllTypesForFile (found, file);

        for (auto* d : found)
            filterManager().knownPluginList.addType (*d);

        return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
    }

    /** The external plug-in on the first audio track of an edit, or null. */
    inline quorvelle_engine::VSTPlugin* findExternalPlugin (quorvelle_engine::Edit& edit)
    {
        for (auto* t : edit.getTracksOfType<quorvelle_engine::AudioTrack>())
            if (auto* list = t->getFilterList())
                for (auto* f : list->getFilters())
                    if (auto* v = dynamic_cast<quorvelle_engine::VSTPlugin*> (f))
                        return v;

        return nullptr;
    }

    /** Renders the edit's tracks to a float WAV file and reads it back. */
    inline juce::AudioBuffer<float> renderEdit (quorvelle_engine::Edit& edit, const juce::File& dest, double seconds,
                                                double rate = 44100.0)
    {
        using namespace quorvelle_engine;
        Renderer::Parameters p (edit);
        p.audioFormat = AudioFileFormatManager::getInstance()->formatWav.get();
        p.destFile = dest;
        p.bitDepth = 32;
        p.blockSize = 512;
        p.sampleRate = rate;
        p.time = { 0.0, seconds };

        juce::Array<Track*> all;
        edit.findAllTracks (all, true);

        for (int i = 0; i < all.size(); ++i)
            p.tracksToRender.setBit (i);

        bool completed = false;
        juce::String error;
        Renderer::render ("Render", p, &error, &completed);
        EXPECT_TRUE (completed) << error;

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (new juce::FileInputStream (dest), true));

        if (r == nullptr)
            return {};

        juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
        r->read (&b, 0, (int) r->lengthInSamples, 0, true, true);
        return b;
    }

    /** A stereo WAV file of a constant-level sine (0.25 on both sides, 441 Hz). */
    inline juce::File writeSineFile (const juce::File& file, double seconds, double rate = 44100.0, float level = 0.25f)
    {
        const int frames = (int) (seconds * rate);
        juce::AudioBuffer<float> b (2, frames);

        for (int i = 0; i < frames; ++i)
        {
            const float v = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / rate);
            b.setSample (0, i, v);
            b.setSample (1, i, v);
        }

        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));
        w->writeFromAudioSampleBuffer (b, 0, frames);
        return file;
    }

    /** An edit of one track playing the file, with the plug-in of the state on it. */
    inline std::unique_ptr<quorvelle_engine::Edit> createEditWithPlugin (const juce::File& clipFile, const juce::ValueTree& filterState)
    {
        TestEditSetup setup;
        setup.clipFile = [clipFile] (int) { return clipFile; };
        setup.addFilters = [filterState] (int, quorvelle_engine::AudioFilterList& list) { list.insertFilter (filterState, -1); };
        return createTestEdit (setup);
    }

    /** The first external plug-in's FILTER state in a saved edit file, as it was written. */
    inline juce::ValueTree readSavedFilterState (const juce::File& editFile)
    {
        auto xml = juce::parseXML (editFile);

        if (xml == nullptr)
            return {};

        std::function<juce::XmlElement* (juce::XmlElement&)> find = [&] (juce::XmlElement& e) -> juce::XmlElement*
        {
            if (e.hasTagName ("FILTER") && e.getStringAttribute ("type") == "vst")
                return &e;

            for (auto* child : e.getChildIterator())
                if (auto* found = find (*child))
                    return found;

            return nullptr;
        };

        if (auto* filter = find (*xml))
            return juce::ValueTree::fromXml (*filter);

        return {};
    }

    /** The plug-in's automatable parameter of that name, or null. */
    inline quorvelle_engine::AutomatableParameter* findParameter (quorvelle_engine::AudioFilter& plugin, const juce::String& name)
    {
        for (auto* param : plugin.getAutomatableParameters())
            if (param->getParameterName() == name)
                return param;

        return nullptr;
    }

    /** The peak of a channel over a range of frames. */
    inline float peakOf (const juce::AudioBuffer<float>& b, int channel, int start, int num)
    {
        return b.getMagnitude (channel, start, num);
    }
}
