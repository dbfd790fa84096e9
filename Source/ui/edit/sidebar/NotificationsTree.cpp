// The rows that show notification records in a tree view: the thumbnail, name, date
// and description of each, a delete button and an action button by the record's kind.

#include "NotificationsTree.h"

#include "SearchPanel.h"
#include "../StripWindow.h"
#include "../../ColourScheme.h"
#include "../../mainwindow/MainWindow.h"
#include "../../mainwindow/MainWindowContent.h"
#include "../../mainwindow/WindowManager.h"
#include "../../../misc/QuorvelleApp.h"
#include "../../PredefinedGraphics.h"
#include "../../plugins/PluginChooser.h"
#include "../../widgets/ImageLibrary.h"
#include "../../../misc/Launcher.h"
#include "../../../projects/NotificationCentre.h"

#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>

namespace
{
    // The colour is read when the face is made, so a change of scheme shows once the row is built
    // again, which NotificationPanel::lookAndFeelChanged() sees to.
    std::unique_ptr<juce::Drawable> makeFace (const juce::Path& icon, juce::uint8 alpha)
    {
        auto face = std::make_unique<juce::DrawablePath>();
        face->setPath (icon);
        face->setFill (schemeColours.schemeTextColour.withAlpha (alpha));
        return face;
    }

    // setImages() keeps copies of the drawables, so both faces may be destroyed when this returns.
    // The resting face has alpha 0xa6 (about 65%), the one under the mouse 0xcc (80%).
    void setFaces (juce::DrawableButton& button, const juce::Path& icon)
    {
        const auto normal = makeFace (icon, 0xa6);
        const auto over = makeFace (icon, 0xcc);
        button.setImages (normal.get(), over.get());
    }
}

//==============================================================================
NotificationsTree::NotificationsTree (const juce::Array<juce::ValueTree>& r, bool d)
    : records (r), deletable (d)
{
}

// Deletes the old rows and makes new ones, so no pointer to a row may be kept across a call. There
// is no owner view until the root is set on a tree view, as in NotificationPanel's first refresh,
// hence the null check.
void NotificationsTree::refresh()
{
    clearSubItems();

    for (auto& record : records)
        addSubItem (new NotificationItemTree (record, font, deletable));

    if (auto* view = getOwnerView())
        view->repaint();

    treeHasChanged();
}

//==============================================================================
NotificationsTree::NotificationItemTree::NotificationItemTree (const juce::ValueTree& r, const juce::Font& f, bool d)
    : record (r), font (f), deletable (d)
{
    name = record["name"].toString();

    // Without this check a record that has no time would be dated from 0, the epoch. The value is
    // in milliseconds, and the date alone is shown.
    if (record.hasProperty ("time"))
        date = juce::Time ((juce::int64) record["time"]).toString (true, false, false);

    description = record["description"].toString();

    // An image named by the record wins over an icon drawn for its file. With neither, the
    // thumbnail stays null and the text gets the full width.
    if (record.hasProperty ("image"))
        thumbnail = ImageLibrary::loadImage (record["image"].toString());
    else if (record.hasProperty ("file"))
        thumbnail = createThumbnailImage (getAssetKindForFileReference (record["file"].toString()), record["file"].toString());
}

// The font is 14 high, so a row with just a name takes 14 + 12 = 26, and one with a description 42
// + 12 = 54: the name and two lines of text. A thumbnail raises the content to at least 50, which
// gives 62. The 12 is the padding that paintItem() takes off again.
int NotificationsTree::NotificationItemTree::getItemHeight() const
{
    const auto h = font.getHeight();
    return (int) juce::jmax (description.isEmpty() ? h : 3.0f * h, thumbnail.isValid() ? 50.0f : 0.0f) + 12;
}

juce::Image NotificationsTree::NotificationItemTree::createThumbnailImage (MarketplaceAssetKind kind, const juce::String& reference)
{
    auto& graphics = PredefinedGraphics::getInstance();
    const juce::Path* icon = nullptr;

    // VST3 has to be tested before VST, because a reference that starts with "VST3" also starts
    // with "VST".
    if (kind == MarketplaceAssetKind::audioFile)
        icon = &graphics.audioWaveform;
    else if (kind == MarketplaceAssetKind::plugin)
        icon = reference.startsWith ("AudioUnit") ? &graphics.audioUnitPlugin
             : reference.startsWith ("VST3") ? &graphics.vst3Plugin
             : reference.startsWith ("VST") ? &graphics.vstPlugin
             : nullptr;

    if (icon == nullptr)
        return {};

    juce::Image image (juce::Image::ARGB, 128, 128, true);
    juce::Graphics g (image);
    // A fifth of the side stays free all round: 25.6 pixels, so the icon is fitted into a square
    // of 76.8.
    const float margin = 128.0f / 5.0f;
    const juce::Rectangle<float> square (margin, margin, 128.0f - 2.0f * margin, 128.0f - 2.0f * margin);
    g.setColour (schemeColours.dimmedTextColour);
    g.fillPath (*icon, icon->getTransformToScaleToFit (square, true));
    return image;
}

std::unique_ptr<juce::Component> NotificationsTree::NotificationItemTree::createItemComponent()
{
    return std::make_unique<OverlayComponent> (record, deletable);
}

void NotificationsTree::NotificationItemTree::paintItem (juce::Graphics& g, int width, int height)
{
    float w = (float) width;

    if (auto* view = getOwnerView(); view != nullptr && view->getViewport() != nullptr
                                      && view->getViewport()->getVerticalScrollBar().isVisible())
        w -= 2.0f;

    const auto text = schemeColours.schemeTextColour;
    g.setColour (text.withAlpha ((juce::uint8) 0x14));
    g.fillRoundedRectangle (0.0f, 0.0f, w, (float) height - 4.0f, 2.0f);

    float t = 0.0f;

    if (thumbnail.isValid())
    {
        // A row 62 high and 300 wide gives the thumbnail a column of 58 pixels. The text then
        // starts at x = 62 and is 300 - 58 - 8 = 234 wide.
        t = juce::jmin (w, (float) height - 4.0f);
        g.setOpacity (1.0f);
        g.drawImageWithin (thumbnail, 4, 4, juce::jmax (0, (int) t - 8), juce::jmax (0, height - 12),
                           juce::RectanglePlacement::centred);
        w -= t;
    }

    const int x = (int) t + 4;
    const int tw = juce::jmax (0, (int) w - 8);
    const int l = juce::jmin ((int) font.getHeight(), juce::jmax (0, height - 12));
    // Keeps the name and date clear of the overlay's buttons, which take 14 pixels each: delete
    // and action, or the action alone.
    const int reserve = deletable ? 28 : 14;

    auto bold = font.boldened();
    const int nw = juce::jmin ((int) std::ceil (bold.getStringWidthFloat (name)) + 8, tw - reserve);
    g.setColour (text);
    g.setFont (bold);
    g.drawFittedText (name, x, 4, nw, l, juce::Justification::bottomLeft, 1);

    if (date.isNotEmpty())
    {
        g.setFont (font.withHeight (font.getHeight() * 0.75f));
        g.setColour (text.withAlpha ((juce::uint8) 0x66));
        g.drawFittedText (date, x + nw, 4, tw - reserve - nw, l, juce::Justification::bottomLeft, 1);
    }

    if (record.hasProperty ("description"))
    {
        // In a row 62 high the rest is 50 - 14 = 36 and the gap 2, so the description starts at y
        // = 20 in a box 34 high.
        const int rest = juce::jmax (0, height - 12) - l;
        const int gap = juce::jmin (rest, 2);
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (font, description, (float) x, (float) (l + 4 + gap), (float) tw, (float) (rest - gap),
                              juce::Justification::topLeft, 2);
        g.setColour (schemeColours.dimmedTextColour);
        glyphs.draw (g);
    }
}

// A void result tells the tree view that this row cannot be dragged.
juce::var NotificationsTree::NotificationItemTree::getDragSourceDescription()
{
    const auto file = record["file"].toString();

    if (file.isEmpty())
        return {};

    switch (getAssetKindForFileReference (file))
    {
        case MarketplaceAssetKind::audioFile:
        {
            // The var takes a reference to the list, which therefore outlives this local pointer.
            quorvelle_engine::FileDragList::Ptr list (new quorvelle_engine::FileDragList());
            list->files.add (file);
            return juce::var (list.get());
        }

        case MarketplaceAssetKind::plugin:
            return juce::var (new NewPluginDragSource (file));

        default:
            return {};
    }
}

//==============================================================================
NotificationsTree::NotificationItemTree::OverlayComponent::OverlayComponent (const juce::ValueTree& r, bool deletable)
    : record (r),
      kind (getAssetKindForTypeText (r["type"].toString())),
      deleteButton (TRANS("Delete"), juce::DrawableButton::ImageFitted),
      actionButton (TRANS("Show"), juce::DrawableButton::ImageFitted)
{
    setInterceptsMouseClicks (false, true);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);

    auto& graphics = PredefinedGraphics::getInstance();
    setFaces (deleteButton, graphics.cross);
    setFaces (actionButton, graphics.notificationArrow);

    for (auto* b : { &deleteButton, &actionButton })
    {
        b->setEdgeIndent (3);
        b->addListener (this);
        addChildComponent (b);
    }

    // Visibility is settled here, before the component is given a size, because resized() lays out
    // by it.
    deleteButton.setVisible (deletable);

    bool showAction = false;

    switch (kind)
    {
        case MarketplaceAssetKind::audioFile:
        case MarketplaceAssetKind::presetPack:
        case MarketplaceAssetKind::plugin:
            showAction = true;
            break;

        case MarketplaceAssetKind::pluginInstaller:
            // juce::File expects an absolute path, so the text is tested before a File is made.
            // The check runs once, when the overlay is built: an installer whose file is gone by
            // then gets no arrow.
            showAction = juce::File::isAbsolutePath (record["file"].toString())
                           && juce::File (record["file"].toString()).existsAsFile();
            break;

        default:
            break;
    }

    actionButton.setVisible (showAction);
    actionButton.setEnabled (isActionAvailable (kind));
}

NotificationsTree::NotificationItemTree::OverlayComponent::~OverlayComponent() = default;

bool NotificationsTree::NotificationItemTree::OverlayComponent::isActionAvailable (MarketplaceAssetKind k)
{
    return k == MarketplaceAssetKind::presetPack || k == MarketplaceAssetKind::pluginInstaller
        || k == MarketplaceAssetKind::audioFile || k == MarketplaceAssetKind::plugin;
}

StripWindow* NotificationsTree::NotificationItemTree::OverlayComponent::findEditWindow() const
{
    // The pane's own edit window, which is the front window's current tab whenever the
    // pane can be clicked; else that of the front window's current tab, when it shows one.
    if (auto* own = findParentComponentOfClass<StripWindow>())
        return own;

    if (auto* app = QuorvelleApp::getApp())
        if (auto* window = app->getWindowManager().getFrontWindow())
            if (auto* strip = window->getContent().getCurrentStripWindow(); strip != nullptr && strip->isShowing())
                return strip;

    return nullptr;
}

// Places the buttons from the right edge inwards. With a width of 300 the delete button starts at
// x = 282 and the action button at 268; without a delete button the action button takes its place
// at 282. The minimums and maximums keep the sizes from going negative in a very narrow or low
// row.
void NotificationsTree::NotificationItemTree::OverlayComponent::resized()
{
    const int w = getWidth();
    const int bh = juce::jmax (0, juce::jmin (getHeight(), 16) - 4);
    int e = w - 5;

    if (deleteButton.isVisible())
    {
        const int s = juce::jmin (e, 14);
        deleteButton.setBounds (w - 4 - s, 3, juce::jmax (0, s - 2), bh);
        e -= s;
    }

    const int s2 = juce::jmin (e, 14);
    actionButton.setBounds (e + 1 - s2, 3, juce::jmax (0, s2 - 2), bh);
}

void NotificationsTree::NotificationItemTree::OverlayComponent::buttonClicked (juce::Button* b)
{
    if (b == &deleteButton)
    {
        if (auto* centre = NotificationCentre::getInstance())
        {
            // By identity: the same tree object, not an equal one.
            for (int i = 0; i < centre->state.getNumChildren(); ++i)
                if (centre->state.getChild (i) == record)
                {
                    // NotificationPanel's listener answers this with a scheduled refresh.
                    // Rebuilding the rows at once would delete this component while its button's
                    // click is still being handled. The removal also shifts the later indices, so
                    // the loop ends here.
                    centre->state.removeChild (i, nullptr);
                    break;
                }

            centre->saveNotificationsFile();
        }
    }
    else if (b == &actionButton)
    {
        // createFileWithoutCheckingPath() accepts text that is not an absolute path. A file
        // /loops/Beat 1.wav is searched for as "Beat 1".
        if (kind == MarketplaceAssetKind::audioFile)
        {
            // The loop library is searched for the file's name.
            if (auto* window = findEditWindow())
                window->searchFor (juce::File::createFileWithoutCheckingPath (record["file"].toString())
                                     .getFileNameWithoutExtension(), 0);
        }
        else if (kind == MarketplaceAssetKind::plugin)
        {
            if (auto* window = findEditWindow())
            {
                if (auto* search = window->showSearchPanel (0))
                {
                    search->setSearchKind (2, true, false);
                    search->setSearchText (record["name"].toString());
                }
            }
        }

        // The folder is shown, never the downloaded file opened or run.
        if (kind == MarketplaceAssetKind::presetPack || kind == MarketplaceAssetKind::pluginInstaller)
        {
            const auto path = record["file"].toString();

            if (juce::File::isAbsolutePath (path))
                Launcher::showFolderOf (juce::File (path));
        }
    }
}
