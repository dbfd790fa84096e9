// The window that shows an external plug-in's editor, and the window factory.
#include "VSTWindow.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;

namespace
{
    constexpr int minimumContentSize = 8;
}

//==============================================================================
VSTWindow::ContentComp::ContentComp (VSTPlugin& p)
    : plugin (p)
{
    if (auto* processor = plugin.getAudioPluginInstance())
    {
        const ScopedCrashTrace trace (__FILE__, "createEditorIfNeeded", __LINE__, plugin.debugName.toRawUTF8());
        editor.reset (processor->createEditorIfNeeded());

        if (editor == nullptr)
            editor = std::make_unique<juce::GenericAudioProcessorEditor> (*processor);

        addAndMakeVisible (*editor);
    }

    setSize (juce::jmax (minimumContentSize, editor != nullptr ? editor->getWidth() : 0),
             juce::jmax (minimumContentSize, editor != nullptr ? editor->getHeight() : 0));
}

VSTWindow::ContentComp::~ContentComp()
{
    const ScopedCrashTrace trace (__FILE__, "~ContentComp", __LINE__, plugin.debugName.toRawUTF8());
    editor.reset();
}

void VSTWindow::ContentComp::resized()
{
    if (editor != nullptr)
        editor->setBounds (getLocalBounds());
}

void VSTWindow::ContentComp::childBoundsChanged (juce::Component* child)
{
    // A plug-in that resizes its own editor: the content, and with it the window, follows.
    if (child == editor.get() && editor != nullptr)
        setBounds (getX(), getY(), juce::jmax (minimumContentSize, editor->getWidth()),
                   juce::jmax (minimumContentSize, editor->getHeight()));
}

//==============================================================================
VSTWindow::VSTWindow (VSTPlugin& p, ContentComp* content)
    : PluginWindowBase (p.getName(), p.windowState.lastBounds.getPosition(), 100, 50, content, juce::Colours::transparentBlack),
      sidechainButton ({}, 3, {}),
      plugin (p),
      hasSidechainButtons (p.supportsSidechain())
{
    const ScopedCrashTrace trace (__FILE__, "VSTWindow", __LINE__);

    // Plug-ins run in this process, so their windows are not kept above everything
    // else from the start; the timer follows the application's activation instead.
    setResizable (plugin.description.pluginFormatName == "VST3"
                    && plugin.description.manufacturerName.containsIgnoreCase ("Celemony"), false);

    if (hasSidechainButtons)
    {
        sidechainButton.addListener (this);
        addAndMakeVisible (sidechainButton);
        updateSidechainButtonText();
        plugin.state.addListener (this);
    }

    updateLockButton();
}

VSTWindow::~VSTWindow()
{
    const ScopedCrashTrace trace (__FILE__, "~VSTWindow", __LINE__, plugin.debugName.toRawUTF8());

    removeFromWindowList (*this);

    if (hasSidechainButtons)
    {
        plugin.state.removeListener (this);
        sidechainButton.removeListener (this);
    }

    clearContentComponent();
}

juce::String VSTWindow::getWindowTitle()
{
    juce::String owner;

    if (auto* rack = getOwnerRackType (plugin))
        owner = rack->rackName.get();
    else if (auto* clip = plugin.getOwnerClip())
        owner = clip->getName();
    else if (auto* track = plugin.edit.getTrackContainingFilter (&plugin))
        owner = track->getName();

    return owner.isEmpty() ? plugin.getName() : owner + ": " + plugin.getName();
}

void VSTWindow::updateSidechainButtonText()
{
    juce::String source;

    if (auto* track = plugin.edit.findTrackForID (plugin.sidechainSourceID.get()))
        source = track->getName();
    else
        source = TRANS("<none>");

    sidechainButton.setButtonText (TRANS("Sidechain") + ": " + source + "<p>");
    sidechainButton.setName (sidechainButton.getButtonText());
    sidechainButton.repaint();
}

void VSTWindow::showSidechainMenu()
{
    const auto names = plugin.getSidechainSourceNames (true);
    juce::PopupMenu menu;

    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i]);

    const juce::Component::SafePointer<VSTWindow> alive (this);
    const int result = UIInteraction::showPopupMenu (menu, juce::PopupMenu::Options().withTargetComponent (&sidechainButton));

    if (alive == nullptr || result <= 0)
        return;

    // The list is read again: tracks may have come or gone while the menu was up.
    plugin.setSidechainSourceByName (plugin.getSidechainSourceNames (true)[result - 1]);
    updateSidechainButtonText();
}

void VSTWindow::updateAlwaysOnTop (EditTab& tab)
{
    if (! plugin.description.manufacturerName.containsIgnoreCase ("Loud Technologies"))
        PluginWindowBase::updateAlwaysOnTop (tab);
}

void VSTWindow::visibilityChanged()
{
    PluginWindowBase::visibilityChanged();

    if (isVisible())
        if (auto* content = dynamic_cast<ContentComp*> (getContentComponent()))
            if (auto* editor = content->getEditor())
                editor->toFront (true);
}

void VSTWindow::resized()
{
    PluginWindowBase::resized();

    if (! hasSidechainButtons)
        return;

    const auto a = getTitleBarArea();
    const int width = juce::jmax (0, juce::jmin (150, a.getWidth() - 30));
    const int height = juce::jmax (0, a.getHeight() - 8);
    sidechainButton.setBounds (a.getX() + 30, a.getY() + 4, width, height);
}

void VSTWindow::moved()
{
    PluginWindowBase::moved();
    plugin.windowState.lastBounds = getBounds();
}

juce::BorderSize<int> VSTWindow::getBorderThickness()
{
    if (isUsingNativeTitleBar() || isFullScreen())
        return {};

    return juce::BorderSize<int> (isResizable() && ! isMinimised() ? 4 : 0);
}

juce::BorderSize<int> VSTWindow::getContentComponentBorder()
{
    auto border = juce::DocumentWindow::getContentComponentBorder();
    border.setLeft (border.getLeft() + 5);
    border.setRight (border.getRight() + 5);
    border.setBottom (border.getBottom() + 5);
    return border;
}

void VSTWindow::buttonClicked (juce::Button* b)
{
    if (b == &sidechainButton)
        showSidechainMenu();
    else
        PluginWindowBase::buttonClicked (b);
}

void VSTWindow::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    if (v == plugin.state && id == ModelIds::sidechainSourceID)
        updateSidechainButtonText();
}

//==============================================================================
std::unique_ptr<juce::Component> createVSTPluginConnection (VSTPlugin& plugin)
{
    if (plugin.getAudioPluginInstance() == nullptr)
        return nullptr;

    const ScopedCrashTrace pluginTrace (__FILE__, "createVSTPluginConnection", __LINE__, plugin.debugName.toRawUTF8());
    const ScopedCrashTrace trace (__FILE__, "createVSTPluginConnection", __LINE__);

    // Nothing else in the application reacts to input while the plug-in builds its editor.
    VSTWindow::Blocker blocker;
    blocker.enterModalState (true);

    auto window = std::make_unique<VSTWindow> (plugin, new VSTWindow::ContentComp (plugin));
    auto* w = window.get();
    w->setHandle (std::make_unique<PluginWindowHandle> (plugin.windowState, plugin.edit, w));
    PluginWindowBase::addToWindowList (*w);
    w->show();

    blocker.exitModalState (0);

    if (w->getContentComponent() == nullptr)
        return nullptr;

    w->show();
    return window;
}

void installPluginWindows (juce::ApplicationCommandManager* commandManager, WindowManager* windowManager)
{
    PluginWindowBase::setApplicationServices (commandManager, windowManager);

    VSTPlugin::WindowState::windowCreator = [] (VSTPlugin& plugin) -> std::unique_ptr<juce::Component>
    {
        return PluginWindowHandle::openWindowAt (plugin.windowState.lastBounds,
                                                 [&plugin] { return createVSTPluginConnection (plugin); });
    };
}
