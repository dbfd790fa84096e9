// The common base of the tagged libraries: tag bookkeeping, saving and tree hand-over.

#include "TaggedLibrary.h"

#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    /** Walks the framework's binary tree format without building anything, checking
        that it stays inside the bytes it was given.
    */
    struct TreeStreamCheck
    {
        const juce::uint8* data;
        size_t size, pos = 0;

        // pos never passes size, so this unsigned difference cannot wrap round.
        size_t remaining() const noexcept   { return size - pos; }

        bool readByte (juce::uint8& b)
        {
            if (pos >= size)
                return false;

            b = data[pos++];
            return true;
        }

        // Reads a size byte, then up to four value bytes, lowest first. The size byte's low seven
        // bits count the value bytes and its top bit is the sign: 02 2C 01 gives 0x2C + 0x100 =
        // 300, 82 2C 01 gives -300, and a lone 00 gives 0. Four value bytes can also set the top
        // bit of the result, so callers must test a count for being negative.
        bool readCompressedInt (int& value)
        {
            juce::uint8 sizeByte;

            if (! readByte (sizeByte))
                return false;

            const int numBytes = sizeByte & 0x7f;

            if (numBytes > 4 || remaining() < (size_t) numBytes)
                return false;

            juce::uint32 v = 0;

            for (int i = 0; i < numBytes; ++i)
                v |= ((juce::uint32) data[pos++]) << (8 * i);

            value = (sizeByte & 0x80) != 0 ? -(int) v : (int) v;
            return true;
        }

        // Leaves pos just behind the terminating zero; text that runs to the end of the data
        // without one fails.
        bool skipString()
        {
            while (pos < size)
                if (data[pos++] == 0)
                    return true;

            return false;
        }

        // Steps over one property value. The length read first covers the marker byte as well as
        // the payload, so an int has the length 5: one marker and four bytes. A length of 0 is a
        // value without even a marker.
        bool checkVar (int depth)
        {
            int numBytes = 0;

            if (depth > 64 || ! readCompressedInt (numBytes) || numBytes < 0 || (size_t) numBytes > remaining())
                return false;

            if (numBytes == 0)
                return true;

            const auto end = pos + (size_t) numBytes;
            const auto marker = data[pos++];

            // Fixed-size values must be exactly as long as their reader takes, so that
            // the framework's reader stays in step with this walk.
            switch (marker)
            {
                case 1:         if (numBytes != 5) return false; break;   // int
                case 4: case 6: if (numBytes != 9) return false; break;   // double, int64
                // These markers have no payload, so the length is the marker byte alone.
                case 2: case 3: case 9: if (numBytes != 1) return false; break;
                case 7:                                                    // an array
                {
                    // The inner walk uses the same data but ends at this value's end, so no
                    // element can reach into what follows the array. Positions stay absolute,
                    // which is why inner.pos can be compared with end.
                    TreeStreamCheck inner { data, end, pos };
                    int count = 0;

                    // An element takes at least its size byte, so a count above the bytes left is
                    // refused before the loop starts.
                    if (! inner.readCompressedInt (count) || count < 0 || (size_t) count > inner.remaining())
                        return false;

                    for (int i = 0; i < count; ++i)
                        if (! inner.checkVar (depth + 1))
                            return false;

                    if (inner.pos != end)
                        return false;

                    break;
                }
                // Other markers may have any length that fits; their bytes are stepped over
                // unread.
                default: break;
            }

            pos = end;
            return true;
        }

        bool checkTree (int depth)
        {
            int count = 0;

            // The depth limit bounds the recursion, so deeply nested data cannot use up the stack.
            if (depth > 256 || ! skipString())
                return false;

            // A property takes at least two bytes, the zero that ends its name and the size byte
            // of its value. With 10 bytes left, a count of 6 is therefore refused (10 / 2 = 5).
            if (! readCompressedInt (count) || count < 0 || (size_t) count > remaining() / 2)
                return false;

            for (int i = 0; i < count; ++i)
                if (! skipString() || ! checkVar (depth))
                    return false;

            // A child needs at least three bytes (the end of its type name and two counts), so
            // half the remaining bytes is a generous upper bound here.
            if (! readCompressedInt (count) || count < 0 || (size_t) count > remaining() / 2)
                return false;

            for (int i = 0; i < count; ++i)
                if (! checkTree (depth + 1))
                    return false;

            return true;
        }
    };
}

TaggedLibrary::TaggedLibrary()
    : serialNumber ([]
      {
          // Libraries are made on the message thread only.
          static juce::uint32 made = 0;
          return ++made;
      }())
{
    getLiveLibraries().add (this);
}

TaggedLibrary::~TaggedLibrary()
{
    getLiveLibraries().removeFirstMatchingValue (this);
    state.removeListener (this);
}

juce::Array<TaggedLibrary*>& TaggedLibrary::getLiveLibraries()
{
    // Built on first use, so the list exists before the first library enters itself.
    static juce::Array<TaggedLibrary*> libraries;
    return libraries;
}

void TaggedLibrary::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (isTagProperty (tree, property))
        markTagsChanged();
}

void TaggedLibrary::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (itemHasTags (parent, child))
        markTagsChanged();
}

void TaggedLibrary::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (itemHasTags (parent, child))
        markTagsChanged();
}

void TaggedLibrary::markTagsChanged()
{
    tagsDirty = true;
    sendChangeMessage();
}

void TaggedLibrary::setLibraryTree (juce::ValueTree newTree)
{
    // The listener comes off before the assignment, so the library hears nothing of the swap and
    // markTagsChanged gives the one notice.
    state.removeListener (this);
    state = newTree;
    state.addListener (this);
    markTagsChanged();
}

// Sends no message, so TagManager::updateTags can call it without making its own list stale again.
void TaggedLibrary::rebuildTagList()
{
    if (! tagsDirty)
        return;

    juce::StringArray tags;

    for (int i = state.getNumChildren(); --i >= 0;)
        tags.addArray (getTagsFromTree (state.getChild (i)));

    tags.removeDuplicates (false);
    tags.sortNatural();
    allTags = tags;
    tagsDirty = false;
}

void TaggedLibrary::saveLibrary()
{
    CRASH_TRACER;

    if (! state.isValid())
        return;

    const auto target = getLibraryFile();

    if (target == juce::File())
        return;

    // Its destructor deletes the temporary file, so the early returns below leave nothing behind.
    juce::TemporaryFile temp (target, 0);

    {
        juce::FileOutputStream out (temp.getFile(), 16384);

        if (! out.openedOk())
            return;

        state.writeToStream (out);
        // Flushed before the status is read, so that a write error still waiting in the buffer,
        // such as a full disk, counts as a failure.
        out.flush();

        if (out.getStatus().failed())
            return;
    }

    // The stream has been closed by the end of its block; Windows would not let a file that is
    // still open be moved over the target.
    if (temp.getFile().existsAsFile())
        temp.overwriteTargetFileWithTemporary();
}

bool TaggedLibrary::isTagsOfItemType (const juce::ValueTree& tree, const juce::Identifier& property, const juce::Identifier& itemType)
{
    return property == ModelIds::tags && tree.hasType (itemType);
}

bool TaggedLibrary::hasTagsOfItemType (const juce::ValueTree& child, const juce::Identifier& itemType)
{
    return child.hasType (itemType) && child[ModelIds::tags].toString().isNotEmpty();
}

void TaggedLibrary::startBackgroundJob (ThreadPoolJobWithProgress* job)
{
    auto* manager = BackgroundJobManager::getInstance();
    job->manager = manager;
    // Registered before it is queued: the pool may run and delete the job at once, and the pointer
    // must not be used after that.
    manager->addJob (job);
    manager->getThreadPool().addJob (job, true);
}

void TaggedLibrary::moveTextPropertiesToData (juce::ValueTree& tree)
{
    CRASH_TRACER;

    if (tree.hasProperty (ModelIds::__TEXT))
    {
        // Overwrites a DATA property that is already there.
        tree.setProperty (ModelIds::DATA, tree[ModelIds::__TEXT], nullptr);
        tree.removeProperty (ModelIds::__TEXT, nullptr);
    }

    for (auto child : tree)
        moveTextPropertiesToData (child);
}

juce::ValueTree TaggedLibrary::readTreeFromData (const void* data, size_t numBytes)
{
    TreeStreamCheck check { static_cast<const juce::uint8*> (data), numBytes };

    if (numBytes == 0 || ! check.checkTree (0))
        return {};

    // The reader gets exactly the bytes that the check walked over, so anything after the tree is
    // ignored. The stream reads the caller's memory without copying it.
    juce::MemoryInputStream in (data, check.pos, false);
    return juce::ValueTree::readFromStream (in);
}

juce::ValueTree TaggedLibrary::readTreeFromFile (const juce::File& file, juce::int64 maxBytes)
{
    // The size is tested before loading, so a refused file never takes up memory.
    if (! file.existsAsFile() || file.getSize() > maxBytes)
        return {};

    juce::MemoryBlock block;

    if (! file.loadFileAsData (block))
        return {};

    return readTreeFromData (block.getData(), block.getSize());
}

juce::File TaggedLibrary::keepDamagedFileAside (const juce::File& file)
{
    auto aside = file.getSiblingFile (file.getFileNameWithoutExtension() + " (damaged)" + file.getFileExtension());

    if (aside.exists())
        aside = findUniqueFileWithNumberSuffix (aside);

    if (file.moveFileTo (aside))
    {
        juce::Logger::writeToLog ("*** ERROR: The library file " + file.getFullPathName()
                                    + " could not be read and was kept as " + aside.getFullPathName());
        return aside;
    }

    juce::Logger::writeToLog ("*** ERROR: The library file " + file.getFullPathName() + " could not be read");
    return file;
}
