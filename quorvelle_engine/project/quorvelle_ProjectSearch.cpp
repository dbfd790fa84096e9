// Finding the items of a project whose names and descriptions hold the words of a query.
#include "quorvelle_ProjectSearch.h"
#include "quorvelle_ProjectManager.h"

namespace quorvelle_engine
{

// Operands are owned and may be null here, but And and Or call both unchecked and Not calls the
// first, so whoever builds those must supply them.
SearchOperation::SearchOperation (std::unique_ptr<SearchOperation> f, std::unique_ptr<SearchOperation> s)
    : first (std::move (f)), second (std::move (s))
{
}

SearchOperation::~SearchOperation()
{
    second.reset();
    first.reset();
}

//==============================================================================
WordMatchOperation::WordMatchOperation (const juce::String& w)
    : word (w.toLowerCase().trim())
{
}

// Binary search that keeps the word, if present, inside [lo, hi) and tests the entry at lo. With
// five entries and the word at index 4, lo goes 0, 2, 3, 4. The entries must be sorted in the
// case-sensitive order that compare uses; an empty index skips the loop.
juce::Array<int> WordMatchOperation::getMatches (const KeywordIndex& index) const
{
    int lo = 0, hi = index.entries.size();

    while (lo < hi)
    {
        const auto& entry = index.entries.getReference (lo);

        if (entry.word == word)
            return entry.itemIds;

        const int mid = (lo + hi) / 2;

        // One entry is left and it was just tested; going on could leave lo unchanged and loop
        // forever.
        if (mid == lo)
            break;

        if (word.compare (index.entries.getReference (mid).word) < 0)
            hi = mid;
        else
            lo = mid;
    }

    return {};
}

juce::Array<int> AndOperation::getMatches (const KeywordIndex& index) const
{
    const auto a = first->getMatches (index);

    if (a.isEmpty())
        return {};

    const auto b = second->getMatches (index);

    if (b.isEmpty())
        return {};

    juce::Array<int> result;

    for (auto id : a)
        if (b.contains (id))
            result.add (id);

    return result;
}

juce::Array<int> OrOperation::getMatches (const KeywordIndex& index) const
{
    const auto a = first->getMatches (index);
    const auto b = second->getMatches (index);

    if (a.isEmpty())
        return b;

    if (b.isEmpty())
        return a;

    auto result = a;

    // Ids missing from the first list are appended from the end of the second: {1, 2} with {2, 3,
    // 4} gives {1, 2, 4, 3}.
    for (int i = b.size(); --i >= 0;)
        result.addIfNotAlreadyThere (b.getUnchecked (i));

    return result;
}

NotOperation::NotOperation (std::unique_ptr<SearchOperation> operand)
    : SearchOperation (std::move (operand))
{
}

juce::Array<int> NotOperation::getMatches (const KeywordIndex& index) const
{
    Project::Ptr project;

    if (auto* pm = ProjectManager::getInstance())
    {
        // The lock covers just the look-up, as findProjectWithId requires; the counted pointer
        // keeps the project alive after it is released.
        const juce::ScopedLock sl (pm->lock);
        project = pm->findProjectWithId (index.projectId);
    }

    if (project == nullptr)
        return {};

    juce::Array<ProjectItemID> ids;
    project->getAllProjectItemIDs (ids);

    juce::Array<int> result;

    for (auto& id : ids)
        result.add (id.getItemID());

    for (auto id : first->getMatches (index))
        result.removeAllInstancesOf (id);

    return result;
}

//==============================================================================
namespace
{
    std::unique_ptr<SearchOperation> orWith (std::unique_ptr<SearchOperation> tree, const juce::String& variant)
    {
        return std::make_unique<OrOperation> (std::move (tree), std::make_unique<WordMatchOperation> (variant));
    }

    /** The word with its -ing form, the stem of an -ing word, and its singular or plural. */
    std::unique_ptr<SearchOperation> createWordTree (juce::String w)
    {
        std::unique_ptr<SearchOperation> tree = std::make_unique<WordMatchOperation> (w);

        auto drop = [] (const juce::String& s, int n) { return s.dropLastCharacters (n); };

        // Short words and those ending in a, i or u get no -ing form. Otherwise a final e or
        // plural ending is dropped first: make gives making, dances gives dancing, while see and
        // press keep their letters.
        if (w.length() > 2 && ! (w.endsWith ("a") || w.endsWith ("i") || w.endsWith ("u")))
        {
            if (w.endsWith ("e") && ! (w.endsWith ("ee") || w.endsWith ("ie")))
                tree = orWith (std::move (tree), drop (w, 1) + "ing");
            else if (w.endsWith ("ss") || ! w.endsWith ("s"))
                tree = orWith (std::move (tree), w + "ing");
            else if (w.endsWith ("es"))
                tree = orWith (std::move (tree), drop (w, 2) + "ing");
            else
                tree = orWith (std::move (tree), drop (w, 1) + "ing");
        }

        // The length test keeps words such as sing whole. For making, both mak and make are added
        // because the stem may have lost an e; w becomes mak, so the plural step below adds maks.
        if (w.endsWith ("ing") && w.length() > 4)
        {
            const auto stem = drop (w, 3);
            tree = orWith (std::move (tree), stem);
            tree = orWith (std::move (tree), stem + "e");
            w = stem;
        }

        if (w.endsWith ("s"))
        {
            // Special endings come before the plain s: dishes gives dish, buses gives bus, berries
            // gives berry, wolves gives wolf, and press gains nothing here.
            if (w.endsWith ("shes") || w.endsWith ("ches"))
                tree = orWith (std::move (tree), drop (w, 2));
            else if (w.endsWith ("ses"))
                tree = orWith (std::move (tree), drop (w, 2));
            else if (w.endsWith ("ss"))
                {}
            else if (w.endsWith ("ies"))
                tree = orWith (std::move (tree), drop (w, 3) + "y");
            else if (w.endsWith ("ves"))
                tree = orWith (std::move (tree), drop (w, 3) + "f");
            else
            {
                // A plain final s may mark a plural or belong to the singular, so both are tried:
                // bus gives bu and buses.
                tree = orWith (std::move (tree), drop (w, 1));
                tree = orWith (std::move (tree), w + "es");
            }
        }
        else if (w.endsWith ("f"))
            tree = orWith (std::move (tree), drop (w, 1) + "ves");
        else if (w.endsWith ("y"))
            tree = orWith (std::move (tree), drop (w, 1) + "ies");
        else if (w.endsWith ("sh") || w.endsWith ("ch"))
            tree = orWith (std::move (tree), w + "es");
        else
            tree = orWith (std::move (tree), w + "s");

        return tree;
    }
}

std::unique_ptr<SearchOperation> createSearchOperation (const juce::StringArray& words, int start, int num)
{
    if (num <= 0)
        return {};

    auto wordAt = [&] (int i) { return words[start + i]; };   // out of range reads as ""

    // Operators are recognised by case-sensitive comparison with the translated words, so a
    // lower-case spelling is searched for as text.
    const auto opAnd = TRANS("And"), opOr = TRANS("Or"), opNot = TRANS("Not"),
               opBut = TRANS("But"), opAll = TRANS("All");

    const auto w0 = wordAt (0);

    if (num == 1)
    {
        if (w0 == opAll)
            return std::make_unique<NotOperation> (std::make_unique<FalseOperation>());

        return createWordTree (w0);
    }

    // Not takes in all that follows: Not a Or b is read as Not (a Or b).
    if (w0 == opNot)
        return std::make_unique<NotOperation> (createSearchOperation (words, start + 1, num - 1));

    if (num == 2)
        return std::make_unique<AndOperation> (createWordTree (w0), createWordTree (wordAt (1)));

    auto left = createWordTree (w0);
    const auto w1 = wordAt (1), w2 = wordAt (2);

    // The rest of the range becomes the right operand, so there is no precedence: a And b Or c is
    // a And (b Or c).
    if (w1 == opOr)
        return std::make_unique<OrOperation> (std::move (left), createSearchOperation (words, start + 2, num - 2));

    if (w1 == opAnd)
        return std::make_unique<AndOperation> (std::move (left), createSearchOperation (words, start + 2, num - 2));

    // Four words are needed so that the negated part has at least one; NotOperation would
    // otherwise get a null operand.
    if (w1 == opBut && w2 == opNot && num >= 4)
        return std::make_unique<AndOperation> (std::move (left),
                                               std::make_unique<NotOperation> (createSearchOperation (words, start + 3, num - 3)));

    if (w1 == opNot)
        return std::make_unique<AndOperation> (std::move (left),
                                               std::make_unique<NotOperation> (createSearchOperation (words, start + 2, num - 2)));

    // Words side by side are joined as if And stood between them, and w1 starts the range parsed
    // next.
    return std::make_unique<AndOperation> (std::move (left), createSearchOperation (words, start + 1, num - 1));
}

} // namespace quorvelle_engine
