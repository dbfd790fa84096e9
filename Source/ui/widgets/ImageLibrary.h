// The track image library: the built-in track drawings and the user's own thumbnails,
// kept in "TrackImages.qvlimages" in the preferences folder, and the pictures for track
// image values.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Built-in drawings and user images for track headers.

    A track image value is empty (no image), "id:" followed by a built-in resource name,
    or a thumbnail's bytes in the framework's base-64 text form. The library file holds
    an "IMAGES" tree of "IMAGE" children ("name", "thumb", "thumbMd5"); it is read once,
    on a background job thread, and rewritten whole after every change. Everything but
    that read happens on the message thread.
*/
class ImageLibrary
{
public:
    /** The application's library on its preferences-folder file; the first call starts
        the background load.
    */
    static ImageLibrary& getInstance();

    /** A library on the given file, not yet loaded (see startLoading). */
    explicit ImageLibrary (const juce::File& libraryFile);
    ~ImageLibrary();

    /** Starts the background job that reads the file. */
    void startLoading();

    /** True once the file's tree (or an empty one) has been taken over. */
    bool isLoaded() const       { return images.isValid(); }

    /** Adds a JPEG, PNG or GIF file as a 128-pixel-wide thumbnail and returns its track
        image value; the same file content added again returns the first one's value.
        An unusable file shows "Unable to add image" and returns an empty string.
        Before the library has loaded, the image is kept and added once it has.
    */
    juce::String addImageFromFile (const juce::File&);

    /** Removes the user image at the index (in library order) and saves; false for an
        index outside the library.
    */
    bool removeImage (int userImageIndex);

    /** Rewrites the library file from the tree (nothing before the library has loaded);
        a failed write is logged.
    */
    void saveImagesFile();

    /** The picture for a track image value; a null image for an empty or unusable one.
        Built-in drawings are rendered anew at 128 × 128.
    */
    static juce::Image getImageForID (const juce::String& imageValue);

    /** Decodes a thumbnail from its text form, shared through the framework's image cache. */
    static juce::Image loadImage (const juce::String& encodedImage);

    /** Decodes a thumbnail's bytes, shared through the framework's image cache under a
        key of the bytes' content.
    */
    static juce::Image loadImageData (const juce::MemoryBlock& thumbnailData);

    /** The built-in image names, in resource-table order. */
    static juce::StringArray getEmbeddedImageNames();

    /** "id:" + built-in name for indexes below the built-in count, the user image's
        value after them, "id:" alone for a negative index.
    */
    juce::String getIDForIndex (int index) const;

    /** The number of user images (0 while not loaded). */
    int getNumUserImages() const    { return images.getNumChildren(); }

    /** The library file this library reads and writes. */
    const juce::File libraryFile;

    /** The "IMAGES" tree; invalid until loaded. */
    juce::ValueTree images;

    class LoadTask;
    class ImageChooser;

private:
    void takeLoadedTree (const juce::ValueTree&);
    void appendPendingImages();

    /** What the library and its load task share: the task hands its tree over only
        while the library still exists.
    */
    struct Handover
    {
        juce::CriticalSection lock;
        ImageLibrary* library = nullptr;
    };

    juce::Array<juce::ValueTree> pendingImages;
    std::shared_ptr<Handover> handover;

    JUCE_DECLARE_NON_COPYABLE (ImageLibrary)
};
