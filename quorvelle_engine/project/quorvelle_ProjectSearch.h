// Finding the items of a project whose names and descriptions hold the words of a query.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** The keyword index of one project: its words in ascending character-code order, each
    with the ids of the items whose name or description holds it.
*/
struct KeywordIndex
{
    struct Entry
    {
        juce::String word;
        juce::Array<int> itemIds;
    };

    int projectId = 0;
    juce::Array<Entry> entries;
};

//==============================================================================
/** One node of a parsed query. A tree is not changed after it is built, so one tree can
    be evaluated for project after project.
*/
class SearchOperation
{
public:
    SearchOperation (std::unique_ptr<SearchOperation> firstOperand = {},
                     std::unique_ptr<SearchOperation> secondOperand = {});

    /** Deletes the second operand, then the first. */
    virtual ~SearchOperation();

    /** The ids of the project's items that the operation matches. */
    virtual juce::Array<int> getMatches (const KeywordIndex&) const = 0;

protected:
    std::unique_ptr<SearchOperation> first, second;

    JUCE_DECLARE_NON_COPYABLE (SearchOperation)
};

/** The items whose keywords contain one word (lower-cased and trimmed when made). */
class WordMatchOperation  : public SearchOperation
{
public:
    explicit WordMatchOperation (const juce::String& word);
    juce::Array<int> getMatches (const KeywordIndex&) const override;

    const juce::String word;
};

/** Items matched by both operands, in the first operand's order. */
class AndOperation  : public SearchOperation
{
public:
    using SearchOperation::SearchOperation;
    juce::Array<int> getMatches (const KeywordIndex&) const override;
};

/** Items matched by either operand. */
class OrOperation  : public SearchOperation
{
public:
    using SearchOperation::SearchOperation;
    juce::Array<int> getMatches (const KeywordIndex&) const override;
};

/** The items of the open project of the index that the operand does not match; nothing
    when that project is not open.
*/
class NotOperation  : public SearchOperation
{
public:
    explicit NotOperation (std::unique_ptr<SearchOperation> operand);
    juce::Array<int> getMatches (const KeywordIndex&) const override;
};

/** Matches nothing. */
class FalseOperation  : public SearchOperation
{
public:
    FalseOperation() = default;
    juce::Array<int> getMatches (const KeywordIndex&) const override   { return {}; }
};

/** Parses a range of query words into an operation tree; null for no words. The words
    "And", "Or", "Not", "But" and "All" (each translated) join, negate or widen the
    other words; each other word also matches its singular, plural and -ing forms.
    Indices outside the list read as empty words.
*/
std::unique_ptr<SearchOperation> createSearchOperation (const juce::StringArray& words, int startIndex, int numWords);

} // namespace quorvelle_engine
