// The tag buttons of the libraries: a scrolling, row-wrapped flow of toggle buttons, one
// per tag of a tag source, with which the user chooses tags.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include "../projects/TagManager.h"

//==============================================================================
/** One tag as a small rounded toggle button, named with the tag as stored; it fires on
    mouse-down, so the modifier keys of the press decide what the click does.
*/
class TagSelectorButton  : public juce::Button
{
public:
    TagSelectorButton (const juce::String& tag, const juce::String& displayText);

    void lookAndFeelChanged() override;
    void paintButton (juce::Graphics&, bool mouseOver, bool buttonDown) override;

    juce::String displayText;
    juce::Font font;
};

//==============================================================================
/** Every tag of a TagManager as a flow of toggle buttons in a scrolling area, or "No
    tags assigned". A plain click toggles a tag in the manager's selection, a command
    click selects it alone, a popup click offers to remove it from every library item.
    Its owner listens to the manager and calls content->updateTags on changes.
*/
template <typename Source>
class TagComponent  : public juce::Component
{
public:
    explicit TagComponent (Source&);
    ~TagComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    class TagContent  : public juce::Component,
                        public juce::Button::Listener
    {
    public:
        explicit TagContent (TagComponent&);

        /** Rebuilds the buttons from the source's tags. */
        void updateTags();

        /** Updates the buttons' toggle states and opacity without rebuilding them. */
        void refreshButtonStates();

        /** The height the buttons take at a width (2 with no button). */
        int getFlowHeight (int width) const;

        void resized() override;
        void buttonClicked (juce::Button*) override;

        TagComponent& owner;
        juce::OwnedArray<TagSelectorButton> buttons;

    private:
        void removeTagEverywhere (const juce::String& tag);
    };

    Source* source;
    juce::Viewport viewport;
    std::unique_ptr<TagContent> content;
    juce::String noTagsText { "No tags assigned" };
    bool canRemoveTags = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagComponent)
};
