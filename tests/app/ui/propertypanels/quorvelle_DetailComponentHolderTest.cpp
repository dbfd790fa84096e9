// The properties panel holder: following the selection, tab buttons, the lock, its
// layout and painting, and how rows find the edit they act on.

#include "../../quorvelle_AppTestSupport.h"
#include "../../quorvelle_XTestSupport.h"
#include "../quorvelle_LookAndFeelTestSupport.h"

#include <ui/propertypanels/DetailComponentHolder.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{

    /** A row that counts how often it was asked to re-read its value. */
    struct CountingRow  : public PropertyComp
    {
        // The label doubles as the property ID's text, which is how visibleRows() later tells one
        // row from another.
        CountingRow (const juce::String& label, const SelectableList& s)
            : PropertyComp (PropertyID (label), {}, s) {}

        // Only counts. The base class is not called, so the tests can state exactly how many
        // refreshes a row has received.
        void refresh() override     { ++refreshes; }
        int refreshes = 0;
    };

    /** An object whose panel shows one row per entry of rowEnds (ending at that grid
        row), and one row on each extra page it names.
    */
    struct Gadget  : public Selectable
    {
        // With the defaults a gadget has no extra pages and a single row that ends at grid row 1.
        explicit Gadget (juce::String n, juce::StringArray pages = {}, std::vector<int> ends = { 1 })
            : name (std::move (n)), extraPages (std::move (pages)), rowEnds (std::move (ends)) {}

        // Listeners are told from this destructor rather than a base one, so the gadget's own
        // members still exist while they react.
        ~Gadget() override      { notifyListenersOfDeletion(); }
        juce::String getSelectableDescription() override    { return name; }

        juce::String name;
        juce::StringArray extraPages;
        // Exclusive ends: a value of 12 places a one-row-high property at grid row 11, counted
        // from 0.
        std::vector<int> rowEnds;
        // Each write and read is kept with its full parameters, so a test can check which edit and
        // view state came along with it.
        std::vector<SelectableClassWithPropertyPanel::SetPropertyParams> writes;
        std::vector<SelectableClassWithPropertyPanel::GetPropertyParams> reads;
    };

    struct GadgetPanelClass  : public SelectableClassWithPropertyPanel
    {
        // The tests expect this text as the caption of the first tab, ahead of the names of any
        // extra pages.
        juce::String getDescriptionOfSelectedGroup (const SelectableList& s) override
        {
            return "About " + s.getFirst()->getSelectableDescription();
        }

        UIPropertySet createPropertySet (const SelectableList& s) override
        {
            UIPropertySet set (s);
            // The cast result is used unchecked: this class is registered for Gadget alone, so the
            // first selected object has to be one, whatever else is selected with it.
            auto* g = dynamic_cast<Gadget*> (s.getFirst());

            // Page 0 is filled first. Ends of { 1, 12 } give one row at grid row 0 and another at
            // grid row 11, with the space between left empty.
            for (size_t i = 0; i < g->rowEnds.size(); ++i)
                set.addProperty (new CountingRow (g->name + " row " + juce::String ((int) i), s),
                                 0, g->rowEnds[i] - 1, 16, 1);

            for (auto& page : g->extraPages)
            {
                // The name goes in before the page number is taken from the list's size, so the
                // first extra page becomes page 1 and page 0 stays the main one. Two names thus
                // give pages 1 and 2, and three tabs.
                set.pageNames.add (page);
                set.currentPage = set.pageNames.size();
                set.addProperty (new CountingRow (g->name + " " + page, s), 0, 0, 16, 1);
            }

            // Filling the extra pages leaves the last of them current, so the set is put back on
            // its main page before it is handed over.
            set.currentPage = 0;
            return set;
        }

        void setProperty (const SetPropertyParams& p) override
        {
            // Any other kind of object is passed over without a record.
            if (auto* g = dynamic_cast<Gadget*> (p.selection.getFirst()))
                g->writes.push_back (p);
        }

        juce::var getProperty (const GetPropertyParams& p) override
        {
            if (auto* g = dynamic_cast<Gadget*> (p.selection.getFirst()))
                g->reads.push_back (p);

            // The value is always void: the tests look at the parameters of a read, not at its
            // result.
            return {};
        }
    };

    // Constructing this object ties the panel class to Gadget. It sits at namespace scope so that
    // the link exists before a test selects anything.
    const SelectableClass::ClassInstance<GadgetPanelClass, Gadget> gadgetRegistration;

    /** An object that no panel class is registered for. */
    struct Loner  : public Selectable
    {
        ~Loner() override       { notifyListenersOfDeletion(); }
        juce::String getSelectableDescription() override    { return "Loner"; }
    };

    /** The labels of the panel's visible rows, in order. */
    juce::StringArray visibleRows (const DetailComponentHolder& holder)
    {
        juce::StringArray names;

        // A holder without a panel gives an empty list, so callers need no check of their own.
        if (auto* panel = holder.getPanel())
            for (auto* row : panel->getPropertySet().rows)
                if (row->isVisible() && row->getParentComponent() == panel)
                    names.add (row->propertyID.text);

        return names;
    }

    // Reports the component's own setting only; what it allows its children is fetched because the
    // call fills both, then dropped.
    bool takesClicks (juce::Component& c)
    {
        bool self = false, children = false;
        c.getInterceptsMouseClicks (self, children);
        return self;
    }

    juce::StringArray tabCaptions (const DetailComponentHolder& holder)
    {
        juce::StringArray captions;

        for (int i = 0; i < holder.getNumTabButtons(); ++i)
            captions.add (holder.getTabButton (i)->getButtonText());

        return captions;
    }

    /** A component that knows a selection manager, as a window would. */
    struct ManagerOwner  : public juce::Component,
                           public SelectionManager::ComponentWithSelectionManager
    {
        SelectionManager* getSelectionManager() override   { return &manager; }
        // Starts without a view state, and the test relies on that before it sets one.
        SelectionManager manager;
    };
}

class DetailComponentHolderTest : public DefaultSchemeAppTest
{
protected:
    // Makes s the whole selection; false means that it replaces what was selected instead of
    // joining it. The message loop then has to run, because the holder is checked for its new rows
    // right after this returns and learns of the change through messages.
    void select (Selectable& s)
    {
        manager.select (&s, false);
        quorvelle_test::pumpMessageLoop (50);
    }

    // Belongs to the fixture, so it outlives every gadget and holder that a test body declares.
    SelectionManager manager;
};

//==============================================================================
TEST_F (DetailComponentHolderTest, FollowsTheSelectionWithTheRowsOfTheFirstSelectedObject)
{
    // The gadgets are declared before the holder, so the holder is destroyed first and never
    // outlives the objects whose rows it shows.
    Gadget first ("first", {}, { 1, 2 }), second ("second");
    Loner loner;
    DetailComponentHolder holder (manager);
    holder.setSize (400, 200);

    EXPECT_EQ (holder.getName(), "Detail holder");
    EXPECT_EQ (holder.getPanel(), nullptr);
    EXPECT_FALSE (holder.getLockButton().isVisible());
    EXPECT_TRUE (holder.getTooltip().endsWith ("$propertiespanel"));

    select (first);
    ASSERT_NE (holder.getPanel(), nullptr);
    EXPECT_EQ (visibleRows (holder), juce::StringArray ({ "first row 0", "first row 1" }));
    EXPECT_EQ (tabCaptions (holder), juce::StringArray ({ "About first" }));
    EXPECT_TRUE (holder.getLockButton().isVisible());

    // Every row is read as the panel is built and again once the panel sits in the
    // holder, where the row can reach its edit.
    for (auto* row : holder.getPanel()->getPropertySet().rows)
        EXPECT_EQ (dynamic_cast<CountingRow*> (row)->refreshes, 2);

    // Two selected: the first one's class speaks for both.
    manager.select (&second, true);
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_EQ (visibleRows (holder), juce::StringArray ({ "first row 0", "first row 1" }));

    select (second);
    EXPECT_EQ (visibleRows (holder), juce::StringArray ({ "second row 0" }));
    EXPECT_EQ (tabCaptions (holder), juce::StringArray ({ "About second" }));

    // An object without a panel class, and nothing selected, leave it empty.
    select (loner);
    // The manager does have a selected object here, so it is the lack of a panel class, not of a
    // selection, that empties the holder.
    EXPECT_EQ (holder.getPanel(), nullptr);
    EXPECT_EQ (holder.getNumTabButtons(), 0);
    EXPECT_FALSE (holder.getLockButton().isVisible());

    // Fills the holder again first; after the loner it is already empty, and deselecting would
    // then show nothing.
    select (first);
    manager.deselectAll();
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_EQ (holder.getPanel(), nullptr);
    EXPECT_FALSE (holder.getLockButton().isVisible());
    // The list of holders includes this one even while it has nothing to show.
    EXPECT_TRUE (DetailComponentHolder::getAllHolders().contains (&holder));
}

TEST_F (DetailComponentHolderTest, TheLockKeepsTheRowsUntilReleasedAndClearContentUnlocks)
{
    Gadget first ("first"), second ("second");
    DetailComponentHolder holder (manager);
    holder.setSize (400, 200);

    select (first);
    holder.getLockButton().triggerClick();
    // triggerClick() only posts the click, so the lock changes once messages have been handled.
    // toggleLock(), used further down, acts at once and needs no pumping.
    quorvelle_test::pumpMessageLoop (50);
    ASSERT_TRUE (holder.isLocked());

    select (second);
    // The manager has moved on to the second gadget, but the locked holder still shows the first
    // one's row.
    EXPECT_EQ (visibleRows (holder), juce::StringArray ({ "first row 0" }));

    // Releasing shows the selection of the moment at once.
    holder.getLockButton().triggerClick();
    quorvelle_test::pumpMessageLoop (50);
    EXPECT_FALSE (holder.isLocked());
    // No new selection is made after the release: the second gadget was chosen during the lock,
    // and the holder catches up by itself.
    EXPECT_EQ (visibleRows (holder), juce::StringArray ({ "second row 0" }));

    // An owner emptying a locked holder: empty, unlocked, and filled again by the next change.
    holder.toggleLock();
    ASSERT_TRUE (holder.isLocked());
    holder.clearContent();
    EXPECT_FALSE (holder.isLocked());
    EXPECT_EQ (holder.getPanel(), nullptr);
    EXPECT_EQ (holder.getNumTabButtons(), 0);
    EXPECT_FALSE (holder.getLockButton().isVisible());

    // A fresh selection change must get through, which shows that the lock was really released and
    // not merely hidden.
    select (first);
    EXPECT_EQ (visibleRows (holder), juce::StringArray ({ "first row 0" }));
}

TEST_F (DetailComponentHolderTest, ExtraPagesGetTabButtonsAndTheChosenTabSurvivesWhileItExists)
{
    Gadget mapped ("mapped", { "MIDI Controller Mappings" }), other ("other", { "MIDI Controller Mappings" });
    Gadget plain ("plain");
    DetailComponentHolder holder (manager);
    holder.setSize (400, 200);

    select (mapped);
    EXPECT_EQ (tabCaptions (holder), juce::StringArray ({ "About mapped", "MIDI Controller Mappings" }));
    // The extra page's row exists in the same set but is not counted as visible until its tab is
    // chosen.
    EXPECT_EQ (visibleRows (holder), juce::StringArray ({ "mapped row 0" }));

    // The current tab's button lets clicks through to nothing; the others take them.
    EXPECT_FALSE (takesClicks (*holder.getTabButton (0)));
    EXPECT_TRUE (takesClicks (*holder.getTabButton (1)));

    holder.getTabButton (1)->triggerClick();
    quorvelle_test::pumpMessageLoop (50);
    // Tab indexes match page numbers, so tab 1 shows what was added while page 1 was current.
    EXPECT_EQ (holder.getCurrentTab(), 1);
    EXPECT_EQ (visibleRows (holder), juce::StringArray ({ "mapped MIDI Controller Mappings" }));
    EXPECT_TRUE (takesClicks (*holder.getTabButton (0)));
    EXPECT_FALSE (takesClicks (*holder.getTabButton (1)));

    select (other);
    // Both gadgets have a page 1, so the index carries over to the new panel.
    EXPECT_EQ (holder.getCurrentTab(), 1);
    EXPECT_EQ (visibleRows (holder), juce::StringArray ({ "other MIDI Controller Mappings" }));

    select (plain);
    // This gadget has only page 0, so index 1 no longer exists and the holder falls back to the
    // first tab.
    EXPECT_EQ (holder.getCurrentTab(), 0);
    EXPECT_EQ (visibleRows (holder), juce::StringArray ({ "plain row 0" }));

    // While locked a tab click still switches the rows of the kept panel.
    select (mapped);
    holder.toggleLock();
    holder.showTab (1);
    EXPECT_EQ (visibleRows (holder), juce::StringArray ({ "mapped MIDI Controller Mappings" }));
    holder.showTab (0);
    EXPECT_EQ (visibleRows (holder), juce::StringArray ({ "mapped row 0" }));
}

TEST_F (DetailComponentHolderTest, ThePanelHasAtLeastEightGridRowsBelowOneFreeRow)
{
    // A last row ending at 5 still gets the minimum of 8 grid rows, 8 fits it exactly, and 12
    // makes the grid grow to 12.
    const struct { int lastRowEnd, expectedRows; } cases[] = { { 5, 8 }, { 8, 8 }, { 12, 12 } };

    for (auto& c : cases)
    {
        Gadget g ("g", {}, { 1, c.lastRowEnd });
        DetailComponentHolder holder (manager);
        // Chosen for round panel sizes: margins of 4 at each side and 6 above and below leave 328
        // - 8 = 320 by 212 - 12 = 200.
        holder.setSize (328, 212);
        select (g);
        ASSERT_NE (holder.getPanel(), nullptr);

        auto* panel = holder.getPanel();
        EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (4, 6, 320, 200));

        for (auto* row : panel->getPropertySet().rows)
            EXPECT_EQ (row->getBounds(), UIPropertyPanel::getRowBounds (*row, 320, 200, 32, c.expectedRows, 1))
                << c.lastRowEnd << " " << row->propertyID.text;

        // The last row ends where the grid does.
        auto* last = panel->getPropertySet().rows.getLast().get();
        // Compares two truths, so it checks both directions: with 8 and 12 the last row must touch
        // the panel's bottom at 200, and with 5 it must stop short of it.
        EXPECT_EQ (last->getBottom() == 200, c.lastRowEnd == c.expectedRows) << c.lastRowEnd;
        // Both g and the holder end with this round while the manager lives on, so the selection
        // is emptied while g still exists.
        manager.deselectAll();
    }
}

TEST_F (DetailComponentHolderTest, LaysOutTheLockAndTabButtonsAlongTheTop)
{
    Gadget g ("g", { "Second", "Third" });
    // Tabs start at x 30 and here take a third of the width, cut off at the right edge. At 330
    // they are 110 wide and the last, from 250, keeps 80; at 100 they are 33 wide and the last,
    // from 96, keeps 4. At 20 they start at the edge with no width. The lock keeps 2 pixels free
    // around it: a height of 10 leaves it 6, and 3 leaves it 0, never a negative size.
    const struct { int w, h; juce::Rectangle<int> lock; std::vector<juce::Rectangle<int>> tabs; } cases[] =
    {
        { 330, 200, { 2, 2, 26, 18 }, { { 30, 0, 110, 22 }, { 140, 0, 110, 22 }, { 250, 0, 80, 22 } } },
        { 20, 200,  { 2, 2, 16, 18 }, { { 20, 0, 0, 22 }, { 20, 0, 0, 22 }, { 20, 0, 0, 22 } } },
        { 100, 10,  { 2, 2, 26, 6 },  { { 30, 0, 33, 10 }, { 63, 0, 33, 10 }, { 96, 0, 4, 10 } } },
        { 100, 3,   { 2, 2, 26, 0 },  { { 30, 0, 33, 3 }, { 63, 0, 33, 3 }, { 96, 0, 4, 3 } } },
    };

    for (auto& c : cases)
    {
        DetailComponentHolder holder (manager);
        holder.setSize (c.w, c.h);
        select (g);
        // Fatal on purpose, since the loop below fetches three buttons by index.
        ASSERT_EQ (holder.getNumTabButtons(), 3);
        EXPECT_EQ (holder.getLockButton().getBounds(), c.lock) << c.w << " x " << c.h;

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (holder.getTabButton (i)->getBounds(), c.tabs[(size_t) i]) << c.w << " x " << c.h << " tab " << i;

        // The margins can exceed the holder: a height of 3 would give 3 - 12 = -9, so the panel's
        // size stops at 0.
        EXPECT_EQ (holder.getPanel()->getBounds(), juce::Rectangle<int> (4, 6, std::max (0, c.w - 8), std::max (0, c.h - 12)));
        // The same g serves every round, so it is deselected here for the next holder to see it
        // become selected instead of finding it so from the start.
        manager.deselectAll();
        quorvelle_test::pumpMessageLoop (50);
    }
}

TEST_F (DetailComponentHolderTest, OnlyTheTabsThatAreNotCurrentAreShadedAndOnlyWithTwoOrMore)
{
    Gadget single ("single"), paged ("paged", { "Second" });
    DetailComponentHolder holder (manager);
    holder.setSize (330, 120);

    // Paints the holder with its children into a cleared image and samples one pixel near the
    // tab's lower right corner, away from the middle of the button. Each call paints afresh, so
    // the result follows the tab that is current at that moment.
    auto pixelIn = [&] (int tabIndex)
    {
        juce::Image image (juce::Image::ARGB, holder.getWidth(), holder.getHeight(), true);
        juce::Graphics g (image);
        holder.paintEntireComponent (g, true);
        auto area = holder.getTabButton (tabIndex)->getBounds();
        return image.getPixelAt (area.getRight() - 10, area.getBottom() - 3);
    };

    select (single);
    // A lone tab is never shaded, so its pixel serves as the unshaded reference for the two-tab
    // checks.
    const auto plain = pixelIn (0);

    select (paged);
    EXPECT_TRUE (coloursMatch (pixelIn (0), plain)) << "the current tab is shaded";
    EXPECT_FALSE (coloursMatch (pixelIn (1), plain)) << "the other tab is not shaded";

    holder.showTab (1);
    // Switching tabs must swap the shading, which rules out a shade fixed to one position.
    EXPECT_FALSE (coloursMatch (pixelIn (0), plain));
    EXPECT_TRUE (coloursMatch (pixelIn (1), plain));

    // For a person to look at: two tabs, the second current, the lock open, then shut.
    for (bool lock : { false, true })
    {
        if (lock)
            holder.toggleLock();

        juce::Image image (juce::Image::ARGB, holder.getWidth(), holder.getHeight(), true);
        juce::Graphics g (image);
        holder.paintEntireComponent (g, true);
        saveScreenshot (image, lock ? "properties panel two tabs locked" : "properties panel two tabs");
    }
}

TEST_F (DetailComponentHolderTest, ALookAndFeelChangeRefreshesEveryRow)
{
    // Three rows, so that a refresh reaching only the first or the last would show.
    Gadget g ("g", {}, { 1, 2, 3 });
    DetailComponentHolder holder (manager);
    holder.setSize (400, 200);
    select (g);

    holder.sendLookAndFeelChange();

    // Two refreshes come from building the panel and placing it in the holder; the third is the
    // look-and-feel change, which reaches the children within the call, so no pumping is needed.
    for (auto* row : holder.getPanel()->getPropertySet().rows)
        EXPECT_EQ (dynamic_cast<CountingRow*> (row)->refreshes, 3) << row->propertyID.text;
}

TEST_F (DetailComponentHolderTest, RowsFindTheEditOfTheirHolderOrOfTheirWindowsSelectionManager)
{
    auto edit = Edit::createNewEdit();
    auto& viewState = edit->getViewState();

    // A row in a holder whose manager selects the edit's objects acts on that edit.
    Gadget g ("g");
    // Set before the holder exists and before anything is selected, so the rows are built with the
    // edit already known.
    manager.editViewState = &viewState;
    manager.edit = edit.get();

    DetailComponentHolder holder (manager);
    holder.setSize (400, 200);
    select (g);
    ASSERT_NE (holder.getPanel(), nullptr);
    // The panel's set owns this row, so the pointer is good only while the selection stays as it
    // is.
    auto* row = holder.getPanel()->getPropertySet().rows.getFirst().get();

    const auto found = findEditAndSelectionFor (row);
    EXPECT_EQ (found.edit, edit.get());
    EXPECT_EQ (found.viewState, &viewState);
    EXPECT_EQ (findEditAndSelectionFor (&holder).viewState, &viewState);

    // The write travels from the row through the panel class into the gadget's record, picking up
    // the edit and view state on the way.
    row->setValue (3);
    ASSERT_EQ (g.writes.size(), 1u);
    EXPECT_EQ (g.writes[0].edit, edit.get());
    EXPECT_EQ (g.writes[0].editViewState, &viewState);
    row->getValue();
    // Building the panel may already have caused reads, so the count is left open and only the
    // latest one is examined.
    ASSERT_FALSE (g.reads.empty());
    EXPECT_EQ (g.reads.back().edit, edit.get());

    // A component below a window that knows a selection manager: that manager's edit;
    // none while the manager has no view state.
    ManagerOwner owner;
    juce::Component child;
    // The child stays hidden and is not owned by its parent; being below it is enough for the
    // lookup.
    owner.addChildComponent (child);
    EXPECT_EQ (findEditAndSelectionFor (&child).edit, nullptr);
    EXPECT_EQ (findEditAndSelectionFor (&owner).edit, nullptr);   // only its parents count

    // Only the view state is set, never this manager's edit member, so the edit found next has to
    // come from the view state.
    owner.manager.editViewState = &viewState;
    EXPECT_EQ (findEditAndSelectionFor (&child).edit, edit.get());
    EXPECT_EQ (findEditAndSelectionFor (&child).viewState, &viewState);

    juce::Component loose;
    // With no parent, or no component at all, the lookup gives an empty result instead of failing.
    EXPECT_EQ (findEditAndSelectionFor (&loose).edit, nullptr);
    EXPECT_EQ (findEditAndSelectionFor (nullptr).viewState, nullptr);

    // The edit and its view state end with this test body, but the fixture's manager does not, so
    // its pointers to them are cleared first.
    manager.deselectAll();
    manager.editViewState = nullptr;
    manager.edit = nullptr;
    owner.manager.editViewState = nullptr;
}
