// The panel of external plug-ins: program chooser, wet and dry levels, the mirroring
// target, side-chain rows and the standard rows; the plug-in's window stays open while
// the panel shows.
#pragma once

#include "AudioFilterBaseSelectableClass.h"

namespace quorvelle_engine { class VSTPlugin; class PluginWindowState; }

class VSTPluginSelectableClass  : public AudioFilterBaseSelectableClass
{
public:
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** True when the plug-in has a working instance. */
    static bool isLoaded (quorvelle_engine::VSTPlugin&);
};

//==============================================================================
/** The current program's numbered name; a click lists the programs and offers renaming
    the current one, and the cursor keys step through them.
*/
class VSTProgramComponent  : public juce::Component,
                             public Refreshable
{
public:
    explicit VSTProgramComponent (quorvelle_engine::VSTPlugin&);

    void refresh() override;
    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override     { repaint(); }
    void focusLost (FocusChangeType) override       { repaint(); }

    /** Shows the program menu and acts on the choice. */
    void showProgramMenu();

    const juce::String& getShownText() const noexcept   { return shownText; }

private:
    quorvelle_engine::VSTPlugin& plugin;
    juce::String shownText;
};

/** The "Program" row around a VSTProgramComponent. */
class VSTProgramHolder  : public LabeledPropertyComp
{
public:
    VSTProgramHolder (quorvelle_engine::VSTPlugin&, const quorvelle_engine::SelectableList&);

    VSTProgramComponent* getProgramComponent() const noexcept  { return dynamic_cast<VSTProgramComponent*> (content); }
    void refresh() override;
};

/** The row a plug-in tile is dropped on to make this plug-in mirror it. */
class MasterPluginDropTarget  : public PropertyComp,
                                public juce::DragAndDropTarget
{
public:
    explicit MasterPluginDropTarget (quorvelle_engine::VSTPlugin&);

    /** The text the row shows. */
    juce::String getText() const;

    void paint (juce::Graphics&) override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

private:
    quorvelle_engine::VSTPlugin& plugin;
    bool hovering = false;
};

/** An invisible row that asks for the plug-in's window while it shows on screen. The
    window state belongs to the owner (a plug-in or a rack type); once the owner is gone
    the row leaves the state alone.
*/
class PluginWindowShower  : public PropertyComp
{
public:
    PluginWindowShower (quorvelle_engine::PluginWindowState&, const quorvelle_engine::Selectable& owner);
    ~PluginWindowShower() override;

    void visibilityChanged() override       { update(); }
    void parentHierarchyChanged() override  { update(); }

    bool isCountedAsShowing() const noexcept   { return counted; }

private:
    void update();

    bool isOwnerAlive() const;

    quorvelle_engine::PluginWindowState& windowState;
    const quorvelle_engine::Selectable* owner;
    bool counted = false;
};
