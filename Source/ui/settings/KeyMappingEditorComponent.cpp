// The tree of commands by category with the keys mapped to each, where the user adds,
// changes and removes keys of the application's key-mapping set.

#include "KeyMappingEditorComponent.h"
#include "../ColourScheme.h"
#include "../widgets/HelpTextMarkup.h"
#include "../../misc/UIInteraction.h"

namespace
{
    // Commands listed here get no row in the tree and do not count when a category is checked for
    // having anything to show.
    constexpr juce::CommandID hiddenCommands[] = { 0x62e72968, 0x3c5aeb6a };
    // These commands keep their rows, but their key buttons are disabled. The casts are needed
    // because a hex literal above 0x7fffffff is unsigned and would be a narrowing error inside the
    // braces.
    constexpr juce::CommandID readOnlyCommands[] = { 0x00018242, 0x002eaf75, 0x06581e93, (juce::CommandID) 0xb06685ab,
                                                     (juce::CommandID) 0x8268b050 };
    // At most this many buttons show in one row, the add button included. Further keys of a
    // command stay in the mapping set and simply have no button.
    constexpr int maxKeyButtons = 3;

    // Taking the array by reference lets the compiler deduce its length, so either list can grow
    // without a count to keep in step.
    template <size_t n>
    bool isListed (const juce::CommandID (&list)[n], juce::CommandID id)
    {
        return std::find (std::begin (list), std::end (list), id) != std::end (list);
    }

    // A function rather than a constant, so each call reads the current scheme.
    juce::Colour getTextColour()   { return schemeColours.schemeTextColour; }
}

//==============================================================================
/** The "New key-mapping" window: records the last key pressed while it is open. */
class KeyEntryWindow  : public juce::Component,
                        private juce::Button::Listener
{
public:
    KeyEntryWindow (MacroKeyMappingEditorComponent& e)
        : editor (e), okButton (TRANS("OK")), cancelButton (TRANS("Cancel"))
    {
        setName (TRANS("New key-mapping"));
        message.setText (TRANS("Please press a key combination now..."), juce::dontSendNotification);
        message.setJustificationType (juce::Justification::centred);
        message.setColour (juce::Label::textColourId, getTextColour());

        // Neither the label nor the buttons may take keyboard focus. A focused button would react
        // to Return or space itself, and those keys could then not be recorded.
        for (auto* c : std::initializer_list<juce::Component*> { &message, &okButton, &cancelButton })
        {
            c->setWantsKeyboardFocus (false);
            addAndMakeVisible (c);
        }

        okButton.addListener (this);
        cancelButton.addListener (this);
        setWantsKeyboardFocus (true);
        setSize (360, 150);
    }

    // Each press replaces the one before, so only the last counts. Returning true consumes the
    // key, so Escape and Return are recorded too instead of closing the window.
    bool keyPressed (const juce::KeyPress& key) override
    {
        lastPress = key;
        message.setText (editor.getKeyEntryMessage (key), juce::dontSendNotification);
        return true;
    }

    // Key up and down changes are swallowed as well, so that they do not travel on to parent
    // components while a key is being chosen.
    bool keyStateChanged (bool) override    { return true; }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (schemeColours.containerBackground);
        g.setColour (getTextColour());
        g.setFont (juce::Font (16.0f, juce::Font::bold));
        g.drawText (getName(), getLocalBounds().removeFromTop (30), juce::Justification::centred);
    }

    void resized() override
    {
        // At 360 by 150 the inner area is 340 by 130. Taking 24 for the title and 26 for the
        // buttons leaves the message 80 high, and each button is 150 wide.
        auto r = getLocalBounds().reduced (10);
        r.removeFromTop (24);
        auto buttons = r.removeFromBottom (26);
        message.setBounds (r);
        okButton.setBounds (buttons.removeFromLeft (buttons.getWidth() / 2).reduced (10, 0));
        cancelButton.setBounds (buttons.reduced (10, 0));
    }

    // The modal component may be this one or the window that holds it, so both are accepted. Any
    // other modal component is left alone. OK ends with 1, which enterKey() tests for, and Cancel
    // with 0.
    void buttonClicked (juce::Button* b) override
    {
        if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal == this || modal == getTopLevelComponent())
            modal->exitModalState (b == &okButton ? 1 : 0);
    }

    MacroKeyMappingEditorComponent& editor;
    juce::Label message;
    juce::TextButton okButton, cancelButton;
    // Invalid until a key is pressed, so pressing OK straight away makes assignKey() return false
    // and changes nothing.
    juce::KeyPress lastPress;
};

//==============================================================================
/** A tree that never takes file drags, so a file dragged over it reaches the window. */
class MacroKeyMappingEditorComponent::NonDragTreeView  : public juce::TreeView
{
public:
    bool isInterestedInFileDrag (const juce::StringArray&) override   { return false; }
};

//==============================================================================
class MacroKeyMappingEditorComponent::ChangeKeyButton  : public juce::Button
{
public:
    ChangeKeyButton (MacroKeyMappingEditorComponent& o, juce::CommandID id, const juce::String& keyName, int index)
        : juce::Button (keyName), owner (o), commandID (id), keyIndex (index)
    {
        setWantsKeyboardFocus (false);
        // A key button opens a menu and so reacts on mouse-down. The add button, with index -1,
        // waits for the release.
        setTriggeredOnMouseDown (keyIndex >= 0);
        setTooltip (keyIndex < 0 ? TRANS("Adds a new key-mapping") : TRANS("Click to change this key-mapping"));
    }

    void paintButton (juce::Graphics& g, bool, bool) override
    {
        // The add button passes an empty text, which is how the look-and-feel can tell it from a
        // button that shows a key.
        getLookAndFeel().drawKeymapChangeButton (g, getWidth(), getHeight(), *this, keyIndex >= 0 ? getName() : juce::String());
    }

    // Both calls run a modal loop, and a changed mapping rebuilds the rows. Nothing here touches
    // the button after the call, and the arguments are plain values.
    void clicked() override
    {
        if (keyIndex < 0)
            owner.enterKey (commandID, -1);
        else
            owner.showKeyMenu (commandID, keyIndex);
    }

    MacroKeyMappingEditorComponent& owner;
    const juce::CommandID commandID;
    // Position in the command's list of keys, or -1 for the add button. It matches the mapping set
    // only as long as that list is unchanged, which is why the rows are rebuilt on each change.
    const int keyIndex;
};

//==============================================================================
class MacroKeyMappingEditorComponent::ItemComponent  : public juce::Component
{
public:
    ItemComponent (MacroKeyMappingEditorComponent& o, juce::TreeViewItem& i, juce::CommandID id)
        : owner (o), item (i), commandID (id)
    {
        // Clicks on the row itself pass through to the tree, which handles selecting and dragging,
        // while the child buttons still receive theirs.
        setInterceptsMouseClicks (false, true);
        const bool readOnly = owner.isCommandReadOnly (commandID);
        const auto keys = owner.getMappings().getKeyPressesAssignedToCommand (commandID);

        for (int i = 0; i < juce::jmin (maxKeyButtons, keys.size()); ++i)
            addKeyButton (owner.getDescriptionForKeyPress (keys.getReference (i)), i, readOnly);

        // The add button comes last, so it sits at the right end of the row and its visibility
        // depends on how many keys came before it.
        addKeyButton ({}, -1, readOnly);
    }

    void paint (juce::Graphics& g) override
    {
        if (item.isSelected())
            g.fillAll (schemeColours.glow.withAlpha (0.3f));

        // The name gets the space left of the first button. A command that is no longer registered
        // is drawn with an empty name.
        const auto* info = owner.getMappings().getCommandManager().getCommandForID (commandID);
        const auto left = keyButtons.isEmpty() ? getWidth() : keyButtons.getFirst()->getX();
        g.setColour (getTextColour());
        g.setFont ((float) getHeight() * 0.7f);
        g.drawFittedText (info != nullptr ? TRANS(info->shortName) : juce::String(),
                          4, 0, juce::jmax (40, left - 5), getHeight(), juce::Justification::centredLeft, 1);
    }

    void resized() override
    {
        // Buttons are placed from the right edge leftwards, last one first. In a row 400 wide and
        // 20 high, the add button spans 378 to 396, and a key button 106 wide then spans 267 to
        // 373.
        int x = getWidth() - 4;
        const int h = getHeight() - 2;

        for (int i = keyButtons.size(); --i >= 0;)
        {
            auto* b = keyButtons.getUnchecked (i);
            int w = h;

            // Key buttons fit their text within limits. With h at 18 the range is 72 to 144, so a
            // text 50 wide gives 56 and is raised to 72, while one 100 wide gives 106.
            if (b->keyIndex >= 0)
                w = juce::jlimit (4 * h, 8 * h, (int) std::ceil (juce::Font ((float) h * 0.6f).getStringWidthFloat (b->getName()) + 6.0f));

            b->setBounds (x - w, 1, w, h);
            x -= w + 5;
        }
    }

    MacroKeyMappingEditorComponent& owner;
    juce::TreeViewItem& item;
    const juce::CommandID commandID;
    juce::OwnedArray<ChangeKeyButton> keyButtons;

private:
    void addKeyButton (const juce::String& name, int index, bool readOnly)
    {
        auto* b = keyButtons.add (new ChangeKeyButton (owner, commandID, name, index));
        b->setEnabled (! readOnly);

        if (readOnly)
            b->setTooltip (TRANS("The keys of this command cannot be changed"));

        addChildComponent (b);
        // The new button is already counted here. With two keys the add button is the third and
        // shows; with three it is the fourth and stays hidden, so a key has to be removed before
        // another can be added.
        b->setVisible (keyButtons.size() <= maxKeyButtons);
    }
};

//==============================================================================
class MacroKeyMappingEditorComponent::MappingItem  : public juce::TreeViewItem
{
public:
    MappingItem (MacroKeyMappingEditorComponent& o, juce::CommandID id) : owner (o), commandID (id) {}

    // The openness state finds items again by this name after a rebuild, so it comes from the
    // command number and not from a name that may change. Command 0x00018242 gives "98882_id".
    juce::String getUniqueName() const override         { return juce::String ((int) commandID) + "_id"; }
    bool mightContainSubItems() override                 { return false; }
    int getItemHeight() const override                   { return 20; }

    std::unique_ptr<juce::Component> createItemComponent() override
    {
        return std::make_unique<ItemComponent> (owner, *this, commandID);
    }

    // Lets a row be dragged onto targets that accept a CommandIDDragList. The var holds a counted
    // reference to the list, so nothing here deletes it.
    juce::var getDragSourceDescription() override
    {
        auto* list = new CommandIDDragList();
        list->commandIDs.add (commandID);
        return juce::var (list);
    }

    // The highlight is painted by the row component, not by the tree, so it has to be repainted by
    // hand. The view is null while the item is in no tree, and the component is null while the row
    // has none.
    void itemSelectionChanged (bool) override
    {
        owner.sendChangeMessage();

        if (auto* c = getOwnerView() != nullptr ? getOwnerView()->getItemComponent (this) : nullptr)
            c->repaint();
    }

    MacroKeyMappingEditorComponent& owner;
    const juce::CommandID commandID;
};

//==============================================================================
class MacroKeyMappingEditorComponent::CategoryItem  : public juce::TreeViewItem
{
public:
    CategoryItem (MacroKeyMappingEditorComponent& o, const juce::String& name) : owner (o), categoryName (name) {}

    juce::String getUniqueName() const override         { return categoryName + "_cat"; }
    bool mightContainSubItems() override                 { return true; }
    int getItemHeight() const override                   { return 22; }

    void paintItem (juce::Graphics& g, int width, int height) override
    {
        if (isSelected())
            g.fillAll (schemeColours.glow.withAlpha (0.3f));

        g.setColour (getTextColour());
        g.setFont (juce::Font ((float) height * 0.7f, juce::Font::bold));
        g.drawText (TRANS(categoryName), 2, 0, width - 2, height, juce::Justification::centredLeft, true);
    }

    // Rows exist only while the category is open: closing deletes them and opening builds them
    // from the current commands. The check for zero sub-items keeps a repeated open notification
    // from adding every row twice.
    void itemOpennessChanged (bool isNowOpen) override
    {
        if (! isNowOpen)
        {
            clearSubItems();
            return;
        }

        if (getNumSubItems() == 0)
            for (auto id : owner.getMappings().getCommandManager().getCommandsInCategory (categoryName))
                if (owner.shouldCommandBeIncluded (id))
                    addSubItem (new MappingItem (owner, id));
    }

    void itemSelectionChanged (bool) override   { owner.sendChangeMessage(); }

    MacroKeyMappingEditorComponent& owner;
    const juce::String categoryName;
};

//==============================================================================
class MacroKeyMappingEditorComponent::TopLevelItem  : public juce::TreeViewItem,
                                                      public juce::ChangeListener,
                                                      public juce::Button::Listener
{
public:
    explicit TopLevelItem (MacroKeyMappingEditorComponent& o) : owner (o)
    {
        setLinesDrawnForSubItems (false);
        // Changes to the mapping set arrive through this registration, whoever made them. The
        // destructor has to undo it, or the set would keep a pointer to a deleted item.
        owner.getMappings().addChangeListener (this);
    }

    ~TopLevelItem() override
    {
        owner.getMappings().removeChangeListener (this);
    }

    bool mightContainSubItems() override                 { return true; }
    juce::String getUniqueName() const override         { return "keys"; }

    // Rebuilds the whole tree. The sender is not used, so the editor can also call this directly
    // with a null pointer.
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // Openness and selection must be read before clearSubItems(), which deletes the items that
        // hold them.
        const auto openness = getOpennessState();
        const auto selected = owner.getSelectedCommand();
        clearSubItems();
        auto& commands = owner.getMappings().getCommandManager();

        for (auto& category : commands.getCommandCategories())
        {
            int count = 0;

            for (auto id : commands.getCommandsInCategory (category))
                if (owner.shouldCommandBeIncluded (id))
                    ++count;

            // A category whose commands are all excluded gets no heading. The category makes its
            // own rows when it is opened.
            if (count > 0)
                addSubItem (new CategoryItem (owner, category));
        }

        // This has to come before the search for the selected row below, because a closed category
        // has no rows to search.
        if (openness != nullptr)
            restoreOpennessState (*openness);

        // The row that was selected stays selected in the new tree (a renamed macro,
        // a key added), so what acts on the selection still finds it.
        for (int c = 0; selected != 0 && c < getNumSubItems(); ++c)
            for (int i = 0; i < getSubItem (c)->getNumSubItems(); ++i)
                if (auto* row = getSubItem (c)->getSubItem (i); getCommandOfItem (row) == selected)
                    row->setSelected (true, true, juce::dontSendNotification);
    }

    void buttonClicked (juce::Button*) override
    {
        if (UIInteraction::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, TRANS("Reset to defaults"),
                                            TRANS("Are you sure you want to reset all the key-mappings to their default state?"),
                                            TRANS("Reset"), {}, &owner))
            owner.getMappings().resetToDefaultMappings();
    }

    MacroKeyMappingEditorComponent& owner;
};

//==============================================================================
MacroKeyMappingEditorComponent::MacroKeyMappingEditorComponent (juce::KeyPressMappingSet& set, bool showResetButton)
    : mappings (set), treeHolder (std::make_unique<NonDragTreeView>()), tree (*treeHolder),
      resetButton (TRANS("reset to defaults"))
{
    // The root item must exist before it is registered with the reset button and handed to the
    // tree. It is still empty here; parentHierarchyChanged() fills it.
    rootItem = std::make_unique<TopLevelItem> (*this);

    if (showResetButton)
    {
        addAndMakeVisible (resetButton);
        resetButton.addListener (rootItem.get());
    }

    addAndMakeVisible (tree);
    tree.setRootItemVisible (false);
    tree.setDefaultOpenness (true);
    tree.setIndentSize (12);
    tree.setRootItem (rootItem.get());
    // With a transparent background the parent shows through. The tree's own selection colour is
    // off because the rows and categories paint their highlight themselves.
    tree.setColour (juce::TreeView::backgroundColourId, juce::Colours::transparentBlack);
    tree.setColour (juce::TreeView::selectedItemBackgroundColourId, juce::Colours::transparentBlack);
    tree.setColour (juce::TreeView::linesColourId, getTextColour());
}

MacroKeyMappingEditorComponent::~MacroKeyMappingEditorComponent()
{
    // The tree does not own its root item, so it must let go of it before the item is deleted.
    tree.setRootItem (nullptr);
    rootItem.reset();
}

bool MacroKeyMappingEditorComponent::shouldCommandBeIncluded (juce::CommandID id)
{
    // Commands that are not registered are left out, as are those flagged as hidden from the key
    // editor.
    const auto* info = mappings.getCommandManager().getCommandForID (id);
    return info != nullptr && (info->flags & juce::ApplicationCommandInfo::hiddenFromKeyEditor) == 0;
}

bool MacroKeyMappingEditorComponent::isCommandReadOnly (juce::CommandID id)
{
    const auto* info = mappings.getCommandManager().getCommandForID (id);
    return info != nullptr && (info->flags & juce::ApplicationCommandInfo::readOnlyInKeyEditor) != 0;
}

juce::String MacroKeyMappingEditorComponent::getDescriptionForKeyPress (const juce::KeyPress& key)
{
    // The framework names no media key on this platform ("play", "stop"): the shared
    // description does, as menus and the printed list show them.
    return getKeyPressDescription (key);
}

juce::CommandID MacroKeyMappingEditorComponent::getSelectedCommand() const
{
    return getCommandOfItem (tree.getSelectedItem (0));
}

// Returns 0, which is no valid command, for a category or a null item. A null pointer passes
// through the dynamic_cast unharmed, so callers need not check for an empty selection.
juce::CommandID MacroKeyMappingEditorComponent::getCommandOfItem (const juce::TreeViewItem* item)
{
    if (auto* mapping = dynamic_cast<const MappingItem*> (item))
        return mapping->commandID;

    return 0;
}

// The second part appears only when some command already has the key, so the user sees the
// conflict before pressing OK.
juce::String MacroKeyMappingEditorComponent::getKeyEntryMessage (const juce::KeyPress& key)
{
    auto text = TRANS("Key") + ": " + getDescriptionForKeyPress (key);

    if (const auto previous = mappings.findCommandForKeyPress (key); previous != 0)
        if (const auto* info = mappings.getCommandManager().getCommandForID (previous))
            text << "\n\n(" << TRANS("Currently assigned to \"CMDN\"").replace ("CMDN", TRANS(info->shortName)) << ")";

    return text;
}

// Returns true once the key is mapped, and false for an invalid key or a declined question. No
// question is asked when the key is free, already belongs to this command, or force is set.
bool MacroKeyMappingEditorComponent::assignKey (juce::CommandID id, int keyIndex, const juce::KeyPress& key, bool force)
{
    if (! key.isValid())
        return false;

    const auto previous = mappings.findCommandForKeyPress (key);

    if (previous != 0 && previous != id && ! force)
    {
        const auto* info = mappings.getCommandManager().getCommandForID (previous);
        const auto message = TRANS("This key is already assigned to the command \"CMDN\"")
                                 .replace ("CMDN", info != nullptr ? info->shortName : juce::String())
                             + "\n\n" + TRANS("Do you want to re-assign it to this new command instead?");

        if (! UIInteraction::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, TRANS("Change key-mapping"),
                                              message, TRANS("Re-assign"), TRANS("Cancel"), this))
            return false;
    }

    // The key is taken from whichever command holds it, so that it triggers one command only. This
    // follows the question, so declining leaves the mappings untouched.
    mappings.removeKeyPress (key);

    if (keyIndex >= 0)
        mappings.removeKeyPress (id, keyIndex);

    // An index of -1 appends the key; any other index inserts it at that position in the command's
    // list.
    mappings.addKeyPress (id, key, keyIndex);
    return true;
}

bool MacroKeyMappingEditorComponent::enterKey (juce::CommandID id, int keyIndex)
{
    KeyEntryWindow window (*this);

    if (UIInteraction::runModalDialogWindow (window) != 1)
        return false;

    // The window lives until the end of this method, so it is hidden first to keep it from staying
    // on screen behind the question assignKey() may ask.
    window.setVisible (false);
    return assignKey (id, keyIndex, window.lastPress, false);
}

void MacroKeyMappingEditorComponent::showKeyMenu (juce::CommandID id, int keyIndex)
{
    juce::PopupMenu menu;
    menu.addItem (1, TRANS("Change this key-mapping"));
    menu.addSeparator();
    menu.addItem (2, TRANS("Remove this key-mapping"));

    // Closing the menu without a choice gives 0, which is why the item numbers start at 1 and the
    // default case does nothing.
    switch (UIInteraction::showPopupMenu (menu))
    {
        case 1:  enterKey (id, keyIndex); break;
        case 2:  mappings.removeKeyPress (id, keyIndex); break;
        default: break;
    }
}

// The constructor leaves the tree empty, so this gives it its first rows when the editor is added
// to a parent. It runs again whenever a parent changes.
void MacroKeyMappingEditorComponent::parentHierarchyChanged()
{
    rootItem->changeListenerCallback (nullptr);
}

void MacroKeyMappingEditorComponent::resized()
{
    int h = getHeight();

    // The button is made visible only when the constructor was asked for it, so visibility tells
    // whether to reserve space. At a height of 400 it spans 378 to 398 and the tree gets 372,
    // leaving a gap of 6.
    if (resetButton.isVisible())
    {
        const int bw = resetButton.getBestWidthForHeight (20);
        resetButton.setBounds (getWidth() - 8 - bw, h - 22, bw, 20);
        h -= 28;
    }

    tree.setBounds (0, 0, getWidth(), juce::jmax (0, h));
}

//==============================================================================
bool QuorvelleKeyMappingEditorComponent::shouldCommandBeIncluded (juce::CommandID id)
{
    // The list alone decides here. Unlike the base class, this looks at neither the command's
    // flags nor whether it is registered.
    return ! isListed (hiddenCommands, id);
}

bool QuorvelleKeyMappingEditorComponent::isCommandReadOnly (juce::CommandID id)
{
    return isListed (readOnlyCommands, id);
}

juce::String QuorvelleKeyMappingEditorComponent::getDescriptionForKeyPress (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();

    if (code == 0x123001)                      return "MCU " + TRANS("User Switch") + " A";
    if (code == 0x123002)                      return "MCU " + TRANS("User Switch") + " B";
    // The subtraction gives the number in the name: 0x123003 becomes F1 and 0x123009 becomes F7.
    // F8 needs its own line because its code, 0x123010, does not directly follow; the codes
    // between go to the base class.
    if (code >= 0x123003 && code <= 0x123009)  return "AlphaTrack F" + juce::String (code - 0x123002);
    if (code == 0x123010)                      return "AlphaTrack F8";
    if (code == 0x123011)                      return "AlphaTrack " + TRANS("Footswitch");

    return MacroKeyMappingEditorComponent::getDescriptionForKeyPress (key);
}
