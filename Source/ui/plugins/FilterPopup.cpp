/*
 * Shows a plug-in tree in a modal window and reports which type was picked. A click on a type row
 * looks up the enclosing popup and passes its type to close, while a key, a click outside or the
 * loss of the foreground reach the same close with null. The window owns the root item and the
 * tree view merely points to it, so the destructor has to detach the tree before the items go. Two
 * pieces of state outlive a window: the folder button's flag, and a snapshot of the open folders
 * that the destructor writes and the next constructor reads.
 */
#include "FilterPopup.h"
#include "FilterType.h"
#include "PluginWindowBase.h"

#include <misc/UIInteraction.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/PredefinedGraphics.h>

#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace
{
    // Shared by all windows: the button toggles it and each new window takes its default openness
    // from it.
    bool allFoldersOpen = false;

    /** The openness of the tree of the last window that closed, until shutdown. */
    struct LastTreeOpenness  : private juce::DeletedAtShutdown
    {
        static LastTreeOpenness& get()
        {
            // Created on first use. The framework deletes it at shutdown, and its destructor
            // clears the pointer so that getIfExists returns null afterwards.
            if (instance == nullptr)
                instance = new LastTreeOpenness();

            return *instance;
        }

        static LastTreeOpenness* getIfExists()      { return instance; }

        ~LastTreeOpenness() override                { instance = nullptr; }

        std::unique_ptr<juce::XmlElement> state;

    private:
        LastTreeOpenness() = default;
        static inline LastTreeOpenness* instance = nullptr;
    };

    // Lets the popup join the topmost windows when one is showing, since an ordinary window would
    // open behind it. Hidden windows do not count.
    bool isAnyWindowAlwaysOnTop()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* c = desktop.getComponent (i))
            {
                // A plug-in window may float above the others without the framework's flag.
                auto* pluginWindow = dynamic_cast<PluginWindowBase*> (c);

                if ((pluginWindow != nullptr ? pluginWindow->isKeptOnTop() : c->isAlwaysOnTop()) && c->isShowing())
                    return true;
            }

        return false;
    }

    float perceivedBrightness (juce::Colour c)
    {
        // The weights add up to 1, so black gives 0 and white gives 1. Pure green comes to about
        // 0.83 and pure blue to about 0.26.
        const auto r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
        return std::sqrt (0.241f * r * r + 0.691f * g * g + 0.068f * b * b);
    }
}

//==============================================================================
FilterTreeComponent::FilterTreeComponent (FilterType* t, const juce::String& n) : type (t), name (n)
{
    // A type row repaints as the mouse enters and leaves because paint draws its highlight from
    // the mouse state.
    if (type != nullptr)
        setRepaintsOnMouseActivity (true);
    else
        setInterceptsMouseClicks (false, false);
}

void FilterTreeComponent::mouseUp (const juce::MouseEvent& e)
{
    // A release that ends a drag is not a choice.
    if (type == nullptr || e.mouseWasDraggedSinceMouseDown())
        return;

    if (auto* popup = findParentComponentOfClass<FilterPopup>())
        popup->close (type);
}

void FilterTreeComponent::paint (juce::Graphics& g)
{
    const int h = getHeight();
    const juce::Font font ((float) h * 0.8f);
    auto& graphics = PredefinedGraphics::getInstance();
    const auto& icon = type != nullptr ? type->getIcon() : graphics.folder;
    const bool instrument = type != nullptr && type->description.isInstrument;

    const int t = (int) std::ceil (font.getStringWidthFloat (name)) + 16;
    // Leaves room for the marker behind an instrument's name. In a row 20 pixels high with a name
    // 100 wide, t is 116: a plain highlight ends at 136, an instrument's at 160, where the marker,
    // 22 wide from 138, ends too.
    const int highlightWidth = instrument ? t + 2 * h + 4 : t + h;

    if (type != nullptr && (isMouseOverOrDragging()))
    {
        g.setColour (getLookAndFeel().findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (0, 0, highlightWidth, h);
    }

    g.setColour (getLookAndFeel().findColour (juce::PopupMenu::textColourId));
    g.fillPath (icon, icon.getTransformToScaleToFit (4.0f, 2.0f, (float) h, (float) h - 4.0f, true));

    g.setFont (font);
    g.drawText (name, h + 10, 0, t, h, juce::Justification::centredLeft, true);

    if (instrument)
        g.fillPath (graphics.instrumentMarker,
                    graphics.instrumentMarker.getTransformToScaleToFit ((float) (t + h + 2), 4.0f, 1.1f * (float) h,
                                                                        (float) h - 8.0f, true));
}

//==============================================================================
FilterPopup::FilterPopup (std::unique_ptr<FilterSubset> root)
    : openCloseButton (TRANS ("Open/close all folders"), 3, {}),
      rootItem (std::move (root))
{
    CRASH_TRACER;
    setName (TRANS ("Plugins"));
    setOpaque (true);
    setAlwaysOnTop (isAnyWindowAlwaysOnTop());

    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        if (instances->lookAndFeel != nullptr)
            setLookAndFeel (instances->lookAndFeel);

    // A tree of up to 49 rows starts unfolded and one of 50 or more starts folded, unless the
    // button has been switched on.
    tree.setDefaultOpenness (allFoldersOpen || countAllSubItems (*rootItem) < 50);
    tree.setRootItemVisible (false);
    tree.setColour (juce::TreeView::backgroundColourId, juce::Colour());
    tree.setRootItem (rootItem.get());

    // Opens the first folder before the saved state is restored, so what the user left in the
    // previous window takes precedence.
    if (auto* builtIns = rootItem->getSubItem (0))
        builtIns->setOpen (true);

    addAndMakeVisible (tree);

    if (auto* last = LastTreeOpenness::getIfExists())
        if (last->state != nullptr)
            tree.restoreOpennessState (*last->state, true);

    addAndMakeVisible (openCloseButton);
    openCloseButton.addListener (this);

    juce::Rectangle<int> area;

    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        area = focused->getParentMonitorArea();
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = display->userArea;

    // Without a display there is no mouse to ask about.
    const auto mouse = UIInteraction::canShowWindows() ? juce::Desktop::getMousePosition() : area.getCentre();
    // With no display the area is empty and the window gets the bounds 8, 8, 0, 0.
    setBounds (getPlacement (area, mouse));
    // Set before the timer starts, so a window opened in the foreground is dismissed at the first
    // tick that finds the application inactive.
    applicationWasActive = juce::Process::isForegroundProcess();
    startTimer (800);
}

FilterPopup::~FilterPopup()
{
    CRASH_TRACER;

    // The state has to be read while the tree still has its root.
    if (tree.getRootItem() != nullptr)
        if (auto state = tree.getOpennessState (true))
            LastTreeOpenness::get().state = std::move (state);

    // rootItem is declared after tree and would be destroyed first, leaving the tree with a
    // dangling root; hence this order.
    tree.setRootItem (nullptr);
    rootItem.reset();
    setLookAndFeel (nullptr);
}

juce::Rectangle<int> FilterPopup::getPlacement (juce::Rectangle<int> area, juce::Point<int> mouse)
{
    const int w0 = (int) (area.getWidth() * 0.3), h0 = (int) (area.getHeight() * 0.8);
    // In an area of 1000 by 1000 with the mouse at 600, 900, the window is 300 by 800. x becomes
    // 600 - 225 = 375; y would be 700 but is held at 192, so the bottom edge lies at 992.
    const int x0 = mouse.x - (3 * w0) / 4, y0 = mouse.y - h0 / 4;
    const int availW = juce::jmax (0, area.getWidth() - 16), availH = juce::jmax (0, area.getHeight() - 16);
    const int w = juce::jmin (w0, availW), h = juce::jmin (h0, availH);

    // The lower bound wins when the two cross.
    const int x = juce::jmax (area.getX() + 8, juce::jmin (x0, area.getX() + 8 + availW - w));
    const int y = juce::jmax (area.getY() + 8, juce::jmin (y0, area.getY() + 8 + availH - h));
    return { x, y, w, h };
}

bool FilterPopup::areAllFoldersOpen()
{
    return allFoldersOpen;
}

void FilterPopup::forgetWhatEarlierWindowsLeft()
{
    allFoldersOpen = false;

    // Does not create the store just to empty it. A window still open will save its openness again
    // when it is destroyed.
    if (auto* last = LastTreeOpenness::getIfExists())
        last->state.reset();
}

void FilterPopup::close (FilterType* type)
{
    // Set before the modal state ends, so that whoever receives the result 1 finds the type in
    // place.
    chosenType = type;
    exitModalState (type != nullptr ? 1 : 0);
    setVisible (false);
}

void FilterPopup::paint (juce::Graphics& g)
{
    g.fillAll (schemeColours.background);

    // A translucent separator under the tree, dark on a light background and light on a dark one.
    const auto line = perceivedBrightness (schemeColours.background) >= 0.6f ? juce::Colours::black
                                                                             : juce::Colours::white;
    g.setColour (line.withAlpha ((juce::uint8) 0x4c));
    g.fillRect (4, tree.getBottom(), getWidth() - 8, 1);
}

bool FilterPopup::keyPressed (const juce::KeyPress&)
{
    // Any key that gets here dismisses the window and counts as used.
    inputAttemptWhenModal();
    return true;
}

void FilterPopup::resized()
{
    CRASH_TRACER;
    const int a = juce::jmax (0, getWidth() - 6);
    const int bw = juce::jmin (a, 150);
    const int b = juce::jmax (0, getHeight() - 6);
    const int bh = juce::jmin (b, 20);
    // At 300 by 800 the button gets 150 by 20 at 147, 777 and the tree 294 by 771 at 3, 3, leaving
    // 3 pixels between them. The limits keep every size at zero or above in a window smaller than
    // its margins.
    const int rest = b - bh;

    openCloseButton.setBounds (a + 3 - bw, rest + 3, bw, bh);
    tree.setBounds (3, 3, a, rest - juce::jmin (rest, 3));
}

void FilterPopup::inputAttemptWhenModal()
{
    close (nullptr);
}

void FilterPopup::timerCallback()
{
    CRASH_TRACER;

    // Switching to another application dismisses the window. Without a window manager
    // the application may never be told it is active, so only a change from active to
    // inactive counts.
    if (juce::Process::isForegroundProcess())
    {
        applicationWasActive = true;
        return;
    }

    if (applicationWasActive)
        close (nullptr);
}

void FilterPopup::buttonClicked (juce::Button*)
{
    CRASH_TRACER;
    allFoldersOpen = ! allFoldersOpen;
    tree.setDefaultOpenness (allFoldersOpen);

    // The root row is hidden, so a closed root would leave the tree blank.
    if (! rootItem->isOpen())
        rootItem->setOpen (true);
}
