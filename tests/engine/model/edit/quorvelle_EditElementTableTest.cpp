#include <gtest/gtest.h>
#include <quorvelle_engine/model/edit/quorvelle_EditElementTable.h>
#include <random>
#include <unordered_map>

using namespace quorvelle_engine;

namespace
{
    // The table never reaches through its pointers: numbers stand in for elements.
    EditElement* element (juce::int64 n)    { return reinterpret_cast<EditElement*> ((std::uintptr_t) (n * 16 + 8)); }

    /** Runs random sets and erases over a pool of ids on both the table and a standard
        map, and checks after every step that each id of the pool is found as the map has it.
    */
    void runAgainstStandardMap (const std::vector<ProjectItemID>& pool, int steps, unsigned seed)
    {
        EditElementTable table;
        std::unordered_map<juce::int64, EditElement*> expected;
        std::mt19937 random (seed);

        for (int step = 0; step < steps; ++step)
        {
            const auto id = pool[random() % pool.size()];

            // Erasing a little more often than setting in the second half drains the table
            // again, so that runs are broken up in every state of fullness.
            const bool erase = (random() % 100) < (step < steps / 2 ? 35u : 65u);

            if (erase)
            {
                table.erase (id);
                expected.erase (id.getRawID());
            }
            else
            {
                table.set (id, element (step + 1));
                expected[id.getRawID()] = element (step + 1);
            }

            ASSERT_EQ (table.size(), (int) expected.size()) << "step " << step;

            if (step % 7 == 0 || step > steps - 50)
            {
                for (const auto& other : pool)
                {
                    const auto found = expected.find (other.getRawID());
                    ASSERT_EQ (table.find (other), found != expected.end() ? found->second : nullptr)
                        << "step " << step << ", id " << other.toString();
                }
            }
        }
    }
}

TEST (EditElementTableTest, FindsWhatAStandardMapFindsThroughGrowthAndErasing)
{
    struct Case { const char* name; std::function<ProjectItemID (int)> makeID; int poolSize; };

    const Case cases[] = {
        // Ids as an edit makes them: random item numbers in one project.
        { "random items", [] (int i) { return ProjectItemID (1, (int) ((i * 2654435761u) % ProjectItemID::maxRandomItemID)); }, 600 },
        // Ids as files often hold them: consecutive numbers.
        { "consecutive items", [] (int i) { return ProjectItemID (1, 100000 + i); }, 600 },
        // The same item number in many projects: only the high bits differ.
        { "many projects", [] (int i) { return ProjectItemID (i + 1, 7); }, 600 },
        // A pool small enough that the table stays at its first size, with long runs.
        { "small pool", [] (int i) { return ProjectItemID (3, i * 64); }, 31 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<ProjectItemID> pool;

        for (int i = 0; i < c.poolSize; ++i)
            pool.push_back (c.makeID (i));

        runAgainstStandardMap (pool, 6000, 17);
    }

    // Tables kept at their first size and nearly half full, over many pools of random
    // ids: some of their runs go on past the last slot to the first.
    for (unsigned seed = 1; seed <= 40; ++seed)
    {
        SCOPED_TRACE ("pool " + std::to_string (seed));
        std::mt19937 random (seed);
        std::vector<ProjectItemID> pool;

        for (int i = 0; i < 31; ++i)
            pool.push_back (ProjectItemID (1, (int) (random() % ProjectItemID::maxRandomItemID) + 1));

        runAgainstStandardMap (pool, 1500, seed);
    }
}

TEST (EditElementTableTest, SettingAnIdAgainReplacesItsElementAndTheInvalidIdIsNeverFound)
{
    EditElementTable table;
    const ProjectItemID id (1, 42);

    EXPECT_EQ (table.find (id), nullptr);
    table.erase (id);
    EXPECT_EQ (table.size(), 0);

    table.set (id, element (1));
    table.set (id, element (2));
    EXPECT_EQ (table.size(), 1);
    EXPECT_EQ (table.find (id), element (2));

    EXPECT_EQ (table.find (ProjectItemID()), nullptr);
    table.erase (ProjectItemID());
    EXPECT_EQ (table.size(), 1);

    table.erase (id);
    EXPECT_EQ (table.find (id), nullptr);
    EXPECT_TRUE (table.isEmpty());
}

TEST (EditElementTableTest, AHundredThousandEntriesAreAllFoundAndAllGoAgain)
{
    EditElementTable table;
    constexpr int count = 100000;

    for (int i = 0; i < count; ++i)
        table.set (ProjectItemID (1, i + 1), element (i + 1));

    ASSERT_EQ (table.size(), count);

    for (int i = 0; i < count; ++i)
        ASSERT_EQ (table.find (ProjectItemID (1, i + 1)), element (i + 1)) << i;

    EXPECT_EQ (table.find (ProjectItemID (1, count + 1)), nullptr);
    EXPECT_EQ (table.find (ProjectItemID (2, 1)), nullptr);

    // In the order an edit's clips go when it closes: from the last.
    for (int i = count; --i >= 0;)
    {
        table.erase (ProjectItemID (1, i + 1));

        if (i % 9973 == 0)
        {
            for (int j = 0; j < i; j += 101)
                ASSERT_EQ (table.find (ProjectItemID (1, j + 1)), element (j + 1)) << i << " " << j;
        }
    }

    EXPECT_TRUE (table.isEmpty());
}
