// The transport of an open edit: the full transport panel laid out on a grid, and the
// one-strip transport bar with its own menu, undo, redo and properties buttons.

#include "TransportComponent.h"
#include "PopupMainMenu.h"
#include "../ColourScheme.h"
#include "../PredefinedGraphics.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../mainwindow/WindowManager.h"
#include "../plugins/PluginWindowBase.h"
#include "../propertypanels/DetailComponentHolder.h"
#include "../widgets/ModalHelpers.h"
#include "../mainwindow/EditTab.h"
#include "../../misc/QuorvelleApp.h"
#include "../../misc/UIInteraction.h"
#include "../edit/TrackViewHelpers.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/playback/quorvelle_EditPlaybackContext.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    // The path is allocated with new and handed out raw, as createGlyphPath does, for the button
    // that receives it to own. Each bar is 0.18 high and starts 0.31 below the one before, which
    // leaves gaps of 0.13.
    juce::Path* threeBars()
    {
        auto* p = new juce::Path();
        p->addRectangle (0.0f, 0.0f, 1.0f, 0.18f);
        p->addRectangle (0.0f, 0.31f, 1.0f, 0.18f);
        p->addRectangle (0.0f, 0.62f, 1.0f, 0.18f);
        return p;
    }

    // Scales the alpha the colour already has instead of replacing it. The cap comes before the
    // cast, because a product above 255 would wrap round in eight bits. An opaque colour times 0.8
    // gets alpha 204.
    juce::Colour alphaTimes (juce::Colour c, float f)
    {
        return c.withAlpha ((juce::uint8) std::min (255, juce::roundToInt (c.getAlpha() * f)));
    }

    void drawPanel (juce::Component& c, juce::Graphics& g)
    {
        // A look-and-feel without the application's own drawing methods still gets a plain
        // background.
        if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&c.getLookAndFeel()))
            methods->drawPanelBackground (g, c.getLocalBounds());
        else
            g.fillAll (schemeColours.background);
    }
}

//==============================================================================
juce::Path* createGlyphPath (juce::juce_wchar c)
{
    auto* p = new juce::Path();

    // Without an icon typeface the result is an empty path, not null, so callers can pass it on
    // unchecked.
    if (auto tf = PredefinedGraphics::getInstance().iconTypeface)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (juce::Font (tf), juce::String::charToString (c), 0.0f, 0.0f);
        glyphs.createPath (*p);
    }

    return p;
}

// Finds the enclosing panel, works out the cell in the panel's coordinates and converts it at the
// end, so children and deeper descendants can lay themselves out on the same grid as the panel.
juce::Rectangle<int> getTransportGridCell (const juce::Component& c, int column, int row, int columnsSpanned,
                                           int rowsSpanned, int numColumns, int gap, int topInset, int bottomInset)
{
    const juce::Component* panel = &c;

    // The search starts at the component itself, which lets the panel pass itself in from
    // resized().
    while (panel != nullptr && dynamic_cast<const TransportComponent*> (panel) == nullptr)
        panel = panel->getParentComponent();

    if (panel == nullptr || numColumns <= 0)
        return {};

    // Twelve pixels are the margin of 6 on both sides, and the factor is one ninth, for the nine
    // rows. The width is stretched by half a gap at each end, so that the outer columns, which
    // also give up half a gap, still reach the margin.
    const float h = (float) std::max (0, panel->getHeight() - 12) * 0.11111111f;
    const int g = gap / 2;
    const float w = (float) std::max (0, panel->getWidth() - 12 + 2 * g) / (float) numColumns;

    // Both edges are rounded and then subtracted, instead of rounding the size, so neighbouring
    // blocks share an edge without a crack or an overlap. In a panel 112 high a row is 11.11: rows
    // 1 and 2 run from 11 to 33, and row 3 starts at 33.
    const int y0 = juce::roundToInt (row * h);
    const int rows = juce::roundToInt ((row + rowsSpanned) * h) - y0;
    const int x0 = juce::roundToInt (column * w);
    const int cols = juce::roundToInt ((column + columnsSpanned) * w) - x0;

    // The top inset is served first and the bottom one gets what is left, so the height can't go
    // negative. With 3 pixels and two insets of 2, the top takes 2, the bottom 1 and the height is
    // 0.
    const int t = std::min (topInset, rows);
    const int y = y0 + t + 6;
    const int height = rows - t - std::min (bottomInset, rows - t);

    // Half the gap is taken from each side of the block. In a panel 272 wide with 13 columns and a
    // gap of 4, columns 0 to 10 cover x 6 to 225 and column 11 starts at 229, so 4 pixels separate
    // them.
    const int l = std::min (g, cols);
    const int x = x0 + l - g + 6;
    const int width = cols - l - std::min (g, cols - l);

    const juce::Rectangle<int> inPanel (x, y, width, height);

    if (panel == &c)
        return inPanel;

    return c.getLocalArea (panel, inPanel);
}

//==============================================================================
TransportComponent::TransportComponent (EditViewState& vs, TransportControl& t, SelectionManager& sm,
                                        bool withTransportControls)
    : viewState (vs), transport (t), selectionManager (sm)
{
    // The master section is made in both modes. The bar passes false for withTransportControls and
    // fills the three pointers left empty with its own variants.
    auto& edit = vs.edit;

    timeDisplay = std::make_unique<CurrentTimeDisplay> (vs, t);
    addAndMakeVisible (*timeDisplay);
    masterFilters = std::make_unique<MasterFilterChainComponent> (edit, sm);
    addAndMakeVisible (*masterFilters);
    masterVolume = std::make_unique<MasterVolumeHolder> (edit);
    addAndMakeVisible (*masterVolume);
    meterFrame = std::make_unique<FramedComponent>();
    addAndMakeVisible (*meterFrame);

    if (withTransportControls)
    {
        transportButtons = std::make_unique<TransportButtons> (edit, t);
        addAndMakeVisible (*transportButtons);
        modeButtons = std::make_unique<ModeButtons> (vs, t);
        addAndMakeVisible (*modeButtons);
        tempoReadout = std::make_unique<TempoReadout> (vs);
        addAndMakeVisible (*tempoReadout);
    }

    // Needs meterFrame, so it comes after it. It ends in resized(), which inside this constructor
    // is the panel's version even when a TransportBar is being built; the bar's version would use
    // buttons that don't exist yet.
    recreateMasterLevelMeter();
    masterFilters->updateFilterComponents();
}

TransportComponent::~TransportComponent()
{
    // A repaint still queued must not arrive once the volume control is gone.
    cancelPendingUpdate();
    masterFilters.reset();
    tempoReadout.reset();
    masterVolume.reset();

    // The frame holds a plain pointer to the meter, which levelMeter owns, so it lets go before
    // the meter is deleted.
    if (meterFrame != nullptr)
        meterFrame->setContentComponent (nullptr, 2, 0);

    meterFrame.reset();
    levelMeter.reset();
    modeButtons.reset();
    transportButtons.reset();
    timeDisplay.reset();
}

void TransportComponent::updateTimeFormat()
{
    // The display is touched only when the type differs, so calling this for unrelated changes
    // costs little.
    const int type = CurrentTimeDisplay::getEditFormatType (viewState.edit);

    if (timeDisplay != nullptr && timeDisplay->getFormatType() != type)
        timeDisplay->setFormatType (type);
}

void TransportComponent::handleAsyncUpdate()
{
    // Being an async update, several volume or pan changes in a row end in one repaint.
    if (masterVolume != nullptr)
        masterVolume->volumeControl->repaint();
}

void TransportComponent::recreateMasterLevelMeter()
{
    auto* context = transport.playbackContext.get();

    // Without a context the present meter, if there is one, stays where it is.
    if (context == nullptr)
        return;

    // The assignment to levelMeter deletes the old meter, so the frame must drop its pointer
    // first. The new meter is tied to the measurer of this context and has to be made again when
    // the context is replaced.
    meterFrame->setContentComponent (nullptr, 2, 0);
    levelMeter = std::make_unique<MasterLevelMeter> (context->levelMeasurer);
    meterFrame->setContentComponent (levelMeter.get(), 2, 0);
    resized();
}

void TransportComponent::paint (juce::Graphics& g)
{
    drawPanel (*this, g);
}

void TransportComponent::resized()
{
    const auto place = [this] (juce::Component* c, int col, int row, int cols, int rows, int numCols, int gap, int top, int bottom)
    {
        // Controls that were not made, or are not yet in the panel, are skipped; the constructor
        // can therefore get here through recreateMasterLevelMeter() at any stage.
        if (c != nullptr && c->getParentComponent() != nullptr)
            c->setBounds (getTransportGridCell (*this, col, row, cols, rows, numCols, gap, top, bottom));
    };

    // The top three rows are divided into 6 columns, the six below into 13. There the meter takes
    // columns 11 and 12 over the full six rows, beside the plug-in chain in rows 3 and 4 and the
    // mode buttons and volume in rows 5 to 8.
    place (tempoReadout.get(), 0, 0, 3, 1, 6, 0, 0, 0);
    place (timeDisplay.get(), 3, 0, 3, 1, 6, 0, 0, 0);
    place (transportButtons.get(), 0, 1, 6, 2, 6, 0, 0, 0);
    place (masterFilters.get(), 0, 3, 11, 2, 13, 4, 2, 2);
    place (modeButtons.get(), 0, 5, 8, 4, 13, 0, 0, 0);
    place (meterFrame.get(), 11, 3, 2, 6, 13, 4, 2, 0);
    place (masterVolume.get(), 8, 5, 3, 4, 13, 4, 0, 0);
}

//==============================================================================
TransportBar::TransportBar (EditViewState& vs, TransportControl& t, SelectionManager& sm)
    : TransportComponent (vs, t, sm, false)
{
    auto& edit = vs.edit;

    panelToggle = std::make_unique<EmptyShapeButton>();
    panelToggle->setShape (PredefinedGraphics::getInstance().windowFrameWithPanel, false, true, false);
    panelToggle->setBorderSize (juce::BorderSize<int> (7));
    panelToggle->setClickingTogglesState (true);
    // The toggle state and the view state's property share one value, so a click writes the
    // property and a change made elsewhere moves the button. No click handler is needed.
    minimalValue = vs.minimalTransportBar.getPropertyAsValue();
    panelToggle->getToggleStateValue().referTo (minimalValue);
    panelToggle->setTooltip (TRANS("Show the full transport panel"));
    addAndMakeVisible (*panelToggle);

    menuButton = std::make_unique<StandardButton> ("Menu", threeBars(), 4, TRANS("Show the main menu"), 0.4f);
    undoButton = std::make_unique<StandardButton> ("Undo", createGlyphPath (0xf0e2), 4, TRANS("Undo"), 0.4f);
    redoButton = std::make_unique<StandardButton> ("Redo", createGlyphPath (0xf01e), 4, TRANS("Redo"), 0.4f);
    propertiesButton = std::make_unique<StandardButton> ("Properties", createGlyphPath (0xf0ad), 4, TRANS("Show the properties panel"), 0.4f);
    // Set by hand here, since the callback run at the end of the constructor covers just the undo
    // manager.
    propertiesButton->setEnabled (sm.getNumObjectsSelected() > 0);

    for (auto* b : { menuButton.get(), undoButton.get(), redoButton.get(), propertiesButton.get() })
    {
        addAndMakeVisible (b);
        b->addListener (this);
    }

    // The base constructor already made a time display. Assigning deletes it, and a deleted
    // component leaves its parent by itself, so the new one has to be added again.
    timeDisplay = std::make_unique<CurrentTimeDisplay> (vs, t);
    addAndMakeVisible (*timeDisplay);
    lowerTimeDisplay = std::make_unique<CurrentTimeDisplay> (vs, t);
    addAndMakeVisible (*lowerTimeDisplay);
    // Needs both displays, as it gives the lower one a format different from the upper one's.
    updateTimeFormat();

    transportButtons = std::make_unique<TransportBarButtons> (edit, t);
    addAndMakeVisible (*transportButtons);
    modeButtons = std::make_unique<TransportBarModeButtons> (vs, t);
    addAndMakeVisible (*modeButtons);
    tempoReadout = std::make_unique<TransportBarTempoReadout> (vs);
    addAndMakeVisible (*tempoReadout);

    // Added without being shown: resized() decides whether this block or the full plug-in chain is
    // visible.
    compactMasterFilters = std::make_unique<MasterFiltersComp> ([this] { showMasterFiltersCallout(); });
    addChildComponent (*compactMasterFilters);

    panelShower = std::make_unique<PropertiesPanelShower> (*this);

    lookAndFeelChanged();
    sm.addChangeListener (this);
    edit.getUndoManager().addChangeListener (this);
    // Nothing has been broadcast yet, so the callback is run once by hand to give undo and redo
    // their first enabled state.
    changeListenerCallback (&edit.getUndoManager());
}

TransportBar::~TransportBar()
{
    // The listeners go first, so that no change message reaches buttons that are being deleted.
    // The shower follows before the properties button, which it reads when it places the panel.
    // What the base class holds is left to its destructor.
    viewState.edit.getUndoManager().removeChangeListener (this);
    selectionManager.removeChangeListener (this);
    panelShower.reset();
    compactMasterFilters.reset();
    lowerTimeDisplay.reset();
    panelToggle.reset();
    menuButton.reset();
    undoButton.reset();
    redoButton.reset();
    propertiesButton.reset();
}

void TransportBar::updateTimeFormat()
{
    TransportComponent::updateTimeFormat();

    if (timeDisplay == nullptr || lowerTimeDisplay == nullptr)
        return;

    // The lower display shows type 0 when the upper one shows 1, and type 1 otherwise, so the two
    // never show the same format. The base call has to come first, because this reads the type it
    // sets.
    const int lower = timeDisplay->getFormatType() == 1 ? 0 : 1;

    if (lowerTimeDisplay->getFormatType() != lower)
        lowerTimeDisplay->setFormatType (lower);
}

void TransportBar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto& undo = viewState.edit.getUndoManager();

    // The bar listens to two broadcasters, and the source tells which buttons to refresh.
    if (source == &undo)
    {
        undoButton->setEnabled (undo.canUndo());
        redoButton->setEnabled (undo.canRedo());
    }
    else if (source == &selectionManager)
    {
        propertiesButton->setEnabled (selectionManager.getNumObjectsSelected() > 0);
    }
}

void TransportBar::buttonClicked (juce::Button* b)
{
    auto& edit = viewState.edit;

    if (b == undoButton.get())
    {
        edit.undoOrRedo (true);
    }
    else if (b == redoButton.get())
    {
        edit.undoOrRedo (false);
    }
    else if (b == propertiesButton.get())
    {
        // The same button opens and closes the panel.
        panelShower->showPanel (! panelShower->isPanelOpen());
    }
    else if (b == menuButton.get())
    {
        if (auto* app = QuorvelleApp::getApp())
            PopupMainMenu::launch (app->getWindowManager(), edit.getProjectItemID(), *menuButton);
    }
}

void TransportBar::showMasterFiltersCallout()
{
    // The call-out gets a row of its own and takes ownership of it; the bar's masterFilters stays
    // a hidden child meanwhile.
    auto row = std::make_unique<MasterFilterChainComponent> (viewState.edit, selectionManager);
    row->updateFilterComponents();
    row->setSize (300, 40);
    UIInteraction::launchCallOutBox (std::move (row), compactMasterFilters->getScreenBounds());
}

void TransportBar::lookAndFeelChanged()
{
    const auto c = schemeColours.schemeTextColour;
    toggleNormal = c;
    toggleOver = alphaTimes (c, 0.8f);
    toggleDown = alphaTimes (c, 0.5f);

    // The button takes its colours by value, so they must be handed over again after each change
    // of scheme. The three are the text colour at full, 0.8 and 0.5 of its alpha.
    if (panelToggle != nullptr)
        panelToggle->setColours (toggleNormal, toggleOver, toggleDown);
}

void TransportBar::resized()
{
    // The content is one strip 40 high, centred both ways, with 12 pixels of the width kept free
    // and a limit of 1250. For a bar 1000 wide, A is 988 and X0 is 6.
    const int W = getWidth(), H = getHeight();
    const int A = std::max (0, std::min (W - 12, 1250));
    const int X0 = (W - A) / 2, Y = (H - 40) / 2;

    // The 280 pixels of transport buttons sit in the middle, so the left section gets half the
    // width less 140. With A at 988 both L and R are 354 and the right section starts at 640.
    const int L = std::max (0, std::min (A / 2 - 140, A));
    transportButtons->setBounds (X0 + L, Y, 280, 40);

    const int R = std::max (0, A - L - 280);
    const int XR = X0 + L + 280;

    // Left section, from the left.
    int r = L, x = X0;
    // From here r is the width still free and x the next position. Each block takes its wish or
    // what is left, whichever is smaller, so in a narrow bar the later blocks shrink to nothing
    // first.
    const int s = std::min (r, 28);
    panelToggle->setBounds (x + (s - 28) / 2, Y + 6, 28, 28);
    x += s;
    r -= s;

    for (auto* b : { menuButton.get(), undoButton.get(), redoButton.get(), propertiesButton.get() })
    {
        const int w = std::min (r, 40);
        b->setBounds (x, Y, w, 40);
        x += w;
        r -= w;
    }

    {
        // The mode buttons are centred in the remainder. Of 354 pixels the toggle and four buttons
        // use 188, leaving 166, so the 130 wide block starts 18 pixels in.
        const int w = std::min (r, 130);
        modeButtons->setBounds (x + (r - w) / 2, Y, w, 40);
    }

    // Right section, from the right.
    int q = R;
    {
        // The right section works the same way with q, but from the right edge inwards, so the
        // meter is the last to lose its room.
        const int w = std::min (q, 30);
        meterFrame->setBounds (XR + q - w, Y, w, 40);
        q -= w;
    }
    {
        const int w = std::min (q, 44);
        // The block reserves 44 but draws 40, which leaves 4 pixels before the meter.
        masterVolume->setBounds (XR + q - w, Y, std::max (0, w - 4), 40);
        q -= w;
    }

    // The full chain takes 204 pixels, so at the limit of 351 there are still 147 for the
    // readouts. As the meter and volume have used 74, this needs a right section of 425, reached
    // when the bar is 1141 wide. Below that the compact block takes its place.
    if (q >= 351)
    {
        masterFilters->setVisible (true);
        compactMasterFilters->setVisible (false);
        masterFilters->setBounds (XR + q - 204, Y, 200, 40);
        q -= 204;
    }
    else
    {
        masterFilters->setVisible (false);
        compactMasterFilters->setVisible (true);
        const int w = std::min (q, 54);
        compactMasterFilters->setBounds (XR + q - w, Y, std::max (0, w - 4), 40);
        q -= w;
    }

    // The readouts share what remains, centred and at most 200 wide: the tempo gets up to 70, and
    // the two time displays are stacked in the rest, 20 pixels each.
    const int g = std::min (q, 200);
    const int gx = XR + (q - g) / 2;
    const int t = std::min (g, 70);
    tempoReadout->setBounds (gx, Y, t, 40);
    timeDisplay->setBounds (gx + t, Y, g - t, 20);
    lowerTimeDisplay->setBounds (gx + t, Y + 20, g - t, 20);
}

//==============================================================================
TransportBar::DetailHolderWrapper::DetailHolderWrapper (SelectionManager& sm)
{
    holder = std::make_unique<DetailComponentHolder> (sm);
    addAndMakeVisible (*holder);

    // The button gets a copy of the path to own, as the original belongs to the shared graphics.
    closeButton = std::make_unique<StandardButton> ("Close", new juce::Path (PredefinedGraphics::getInstance().cross), 4,
                                                    TRANS("Close this pane"), 0.8f);
    addAndMakeVisible (*closeButton);

    auto& graphics = PredefinedGraphics::getInstance();
    lockButton = std::make_unique<ToggleShapeButton> (graphics.lockOpen, graphics.lockClosed);
    lockButton->setTooltip (TRANS("Stops the panel from closing automatically"));
    // No notification is sent, so the button doesn't hear of the change through its own click
    // listener and updateShape() must be called by hand.
    lockButton->setToggleState (UserSettings::getInstance().getBool (PropertiesPanelShower::lockSetting, true),
                                juce::dontSendNotification);
    lockButton->updateShape();
    addAndMakeVisible (*lockButton);
    lookAndFeelChanged();
}

void TransportBar::DetailHolderWrapper::lookAndFeelChanged()
{
    const auto c = schemeColours.schemeTextColour;

    // The null check allows for a call before the constructor has made the button.
    if (lockButton != nullptr)
        lockButton->setColours (c, alphaTimes (c, 0.8f), alphaTimes (c, 0.6f));
}

//==============================================================================
ToggleShapeButton::ToggleShapeButton (const juce::Path& offShape, const juce::Path& onShape)
    : juce::ShapeButton ({}, juce::Colours::black, juce::Colours::black, juce::Colours::black),
      offPath (offShape), onPath (onShape)
{
    setClickingTogglesState (true);
    // The button listens to itself. The state has already flipped when the click is reported, so
    // updateShape() picks the new shape.
    addListener (this);
    updateShape();
}

ToggleShapeButton::~ToggleShapeButton()
{
    removeListener (this);
}

void ToggleShapeButton::updateShape()
{
    // The flags keep the button's size, keep the proportions of the shape and leave out a drop
    // shadow.
    setShape (getToggleState() ? onPath : offPath, false, true, false);
}

// Defined here because the header merely declares DetailComponentHolder, and deleting it through
// the unique_ptr needs the complete type.
TransportBar::DetailHolderWrapper::~DetailHolderWrapper() = default;

// The body is built from the current size, so the bounds have to be set before this is called, as
// updatePanelPosition() does.
void TransportBar::DetailHolderWrapper::setArrowTip (juce::Point<float> tip)
{
    if (tip == arrowTip && ! bubble.isEmpty())
        return;

    arrowTip = tip;
    const float w = (float) getWidth(), h = (float) getHeight();
    bubble.clear();
    // The half pixel inset puts the one pixel outline on whole pixels, and the bottom 10 pixels
    // are left for the arrow. A panel of 720 by 220 gets a body ending at 209.5 and, straight
    // above its button, a tip at 220.
    const juce::Rectangle<float> body (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 11.0f));
    const auto maxArea = juce::Rectangle<float> (0.0f, 0.0f, w, h - 10.0f).getUnion (juce::Rectangle<float> (tip, tip));
    bubble.addBubble (body, maxArea, tip, 2.0f, 10.0f);
    outline.clear();
    juce::PathStrokeType (1.0f).createStrokedPath (outline, bubble);
    repaint();
}

void TransportBar::DetailHolderWrapper::paint (juce::Graphics& g)
{
    // Nothing is drawn until setArrowTip() has run once. The outline is already a stroked shape,
    // so it is filled like the body.
    if (! bubble.isEmpty())
    {
        g.setColour (schemeColours.containerBackground.withAlpha ((juce::uint8) 0xe6));
        g.fillPath (bubble);
    }

    if (! outline.isEmpty())
    {
        g.setColour (schemeColours.schemeTextColour.withAlpha ((juce::uint8) 0x7f));
        g.fillPath (outline);
    }
}

void TransportBar::DetailHolderWrapper::resized()
{
    // The bottom margin is the usual 5 plus the 10 pixels of the arrow.
    const int left = 5, top = 5, right = 5, bottom = 15;
    const int iw = getWidth() - left - right, ih = getHeight() - top - bottom;
    holder->setBounds (left, top, std::max (0, iw), std::max (0, ih));

    // Both buttons lie over the top right corner of the content. In a panel 720 wide the close
    // button covers x 694 to 713 and the lock 673 to 688.
    const int bh = std::max (0, std::min (ih, 23) - 4);
    int f = std::max (0, iw - 4);
    const int cw = std::min (f, 19);
    f -= cw;
    closeButton->setBounds (left + f + 2, top + 2, cw, bh);
    const int lw = std::min (f - 4, 19);
    lockButton->setBounds (left + f - lw, top + 4, std::max (0, lw - 4), std::max (0, bh - 4));
}

bool TransportBar::DetailHolderWrapper::keyPressed (const juce::KeyPress& key)
{
    // The panel is a desktop window of its own, so key presses in it don't pass through the main
    // window; sending them to the command mappings keeps the shortcuts working. False means the
    // key was not used.
    if (auto* m = TrackViewHelpers::getCommandManager())
        if (auto* mappings = m->getKeyMappings())
            return mappings->keyPressed (key, this);

    return false;
}

bool TransportBar::DetailHolderWrapper::keyStateChanged (bool down)
{
    // Key releases are forwarded too, for commands that follow a key being held.
    if (auto* m = TrackViewHelpers::getCommandManager())
        if (auto* mappings = m->getKeyMappings())
            return mappings->keyStateChanged (down, this);

    return false;
}

//==============================================================================
TransportBar::PropertiesPanelShower::PropertiesPanelShower (TransportBar& b)
    : juce::ComponentMovementWatcher (&b), bar (b)
{
    positionTimer.callback = [this] { updatePanelPosition(); };
    visibilityCheck.callback = [this] { checkBarShowing(); };
    visibilityCheck.startTimer (1000);

    // Starting from the real state keeps the first tick from reporting a change that didn't
    // happen.
    lastForeground = juce::Process::isForegroundProcess();
    foregroundWatcher.callback = [this]
    {
        const bool now = juce::Process::isForegroundProcess();

        // The timer polls, and this comparison turns the polled state into one call for each
        // switch.
        if (now != lastForeground)
        {
            lastForeground = now;
            activationChanged (now);
        }
    };
    foregroundWatcher.startTimer (500);
}

TransportBar::PropertiesPanelShower::~PropertiesPanelShower()
{
    // Removing a listener that was never added does nothing, so this holds for a closed panel as
    // well.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    foregroundWatcher.stopTimer();
    positionTimer.stopTimer();
    visibilityCheck.stopTimer();
    panel.reset();
}

void TransportBar::PropertiesPanelShower::showPanel (bool show)
{
    // Closing a panel that is already closed is harmless, so callers need not ask first.
    if (! show)
    {
        panel.reset();
        positionTimer.stopTimer();
        juce::Desktop::getInstance().removeFocusChangeListener (this);
        return;
    }

    auto wrapper = std::make_unique<DetailHolderWrapper> (bar.selectionManager);
    // If a panel is open already, this replaces and deletes it. The position is set before the
    // window reaches the desktop, so it appears in its place.
    panel = std::move (wrapper);
    updatePanelPosition();
    // A desktop window of its own, without title bar or border; without a display (a
    // headless run) it stays a plain component.
    if (UIInteraction::canShowWindows())
    {
        panel->addToDesktop (0);
        panel->setAlwaysOnTop (true);
    }

    panel->setVisible (true);
    panel->closeButton->addListener (this);
    panel->lockButton->addListener (this);
    panel->holder->updateContent();
    (new AsyncFocusGrabber (*panel))->post();
    positionTimer.startTimer (500);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

juce::Rectangle<int> TransportBar::PropertiesPanelShower::getPanelBounds (juce::Rectangle<int> area, juce::Rectangle<int> b)
{
    const int cx = b.getX() + b.getWidth() / 2;
    const int width = std::min (area.getWidth(), 720), height = std::min (area.getHeight(), 220);
    // The size is cut to the area first, so both limits can be met. A button at x 1000, y 900, 40
    // wide on a 1920 by 1040 area gives x 660, y 680. A button at x 100 would give -240, which
    // becomes 0.
    const int x = std::max (area.getX(), std::min (cx - 360, area.getRight() - width));
    const int y = std::max (area.getY(), std::min (b.getY() - 220, area.getBottom() - height));
    return { x, y, width, height };
}

void TransportBar::PropertiesPanelShower::updatePanelPosition()
{
    if (panel == nullptr)
        return;

    auto& button = *bar.propertiesButton;
    const auto b = button.getScreenBounds();

    // The user area of the display under the button's centre; without any display (a
    // headless run) the bar's window stands in for it.
    juce::Rectangle<int> area;

    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (b.getCentre()))
        area = display->userArea;
    else
        area = bar.getTopLevelComponent()->getScreenBounds().withTop (b.getY() - 220);

    const auto bounds = getPanelBounds (area, b);
    // The bounds come first, since the arrow is built from the size. The tip is the middle of the
    // button's top edge in panel coordinates: for a button at 1000, 900 it is 360, 220.
    panel->setBounds (bounds);
    panel->setArrowTip (juce::Point<int> (b.getX() + b.getWidth() / 2 - bounds.getX(), b.getY() - bounds.getY()).toFloat());
}

void TransportBar::PropertiesPanelShower::componentVisibilityChanged()
{
    if (! bar.isVisible())
        showPanel (false);
}

void TransportBar::PropertiesPanelShower::checkBarShowing()
{
    // Unlike isVisible(), isShowing() also takes in the parents and a minimised window.
    if (! bar.isShowing())
        showPanel (false);
}

void TransportBar::PropertiesPanelShower::activationChanged (bool active)
{
    if (! active)
    {
        // The panel stays on top of other windows, so it is closed while another application is in
        // front. The flag must be read before showPanel() deletes the panel.
        reopenOnActivation = panel != nullptr;
        showPanel (false);
    }
    else if (reopenOnActivation)
    {
        reopenOnActivation = false;
        showPanel (true);
    }
}

void TransportBar::PropertiesPanelShower::buttonClicked (juce::Button* b)
{
    if (panel == nullptr)
        return;

    // Closing deletes the panel along with the button whose click is still being handled, so it
    // waits for the next message. The bar may be gone by then, which the safe pointer shows.
    if (b == panel->closeButton.get())
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<TransportBar> (&bar)]
                                         {
                                             if (safe != nullptr)
                                                 safe->panelShower->showPanel (false);
                                         });
    else if (b == panel->lockButton.get())
        UserSettings::getInstance().setString (lockSetting, panel->lockButton->getToggleState() ? "1" : "0");
}

void TransportBar::PropertiesPanelShower::globalFocusChanged (juce::Component* focused)
{
    // Focus that goes to no component leaves the panel open; switching to another application is
    // dealt with by activationChanged().
    if (focused == nullptr || panel == nullptr)
        return;

    if (panel->lockButton->getToggleState())
        return;

    // Comparing top-level components lets the focus move freely among the panel's own controls.
    if (focused->getTopLevelComponent() == panel.get())
        return;

    showPanel (false);
}
