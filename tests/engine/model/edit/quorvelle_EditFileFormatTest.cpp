// Binary values in the edit file: written as "base64:" and standard Base64 under their
// own name, and read back as the same blocks.
#include "../support/quorvelle_TestSupport.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditFileFormat.h>

using namespace quorvelle_engine;

namespace
{
    struct BinaryCase
    {
        std::vector<unsigned char> bytes;
        const char* fileText;   // standard Base64, worked out by hand
    };

    // The lengths cover each way a Base64 group can end. Three bytes fill four characters, four
    // bytes leave one over and need "==", and two bytes need one "=". The bits of fb ff split into
    // 62, 63 and 60, giving "+/8=", so both non-alphanumeric characters of the standard alphabet
    // occur. An empty block still gets the prefix.
    const BinaryCase binaryCases[] =
    {
        { { 0x4d, 0x61, 0x6e }, "base64:TWFu" },
        { { 0x00, 0x01, 0x02, 0xff }, "base64:AAEC/w==" },
        { { 0xfb, 0xff }, "base64:+/8=" },
        { {}, "base64:" },
    };

    juce::MemoryBlock blockOf (const std::vector<unsigned char>& bytes)
    {
        return juce::MemoryBlock (bytes.data(), bytes.size());
    }

    class EditFileFormatTest  : public quorvelle_test::EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();
            SelectableUpdateTimer::createInstance();
        }

        // GoogleTest builds a new fixture for each test, so tests don't share this folder object.
        quorvelle_test::ScopedTempFolder temp;
    };
}

TEST_F (EditFileFormatTest, BinaryPropertiesAreWrittenAsBase64UnderTheirOwnName)
{
    for (auto& c : binaryCases)
    {
        SCOPED_TRACE (c.fileText);
        juce::ValueTree tree ("EDIT");
        juce::ValueTree child ("AUTOMAPXML");
        child.setProperty ("data", blockOf (c.bytes), nullptr);
        child.setProperty ("level", 0.5, nullptr);
        child.setProperty ("on", true, nullptr);
        tree.appendChild (child, nullptr);

        auto xml = createEditXml (tree);
        ASSERT_NE (xml, nullptr);
        auto* written = xml->getChildByName ("AUTOMAPXML");
        ASSERT_NE (written, nullptr);

        // Exactly three attributes means the block adds no second one beside its own, and index 0
        // shows that it keeps its place before the plain values.
        EXPECT_EQ (written->getNumAttributes(), 3);
        EXPECT_EQ (written->getAttributeName (0), "data");
        EXPECT_EQ (written->getStringAttribute ("data"), c.fileText);
        EXPECT_EQ (written->getStringAttribute ("level"), "0.5");
        EXPECT_EQ (written->getStringAttribute ("on"), "1");
    }
}

TEST_F (EditFileFormatTest, ABinaryValueSurvivesSavingAndLoadingTheEdit)
{
    // Parses the file without going through Edit, so it sees the text as stored. The fallback
    // matches no expected value, not even the bare prefix of the empty block.
    auto readBack = [] (const juce::File& f)
    {
        auto saved = juce::parseXML (f);
        auto* element = saved != nullptr ? saved->getChildByName ("AUTOMAPXML") : nullptr;
        return element != nullptr ? element->getStringAttribute ("data") : juce::String ("<missing>");
    };

    for (auto& c : binaryCases)
    {
        SCOPED_TRACE (c.fileText);
        const auto file = temp.folder.getChildFile ("Binary.quorvelleedit");
        // Each case starts again from a file without "data", so no value from the case before can
        // satisfy the checks. The AUTOMAPXML element has to be there, as setting a property needs
        // a valid child.
        ASSERT_TRUE (file.replaceWithText ("<EDIT><AUTOMAPXML/></EDIT>"));

        {
            Edit edit ({}, 0, nullptr, 1, file);
            edit.state.getChildWithName (ModelIds::AUTOMAPXML).setProperty ("data", blockOf (c.bytes), nullptr);
            ASSERT_TRUE (edit.save (false, false, true, false));
        }

        EXPECT_EQ (readBack (file), c.fileText);

        {
            // The loaded value is a block again, and a save writes it back the same way.
            Edit reloaded ({}, 0, nullptr, 1, file);
            // This reference points into the tree's own properties, so it is used up before
            // "other" is added below, which may move them.
            const auto& loaded = reloaded.state.getChildWithName (ModelIds::AUTOMAPXML).getProperty ("data");
            // A value left as text would give null here, so this also guards the dereference.
            ASSERT_NE (loaded.getBinaryData(), nullptr);
            EXPECT_TRUE (*loaded.getBinaryData() == blockOf (c.bytes));

            reloaded.state.getChildWithName (ModelIds::AUTOMAPXML).setProperty ("other", 1, nullptr);
            ASSERT_TRUE (reloaded.save (false, false, true, false));
        }

        EXPECT_EQ (readBack (file), c.fileText);

        auto saved = juce::parseXML (file);
        ASSERT_NE (saved, nullptr);

        // JUCE's own tree conversion puts this prefix on the attribute's name; in the edit file it
        // belongs to the value.
        for (int i = 0; i < saved->getChildByName ("AUTOMAPXML")->getNumAttributes(); ++i)
            EXPECT_FALSE (saved->getChildByName ("AUTOMAPXML")->getAttributeName (i).startsWith ("base64:"));
    }
}

TEST_F (EditFileFormatTest, TheTreeIsWrittenElementForElementInOrder)
{
    juce::ValueTree tree ("EDIT");
    // Set as "b" then "a", so sorted attributes would fail the comparison.
    tree.setProperty ("b", 2, nullptr);
    tree.setProperty ("a", "text", nullptr);
    juce::ValueTree first ("TRACK"), second ("FOLDERTRACK"), inner ("CLIP");
    second.appendChild (inner, nullptr);
    tree.appendChild (first, nullptr);
    tree.appendChild (second, nullptr);

    auto xml = createEditXml (tree);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               R"(<EDIT b="2" a="text"><TRACK/><FOLDERTRACK><CLIP/></FOLDERTRACK></EDIT>)");
    // An invalid tree gives null, not an empty element.
    EXPECT_EQ (createEditXml (juce::ValueTree()), nullptr);
}
