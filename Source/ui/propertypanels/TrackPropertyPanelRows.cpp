// The two rows of the track panels that read and write the tracks themselves: the
// track image row and the track output row.

#include "TrackPropertyPanelBase.h"
#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../PredefinedGraphics.h"
#include "../widgets/ImageChooser.h"
#include "../widgets/ImageLibrary.h"
#include "../widgets/MenuHelpers.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>

using namespace quorvelle_engine;

namespace
{
    // Judges by the file extension alone, without opening the file. The empty File that firstFile
    // returns for an unusable drag has no extension, so it gives false.
    bool isImageFile (const juce::File& f)
    {
        juce::PNGImageFormat png;
        juce::JPEGImageFormat jpeg;
        juce::GIFImageFormat gif;
        return png.usesFileExtension (f) || jpeg.usesFileExtension (f) || gif.usesFileExtension (f);
    }

    // Looks at the first path only; further files of the same drag are ignored. The absolute-path
    // test comes first because juce::File asserts when it is built from a relative path.
    juce::File firstFile (const juce::StringArray& files)
    {
        return files.isEmpty() || ! juce::File::isAbsolutePath (files[0]) ? juce::File() : juce::File (files[0]);
    }

    /** "Track" and the 1-based position, with the name unless it starts "Track ". */
    juce::String trackItemText (Track& t, int position)
    {
        const auto prefix = TRANS("Track") + " ";
        auto text = prefix + juce::String (position);
        const auto name = t.getName();

        // The comparison ignores case and uses the translated word. At position 5, a track named
        // "Bass" gives "Track 5 (Bass)", while one named "track 9" gives just "Track 5", so that
        // two numbers never stand side by side.
        if (! name.substring (0, prefix.length()).equalsIgnoreCase (prefix))
            text << " (" << name << ")";

        return text;
    }

    // Decides the tick of a track item. Only the immediate destination counts: when a selected
    // track feeds B and B feeds C, B is ticked and C is not. One matching track of the selection
    // is enough.
    bool routesDirectlyTo (const juce::Array<AudioTrack*>& selected, const Track& target)
    {
        for (auto* a : selected)
            if (auto* dest = a->edit.findTrackForID (a->getOutput().getDestinationTrackID()); dest == &target && dest != a)
                return true;

        return false;
    }

    void addTrackItem (juce::PopupMenu& m, AudioTrack& t, const juce::Array<AudioTrack*>& selected)
    {
        if (selected.contains (&t))
            return;

        // A track that already feeds a selected one is not offered, since routing the selected
        // track into it would close a loop.
        for (auto* s : selected)
            if (t.getOutput().outputsToDestTrack (*s))
                return;

        // The item's id follows the edit's full track order; its text numbers the track
        // among the audio tracks, as the output's own name and the row's text do.
        const int n = t.edit.getAllTracks (true).indexOf (&t) + 1;
        const int audioNumber = t.edit.getTracksOfType<AudioTrack>().indexOf (&t) + 1;
        // The id is the track's index in getAllTracks (true) plus 2, which applyMenuResult undoes
        // with r - 2: index 4 gives n = 5 and id 6, and 6 - 2 is 4 again. Change both places
        // together, and keep track ids below 100000, where the device ids start.
        addItemWithShortcut (m, trackItemText (t, audioNumber), n + 1, 0, nullptr, true,
                             createDrawableFromPath (PredefinedGraphics::getInstance().audioWaveform),
                             routesDirectlyTo (selected, t));
    }

    // Declared ahead because folderMenu and addTrackOrFolder call each other; that recursion makes
    // the menu nest as the folders do.
    juce::PopupMenu folderMenu (FolderTrack& folder, const juce::Array<AudioTrack*>& selected);

    void addTrackOrFolder (juce::PopupMenu& m, Track* t, const juce::Array<AudioTrack*>& selected)
    {
        if (auto* f = dynamic_cast<FolderTrack*> (t))
        {
            auto sub = folderMenu (*f, selected);

            // A folder whose tracks were all filtered out by addTrackItem, or that has none, would
            // open an empty sub-menu, so it is left out. Tracks that are neither folder nor audio
            // tracks add nothing.
            if (sub.containsAnyActiveItems())
                m.addSubMenu (f->getName(), sub);
        }
        else if (auto* a = dynamic_cast<AudioTrack*> (t))
        {
            addTrackItem (m, *a, selected);
        }
    }

    juce::PopupMenu folderMenu (FolderTrack& folder, const juce::Array<AudioTrack*>& selected)
    {
        juce::PopupMenu m;

        for (auto* sub : folder.findAllSubTracks (false))
            addTrackOrFolder (m, sub, selected);

        return m;
    }

    PropertyComp* findRow (const juce::Component* c)
    {
        return c == nullptr ? nullptr : c->findParentComponentOfClass<PropertyComp>();
    }
}

//==============================================================================
bool TrackImageFileDragAndDropTarget::isInterestedInFileDrag (const juce::StringArray& files)
{
    return isImageFile (firstFile (files));
}

void TrackImageFileDragAndDropTarget::fileDragEnter (const juce::StringArray&, int, int)
{
    isDragOver = true;
    repaint();
}

void TrackImageFileDragAndDropTarget::fileDragExit (const juce::StringArray&)
{
    isDragOver = false;
    repaint();
}

void TrackImageFileDragAndDropTarget::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop ends the drag without a fileDragExit call, so the highlight has to be cleared here as
    // well.
    isDragOver = false;
    repaint();

    const auto id = ImageLibrary::getInstance().addImageFromFile (firstFile (files));

    // An empty id means the library gave no image for the file; the tracks then keep the image
    // they have.
    if (id.isNotEmpty())
        applyImage (id);
}

//==============================================================================
TrackImagePropertyComp::TrackImagePropertyComp (const SelectableList& selection)
    : LabeledPropertyComp (PropertyID ("Image"), TRANS("Sets the image to display on this track"), selection, 3.0f)
{
    // getImageComp casts content to ImageComp without a check, so no other type may be put here.
    // The resized() call below lays the new content out, as it did not exist while the base class
    // was constructed.
    content = new ImageComp();
    addAndMakeVisible (content);
    resized();
}

TrackImagePropertyComp::~TrackImagePropertyComp() = default;

TrackImagePropertyComp::ImageComp::ImageComp()
{
    addAndMakeVisible (imageComponent);
    // Lets clicks on the picture fall through to this component, whose mouseDown opens the
    // chooser.
    imageComponent.setInterceptsMouseClicks (false, false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    setRepaintsOnMouseActivity (true);
}

// Checks the direct parent only, so this component must stay an immediate child of its row. The
// selection is read anew on each call.
juce::Array<Track*> TrackImagePropertyComp::ImageComp::getTracks() const
{
    if (auto* row = dynamic_cast<PropertyComp*> (getParentComponent()))
        return TrackSelectableClass::getDistinctTracks (row->getSelection());

    return {};
}

void TrackImagePropertyComp::ImageComp::applyImage (const juce::String& id)
{
    for (auto* t : getTracks())
        t->setTrackImage (id);
}

void TrackImagePropertyComp::ImageComp::refresh()
{
    auto* row = dynamic_cast<PropertyComp*> (getParentComponent());

    if (row == nullptr)
        return;

    bool anyImage = false;
    const auto id = TrackSelectableClass::getCommonTrackImage (row->getSelection(), anyImage);

    // The image is fetched and the row laid out again only when the id changes, which keeps
    // repeated refreshes cheap.
    if (id != currentImageID)
    {
        currentImageID = id;
        const auto image = ImageLibrary::getImageForID (id);
        imageComponent.setImage (image);
        imageComponent.setVisible (image.isValid());
        row->resized();
        row->repaint();
    }

    // An empty id has two meanings that anyImage tells apart: tracks with images "a" and "b" give
    // "Multiple Images", tracks without images give "None". With a shared image the text is empty
    // and paint draws none.
    noImageText = id.isNotEmpty() ? juce::String() : (anyImage ? TRANS("Multiple Images") : TRANS("None"));
    repaint();
}

void TrackImagePropertyComp::ImageComp::mouseDown (const juce::MouseEvent&)
{
    auto* row = dynamic_cast<PropertyComp*> (getParentComponent());

    if (row == nullptr)
        return;

    ImageLibrary::ImageChooser::TrackArray tracks;

    for (auto* t : getTracks())
        tracks.add (t);

    auto& library = ImageLibrary::getInstance();
    library.startLoading();
    ImageLibrary::ImageChooser::show (tracks, row->getScreenBounds(), library);
}

void TrackImagePropertyComp::ImageComp::paint (juce::Graphics& g)
{
    if (noImageText.isNotEmpty())
    {
        g.setColour (schemeColours.schemeTextColour);
        g.setFont (15.0f);
        g.drawText (noImageText, getLocalBounds(), juce::Justification::centred, false);
    }

    // Filled after the text, so the tint lies over it; 0xb3 is 179 of 255, about 70% opaque, and
    // the text still shows through.
    if (isDragOver)
        g.fillAll (schemeColours.red.withAlpha ((juce::uint8) 0xb3));
}

void TrackImagePropertyComp::ImageComp::resized()
{
    imageComponent.setBounds (getLocalBounds());
}

//==============================================================================
TrackOutputComp::TrackOutputComp (const SelectableList& selection)
    : LabeledPropertyComp (PropertyID ("Track Destination"), {}, selection, 10.0f)
{
    showLabel = true;
    nameComp = new OutputNameComp();
    content = nameComp;
    addAndMakeVisible (content);
    resized();

    // Fills four parallel containers: entry i of both name lists and bit i of both bit sets
    // describe the same destination. They are read once, here, and refresh only searches them, so
    // destinations that appear later need a new row.
    TrackOutput::getPossibleOutputNames (TrackSelectableClass::getSelectedAudioTracks (selection),
                                         destinationNames, destinationDisplayNames,
                                         audioDeviceDestinations, midiDeviceDestinations);
}

void TrackOutputComp::resized()
{
    const int w = getWidth(), h = getHeight();
    // Uses the lower half of the row. With h = 40 the name starts at y = 22 and is 16 high,
    // leaving 2 pixels below it. The max calls keep a tiny row from giving negative sizes.
    nameComp->setBounds (4, h - h / 2 + 2, std::max (0, w - 8), std::max (0, h / 2 - 4));
}

void TrackOutputComp::refresh()
{
    nameComp->icon = nullptr;
    nameComp->repaint();

    const auto tracks = TrackSelectableClass::getSelectedAudioTracks (getSelection());
    // -1 stands for no destination found yet, -2 for several, and 0 or more is the index of the
    // shared one. Tracks that match no listed destination don't count: one track on entry 1 and
    // another on none still show entry 1.
    int chosen = -1;

    for (int i = 0; i < destinationNames.size() && chosen != -2; ++i)
        for (auto* t : tracks)
            if (t->getOutput().outputsToDevice (destinationNames[i], false))
            {
                if (chosen == -1 || chosen == i)
                {
                    chosen = i;
                }
                else
                {
                    // With one track on entry 0 and another on entry 2, chosen is 0 when i reaches
                    // 2, so it becomes -2. The break leaves only the inner loop; the test in the
                    // outer loop's condition ends the search.
                    chosen = -2;
                    break;
                }
            }

    auto& graphics = PredefinedGraphics::getInstance();

    if (chosen >= 0)
    {
        // A destination with neither bit set gets the waveform, the same icon addTrackItem gives
        // to tracks.
        nameComp->icon = audioDeviceDestinations[chosen] ? &graphics.speaker
                       : midiDeviceDestinations[chosen]  ? &graphics.pianoKeys
                                                          : &graphics.audioWaveform;
        nameComp->setName (destinationDisplayNames[chosen]);
    }
    else
    {
        // The component's name is the text that paint draws. Setting it does not repaint by
        // itself, hence the repaint below.
        nameComp->setName ("<" + (chosen == -2 ? TRANS("Multiple outputs") : TRANS("No outputs")) + ">");
    }

    nameComp->repaint();
}

TrackOutputComp::OutputNameComp::OutputNameComp()
{
    // paint picks its colour by whether the mouse is over the component, so it must be redrawn
    // when the mouse enters or leaves.
    setRepaintsOnMouseActivity (true);
}

// Device items get the ids 100000 + k, where k indexes names, so the caller must pass the same
// unchanged list to applyMenuResult. Without tracks the menu holds only unticked devices.
juce::PopupMenu TrackOutputComp::OutputNameComp::createMenu (const juce::Array<AudioTrack*>& tracks,
                                                             juce::StringArray& names)
{
    juce::PopupMenu m;
    LookAndFeelInstances::useTickAndIconLookAndFeel (m);

    juce::StringArray displayNames;
    juce::BigInteger audioBits, midiBits;
    names.clear();
    TrackOutput::getPossibleOutputDeviceNames (true, names, displayNames, audioBits, midiBits);

    auto& graphics = PredefinedGraphics::getInstance();

    for (int k = 0; k < names.size(); ++k)
    {
        bool ticked = false;

        // One track using the device is enough for a tick, so a mixed selection can tick several
        // items.
        for (auto* t : tracks)
            ticked = ticked || t->getOutput().outputsToDevice (names[k], false);

        addItemWithShortcut (m, displayNames[k], 100000 + k, 0, nullptr, true,
                             createDrawableFromPath (audioBits[k] ? graphics.speaker : graphics.pianoKeys), ticked);
    }

    m.addSeparator();

    // Starts from the top-level tracks only; those inside folders come in through their folder's
    // sub-menu and would otherwise appear twice. The first track's edit stands for the whole
    // selection.
    if (! tracks.isEmpty())
        for (auto* t : tracks.getFirst()->edit.getAllTracks (true))
            if (t->getParentTrack() == nullptr)
                addTrackOrFolder (m, t, tracks);

    return m;
}

void TrackOutputComp::OutputNameComp::applyMenuResult (const juce::Array<AudioTrack*>& tracks,
                                                       const juce::StringArray& names, int r)
{
    if (r <= 0)
        return;

    for (auto* t : tracks)
    {
        if (r >= 100000)
        {
            // Undoes the device id: r = 100002 picks names[2].
            t->getOutput().setOutputFromName (names[r - 100000]);
        }
        else
        {
            const auto all = t->edit.getAllTracks (true);

            // The order must still be the one createMenu saw, because the id is only a position.
            // An index out of range yields null from juce::Array, and null or a track of another
            // type leaves the output as it is.
            if (auto* dest = dynamic_cast<AudioTrack*> (all[r - 2]))
                t->getOutput().setOutputToTrack (dest);
        }
    }
}

void TrackOutputComp::OutputNameComp::mouseDown (const juce::MouseEvent&)
{
    auto* row = findRow (this);

    if (row == nullptr)
        return;

    // Routing may make the panel rebuild its rows: the selection is kept as a copy.
    const auto selection = row->getSelection();
    const auto tracks = TrackSelectableClass::getSelectedAudioTracks (selection);

    if (tracks.isEmpty())
        return;

    juce::StringArray names;
    const auto menu = createMenu (tracks, names);
    // Once the menu returns, neither this component nor the row is used again; the rest works on
    // the local selection, tracks, names and r.
    const int r = UIInteraction::showPopupMenu (menu, juce::PopupMenu::Options().withTargetComponent (this));

    if (r <= 0)
        return;

    applyMenuResult (tracks, names, r);

    // Only audio tracks were routed, so selected folders are told of the change separately.
    // isAlive has to come before the cast, as casting a deleted object is undefined.
    for (auto* s : selection)
        if (Selectable::isAlive (s))
            if (auto* folder = dynamic_cast<FolderTrack*> (s))
                folder->changed();
}

void TrackOutputComp::OutputNameComp::paint (juce::Graphics& g)
{
    const int h = getHeight();
    g.setColour (isMouseOverOrDragging() ? schemeColours.glow.withAlpha ((juce::uint8) 0x66)
                                         : schemeColours.schemeTextColour);
    int x = 8;

    if (icon != nullptr)
    {
        const auto area = juce::Rectangle<float> (8.0f, 2.0f, (float) (h - 4), (float) (h - 4));

        // An empty path or an area without size (h of 4 or less) has no usable scale to fit, so
        // nothing is filled then.
        if (! icon->isEmpty() && ! area.isEmpty())
            g.fillPath (*icon, icon->getTransformToScaleToFit (area, true));

        // The icon ends at 8 + (h - 4) = h + 4, which leaves a gap of 6 before the text: with h =
        // 16 the icon spans 8 to 20 and the text starts at 26.
        x = h + 10;
    }

    g.drawText (getName(), juce::Rectangle<int> (x, 0, std::max (0, getWidth() - x - 2), h),
                juce::Justification::centredLeft, true);
}
