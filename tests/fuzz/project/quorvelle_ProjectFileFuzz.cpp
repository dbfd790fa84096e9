// libFuzzer target: feeds arbitrary bytes to the project file reader. Any crash, hang or
// sanitizer report is a fault, and so is a result that breaks the reader's promises:
// entries without an id or an offset, more entries than an index may hold, strings
// longer than the input, or contents that do not survive being written and read again.

#include <quorvelle_engine/project/quorvelle_ProjectFileFormat.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>

using quorvelle_engine::ProjectFileFormat;

namespace
{
    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    const auto contents = ProjectFileFormat::readContents (in);

    check (contents.hasMagic || contents.projectId == 0);
    check (contents.entries.size() <= ProjectFileFormat::maxItemIndexCount);
    check (contents.properties.size() <= (int) size);

    // A byte that is not well-formed UTF-8 reads as U+FFFD, three bytes long.
    for (auto& v : contents.properties.getAllValues())
        check ((size_t) v.getNumBytesAsUTF8() <= 3 * size);

    juce::Array<int> ids;
    juce::Array<ProjectFileFormat::ItemRecord> records;

    for (auto& e : contents.entries)
    {
        check (e.itemId != 0 && e.fileOffset > 0);

        ProjectFileFormat::ItemRecord r;

        if (ProjectFileFormat::readItemRecord (in, e.fileOffset, r))
        {
            check ((size_t) (r.name.getNumBytesAsUTF8() + r.type.getNumBytesAsUTF8()
                              + r.descriptionText.getNumBytesAsUTF8() + r.file.getNumBytesAsUTF8()) <= 3 * size);
            check (std::isfinite (r.length));
            ids.add (e.itemId);
            records.add (r);
        }
    }

    ProjectFileFormat::KeywordIndex keywords;

    if (ProjectFileFormat::readKeywordIndex (in, contents.keywordIndexOffset, keywords))
    {
        size_t numIds = 0;

        for (auto& list : keywords.itemIds)
            numIds += (size_t) list.size();

        check (numIds * 4 <= size);
    }

    // What was read is written again and must read back the same, undamaged.
    const int projectId = contents.projectId != 0 ? contents.projectId : 1;
    juce::MemoryOutputStream out;
    ProjectFileFormat::WrittenLayout layout;
    check (ProjectFileFormat::write (out, projectId, contents.properties, ids, records, layout));

    juce::MemoryInputStream back (out.getData(), out.getDataSize(), false);
    const auto reread = ProjectFileFormat::readContents (back);
    check (! reread.damaged && reread.projectId == projectId);
    check (reread.properties.size() == contents.properties.size());
    check (reread.entries.size() == ids.size());

    for (int i = 0; i < ids.size(); ++i)
    {
        check (reread.entries[i].itemId == ids[i]);
        ProjectFileFormat::ItemRecord r;
        check (ProjectFileFormat::readItemRecord (back, reread.entries[i].fileOffset, r));
        check (r == records.getReference (i));
    }

    return 0;
}
