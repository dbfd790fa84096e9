// Reading, extending and saving the track image library, and turning track image
// values into pictures.
#include "ImageLibrary.h"

#include <misc/UIInteraction.h>
#include <quorvelle_engine/utilities/quorvelle_BackgroundJobManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/utilities/quorvelle_ThreadPoolJobWithProgress.h>

#include <BinaryData.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

namespace
{
    // Keeps the user's track images as children of a value tree, each with a name, an encoded
    // thumbnail and the MD5 of its source file. A background job reads the file and hands the tree
    // over on the message thread; images added before that wait in a pending list and are merged
    // in afterwards. Later additions and removals change the tree and rewrite the file at once. A
    // track image value is either "id:" with the name of a built-in drawing or the thumbnail
    // itself as text, and the static functions turn both into pictures through the shared image
    // cache.
    const juce::Identifier imagesType ("IMAGES"), imageType ("IMAGE"),
                           nameProperty ("name"), thumbProperty ("thumb"), md5Property ("thumbMd5");

    constexpr int thumbnailWidth = 128;

    juce::String getFileMd5 (const juce::File& file)
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
            return juce::String::repeatedString ("0", 32);

        juce::MemoryBlock data;
        in.readIntoMemoryBlock (data);
        return juce::MD5 (data).toHexString();
    }

    /** The image cache key of a byte run: its 32-bit little-endian words from the fifth
        byte on, exclusive-or'ed, the last one padded with zero bytes.
    */
    juce::int64 xorOfWordsFromFifthByte (const void* data, size_t size)
    {
        juce::uint32 x = 0;
        auto* bytes = static_cast<const juce::uint8*> (data);

        // With 6 bytes, only bytes 4 and 5 remain, and they fill the low half of a single word. Up
        // to 4 bytes give 0.
        for (size_t i = 4; i < size; i += 4)
        {
            juce::uint32 word = 0;

            for (size_t b = 0; b < 4 && i + b < size; ++b)
                word |= (juce::uint32) bytes[i + b] << (8 * b);

            x ^= word;
        }

        // Going through the signed 32-bit type extends the sign: 0x80000000 becomes
        // 0xffffffff80000000. Leaving out that step would change the key.
        return (juce::int64) (juce::int32) x;
    }

    juce::String formatSeconds (double seconds)
    {
        return juce::String (seconds, 2);
    }

    /** Reads a library file: the binary tree stream, else the XML form; an invalid tree
        when the file holds neither, or holds a binary tree it does not end with.
    */
    juce::ValueTree readLibraryFile (const juce::File& file)
    {
        juce::MemoryBlock data;

        // A missing file and an empty one both end here. The caller tells them from a damaged one
        // by the file's size.
        if (! file.loadFileAsData (data) || data.isEmpty())
            return {};

        {
            juce::MemoryInputStream in (data, false);
            auto tree = juce::ValueTree::readFromStream (in);

            if (tree.hasType (imagesType))
            {
                // A cut or damaged stream may still give a tree: only one that writes
                // back to exactly the file's bytes is the file's tree.
                juce::MemoryOutputStream rewritten;
                tree.writeToStream (rewritten);

                if (rewritten.getMemoryBlock() == data)
                    return tree;
            }
        }

        if (auto xml = quorvelle_engine::SafeXmlParser::parseText (data.toString()).xml)
        {
            auto tree = juce::ValueTree::fromXml (*xml);

            if (tree.hasType (imagesType))
                return tree;
        }

        return {};
    }
}

//==============================================================================
class ImageLibrary::LoadTask  : public quorvelle_engine::ThreadPoolJobWithProgress,
                                private juce::AsyncUpdater
{
public:
    // Runs on a pool thread, while the tree is delivered on the message thread. The task shares
    // the handover rather than pointing at the library, so the library may be destroyed while the
    // task is still working.
    LoadTask (std::shared_ptr<Handover> h, const juce::File& f)
        : ThreadPoolJobWithProgress (TRANS("Loading Images")), handover (std::move (h)), file (f)
    {
    }

    ~LoadTask() override
    {
        // An update still pending must not reach a task that is gone, which can happen when the
        // wait in runJob ends early.
        cancelPendingUpdate();
    }

    JobStatus runJob() override
    {
        CRASH_TRACER;
        const double start = juce::Time::getMillisecondCounterHiRes();

        {
            const quorvelle_engine::ScopedCrashTrace trace (__FILE__, "loadValueTree", __LINE__);
            loadedTree = readLibraryFile (file);

            if (! loadedTree.isValid())
            {
                // Only a file with content is put aside; a missing or empty one is simply the
                // start of a new library.
                if (file.getSize() > 0)
                    keepDamagedFileAside();

                // An empty tree of the right type is still valid, unlike the one a failed read
                // returns.
                loadedTree = juce::ValueTree (imagesType);
            }

            quorvelle_engine::writeLogLine ("Image database loaded " + juce::String (loadedTree.getNumChildren())
                                              + " images in "
                                              + formatSeconds ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0)
                                              + " seconds");
        }

        progress = 0.5f;
        // The tree must be complete before this call, since the message thread reads it from here
        // on.
        triggerAsyncUpdate();

        // The task has to stay alive until the message thread has taken the tree, because its
        // destructor cancels the delivery. The wait wakes every half second to see whether the job
        // should stop or the library has gone.
        while (! treeTaken.wait (500))
            if (shouldExit() || isLibraryGone())
                break;

        progress = 1.0f;
        return jobHasFinished;
    }

    float getCurrentTaskProgress() override     { return progress; }

private:
    void keepDamagedFileAside()
    {
        // Moving the file away keeps its bytes from being overwritten by the next save. The
        // sibling's name is one not yet in use, so files put aside earlier stay too.
        const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable").getNonexistentSibling();

        if (file.moveFileTo (aside))
            quorvelle_engine::writeErrorLine ("The track image library " + file.getFullPathName()
                                                + " could not be read; it was kept as " + aside.getFullPathName()
                                                + " and the library starts empty");
        else
            quorvelle_engine::writeErrorLine ("The track image library " + file.getFullPathName()
                                                + " could not be read; the library starts empty");
    }

    bool isLibraryGone()
    {
        const juce::ScopedLock sl (handover->lock);
        return handover->library == nullptr;
    }

    void handleAsyncUpdate() override
    {
        CRASH_TRACER;

        {
            // The lock is held during the whole handover: the library's destructor needs it as
            // well, so the library cannot disappear halfway through takeLoadedTree.
            const juce::ScopedLock sl (handover->lock);

            if (auto* library = handover->library)
                library->takeLoadedTree (loadedTree);
        }

        // Signalled even when the library has gone, so that the job does not wait for nothing.
        treeTaken.signal();
    }

    std::shared_ptr<Handover> handover;
    const juce::File file;
    juce::ValueTree loadedTree;
    juce::WaitableEvent treeTaken;
    std::atomic<float> progress { 0.0f };
};

//==============================================================================
ImageLibrary& ImageLibrary::getInstance()
{
    // Created on first use, with loading started straight away. The static is a plain pointer, so
    // the library is not destroyed along with the static objects at exit.
    static ImageLibrary* instance = []
    {
        CRASH_TRACER;
        auto* library = new ImageLibrary (getPreferencesFolder().getChildFile ("TrackImages.qvlimages"));
        library->startLoading();
        return library;
    }();

    return *instance;
}

ImageLibrary::ImageLibrary (const juce::File& f)
    : libraryFile (f), handover (std::make_shared<Handover>())
{
    // No lock is needed yet, as the handover has not been given to a task.
    handover->library = this;
}

ImageLibrary::~ImageLibrary()
{
    // Waits for a handover in progress, then makes any later one skip this library.
    const juce::ScopedLock sl (handover->lock);
    handover->library = nullptr;
}

void ImageLibrary::startLoading()
{
    auto* manager = quorvelle_engine::BackgroundJobManager::getInstance();
    auto* task = new LoadTask (handover, libraryFile);
    task->manager = manager;
    // The manager must know the task before the pool gets it: the pool deletes the task when it
    // has finished, which may be soon after the next line, so the pointer must not be used after
    // that.
    manager->addJob (task);
    manager->getThreadPool().addJob (task, true);
}

void ImageLibrary::takeLoadedTree (const juce::ValueTree& tree)
{
    // Tree objects share their content when assigned, so the library goes on with the very tree
    // the task has read.
    images = tree;
    appendPendingImages();
}

void ImageLibrary::appendPendingImages()
{
    bool added = false;

    for (auto& image : pendingImages)
    {
        const auto md5 = image[md5Property].toString();
        bool known = false;

        // An image waiting since before the load may already be in the file; the same MD5 means
        // the same source file, and it is not added twice.
        for (const auto& child : images)
            known = known || child[md5Property].toString() == md5;

        if (! known)
        {
            images.appendChild (image, nullptr);
            added = true;
        }
    }

    pendingImages.clear();

    // A load that brings nothing new leaves the file on disk untouched.
    if (added)
        saveImagesFile();
}

juce::String ImageLibrary::addImageFromFile (const juce::File& file)
{
    CRASH_TRACER;

    juce::JPEGImageFormat jpeg;
    juce::PNGImageFormat png;
    juce::GIFImageFormat gif;
    juce::ImageFileFormat* format = nullptr;

    // The format is chosen by the file's extension and decides only how the thumbnail is encoded;
    // the picture is decoded separately further down.
    for (auto* f : std::initializer_list<juce::ImageFileFormat*> { &jpeg, &png, &gif })
        if (format == nullptr && f->usesFileExtension (file))
            format = f;

    auto fail = []
    {
        UIInteraction::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS("Unable to add image"),
                                       TRANS("The selected image was unable to be added to the library because the image "
                                             "format could not be recognised. Try using a standard JPEG, PNG or GIF image."));
        return juce::String();
    };

    if (format == nullptr)
        return fail();

    juce::ValueTree image (imageType);
    image.setProperty (nameProperty, file.getFileNameWithoutExtension(), nullptr);
    // Taken over the file's bytes, so a renamed copy counts as the same image, while the same
    // picture saved again in another format does not.
    const auto md5 = getFileMd5 (file);

    auto findKnown = [&] (const juce::Array<juce::ValueTree>& candidates) -> juce::String
    {
        for (int i = candidates.size(); --i >= 0;)
            if (candidates.getReference (i)[md5Property].toString() == md5)
                return candidates.getReference (i)[thumbProperty].toString();

        return {};
    };

    juce::Array<juce::ValueTree> known;

    for (const auto& child : images)
        known.add (child);

    // Images still waiting for the load count as known, so choosing a file twice in that time adds
    // it once.
    known.addArray (pendingImages);

    // A known image returns its stored value before the picture is decoded, and the library is not
    // written.
    if (auto value = findKnown (known); value.isNotEmpty())
        return value;

    const auto picture = juce::ImageFileFormat::loadFrom (file);

    if (! picture.isValid() || picture.getWidth() < 1 || picture.getHeight() < 1)
        return fail();

    // The width is fixed and the height follows the proportions: 400 x 200 gives 128 / 2 = 64. A
    // strip of 4000 x 10 gives 0.32, rounded to 0, which the next line raises to 1.
    const int thumbHeight = juce::roundToInt ((double) thumbnailWidth / ((double) picture.getWidth() / (double) picture.getHeight()));
    const auto thumbnail = picture.rescaled (thumbnailWidth, std::max (1, thumbHeight), juce::Graphics::highResamplingQuality);

    juce::MemoryOutputStream encoded;

    // The framework's GIF format cannot write: a GIF's thumbnail is kept as PNG.
    if (format == &gif)
        png.writeImageToStream (thumbnail, encoded);
    else
        format->writeImageToStream (thumbnail, encoded);

    image.setProperty (thumbProperty, encoded.getMemoryBlock(), nullptr);
    image.setProperty (md5Property, md5, nullptr);

    if (! isLoaded())
    {
        // Not saved yet: takeLoadedTree adds the waiting images to the tree and saves them. The
        // caller can use the value right away, as it holds the thumbnail itself.
        pendingImages.add (image);
        return image[thumbProperty].toString();
    }

    images.appendChild (image, nullptr);
    saveImagesFile();
    return image[thumbProperty].toString();
}

bool ImageLibrary::removeImage (int index)
{
    // The index counts user images only, without the built-in drawings. The values given out for
    // an image contain its thumbnail, so they do not depend on its entry here.
    if (! isLoaded() || ! juce::isPositiveAndBelow (index, images.getNumChildren()))
        return false;

    images.removeChild (index, nullptr);
    saveImagesFile();
    return true;
}

void ImageLibrary::saveImagesFile()
{
    CRASH_TRACER;

    // Writing an unloaded library would replace the stored images with nothing.
    if (! isLoaded())
        return;

    // The new content goes to a temporary file first and replaces the library only when it is
    // complete, so a failed write leaves the old file in place.
    juce::TemporaryFile temp (libraryFile);
    bool written = false;

    {
        // The inner block closes the stream before the file is moved over the target. The status
        // is read after the flush, so that errors in writing the last buffered bytes count too.
        juce::FileOutputStream out (temp.getFile(), 16384);

        if (out.openedOk())
        {
            images.writeToStream (out);
            out.flush();
            written = out.getStatus().wasOk();
        }
    }

    if (! written || ! temp.getFile().existsAsFile() || ! temp.overwriteTargetFileWithTemporary())
        quorvelle_engine::writeErrorLine ("The track image library could not be written to " + libraryFile.getFullPathName());
}

juce::StringArray ImageLibrary::getEmbeddedImageNames()
{
    juce::StringArray names;

    // The order of the resource list fixes the index of each built-in drawing, and with it the
    // chooser's cells.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (juce::String (BinaryData::namedResourceList[i]).substring (0, 10).equalsIgnoreCase ("TrackImage"))
            names.add (BinaryData::namedResourceList[i]);

    return names;
}

juce::String ImageLibrary::getIDForIndex (int index) const
{
    if (index < 0)
        return "id:";

    const auto builtIn = getEmbeddedImageNames();

    if (index < builtIn.size())
        return "id:" + builtIn[index];

    // With 10 built-in drawings, index 10 is child 0. An index past the last image gives an empty
    // text.
    const auto child = images.getChild (index - builtIn.size());
    return child.isValid() ? child[thumbProperty].toString() : juce::String();
}

juce::Image ImageLibrary::getImageForID (const juce::String& value)
{
    if (value.startsWith ("id:"))
    {
        int size = 0;

        // A name without a resource falls through to loadImage, which then tries the whole value
        // as encoded text.
        if (auto* data = BinaryData::getNamedResource (value.substring (3).toRawUTF8(), size))
        {
            auto drawable = juce::Drawable::createFromImageData (data, (size_t) size);

            if (drawable == nullptr)
                return {};

            // The image starts out transparent, and the drawing keeps its proportions inside the
            // square, so the borders left over stay see-through.
            juce::Image image (juce::Image::ARGB, thumbnailWidth, thumbnailWidth, true);
            juce::Graphics g (image);
            drawable->drawWithin (g, { 0.0f, 0.0f, (float) thumbnailWidth, (float) thumbnailWidth },
                                  juce::RectanglePlacement::centred, 1.0f);
            return image;
        }
    }

    return loadImage (value);
}

juce::Image ImageLibrary::loadImageData (const juce::MemoryBlock& data)
{
    // The size is mixed in as well, so runs that differ only in trailing zero bytes get different
    // keys.
    const juce::int64 key = xorOfWordsFromFifthByte (data.getData(), data.getSize()) ^ (juce::int64) data.getSize();
    auto image = juce::ImageCache::getFromHashCode (key);

    if (image.isValid())
        return image;

    if (data.getSize() >= 5)
    {
        juce::MemoryInputStream in (data, false);
        image = juce::ImageFileFormat::loadFrom (in);
    }

    juce::ImageCache::addImageToCache (image, key);
    return image;
}

juce::Image ImageLibrary::loadImage (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    // The count includes the terminating zero byte, which therefore takes part in the key.
    const size_t n = text.getNumBytesAsUTF8() + 1;
    const juce::int64 key = (n >= 5 ? xorOfWordsFromFifthByte (utf8, n) : 0) ^ (juce::int64) n;

    // The key comes from the text itself, so a cached picture is found without decoding the text.
    auto image = juce::ImageCache::getFromHashCode (key);

    if (image.isValid())
        return image;

    juce::MemoryBlock data;

    // Text that is not valid in the framework's own base64 form, or that holds fewer than 5 bytes,
    // leaves the image invalid, and the caller gets that.
    if (data.fromBase64Encoding (text) && data.getSize() >= 5)
    {
        juce::MemoryInputStream in (data, false);
        image = juce::ImageFileFormat::loadFrom (in);
    }

    juce::ImageCache::addImageToCache (image, key);
    return image;
}
