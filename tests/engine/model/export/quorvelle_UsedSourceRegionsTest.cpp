// Tests of the per-item lists of used source ranges.
#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/model/export/quorvelle_UsedSourceRegions.h>

using namespace quorvelle_engine;

// Each row fills a fresh list, so no range carries over from one row to the next. The added pairs
// are a start and a length, while the expected ranges are a start and an end: { 2.5, 2.0 } covers
// 2.5 to 4.5 and joins 1.0 to 3.0 into 1.0 to 4.5.
TEST (UsedSourceRegions, RangesOfOneItemAreKeptInOrderAndJoinedWhereTheyMeet)
{
    using R = juce::Range<double>;

    struct Case { std::vector<std::pair<double, double>> added; juce::Array<R> expected; };
    const Case cases[] =
    {
        { { { 5.0, 1.0 }, { 1.0, 1.0 } },               { R (1.0, 2.0), R (5.0, 6.0) } },
        { { { 1.0, 2.0 }, { 2.5, 2.0 } },               { R (1.0, 4.5) } },               // overlapping
        { { { 1.0, 1.0 }, { 2.0, 1.0 } },               { R (1.0, 3.0) } },               // touching
        { { { 1.0, 1.0 }, { 5.0, 1.0 }, { 0.5, 6.0 } }, { R (0.5, 6.5) } },               // one covers both
        { { { 1.0, 1.0 }, { 3.0, 0.0 }, { 4.0, -1.0 } }, { R (1.0, 2.0) } },              // nothing to add
    };

    for (auto& c : cases)
    {
        UsedSourceRegionList list;

        for (auto& [start, length] : c.added)
            addUsedSourceRegion (list, ProjectItemID (1, 2), start, length);

        // Stops the test here on a wrong size, as the next lines read entry 0.
        ASSERT_EQ (list.size(), 1);
        EXPECT_EQ (list[0]->itemID, ProjectItemID (1, 2));
        EXPECT_EQ (list[0]->ranges, c.expected) << c.added.size();
    }
}

TEST (UsedSourceRegions, EachItemHasItsOwnEntry)
{
    UsedSourceRegionList list;
    addUsedSourceRegion (list, ProjectItemID (1, 2), 0.0, 1.0);
    addUsedSourceRegion (list, ProjectItemID (1, 3), 0.5, 1.0);
    // Goes into the entry made for this item two calls earlier; 0.0 to 1.0 and 4.0 to 5.0 do not
    // meet, so it then has two ranges.
    addUsedSourceRegion (list, ProjectItemID (1, 2), 4.0, 1.0);
    // A default-constructed ID gets no entry, so the size stays 2.
    addUsedSourceRegion (list, ProjectItemID(), 0.0, 1.0);

    ASSERT_EQ (list.size(), 2);
    EXPECT_EQ (list[0]->itemID, ProjectItemID (1, 2));
    EXPECT_EQ (list[0]->ranges.size(), 2);
    EXPECT_EQ (list[1]->itemID, ProjectItemID (1, 3));
    EXPECT_EQ (list[1]->ranges, juce::Array<juce::Range<double>> (juce::Range<double> (0.5, 1.5)));
}
