// The tag chooser: every tag of a tag source as a row-wrapped flow of small toggle
// buttons in a scrolling area.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorvelle_engine { class TrackManager; }
class TagManager;

//==============================================================================
/** One tag: a rounded toggle button named with the tag as stored (underscores for
    blanks) and showing it with blanks. It fires on mouse-down, so the modifier keys of
    that moment decide what the click does; only its owner sets its toggle state.
*/
class TagSelectorButton  : public juce::Button
{
public:
    TagSelectorButton (const juce::String& tag, const juce::String& displayText);

    void lookAndFeelChanged() override;
    void paintButton (juce::Graphics&, bool mouseOver, bool buttonDown) override;

    /** The text colour over the effective fill: black on a bright fill, else white; more
        opaque while the tag is chosen.
    */
    static juce::Colour getTextColour (juce::Colour effectiveFill, bool isOn);

    juce::String displayText;
    juce::Font font;
};

//==============================================================================
/** The tags of a source (TagManager: the libraries' tags; TrackManager: the tags of the
    edit's tracks) as TagSelectorButtons. A plain click toggles a tag, a command-click
    chooses it alone, a right-click offers "Remove tag" (removing it from every item or
    track, after a confirmation) while canRemoveTags is set. With no tag at all it shows
    "No tags assigned". The component does not listen to the source: its owner calls
    sourceChanged when the source broadcasts a change.
*/
template <class Source>
class TagComponent  : public juce::Component
{
public:
    explicit TagComponent (Source&);
    ~TagComponent() override;

    /** The holder of the buttons, scrolled by the viewport. */
    class TagContent  : public juce::Component,
                        public juce::Button::Listener
    {
    public:
        explicit TagContent (TagComponent&);
        ~TagContent() override;

        /** Rebuilds the buttons from the source's tags. */
        void updateTags();

        /** Sets every button's toggle state and opacity from the source. */
        void refreshButtonStates();

        /** The height of the flow of the buttons laid out in that width. */
        int getFlowHeight (int width) const;

        void resized() override;
        void buttonClicked (juce::Button*) override;

        TagComponent& owner;
        juce::OwnedArray<TagSelectorButton> buttons;
    };

    /** The owner's reaction to a change message of the source: rebuilds the buttons and
        sizes the content to the component's width.
    */
    void sourceChanged();

    void paint (juce::Graphics&) override;
    void resized() override;

    Source* source;
    juce::Viewport viewport;
    std::unique_ptr<TagContent> content;
    juce::String noTagsText;
    bool canRemoveTags = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagComponent)
};

extern template class TagComponent<TagManager>;
extern template class TagComponent<quorvelle_engine::TrackManager>;
