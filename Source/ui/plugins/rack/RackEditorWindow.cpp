// The rack editor's floating window with its panel buttons, and the factory that the
// rack types' window states open it with.

#include "RackEditor.h"

#include "../../ColourScheme.h"
#include "../../propertypanels/DetailComponentHolder.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace RackEditorClasses
{

namespace
{
    // Neither key names a rack, so editor windows of different racks share the choice: the last
    // toggle in one decides how the next one opens.
    const char* const ioPanelsSetting = "rackIOPanelsVisible";
    const char* const detailPanelSetting = "rackDetailPanelVisible";

    // The left half's tip reaches x 33 and the right half's notch x 41, which keeps a gap between
    // them. The off state strokes the outline at 6% of the shape's width of 61, so 3.66 units.
    juce::Path ioPanelsIcon (bool on)
    {
        juce::Path p;
        p.startNewSubPath (1, 0);   p.lineTo (23, 0);  p.lineTo (33, 19); p.lineTo (23, 38); p.lineTo (1, 38);  p.closeSubPath();
        p.startNewSubPath (31, 38); p.lineTo (41, 19); p.lineTo (31, 0);  p.lineTo (62, 0);  p.lineTo (62, 38); p.closeSubPath();

        if (on)
            return p;

        juce::Path outline;
        juce::PathStrokeType (0.06f * 61.0f).createStrokedPath (outline, p);
        return outline;
    }

    juce::Path detailPanelIcon (bool on)
    {
        juce::Path p;
        // Even-odd filling turns the inner rectangles into holes. When on, the strip below y 60
        // stays solid; when off, a second hole opens it from y 70 to 90.
        p.setUsingNonZeroWinding (false);
        p.addRectangle (0.0f, 0.0f, 100.0f, 100.0f);
        p.addRectangle (10.0f, 10.0f, 80.0f, 50.0f);

        if (! on)
            p.addRectangle (10.0f, 70.0f, 80.0f, 20.0f);

        return p;
    }
}

//==============================================================================
RackEditorWindow::RackEditorWindow (RackFilterType& r, RackEditorContentComp* content)
    : PluginWindowBase (r.rackName.get(), r.getWindowState().bounds.getPosition(), minimumWidth, minimumHeight,
                        content, juce::Colours::transparentBlack),
      rackType (r)
{
    const ScopedCrashTrace trace (__FILE__, "RackEditorWindow", __LINE__);

    setResizable (true, false);
    updateLockButton();

    // Copied by value, since setting the bounds below can run resized() and moved(), which
    // overwrite the window state through storeBounds(). The base class was given just the saved
    // position and the minimum size.
    const auto saved = rackType.getWindowState().bounds;

    if (! saved.isEmpty())
    {
        if (auto* c = getConstrainer())
            c->setBoundsForComponent (this, saved, false, false, false, false);
        else
            setBounds (saved);
    }

    addToWindowList (*this);

    for (auto* b : { &detailPanelButton, &ioPanelsButton })
    {
        b->setWantsKeyboardFocus (false);
        b->addListener (this);
        // A click flips the toggle before buttonClicked() runs, so the handlers read the new state
        // instead of inverting it.
        b->setClickingTogglesState (true);
        addAndMakeVisible (b);
    }

    // Without a notification buttonClicked() doesn't run, so the panel method is called directly.
    // It reads the toggle, which must therefore be set first.
    ioPanelsButton.setToggleState (UserSettings::getInstance().getBool (ioPanelsSetting, true), juce::dontSendNotification);
    setIOPanelsVisible();
    detailPanelButton.setToggleState (UserSettings::getInstance().getBool (detailPanelSetting, true), juce::dontSendNotification);
    setDetailPanelVisible();
    lookAndFeelChanged();
    show();
}

RackEditorWindow::~RackEditorWindow()
{
    removeFromWindowList (*this);

    for (auto* b : { &detailPanelButton, &ioPanelsButton })
    {
        b->removeListener (this);
        removeChildComponent (b);
    }
}

RackEditorContentComp* RackEditorWindow::getContent() const
{
    // Null if the content is absent or of another type, so callers test the result.
    return dynamic_cast<RackEditorContentComp*> (getContentComponent());
}

juce::String RackEditorWindow::getWindowTitle()
{
    return TRANS("Plugin Rack") + ": " + rackType.rackName.get();
}

void RackEditorWindow::setIOPanelsVisible()
{
    const bool shown = ioPanelsButton.getToggleState();
    UserSettings::getInstance().setValue (ioPanelsSetting, shown);

    if (auto* content = getContent())
        content->setIOPanelsVisible (shown);

    ioPanelsButton.setShape (ioPanelsIcon (shown), false, true, false);
}

void RackEditorWindow::setDetailPanelVisible()
{
    const bool shown = detailPanelButton.getToggleState();
    UserSettings::getInstance().setValue (detailPanelSetting, shown);

    if (auto* content = getContent())
        content->setDetailPanelVisible (shown);

    detailPanelButton.setShape (detailPanelIcon (shown), false, true, false);
}

void RackEditorWindow::buttonClicked (juce::Button* b)
{
    if (b == &detailPanelButton)
        setDetailPanelVisible();
    else if (b == &ioPanelsButton)
        setIOPanelsVisible();
    else
        PluginWindowBase::buttonClicked (b);
}

void RackEditorWindow::userTriedToCloseWindow()
{
    const ScopedCrashTrace trace (__FILE__, "userTriedToCloseWindow", __LINE__);
    PluginWindowBase::userTriedToCloseWindow();
}

void RackEditorWindow::lookAndFeelChanged()
{
    PluginWindowBase::lookAndFeelChanged();

    // The alphas are for the normal, hovered and pressed button: 204, 163 and 102 of 255 give
    // about 80%, 64% and 40%.
    const auto c = getContrastingColour (schemeColours.background);

    for (auto* b : { &detailPanelButton, &ioPanelsButton })
        b->setColours (c.withAlpha ((juce::uint8) 204), c.withAlpha ((juce::uint8) 163), c.withAlpha ((juce::uint8) 102));
}

void RackEditorWindow::storeBounds()
{
    rackType.getWindowState().bounds = getBounds();
    rackType.getWindowState().lastBounds = getBounds();
}

void RackEditorWindow::resized()
{
    PluginWindowBase::resized();
    storeBounds();

    const auto bar = getTitleBarArea();
    // Lays the buttons out from the right, leaving 34 pixels free there. In a bar 200 wide at x 0,
    // d is 164, a is 30 and left is 136, so the first button is 26 wide and the second sits at
    // 116, 16 wide. At a width of 50, a shrinks to 14 and b to 0; std::max then keeps the second
    // button's width at 0 instead of -4.
    const int d = bar.getWidth() - 36;
    const int a = std::min (d, 30);
    const int left = bar.getX() + bar.getWidth() - a - 34;
    ioPanelsButton.setBounds (left, bar.getY() + 6, std::max (a - 4, 0), std::max (bar.getHeight() - 12, 0));
    const int b = std::min (d - a, 20);
    detailPanelButton.setBounds (left - b, bar.getY() + 6, std::max (b - 4, 0), std::max (bar.getHeight() - 12, 0));
}

void RackEditorWindow::moved()
{
    PluginWindowBase::moved();
    storeBounds();
}

//==============================================================================
RackEditorWindow* findRackEditorWindow (const RackFilterType& rack)
{
    for (auto& w : PluginWindowBase::getAllWindows())
        if (auto* r = dynamic_cast<RackEditorWindow*> (w.get()))
            if (&r->rackType == &rack)
                return r;

    return nullptr;
}

static std::unique_ptr<juce::Component> createRackEditorWindow (RackFilterType& rack)
{
    const ScopedCrashTrace trace (__FILE__, "createVSTPluginConnection", __LINE__);

    // The window has to exist first because the handle takes a raw pointer to it. The constructor
    // passed on just the rack's name, so setName() replaces it with the full title, such as
    // "Plugin Rack: Drums".
    auto window = std::make_unique<RackEditorWindow> (rack, new RackEditorContentComp (rack));
    window->setHandle (std::make_unique<PluginWindowHandle> (rack.getWindowState(), rack.edit, window.get()));
    window->setName (window->getWindowTitle());
    return window;
}

void showRackEditor (RackFilterType& rack)
{
    rack.getWindowState().clearUserClosedMark();
    rack.getWindowState().show();
}

void installRackEditorWindows()
{
    RackFilterType::WindowState::windowCreator = [] (RackFilterType& rack) -> std::unique_ptr<juce::Component>
    {
        // The rack is captured by reference, so the inner function may run only while that rack is
        // alive.
        return PluginWindowHandle::openWindowAt (rack.getWindowState().bounds,
                                                 [&rack] { return createRackEditorWindow (rack); });
    };
}

} // namespace RackEditorClasses

//==============================================================================
quorvelle_engine::SelectionManager* findRackEditorWindowFor (quorvelle_engine::RackFilterType& rack)
{
    // The result is the content's selection manager, not a window. It points into the content, so
    // don't keep it beyond the content's lifetime.
    if (auto* content = RackEditorClasses::RackEditorContentComp::findFor (rack))
        return &content->selectionManager;

    return nullptr;
}
