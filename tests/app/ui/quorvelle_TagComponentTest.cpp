// The tag chooser over its two sources: the flow of its buttons, the "No tags assigned"
// text, plain, command and popup clicks, removing a tag everywhere, and the text colour.

#include "quorvelle_LookAndFeelTestSupport.h"
#include "../projects/quorvelle_LibraryTestSupport.h"
#include "edit/quorvelle_StripWindowTestSupport.h"

#include <ui/MiscComponents.h>
#include <ui/ColourScheme.h>
#include <projects/LibraryManager.h>
#include <projects/TagManager.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_TestSupport.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    /** The modifier keys a click sees while it lasts. */
    struct ScopedModifiers
    {
        // The flags go into JUCE's static currentModifiers because the tests call buttonClicked
        // directly, which takes the button alone and has no mouse event to carry the keys.
        explicit ScopedModifiers (int flags)      { juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags); }
        // Clears the keys instead of putting back earlier ones, so two of these must not be
        // nested: the end of the inner one would release the outer one's keys too.
        ~ScopedModifiers()                        { juce::ModifierKeys::currentModifiers = {}; }
    };

    // Three tracks carry the tags unevenly: "Bass" on the first two, "Drums" on the first alone,
    // "Lead vox" on the third. A filter or a removal therefore has both tracks it must reach and
    // tracks it must leave alone.
    class TrackTagComponentTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            fixture = std::make_unique<EditWindowFixture> (3);
            tracks = fixture->edit->getTracksOfType<AudioTrack>();
            tracks[0]->setTags ("Drums,Bass");
            tracks[1]->setTags ("Bass");
            tracks[2]->setTags ("Lead vox");
            // Closes the transaction that holds the setTags calls above. The removal test ends
            // with a single undo() and expects "Bass" back on the second track; in one transaction
            // with the set-up, that undo would take the starting tags away as well.
            fixture->edit->getUndoManager().beginNewTransaction();
            tags = std::make_unique<TagComponent<TrackManager>> (manager());
            tags->setSize (300, 60);
        }

        void TearDown() override
        {
            // The component was built on a reference to the fixture's track manager, so it has to
            // go before the fixture does.
            tags.reset();
            fixture.reset();
            LookAndFeelTest::TearDown();
        }

        TrackManager& manager()     { return *fixture->view().trackManager; }

        // Looks a button up by its name, which is the stored form of the tag: "Lead_vox" finds
        // one, "Lead vox" does not. Gives null when there is no such button. Callers ask again
        // each time, because sourceChanged can empty the list and leave a kept pointer dangling.
        TagSelectorButton* button (const juce::String& tag)
        {
            for (auto* b : tags->content->buttons)
                if (b->getName() == tag)
                    return b;

            return nullptr;
        }

        void click (const juce::String& tag, int modifiers = 0)
        {
            auto* b = button (tag);
            // A failed ASSERT leaves this helper alone: the click is skipped and the test marked
            // as failed, but its body runs on.
            ASSERT_NE (b, nullptr) << tag;
            ScopedModifiers held (modifiers);
            // The handler is called directly to keep the click synchronous. triggerClick would
            // post a message, and by the time it arrived "held" would have released the modifier
            // keys.
            tags->content->buttonClicked (b);
        }

        // Collects the names in the order of the buttons, not of the clicks: after "Drums" and
        // then "Bass" the result is { "Bass", "Drums" }.
        juce::StringArray litButtons()
        {
            juce::StringArray lit;

            for (auto* b : tags->content->buttons)
                if (b->getToggleState())
                    lit.add (b->getName());

            return lit;
        }

        std::unique_ptr<EditWindowFixture> fixture;
        juce::Array<AudioTrack*> tracks;
        std::unique_ptr<TagComponent<TrackManager>> tags;
    };
}

// A row is 16 pixels of button and a gap of 2, with a margin of 2 at the left and top. In a width
// of 100, a second button of 60 would span 64 to 124, so it wraps to y = 20. In the second case
// the 120 wide button leaves the first row empty, the next wraps to y = 38, and the third fits
// beside it at 2 + 30 + 2 = 34.
TEST_F (TrackTagComponentTest, ButtonsFlowInRowsOf18PixelsAndAFirstButtonTooWideStartsOnTheSecondRow)
{
    struct Case { int contentWidth; std::vector<int> widths; std::vector<juce::Point<int>> positions; int flowHeight; };
    const Case cases[] =
    {
        { 100, { 60, 60, 60 }, { { 2, 2 }, { 2, 20 }, { 2, 38 } }, 54 },
        { 100, { 120, 30, 30 }, { { 2, 20 }, { 2, 38 }, { 34, 38 } }, 54 },
        { 200, { 60, 60, 60 }, { { 2, 2 }, { 64, 2 }, { 126, 2 } }, 18 },
    };

    auto& content = *tags->content;
    ASSERT_EQ (content.buttons.size(), 3);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.contentWidth);

        for (int i = 0; i < 3; ++i)
            content.buttons[i]->setSize (c.widths[(size_t) i], 16);

        content.setSize (c.contentWidth, 200);
        // JUCE calls resized() from setSize when the size really changes. The first two cases both
        // use 100 by 200, so without this call the second would keep the positions of the first.
        content.resized();

        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (content.buttons[i]->getPosition(), c.positions[(size_t) i]) << i;

        // The height is the bottom edge of the last row: 38 + 16 = 54 for three rows, the skipped
        // first one counted, and 2 + 16 = 18 for one.
        EXPECT_EQ (content.getFlowHeight (c.contentWidth), c.flowHeight);
    }
}

TEST_F (TrackTagComponentTest, TagsShowWithBlanksAndWithoutTagsTheTextNoTagsAssignedShows)
{
    // Stored with an underscore, shown with a blank; sorted case-sensitively.
    EXPECT_EQ (litButtons().size(), 0);
    ASSERT_NE (button ("Lead_vox"), nullptr);
    EXPECT_EQ (button ("Lead_vox")->displayText, juce::String ("Lead vox"));
    EXPECT_EQ (button ("Lead_vox")->getHeight(), 16);

    // Painted while the buttons are still there, as the counterpart of the picture without tags.
    // Two rows of buttons end at y = 36, so the strip from y = 40 down, checked at the end, stays
    // empty unless the text is drawn.
    const auto withTags = paintComponent (*tags, schemeColours.containerBackground);

    for (auto* t : tracks)
        t->setTags ({});

    tags->sourceChanged();
    EXPECT_TRUE (tags->content->buttons.isEmpty());
    EXPECT_EQ (tags->content->getFlowHeight (300), 2);

    // The text, centred: ink in the middle of the component, none near its corners.
    const auto none = paintComponent (*tags, schemeColours.containerBackground);
    // Counts the pixels that differ from the background by more than a tolerance of 30, so that
    // faint edges of smoothed glyphs do not count as ink.
    const auto inkIn = [] (const juce::Image& im, juce::Rectangle<int> r)
    {
        int n = 0;

        for (int y = r.getY(); y < r.getBottom(); ++y)
            for (int x = r.getX(); x < r.getRight(); ++x)
                if (! coloursMatch (im.getPixelAt (x, y), schemeColours.containerBackground, 30))
                    ++n;

        return n;
    };

    EXPECT_GT (inkIn (none, { 100, 20, 100, 20 }), 20);
    EXPECT_EQ (inkIn (none, { 0, 0, 20, 10 }), 0);
    EXPECT_EQ (inkIn (withTags, { 100, 40, 100, 20 }), 0) << "the text shows while there are tags";
}

TEST_F (TrackTagComponentTest, PlainClicksToggleCommandClicksChooseOneAndTheTrackViewFollows)
{
    fixture->view().showTaggedTracks = true;

    click ("Drums");
    EXPECT_EQ (litButtons(), juce::StringArray ({ "Drums" }));
    EXPECT_TRUE (manager().isTrackVisible (*tracks[0]));
    EXPECT_FALSE (manager().isTrackVisible (*tracks[1]));
    EXPECT_FALSE (manager().isTrackVisible (*tracks[2]));

    click ("Bass");
    EXPECT_EQ (litButtons(), juce::StringArray ({ "Bass", "Drums" }));
    // Enabled tags add up: the second track has "Bass" but not "Drums", and shows as soon as
    // "Bass" joins "Drums".
    EXPECT_TRUE (manager().isTrackVisible (*tracks[1]));

    // A command-click leaves that tag alone; a plain click on a lit tag turns it off.
    click ("Lead_vox", juce::ModifierKeys::commandModifier);
    EXPECT_EQ (litButtons(), juce::StringArray ({ "Lead_vox" }));
    EXPECT_EQ (manager().getEnabledTags(), juce::StringArray ({ "Lead_vox" }));

    click ("Lead_vox");
    EXPECT_TRUE (litButtons().isEmpty());
    EXPECT_TRUE (manager().isTrackVisible (*tracks[1])) << "with no tag enabled the filter hides nothing";
}

TEST_F (TrackTagComponentTest, RemoveTagAsksFirstAndTakesTheTagOffEveryTrack)
{
    // A menu answer of 0 is a menu dismissed without a choice, and 1 is its single item. The tag
    // goes in the last case alone, where the item is chosen and the question confirmed.
    struct Case { int menuAnswer; bool ok; bool removed; };
    const Case cases[] = { { 0, true, false }, { 1, false, false }, { 1, true, true } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.menuAnswer) + (c.ok ? " ok" : " cancel"));
        responder.menuAnswers.push_back (c.menuAnswer);
        responder.okCancelAnswers.push_back (c.ok);
        const auto boxesBefore = responder.boxes.size();
        click ("Bass", juce::ModifierKeys::rightButtonModifier);

        EXPECT_EQ (responder.menusShown.back(), juce::StringArray ({ "Remove tag" }));
        EXPECT_EQ (responder.boxes.size(), boxesBefore + (c.menuAnswer == 1 ? 1u : 0u));
        EXPECT_EQ (tracks[0]->tags.contains ("Bass"), ! c.removed);
        EXPECT_EQ (tracks[1]->tags.contains ("Bass"), ! c.removed);
        EXPECT_TRUE (litButtons().isEmpty()) << "a popup click chooses nothing";
        // With the menu dismissed no question is asked, so its answer stays queued. Left there,
        // the "true" of the first case would stand ahead of the "false" of the second.
        responder.okCancelAnswers.clear();
    }

    EXPECT_EQ (tracks[0]->tags, juce::StringArray ({ "Drums" }));
    EXPECT_TRUE (tracks[1]->tags.isEmpty());
    EXPECT_TRUE (responder.boxes.back().message.contains ("all tracks")) << responder.boxes.back().message;

    fixture->edit->getUndoManager().undo();
    EXPECT_TRUE (tracks[1]->tags.contains ("Bass"));
}

// The colours are ARGB: an alpha of 0xcc is 204 / 255, or 80 percent, for a lit button, and 0x99
// is 153 / 255, or 60 percent, for an unlit one.
TEST_F (TrackTagComponentTest, TheTextIsBlackOnBrightFillsAndWhiteOnDarkOnesMoreOpaqueWhileOn)
{
    struct Case { juce::Colour fill; bool on; juce::Colour text; };
    const Case cases[] =
    {
        { juce::Colours::white,        true,  juce::Colour (0xcc000000) },
        { juce::Colours::white,        false, juce::Colour (0x99000000) },
        { juce::Colour (0xff202020),   true,  juce::Colour (0xccffffff) },
        { juce::Colour (0xff202020),   false, juce::Colour (0x99ffffff) },
    };

    for (auto& c : cases)
        EXPECT_EQ (TagSelectorButton::getTextColour (c.fill, c.on), c.text) << describe (c.fill) << c.on;
}

//==============================================================================
namespace
{
    class LibraryTagComponentTest  : public LibraryTest
    {
    protected:
        void SetUp() override
        {
            LibraryTest::SetUp();
            // GoogleTest skips the test body after a fatal failure here. Both tests rely on
            // libraries without tags, since they compare the exact buttons or their number.
            ASSERT_TRUE (openLibrariesWithoutTags());
            source = std::make_unique<TagManager>();
        }

        void TearDown() override
        {
            source.reset();
            LibraryTest::TearDown();
        }

        void click (TagComponent<TagManager>& tags, const juce::String& tag, int modifiers)
        {
            for (auto* b : tags.content->buttons)
            {
                if (b->getName() == tag)
                {
                    ScopedModifiers held (modifiers);
                    tags.content->buttonClicked (b);
                    // Leaves at once, because the click may have rebuilt the list this loop is
                    // walking.
                    return;
                }
            }

            ADD_FAILURE() << "no button " << tag;
        }

        std::unique_ptr<TagManager> source;
    };
}

TEST_F (LibraryTagComponentTest, RemovingATagTakesItOffEveryItemOfEveryLibrary)
{
    auto loop = addItem (*manager().loopLibrary, ModelIds::LOOP, "Bass|Dark_pad");
    auto only = addItem (*manager().presetLibrary, ModelIds::PRESET, "Dark_pad");
    auto other = addItem (*manager().presetLibrary, ModelIds::PRESET, "bass");
    // The items were added straight to the libraries, so the flag is raised by hand to have the
    // tags collected again for the component built below.
    source->tagsDirty = true;

    TagComponent<TagManager> tags (*source);
    tags.setSize (300, 60);

    responder.menuAnswers.push_back (1);
    responder.okCancelAnswers.push_back (true);
    click (tags, "Dark_pad", juce::ModifierKeys::rightButtonModifier);

    EXPECT_EQ (loop[ModelIds::tags].toString(), juce::String ("Bass"));
    EXPECT_FALSE (only.hasProperty (ModelIds::tags)) << "its only tag went, and the property with it";
    EXPECT_EQ (other[ModelIds::tags].toString(), juce::String ("bass")) << "tags differ by case";
    EXPECT_TRUE (responder.boxes.back().message.contains ("all items in the library"));

    tags.sourceChanged();
    juce::StringArray shown;

    for (auto* b : tags.content->buttons)
        shown.add (b->getName());

    EXPECT_EQ (shown, juce::StringArray ({ "Bass", "bass" }));
}

TEST_F (LibraryTagComponentTest, WithoutRemovalAPopupClickTogglesAndPartialTagsShowAtHalfOpacity)
{
    addItem (*manager().loopLibrary, ModelIds::LOOP, "Bass|Keys");
    source->tagsDirty = true;
    // Set before the component is built, as the opacities are checked without a further refresh.
    // JUCE stores a component's alpha in eight bits, so 0.5 does not read back exactly and the
    // checks allow 0.01.
    source->getPartialTags = [] { return juce::StringArray ({ "Keys" }); };

    TagComponent<TagManager> tags (*source);
    tags.canRemoveTags = false;
    ASSERT_EQ (tags.content->buttons.size(), 2);
    EXPECT_NEAR (tags.content->buttons[0]->getAlpha(), 1.0f, 0.01f);
    EXPECT_NEAR (tags.content->buttons[1]->getAlpha(), 0.5f, 0.01f);

    click (tags, "Bass", juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (responder.menusShown.empty());
    EXPECT_EQ (source->selectedTags, juce::StringArray ({ "Bass" }));
    EXPECT_TRUE (tags.content->buttons[0]->getToggleState());

    // A stale button whose tag no library has any more only records the tag as touched.
    manager().loopLibrary->state.removeAllChildren (nullptr);
    source->tagsDirty = true;
    click (tags, "Keys", 0);
    // The earlier choice of "Bass" is dropped as well, since its item went with the others.
    EXPECT_EQ (source->selectedTags, juce::StringArray());
    EXPECT_TRUE (source->touchedTags.contains ("Keys"));
    EXPECT_FALSE (tags.content->buttons[1]->getToggleState());
}
