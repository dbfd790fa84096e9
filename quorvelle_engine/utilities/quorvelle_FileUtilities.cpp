/*
 * Helpers for files on disk and for the tags kept as text in a value tree. The file helpers query
 * the disk on each call and keep no state. The tag helpers share one text form: tagsToString
 * builds it, setTagsProperty stores it, getTagsFromTree splits it and formatTagsForDisplay makes
 * it readable.
 */
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include <sys/stat.h>

namespace quorvelle_engine
{

juce::File findUniqueFileWithNumberSuffix (const juce::File& file)
{
    CRASH_TRACER;

    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
        return file;

    auto base = juce::File::createLegalFileName (file.getFileNameWithoutExtension());

    int numDigits = 0;

    while (numDigits < base.length() && juce::CharacterFunctions::isDigit (base[base.length() - 1 - numDigits]))
        ++numDigits;

    // At most 18 digits are read as the number, so that it cannot overflow; longer
    // runs of digits keep their leading part in the name.
    numDigits = std::min (numDigits, 18);

    juce::int64 number = 0;

    if (numDigits > 0)
    {
        const int digitsStart = base.length() - numDigits;
        // Leading zeros are lost here: "Take 007" is read as 7, so the first name tried is "Take
        // 8".
        number = base.substring (digitsStart).getLargeIntValue();

        // A minus sign directly before the digits makes the number negative.
        if (digitsStart > 0 && base[digitsStart - 1] == '-')
            number = -number;

        // Trimming drops the blank before the digits, because the candidate name adds its own;
        // otherwise "Take 3" would lead to two blanks before the 4.
        base = base.substring (0, digitsStart).trimEnd();
    }

    const auto folder = file.getParentDirectory();
    const auto extension = file.getFileExtension();

    // Counts up from the file's own number, so lower gaps stay unfilled: with "Take 3" to "Take 5"
    // present, "Take 3" gives "Take 6".
    for (;;)
    {
        const auto candidate = folder.getChildFile (base + " " + juce::String (number + 1) + extension);

        if (candidate.getFullPathName().isEmpty() || ! candidate.exists())
            return candidate;

        ++number;
    }
}

bool createFolderWithParents (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();

    // The root is its own parent, which ends the recursion when no existing folder was met on the
    // way up.
    if (parent == folder || ! createFolderWithParents (parent))
        return false;

    // Its parent is there now: a failure here is one, unless another maker came first.
    return folder.createDirectory().wasOk() || folder.isDirectory();
}

juce::int64 getModificationTimeNs (const juce::File& f)
{
    struct stat info;

    if (::stat (f.getFullPathName().toRawUTF8(), &info) != 0)
        return 0;

    // Widened to 64 bits before multiplying, since the product exceeds 32 bits from 3 seconds on.
    return (juce::int64) info.st_mtim.tv_sec * 1000000000 + (juce::int64) info.st_mtim.tv_nsec;
}

juce::String tagsToString (juce::StringArray tags)
{
    juce::StringArray cleaned;

    for (auto tag : tags)
    {
        tag = tag.trim();

        if (tag.isNotEmpty())
            cleaned.add (tag);
    }

    // For example, " lead vox ", "" and "dry" become "lead_vox|dry".
    return cleaned.joinIntoString ("|").replaceCharacter (' ', '_');
}

void setTagsProperty (juce::ValueTree& tree, const juce::StringArray& tags)
{
    if (! tree.isValid())
        return;

    const auto text = tagsToString (tags);

    if (text.isNotEmpty())
        tree.setProperty (ModelIds::tags, text, nullptr);
    else
        tree.removeProperty (ModelIds::tags, nullptr);
}

juce::StringArray getTagsFromTree (const juce::ValueTree& tree)
{
    // Underscores are not turned back into spaces: "lead_vox|dry" gives "lead_vox" and "dry". A
    // missing property reads as empty text.
    return juce::StringArray::fromTokens (tree[ModelIds::tags].toString(), "|", "\"");
}

juce::String formatTagsForDisplay (const juce::String& storedTags)
{
    // An underscore typed in the original tag is shown as a space too.
    return storedTags.replaceCharacter ('_', ' ').replace ("|", ", ");
}

} // namespace quorvelle_engine
