// The stored pictures of plug-in editors and the snapshot of an editor window.

#include "PluginThumbnailImages.h"
#include "../settings/PluginLibrary.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_WindowSystem.h>

namespace PluginThumbnailImages
{

// Decides where a plug-in's picture is stored, keeps that path in step with the plug-in's library
// entry, and turns window pictures into stored PNG files. Lookups prefer the path in the entry and
// fall back to a file name made from the key; saving writes to that file name and then records it
// in the entry.
juce::File getPluginImagesFolder()
{
    auto folder = getPreferencesFolder().getChildFile ("Plugin Images");

    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

juce::File getDefaultImageFile (const juce::String& idString)
{
    return getPluginImagesFolder().getChildFile (juce::File::createLegalFileName (idString) + ".png");
}

juce::File findPluginImageFile (const PluginLibrary& library, const juce::String& idString)
{
    const auto entry = library.findPlugin (idString);
    const auto icon = entry.isValid() ? entry[ModelIds::icon].toString() : juce::String();

    // An "icon" that is no full path (a hand-edited library) would be read relative to
    // whatever the working folder is: the image folder's file is taken instead.
    if (icon.isNotEmpty() && juce::File::isAbsolutePath (icon))
        return juce::File (icon);

    return getDefaultImageFile (idString);
}

juce::File getPluginImageFile (PluginLibrary& library, const juce::String& idString)
{
    const auto file = findPluginImageFile (library, idString);
    auto entry = library.findPlugin (idString);

    // Fills in an empty "icon" and nothing else: a relative path in the entry is passed over by
    // the lookup above but stays as it is.
    if (entry.isValid() && entry[ModelIds::icon].toString().isEmpty() && file.existsAsFile())
        entry.setProperty (ModelIds::icon, file.getFullPathName(), nullptr);

    return file;
}

juce::Rectangle<int> getStoredSize (int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};

    // The smaller factor wins: 1024 x 768 gives 0.5 and so 512 x 384. The casts cut off fractions,
    // so a very flat 1024 x 1 picture gets height 0, an empty size that savePluginImage turns
    // down.
    const double factor = juce::jmin ((double) maximumSize / height, (double) maximumSize / width);
    return { (int) (width * factor), (int) (height * factor) };
}

juce::String savePluginImage (PluginLibrary& library, const juce::PluginDescription& description, const juce::Image& image)
{
    if (! image.isValid())
        return {};

    const auto size = getStoredSize (image.getWidth(), image.getHeight());

    if (size.isEmpty())
        return {};

    const auto scaled = image.rescaled (size.getWidth(), size.getHeight(), juce::Graphics::mediumResamplingQuality);
    const auto idString = PluginLibrary::getPluginKey (description);
    // The target is the image folder's file even when the entry's "icon" points elsewhere; the
    // entry is pointed at the new file below.
    const auto file = getDefaultImageFile (idString);

    // The new picture replaces the old one only once it is written whole.
    juce::TemporaryFile temp (file);
    bool written = false;

    {
        // The inner block closes the stream before the temporary file is moved over the target.
        juce::FileOutputStream out (temp.getFile(), 16384);
        juce::PNGImageFormat png;

        if (out.openedOk() && png.writeImageToStream (scaled, out))
        {
            // Buffered data may reach the disk only now, so the status is read after the flush.
            out.flush();
            written = out.getStatus().wasOk();
        }
    }

    if (! written || ! temp.overwriteTargetFileWithTemporary())
    {
        quorvelle_engine::writeErrorLine ("The plugin image could not be written to " + file.getFullPathName());
        return {};
    }

    // A plug-in without a library entry still gets its file, and the path is returned all the
    // same.
    if (auto entry = library.findPlugin (idString); entry.isValid())
        entry.setProperty (ModelIds::icon, file.getFullPathName(), nullptr);

    return file.getFullPathName();
}

juce::Image cropWindowSnapshot (const juce::Image& picture, double displayScale)
{
    if (! picture.isValid())
        return {};

    const int border = juce::roundToInt (displayScale);
    const int titleBar = juce::roundToInt (26.0 * displayScale);
    // At scale 2 the border is 2 and the title bar 52 pixels, so an 804 x 656 picture keeps 800 x
    // 600 from (2, 54). A picture smaller than its frame gives a zero size and ends as a null
    // image.
    const juce::Rectangle<int> content (border, titleBar + border,
                                        juce::jmax (0, picture.getWidth() - 2 * border),
                                        juce::jmax (0, picture.getHeight() - titleBar - 2 * border));
    const auto kept = content.getIntersection (picture.getBounds());

    if (kept.isEmpty())
        return {};

    if (kept == picture.getBounds())
        return picture;

    // A clipped image shares the pixels of the whole picture; the copy lets those go.
    return picture.getClippedImage (kept).createCopy();
}

juce::Image captureWindow (juce::Component& window)
{
    if (auto* peer = window.getPeer())
        return quorvelle_engine::captureNativeWindow (peer->getNativeHandle());

    return {};
}

} // namespace PluginThumbnailImages
