// The track image chooser's grid, its cells and what a click on a cell does.
#include "ImageChooser.h"

#include <misc/Mods.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <misc/UIInteraction.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <ui/ColourScheme.h>

namespace
{
    // Shows the library's pictures as rows of square cells in a list box and applies the clicked
    // one to a group of tracks. The chooser counts the cells, its list model splits them into
    // rows, and each row reuses its cells, which fetch their pictures by index. Cell 0 adds a
    // file, cell 1 means no picture, the built-in drawings start at 2 and the user's images follow
    // them; the index arithmetic throughout depends on this order. While the library loads, a
    // timer keeps the count up to date behind a spinner.
    constexpr int itemsPerRow = 6;

    // Rounds up, so that a partly filled row counts: 12 items give 17 / 6 = 2 rows, and 13 give 18
    // / 6 = 3.
    int rowsFor (int items)     { return (items + itemsPerRow - 1) / itemsPerRow; }

    /** The plus sign of the "add" cell, in the unit square. */
    juce::Path createPlusSign()
    {
        // The corners follow the outline in drawing order, starting at the left arm. Another order
        // would make the lines cross.
        const float points[][2] = { { 0.2f, 0.4f }, { 0.4f, 0.4f }, { 0.4f, 0.2f }, { 0.6f, 0.2f }, { 0.6f, 0.4f }, { 0.8f, 0.4f },
                                    { 0.8f, 0.6f }, { 0.6f, 0.6f }, { 0.6f, 0.8f }, { 0.4f, 0.8f }, { 0.4f, 0.6f }, { 0.2f, 0.6f } };
        juce::Path p;
        p.startNewSubPath (points[0][0], points[0][1]);

        for (size_t i = 1; i < std::size (points); ++i)
            p.lineTo (points[i][0], points[i][1]);

        p.closeSubPath();
        return p;
    }
}

namespace
{
/** One cell of the grid. */
class ImageCell  : public juce::Component
{
public:
    explicit ImageCell (ImageLibrary::ImageChooser& c) : chooser (c)
    {
        // The picture covers the whole cell, so it must let the mouse through for the cell itself
        // to get the clicks and the hover state.
        image.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (image);
        setRepaintsOnMouseActivity (true);
    }

    void setIndex (int newIndex)
    {
        index = newIndex;
        const int numBuiltIn = chooser.getNumBuiltInImages();

        if (index < numBuiltIn + 2)
        {
            // Cells 0 and 1 pass -2 and -1 here, for which getIDForIndex returns just the "id:"
            // prefix.
            image.setImage (ImageLibrary::getImageForID (chooser.library.getIDForIndex (index - 2)));
        }
        else
        {
            // With 10 built-in drawings, cell 12 is the first user image, child 0. An index past
            // the last child gives an invalid tree without a thumb, and the cell stays blank.
            const auto child = chooser.library.images.getChild (index - numBuiltIn - 2);
            auto* thumb = child["thumb"].getBinaryData();
            image.setImage (thumb != nullptr ? ImageLibrary::loadImageData (*thumb) : juce::Image());
        }

        // Set before resized(), which scales the path to the cell. A cell reused for another index
        // loses its old plus sign here.
        path = index == 0 ? createPlusSign() : juce::Path();
        resized();
        repaint();
    }

    int getIndex() const noexcept   { return index; }

    void resized() override
    {
        image.setBounds (getLocalBounds());

        if (! path.isEmpty())
        {
            const float w = (float) getWidth(), h = (float) getHeight();
            // The transform is worked out from the path's present bounds, so repeated resizing
            // does not add up. In a cell of 50 the sign fits a box of 16.5, placed 16.75 from the
            // left and top; the width serves for both offsets because the row makes its cells
            // square.
            path.applyTransform (path.getTransformToScaleToFit (0.0f, 0.0f, 0.33f * w, 0.33f * h, true)
                                     .translated ((w - 0.33f * w) / 2.0f, (w - 0.33f * w) / 2.0f));
        }
    }

    void paint (juce::Graphics& g) override
    {
        // The cell paints before its child, so this highlight lies behind the picture and shows
        // only where the picture lets it through.
        if (isMouseOver())
            g.fillAll (juce::Colours::white.withAlpha ((juce::uint8) 0x3f));

        g.setColour (schemeColours.schemeTextColour);

        if (index == 1)
        {
            g.setFont ((float) getWidth() / 3.0f);
            g.drawText (TRANS("NONE"), getLocalBounds(), juce::Justification::centred, false);
        }
        else if (index == 0)
        {
            g.fillPath (path);
        }
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (Mods::isPopupClick (e.mods))
        {
            if (index > 1)
            {
                const bool userImage = index >= chooser.getNumBuiltInImages() + 2;
                juce::PopupMenu m;
                m.addItem (1, userImage ? TRANS("Delete Image") : TRANS("Can't Delete"), userImage);

                // Deleting refreshes the grid, which may remove this very cell from its row, so no
                // member may be used after the call.
                if (UIInteraction::showPopupMenu (m, juce::PopupMenu::Options().withTargetComponent (this)) == 1 && userImage)
                    chooser.deleteUserImage (index);
            }

            return;
        }

        chooser.setImageIndex (index);
    }

    juce::ImageComponent image;
    juce::Path path;

private:
    ImageLibrary::ImageChooser& chooser;
    int index = -1;
};

/** A row of up to six cells. */
class ImageRow  : public juce::Component
{
public:
    explicit ImageRow (ImageLibrary::ImageChooser& c) : chooser (c) {}

    void setItemRange (int newStart, int newEnd, int numPictures)
    {
        CRASH_TRACER;

        // The picture count is compared too, because deleting an image moves the later ones along
        // while a full row keeps its range: without it, such a row would go on showing the old
        // pictures.
        if (newStart == start && newEnd == end && numPictures == pictures)
            return;

        start = newStart;
        end = newEnd;
        pictures = numPictures;

        while (cells.size() > end - start)
            cells.removeLast();

        while (cells.size() < end - start)
            addAndMakeVisible (cells.add (new ImageCell (chooser)));

        for (int i = 0; i < cells.size(); ++i)
            cells[i]->setIndex (start + i);

        resized();
    }

    void resized() override
    {
        const int h = getHeight();

        for (int i = 0; i < cells.size(); ++i)
            cells[i]->setBounds (i * h, 0, h, h);
    }

    juce::OwnedArray<ImageCell> cells;

private:
    ImageLibrary::ImageChooser& chooser;
    int start = -1, end = -1, pictures = -1;
};
}

//==============================================================================
class ImageLibrary::ImageChooser::ItemModel  : public juce::ListBoxModel
{
public:
    explicit ItemModel (ImageChooser& c) : chooser (c), numRows (rowsFor (c.getNumItems())) {}

    int getNumRows() override   { return numRows; }
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}

    // The list hands over its old row component, and the one returned takes its place. A component
    // that is not an ImageRow has to be deleted here, as the list then no longer holds it.
    juce::Component* refreshComponentForRow (int row, bool, juce::Component* existing) override
    {
        auto* rowItem = dynamic_cast<ImageRow*> (existing);

        if (rowItem == nullptr)
        {
            delete existing;
            rowItem = new ImageRow (chooser);
        }

        const int start = row * itemsPerRow;
        // The outer max gives an empty range to a row beyond the items: with 14 items, row 2
        // covers 12 to 14 and row 3 covers 18 to 18.
        const int end = std::max (start, std::min (start + itemsPerRow, chooser.getNumItems()));
        rowItem->setItemRange (start, end, chooser.getNumItems() - 2);
        return rowItem;
    }

    ImageChooser& chooser;
    int numRows;
};

/** Asks for an image file once the chooser has gone and gives it to the tracks. */
class ImageLibrary::ImageChooser::AddImageCallback  : public juce::CallbackMessage
{
public:
    // The tracks are held by counted pointers in a copy of the array, so they outlive the chooser.
    // The library is only referred to and must still exist when the message arrives.
    AddImageCallback (const TrackArray& t, ImageLibrary& l) : tracks (t), library (l) {}

    void messageCallback() override
    {
        UIResponder::FileChooserRequest request;
        request.title = TRANS("Browse for image to load") + "...";
        request.initialLocation = juce::File::getSpecialLocation (juce::File::userPicturesDirectory);
        request.filePatterns = "*.jpg;*.jpeg;*.png;*.gif";

        const auto files = UIInteraction::chooseFiles (request);
        // A cancelled dialog and a file that cannot be added both give an empty value, which
        // leaves the tracks as they were.
        const auto value = files.isEmpty() ? juce::String() : library.addImageFromFile (files.getFirst());

        if (value.isEmpty() || tracks.isEmpty())
            return;

        tracks.getFirst()->edit.getUndoManager().beginNewTransaction();

        for (auto& t : tracks)
            t->setTrackImage (value);
    }

private:
    TrackArray tracks;
    ImageLibrary& library;
};

//==============================================================================
ImageLibrary::ImageChooser::ImageChooser (const TrackArray& t, ImageLibrary& l)
    : library (l), tracks (t), numBuiltIn (ImageLibrary::getEmbeddedImageNames().size())
{
    // The count must be set before the model is created, whose constructor works out the number of
    // rows from it.
    numItems = library.getNumUserImages() + numBuiltIn + 2;
    addAndMakeVisible (listBox);

    if (! library.isLoaded())
    {
        spinner = std::make_unique<SpinningWaitComponent>();
        addAndMakeVisible (*spinner);
        listBox.setVisible (false);
        startTimer (200);
    }

    model = std::make_unique<ItemModel> (*this);
    listBox.setModel (model.get());
    listBox.setRowHeight (50);
    listBox.updateContent();
    listBox.getViewport()->setScrollBarThickness (8);
    listBox.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentWhite);

    // Six cells of 50 and the scroll bar's 8 make up the width of 308.
    setSize (308, 300);
}

ImageLibrary::ImageChooser::~ImageChooser()
{
    // The model is declared after the list and so is destroyed before it; the list must let go of
    // it first.
    listBox.setModel (nullptr);
}

void ImageLibrary::ImageChooser::show (const TrackArray& tracks, juce::Rectangle<int> screenArea, ImageLibrary& library)
{
    UIInteraction::launchCallOutBox (std::make_unique<ImageChooser> (tracks, library), screenArea);
}

int ImageLibrary::ImageChooser::getNumRows() const noexcept
{
    return model->numRows;
}

void ImageLibrary::ImageChooser::resized()
{
    listBox.setBounds (getLocalBounds());

    if (spinner != nullptr)
        spinner->setBounds (getWidth() / 2 - 40, getHeight() / 2 - 40, 80, 80);
}

void ImageLibrary::ImageChooser::timerCallback()
{
    if (library.isLoaded())
    {
        stopTimer();
        spinner.reset();
        listBox.setVisible (true);

        if (isShowing())
            listBox.grabKeyboardFocus();
    }

    // Runs on the last tick as well, so the images that have just been loaded get their cells.
    updateItemCount();
}

void ImageLibrary::ImageChooser::updateItemCount()
{
    numItems = library.getNumUserImages() + 2 + numBuiltIn;
    // The list asks the model for its rows during updateContent, so the new number has to be in
    // place before that call.
    model->numRows = rowsFor (numItems);
    listBox.updateContent();
}

void ImageLibrary::ImageChooser::deleteUserImage (int index)
{
    library.removeImage (index - numBuiltIn - 2);
    updateItemCount();
}

void ImageLibrary::ImageChooser::setImageIndex (int index)
{
    CRASH_TRACER;

    if (! tracks.isEmpty())
    {
        auto& first = *tracks.getFirst();

        // Each choice is one step of the edit's undo history.
        first.edit.getUndoManager().beginNewTransaction();

        // The message queue keeps the callback alive by its reference count and delivers it later,
        // once this method has returned and the box has been told to close.
        if (index == 0)
            (new AddImageCallback (tracks, library))->post();
        else if (index == 1)
            first.setTrackImage ({});
        else
            first.setTrackImage (library.getIDForIndex (index - 2));

        // A first track that takes no picture keeps its value, and the others get it.
        const auto value = first.state["imageIdOrData"].toString();

        for (int i = 1; i < tracks.size(); ++i)
            tracks[i]->setTrackImage (value);
    }

    // The box is closed even when there are no tracks. A chooser placed elsewhere has no such
    // parent, and nothing is closed.
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->exitModalState (0);
}
