// The preview set of an edit window: play all, stop all and the re-trigger of playing
// previews in registration order, a hidden preview that is stopped but not started, the
// re-entry guard, and the library order read from the user settings.

#include "../quorvelle_TrackListTestSupport.h"

#include <ui/edit/sidebar/FilePreviewSet.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;

namespace
{
    /** A preview that logs its calls; startPreview does nothing while it is "hidden". */
    struct FakePreview  : public FilePreviewSetCallback
    {
        FakePreview (juce::String n, juce::StringArray& l)  : name (std::move (n)), log (l) {}

        void startPreview() override
        {
            log.add ("start " + name);

            if (! showing)
                return;

            playing = true;

            if (onStart)
                onStart();
        }

        void stopPreview() override     { log.add ("stop " + name); playing = false; }
        bool isPreviewPlaying() override { return playing; }

        juce::String name;
        juce::StringArray& log;
        bool playing = false, showing = true;
        std::function<void()> onStart;
    };

    class FilePreviewSetTest  : public TrackListTest {};
}

TEST_F (FilePreviewSetTest, PlayStopAndRetriggerActInRegistrationOrder)
{
    makeEdit (1);
    FilePreviewSet set (*edit);
    juce::StringArray log;
    FakePreview a ("a", log), b ("b", log), c ("c", log);

    // With nothing registered every action does nothing.
    set.playAll();
    set.stopAll();
    set.retriggerPlayingPreviews();
    EXPECT_TRUE (log.isEmpty());

    set.addCallback (&a);
    set.addCallback (&b);
    set.addCallback (&c);
    c.showing = false;

    struct Case
    {
        const char* name;
        bool aPlays, bPlays;
        std::function<void()> action;
        juce::StringArray expectedLog;
        bool aAfter, bAfter, cAfter;
    };

    const Case cases[] =
    {
        { "play all restarts a playing one and skips the hidden one", true, false, [&] { set.playAll(); },
          { "stop a", "stop b", "stop c", "start a", "start b", "start c" }, true, true, false },
        { "stop all", true, true, [&] { set.stopAll(); }, { "stop a", "stop b", "stop c" }, false, false, false },
        { "retrigger with none playing", false, false, [&] { set.retriggerPlayingPreviews(); }, {}, false, false, false },
        { "retrigger restarts only the playing ones", false, true, [&] { set.retriggerPlayingPreviews(); },
          { "stop b", "start b" }, false, true, false },
        { "retrigger two stops both, then starts both", true, true, [&] { set.retriggerPlayingPreviews(); },
          { "stop a", "stop b", "start a", "start b" }, true, true, false },
    };

    for (auto& t : cases)
    {
        SCOPED_TRACE (t.name);
        a.playing = t.aPlays;
        b.playing = t.bPlays;
        c.playing = false;
        log.clear();
        t.action();
        EXPECT_EQ (log, t.expectedLog);
        EXPECT_EQ (a.playing, t.aAfter);
        EXPECT_EQ (b.playing, t.bAfter);
        EXPECT_EQ (c.playing, t.cAfter);
    }

    // A hidden preview that plays is stopped by a re-trigger and not started again.
    c.playing = true;
    a.playing = b.playing = false;
    log.clear();
    set.retriggerPlayingPreviews();
    EXPECT_EQ (log, juce::StringArray ({ "stop c", "start c" }));
    EXPECT_FALSE (c.playing);

    // A removed preview is no longer called.
    set.removeCallback (&b);
    log.clear();
    set.stopAll();
    EXPECT_EQ (log, juce::StringArray ({ "stop a", "stop c" }));
    EXPECT_EQ (set.getSelectableDescription(), juce::String ("File Previews"));
}

TEST_F (FilePreviewSetTest, ARetriggerFromARestartedPreviewDoesNothing)
{
    makeEdit (1);
    FilePreviewSet set (*edit);
    juce::StringArray log;
    FakePreview a ("a", log), b ("b", log);
    set.addCallback (&a);
    set.addCallback (&b);

    // Each preview re-triggers the set when it starts, as the file previews do with
    // "Re-trigger on play" on; the nested calls must not restart anything again.
    a.onStart = b.onStart = [&] { set.retriggerPlayingPreviews(); };
    a.playing = b.playing = true;
    set.retriggerPlayingPreviews();
    EXPECT_EQ (log, juce::StringArray ({ "stop a", "stop b", "start a", "start b" }));

    // The guard is released afterwards.
    log.clear();
    a.onStart = b.onStart = nullptr;
    set.retriggerPlayingPreviews();
    EXPECT_EQ (log.size(), 4);
}

TEST_F (FilePreviewSetTest, TheLibraryOrderSplitsAtEveryWhiteSpaceCharacter)
{
    struct Case { const char* name; const char* stored; juce::StringArray expected; };
    const Case cases[] =
    {
        { "two names",              "plugin loop",   { "plugin", "loop" } },
        { "two spaces",             "plugin  loop",  { "plugin", "", "loop" } },
        { "leading tab",            "\tpreset",      { "", "preset" } },
        { "empty text",             "",              {} },
    };

    auto& settings = UserSettings::getInstance();
    EXPECT_EQ (FilePreviewSet::getLibraryOrder(), juce::StringArray ({ "loop", "preset", "plugin" }));   // missing

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        settings.setString ("libraryOrder", c.stored);
        EXPECT_EQ (FilePreviewSet::getLibraryOrder(), c.expected);
    }
}
