// Parsing search queries and matching them against a project's keyword index.
#include "quorvelle_ProjectTestHelpers.h"
#include <quorvelle_engine/project/quorvelle_ProjectSearch.h>

using namespace quorvelle_engine;

namespace
{
    /** An index of the words given, each with its items, sorted as project files keep it. */
    KeywordIndex makeIndex (int projectId, std::vector<std::pair<juce::String, juce::Array<int>>> words)
    {
        // Lookup in the index is a binary search, so unsorted entries would make it miss words
        // that are present. Sorting here lets callers list words in whatever order reads best.
        std::sort (words.begin(), words.end(), [] (auto& a, auto& b) { return a.first.compare (b.first) < 0; });

        KeywordIndex index;
        index.projectId = projectId;

        for (auto& [word, ids] : words)
            index.entries.add ({ word, ids });

        return index;
    }

    juce::Array<int> search (const juce::StringArray& words, const KeywordIndex& index)
    {
        auto op = createSearchOperation (words, 0, words.size());
        // The impossible id -999 keeps a query that could not be parsed apart from one that parsed
        // and matched nothing.
        return op != nullptr ? op->getMatches (index) : juce::Array<int> { -999 };
    }

    // Keeps the order of the ids, so comparisons made on this text also check the order of
    // results, and a failure prints readable lists.
    juce::String idsToText (const juce::Array<int>& ids)
    {
        juce::StringArray texts;

        for (auto id : ids)
            texts.add (juce::String (id));

        return texts.joinIntoString (",");
    }

    class ProjectSearchTest  : public quorvelle_test::ProjectTest {};
}

TEST_F (ProjectSearchTest, QueriesMatchTheItemsOfASmallProject)
{
    auto project = createListedProject ("Search");
    const auto folder = project->getProjectFolder();

    auto makeItem = [&] (const juce::String& name)
    {
        auto item = project->createNewItem (writeWav (folder.getChildFile (name + ".wav"), 10), "wave", name, {},
                                            ProjectItem::imported, false);
        EXPECT_NE (item, nullptr);
        // A failed EXPECT does not leave the lambda, so a null item needs a value of its own.
        // ASSERT would not compile here, as it returns without a value.
        return item != nullptr ? item->getID().getItemID() : -1;
    };

    // The declarations are evaluated from left to right, so the items are created in the order d,
    // b, db, k.
    const int d = makeItem ("drums loop"), b = makeItem ("bass line"), db = makeItem ("drum and bass"), k = makeItem ("kick");

    // Built by hand rather than from the project. "and" is not an entry although one item is
    // called "drum and bass", so the lower-case query "and" finds nothing, while "And" joins two
    // words.
    const auto index = makeIndex (project->getProjectId(), { { "bass", { b, db } }, { "drum", { db } }, { "drums", { d } },
                                                            { "kick", { k } }, { "line", { b } }, { "loop", { d } } });

    juce::Array<int> all;
    juce::Array<ProjectItemID> allIds;
    project->getAllProjectItemIDs (allIds);

    for (auto& id : allIds)
        all.add (id.getItemID());

    // "All" and "Not" take their ids from the project in this order, so the expected lists below
    // depend on it.
    ASSERT_EQ (idsToText (all), idsToText ({ d, b, db, k }));

    struct QueryCase { juce::StringArray words; juce::Array<int> expected; };

    // Results are ordered. For drum Or All, drum gives db, d; then All, which is d, b, db, k, is
    // walked from its end and adds k and b, the ids not yet present. Words without an operator
    // between them are joined by and, and a leading "Not" covers what follows: Not drum bass
    // leaves out just db, the one item with both.
    const QueryCase cases[] =
    {
        { { "drum" }, { db, d } },                              // drum, then its plural drums
        { { "drums" }, { d, db } },                             // drums, then its singular drum
        { { "DRUMS" }, { d } },                                 // lower-cased; its variants (drumsing, drumss) see the capitals
        { { "drum", "bass" }, { db } },
        { { "drum", "And", "bass" }, { db } },
        { { "drum", "Not", "bass" }, { d } },
        { { "drum", "But", "Not", "bass" }, { d } },
        { { "drum", "But" }, {} },                              // "But" stands as an ordinary word
        { { "All" }, { d, b, db, k } },
        { { "drum", "Or", "All" }, { db, d, k, b } },
        { { "Not", "drum", "bass" }, { d, b, k } },
        { { "Not", "kick" }, { d, b, db } },
        { { "kick", "Or", "bass", "And", "line" }, { k, b } },   // kick or (bass and line)
        { { "loop", "Or", "kick" }, { d, k } },
        { { "and" }, {} },
        { { "piano" }, {} },
    };

    for (auto& c : cases)
        EXPECT_EQ (idsToText (search (c.words, index)), idsToText (c.expected)) << c.words.joinIntoString (" ");

    // An empty range gives no operation at all, even when the list itself has words, as in the
    // next check.
    EXPECT_EQ (createSearchOperation ({}, 0, 0), nullptr);
    EXPECT_EQ (createSearchOperation ({ "drum" }, 0, 0), nullptr);

    // Words outside the list read as empty words, which match nothing.
    auto beyond = createSearchOperation ({ "drum" }, 0, 2);
    ASSERT_NE (beyond, nullptr);
    // "drum" alone would match; joined by and with an empty word it cannot.
    EXPECT_TRUE (beyond->getMatches (index).isEmpty());

    // The same tree serves the next project; there, "Not" has no project to complement.
    auto notKick = createSearchOperation ({ "Not", "kick" }, 0, 2);
    ASSERT_NE (notKick, nullptr);
    EXPECT_EQ (notKick->getMatches (index).size(), 3);
    // The words stay the same and just the project id changes, so the empty result comes from the
    // project not being found.
    auto closed = index;
    closed.projectId = project->getProjectId() + 1;
    EXPECT_TRUE (notKick->getMatches (closed).isEmpty());
}

TEST_F (ProjectSearchTest, EachWordAlsoMatchesItsVariantsInOrder)
{
    // Every variant the query should try is in the index under its own id, so the
    // result lists the variants in the order they were added.
    const std::vector<std::pair<const char*, std::vector<const char*>>> cases =
    {
        { "drums",   { "drums", "druming", "drum", "drumses" } },
        { "bodies",  { "bodies", "bodiing", "body" } },
        { "brushes", { "brushes", "brushing", "brush" } },
        { "leaves",  { "leaves", "leaving", "leaf" } },
        { "dancing", { "dancing", "dancinging", "danc", "dance", "dancs" } },
        { "wolf",    { "wolf", "wolfing", "wolves" } },
        { "guitar",  { "guitar", "guitaring", "guitars" } },
        { "samba",   { "samba", "sambas" } },
        { "go",      { "go", "gos" } },
        { "glass",   { "glass", "glassing" } },
        { "DRUMS",   { "drums", "drumsing", "drumss" } },
        { "bench",   { "bench", "benching", "benches" } },
        { "free",    { "free", "freeing", "frees" } },
        { "tie",     { "tie", "tieing", "ties" } },
        { "bus",     { "bus", "buing", "bu", "buses" } },
        { "houses",  { "houses", "housing", "hous" } },      // "ses" loses its last two letters
    };

    // Near misses that a looser plural or "ing" rule would produce, such as "glasses" for "glass".
    const juce::StringArray decoys { "drumsing", "drumes", "bodys", "leafs", "dancings", "wolfs", "guitares",
                                     "sambaing", "going", "glasses", "glas", "benchs", "fre", "tiing", "housesing", "house" };

    for (auto& [word, variants] : cases)
    {
        SCOPED_TRACE (word);
        std::vector<std::pair<juce::String, juce::Array<int>>> words;
        juce::Array<int> expected;
        juce::StringArray used;

        // Ids count from 1 in the order of the variants. For "drums" they are drums 1, druming 2,
        // drum 3 and drumses 4, so the expected text is "1,2,3,4".
        for (size_t i = 0; i < variants.size(); ++i)
        {
            words.push_back ({ variants[i], { (int) i + 1 } });
            expected.add ((int) i + 1);
            used.add (variants[i]);
        }

        // Words that are not variants of this query must not be matched.
        for (int i = 0; i < decoys.size(); ++i)
            if (! used.contains (decoys[i]))
                words.push_back ({ decoys[i], { 100 + i } });

        // Project id 0 will do because these queries contain neither "Not" nor "All", which need
        // the project's items.
        EXPECT_EQ (idsToText (search ({ word }, makeIndex (0, words))), idsToText (expected));
    }
}

TEST_F (ProjectSearchTest, OrKeepsTheFirstResultThenAddsTheRestFromTheEnd)
{
    // The ids of "zzz" are deliberately out of order. Or keeps 3, 5 and walks 7, 5, 9 from the
    // end: 9 is added, 5 is already there, 7 is added, giving 3,5,9,7.
    const auto index = makeIndex (0, { { "aaa", { 3, 5 } }, { "zzz", { 7, 5, 9 } } });

    // "aaa" and "zzz" have no variant in the index, so the query is aaa or zzz.
    EXPECT_EQ (idsToText (search ({ "aaa", "Or", "zzz" }, index)), "3,5,9,7");
    // And keeps the ids that both sides share, here just 5.
    EXPECT_EQ (idsToText (search ({ "zzz", "And", "aaa" }, index)), "5");
}

TEST_F (ProjectSearchTest, AnIndexWithOneEntryFindsOnlyThatWord)
{
    const auto index = makeIndex (0, { { "snare", { 4 } } });
    // The operation trims and lower-cases its word before the lookup.
    EXPECT_EQ (idsToText (WordMatchOperation ("  Snare ").getMatches (index)), "4");
    EXPECT_TRUE (WordMatchOperation ("snar").getMatches (index).isEmpty());
    // Used directly, the operation tries no variants; those are added by createSearchOperation.
    // "snares" therefore misses "snare" here.
    EXPECT_TRUE (WordMatchOperation ("snares").getMatches (index).isEmpty());
    EXPECT_TRUE (WordMatchOperation ("snare").getMatches (makeIndex (0, {})).isEmpty());
}

TEST_F (ProjectSearchTest, BinarySearchFindsEveryWordOfALargerIndex)
{
    std::vector<std::pair<juce::String, juce::Array<int>>> words;

    // Padding to three digits makes alphabetical and numeric order agree, so id i also sits at
    // position i of the sorted index. Unpadded, "w10" would sort before "w2".
    for (int i = 0; i < 37; ++i)
        words.push_back ({ "w" + juce::String (i).paddedLeft ('0', 3), { i } });

    const auto index = makeIndex (0, words);

    for (int i = 0; i < 37; ++i)
        EXPECT_EQ (idsToText (WordMatchOperation ("w" + juce::String (i).paddedLeft ('0', 3)).getMatches (index)),
                   juce::String (i));

    // The three misses end in different places: "w0005" falls between "w000" and "w001", "a" lies
    // before the first entry and "x" after the last.
    EXPECT_TRUE (WordMatchOperation ("w0005").getMatches (index).isEmpty());
    EXPECT_TRUE (WordMatchOperation ("a").getMatches (index).isEmpty());
    EXPECT_TRUE (WordMatchOperation ("x").getMatches (index).isEmpty());
}
