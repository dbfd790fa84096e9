// The "Parameter Learn" window: catching moved parameters, its list and its buttons.
#include "ParameterLearnComponent.h"

#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../PredefinedGraphics.h"
#include "../QuorvelleLookAndFeelMethods.h"
#include "../widgets/ModalHelpers.h"
#include "../widgets/TextHelpers.h"
#include "PluginWindowBase.h"

#include <quorvelle_engine/model/automation/quorvelle_EditAutomation.h>
#include <quorvelle_engine/model/automation/quorvelle_ParameterControlMappings.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;

namespace
{
    /** The open windows' contents, the most recently opened last. */
    juce::Array<ParameterLearnComponent*>& getOpenWindows()
    {
        // Holds plain pointers and owns nothing: each content adds itself at the end of its
        // constructor and removes itself first thing in its destructor, so no entry outlives its
        // object.
        static juce::Array<ParameterLearnComponent*> open;
        return open;
    }

    juce::Path* createIcon (juce::juce_wchar codePoint)
    {
        // Each call allocates a new path, so no two buttons share one.
        return new juce::Path (createGlyphPath (PredefinedGraphics::getInstance().iconTypeface, codePoint));
    }

    constexpr juce::juce_wchar tickGlyph = 0xf00c, crossGlyph = 0xf00d;
}

//==============================================================================
void ParameterLearnComponent::show (Edit& edit, AudioFilter* owner, AssignCallback onAssign)
{
    CRASH_TRACER;

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS("Parameter Learn");
    options.dialogBackgroundColour = schemeColours.background;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;

    // The raw pointer stays in use after setOwned() gives the content away, for the focus call at
    // the end of this method.
    auto* content = new ParameterLearnComponent (owner, edit, std::move (onAssign));
    content->setSize (250, 160);
    options.content.setOwned (content);

    // No owner is kept here: closeWindow() later finds this window through the content's parents
    // and deletes it.
    auto* window = new OwnedDialogWindow (options, "parameterLearnEditorPos");
    window->setLookAndFeel (&LookAndFeelInstances::getInstance()->plainLookAndFeel);
    window->setAlwaysOnTop (true);
    window->setVisible (true);
    window->setTitleBarHeight (0);

    // Without its title bar the window keeps the content's own size.
    window->setContentComponentSize (250, 160);

    // The plug-in windows showing hold the controls the user is asked to move: the window
    // stands clear of them.
    juce::Array<juce::Rectangle<int>> pluginWindows;

    // Entries can be null, hence the check, and hidden windows don't count. Screen bounds are used
    // because the result is compared with this window's own screen bounds.
    for (auto& ref : PluginWindowBase::getAllWindows())
        if (auto* w = ref.get(); w != nullptr && w->isShowing())
            pluginWindows.add (w->getScreenBounds());

    // Without a display for the window it stays where it is. Only the position is applied, since
    // placeClearOf() never changes the size.
    if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds()))
        window->setTopLeftPosition (placeClearOf (window->getScreenBounds(), pluginWindows, display->userArea).getPosition());

    (new AsyncFocusGrabber (*content))->post();
}

juce::Rectangle<int> ParameterLearnComponent::placeClearOf (juce::Rectangle<int> bounds, const juce::Array<juce::Rectangle<int>>& windows,
                                                            juce::Rectangle<int> screenArea)
{
    // Rectangles that merely share an edge do not intersect, so only a real overlap counts as
    // covering.
    const auto coversAny = [&] (juce::Rectangle<int> r)
    {
        for (auto& w : windows)
            if (w.intersects (r))
                return true;

        return false;
    };

    if (! coversAny (bounds))
        return bounds;

    constexpr int gap = 8;

    for (auto& w : windows)
    {
        if (! w.intersects (bounds))
            continue;

        // Tried in this order. With 250 x 160 bounds at (1600, 100), a window at (1500, 50) of 400
        // x 300 and a 1920 x 1080 screen area, the right-hand place starts at 1908 and is pulled
        // back to 1670, where it overlaps the window again. The left-hand one at 1500 - 8 - 250 =
        // 1242 is free and is returned, with y = 50.
        const juce::Point<int> places[] = { { w.getRight() + gap, w.getY() },
                                            { w.getX() - gap - bounds.getWidth(), w.getY() },
                                            { w.getX(), w.getBottom() + gap },
                                            { w.getX(), w.getY() - gap - bounds.getHeight() } };

        for (auto p : places)
        {
            // Moved along the side it stands on as far as the screen asks.
            auto placed = bounds.withPosition (p);
            // The inner jmax keeps the upper limit from falling below the lower one when the
            // bounds are larger than the screen area, as jlimit needs ordered limits.
            placed = placed.withY (juce::jlimit (screenArea.getY(), juce::jmax (screenArea.getY(), screenArea.getBottom() - placed.getHeight()), placed.getY()))
                           .withX (juce::jlimit (screenArea.getX(), juce::jmax (screenArea.getX(), screenArea.getRight() - placed.getWidth()), placed.getX()));

            // Both tests are needed after the clamping: it can push the place back over a window,
            // and bounds larger than the screen area still don't fit.
            if (screenArea.contains (placed) && ! coversAny (placed))
                return placed;
        }

        // Only the first covered window offers places; the others matter just through coversAny().
        break;
    }

    return bounds;
}

ParameterLearnComponent* ParameterLearnComponent::findOpenWindowFor (const Edit& e)
{
    auto& open = getOpenWindows();

    // Runs backwards because new windows are added at the end. A content that has been detached
    // has a null edit and so matches nothing.
    for (int i = open.size(); --i >= 0;)
        if (open.getUnchecked (i)->edit == &e)
            return open.getUnchecked (i);

    return nullptr;
}

//==============================================================================
ParameterLearnComponent::ParameterLearnComponent (AudioFilter* ownerFilter, Edit& e, AssignCallback callback)
    : owner (ownerFilter),
      onAssign (std::move (callback)),
      changeHandler (&getParameterControlMappings (e).getChangeHandler()),
      edit (&e),
      okButton (TRANS("OK"), createIcon (tickGlyph), 3, TRANS("Assign parameter"), 0.4f),
      cancelButton (TRANS("Cancel"), createIcon (crossGlyph), 3, TRANS("Cancel parameter assignment"), 0.4f)
{
    promptLabel.setText (TRANS("Move a parameter to assign for automation"), juce::dontSendNotification);
    promptLabel.setFont (juce::Font (16.0f));
    promptLabel.setJustificationType (juce::Justification::centred);
    // Clicks on the prompt fall through to this component, whose mouseDown() starts dragging the
    // window.
    promptLabel.setInterceptsMouseClicks (false, false);

    // Stays disabled until takePendingParameter() lists a first parameter.
    okButton.setEnabled (false);
    okButton.addListener (this);
    cancelButton.addListener (this);

    parameterList.setModel (this);
    // Fully transparent, so the framed box that paint() draws behind the list shows through.
    parameterList.setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00ffffff));
    // The list itself takes no clicks but its children still can, which keeps the rows' delete
    // buttons working.
    parameterList.setInterceptsMouseClicks (false, true);

    addAndMakeVisible (promptLabel);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (parameterList);

    // A parameter the handler already holds is listed at once, because changeListenerCallback()
    // only reports what is announced after the registration below.
    takePendingParameter();

    // Listening starts before learning does, so the first move is not missed. detachFromHandler()
    // undoes both registrations and the beginParameterLearn() call.
    changeHandler->addChangeListener (this);
    edit->addSelectableListener (this);
    getOpenWindows().add (this);
    setVisible (true);
    changeHandler->beginParameterLearn();
    lookAndFeelChanged();
}

ParameterLearnComponent::~ParameterLearnComponent()
{
    getOpenWindows().removeFirstMatchingValue (this);
    detachFromHandler();
    learntParameters.clear();
    // The list is declared before learntParameters and so is destroyed after it; without a model
    // it can no longer ask this object for rows.
    parameterList.setModel (nullptr);
}

void ParameterLearnComponent::detachFromHandler()
{
    // Setting each pointer to null makes further calls do nothing. That matters because "OK" and
    // the edit's deletion both detach before the destructor does so again.
    if (changeHandler != nullptr)
    {
        changeHandler->removeChangeListener (this);
        changeHandler->endParameterLearn();
        changeHandler = nullptr;
    }

    if (edit != nullptr)
    {
        edit->removeSelectableListener (this);
        edit = nullptr;
    }
}

void ParameterLearnComponent::selectableObjectDeleted (Selectable*)
{
    // The edit goes: so does the window, before the handler it uses.
    detachFromHandler();
    closeWindow();
}

void ParameterLearnComponent::closeWindow()
{
    if (auto* window = findParentComponentOfClass<OwnedDialogWindow>())
    {
        window->setVisible (false);
        // The window owns this content, so this line destroys the object running the method.
        // Neither this method nor its callers may touch a member afterwards.
        delete window;
    }
    else
    {
        // Content used without its window is only detached and hidden; whoever created it still
        // has to delete it.
        detachFromHandler();
        setVisible (false);
    }
}

//==============================================================================
void ParameterLearnComponent::takePendingParameter()
{
    if (changeHandler == nullptr)
        return;

    auto p = changeHandler->takePendingParameter();

    if (p == nullptr)
        return;

    // Compared as pointers to the common base type. Without an owner, parameters of the whole edit
    // pass.
    if (owner != nullptr && &p->getOwner() != static_cast<AutomatableEditElement*> (owner.get()))
        return;

    // Moving A, then B, then A again leaves the list as A, B.
    if (learntParameters.contains (p.get()))
        return;

    // The array is reference-counted, so a listed parameter stays alive while it is in the list.
    learntParameters.add (p);
    okButton.setEnabled (true);
    parameterList.updateContent();
    parameterList.scrollToEnsureRowIsOnscreen (learntParameters.size() - 1);
    parameterList.repaint();
}

void ParameterLearnComponent::removeParameter (int index)
{
    if (! juce::isPositiveAndBelow (index, learntParameters.size()))
        return;

    learntParameters.remove (index);
    // Makes the list refresh its rows, so those after the removed entry get their new index: with
    // A, B, C and index 1 removed, row 1 now shows C.
    parameterList.updateContent();
    parameterList.repaint();
}

void ParameterLearnComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    takePendingParameter();
}

void ParameterLearnComponent::buttonClicked (juce::Button* b)
{
    if (b == &okButton)
    {
        // Taken first: the callback may open menus or windows of its own.
        const auto learnt = learntParameters;
        const auto callback = onAssign;

        // Learning ends before the callbacks run, so parameter moves they cause are not added
        // here.
        detachFromHandler();

        // An empty callback is allowed; "OK" then just closes the window.
        if (callback != nullptr)
            for (auto* p : learnt)
                callback (p);
    }

    if (b == &okButton || b == &cancelButton)
        closeWindow();
}

//==============================================================================
void ParameterLearnComponent::mouseDown (const juce::MouseEvent& e)
{
    // The dragger moves the window and not this content, so the event has to be converted to the
    // window's coordinates.
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        dragger.startDraggingComponent (window, e.getEventRelativeTo (window));
}

void ParameterLearnComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        dragger.dragComponent (window, e.getEventRelativeTo (window), nullptr);
}

void ParameterLearnComponent::lookAndFeelChanged()
{
    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        if (instances->lookAndFeel != nullptr && &getLookAndFeel() != instances->lookAndFeel)
            setLookAndFeel (instances->lookAndFeel);

    promptLabel.setColour (juce::Label::textColourId, schemeColours.schemeTextColour);
    repaint();
}

void ParameterLearnComponent::paint (juce::Graphics& g)
{
    if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
    {
        methods->drawPanelBackground (g, getLocalBounds());
        auto listArea = parameterList.getBounds();
        methods->drawFramedBox (g, listArea, true, false);
    }
}

void ParameterLearnComponent::resized()
{
    // At 250 x 160, A is 238 and B is 148. The prompt takes y 6 to 26, the list 29 to 126 and the
    // buttons 129 to 154, with cancel at x = 219 and OK at 190. The min and max calls keep sizes
    // from going negative in a tiny window.
    const int A = std::max (0, getWidth() - 12);
    const int B = std::max (0, getHeight() - 12);
    const int L = std::min (B, 20);
    promptLabel.setBounds (6, 6, A, L);

    const int S = std::min (B - L, 25);
    const int cancelWidth = std::min (A, 25);
    cancelButton.setBounds (A + 6 - cancelWidth, B - S + 6, cancelWidth, S);

    int remaining = A - cancelWidth;
    const int gap = std::min (4, remaining);
    remaining -= gap;
    const int okWidth = std::min (remaining, 25);
    okButton.setBounds (cancelButton.getX() - gap - okWidth, B - S + 6, okWidth, S);

    parameterList.setBounds (6, L + 9, A, std::max (0, B - L - S - 6));
}

int ParameterLearnComponent::getNumRows()
{
    return learntParameters.size();
}

juce::Component* ParameterLearnComponent::refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing)
{
    // The list box hands over ownership of the existing component, which must be either returned
    // or deleted. One of our rows is reused, so each of its fields is set anew below.
    auto* rowComponent = dynamic_cast<RowComponent*> (existing);

    if (rowComponent == nullptr)
    {
        delete existing;
        rowComponent = new RowComponent (*this);
    }

    rowComponent->row = row;
    rowComponent->isSelected = isRowSelected;
    // The list box may also ask for rows past the last entry; these get no parameter and no delete
    // button.
    rowComponent->parameter = juce::isPositiveAndBelow (row, learntParameters.size()) ? learntParameters[row] : nullptr;
    rowComponent->deleteButton.setVisible (rowComponent->parameter != nullptr);
    rowComponent->repaint();
    return rowComponent;
}

//==============================================================================
ParameterLearnComponent::RowComponent::RowComponent (ParameterLearnComponent& o)
    : owner (o),
      deleteButton (TRANS("Delete"), createIcon (crossGlyph), 3, TRANS("Delete parameter"), 0.4f)
{
    setInterceptsMouseClicks (false, true);
    deleteButton.addListener (this);
    addAndMakeVisible (deleteButton);
}

ParameterLearnComponent::RowComponent::~RowComponent()
{
    deleteButton.removeListener (this);
}

void ParameterLearnComponent::RowComponent::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<int> inner (3, 3, std::max (0, w - 6), std::max (0, h - 6));

    if (isSelected)
    {
        if (auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel()))
            methods->drawColouredPanel (g, inner, schemeColours.glow.withAlpha ((juce::uint8) 0x66));
    }
    else
    {
        // Unselected rows get a faint one-pixel line at the bottom of the inner area instead of a
        // panel.
        g.setColour (schemeColours.schemeTextColour.withAlpha ((juce::uint8) 0x19));
        g.fillRect (3, inner.getBottom() - 1, std::max (0, inner.getWidth() - 2), 1);
    }

    if (parameter == nullptr)
        return;

    const auto text = parameter->getFullName();

    if (text.isNotEmpty())
    {
        g.setColour (schemeColours.schemeTextColour);
        g.setFont (juce::Font (14.0f));
        // The width leaves a square of the row's height free for the delete button: at 230 x 22
        // the text ends at x = 204 and the button starts at 212.
        g.drawFittedText (text, 4, 0, w - h - 8, h, juce::Justification::centredLeft, 1);
    }
}

void ParameterLearnComponent::RowComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int side = std::min (w, h);
    // Four pixels of margin on each side: a 230 x 22 row gets a 14 x 14 button at (212, 4).
    deleteButton.setBounds (w - side + 4, 4, std::max (0, side - 8), std::max (0, h - 8));
}

void ParameterLearnComponent::RowComponent::buttonClicked (juce::Button*)
{
    // The row number is the one set by the last refreshComponentForRow(); removeParameter()
    // ignores it if it is out of range.
    owner.removeParameter (row);
}
