// The tag buttons of the libraries.
#include "MiscComponents.h"
#include "ColourScheme.h"
#include "LookAndFeelInstances.h"
#include "QuorvelleLookAndFeelMethods.h"
#include "widgets/MenuHelpers.h"
#include "../misc/UIInteraction.h"
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>

TagSelectorButton::TagSelectorButton (const juce::String& tag, const juce::String& text)
    : juce::Button (tag), displayText (text)
{
    setTriggeredOnMouseDown (true);
    lookAndFeelChanged();
}

void TagSelectorButton::lookAndFeelChanged()
{
    auto* instances = LookAndFeelInstances::getInstanceWithoutCreating();
    font = juce::Font ((instances != nullptr && instances->isUsingDefaultTypeface()) ? 14.4f : 12.0f);
    font.setHorizontalScale (1.15f);
    setSize ((int) std::ceil (font.getStringWidthFloat (displayText)) + 16, 16);
}

void TagSelectorButton::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    auto* methods = dynamic_cast<QuorvelleLookAndFeelMethods*> (&getLookAndFeel());
    const auto c = methods != nullptr ? methods->getTagButtonColour (getToggleState(), mouseOver)
                                      : schemeColours.light.withAlpha (getToggleState() ? 0.8f : 0.3f);
    g.setColour (c);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), getHeight() * 0.5f);

    const auto e = schemeColours.containerBackground.overlaidWith (c);
    g.setColour ((e.getPerceivedBrightness() >= 0.6f ? juce::Colours::black : juce::Colours::white)
                     .withAlpha ((juce::uint8) (getToggleState() ? 0xcc : 0x99)));
    g.setFont (font);
    g.drawText (displayText, getLocalBounds().reduced (5, 0), juce::Justification::centred, false);
}

//==============================================================================
template <typename Source>
TagComponent<Source>::TagComponent (Source& s)  : source (&s)
{
    viewport.setScrollBarThickness (10);
    addAndMakeVisible (viewport);
    content = std::make_unique<TagContent> (*this);
    content->updateTags();
    viewport.setViewedComponent (content.get(), false);
}

template <typename Source>
TagComponent<Source>::~TagComponent()
{
    viewport.setViewedComponent (nullptr, false);
    content.reset();
}

template <typename Source>
void TagComponent<Source>::paint (juce::Graphics& g)
{
    source->updateTags();

    if (source->availableTags.isEmpty())
    {
        g.setColour (schemeColours.containerBackground.overlaidWith (schemeColours.schemeTextColour));
        g.setFont (15.0f);
        g.drawText (TRANS(noTagsText), getLocalBounds().reduced (2), juce::Justification::centred, true);
    }
}

template <typename Source>
void TagComponent<Source>::resized()
{
    viewport.setBounds (getLocalBounds());
    const int w = viewport.getWidth() - viewport.getScrollBarThickness();
    content->setSize (w, content->getFlowHeight (w));
}

template <typename Source>
TagComponent<Source>::TagContent::TagContent (TagComponent& o)  : owner (o) {}

template <typename Source>
void TagComponent<Source>::TagContent::updateTags()
{
    CRASH_TRACER;
    auto& source = *owner.source;
    source.updateTags();
    const auto partial = source.getPartialTags != nullptr ? source.getPartialTags() : juce::StringArray();

    for (int i = buttons.size(); --i >= 0;)
        buttons.remove (i);

    for (auto& tag : source.availableTags)
    {
        auto* b = buttons.add (new TagSelectorButton (tag, tag.replace ("_", " ")));
        b->setToggleState (source.selectedTags.contains (tag), juce::dontSendNotification);
        b->addListener (this);
        addAndMakeVisible (b);
        b->setAlpha (partial.contains (tag) ? 0.5f : 1.0f);
    }

    resized();
}

template <typename Source>
void TagComponent<Source>::TagContent::refreshButtonStates()
{
    auto& source = *owner.source;
    source.updateTags();
    const auto partial = source.getPartialTags != nullptr ? source.getPartialTags() : juce::StringArray();

    for (auto* b : buttons)
    {
        b->setToggleState (source.selectedTags.contains (b->getName()), juce::dontSendNotification);
        b->setAlpha (partial.contains (b->getName()) ? 0.5f : 1.0f);
    }
}

template <typename Source>
int TagComponent<Source>::TagContent::getFlowHeight (int width) const
{
    int x = 2, y = 2;

    for (auto* b : buttons)
    {
        if (width < x + b->getWidth())
        {
            x = 2;
            y += 18;
        }

        x += b->getWidth() + 2;
    }

    return buttons.isEmpty() ? 2 : y + 16;
}

template <typename Source>
void TagComponent<Source>::TagContent::resized()
{
    int x = 2, y = 2;

    for (auto* b : buttons)
    {
        if (getWidth() < x + b->getWidth())
        {
            x = 2;
            y += 18;
        }

        b->setTopLeftPosition (x, y);
        x += b->getWidth() + 2;
    }
}

template <typename Source>
void TagComponent<Source>::TagContent::removeTagEverywhere (const juce::String& tag)
{
    auto& source = *owner.source;

    for (auto* library : source.allLibraries)
    {
        for (int i = library->state.getNumChildren(); --i >= 0;)
        {
            auto item = library->state.getChild (i);
            auto tags = quorvelle_engine::getTagsFromTree (item);
            const int index = tags.indexOf (tag);

            if (index >= 0)
            {
                tags.remove (index);
                quorvelle_engine::setTagsProperty (item, tags);
            }
        }
    }

    source.tagsDirty = true;
    source.sendChangeMessage();
}

template <typename Source>
void TagComponent<Source>::TagContent::buttonClicked (juce::Button* b)
{
    auto& source = *owner.source;
    const auto tag = b->getName();
    const auto mods = juce::ModifierKeys::currentModifiers;

    if (mods.isPopupMenu() && owner.canRemoveTags)
    {
        juce::PopupMenu m;
        addItemWithShortcut (m, TRANS("Remove tag"), 1, 0, nullptr);

        if (showMenuAtButtonUnderMouse (m) == 1
             && UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon,
                                                TRANS("Are you sure you want to remove this tag?"),
                                                TRANS("This will remove the tag from all items in the library")))
            removeTagEverywhere (tag);

        return;
    }

    if (mods.isCommandDown())
    {
        source.selectTag (tag, true);
        refreshButtonStates();
        return;
    }

    auto* button = dynamic_cast<TagSelectorButton*> (b);

    if (! buttons.contains (button))
        return;

    source.touchedTags.addIfNotAlreadyThere (tag);

    if (source.selectedTags.contains (tag))
        source.selectedTags.removeString (tag);
    else if (source.availableTags.contains (tag))
        source.selectedTags.add (tag);

    source.sendChangeMessage();
    source.updateTags();
    const auto partial = source.getPartialTags != nullptr ? source.getPartialTags() : juce::StringArray();
    button->setToggleState (source.selectedTags.contains (tag), juce::dontSendNotification);
    button->setAlpha (partial.contains (tag) ? 0.5f : 1.0f);
}

template class TagComponent<TagManager>;
