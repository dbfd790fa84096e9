// Making Automap connections, the null connection, the GUID texts and the changed-parameter queue.
#include "quorvelle_AutomapTestHelpers.h"
#include "quorvelle_FakeAutomapLibrary.h"
#include "quorvelle_TestSupport.h"

#include <quorvelle_engine/control_surfaces/types/quorvelle_AutoMap.h>

#include <thread>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** The smallest client: answers nothing useful. */
    struct BareClient  : public Automap::Client
    {
        void GetName (char*) override                       {}
        void GetManufacturer (char*) override               {}
        void GetTypeName (char*) override                   {}
        AutomapGuid GetGuid() override                      { return {}; }
        void GetInstanceName (char*) override               {}
        void GetInstanceLabel (char*) override              {}
        void unnamed7() override                            {}
        int GetNumParams() override                         { return 0; }
        bool GetParamInfo (int, Automap::ParamInfo*) override { return false; }
        float GetParamValue (int, char*) override           { return 0.0f; }
        void SetParamValue (int, float) override            {}
        Automap::Connection* GetConnection() override       { return nullptr; }
    };
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// use only letters and digits. Without installLibrary the fields from version to createGivesNull
// are not used.
struct AutomapConnectionCase
{
    const char* name;
    bool installLibrary;
    juce::int64 version;
    bool hasGetVersion, hasCreate, createGivesNull;
    int expectedStatus;
};

class AutomapConnectionTest : public EngineTest,
                              public ::testing::WithParamInterface<AutomapConnectionCase> {};

TEST_P (AutomapConnectionTest, StatusAndConnectionFollowTheLibrary)
{
    const auto& c = GetParam();
    // Declared before the client and the connection, so the fake library is still there when the
    // connection is released. It stays null in the NoLibrary row.
    std::unique_ptr<FakeAutomapLibrary> library;

    if (c.installLibrary)
        library = std::make_unique<FakeAutomapLibrary> (c.version, c.hasGetVersion, c.hasCreate, c.createGivesNull);

    BareClient client;
    // No row expects -1, so a status that was never written fails the comparison.
    int status = -1;
    auto* connection = createAutomapConnection (&client, &status);

    // Holds for failures too: callers get the shared null connection instead of a null pointer.
    ASSERT_NE (connection, nullptr);
    EXPECT_EQ (status, c.expectedStatus);

    if (c.expectedStatus == automapConnected)
    {
        EXPECT_NE (connection, &getNullAutomapConnection());
        releaseAutomapConnection (connection);
        // Releasing a real connection must reach the library's destroy function exactly once.
        EXPECT_EQ (library->numDestroyed, 1);
    }
    else
    {
        EXPECT_EQ (connection, &getNullAutomapConnection());
        releaseAutomapConnection (connection);   // never deletes the null connection

        if (library != nullptr)
        {
            EXPECT_EQ (library->numDestroyed, 0);
        }
    }
}

// Only version 10 connects: 9 gives status 1 and 11 gives 2. A library without the version
// function counts like an older one, 1. A missing create function and one that returns null both
// give 4, and no library at all gives 3.
INSTANTIATE_TEST_SUITE_P (Libraries, AutomapConnectionTest, ::testing::Values (
    AutomapConnectionCase { "Connected",       true,  10, true,  true,  false, 0 },
    AutomapConnectionCase { "Version9",        true,   9, true,  true,  false, 1 },
    AutomapConnectionCase { "Version11",       true,  11, true,  true,  false, 2 },
    AutomapConnectionCase { "NoGetVersion",    true,  10, false, true,  false, 1 },
    AutomapConnectionCase { "NoCreate",        true,  10, true,  false, false, 4 },
    AutomapConnectionCase { "CreateFails",     true,  10, true,  true,  true,  4 },
    AutomapConnectionCase { "NoLibrary",       false, 10, true,  true,  false, 3 }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (EngineTest, AutomapNullConnectionAnswersAsSpecified)
{
    auto& c = getNullAutomapConnection();
    // Initialise succeeds although nothing is connected, so a client can run its usual start-up on
    // the null connection.
    EXPECT_TRUE (c.Initialise());
    EXPECT_FALSE (c.unused16 (nullptr));
    EXPECT_FALSE (c.unused17 (nullptr));
    EXPECT_FALSE (c.unused23());
    EXPECT_FALSE (c.unused27());
    EXPECT_EQ (c.unused28(), nullptr);

    BareClient client;
    // No fake library is installed here, so the call falls back, and the equal addresses show that
    // there is one shared null object.
    EXPECT_EQ (createAutomapConnection (&client, nullptr), &c);   // a null status pointer is allowed
}

TEST_F (EngineTest, AutomapGuidTextRoundTripsAndRejectsOtherText)
{
    AutomapGuid mixer;
    guidFromString (mixer, "{850A73BE-CF55-4C4E-95CF-698F0D789280}");
    // The bytes stand in the order of the text: "850A73BE" is stored as 85 0A 73 BE. A Windows
    // GUID structure on a little-endian machine would hold that first field reversed.
    const juce::uint8 expectedBytes[16] = { 0x85, 0x0A, 0x73, 0xBE, 0xCF, 0x55, 0x4C, 0x4E,
                                            0x95, 0xCF, 0x69, 0x8F, 0x0D, 0x78, 0x92, 0x80 };
    EXPECT_EQ (std::memcmp (mixer.words, expectedBytes, 16), 0);

    char text[64];
    guidToString (mixer, text);
    EXPECT_STREQ (text, "{850A73BE-CF55-4C4E-95CF-698F0D789280}");

    for (int i = 0; i < 20; ++i)
    {
        const auto g = createGuid();
        AutomapGuid back;
        guidToString (g, text);
        // 32 hex digits, 4 hyphens and 2 braces. A byte such as 0x0A written without its leading
        // zero would make the text shorter.
        EXPECT_EQ (std::strlen (text), 38u);
        guidFromString (back, text);
        EXPECT_EQ (back, g);
    }

    const juce::String longText = juce::String::repeatedString ("A", 5000);
    // Besides null, empty and plain wrong text, these are near misses: a last group of 11 digits,
    // one of 13, and one with the right length that ends in G, which is no hex digit.
    const char* bad[] = { nullptr, "", "not a guid", "{850A73BE-CF55-4C4E-95CF-698F0D78928}",
                          "{850A73BE-CF55-4C4E-95CF-698F0D7892801}", "{850A73BE-CF55-4C4E-95CF-698F0D78928G}",
                          longText.toRawUTF8() };

    for (auto* t : bad)
    {
        // Starts from a fresh GUID, so the check shows that bad text clears the target and does
        // not just leave it alone.
        AutomapGuid g = createGuid();
        guidFromString (g, t);
        EXPECT_TRUE (g.isNull()) << (t != nullptr ? t : "null");
    }
}

TEST_F (EngineTest, AutomapClientTextsAreCutToTheBufferAtACharacterBoundary)
{
    // The 8 extra bytes, filled with 'x', show any write past the size the client texts may use.
    char buffer[Automap::Client::textBufferSize + 8];
    std::memset (buffer, 'x', sizeof (buffer));
    // 30 ASCII characters and a two-byte one: 32 bytes would leave no room for the terminator.
    Automap::Client::copyText (buffer, juce::String::repeatedString ("a", 30) + juce::String::charToString (0xe9));
    // The accented letter takes two bytes in UTF-8. Cutting at 31 bytes would keep half of it, so
    // the whole letter goes and 30 remain.
    EXPECT_EQ (std::strlen (buffer), 30u);
    EXPECT_EQ (buffer[Automap::Client::textBufferSize], 'x');   // nothing written past the buffer
}

//==============================================================================
namespace
{
    /** A mapping that records the parameters it is told about. */
    struct RecordingMapping  : public AutoMap
    {
        RecordingMapping() : AutoMap (nullptr) {}

        // The hook runs inside the report, while the queue's own handling of the parameter is
        // still in progress.
        void paramValueChanged (AutomatableParameter* p) override   { reported.add (p); if (onReport) onReport(); }
        void playStateChanged (bool) override                       {}
        void recordStateChanged (bool) override                     {}
        void timeChanged() override                                 {}
        void faderBankChanged (const juce::StringArray&) override   {}
        void armChanged (int, bool) override                        {}
        void updateSoloAndMute (int, int, bool) override            {}
        void select() override                                      {}
        const void* getTarget() const override                      { return nullptr; }

        void setWhileSetting (AutomatableParameter& p, float v)
        {
            // Marks the mapping as setting a parameter until the end of this method, so it covers
            // both the value change and the explicit queue call.
            SettingParam setting (*this);
            p.setParameter (v, false);
            queueParamChange (&p);
        }

        // Plain pointers that keep nothing alive; compare them, but don't follow them after the
        // report.
        juce::Array<AutomatableParameter*> reported;
        std::function<void()> onReport;
    };
}

class AutomapQueueTest : public EditTest {};

TEST_F (AutomapQueueTest, ChangesAreReportedOnceEachInOrderOnTheMessageThread)
{
    auto* vp = findFirstFilter<VolumeAndPanFilter> (appendAudioTrack (*edit));
    ASSERT_NE (vp, nullptr);
    auto* volume = vp->volumeParameter.get();
    auto* pan = vp->panParameter.get();

    RecordingMapping mapping;
    mapping.queueParamChange (volume);
    mapping.queueParamChange (pan);
    // Volume is queued a second time after pan and is reported twice: entries are not merged per
    // parameter. With the null dropped, four calls give three reports.
    mapping.queueParamChange (volume);
    mapping.queueParamChange (nullptr);
    EXPECT_TRUE (mapping.reported.isEmpty());   // nothing before the asynchronous update

    pumpUntil ([&] { return mapping.reported.size() >= 3; }, 2000);
    // The wait above ends at the third report, so this gives an unwanted fourth one time to show
    // up.
    pumpMessageLoop (20);
    ASSERT_EQ (mapping.reported.size(), 3);
    EXPECT_EQ (mapping.reported[0], volume);
    EXPECT_EQ (mapping.reported[1], pan);
    EXPECT_EQ (mapping.reported[2], volume);

    // A change queued from another thread arrives too.
    std::thread ([&] { mapping.queueParamChange (pan); }).join();
    // The thread has already been joined; the report still needs this thread's message loop to
    // run.
    pumpUntil ([&] { return mapping.reported.size() == 4; }, 2000);
    EXPECT_EQ (mapping.reported.getLast(), pan);
}

TEST_F (AutomapQueueTest, AChangeMadeWhileSettingForAutomapIsNotQueued)
{
    auto* vp = findFirstFilter<VolumeAndPanFilter> (appendAudioTrack (*edit));
    ASSERT_NE (vp, nullptr);
    auto* volume = vp->volumeParameter.get();
    RecordingMapping mapping;
    mapping.setWhileSetting (*volume, 0.3f);
    // An absence can't be waited for, so the loop runs for a fixed time in which a wrongly queued
    // change would arrive.
    pumpMessageLoop (30);
    EXPECT_TRUE (mapping.reported.isEmpty());

    // The same parameter queued outside the setting scope does arrive, which shows that the block
    // ends with the scope and that the empty list above was no dead queue.
    mapping.queueParamChange (volume);
    pumpUntil ([&] { return mapping.reported.size() == 1; }, 2000);
    EXPECT_EQ (mapping.reported.size(), 1);
}

TEST_F (AutomapQueueTest, AQueuedParameterStaysValidUntilItIsReported)
{
    // The queue holds a counted reference: a parameter whose other holders let go before
    // the update is still a live object when the mapping is told about it.
    RecordingMapping mapping;
    auto* vp = findFirstFilter<VolumeAndPanFilter> (appendAudioTrack (*edit));
    ASSERT_NE (vp, nullptr);
    // Used only to ask whether the object is alive, since it may be gone by the time of the last
    // check.
    const Selectable* watched = nullptr;
    {
        // The only reference the test holds. It goes at the closing brace, before the message loop
        // has run, which leaves the queue's reference to keep the parameter alive.
        AutomatableParameter::Ptr temporary = new AutomatableParameter ("tmp", "Temporary", *vp, 0.0f, 1.0f);
        watched = temporary.get();
        mapping.queueParamChange (temporary.get());
    }
    bool aliveWhenReported = false;
    // Setting the hook after queueing is early enough, because reports wait for the message loop.
    // The answer must be taken during the report, as the queue lets go right after it.
    mapping.onReport = [&] { aliveWhenReported = Selectable::isAlive (watched); };
    pumpUntil ([&] { return mapping.reported.size() == 1; }, 2000);
    EXPECT_TRUE (aliveWhenReported);
    EXPECT_FALSE (Selectable::isAlive (watched));   // released after the report
}
