// libFuzzer target: loads arbitrary bytes as an edit file through the engine's own
// loading path (the file is parsed from its text, cut to the edit's limits, turned into
// the edit's tree and objects). Any crash, hang or sanitizer report is a fault, and so is
// an edit that holds more than it may, or that does not load back the same after the
// engine wrote it.
//
// Run with QV_WRITE_SEEDS=<folder> it writes instead a few edits made by the engine
// itself into that folder, for the seed corpus, and exits.

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include "../../support/quorvelle_TestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

using namespace quorvelle_engine;

namespace
{
    struct SilentLogger  : public juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };

    juce::File workFolder;

    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }

    /** Tracks, and plug-ins per list, within the edit's limits. */
    void checkLimits (Edit& edit)
    {
        // The edit's own tempo and three marker tracks may come on top of the limit.
        check (edit.getTotalNumTracks() <= Edit::maxNumTracks + 4);

        edit.visitAllTracks ([] (Track& t)
        {
            if (auto* list = t.getFilterList())
                check (list->size() <= AudioFilterList::maxNumTrackFilters);

            return true;
        }, true);
    }

    void writeSeeds (const juce::File& folder)
    {
        folder.createDirectory();

        {
            auto edit = Edit::createNewEdit();
            check (edit->writeToFile (folder.getChildFile ("new_edit")));
        }

        // A folder holding an audio track with a MIDI clip of three notes, an audio track
        // beside it, and a master plug-in.
        auto edit = Edit::createNewEdit();
        auto* folderTrack = edit->insertNewFolderTrack ({}, nullptr, true);
        check (folderTrack != nullptr);
        auto* inner = edit->insertNewAudioTrack ({ folderTrack->itemID, {} }, nullptr);
        check (inner != nullptr);

        juce::ValueTree clip (ModelIds::CLIP);
        clip.setProperty (ModelIds::type, "midi", nullptr);
        clip.setProperty (ModelIds::start, 1.0, nullptr);
        clip.setProperty (ModelIds::length, 4.0, nullptr);
        clip.setProperty (ModelIds::name, "Notes", nullptr);
        inner->state.appendChild (clip, nullptr);

        if (auto* midiClip = dynamic_cast<MidiClip*> (inner->getClips().getFirst()))
            for (int i = 0; i < 3; ++i)
                midiClip->getSequence().addNote (60 + i, i * 0.5, 0.5, 100, 0, nullptr);

        auto master = edit->state.getChildWithName (ModelIds::MASTERFILTERS);
        master.appendChild (AudioFilterList::createDefaultFilterState ("volume"), nullptr);

        check (edit->writeToFile (folder.getChildFile ("folder_and_clip")));
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // A home and XDG folders of the process's own, as the test binaries have.
    char pattern[] = "/tmp/quorvelle-fuzz-XXXXXX";
    const char* home = mkdtemp (pattern);
    check (home != nullptr);
    const std::string homeDir (home);
    setenv ("HOME", homeDir.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (homeDir + "/.config").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (homeDir + "/.cache").c_str(), 1);
    setenv ("XDG_STATE_HOME", (homeDir + "/.local/state").c_str(), 1);
    setenv ("XDG_DATA_HOME", (homeDir + "/.local/share").c_str(), 1);
    unsetenv ("DISPLAY");

    static SilentLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    // The fuzzing thread is the message thread, as the test thread is in the tests. The
    // framework is never shut down: the process ends with the fuzzer, and destructors run
    // at exit would meet statics that are already gone.
    juce::initialiseJuce_GUI();
    SelectableUpdateTimer::createInstance();

    workFolder = juce::File (juce::String (homeDir)).getChildFile ("edits");
    workFolder.createDirectory();

    if (auto* seeds = std::getenv ("QV_WRITE_SEEDS"))
    {
        writeSeeds (juce::File (juce::String (seeds)));
        std::_Exit (0);
    }

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto file = workFolder.getChildFile ("Input.quorvelleedit");
    auto copy = workFolder.getChildFile ("Written.quorvelleedit");
    check (file.replaceWithData (data, size));

    {
        Edit edit ({}, 0, nullptr, 1, file);
        checkLimits (edit);

        // What the engine writes, it reads back the same.
        check (edit.writeToFile (copy));
        Edit reloaded ({}, 0, nullptr, 1, copy);
        check (! reloaded.loadedFromUnreadableFile());
        check (reloaded.getTotalNumTracks() == edit.getTotalNumTracks());
    }

    // What loading and destroying posted is delivered, so that nothing piles up between
    // inputs; the stand-in call-outs forget what they were asked to show.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    quorvelle_test::TestCallouts::get().reset();
    return 0;
}
