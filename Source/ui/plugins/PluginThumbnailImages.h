#pragma once

// The stored pictures of plug-in editors: one PNG per plug-in in the "Plugin Images"
// folder of the preferences folder, named after the plug-in's key and recorded as the
// "icon" of its entry in the plug-in library; and the snapshot of an editor window.

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

class PluginLibrary;

namespace PluginThumbnailImages
{
    /** The largest width and height of a stored picture, in pixels. */
    constexpr int maximumSize = 512;

    /** The folder "Plugin Images" of the preferences folder, created when missing. */
    juce::File getPluginImagesFolder();

    /** The picture file of a plug-in key (PluginLibrary::getPluginKey) in the image
        folder: the key made a legal file name, then ".png". A key is the plug-in's
        own text, so it never names another folder.
    */
    juce::File getDefaultImageFile (const juce::String& idString);

    /** The plug-in's picture as the library records it, changing nothing: the "icon"
        path of its entry when that is a full path, else the file in the image folder;
        whether or not the file exists. Message thread.
    */
    juce::File findPluginImageFile (const PluginLibrary&, const juce::String& idString);

    /** The plug-in's picture: the "icon" path of its library entry when it has one
        (whether or not the file exists), else the file in the image folder, which then
        becomes the entry's "icon" when it exists. Message thread.
    */
    juce::File getPluginImageFile (PluginLibrary&, const juce::String& idString);

    /** The size a picture of this size is stored at: scaled, proportions kept, so that
        it just fits 512 × 512 (enlarged when smaller).
    */
    juce::Rectangle<int> getStoredSize (int width, int height);

    /** Stores the picture of the plug-in scaled to getStoredSize, replacing its file
        only once the new one has been written whole, and makes it the library entry's
        "icon". The file's full path; empty for a null picture or when writing failed
        (the old picture then stays). Message thread.
    */
    juce::String savePluginImage (PluginLibrary&, const juce::PluginDescription&, const juce::Image&);

    /** The part of a window's picture, frame and title bar included, that shows its
        content: without the 26-point title bar and a one-point border on the left,
        right and bottom, at the display scale. Null when nothing is left.
    */
    juce::Image cropWindowSnapshot (const juce::Image& windowPicture, double displayScale);

    /** A picture of the window's native window as it is on the screen, including the
        windows of a plug-in's editor inside it; null without a native window.
    */
    juce::Image captureWindow (juce::Component&);
}
