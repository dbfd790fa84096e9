/*
 * Checks the singleton that knows the plug-in types: the registry of built-in ones, the list of
 * scanned external ones, and the formats it can host. Tests get it through the fixture's
 * manager(), which initialises it first. Those that alter the known list detach the manager as its
 * change listener, make their changes, then attach it again, since a heard change is written to
 * the stored properties. The last test goes through the whole hosting path with an installed LV2
 * plug-in, where there is one.
 */
#include "quorvelle_PluginTestFilters.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    class PluginManagerTest  : public EngineTest
    {
    protected:
        // Initialises the manager on each call, so a test can use the result without preparing
        // anything itself.
        FilterManager& manager()
        {
            auto* m = FilterManager::getInstance();
            EXPECT_NE (m, nullptr);
            m->initialise();
            return *m;
        }

        static juce::PluginDescription makeDescription (const juce::String& name, const juce::String& version,
                                                        const juce::String& file)
        {
            juce::PluginDescription d;
            d.name = name;
            d.version = version;
            d.pluginFormatName = "VST3";
            d.fileOrIdentifier = file;
            // The ids come from the path, so descriptions with different paths count as different
            // plug-ins and the list does not merge them.
            d.uniqueId = file.hashCode();
            d.deprecatedUid = d.uniqueId;
            return d;
        }
    };
}

//==============================================================================
TEST_F (PluginManagerTest, TheRegistryNamesEveryBuiltInTypeInItsOrder)
{
    // The comparison covers the order too, so a type added in the middle or moved has to be
    // changed here as well.
    EXPECT_EQ (FilterManager::getBuiltInTypeNames(),
               juce::StringArray ({ "volume", "vca", "level", "4bandEq", "reverb", "compressor", "chorus", "delay",
                                    "phaser", "pitchShifter", "lowpass", "sampler", "midiModifier", "midipatchbay",
                                    "patchbay", "auxsend", "auxreturn", "text", "freezePoint", "insert", "ReWire" }));
}

TEST_F (PluginManagerTest, LookupIsExactAndRegistrationHappensOnce)
{
    auto& m = manager();

    ASSERT_NE (m.findBuiltInType ("testGain"), nullptr);
    EXPECT_EQ (m.findBuiltInType ("testGain")->type, "testGain");

    // Neither case nor spaces are adjusted: "testGain " with a trailing space is as unknown as
    // "TestGain".
    for (auto* missing : { "TestGain", "testgain", "testGain ", "", "vst", "rack" })
        EXPECT_EQ (m.findBuiltInType (missing), nullptr) << missing;

    const int count = m.builtInTypes.size();
    m.registerBuiltInTypes();
    m.registerBuiltInTypes();
    // Registering a type again under a name that is already there must not add a second entry,
    // even when called directly.
    FilterManager::registerBuiltInType (*m.findBuiltInType ("testGain"));
    EXPECT_EQ (m.builtInTypes.size(), count);

    // The engine's own types come first, in their fixed order, before any other.
    const auto& names = FilterManager::getBuiltInTypeNames();
    // Starts below the first valid index, so a type at position 0 also passes the comparison.
    int lastTableIndex = -1;
    bool seenOther = false;

    for (auto* t : m.builtInTypes)
    {
        // Types outside the fixed table, such as testGain, give -1 here.
        const int index = names.indexOf (t->type);

        if (index < 0)
        {
            seenOther = true;
            continue;
        }

        EXPECT_FALSE (seenOther) << t->type;
        // Strictly rising, so a type that appears twice fails, while gaps are allowed for table
        // types that are not registered.
        EXPECT_GT (index, lastTableIndex) << t->type;
        lastTableIndex = index;
    }
}

TEST_F (PluginManagerTest, TheKnownListIsLoadedAndSavedWithItsBlacklist)
{
    auto& m = manager();
    // With the manager not listening, the changes made while loading are not written to the
    // properties.
    m.knownPluginList.removeChangeListener (&m);

    auto a = makeDescription ("Alpha", "1.0", "/plugins/Alpha.vst3");
    auto b = makeDescription ("Beta", "2.0", "/plugins/Beta.vst3");

    struct Case { const char* root; int expectedTypes, expectedBlacklisted; };
    // The root tag is matched without regard to case. A foreign root loads nothing but still
    // empties the list, hence the zeros in the last case.
    const Case cases[] = { { "KNOWNPLUGINS", 2, 1 }, { "knownplugins", 2, 1 }, { "OTHERLIST", 0, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.root);
        // This entry must be gone after loading, which shows that loading replaces the list and
        // does not add to it: the count is 2 and not 3.
        m.knownPluginList.addType (makeDescription ("Stale", "1", "/plugins/Stale.vst3"));

        juce::XmlElement stored (c.root);
        stored.addChildElement (a.createXml().release());
        stored.createNewChildElement ("BLACKLISTED")->setAttribute ("id", "/plugins/Crashy.vst3");
        stored.addChildElement (b.createXml().release());
        stored.createNewChildElement ("SOMETHINGELSE");   // does not load: skipped

        m.loadKnownPluginList (stored);
        EXPECT_EQ (m.knownPluginList.getNumTypes(), c.expectedTypes);
        EXPECT_EQ (m.knownPluginList.getBlacklistedFiles().size(), c.expectedBlacklisted);
    }

    juce::XmlElement stored ("KNOWNPLUGINS");
    stored.addChildElement (a.createXml().release());
    stored.addChildElement (b.createXml().release());
    stored.createNewChildElement ("BLACKLISTED")->setAttribute ("id", "/plugins/Crashy.vst3");
    m.loadKnownPluginList (stored);

    auto saved = m.createKnownPluginListXml();
    // Two plug-ins and one blacklisted file, with the plug-ins written first although the list
    // holds the two kinds separately.
    ASSERT_EQ (saved->getNumChildElements(), 3);
    EXPECT_TRUE (saved->getChildElement (0)->hasTagName ("PLUGIN"));
    EXPECT_TRUE (saved->getChildElement (1)->hasTagName ("PLUGIN"));
    EXPECT_EQ (saved->getChildElement (2)->getStringAttribute ("id"), "/plugins/Crashy.vst3");

    // A change of the list is written to the properties.
    m.knownPluginList.addChangeListener (&m);
    m.knownPluginList.addToBlacklist ("/plugins/Another.vst3");
    // Change messages arrive through the message loop, so the property is not there right after
    // the call and the loop has to run until it is.
    ASSERT_TRUE (pumpUntil ([] { auto x = GlobalFunctions::getXmlProperty ("knownPluginList64");
                                 return x != nullptr && x->toString().contains ("Another.vst3"); }));
    auto property = GlobalFunctions::getXmlProperty ("knownPluginList64");
    // Two plug-ins and two blacklisted files, Crashy from the loaded list and Another added just
    // now.
    EXPECT_EQ (property->getNumChildElements(), 4);
    // Types and blacklist are cleared separately; clearing the types leaves the blacklisted files
    // in place.
    m.knownPluginList.clear();
    m.knownPluginList.clearBlacklistedFiles();
}

TEST_F (PluginManagerTest, ScanningThreadsAreLimitedToTheProcessors)
{
    const int cpus = juce::SystemStats::getNumCpus();

    struct Case { int setting, expected; };
    // Settings below 1 still give one thread, and larger ones are capped: 64 on a machine with 8
    // processors gives 8. The expected values are worked out from the processor count, so the test
    // holds on other machines.
    const Case cases[] = { { 0, 1 }, { -3, 1 }, { 1, 1 }, { 64, std::min (64, cpus) }, { 2, std::min (2, cpus) } };

    for (const auto& c : cases)
    {
        UserSettings::getInstance().setValue ("numThreadsForPluginScanning", c.setting);
        EXPECT_EQ (FilterManager::getNumThreadsForScanning(), c.expected) << c.setting;
    }
}

TEST_F (PluginManagerTest, MelodyneQualifiesFromMajorVersionTwo)
{
    struct Case { const char* version; int major; };
    // A leading capital V and surrounding spaces are skipped, and the number before the first dot
    // is read whole, so " 12.3 " gives 12. A small v is not skipped and gives 0, as does text
    // without a number.
    const Case cases[] = { { "V2.1.2", 2 }, { "2.0", 2 }, { "1.9", 1 }, { "v3.0", 0 }, { "", 0 }, { " 12.3 ", 12 }, { "x", 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (FilterManager::getMajorVersionNumber (c.version), c.major) << c.version;

    auto& m = manager();
    m.knownPluginList.removeChangeListener (&m);
    m.knownPluginList.clear();
    // The first entry meets both conditions. The second fails on its major version 1, and the
    // third has a high enough version but the wrong name.
    m.knownPluginList.addType (makeDescription ("Melodyne", "V2.1.2", "/p/m1.vst3"));
    m.knownPluginList.addType (makeDescription ("melodyne editor", "1.9", "/p/m2.vst3"));
    m.knownPluginList.addType (makeDescription ("Other", "5.0", "/p/o.vst3"));

    auto found = m.getMelodyneDescriptions();
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0].fileOrIdentifier, "/p/m1.vst3");

    m.knownPluginList.clear();
    m.knownPluginList.addChangeListener (&m);
}

TEST_F (PluginManagerTest, ExternalFormatsAreVST3AndLV2)
{
    auto& m = manager();
    juce::StringArray names;

    // Gathers the names of the registered formats; the checks below leave their order open.
    for (auto* f : m.pluginFormatManager.getFormats())
        names.add (f->getName());

    EXPECT_TRUE (names.contains ("VST3"));
    EXPECT_TRUE (names.contains ("LV2"));
    EXPECT_FALSE (names.contains ("VST"));
}

TEST_F (PluginManagerTest, AnInstalledLV2PluginLoadsThroughTheHost)
{
    auto& m = manager();
    juce::AudioPluginFormat* lv2 = nullptr;

    for (auto* f : m.pluginFormatManager.getFormats())
        if (f->getName() == "LV2")
            lv2 = f;

    ASSERT_NE (lv2, nullptr);
    // Searches the default folders recursively and leaves out plug-ins that need asynchronous
    // creation, because the instance below is created synchronously.
    const auto found = lv2->searchPathsForPlugins (lv2->getDefaultLocationsToSearch(), true, false);

    // What is installed depends on the machine, so an empty search skips the test instead of
    // failing it.
    if (found.isEmpty())
        GTEST_SKIP() << "no LV2 plug-ins are installed";

    juce::OwnedArray<juce::PluginDescription> descriptions;

    for (auto& id : found)
    {
        lv2->findAllTypesForFile (descriptions, id);

        // A file may yield no description, so the search goes on until one does; a single plug-in
        // is enough for this test.
        if (! descriptions.isEmpty())
            break;
    }

    ASSERT_FALSE (descriptions.isEmpty());

    juce::String error;
    auto instance = m.pluginFormatManager.createPluginInstance (*descriptions[0], 44100.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    instance->prepareToPlay (44100.0, 512);
    // processBlock reads its input from and writes its output to the same buffer, so it needs the
    // larger of the two channel counts: 1 in and 6 out needs 6. Two is the minimum.
    juce::AudioBuffer<float> buffer (std::max (2, std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels())), 512);
    // A new AudioBuffer has undefined contents, so it is cleared to give the plug-in silence.
    buffer.clear();
    juce::MidiBuffer midi;
    // The output is not examined; the test shows that loading, preparing, one block and releasing
    // run through in that order.
    instance->processBlock (buffer, midi);
    instance->releaseResources();
}
