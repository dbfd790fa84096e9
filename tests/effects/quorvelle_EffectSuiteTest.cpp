// The suite's effects as the host's known plug-ins: each found by the identifier string
// of its own description, older entries of the format dropped, and edits that name an
// effect the older way still making it.

#include "plugins/quorvelle_ExternalPluginTestHelpers.h"
#include <quorvelle_effects/quorvelle_EffectSuite.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** Every effect of the suite and its plug-in code, four characters packed with the
        first in the most significant byte.
    */
    struct SuiteEffectCode
    {
        const char* name;
        juce::uint32 code;
    };

    const SuiteEffectCode suiteEffectCodes[] =
    {
        { "#QCrusher", 0x42437275 },        // "BCru"
        { "#QChorus", 0x43686F72 },         // "Chor"
        { "#QCompressor", 0x436F6D70 },     // "Comp"
        { "#QCrossover", 0x43737672 },      // "Csvr"
        { "#QEcho Workbench", 0x44446573 }, // "DDes"
        { "#QEqualiser", 0x45717372 },      // "Eqsr"
        { "#QFlanger", 0x466C616E },        // "Flan"
        { "#QSpaciator", 0x52657662 },      // "Revb"
        { "#QStereo Delay", 0x5344656C },   // "SDel"
        { "#QTape Delay", 0x5444656C },     // "TDel"
        { "#QDucker", 0x4475636B },         // "Duck"
        { "#QBus Compressor", 0x42734370 }, // "BsCp"
        { "#QGate/Expander", 0x47617465 },  // "Gate"
        { "#QLimiter", 0x4C696D74 },        // "Limt"
        { "#QMono Stereo", 0x4D6F5374 },    // "MoSt"
        { "#QStereo Mono", 0x53744D6F },    // "StMo"
    };

    class EffectSuiteTest  : public EditTest
    {
    protected:
        void SetUp() override
        {
            EditTest::SetUp();
            savedKnownList = filterManager().createKnownPluginListXml();
        }

        void TearDown() override
        {
            edits.clear();
            filterManager().loadKnownPluginList (*savedKnownList);
            EditTest::TearDown();
        }

        /** The known entries of the suite's format named so. */
        static juce::Array<juce::PluginDescription> knownEntriesNamed (const juce::String& name)
        {
            juce::Array<juce::PluginDescription> found;

            for (auto& d : filterManager().knownPluginList.getTypes())
                if (d.pluginFormatName == "QuorvelleInternal" && d.name == name)
                    found.add (d);

            return found;
        }

        std::unique_ptr<juce::XmlElement> savedKnownList;
        juce::OwnedArray<Edit> edits;
    };
}

TEST_F (EffectSuiteTest, EveryEffectIsKnownUnderItsOwnCodeAndFoundByItsIdentifierString)
{
    quorvelle::installEffectSuite (filterManager());
    juce::StringArray identifiers;

    for (auto& e : suiteEffectCodes)
    {
        const auto entries = knownEntriesNamed (e.name);
        ASSERT_EQ (entries.size(), 1) << e.name;
        const auto& d = entries.getReference (0);

        EXPECT_EQ ((juce::uint32) d.uniqueId, e.code) << e.name;
        EXPECT_EQ (d.fileOrIdentifier, e.name);

        const auto identifier = d.createIdentifierString();
        identifiers.addIfNotAlreadyThere (identifier);
        auto found = filterManager().knownPluginList.getTypeForIdentifierString (identifier);
        ASSERT_NE (found, nullptr) << e.name;
        EXPECT_EQ (found->fileOrIdentifier, e.name);
    }

    EXPECT_EQ (identifiers.size(), (int) std::size (suiteEffectCodes));
}

TEST_F (EffectSuiteTest, AnEntryStoredWithoutItsCodeIsDroppedAndEditsNamingItThatWayStillMakeTheEffect)
{
    quorvelle::installEffectSuite (filterManager());
    auto stored = knownEntriesNamed ("#QEqualiser").getFirst();
    stored.uniqueId = 0;

    // The list as an older version stored it: the effect without its code.
    filterManager().knownPluginList.addType (stored);
    ASSERT_EQ (knownEntriesNamed ("#QEqualiser").size(), 2);

    quorvelle::installEffectSuite (filterManager());
    const auto entries = knownEntriesNamed ("#QEqualiser");
    ASSERT_EQ (entries.size(), 1);
    EXPECT_EQ ((juce::uint32) entries.getReference (0).uniqueId, 0x45717372u);

    // A plug-in saved by that version carries the uid 0.
    auto state = VSTPlugin::create (stored);
    ASSERT_EQ (state[ModelIds::uid].toString(), "0");
    ScopedTempFolder temp;
    edits.add (createEditWithPlugin (writeSineFile (temp.folder.getChildFile ("sine.wav"), 0.1), state).release());
    pumpMessageLoop (50);

    auto* plugin = findExternalPlugin (*edits.getLast());
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (plugin->getAudioPluginInstance(), nullptr) << plugin->getLoadError();
    EXPECT_EQ (plugin->getAudioPluginInstance()->getName(), "#QEqualiser");
}
