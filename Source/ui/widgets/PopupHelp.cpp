// Pop-up help: finding the text, timing, placing and painting the bubble.
#include "PopupHelp.h"
#include "HelpTextMarkup.h"
#include "MousePointer.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>

// Looks up the help for a key, holds it back with a one-shot timer and then puts it in a bubble
// beside the control. showHelpForKey() stores the text and the target and starts the timer;
// timerCallback() checks that help may still be shown and calls showBubble(), which lays out the
// text, asks getBubblePlacement() for a side and gives the bubble its arrow. hide() takes back the
// timer, the pending text and the bubble together. The bubble and the target are held by
// SafePointers, since either can be deleted elsewhere before the timer fires.
PopupHelp* PopupHelp::instance = nullptr;

PopupHelp& PopupHelp::getInstance()
{
    // The instance is created on first use without a lock, so calls must come from the message
    // thread.
    JUCE_ASSERT_MESSAGE_THREAD
    if (instance == nullptr)
        instance = new PopupHelp();

    return *instance;
}

PopupHelp* PopupHelp::getInstanceWithoutCreating() noexcept
{
    return instance;
}

PopupHelp::PopupHelp()
{
    enabled = UserSettings::getInstance().getBool ("popupHelpEnabled", true);
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    readDelay();
}

PopupHelp::~PopupHelp()
{
    stopTimer();
    // The bubble is a child of a window's layer but is deleted from here. If that window has
    // already deleted it the SafePointer gives null, and deleting null does nothing.
    delete bubble.getComponent();
    juce::Desktop::getInstance().removeGlobalMouseListener (this);

    if (instance == this)
        instance = nullptr;
}

void PopupHelp::readDelay()
{
    const bool longDelay = (bool) GlobalFunctions::getProperty ("longPopupDelay", false);
    // Writes back the value just read, so the property exists with its default from the first read
    // on.
    GlobalFunctions::setProperty ("longPopupDelay", longDelay);
    delayMs = longDelay ? 1500 : 100;
}

void PopupHelp::setLongDelay (bool longDelay)
{
    GlobalFunctions::setProperty ("longPopupDelay", longDelay);
    delayMs = longDelay ? 1500 : 100;
}

void PopupHelp::hide()
{
    stopTimer();
    helpText = {};
    delete bubble.getComponent();
}

void PopupHelp::setPopupHelpEnabled (bool on)
{
    if (on == enabled)
        return;

    UserSettings::getInstance().setString ("popupHelpEnabled", on ? "1" : "0");
    enabled = on;
    // Also sets the delay back to 100 or 1500 ms, dropping what timerCallback() has added to it.
    readDelay();

    if (! on)
        hide();
}

juce::StringArray PopupHelp::getHelpKeys()
{
    juce::StringArray keys;

    for (auto& entry : getPopupHelpTable())
        keys.add (entry.key);

    return keys;
}

juce::String PopupHelp::getHelpTextForKey (const juce::String& key, const juce::ApplicationCommandManager* commands)
{
    // The built-in table comes first, so its entry wins when both tables hold the same key.
    for (auto* table : { &getPopupHelpTable(), &getEffectHelpTable() })
    {
        for (auto& entry : *table)
        {
            if (key != entry.key)
                continue;

            juce::String text;

            for (auto* segment : entry.segments)
            {
                if (juce::StringRef (segment) == juce::StringRef ("\n"))
                    text << "\r\n";

                text << juce::translate (segment);
            }

            return insertCommandShortcut (text.trim(), commands);
        }
    }

    return {};
}

void PopupHelp::showHelpForKey (const juce::String& key, juce::Component* component, bool immediately)
{
    if (! enabled && ! immediately)
        return;

    const auto text = getHelpTextForKey (key, commands);

    // With the same text the old bubble stays up while the timer runs again; timerCallback() then
    // replaces it with one beside the new control.
    if (text != helpText)
        hide();

    if (text.isNotEmpty())
    {
        targetComponent = component;
        helpText = text;
        // Even an immediate request goes through the timer, so the checks in timerCallback() apply
        // to it as well.
        startTimer (immediately ? 1 : delayMs);
    }
}

void PopupHelp::mouseDown (const juce::MouseEvent&)
{
    hide();
}

juce::AttributedString PopupHelp::createBubbleText (const juce::String& text)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.setWordWrap (juce::AttributedString::byWord);

    const juce::Font font (14.0f);
    appendHelpMarkup (s, convertHelpTextForPlatform (text.replace ("\r\n", "\n")), font, schemeColours.schemeTextColour);
    s.append ("\n\n\n*** " + TRANS("To get rid of this pop-up help, click on the 'help' button at the bottom-left of the screen."),
              font.italicised().withHeight (12.0f), schemeColours.green);
    return s;
}

juce::Rectangle<int> PopupHelp::getBubblePlacement (juce::Rectangle<int> c, int W, int H, int bw, int bh, int& arrow,
                                                    juce::Rectangle<int> keepClear)
{
    const int x = c.getX(), y = c.getY(), w = c.getWidth(), h = c.getHeight();
    // The free space on each side is taken as a share of the window's width or height, so a wide
    // window does not favour left and right by itself. In a 1000 x 500 window a 50 x 20 control at
    // (100, 200) gives L 0.1, T 0.4, R 0.85 and B 0.56: the bubble goes to the right, and one of
    // 300 x 100 is placed at (150, 160).
    const double L = (double) x / W, T = (double) y / H, R = (double) (W - x - w) / W, B = (double) (H - y - h) / H;

    // The sides by their arrow: 1 left of the control, 3 right of it, 2 above, 0 below.
    const auto place = [&] (int side)
    {
        int bx = 0, by = 0;

        switch (side)
        {
            case 1:  bx = x - bw;              by = y + h / 2 - bh / 2; break;
            case 3:  bx = x + w;               by = y + h / 2 - bh / 2; break;
            case 2:  bx = x + w / 2 - bw / 2;  by = y - bh;             break;
            default: bx = x + w / 2 - bw / 2;  by = y + h;              break;
        }

        // Pulls the bubble back inside the window: 300 wide at x = 800 in a window of 1000 it
        // moves to 700. This can push it over the control itself; the caller's loop tests just the
        // area to keep clear.
        bx = bx < 0 ? 0 : std::min (bx, W - bw);
        by = by < 0 ? 0 : std::min (by, H - bh);
        return juce::Rectangle<int> (bx, by, bw, bh);
    };

    // Below is the starting choice and stays when no other side has at least as much room as all
    // the rest. On a tie left goes before right, and right before above.
    int first = 0;

    if (L >= T && L >= R && L >= B)         first = 1;
    else if (R >= L && R >= T && R >= B)    first = 3;
    else if (T >= L && T >= R && T >= B)    first = 2;

    std::vector<std::pair<double, int>> others;

    for (auto side : { std::make_pair (L, 1), std::make_pair (R, 3), std::make_pair (T, 2), std::make_pair (B, 0) })
        if (side.second != first)
            others.push_back (side);

    // A stable sort keeps sides with equal room in the order listed above, so the same input gives
    // the same side.
    std::stable_sort (others.begin(), others.end(), [] (auto& a, auto& b) { return a.first > b.first; });

    std::vector<int> order { first };

    for (auto& o : others)
        order.push_back (o.second);

    for (auto side : order)
    {
        const auto r = place (side);

        if (keepClear.isEmpty() || ! r.intersects (keepClear))
        {
            arrow = side;
            return r;
        }
    }

    // No side leaves the area clear. The arrow is left unset, and showBubble() takes the empty
    // rectangle as the sign to give up.
    return {};
}

juce::Rectangle<int> PopupHelp::getPointerArea (juce::Point<int> p)
{
    // Reaches 8 pixels left of and above the hot spot and 32 right of and below it: a pointer at
    // (100, 100) keeps 92 to 132 clear both ways.
    return { p.x - 8, p.y - 8, 40, 40 };
}

bool PopupHelp::isHelpCovered()
{
    auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
    return modal != nullptr && modal->getNumModalComponents() > 0;
}

void PopupHelp::dismissIfShowing()
{
    if (instance != nullptr)
        instance->hide();
}

void PopupHelp::timerCallback()
{
    // The timer would repeat otherwise; each request is to show its bubble once.
    stopTimer();
    // Each firing makes the next wait 3 ms longer, up to 2000: after ten of them a delay of 100
    // has become 130. readDelay() and setLongDelay() set it back.
    delayMs = std::min (delayMs + 3, 2000);
    delete bubble.getComponent();

    auto* target = targetComponent.getComponent();

    // Nor while a menu or dialog is up: the bubble would stand over what must be answered.
    if (target == nullptr || ! target->isShowing() || helpText.isEmpty()
        || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown() || isHelpCovered())
        return;

    // Without a main window around the control nothing is shown; nor where the bubble
    // could only stand over the pointer.
    if (auto* host = target->findParentComponentOfClass<PopupHelpHost>())
    {
        auto& layer = host->getPopupHelpLayer();
        const auto pointer = MousePointer::get().getScreenPosition().roundToInt();
        // The pointer's area is in screen coordinates and must be converted to the layer's, in
        // which showBubble() places the bubble.
        bubble = showBubble (layer, *target, helpText, layer.getLocalArea (nullptr, getPointerArea (pointer)));
    }
}

PopupHelpComponent* PopupHelp::showBubble (juce::Component& window, juce::Component& target, const juce::String& text,
                                           juce::Rectangle<int> keepClear)
{
    auto* b = new PopupHelpComponent();
    b->layout.createLayout (createBubbleText (text), 512.0f);

    if (auto* popupLook = LookAndFeelInstances::getInstance()->popupLookAndFeel)
        b->setLookAndFeel (popupLook);

    window.addAndMakeVisible (b);
    b->toFront (false);

    const auto control = window.getLocalArea (&target, target.getLocalBounds());
    // The 60 pixels are the 30 that paint() leaves free on each side of the text; the two must
    // change together.
    const int bw = (int) b->layout.getWidth() + 60, bh = (int) b->layout.getHeight() + 60;
    const auto area = getBubblePlacement (control, window.getWidth(), window.getHeight(), bw, bh, b->arrowPlacement, keepClear);

    if (area.isEmpty())
    {
        // Deleting the component also takes it out of the window it was added to above.
        delete b;
        return nullptr;
    }

    b->setBounds (area);
    // The tip is the control's centre in the bubble's own coordinates, so the bounds must be set
    // first.
    b->arrowTip = b->getLocalPoint (&target, juce::Point<int> (target.getWidth() / 2, target.getHeight() / 2));
    return b;
}

//==============================================================================
PopupHelpComponent::PopupHelpComponent()
    : juce::BubbleMessageComponent (150)
{
}

// The box lies 20.5 pixels inside the component on every side, which leaves room for the arrow to
// reach to 1 pixel from the edge. The placement names the edge the arrow stands on, so 0, a bubble
// below its control, has it on top.
juce::Path PopupHelpComponent::createOutline (int w, int h, int placement, juce::Point<int> tip)
{
    const float r = (float) w - 20.5f, b = (float) h - 20.5f;
    // Keeps the arrow's base, 20 pixels either way, on the straight part of the edge: at a width
    // of 300 a tip at 10 moves to 42, and the base runs from 22 to 62. The inner max keeps the
    // limits in order for a bubble narrower than 84.
    const float ax = (float) juce::jlimit (42, std::max (42, w - 42), tip.x);
    const float ay = (float) juce::jlimit (42, std::max (42, h - 42), tip.y);
    const float fw = (float) w, fh = (float) h;

    std::vector<juce::Point<float>> points;

    switch (placement)
    {
        case 0:  points = { { 20.5f, 20.5f }, { ax - 20, 20.5f }, { ax, 1 }, { ax + 20, 20.5f }, { r, 20.5f }, { r, b }, { 20.5f, b } }; break;
        case 1:  points = { { 20.5f, 20.5f }, { r, 20.5f }, { r, ay - 20 }, { fw - 1, ay }, { r, ay + 20 }, { r, b }, { 20.5f, b } }; break;
        case 2:  points = { { 20.5f, 20.5f }, { r, 20.5f }, { r, b }, { ax + 20, b }, { ax, fh - 1 }, { ax - 20, b }, { 20.5f, b } }; break;
        default: points = { { 20.5f, 20.5f }, { r, 20.5f }, { r, b }, { 20.5f, b }, { 20.5f, ay + 20 }, { 1, ay }, { 20.5f, ay - 20 } }; break;
    }

    juce::Path p;
    p.startNewSubPath (points.front());

    for (size_t i = 1; i < points.size(); ++i)
        p.lineTo (points[i]);

    p.closeSubPath();
    return p.createPathWithRoundedCorners (2.0f);
}

void PopupHelpComponent::paint (juce::Graphics& g)
{
    const auto outline = createOutline (getWidth(), getHeight(), arrowPlacement, arrowTip);

    g.setColour (schemeColours.background.withAlpha ((juce::uint8) 0xe6));
    g.fillPath (outline);
    g.setColour (schemeColours.light.withMultipliedAlpha (0.5f));
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    layout.draw (g, juce::Rectangle<int> (30, 30, std::max (0, getWidth() - 60), std::max (0, getHeight() - 60)).toFloat());
}
