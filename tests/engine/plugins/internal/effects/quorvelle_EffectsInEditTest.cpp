// The built-in effects inside an edit: made by type name, their settings and automation
// saved with the edit, and a reloaded edit rendering the same samples.
#include "quorvelle_EffectTestHelpers.h"
#include <tests/support/quorvelle_TestEdits.h>
#include "model/export/quorvelle_RenderTestHelpers.h"
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** A parameter of a plug-in by its ID. */
    AutomatableParameter* findParameterById (AudioFilter& f, const juce::String& id)
    {
        // A linear search for an exact match of the ID; a null result means the plug-in has no
        // such parameter.
        for (int i = 0; i < f.getNumAutomatableParameters(); ++i)
            if (f.getAutomatableParameter (i)->getParamID() == id)
                return f.getAutomatableParameter (i);

        return nullptr;
    }

    // One parameter value, set before saving and expected back after loading. A type may have
    // several rows, as the 4bandEq has.
    struct EffectSetting { const char* type; const char* paramID; float value; };

    // One non-default value for one parameter of each automatable effect, and a setting
    // of each effect that has no parameters.
    const EffectSetting settings[] =
    {
        { "4bandEq",      "Mid gain 1",     -8.0f },
        { "4bandEq",      "High-pass gain", 5.0f },
        { "compressor",   "threshold",      0.2f },
        { "compressor",   "ratio",          0.3f },
        { "delay",        "mix proportion", 0.4f },
        { "reverb",       "room size",      0.7f },
        { "lowpass",      "frequency",      6000.0f },
        { "pitchShifter", "semitones up",   3.0f },
    };

    // The order matters: the save test adds the effects in this order and later takes the first
    // plug-in of a track to be the 4bandEq.
    const char* const effectTypes[] = { "4bandEq", "compressor", "delay", "reverb", "chorus", "phaser", "lowpass", "pitchShifter" };

    class EffectsInEditTest  : public EngineTest
    {
    protected:
        // Every render uses the same range, rate and block size, so two results can be compared
        // byte for byte.
        juce::MemoryBlock render (Edit& e, const juce::File& dest)
        {
            return quorvelle_test::renderEditToWavBytes (e, dest, { 0.0, 2.0 }, 44100.0, 24, 512);
        }

        ScopedTempFolder temp;
    };
}

TEST_F (EffectsInEditTest, EveryTypeIsMadeByItsExactName)
{
    auto edit = Edit::createNewEdit();
    auto* manager = FilterManager::getInstance();

    for (const char* type : { "4bandEq", "reverb", "compressor", "chorus", "delay", "phaser", "pitchShifter", "lowpass", "sampler" })
    {
        auto f = manager->createBuiltInFilter (type, AudioFilterCreationInfo (*edit, AudioFilterList::createDefaultFilterState (type), true));
        ASSERT_NE (f, nullptr) << type;
        EXPECT_EQ (f->getPluginType(), type);
        EXPECT_FALSE (f->needsWholeBlocks());
    }

    // Differs from the real name only in the case of one letter, so the lookup has to be
    // case-sensitive to give null here.
    EXPECT_EQ (manager->createBuiltInFilter ("4BandEq", AudioFilterCreationInfo (*edit, AudioFilterList::createDefaultFilterState ("4BandEq"), true)), nullptr);

    // The registry keeps its fixed order.
    juce::StringArray registered;

    for (auto* t : manager->builtInTypes)
        registered.add (t->type);

    // Eleven neighbouring pairs put the twelve names in order, and other types may be registered
    // between them. A later name that is not registered gets index -1 and fails its comparison.
    for (int i = 1; i < 12; ++i)
        EXPECT_LT (registered.indexOf (FilterManager::getBuiltInTypeNames()[i - 1]),
                   registered.indexOf (FilterManager::getBuiltInTypeNames()[i])) << i;
}

TEST_F (EffectsInEditTest, SettingsSurviveSavingAndTheReloadedEditRendersTheSame)
{
    TestEditSetup setup;
    setup.numTracks = 2;
    setup.role = Edit::roleNotLiveEdit;
    // Each track asks for a different generated file, through the number 40 + t.
    setup.clipFile = [] (int t) { return getGeneratedWaveFile (40 + t, { 44100.0, 24, 2.0 }); };
    setup.addFilters = [] (int, AudioFilterList& list)
    {
        for (const char* type : effectTypes)
            list.insertFilter (AudioFilterList::createDefaultFilterState (type), -1);
    };

    {
        // Only the written file is used after this scope; both renders come from edits loaded from
        // disk.
        auto made = createTestEdit (setup);

        for (auto* track : made->getTracksOfType<AudioTrack>())
        {
            for (auto* f : track->getFilterList()->getFilters())
            {
                for (const auto& s : settings)
                    if (f->getPluginType() == s.type)
                        if (auto* p = findParameterById (*f, s.paramID))
                            p->setParameter (s.value, false);

                // The chorus and the phaser have no row in the settings table, so their values are
                // written straight to the state, as properties.
                if (f->getPluginType() == "chorus")
                    f->state.setProperty ("depthMs", 7.5f, &made->getUndoManager());

                if (f->getPluginType() == "phaser")
                    f->state.setProperty ("feedback", 0.3f, &made->getUndoManager());
            }
        }

        // The reference is itself an edit read from a file, so that only what the
        // effects store is compared (a new edit's clips come back from a file changed).
        ASSERT_TRUE (made->writeToFile (temp.folder.getChildFile ("made.quorvelleedit")));
    }

    auto edit = std::make_unique<Edit> (ProjectItemID(), Edit::roleNotLiveEdit, nullptr, 1, temp.folder.getChildFile ("made.quorvelleedit"));
    auto tracks = edit->getTracksOfType<AudioTrack>();
    ASSERT_EQ (tracks.size(), 2);

    // Rendered before the curve below is added, so this reference holds the stored settings alone.
    const auto first = render (*edit, temp.folder.getChildFile ("first.wav"));
    // Two empty or failed renders would also compare equal at the end, so the reference must first
    // prove to hold data.
    ASSERT_GT (first.getSize(), 1000u);

    // An automation curve is saved with its plug-in too.
    auto* eq = tracks[1]->getFilterList()->getFilters().getFirst();
    ASSERT_EQ (eq->getPluginType(), "4bandEq");
    // The settings table leaves this parameter alone, so its gain can be put back to 0 dB after
    // the curve is removed. The curve goes on the second track only; the stored values are checked
    // on the first.
    auto* curved = findParameterById (*eq, "Mid gain 2");
    curved->getCurve().addPoint (0.0, -20.0f, 0.0f);
    curved->getCurve().addPoint (1.0, 20.0f, 0.0f);
    curved->getCurve().addPoint (2.0, 0.0f, 0.0f);

    const auto editFile = temp.folder.getChildFile ("effects.quorvelleedit");
    ASSERT_TRUE (edit->writeToFile (editFile));
    // The first edit is gone before its file is loaded, so what is checked below can only come
    // from the file.
    edit.reset();

    auto reloaded = std::make_unique<Edit> (ProjectItemID(), Edit::roleNotLiveEdit, nullptr, 1, editFile);
    auto reloadedTracks = reloaded->getTracksOfType<AudioTrack>();
    ASSERT_EQ (reloadedTracks.size(), 2);

    juce::StringArray types;

    for (auto* f : reloadedTracks[0]->getFilterList()->getFilters())
    {
        types.add (f->getPluginType());

        for (const auto& s : settings)
            if (f->getPluginType() == s.type)
            {
                // An exact comparison: a value that lost even its last bit in saving would fail.
                EXPECT_EQ (findParameterById (*f, s.paramID)->getCurrentValue(), s.value) << s.type << " " << s.paramID;
            }

        if (f->getPluginType() == "chorus")
        {
            EXPECT_EQ ((float) f->state.getProperty ("depthMs"), 7.5f);
        }

        if (f->getPluginType() == "phaser")
        {
            // The cast matters: 0.3 has no exact binary form, so a property read back as a double
            // would differ from 0.3f until it is rounded to float.
            EXPECT_EQ ((float) f->state.getProperty ("feedback"), 0.3f);
        }
    }

    // Catches an effect dropped in saving or loading, for which the loop above would simply have
    // made no checks.
    for (const char* type : effectTypes)
        EXPECT_TRUE (types.contains (type)) << type;

    auto* reloadedEq = reloadedTracks[1]->getFilterList()->getFilters().getFirst();
    auto* reloadedCurve = findParameterById (*reloadedEq, "Mid gain 2");
    ASSERT_EQ (reloadedCurve->getCurve().getNumPoints(), 3);
    // Point 1 is the middle one, added at 1.0 s with +20 dB.
    EXPECT_EQ (reloadedCurve->getCurve().getPointValue (1), 20.0f);

    // Without the curve (which moved the gain to its value at the start) the reloaded
    // edit is the one that was rendered.
    reloadedCurve->getCurve().removePointsInRange (-1.0, 10.0);
    // Lets the messages queued by the curve's removal run first, so that a late update does not
    // come after the gain set by hand on the next line.
    pumpMessageLoop (100);
    reloadedCurve->setParameter (0.0f, false);

    const auto second = render (*reloaded, temp.folder.getChildFile ("second.wav"));
    // Compares size and content of the two whole files, so a single differing sample fails.
    EXPECT_TRUE (first == second);
}

TEST_F (EffectsInEditTest, AnAutomatedGainIsHeardInARender)
{
    TestEditSetup setup;
    setup.role = Edit::roleNotLiveEdit;
    setup.clipFile = [] (int) { return getGeneratedWaveFile (50, { 44100.0, 24, 2.0 }); };
    setup.addFilters = [] (int, AudioFilterList& list)
    {
        list.insertFilter (AudioFilterList::createDefaultFilterState ("4bandEq"), -1);
    };

    auto edit = createTestEdit (setup);
    auto* eq = edit->getTracksOfType<AudioTrack>()[0]->getFilterList()->getFilters().getFirst();
    ASSERT_NE (eq, nullptr);

    // A low shelf over the whole band from -20 dB to +20 dB.
    findParameterById (*eq, "Low-pass freq")->setParameter (20000.0f, false);
    // On a straight line between the two points the gain climbs 20 dB a second and passes 0 dB at
    // 1 s.
    auto* gain = findParameterById (*eq, "Low-pass gain");
    gain->getCurve().addPoint (0.0, -20.0f, 0.0f);
    gain->getCurve().addPoint (2.0, 20.0f, 0.0f);
    // Gives the message loop time to deliver the curve's changes before the render starts.
    pumpMessageLoop (100);

    const auto file = temp.folder.getChildFile ("automated.wav");
    render (*edit, file);

    auto reader = std::unique_ptr<juce::AudioFormatReader> (AudioFileFormatManager::getInstance()->createReaderFor (file));
    ASSERT_NE (reader, nullptr);
    // Two seconds at 44100 Hz are 88200 samples, so the later window measured below, which ends at
    // 84410, lies inside the buffer.
    juce::AudioBuffer<float> b (2, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);

    // The windows are centred near 0.15 s and 1.86 s, where the line stands at about -17 dB and
    // +17 dB. For a source of steady level that is some 34 dB apart, which leaves about 4 dB of
    // room above the limit of 30.
    const double early = rms (b, 0, 4410, 4410), late = rms (b, 0, 80000, 4410);
    EXPECT_GT (20.0 * std::log10 (late / early), 30.0);
}
