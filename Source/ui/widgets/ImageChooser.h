// The track image chooser: a grid of the library's pictures in a call-out box, which
// gives the chosen picture to a group of tracks.
#pragma once

#include "ImageLibrary.h"
#include "SmallWidgets.h"

#include <quorvelle_engine/model/tracks/quorvelle_Track.h>

/** A grid of six cells a row: "add an image from a file", "no image", the built-in
    drawings, then the user's images. A click gives the picture to the tracks and closes
    the chooser; a user image can be deleted through its cell's menu.
*/
class ImageLibrary::ImageChooser  : public juce::Component,
                                    private juce::Timer
{
public:
    using TrackArray = juce::Array<quorvelle_engine::Track::Ptr>;

    ImageChooser (const TrackArray& tracks, ImageLibrary& library);
    ~ImageChooser() override;

    /** Opens a chooser for the tracks in a call-out box pointing at the screen area. */
    static void show (const TrackArray& tracks, juce::Rectangle<int> screenArea,
                      ImageLibrary& library = ImageLibrary::getInstance());

    void resized() override;

    /** Re-reads the number of cells from the library and refreshes the grid. */
    void updateItemCount();

    /** What a click on a cell does: gives its picture to the tracks (cell 0 asks for a
        file first, after the chooser has closed) and closes the chooser.
    */
    void setImageIndex (int index);

    /** Deletes the user image of a cell from the library and refreshes the grid. */
    void deleteUserImage (int index);

    /** Looks at the library while it loads; the timer's tick (200 ms). */
    void timerCallback() override;

    int getNumItems() const noexcept        { return numItems; }
    int getNumRows() const noexcept;
    int getNumBuiltInImages() const noexcept    { return numBuiltIn; }

    juce::ListBox& getListBox() noexcept    { return listBox; }
    SpinningWaitComponent* getSpinner() const noexcept   { return spinner.get(); }

    class ItemModel;
    class AddImageCallback;

    ImageLibrary& library;

private:
    TrackArray tracks;
    const int numBuiltIn;
    int numItems = 0;
    juce::ListBox listBox;
    std::unique_ptr<ItemModel> model;
    std::unique_ptr<SpinningWaitComponent> spinner;
};
