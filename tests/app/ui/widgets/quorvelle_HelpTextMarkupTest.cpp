// Platform sections, action placeholders and style tags of help texts.

#include "../../quorvelle_AppTestSupport.h"

#include <ui/widgets/HelpTextMarkup.h>

namespace
{
    /** A command manager with one command, "Turn looping on/off", and the given keys. */
    struct Commands  : public juce::ApplicationCommandTarget
    {
        // Registering comes before the keys, because the key mappings attach a key to a command
        // that the manager already knows. An empty list leaves the command registered without a
        // key.
        explicit Commands (std::initializer_list<juce::KeyPress> keys)
        {
            manager.registerAllCommandsForTarget (this);

            for (auto& k : keys)
                manager.getKeyMappings()->addKeyPress (loopCommand, k);
        }

        juce::ApplicationCommandTarget* getNextCommandTarget() override     { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override    { ids.add (loopCommand); }
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override
        {
            // The short name is what a placeholder is looked up by, so it has to match the text
            // between the "%%" pairs in the tests.
            info.setInfo ("Turn looping on/off", "Switches loop playback", "Transport", 0);
        }
        bool perform (const InvocationInfo&) override                        { return true; }

        static constexpr juce::CommandID loopCommand = 0x1234;
        juce::ApplicationCommandManager manager;
    };
}

TEST (HelpTextMarkupTest, ThePlaceholderBecomesTheActionsKeyInBrackets)
{
    Commands letter { juce::KeyPress ('l') }, functionKey { juce::KeyPress (juce::KeyPress::F5Key) }, none {};
    const juce::String text ("Press %%Turn looping on/off%% now");

    // A single-character key is quoted and upper-cased after "Shortcut: ", while a key with a name
    // of its own, such as F5, stands bare in the brackets.
    EXPECT_EQ (insertCommandShortcut (text, &letter.manager), "Press [Shortcut: 'L'] now");
    EXPECT_EQ (insertCommandShortcut (text, &functionKey.manager), "Press [F5] now");
    // Without a key, without a manager or with an unknown name the placeholder goes completely,
    // brackets included. The spaces on both sides of it stay, hence the two in a row.
    EXPECT_EQ (insertCommandShortcut (text, &none.manager), "Press  now");
    EXPECT_EQ (insertCommandShortcut (text, nullptr), "Press  now");
    EXPECT_EQ (insertCommandShortcut ("Press %%Unknown action%% now", &letter.manager), "Press  now");
}

TEST (HelpTextMarkupTest, OnlyTheFirstPlaceholderIsReplacedAndAnUnclosedOneStays)
{
    Commands letter { juce::KeyPress ('l') };

    EXPECT_EQ (insertCommandShortcut ("%%Turn looping on/off%% and %%Turn looping on/off%%", &letter.manager),
               "[Shortcut: 'L'] and %%Turn looping on/off%%");
    // One "%%" with no second one to close it is ordinary text.
    EXPECT_EQ (insertCommandShortcut ("50%% of it", &letter.manager), "50%% of it");
}

TEST (HelpTextMarkupTest, TwoKeysAreJoinedWithACommaUpperCased)
{
    // The keys are expected in the order they are added here.
    Commands two { juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0),
                   juce::KeyPress ('z', juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier, 0) };

    // Built from the framework's own key descriptions, as the order in which they name the
    // modifiers isn't fixed by this test; the check for either order below makes sure the
    // descriptions hold what is meant.
    const auto expected = "[" + juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0).getTextDescription().toUpperCase()
                            + ", " + juce::KeyPress ('z', juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier, 0)
                                         .getTextDescription().toUpperCase() + "]";

    EXPECT_EQ (getShortcutTextForCommand (&two.manager, Commands::loopCommand), expected);
    EXPECT_TRUE (expected.contains ("CTRL + Z, SHIFT + CTRL + Z") || expected.contains ("CTRL + Z, CTRL + SHIFT + Z")) << expected;
    // No command has the ID 0, and the result is then an empty string, not an empty pair of
    // brackets.
    EXPECT_EQ (getShortcutTextForCommand (&two.manager, 0), "");
}

TEST (HelpTextMarkupTest, EachPlatformKeepsItsOwnSections)
{
    // One help text and what each platform should make of it. On the mac an upper-case "CTRL"
    // turns into "COMMAND" inside a section as well as outside: "<mac>CTRL</mac>-click" gives
    // "COMMAND-click". Spaces around a dropped section are kept, so "b <pc>p</pc> c" leaves two of
    // them.
    struct Case { const char* text; const char* mac; const char* pc; };

    const Case cases[] =
    {
        { "<pc>Right</pc><mac>CTRL</mac>-click",   "COMMAND-click",     "Right-click" },
        { "<pc>CTRL</pc><mac>COMMAND</mac>+C",     "COMMAND+C",         "CTRL+C" },
        { "Hold CTRL to copy",                     "Hold COMMAND to copy", "Hold CTRL to copy" },
        { "plain text",                            "plain text",        "plain text" },
        { "a <mac>m</mac> b <pc>p</pc> c",         "a m b  c",          "a  b p c" },
        // A section without an end tag: the text before the tag survives.
        { "Before <pc>unended",                    "Before ",           "Before unended" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (convertHelpTextForPlatform (c.text, HelpPlatform::mac), c.mac) << c.text;
        EXPECT_EQ (convertHelpTextForPlatform (c.text, HelpPlatform::pc), c.pc) << c.text;
    }

    // With the platform left out, the pc form is expected here.
    EXPECT_EQ (convertHelpTextForPlatform ("<pc>Right</pc><mac>Ctrl</mac>-click"), "Right-click");
}

TEST (HelpTextMarkupTest, ThePlaceholderAfterASectionIsExpandedToo)
{
    Commands letter { juce::KeyPress ('l') };

    // The manager is handed on to the placeholder step, so one call both picks the section and
    // fills in the key.
    EXPECT_EQ (convertHelpTextForPlatform ("<pc>PC</pc><mac>Mac</mac> %%Turn looping on/off%%", HelpPlatform::pc, &letter.manager),
               "PC [Shortcut: 'L']");
}

namespace
{
    // One attribute of an attributed string: the stretch of text it covers and the font traits the
    // tags can change.
    struct Run { juce::String text; bool bold, italic; float height; };

    // Runs the markup through appendHelpMarkup and cuts the resulting text at the attribute
    // ranges. Text outside a size tag should keep the 14.0 of the default font, and the colour
    // check inside the loop applies to each test that calls this.
    std::vector<Run> runsOf (const juce::String& markup, juce::Font font = juce::Font (14.0f))
    {
        juce::AttributedString s;
        appendHelpMarkup (s, markup, font, juce::Colours::red);

        std::vector<Run> runs;

        for (int i = 0; i < s.getNumAttributes(); ++i)
        {
            const auto& a = s.getAttribute (i);
            // The end of a range is exclusive, as is the end that substring() takes, so
            // neighbouring runs share no character.
            runs.push_back ({ s.getText().substring (a.range.getStart(), a.range.getEnd()),
                              a.font.isBold(), a.font.isItalic(), a.font.getHeight() });
            EXPECT_EQ (a.colour, juce::Colours::red);
        }

        return runs;
    }
}

TEST (HelpTextMarkupTest, StyleTagsSplitTheTextIntoRuns)
{
    auto runs = runsOf ("<b>Title</b> body");
    ASSERT_EQ (runs.size(), 2u);
    // The tags themselves leave no trace in the text; the space after "</b>" belongs to the plain
    // run.
    EXPECT_EQ (runs[0].text, "Title");
    EXPECT_TRUE (runs[0].bold);
    EXPECT_EQ (runs[1].text, " body");
    EXPECT_FALSE (runs[1].bold);

    runs = runsOf ("a <i>b</i>");
    ASSERT_EQ (runs.size(), 2u);
    EXPECT_TRUE (runs[1].italic);

    // The underline tag is taken out without changing the font, so the text stays a single run of
    // the base height.
    runs = runsOf ("<u>x</u>");
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_EQ (runs[0].text, "x");
    EXPECT_FALSE (runs[0].bold);
    EXPECT_FLOAT_EQ (runs[0].height, 14.0f);
}

TEST (HelpTextMarkupTest, SizeTagsSetTheHeightWithinLimits)
{
    auto runs = runsOf ("<size 20>big");
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_EQ (runs[0].text, "big");
    EXPECT_FLOAT_EQ (runs[0].height, 20.0f);

    // An equals sign may stand in place of the space before the number.
    runs = runsOf ("<size=8>small");
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_FLOAT_EQ (runs[0].height, 8.0f);

    // A height of zero is raised to 0.1, the smallest that a juce::Font accepts.
    runs = runsOf ("<size 0>tiny");
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_NEAR (runs[0].height, 0.1f, 1.0e-6f);
}

TEST (HelpTextMarkupTest, AnOpenAngleWithoutACloseIsKeptAsTextOnce)
{
    // "<b>" is a complete tag and starts a bold run. The later "<" finds no ">" after it, so "< d"
    // stays as text, in the style then in force, and isn't appended a second time.
    auto runs = runsOf ("a <b>c < d");
    ASSERT_EQ (runs.size(), 2u);
    EXPECT_EQ (runs[0].text, "a ");
    EXPECT_EQ (runs[1].text, "c < d");
    EXPECT_TRUE (runs[1].bold);

    // Everything up to the next ">" is one tag, even across an earlier "<"; the plain
    // stretches on either side of it merge into one run.
    runs = runsOf ("x < y <b>z");
    // The one tag here is "< y <b>", which names no style. "x " and "z" therefore have the same
    // font and colour and are joined as "x z", and the "<b>" inside it doesn't turn bold on.
    ASSERT_EQ (runs.size(), 1u);
    EXPECT_EQ (runs[0].text, "x z");
    EXPECT_FALSE (runs[0].bold);
}
