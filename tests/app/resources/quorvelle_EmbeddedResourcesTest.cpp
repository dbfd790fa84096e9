// The resources compiled into the program (BinaryData::getNamedResource): the
// interface fonts from Debian's font packages, the colour schemes and the application's
// own artwork, all in one table.

#include "quorvelle_AppTestSupport.h"

#include <BinaryData.h>
#include <ui/ColourScheme.h>

namespace
{
    // Copies the resource into a block. An unknown name gives an empty block, so callers check the
    // size before they use the data.
    juce::MemoryBlock getResource (const char* name)
    {
        int size = -1;
        auto* data = BinaryData::getNamedResource (name, size);

        if (data == nullptr)
            return {};

        return { data, (size_t) size };
    }
}

// Walks the table by its own name list, so a newly embedded file is covered without a change here,
// then tries names that are not in it.
TEST (EmbeddedResourcesTest, EveryListedNameGivesItsDataAndUnknownNamesGiveNothing)
{
    ASSERT_GT (BinaryData::namedResourceListSize, 0);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* name = BinaryData::namedResourceList[i];
        // Starting from 0 means a lookup that returned data but left the size alone would fail the
        // check below.
        int size = 0;
        EXPECT_NE (BinaryData::getNamedResource (name, size), nullptr) << name;
        EXPECT_GT (size, 0) << name;
        EXPECT_NE (BinaryData::getNamedResourceOriginalFilename (name), nullptr) << name;
    }

    // Near misses of a real name: without its suffix, in lower case, and with a space at the end.
    // The lookup has to match exactly.
    for (auto* unknown : { "", "QuorvelleMark", "quorvellemark_svg", "QuorvelleMark_svg ", "NoSuchThing_png" })
    {
        // A value that is not 0, so the check shows that a failed lookup resets the size.
        int size = 1234;
        EXPECT_EQ (BinaryData::getNamedResource (unknown, size), nullptr) << unknown;
        EXPECT_EQ (size, 0) << unknown;
    }
}

// Compares original file names, because resource names lose their punctuation:
// "OpenSans-Regular.ttf" is listed as "OpenSansRegular_ttf".
TEST (EmbeddedResourcesTest, EveryFileIsEmbeddedOnce)
{
    juce::StringArray files;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        files.add (BinaryData::getNamedResourceOriginalFilename (BinaryData::namedResourceList[i]));

    for (auto* expected : { "OpenSans-Regular.ttf", "OpenSans-Bold.ttf", "OpenSans-Semibold.ttf", "DejaVuSansMono.ttf",
                            "DejaVuSansMono-Bold.ttf", "FontAwesome.otf", "Default.qvlscheme", "LightScheme.qvlscheme",
                            "QuorvelleMark.svg", "AlternativeMAC.quorvellekeys", "LiveMAC.quorvellekeys",
                            "SteinbergMAC.quorvellekeys", "DefaultActions.xml", "DefaultKeyMappings.xml" })
    {
        int count = 0;

        for (auto& f : files)
            count += f == expected ? 1 : 0;

        // A count of 0 is a missing file and 2 a file embedded twice. Files in the table that are
        // not named above do not fail the test.
        EXPECT_EQ (count, 1) << expected;
    }
}

// Reads the scheme files on a path of its own and compares the outcome with getColourSchemes, so a
// scheme that is missing, added, reordered or read wrongly shows up.
TEST (EmbeddedResourcesTest, TheOfferedColourSchemesAreTheSchemeFilesOfTheTable)
{
    // Each embedded scheme file, read here as plain XML: its name and its first colour.
    struct Embedded { juce::String name; juce::uint32 background; };
    std::vector<Embedded> embedded;

    // The order matters: the loop at the end compares the two lists index by index, with the
    // default scheme first.
    for (auto* name : { "Default_qvlscheme", "LightScheme_qvlscheme" })
    {
        int size = 0;
        auto* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr) << name;

        auto xml = juce::parseXML (juce::String::fromUTF8 (data, size));
        ASSERT_NE (xml, nullptr) << name;
        auto* first = xml->getChildByName ("COLOUR");
        ASSERT_NE (first, nullptr) << name;
        ASSERT_EQ (first->getStringAttribute ("name"), "background") << name;
        // An opaque colour such as ff102030 is 4279246896, beyond a signed 32-bit integer, so it
        // is read as 64 bits and then narrowed.
        embedded.push_back ({ xml->getStringAttribute ("name"),
                              (juce::uint32) first->getStringAttribute ("value").getHexValue64() });
    }

    // Fixed names here keep the comparison below from passing on two lists that are wrong in the
    // same way, for example with empty names.
    ASSERT_EQ (embedded[0].name, "Default");
    ASSERT_EQ (embedded[1].name, "Light Scheme");

    const auto schemes = getColourSchemes();
    // Stops the test on a different count, so that the index in the loop stays inside both lists.
    ASSERT_EQ ((size_t) schemes.size(), embedded.size());

    for (size_t i = 0; i < embedded.size(); ++i)
    {
        EXPECT_EQ (schemes[(int) i].name, embedded[i].name);
        EXPECT_EQ (schemes[(int) i].colours[ColourSchemeColours::getEntryIndex ("background")].getARGB(), embedded[i].background)
            << embedded[i].name;
    }
}

// Needs the font packages installed at the paths in the table: each embedded font is compared with
// the installed file and then loaded from memory. A package update that changes a font fails this
// test until the embedded copy matches again.
TEST (EmbeddedResourcesTest, TheFontsAreThoseOfTheInstalledPackagesAndLoadAsTypefaces)
{
    // Families and styles as fontconfig (fc-scan) reports them for the package files.
    struct Font { const char* resource; const char* packageFile; const char* family; const char* style; };

    const Font fonts[] = {
        { "OpenSansRegular_ttf",    "/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf",        "Open Sans",          "Regular" },
        { "OpenSansBold_ttf",       "/usr/share/fonts/truetype/open-sans/OpenSans-Bold.ttf",           "Open Sans",          "Bold" },
        { "OpenSansSemibold_ttf",   "/usr/share/fonts/truetype/open-sans/OpenSans-Semibold.ttf",       "Open Sans",          "Semibold" },
        { "DejaVuSansMono_ttf",     "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",             "DejaVu Sans Mono",   "Book" },
        { "DejaVuSansMonoBold_ttf", "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",        "DejaVu Sans Mono",   "Bold" },
        { "FontAwesome_otf",        "/usr/share/fonts/opentype/font-awesome/FontAwesome.otf",          "FontAwesome",        "Regular" },
    };

    for (auto& f : fonts)
    {
        SCOPED_TRACE (f.resource);
        const auto data = getResource (f.resource);
        ASSERT_GT (data.getSize(), 0u);

        juce::MemoryBlock onDisk;
        ASSERT_TRUE (juce::File (f.packageFile).loadFileAsData (onDisk));
        // Compares length and contents, so a single differing byte fails.
        EXPECT_TRUE (data == onDisk);

        auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getName(), f.family);
        EXPECT_EQ (typeface->getStyle(), f.style);

        // A glyph that every one of them has (the icon font's "music" sign, U+F001).
        const juce::juce_wchar probe = juce::String (f.family) == "FontAwesome" ? (juce::juce_wchar) 0xf001 : 'Q';
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (juce::String::charToString (probe), glyphs, offsets);
        // One character has to give exactly one glyph; the assertion also guards the glyphs[0]
        // below.
        ASSERT_EQ (glyphs.size(), 1);

        juce::Path glyph;
        EXPECT_TRUE (typeface->getOutlineForGlyph (glyphs[0], glyph));
        // An outline call can succeed and still give an empty path, as it would for a blank glyph,
        // so the path is checked as well.
        EXPECT_FALSE (glyph.isEmpty());
    }
}

// Renders the mark and samples single pixels, which shows that the SVG is not just parsed but
// drawn with the right shapes and colours in the right places.
TEST (EmbeddedResourcesTest, TheApplicationMarkDrawsItsRingAndBars)
{
    const auto data = getResource ("QuorvelleMark_svg");
    ASSERT_GT (data.getSize(), 0u);

    auto mark = juce::Drawable::createFromImageData (data.getData(), data.getSize());
    ASSERT_NE (mark, nullptr);

    // The drawing's own 256-unit grid, drawn at one pixel per unit.
    juce::Image image (juce::Image::ARGB, 256, 256, true);
    {
        // The Graphics object lives only in this block, so its drawing is complete before pixels
        // are read.
        juce::Graphics g (image);
        mark->draw (g, 1.0f);
    }

    const juce::Colour ring (0xff21d9d9), bar (0xff41d980), peak (0xffff4c4c);

    struct Probe { int x, y; juce::Colour expected; const char* what; };
    // The points lie well inside their shapes, where edge smoothing cannot alter the colour. (128,
    // 54) is 74 above the centre at (128, 128), 10 units from either edge of the ring; (128, 180)
    // is 52 below the centre, inside the inner radius of 64.
    const Probe probes[] = {
        { 128, 54,  ring, "the top of the ring (radius 74 between 64 and 84)" },
        { 54,  128, ring, "the left of the ring" },
        { 220, 220, ring, "the tail" },
        { 100, 150, bar,  "the first bar" },
        { 128, 100, bar,  "the tall bar" },
        { 156, 150, peak, "the red bar" },
        { 128, 180, juce::Colours::transparentBlack, "inside the ring, below the bars" },
        { 10,  10,  juce::Colours::transparentBlack, "outside the ring" },
    };

    for (auto& p : probes)
    {
        const auto pixel = image.getPixelAt (p.x, p.y);

        // Only alpha is compared here, as the colour channels of a fully transparent pixel carry
        // no meaning.
        if (p.expected.isTransparent())
            EXPECT_EQ (pixel.getAlpha(), 0) << p.what;
        else
            EXPECT_EQ (pixel.getARGB(), p.expected.getARGB()) << p.what;
    }
}

//==============================================================================
namespace
{
    /** A command target that owns the commands the key-mapping presets change, each
        with its default keys.
    */
    struct PresetCommands  : public juce::ApplicationCommandTarget
    {
        // The keys are descriptions in the form that KeyPress::createFromDescription reads, such
        // as "shift + command + Z".
        struct Command { juce::CommandID id; const char* name; std::vector<const char*> keys; };

        // Hashes the lower-case name, so the capitals in a name do not affect its id. The ids have
        // to equal those in the preset rows, because mappings are matched by id and not by name.
        static juce::CommandID idFor (const char* name)   { return juce::String (name).toLowerCase().hashCode(); }

        // This is the starting point the presets are applied to. A key that a preset is expected
        // to take away has to be a default here, or the check for an unassigned key would pass
        // without proving anything.
        std::vector<Command> commands {
            { idFor ("Flip between edit/project screens"), "Flip between edit/project screens", { "escape" } },
            { idFor ("Go to project screen"), "Go to project screen", { "F1" } },
            { idFor ("Record"), "Record", { "R" } },
            { idFor ("Turn snapping on/off"), "Turn snapping on/off", { "Q" } },
            { idFor ("Turn scrolling on/off"), "Turn scrolling on/off", { "shift + S" } },
            { idFor ("Select the item above the current selection"), "Select the item above the current selection", { "option + cursor up" } },
            { idFor ("Select the item below the current selection"), "Select the item below the current selection", { "option + cursor down" } },
            { idFor ("Select the item to the left of the current selection"), "Select the item to the left of the current selection", { "option + cursor left" } },
            { idFor ("Select the item to the right of the current selection"), "Select the item to the right of the current selection", { "option + cursor right" } },
            { idFor ("Zoom in"), "Zoom in", { "cursor up" } },
            { idFor ("Zoom out"), "Zoom out", { "cursor down" } },
            { idFor ("Expand or contract the current track height"), "Expand or contract the current track height", { "Z" } },
            { idFor ("Deselect all"), "Deselect all", { "command + D" } },
            { idFor ("Redo"), "Redo", { "shift + command + Z" } },
            { idFor ("Split selected clips at cursor"), "Split selected clips at cursor", { "/" } },
            { (juce::CommandID) 0x7329f065, "MIDI selection tool", { "S" } },
            { (juce::CommandID) 0xbeba5eb2, "MIDI pencil tool", { "D" } },
            { (juce::CommandID) 0xeddec093, "MIDI eraser tool", { "E" } },
            { (juce::CommandID) 0x172f41eb, "MIDI line tool", { "ctrl + L" } },
        };

        juce::ApplicationCommandTarget* getNextCommandTarget() override   { return nullptr; }

        void getAllCommands (juce::Array<juce::CommandID>& ids) override
        {
            for (auto& c : commands)
                ids.add (c.id);
        }

        // Called by the command manager on registration; the key presses added here become the
        // defaults that a preset is laid over. An id outside the table leaves the info untouched.
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            for (auto& c : commands)
                if (c.id == id)
                {
                    info.setInfo (c.name, c.name, "Test", 0);

                    for (auto* k : c.keys)
                        info.defaultKeypresses.add (juce::KeyPress::createFromDescription (k));
                }
        }

        // The tests look up mappings and never invoke a command.
        bool perform (const InvocationInfo&) override   { return false; }

        // Gives the name of the command a key triggers, or an empty string when it triggers none.
        // An id that is not in the table gives "another command", so such a mapping cannot pass
        // for an unassigned key.
        juce::String nameForKey (juce::ApplicationCommandManager& manager, const char* key) const
        {
            const auto id = manager.getKeyMappings()->findCommandForKeyPress (juce::KeyPress::createFromDescription (key));

            for (auto& c : commands)
                if (c.id == id)
                    return c.name;

            return id == 0 ? "" : "another command";
        }
    };
}

// Checks the form of the preset files, row by row, without applying them; the test after this one
// checks their effect.
TEST (EmbeddedResourcesTest, TheKeyMappingPresetsAreDifferencesFromTheDefaultsInTheKeyMappingFormat)
{
    struct Preset { const char* resource; bool hasBasedOnDefaults; bool rowsHaveDescriptions; };
    const Preset presets[] = {
        { "AlternativeMAC_quorvellekeys", true,  true },
        { "LiveMAC_quorvellekeys",        false, false },
        { "SteinbergMAC_quorvellekeys",   false, false },
    };

    for (auto& p : presets)
    {
        SCOPED_TRACE (p.resource);
        const auto data = getResource (p.resource);
        ASSERT_GT (data.getSize(), 0u);

        const auto text = data.toString();
        EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
        // With each CR LF pair removed, a line feed that remains had no carriage return before it:
        // "a\r\nb\n" leaves "ab\n" and fails.
        EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')) << "a line ends without a carriage return";

        const auto xml = juce::parseXML (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("KEYMAPPINGS"));
        EXPECT_EQ (xml->hasAttribute ("basedOnDefaults"), p.hasBasedOnDefaults);
        // A missing attribute counts as true, so the two presets without it pass, while one that
        // said false would fail.
        EXPECT_TRUE (xml->getBoolAttribute ("basedOnDefaults", true));
        ASSERT_GT (xml->getNumChildElements(), 0);

        for (auto* row : xml->getChildIterator())
        {
            EXPECT_TRUE (row->hasTagName ("MAPPING") || row->hasTagName ("UNMAPPING")) << row->getTagName();
            const auto id = row->getStringAttribute ("commandId");
            // Ids are bare lower-case hexadecimal: "7329f065" passes, "0x7329f065" and "7329F065"
            // do not.
            EXPECT_TRUE (id.isNotEmpty() && id.containsOnly ("0123456789abcdef")) << id;
            EXPECT_TRUE (juce::KeyPress::createFromDescription (row->getStringAttribute ("key")).isValid())
                << row->getStringAttribute ("key");
            EXPECT_EQ (row->hasAttribute ("description"), p.rowsHaveDescriptions);
        }
    }
}

// Applies each preset to the default keys and asks which command a key then triggers. Both sides
// of a move are checked: under LiveMAC, F9 gives "Record" and R, its default, gives nothing.
TEST (EmbeddedResourcesTest, EachKeyMappingPresetMovesTheKeysItNamesAndTakesAwayTheDefaultsItReplaces)
{
    // An empty command means that the key must trigger nothing.
    struct Expectation { const char* key; const char* command; };
    struct Preset { const char* resource; std::vector<Expectation> keys; };

    // Some rows check defaults that must survive: S keeps the selection tool under AlternativeMAC
    // but loses it under SteinbergMAC, where escape in turn keeps its default.
    const Preset presets[] = {
        { "AlternativeMAC_quorvellekeys", {
            { "F3", "Flip between edit/project screens" },
            { "escape", "Deselect all" },
            { "command + D", "" },
            { "cursor down", "Zoom in" },
            { "cursor up", "Zoom out" },
            { "command + Y", "Redo" },
            { "shift + command + Z", "" },
            { "option + command + 1", "MIDI selection tool" },
            { "option + command + 4", "MIDI line tool" },
            { "S", "MIDI selection tool" } } },
        { "LiveMAC_quorvellekeys", {
            { "F9", "Record" },
            { "R", "" },
            { "command + F", "Turn scrolling on/off" },
            { "cursor up", "Select the item above the current selection" },
            { "cursor right", "Select the item to the right of the current selection" },
            { "option + cursor left", "" },
            { "shift + +", "Zoom in" },
            { "-", "Zoom out" },
            { "command + E", "Split selected clips at cursor" },
            { "/", "" } } },
        { "SteinbergMAC_quorvellekeys", {
            { "ctrl + P", "Go to project screen" },
            { "F1", "" },
            { "J", "Turn snapping on/off" },
            { "H", "Zoom in" },
            { "G", "Zoom out" },
            { "option + X", "Split selected clips at cursor" },
            { "return", "Expand or contract the current track height" },
            { "1", "MIDI selection tool" },
            { "8", "MIDI pencil tool" },
            { "5", "MIDI eraser tool" },
            { "S", "" },
            { "escape", "Flip between edit/project screens" } } },
    };

    for (auto& p : presets)
    {
        SCOPED_TRACE (p.resource);
        // A new manager for each preset, so that no mapping carries over from the one before.
        juce::ApplicationCommandManager manager;
        PresetCommands target;
        // Registration comes before the restore, because the defaults that the preset builds on
        // are those of the registered commands.
        manager.registerAllCommandsForTarget (&target);

        const auto xml = juce::parseXML (getResource (p.resource).toString());
        ASSERT_NE (xml, nullptr);
        // Resets to the defaults first, as the presets are based on them, then applies the rows.
        // AlternativeMAC thus turns escape from "Flip between edit/project screens" into "Deselect
        // all", and command + D ends up with no command.
        ASSERT_TRUE (manager.getKeyMappings()->restoreFromXml (*xml));

        for (auto& e : p.keys)
            EXPECT_EQ (target.nameForKey (manager, e.key), juce::String (e.command)) << e.key;
    }
}
