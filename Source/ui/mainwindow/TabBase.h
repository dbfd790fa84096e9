#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class SelectionManager; }
class DetailComponentHolder;

//==============================================================================
/** A tab of a main window: the component shown below the tab bar while its tab is
    selected. Its caption is translated whenever the captions are updated, so that a
    change of language reaches the tab bar.
*/
class TabBase  : public juce::Component
{
public:
    /** The caption is given untranslated. */
    explicit TabBase (const juce::String& untranslatedCaption);
    ~TabBase() override;

    /** The caption in the current language; the component's name is set to it too. */
    virtual juce::String getCaption();

    /** The selection manager that actions without one of their own use while this tab
        is selected; null when the tab has none.
    */
    virtual quorvelle_engine::SelectionManager* getSelectionManager() = 0;

    /** The tab's properties panel; null when the tab has none. */
    virtual DetailComponentHolder* getDetailComponentHolder()     { return nullptr; }

    /** Builds the tab's child components again: after a change of scheme, font or
        language, so that every text and colour is taken anew. A tab without child
        components of its own has nothing to rebuild.
    */
    virtual void createComponents();

    /** Adds what the tab must remember to its window's element of the saved window
        layout. A tab whose state is only its place in the tab bar writes nothing.
    */
    virtual void saveTabState (juce::XmlElement& windowElement);

    /** Called before the tab moves to another window: a tab holding a component that
        cannot follow a change of window (an embedded web view) takes it down here. A
        tab without one does nothing.
    */
    virtual void tearDownBeforeMove()   {}

    /** Called once the tab is in its new window, to make again what tearDownBeforeMove
        took down.
    */
    virtual void recreateAfterMove()    {}

    /** The colour its button in the tab bar is drawn with: the scheme's background,
        the colour the tab itself is filled with.
    */
    virtual juce::Colour getTabColour() const;

    /** Fills the tab with the scheme's background colour. */
    void paint (juce::Graphics&) override;

private:
    const juce::String untranslatedCaption;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabBase)
};
