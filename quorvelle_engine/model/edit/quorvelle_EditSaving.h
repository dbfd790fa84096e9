// Clearing away what an interrupted save of an edit file left beside it.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** Deletes the unfinished files that a save of the edit file left beside it when it was
    killed while writing (the siblings a save writes before renaming one into place).
    The edit file and its temporary copy, the recovery copy of unsaved work, are kept.
    Returns how many files were deleted.
*/
int removeStrayFilesOfInterruptedSaves (const juce::File& editFile);

/** True when two edit documents hold the same content: the same as comparing what
    prepareEditXmlForComparison leaves of each with isEquivalentTo (attributes in any
    order), without changing or copying either document.
*/
bool editDocumentsMatch (const juce::XmlElement& a, const juce::XmlElement& b);

/** editDocumentsMatch of a document and the document whose tree (as read by
    SafeXmlParser::parseTextToTree) is given, for a tree that makes the same elements as
    its text (its sameElementsFromTree): without making those elements.
*/
bool editDocumentMatchesTree (const juce::XmlElement& a, const juce::ValueTree& b);

} // namespace quorvelle_engine
