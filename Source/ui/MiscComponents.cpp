// The tag chooser and its buttons, over the libraries' tag manager and over the edit's
// track manager.

#include "MiscComponents.h"
#include "ColourScheme.h"
#include "LookAndFeelInstances.h"
#include "QuorvelleLookAndFeelMethods.h"
#include "widgets/MenuHelpers.h"
#include "../misc/UIInteraction.h"
#include "../projects/TagManager.h"

#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>

using namespace quorvelle_engine;

namespace
{
    // Shows a source's tags as a wrapping flow of rounded buttons and turns clicks on them into
    // selection changes or removals. The component is a template that reaches its source only
    // through the overloads below, one set for each source type. A change of the source rebuilds
    // the buttons and then measures the flow again, while a click only refreshes the states of
    // existing buttons. The source is updated before its tags and selection are read, so the
    // buttons reflect its current state.
    bool isUsingDefaultTypeface()
    {
        auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
        return instances != nullptr && instances->isUsingDefaultTypeface();
    }

    // What the chooser needs of each kind of source.

    void update (TagManager& m)                                  { m.updateTags(); }
    void update (TrackManager& m)                                { m.updateTags(); }

    juce::StringArray getTags (TagManager& m)                    { m.updateTags(); return m.availableTags; }
    juce::StringArray getTags (TrackManager& m)                  { return m.getAllTags(); }

    juce::StringArray getChosen (TagManager& m)                  { return m.selectedTags; }
    juce::StringArray getChosen (TrackManager& m)                { return m.getEnabledTags(); }

    // The callback is optional; while it is not set, no tag counts as partial.
    juce::StringArray getPartial (TagManager& m)                 { return m.getPartialTags ? m.getPartialTags() : juce::StringArray(); }
    juce::StringArray getPartial (TrackManager&)                 { return {}; }

    // The tag is recorded as touched whichever way the click turns out. A selected tag can always
    // be deselected, but one that is no longer available cannot be selected; the change message
    // goes out in either case.
    void plainClick (TagManager& m, const juce::String& tag)
    {
        m.touchedTags.addIfNotAlreadyThere (tag);

        if (m.selectedTags.contains (tag))
            m.selectedTags.removeString (tag);
        else if (m.availableTags.contains (tag))
            m.selectedTags.add (tag);

        m.sendChangeMessage();
    }

    void plainClick (TrackManager& m, const juce::String& tag)   { m.toggleTag (tag); }

    void commandClick (TagManager& m, const juce::String& tag)   { m.selectTag (tag, true); }
    void commandClick (TrackManager& m, const juce::String& tag) { m.setTagEnabled (tag, true); }

    void removeTag (TagManager& m, const juce::String& tag)
    {
        for (auto* library : m.allLibraries)
        {
            if (library == nullptr)
                continue;

            auto& state = library->state;

            // Each item's tag list is read, shortened and written back whole. Items without the
            // tag are not written to, which avoids needless property changes.
            for (int i = state.getNumChildren(); --i >= 0;)
            {
                auto item = state.getChild (i);
                auto tags = getTagsFromTree (item);

                if (const int index = tags.indexOf (tag); index >= 0)
                {
                    tags.remove (index);
                    setTagsProperty (item, tags);
                }
            }
        }

        // Set before the message goes out, so whoever reacts to it finds the flag already raised.
        m.tagsDirty = true;
        m.sendChangeMessage();
    }

    void removeTag (TrackManager& m, const juce::String& tag)    { m.deleteTag (tag); }

    juce::String getRemovalMessage (TagManager&)                 { return "This will remove the tag from all items in the library"; }
    juce::String getRemovalMessage (TrackManager&)               { return "This will remove the tag from all tracks"; }

    // The row pitch is the button height plus a gap of 2.
    constexpr int buttonHeight = 16, rowPitch = 18, edge = 2;
}

//==============================================================================
TagSelectorButton::TagSelectorButton (const juce::String& tag, const juce::String& text)
    : juce::Button (tag), displayText (text)
{
    // The click fires on the press, so buttonClicked sees the modifiers and mouse button held at
    // that moment.
    setTriggeredOnMouseDown (true);
    // Called directly to choose the font and give the button its first size; the flow layout
    // depends on that width.
    lookAndFeelChanged();
}

void TagSelectorButton::lookAndFeelChanged()
{
    font = juce::Font (isUsingDefaultTypeface() ? 14.4f : 12.0f).withHorizontalScale (1.15f);
    // A text 40.3 wide gives 41 + 16 = 57. paintButton takes 5 off each side, which leaves 47 for
    // the text.
    setSize ((int) std::ceil (font.getStringWidthFloat (displayText)) + 16, buttonHeight);
}

juce::Colour TagSelectorButton::getTextColour (juce::Colour effectiveFill, bool isOn)
{
    const auto base = effectiveFill.getPerceivedBrightness() >= 0.6f ? juce::Colours::black : juce::Colours::white;
    return base.withAlpha ((juce::uint8) (isOn ? 0xcc : 0x99));
}

void TagSelectorButton::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel());
    const auto fill = methods != nullptr ? methods->getTagButtonColour (getToggleState(), mouseOver)
                                         : juce::Colours::grey;

    g.setColour (fill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), (float) getHeight() * 0.5f);

    // The fill may be translucent, so the text colour is judged against the fill as it appears
    // over the container background.
    g.setColour (getTextColour (schemeColours.containerBackground.overlaidWith (fill), getToggleState()));
    g.setFont (font);
    g.drawText (displayText, getLocalBounds().reduced (5, 0), juce::Justification::centred, false);
}

//==============================================================================
template <class Source>
TagComponent<Source>::TagComponent (Source& s)
    : source (&s)
{
    viewport.setScrollBarThickness (10);
    addAndMakeVisible (viewport);
    content = std::make_unique<TagContent> (*this);
    content->updateTags();
    // False leaves ownership with the content pointer; the viewport must not delete it as well.
    // The destructor detaches it before the reset for the same reason.
    viewport.setViewedComponent (content.get(), false);
    noTagsText = "No tags assigned";
    canRemoveTags = true;
}

template <class Source>
TagComponent<Source>::~TagComponent()
{
    viewport.setViewedComponent (nullptr, false);
    content.reset();
}

template <class Source>
void TagComponent<Source>::sourceChanged()
{
    // The buttons must be rebuilt first, because getFlowHeight measures the ones that exist.
    content->updateTags();
    content->setBounds (content->getX(), content->getY(), getWidth(), content->getFlowHeight (getWidth()));
    repaint();
}

template <class Source>
void TagComponent<Source>::paint (juce::Graphics& g)
{
    update (*source);

    if (! getTags (*source).isEmpty())
        return;

    g.setColour (schemeColours.schemeTextColour.withAlpha (1.0f));
    g.setFont (15.0f);
    g.drawText (TRANS(noTagsText), getLocalBounds().reduced (2), juce::Justification::centred, true);
}

template <class Source>
void TagComponent<Source>::resized()
{
    viewport.setBounds (getLocalBounds());
    // The scroll bar's width is set aside even while the bar is hidden, so its appearance does not
    // change where rows wrap. The lower limit of 0 covers a component narrower than the bar.
    const int w = std::max (0, viewport.getWidth() - viewport.getScrollBarThickness());
    content->setBounds (content->getX(), content->getY(), w, content->getFlowHeight (w));
}

//==============================================================================
template <class Source>
TagComponent<Source>::TagContent::TagContent (TagComponent& o)
    : owner (o)
{
}

template <class Source>
TagComponent<Source>::TagContent::~TagContent()
{
    buttons.clear();
}

template <class Source>
void TagComponent<Source>::TagContent::updateTags()
{
    CRASH_TRACER;
    auto& source = *owner.source;
    update (source);
    const auto partial = getPartial (source);
    const auto chosen = getChosen (source);

    for (int i = buttons.size(); --i >= 0;)
        buttons.remove (i);

    for (auto& tag : getTags (source))
    {
        // The button's name keeps the raw tag, which buttonClicked and refreshButtonStates rely
        // on; only the shown text changes, so drum_loop reads as drum loop.
        auto* b = new TagSelectorButton (tag, tag.replaceCharacter ('_', ' '));
        b->setToggleState (chosen.contains (tag), juce::dontSendNotification);
        b->addListener (this);
        addAndMakeVisible (b);
        buttons.add (b);
        b->setAlpha (partial.contains (tag) ? 0.5f : 1.0f);
    }

    // New buttons need positions even when the content's size stays the same, in which case
    // setting its bounds would not trigger a layout.
    resized();
}

// Updates toggle state and opacity without replacing any button. That makes it fit for use inside
// a click, where updateTags would drop the very button being handled.
template <class Source>
void TagComponent<Source>::TagContent::refreshButtonStates()
{
    auto& source = *owner.source;
    update (source);
    const auto partial = getPartial (source);
    const auto chosen = getChosen (source);

    for (auto* b : buttons)
    {
        b->setToggleState (chosen.contains (b->getName()), juce::dontSendNotification);
        b->setAlpha (partial.contains (b->getName()) ? 0.5f : 1.0f);
    }
}

// Walks the buttons as resized does, without moving them. With width 100 and buttons 57, 40 and 30
// wide, the second would end at 61 + 40 = 101 and wraps to y 20, the third fits beside it, and the
// height is 20 + 16 = 36.
template <class Source>
int TagComponent<Source>::TagContent::getFlowHeight (int width) const
{
    int x = edge, y = edge;

    for (auto* b : buttons)
    {
        if (width < x + b->getWidth())
        {
            x = edge;
            y += rowPitch;
        }

        x += b->getWidth() + edge;
    }

    return buttons.isEmpty() ? edge : y + buttonHeight;
}

// The wrapping rule has to stay the same as in getFlowHeight, or the content's height would not
// match its rows.
template <class Source>
void TagComponent<Source>::TagContent::resized()
{
    int x = edge, y = edge;
    const int width = getWidth();

    for (auto* b : buttons)
    {
        if (width < x + b->getWidth())
        {
            x = edge;
            y += rowPitch;
        }

        b->setTopLeftPosition (x, y);
        x += b->getWidth() + edge;
    }
}

template <class Source>
void TagComponent<Source>::TagContent::buttonClicked (juce::Button* clicked)
{
    auto& source = *owner.source;
    const auto tag = clicked->getName();
    const auto mods = juce::ModifierKeys::getCurrentModifiers();

    // Where removal is not allowed, a popup click falls through and is handled like any other
    // click.
    if (mods.isPopupMenu() && owner.canRemoveTags)
    {
        juce::PopupMenu menu;
        addItemWithShortcut (menu, TRANS("Remove tag"), 1, 0, nullptr);

        if (showMenuAtButtonUnderMouse (menu) == 1
             && UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon,
                                                TRANS("Are you sure you want to remove this tag?"),
                                                TRANS(getRemovalMessage (source))))
            removeTag (source, tag);

        return;
    }

    if (mods.isCommandDown())
    {
        commandClick (source, tag);
        // The command click may change the state of other tags too, so all buttons are refreshed.
        refreshButtonStates();
        return;
    }

    auto* button = dynamic_cast<TagSelectorButton*> (clicked);

    if (button == nullptr || ! buttons.contains (button))
        return;

    plainClick (source, tag);
    update (source);
    // The state is read back from the source instead of being flipped, since a click on an
    // unavailable tag may select nothing.
    button->setToggleState (getChosen (source).contains (tag), juce::dontSendNotification);
    button->setAlpha (getPartial (source).contains (tag) ? 0.5f : 1.0f);
}

// The member functions are defined in this source file, so each source type needs an instantiation
// here, along with its own set of the overloads above.
template class TagComponent<TagManager>;
template class TagComponent<TrackManager>;
