/*
 * Checks how a project number and an item number, 32 bits each, become one ID, its text and back
 * again. Parsing is tested against a fixed table, while writing is compared with printf and then
 * read back. Further tests cover ordering, newly created IDs and storage in a ValueTree property.
 */
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

#include <cstdio>
#include <vector>

using quorvelle_engine::ProjectItemID;

namespace
{
    struct FromStringCase { const char* text; juce::uint32 project, item; };
}

TEST (ProjectItemID, FromStringFollowsTheReadingRules)
{
    // Both numbers are hexadecimal, so "10/5/7" gives 16 and 5, and the third part is ignored. A
    // stray letter costs the item number as well: "1x/2" reads as 1 and 0, not as 1 and 2.
    const FromStringCase cases[] =
    {
        { "1a/2b",    0x1a,  0x2b },
        { "1A_2B",    0x1a,  0x2b },
        { "12",       0x12,  0 },
        { "",         0,     0 },
        { "/",        0,     0 },
        { "1/2/3",    1,     2 },
        { "1x/2",     1,     0 },
        { "10/5/7",   0x10,  5 },
        { "1A2/3F",   0x1a2, 0x3f },
        { "ffffffff/ffffffff", 0xffffffffu, 0xffffffffu },
        { "123456789/1", 0x23456789, 1 },   // the high digit falls away
    };

    for (auto& c : cases)
    {
        auto id = ProjectItemID::fromString (c.text);
        EXPECT_EQ ((juce::uint32) id.getProjectID(), c.project) << c.text;
        EXPECT_EQ ((juce::uint32) id.getItemID(), c.item) << c.text;
    }
}

TEST (ProjectItemID, TextFormsRoundTrip)
{
    ProjectItemID id (0x1a2, 0x3f);
    EXPECT_EQ (id.toString(), "1a2/3f");
    EXPECT_EQ (id.toFileNameForm(), "1a2_3f");
    EXPECT_EQ (ProjectItemID::fromString (id.toString()), id);
    EXPECT_EQ (ProjectItemID::fromString (id.toFileNameForm()), id);

    ProjectItemID big ((int) 0xfedcba98u, (int) 0x80000001u);
    EXPECT_EQ (big.toString(), "fedcba98/80000001");
    EXPECT_EQ (ProjectItemID::fromString (big.toString()), big);

    EXPECT_EQ (ProjectItemID().toString(), "0/0");
    EXPECT_FALSE (ProjectItemID::fromString ("0/0").isValid());
}

TEST (ProjectItemID, TextFormsWriteEveryDigitCountAsPrintfDoes)
{
    // Numbers at each digit count's edges, the sign bit, and a spread of random ones.
    std::vector<juce::uint32> numbers { 0, 1, 0x80000000u, 0xffffffffu };

    // Runs through 0xf, 0xff and so on up to 0xfffffff, adding each with its successor, such as
    // 0x10 after 0xf. The next step gives 0xffffffff, which ends the loop and is already in the
    // starting list.
    for (juce::uint32 n = 0xf; n != 0xffffffffu; n = (n << 4) | 0xf)
    {
        numbers.push_back (n);
        numbers.push_back (n + 1);
    }

    juce::Random random (7);

    for (int i = 0; i < 200; ++i)
        numbers.push_back ((juce::uint32) random.nextInt64());

    for (size_t i = 0; i < numbers.size(); ++i)
    {
        // Mixes the digit counts: the list holds 4 + 14 + 200 = 218 entries, and since 7 shares no
        // factor with 218, each entry serves once as the item. The first pair is 0 with
        // 0xffffffff.
        const auto project = numbers[i], item = numbers[(i * 7 + 3) % numbers.size()];
        char expected[32], expectedFileName[32];
        std::snprintf (expected, sizeof (expected), "%x/%x", project, item);
        std::snprintf (expectedFileName, sizeof (expectedFileName), "%x_%x", project, item);

        const ProjectItemID id ((int) project, (int) item);
        EXPECT_EQ (id.toString(), juce::String (expected));
        EXPECT_EQ (id.toFileNameForm(), juce::String (expectedFileName));
        EXPECT_EQ (ProjectItemID::fromString (id.toString()), id) << expected;
    }
}

TEST (ProjectItemID, OrdersAsSigned64BitNumbers)
{
    // The project number fills the upper 32 bits, so its top bit is the sign of the whole ID, and
    // such an ID sorts before 1/0.
    ProjectItemID negative ((int) 0x80000000u, 0), positive (1, 0);
    EXPECT_TRUE (negative < positive);
    EXPECT_EQ (negative.getRawID(), (juce::int64) 0x8000000000000000ull);
}

TEST (ProjectItemID, NewIdsKeepTheProjectAndStayBelowTheRandomLimit)
{
    for (int i = 0; i < 2000; ++i)
    {
        auto id = ProjectItemID::createNewID (0x77);
        EXPECT_EQ (id.getProjectID(), 0x77);
        EXPECT_GE (id.getItemID(), 0);
        EXPECT_LT (id.getItemID(), ProjectItemID::maxRandomItemID);
    }
}

TEST (ProjectItemID, CachedValueStoresTheTextForm)
{
    juce::ValueTree v ("T");
    juce::CachedValue<ProjectItemID> cached (v, "id", nullptr);
    cached = ProjectItemID (2, 0xab);
    EXPECT_EQ (v.getProperty ("id").toString(), "2/ab");
    // A change made directly in the tree must reach the cached value, and the underscore form is
    // read as well as the slash.
    v.setProperty ("id", "3_c", nullptr);
    EXPECT_EQ (cached.get(), ProjectItemID (3, 0xc));
}
