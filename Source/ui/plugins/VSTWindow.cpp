// The window that shows an external plug-in's editor, and the window factory.
#include "VSTWindow.h"
#include "PluginThumbnailImages.h"
#include "SidechainEditor.h"
#include "rack/RackEditor.h"
#include "../ColourScheme.h"
#include "../PredefinedGraphics.h"
#include "../settings/PluginLibrary.h"
#include "../widgets/MenuHelpers.h"

#include <quorvelle_engine/plugins/vst/quorvelle_VSTPlugin.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_TimedFunctionCaller.h>

using namespace quorvelle_engine;

namespace
{
    // Floor for both sides of the content, so a missing editor or one that still reports 0 × 0
    // never gives the window an empty content.
    constexpr int minimumContentSize = 8;
}

//==============================================================================
VSTWindow::ContentComp::ContentComp (VSTPlugin& p)
    : plugin (p)
{
    if (auto* processor = plugin.getAudioPluginInstance())
    {
        const ScopedCrashTrace trace (__FILE__, "createEditorIfNeeded", __LINE__, plugin.debugName.toRawUTF8());
        // The caller owns what createEditorIfNeeded returns. A null result means the plug-in has
        // no editor of its own, and the generic one takes its place.
        editor.reset (processor->createEditorIfNeeded());

        if (editor == nullptr)
            editor = std::make_unique<juce::GenericAudioProcessorEditor> (*processor);

        addAndMakeVisible (*editor);
    }

    // An editor of 400 × 300 gives a content of 400 × 300. Setting the size also calls resized(),
    // so an editor narrower than the minimum is stretched to it.
    setSize (juce::jmax (minimumContentSize, editor != nullptr ? editor->getWidth() : 0),
             juce::jmax (minimumContentSize, editor != nullptr ? editor->getHeight() : 0));
}

VSTWindow::ContentComp::~ContentComp()
{
    const ScopedCrashTrace trace (__FILE__, "~ContentComp", __LINE__, plugin.debugName.toRawUTF8());
    // Deleted here rather than by the member's own destructor, so that the plug-in's teardown code
    // runs while the trace is still in scope.
    editor.reset();
}

void VSTWindow::ContentComp::resized()
{
    // This and childBoundsChanged() call each other: the content sizes the editor and the editor
    // sizes the content. It settles because setting bounds that are already in place triggers no
    // further callback.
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
      sidechainEditorButton ({}, new juce::Path (PredefinedGraphics::getInstance().crossingArrows), 3, {}, 0.4f),
      plugin (p),
      hasSidechainButtons (p.supportsSidechain())
{
    const ScopedCrashTrace trace (__FILE__, "VSTWindow", __LINE__);

    // Plug-ins run in this process, so their windows are not kept above everything
    // else from the start; the timer follows the application's activation instead.
    setResizable (plugin.description.pluginFormatName == "VST3"
                    && plugin.description.manufacturerName.containsIgnoreCase ("Celemony"), false);

    snapshotButton.setShape (PredefinedGraphics::getInstance().camera, false, true, false);
    // A click on the camera must not move the keyboard focus to the button.
    snapshotButton.setWantsKeyboardFocus (false);
    snapshotButton.addListener (this);
    addAndMakeVisible (snapshotButton);

    // The flag is const and read once at construction, so the destructor unregisters exactly the
    // listeners added here even if the plug-in's answer has changed since.
    if (hasSidechainButtons)
    {
        for (auto* b : { &sidechainButton, &sidechainEditorButton })
        {
            b->addListener (this);
            addAndMakeVisible (*b);
        }

        updateSidechainButtonText();
        // From here on a source changed elsewhere reaches the button through
        // valueTreePropertyChanged().
        plugin.state.addListener (this);
    }

    updateLockButton();
}

VSTWindow::~VSTWindow()
{
    const ScopedCrashTrace trace (__FILE__, "~VSTWindow", __LINE__, plugin.debugName.toRawUTF8());

    // Undoes the addToWindowList() of createVSTPluginConnection(), and comes first so that nobody
    // walking the list meets a window that is half taken down.
    removeFromWindowList (*this);

    snapshotButton.removeListener (this);

    if (hasSidechainButtons)
    {
        plugin.state.removeListener (this);
        sidechainButton.removeListener (this);
        sidechainEditorButton.removeListener (this);
    }

    // The content, and the plug-in's editor in it, goes while this class's members still exist;
    // the base destructor would run only after they are gone.
    clearContentComponent();
}

juce::String VSTWindow::getWindowTitle()
{
    juce::String owner;

    // The first owner found wins, even with an empty name: a plug-in in an unnamed rack shows its
    // own name alone, not that of the track. A rack "Vocals" holding "Comp" gives "Vocals: Comp".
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

    // The "<p>" suffix stands for the menu arrow and is not text, so it stays outside the
    // translated strings.
    sidechainButton.setButtonText (TRANS("Sidechain") + ": " + source + "<p>");
    sidechainButton.setName (sidechainButton.getButtonText());
    sidechainButton.repaint();
}

void VSTWindow::showSidechainMenu()
{
    const auto names = plugin.getSidechainSourceNames (true);
    juce::PopupMenu menu;

    // Item ids start at 1 because a menu returns 0 when it is dismissed; the callback subtracts
    // the 1 again, so id 3 is the entry at index 2.
    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i]);

    showMenuWithCallback (menu, getOptionsAtButtonUnderMouse(), *this, [this] (int result)
    {
        if (result <= 0)
            return;

        // The list is read again: tracks may have come or gone while the menu was up.
        plugin.setSidechainSourceByName (plugin.getSidechainSourceNames (true)[result - 1]);
        updateSidechainButtonText();
    });
}

void VSTWindow::updateAlwaysOnTop (EditTab& tab)
{
    // The match is on part of the name and ignores case, so a suffix after the maker's name makes
    // no difference. For such plug-ins the base class's handling is skipped altogether.
    if (! plugin.description.manufacturerName.containsIgnoreCase ("Loud Technologies"))
        PluginWindowBase::updateAlwaysOnTop (tab);
}

void VSTWindow::visibilityChanged()
{
    PluginWindowBase::visibilityChanged();

    // The cast also covers a window without content, and getEditor() is null when the plug-in had
    // no processor. Otherwise the editor is raised and given the keyboard focus.
    if (isVisible())
        if (auto* content = dynamic_cast<ContentComp*> (getContentComponent()))
            if (auto* editor = content->getEditor())
                editor->toFront (true);
}

void VSTWindow::lookAndFeelChanged()
{
    PluginWindowBase::lookAndFeelChanged();

    // The padlock follows a new scheme at once, not at the next tick of the timer.
    updateLockButton();

    // Like the open padlock: black or white, whichever stands out on the background.
    const auto c = schemeColours.backgroundContrastColour;
    // The second and third colours are for hovering and pressing: black lightens to a dark grey,
    // while white stays white.
    snapshotButton.setColours (c, c.brighter (0.4f), c.brighter (0.4f));
}

void VSTWindow::resized()
{
    PluginWindowBase::resized();

    const auto a = getTitleBarArea();

    // Left of the lock's 36 pixels, in a strip of at most 40.
    auto strip = a.withTrimmedRight (juce::jmin (36, a.getWidth()));
    // In a title bar 400 wide and 26 high, starting at 0, the strip ends at 364; the button takes
    // 324 to 364 and, reduced by 6, becomes 28 × 14 at x 330.
    snapshotButton.setBounds (strip.removeFromRight (juce::jmin (40, strip.getWidth())).reduced (6));

    if (! hasSidechainButtons)
        return;

    // With the same 400 × 26 bar the source button is 150 × 18 from x 30. The outer jmax keeps the
    // width at 0 when the bar is narrower than 30.
    const int width = juce::jmax (0, juce::jmin (150, a.getWidth() - 30));
    const int height = juce::jmax (0, a.getHeight() - 8);
    sidechainButton.setBounds (a.getX() + 30, a.getY() + 4, width, height);

    // As wide as the bar is high less 4, here 22, but never more than what is left beside the
    // source button; a bar 100 wide leaves 100 - 30 - 70 = 0 and the button vanishes.
    const int editorWidth = juce::jmax (0, juce::jmin (a.getHeight() - 4, a.getWidth() - 30 - width));
    sidechainEditorButton.setBounds (sidechainButton.getRight(), a.getY() + 4, editorWidth, height);
}

void VSTWindow::moved()
{
    PluginWindowBase::moved();
    // The whole rectangle is stored and later handed to openWindowAt(), though the constructor
    // reads back only its position.
    plugin.windowState.lastBounds = getBounds();
}

juce::BorderSize<int> VSTWindow::getBorderThickness()
{
    if (isUsingNativeTitleBar() || isFullScreen())
        return {};

    // The 4 pixels are the edge for dragging, so a window that can't be resized, or is minimised,
    // has none.
    return juce::BorderSize<int> (isResizable() && ! isMinimised() ? 4 : 0);
}

juce::BorderSize<int> VSTWindow::getContentComponentBorder()
{
    // Calls DocumentWindow's version by name, passing over any in PluginWindowBase. It includes
    // getBorderThickness(), so a resizable window ends up with 4 + 5 = 9 pixels at the left, right
    // and bottom; the top gets no extra.
    auto border = juce::DocumentWindow::getContentComponentBorder();
    border.setLeft (border.getLeft() + 5);
    border.setRight (border.getRight() + 5);
    border.setBottom (border.getBottom() + 5);
    return border;
}

void VSTWindow::buttonClicked (juce::Button* b)
{
    const ScopedCrashTrace trace (__FILE__, "buttonClicked", __LINE__);

    if (b == &snapshotButton)
        captureSnapshot();
    else if (b == &sidechainButton)
        showSidechainMenu();
    else if (b == &sidechainEditorButton)
        showSidechainEditor (plugin, sidechainEditorButton);
    else
        PluginWindowBase::buttonClicked (b);
}

juce::String VSTWindow::captureSnapshot()
{
    const ScopedCrashTrace trace (__FILE__, "captureSnapshot", __LINE__);

    if (getPeer() == nullptr)
        return {};

    double scale = 1.0;

    // No display may contain the window's position, in which case the crop works with a scale of
    // 1.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (getScreenPosition()))
        scale = display->scale;

    const auto picture = PluginThumbnailImages::cropWindowSnapshot (PluginThumbnailImages::captureWindow (*this), scale);

    if (! picture.isValid())
        return {};

    const juce::SharedResourcePointer<PluginLibrary> library;
    return PluginThumbnailImages::savePluginImage (*library, plugin.description, picture);
}

juce::String VSTWindow::takeAutomaticSnapshot()
{
    const ScopedCrashTrace trace (__FILE__, "takeAutomaticSnapshot", __LINE__);

    {
        // The inner scope lets go of the library before captureSnapshot() takes its own pointer. A
        // recorded picture whose file has been deleted does not count, so a new one is taken; the
        // camera button skips this check and captures regardless.
        const juce::SharedResourcePointer<PluginLibrary> library;
        const auto existing = PluginThumbnailImages::getPluginImageFile (*library, PluginLibrary::getPluginKey (plugin.description));

        if (existing.getFullPathName().isNotEmpty() && existing.existsAsFile())
            return {};
    }

    return captureSnapshot();
}

void VSTWindow::valueTreePropertyChanged (juce::ValueTree& v, const juce::Identifier& id)
{
    // A tree's listener also hears changes in its children, so the tree is compared as well as the
    // property.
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

    // The content is built before the window's constructor runs, so the plug-in's editor exists
    // and the content has its size by then.
    auto window = std::make_unique<VSTWindow> (plugin, new VSTWindow::ContentComp (plugin));
    // Stays valid after the return, since moving the unique_ptr hands over ownership without
    // moving the window.
    auto* w = window.get();
    w->setHandle (std::make_unique<PluginWindowHandle> (plugin.windowState, plugin.edit, w));
    PluginWindowBase::addToWindowList (*w);
    w->show();
    // The constructor gives the camera no colours; this call sets them.
    w->lookAndFeelChanged();

    // Skipped when the window has gone by then.
    new TimedFunctionCaller (*w, [w] { w->takeAutomaticSnapshot(); }, VSTWindow::automaticSnapshotDelayMs);

    // Ended explicitly, as the blocker itself lives until the function returns and would otherwise
    // still be modal during the second show().
    blocker.exitModalState (0);

    // Returning here destroys the window, and its destructor takes it off the window list again.
    if (w->getContentComponent() == nullptr)
        return nullptr;

    w->show();
    return window;
}

void installPluginWindows (juce::ApplicationCommandManager* commandManager, WindowManager* windowManager)
{
    PluginWindowBase::setApplicationServices (commandManager, windowManager);
    RackEditorClasses::installRackEditorWindows();

    // The inner lambda may hold the plug-in by reference because openWindowAt() needs it only to
    // produce the window it returns.
    VSTPlugin::WindowState::windowCreator = [] (VSTPlugin& plugin) -> std::unique_ptr<juce::Component>
    {
        return PluginWindowHandle::openWindowAt (plugin.windowState.lastBounds,
                                                 [&plugin] { return createVSTPluginConnection (plugin); });
    };
}
