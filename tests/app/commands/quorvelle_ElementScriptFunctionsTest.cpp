// The script functions that take and answer element objects, run as scripts on the
// application's current edit: names, mute and solo, clips of tracks, automation shown.

#include "quorvelle_ScriptTestSupport.h"

#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_FolderTrack.h>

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
            pumpMessagesFor (20);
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
    pumpMessagesFor (20);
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
    pumpMessagesFor (20);
    ASSERT_FALSE (responder.bubbles.empty());
    EXPECT_EQ (responder.bubbles.back().text, "0");   // no elements, not muted, no name
    EXPECT_EQ (first->getName(), "First");
    EXPECT_FALSE (first->isMuted (false));
}

TEST_F (ElementScriptFunctionsTest, FunctionsWhoseLibraryIsNotBuiltSaySoAndTheScriptGoesOn)
{
    for (auto* call : { "Quorvelle.getPresetFromLibrary ('Master Mix Preset');",
                        "Quorvelle.insertPlugin (Quorvelle.getEditElements ('track')[0], 'Reverb', 0, '');",
                        "Quorvelle.saveObjectsAsPreset ([]);" })
    {
        responder.bubbles.clear();
        EXPECT_EQ (getMacros().runScript (juce::String (call) + " Quorvelle.showMessage ('after');",
                                          juce::ApplicationCommandTarget::InvocationInfo (0)), "") << call;
        pumpMessagesFor (20);
        ASSERT_EQ (responder.bubbles.size(), 2u) << call;
        EXPECT_TRUE (responder.bubbles[0].text.startsWith ("This is not available yet")) << call;
        EXPECT_EQ (responder.bubbles[1].text, "after");
    }
}
