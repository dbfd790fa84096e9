// The script functions that take and answer element objects, run as scripts on the
// application's current edit: names, mute and solo, clips of tracks, automation shown,
// presets taken from the preset library and plug-ins saved into it.

#include "quorvelle_ScriptTestSupport.h"

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <projects/PresetDetailsDialog.h>
#include <projects/PresetLibrary.h>
#include <ui/plugins/PluginChooser.h>
#include <quorvelle_effects/quorvelle_EffectSuite.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class ElementScriptFunctionsTest  : public ScriptAppTest
    {
    protected:
        void SetUp() override
        {
            ScriptAppTest::SetUp();
            edit = openEdit();

            while (edit->getTracksOfType<AudioTrack>().size() < 2)
                edit->insertNewAudioTrack ({}, nullptr);

            first = edit->getTracksOfType<AudioTrack>()[0];
            second = edit->getTracksOfType<AudioTrack>()[1];
            first->setName ("First");
            second->setName ("Second");
            clip = insertNewClip (*second, { 1.0, 2.0 }, TrackItem::Type::midi, nullptr);
            ASSERT_NE (clip, nullptr);
            clip->setName ("Clip");
        }

        /** Runs the lines after "var t = tracks, c = clips" and returns the value of "result". */
        juce::var run (const juce::String& lines)
        {
            const auto script = "var t = Quorvelle.getEditElements ('track');\n"
                                "var c = Quorvelle.getEditElements ('clip');\n"
                                "var a = []; for (var i = 0; i < t.length; ++i) if (Quorvelle.getName (t[i]) == 'First') a.push (t[i]);\n"
                                "var b = []; for (var i = 0; i < t.length; ++i) if (Quorvelle.getName (t[i]) == 'Second') b.push (t[i]);\n"
                                "var first = a[0], second = b[0];\n" + lines + "\nQuorvelle.showMessage ('' + result);";
            responder.bubbles.clear();
            error = getMacros().runScript (script, juce::ApplicationCommandTarget::InvocationInfo (0));
            quorvelle_test::pumpMessageLoop (20);
            return responder.bubbles.empty() ? juce::var() : juce::var (responder.bubbles.back().text);
        }

        Edit* edit = nullptr;
        AudioTrack* first = nullptr;
        AudioTrack* second = nullptr;
        Clip* clip = nullptr;
        juce::String error;
    };
}

TEST_F (ElementScriptFunctionsTest, QuestionsAboutElementsTakeTheFirstThatIsATrackOrClip)
{
    second->setMute (true);

    struct Case { const char* lines; const char* expected; };
    const Case cases[] = {
        { "var result = Quorvelle.getName (c[0]);",                      "Clip" },
        { "var result = Quorvelle.getName ([c[0], first]);",             "Clip" },
        { "var result = Quorvelle.getName ([]);",                         "" },
        { "var result = Quorvelle.isMute ([first, second]);",             "0" },   // only the first counts
        { "var result = Quorvelle.isMute (second);",                      "1" },
        { "var result = Quorvelle.isSolo (c[0]);",                        "0" },   // clips are not looked at
        { "var result = Quorvelle.getClipsFromTracks (second).length;",  "1" },   // an array even for one clip
        { "var result = typeof Quorvelle.getClipsFromTracks (first);",    "void" },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (run (c.lines).toString(), c.expected) << c.lines;
        EXPECT_EQ (error, "") << c.lines;
    }
}

TEST_F (ElementScriptFunctionsTest, ChangesReachTheTracksAndClipsTheObjectsStandFor)
{
    run ("Quorvelle.setMute ([first, c[0]], true); Quorvelle.setSolo ([first, c[0]], true); var result = 0;");
    EXPECT_TRUE (first->isMuted (false));
    EXPECT_TRUE (clip->isMuted());
    EXPECT_TRUE (first->isSolo (false));
    EXPECT_EQ (error, "");

    // No automated parameter on the track: it says so.
    run ("Quorvelle.changeActiveAutomationParameter (first, 1); var result = 0;");
    EXPECT_EQ (error, "");
    quorvelle_test::pumpMessageLoop (20);
    bool told = false;

    for (auto& b : responder.bubbles)
        told = told || b.text == "No active automation parameters on this track";

    EXPECT_TRUE (told);

    run ("Quorvelle.setName ([first, second], 'Same'); var result = 0;");
    EXPECT_EQ (first->getName(), "Same");
    EXPECT_EQ (second->getName(), "Same");

    // A number in place of an object changes nothing.
    getMacros().runScript ("Quorvelle.setName (42, 'Other');", juce::ApplicationCommandTarget::InvocationInfo (0));
    EXPECT_EQ (first->getName(), "Same");
}

TEST_F (ElementScriptFunctionsTest, WithoutACurrentEditNothingIsAnsweredOrChanged)
{
    (*app)->currentEdit = nullptr;

    EXPECT_EQ (getMacros().runScript ("var t = Quorvelle.getEditElements ('track');\n"
                                      "Quorvelle.setName (t, 'X'); Quorvelle.setMute (t, true);\n"
                                      "Quorvelle.showMessage ('' + t + Quorvelle.isMute (t) + Quorvelle.getName (t));",
                                      juce::ApplicationCommandTarget::InvocationInfo (0)), "");
    quorvelle_test::pumpMessageLoop (20);
    ASSERT_FALSE (responder.bubbles.empty());
    EXPECT_EQ (responder.bubbles.back().text, "0");   // no elements, not muted, no name
    EXPECT_EQ (first->getName(), "First");
    EXPECT_FALSE (first->isMuted (false));
}

namespace
{
    /** The known plug-in list holds, from its last entry to its first, a made-up "Reverb"
        (VST3), the scanned test gain plug-in, and a made-up entry of the test gain's name
        whose file does not exist. The first track holds one volume plug-in.
    */
    class InsertPluginScriptTest  : public ElementScriptFunctionsTest
    {
    protected:
        void SetUp() override
        {
            ElementScriptFunctionsTest::SetUp();
            manager().knownPluginList.clear();

            auto bundle = juce::File (juce::String (QUORVELLE_TEST_GAIN_VST3_MODULE))
                              .getParentDirectory().getParentDirectory().getParentDirectory();
            juce::OwnedArray<juce::PluginDescription> found;

            for (auto* f : manager().pluginFormatManager.getFormats())
                if (f->getName() == "VST3")
                    f->findAllTypesForFile (found, bundle.getFullPathName());

            ASSERT_FALSE (found.isEmpty());
            gain = *found.getFirst();

            // Each new entry goes to the front of the list.
            manager().knownPluginList.addType (madeUp ("Reverb", 1));
            manager().knownPluginList.addType (gain);
            manager().knownPluginList.addType (madeUp (gain.name, 2));
            ASSERT_EQ (manager().knownPluginList.getTypes().getLast().name, "Reverb");

            first->getFilterList()->removeAllFilters();
            juce::ValueTree volume (ModelIds::FILTER);
            volume.setProperty (ModelIds::type, "volume", nullptr);
            ASSERT_NE (first->getFilterList()->insertFilter (volume, 0), nullptr);
            secondCount = second->getFilterList()->size();
        }

        void TearDown() override
        {
            manager().knownPluginList.clear();
            ElementScriptFunctionsTest::TearDown();
        }

        static quorvelle_engine::FilterManager& manager()
        {
            auto* m = quorvelle_engine::FilterManager::getInstance();
            m->initialise();
            return *m;
        }

        /** A VST3 entry whose file does not exist, so no plug-in can be made from it. */
        static juce::PluginDescription madeUp (const juce::String& name, int id)
        {
            juce::PluginDescription d;
            d.name = name;
            d.pluginFormatName = "VST3";
            d.fileOrIdentifier = "/nonexistent/" + name + ".vst3";
            d.uniqueId = id;
            return d;
        }

        juce::StringArray typesOn (Track& track)
        {
            juce::StringArray types;

            for (auto* f : track.getFilterList()->getFilters())
                types.add (f->state[ModelIds::type].toString());

            return types;
        }

        juce::PluginDescription gain;
        int secondCount = 0;
    };
}

TEST_F (InsertPluginScriptTest, APluginNamedByAScriptIsMadeAndPutIntoTheTrackAtTheIndex)
{
    struct Case
    {
        juce::String call;                  // the arguments of insertPlugin
        const char* result;                 // the new plug-in's "type", or "undefined"
        const char* bubble;                 // null: no message
        juce::StringArray firstTypes;       // the first track's plug-ins afterwards
    };

    const auto gainName = gain.name;
    const Case cases[] =
    {
        // A built-in type by its display name, made from its type name; it wins over the
        // known "Reverb".
        { "first, 'Reverb', 0",               "reverb",    nullptr, { "reverb", "volume" } },
        { "first, 'Reverb', 7",               "reverb",    nullptr, { "volume", "reverb" } },   // past the end: appended
        { "first, 'Reverb', -1",              "reverb",    nullptr, { "volume", "reverb" } },
        { "[first, second], 'Reverb', 0",     "reverb",    nullptr, { "reverb", "volume" } },   // the first track only
        // Formats match whatever their case; of two known entries of one name the one
        // listed last wins, here the real plug-in.
        { "first, '" + gainName + "', 1, 'vst3'", "vst",   nullptr, { "volume", "vst" } },
        { "first, '" + gainName + "', 0",     "vst",       nullptr, { "vst", "volume" } },
        // The known "Reverb" asked for by its format: its file is missing, so it comes in
        // as the engine keeps every plug-in it cannot load, and the user is told.
        { "first, 'Reverb', 0, 'VST3'",       "vst",       "The plugin \"Reverb\" could not be loaded", { "vst", "volume" } },
        // Names match exactly, so nothing is found and the empty description makes nothing.
        { "first, 'reverb', 0",               "undefined", "Unable to create plugin: reverb", { "volume" } },
        { "first",                            "undefined", "Unable to create plugin: ", { "volume" } },
        // No track: nothing is said.
        { "42, 'Reverb', 0",                  "undefined", nullptr, { "volume" } },
        { "",                                 "undefined", nullptr, { "volume" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.call.toStdString());

        while (first->getFilterList()->size() > 1)
            for (auto* f : first->getFilterList()->getFilters())
                if (f->state[ModelIds::type].toString() != "volume")
                    { f->removeFilter(); break; }

        const auto result = run ("var p = Quorvelle.insertPlugin (" + c.call + ");\n"
                                 "var result = p === undefined ? 'undefined' : p.getProperty ('type');").toString();
        EXPECT_EQ (error, "");
        EXPECT_EQ (result, c.result);
        EXPECT_EQ (typesOn (*first).joinIntoString (" "), c.firstTypes.joinIntoString (" "));
        EXPECT_EQ (second->getFilterList()->size(), secondCount);

        juce::StringArray bubbles;

        for (auto& b : responder.bubbles)
            bubbles.add (b.text);

        bubbles.removeString (result);   // the result the script shows

        if (c.bubble != nullptr)
            EXPECT_TRUE (bubbles.size() == 1 && bubbles[0].startsWith (c.bubble)) << bubbles.joinIntoString (" | ");
        else
            EXPECT_TRUE (bubbles.isEmpty()) << bubbles.joinIntoString (" | ");
    }

    // The object handed back is the plug-in in the track.
    edit->getUndoManager().beginNewTransaction();
    const auto id = run ("var p = Quorvelle.insertPlugin (first, 'Reverb', 0); var result = p.getProperty ('id');").toString();
    auto* reverb = first->getFilterList()->getFilters().getFirst();
    ASSERT_NE (reverb, nullptr);
    EXPECT_EQ (reverb->state[ModelIds::type].toString(), "reverb");
    EXPECT_EQ (id, reverb->state[ModelIds::id].toString());
    EXPECT_TRUE (id.isNotEmpty());

    // One undo takes the insertion back.
    edit->getUndoManager().undo();
    EXPECT_EQ (typesOn (*first).joinIntoString (" "), "volume");
}

TEST_F (InsertPluginScriptTest, EveryBuiltInTypeAndSuiteEffectIsInsertedByTheNameTheSelectorShows)
{
    quorvelle::installEffectSuite (manager());

    // The selector's tiles for a track: the chooser's type tree, racks apart.
    auto root = createPluginTypeTree (*edit, ChooserMode::trackPlugins);
    juce::Array<const FilterType*> types;

    std::function<void (juce::TreeViewItem&)> collect = [&] (juce::TreeViewItem& item)
    {
        for (int i = 0; i < item.getNumSubItems(); ++i)
        {
            auto* sub = item.getSubItem (i);

            if (auto* type = dynamic_cast<const FilterType*> (sub))
            {
                if (type->typeName != "rack" && (! type->isExternalPlugin || type->description.pluginFormatName == "QuorvelleInternal"))
                    types.add (type);
            }
            else
            {
                collect (*sub);
            }
        }
    };

    collect (*root);
    int numSuiteEffects = 0;

    for (auto* type : types)
    {
        const auto& name = type->description.name;
        SCOPED_TRACE (name.toStdString());
        first->getFilterList()->removeAllFilters();

        const auto result = run ("var p = Quorvelle.insertPlugin (first, '" + name + "', 0);\n"
                                 "var result = p === undefined ? 'undefined' : p.getProperty ('type');").toString();
        EXPECT_EQ (error, "");
        auto* made = first->getFilterList()->getFilters().getFirst();
        ASSERT_NE (made, nullptr) << result;

        if (type->isExternalPlugin)
        {
            ++numSuiteEffects;
            EXPECT_EQ (result, "vst");
            EXPECT_EQ (made->state[ModelIds::filename].toString(), type->description.fileOrIdentifier);
        }
        else
        {
            EXPECT_EQ (result, type->typeName);
        }

        EXPECT_EQ (made->getPluginType(), result);

        for (auto& b : responder.getBubbleTexts())
            EXPECT_FALSE (b.startsWith ("Unable to create plugin")) << b;
    }

    EXPECT_EQ (numSuiteEffects, 16);
}

namespace
{
    /** With the preset library loaded: a volume preset, two presets of one name, a track
        preset; and two plug-ins (volume 0.25, reverb) and a rack on the first track.
    */
    class PresetScriptFunctionsTest  : public ElementScriptFunctionsTest
    {
    protected:
        void SetUp() override
        {
            ElementScriptFunctionsTest::SetUp();
            ASSERT_TRUE (quorvelle_test::pumpUntil ([this] { return library->state.isValid(); }, 10000));

            library->addPreset (makePreset ("Quiet", { plugin ("volume", 0.125) }));
            library->addPreset (makePreset ("Same", { plugin ("reverb", 0.5) }));
            library->addPreset (makePreset ("Same", { plugin ("volume", 0.5) }));

            juce::ValueTree track (ModelIds::TRACK);
            track.appendChild (plugin ("volume", 0.75), nullptr);
            track.appendChild (plugin ("reverb", 0.0), nullptr);
            library->addPreset (makePreset ("Whole Track", { track }));
            presetsBefore = library->state.getNumChildren();

            first->getFilterList()->removeAllFilters();

            ASSERT_NE (first->getFilterList()->insertFilter (plugin ("volume", 0.25), 0), nullptr);
            ASSERT_NE (first->getFilterList()->insertFilter (plugin ("reverb", 0.0), 1), nullptr);
            auto rack = getRackList (*edit)->addNewRackType();
            rack->rackName = "Strip Rack";
            ASSERT_NE (second->getFilterList()->insertFilter (RackFilter::create (*rack), 0), nullptr);
        }

        static juce::ValueTree plugin (const char* type, double volume)
        {
            juce::ValueTree f (ModelIds::FILTER);
            f.setProperty (ModelIds::type, type, nullptr);
            f.setProperty ("testLevel", volume, nullptr);
            return f;
        }

        static juce::ValueTree makePreset (const char* name, std::initializer_list<juce::ValueTree> content)
        {
            juce::ValueTree p (ModelIds::PRESET);
            p.setProperty (ModelIds::name, name, nullptr);

            for (auto& c : content)
                p.appendChild (c, nullptr);

            return p;
        }

        /** Answers the next preset details dialog: names the preset and presses OK (1) or
            Cancel (2); records the name the dialog proposed.
        */
        void answerDetails (int button, const char* name = "Saved")
        {
            responder.dialogAnswers.push_back ([this, button, name] (juce::Component& c)
            {
                auto& d = dynamic_cast<PresetDetailsDialog&> (c);
                proposedNames.add (d.nameEditor.getText());
                d.nameEditor.setText (name);
                return button;
            });
        }

        juce::StringArray bubbleTexts() const   { return responder.getBubbleTexts(); }

        // Script lines that pick the plug-ins by type: vol, rev (first track) and rack.
        static juce::String pickPlugins()
        {
            return "var ps = Quorvelle.getEditElements ('plugin'); var vol, rev, rack;\n"
                   "for (var i = 0; i < ps.length; ++i) {\n"
                   "  var ty = ps[i].getProperty ('type');\n"
                   "  if (ty == 'volume' && ps[i].getProperty ('testLevel') == 0.25) vol = ps[i];\n"
                   "  if (ty == 'reverb' && ps[i].getProperty ('testLevel') == 0.0) rev = ps[i];\n"
                   "  if (ty == 'rack') rack = ps[i]; }\n";
        }

        juce::SharedResourcePointer<PresetLibrary> library;
        int presetsBefore = 0;
        juce::StringArray proposedNames;
    };

    /** The types and levels of a track's plug-ins from the start, as "type level" texts. */
    juce::StringArray describePlugins (Track& track, int count)
    {
        juce::StringArray texts;

        for (int i = 0; i < count && i < track.getFilterList()->size(); ++i)
        {
            auto state = track.getFilterList()->getFilters()[i]->state;
            texts.add (state[ModelIds::type].toString() + " " + state["testLevel"].toString());
        }

        return texts;
    }
}

TEST_F (PresetScriptFunctionsTest, APresetFromTheLibraryIsACopyOfItsPluginThatScriptsCanInsert)
{
    struct Case { const char* lines; const char* result; const char* bubble; juce::StringArray firstPlugins; };
    const Case cases[] =
    {
        // Its plug-in goes to the front of the track's chain, the chain's own stay behind it.
        { "Quorvelle.insertPluginPreset (first, Quorvelle.getPresetFromLibrary ('Quiet')); var result = 'done';",
          "done", nullptr, { "volume 0.125", "volume 0.25", "reverb 0.0" } },
        // The first of two presets of one name.
        { "var result = Quorvelle.getPresetFromLibrary ('Same').state ? 'ok' : 'none';"
          "Quorvelle.insertPluginPreset (first, Quorvelle.getPresetFromLibrary ('Same'));",
          "ok", nullptr, { "reverb 0.5", "volume 0.25", "reverb 0.0" } },
        // A track preset gives the first plug-in of its track.
        { "Quorvelle.insertPluginPreset (first, Quorvelle.getPresetFromLibrary ('Whole Track')); var result = 'done';",
          "done", nullptr, { "volume 0.75", "volume 0.25", "reverb 0.0" } },
        // Names are compared exactly: no preset, an element object on nothing.
        { "var p = Quorvelle.getPresetFromLibrary ('quiet'); Quorvelle.insertPluginPreset (first, p);"
          "var result = typeof p + ' ' + typeof p.getProperty ('name');",
          "object void", "Unable to find preset: quiet", { "volume 0.25", "reverb 0.0" } },
        // Two calls give two copies: what a script writes into one reaches neither the
        // other nor the library.
        { "var a = Quorvelle.getPresetFromLibrary ('Quiet'), b = Quorvelle.getPresetFromLibrary ('Quiet');"
          "a.setProperty ('mark', 'x'); var result = '' + a.getProperty ('mark') + ' ' + typeof b.getProperty ('mark');",
          "x void", nullptr, { "volume 0.25", "reverb 0.0" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.lines);

        // Back to the two plug-ins of the fixture.
        while (first->getFilterList()->size() > 2)
            first->getFilterList()->getFilters().getFirst()->removeFilter();

        EXPECT_EQ (run (c.lines).toString(), c.result);
        EXPECT_EQ (error, "");
        const auto bubbles = bubbleTexts();

        if (c.bubble != nullptr)
            EXPECT_TRUE (bubbles.contains (c.bubble)) << bubbles.joinIntoString (" | ");
        else
            EXPECT_EQ (bubbles.size(), 1) << bubbles.joinIntoString (" | ");   // the result only

        EXPECT_EQ (describePlugins (*first, 3).joinIntoString (", "), c.firstPlugins.joinIntoString (", "));
        EXPECT_EQ (library->state.getNumChildren(), presetsBefore);
    }

    for (auto preset : library->state)
        EXPECT_FALSE (preset.hasProperty ("mark"));

    // Without an edit it still answers.
    (*app)->currentEdit = nullptr;
    EXPECT_EQ (run ("var result = Quorvelle.getPresetFromLibrary ('Quiet').state ? 'found' : 'none';").toString(), "found");
}

TEST_F (PresetScriptFunctionsTest, SavingPluginsAsAPresetAddsWhatTheUserNamesAndSaysSo)
{
    struct Case
    {
        const char* call;
        std::vector<int> answers;               // the details dialogs' buttons, in order
        const char* bubble;
        juce::StringArray proposed;             // the names the dialogs proposed
        juce::StringArray savedContent;         // the types of the new preset's plug-ins; none: nothing saved
    };

    const Case cases[] =
    {
        { "Quorvelle.saveObjectsAsPreset ([rev, vol]);", { 1 }, "New preset added",
          { "Plugins: " }, { "volume", "reverb" } },                                          // in chain order
        { "Quorvelle.saveObjectsAsPreset ([vol, vol]);", { 1 }, "New preset added",
          { "Volume & Pan Plugin: " }, { "volume" } },                                     // once each
        { "Quorvelle.saveObjectsAsPreset ([vol]);",      { 2 }, "No items to save", { "Volume & Pan Plugin: " }, {} },
        { "Quorvelle.saveObjectsAsPreset (vol);",        {},    "No items to save", {}, {} },   // not in an array
        { "Quorvelle.saveObjectsAsPreset ('vol');",      {},    "No items to save", {}, {} },
        { "Quorvelle.saveObjectsAsPreset ([first, 3]);", {},    "No items to save", {}, {} },   // no plug-ins
        { "Quorvelle.saveObjectsAsPreset ([rack]);",     { 1 }, "New preset added", { "Strip Rack" }, { "RACKFILTER" } },
        // The rack refused as a rack preset is offered as a plug-in preset.
        { "Quorvelle.saveObjectsAsPreset ([rack]);",     { 2, 1 }, "New preset added",
          { "Strip Rack", "Strip Rack: " }, { "rack" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.call);
        proposedNames.clear();
        responder.dialogAnswers.clear();

        for (auto a : c.answers)
            answerDetails (a);

        const int before = library->state.getNumChildren();
        run (pickPlugins() + c.call + "\nvar result = 0;");
        EXPECT_EQ (error, "");
        EXPECT_TRUE (responder.dialogAnswers.empty()) << "fewer dialogs than expected";
        EXPECT_EQ (proposedNames.joinIntoString ("|"), c.proposed.joinIntoString ("|"));
        EXPECT_TRUE (bubbleTexts().contains (c.bubble)) << bubbleTexts().joinIntoString (" | ");

        if (c.savedContent.isEmpty())
        {
            EXPECT_EQ (library->state.getNumChildren(), before);
            continue;
        }

        ASSERT_EQ (library->state.getNumChildren(), before + 1);
        const auto saved = library->state.getChild (before);
        EXPECT_EQ (saved[ModelIds::name].toString(), "Saved");
        juce::StringArray content;

        for (auto child : saved)
            content.add (child.hasType (ModelIds::FILTER) ? child[ModelIds::type].toString() : child.getType().toString());

        EXPECT_EQ (content.joinIntoString (", "), c.savedContent.joinIntoString (", "));
    }

    // Without an edit nothing is saved and nothing said.
    (*app)->currentEdit = nullptr;
    responder.bubbles.clear();
    getMacros().runScript ("Quorvelle.saveObjectsAsPreset ('x');", juce::ApplicationCommandTarget::InvocationInfo (0));
    quorvelle_test::pumpMessageLoop (20);
    EXPECT_TRUE (responder.bubbles.empty());
}
