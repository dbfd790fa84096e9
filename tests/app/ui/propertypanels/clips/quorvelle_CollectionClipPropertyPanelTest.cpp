// The collection clip panel against real group clips: its rows by member kind, the
// values of the first member, and the writes that move, scale, re-level, re-speed,
// ungroup, merge and delete every member, with undo.

#include "quorvelle_MidiPanelTestSupport.h"

#include <ui/propertypanels/clips/CollectionClipPropertyPanel.h>

#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/clips/quorvelle_CollectionClip.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Groups real wave and MIDI clips, then reads and writes the group's property panel by row
    // name and checks what happened to the member clips themselves. Tests make clips with wave or
    // addClip, hand them to group, wrap the result in a selection and go through get, set or
    // panelOf. Since group wipes the undo history, a later undo takes back only what the test
    // wrote afterwards. The fixture's array holds a reference to each group until TearDown.
    class CollectionClipPanelTest  : public MidiPanelTest
    {
    protected:
        // The groups were built on the fixture's track and may still be selected, so they are
        // deselected first, released second, and only then does the base class tear down.
        void TearDown() override
        {
            manager->deselectAll();
            groups.clear();
            MidiPanelTest::TearDown();
        }

        /** A group clip of the clips, which share a new group id. */
        CollectionClip* group (std::initializer_list<Clip*> members)
        {
            // One fresh id goes to the group and to each member. A member is tied in two ways, by
            // its groupId and by addClip, and both are needed to mirror a real group.
            const auto id = edit->createNewItemID();
            auto* cc = groups.add (new CollectionClip (*track, id));

            for (auto* m : members)
            {
                m->groupId = id;
                cc->addClip (m);
            }

            // Creating the clips and setting their groupId must not be undoable here, or an undo
            // in a test could take the clips away instead of just the panel's write.
            undo().clearUndoHistory();
            return cc;
        }

        // Gives null if no clip was added or if it is not an audio clip.
        AudioClipBase* wave (double start, double length)
        {
            return dynamic_cast<AudioClipBase*> (addClipOfType ("wave", start, length));
        }



        // Keeps the groups alive while the tests hold plain pointers to them.
        juce::ReferenceCountedArray<CollectionClip> groups;
    };
}

//==============================================================================
TEST_F (CollectionClipPanelTest, RowsFollowTheKindOfTheMembers)
{
    auto* w1 = wave (10.0, 2.0);
    auto* w2 = wave (12.0, 2.0);
    auto* m1 = addClip (20.0, 2.0);
    auto* m2 = addClip (22.0, 2.0);
    auto* m3 = addClip (30.0, 2.0);
    auto* w3 = wave (32.0, 2.0);
    ASSERT_TRUE (w1 != nullptr && w2 != nullptr && m1 != nullptr && w3 != nullptr);

    struct Case { Clip* a; Clip* b; std::vector<const char*> present, absent; int muteColumn; };
    // The third pair mixes a MIDI and a wave clip: one member of the other kind is enough to hide
    // both the audio rows and the MIDI rows. Mute also sits in a different column for each mix,
    // 19, 15 or 8.
    const Case cases[] = {
        { w1, w2, { "Gain", "Pan", "Speed", "Ungroup", "copyWithinMarks" }, { "Channel", "Velocity", "Split Clips" }, 19 },
        { m1, m2, { "Channel", "Velocity", "Merge MIDI Clips" }, { "Gain", "Pan", "Speed" }, 15 },
        { m3, w3, {}, { "Gain", "Channel", "Velocity", "Merge MIDI Clips" }, 8 },
    };

    for (auto& c : cases)
    {
        auto* cc = group ({ c.a, c.b });
        const auto s = selectionOf ({ cc });
        auto& panel = panelOf (s);
        ASSERT_NE (dynamic_cast<CollectionClipSelectableClass*> (&panel), nullptr);
        const auto set = panel.createPropertySet (s);
        const auto ids = rowIds (set);

        for (auto* id : c.present)
            EXPECT_TRUE (ids.contains (id)) << id;

        for (auto* id : c.absent)
            EXPECT_FALSE (ids.contains (id)) << id;

        // Has to stop the test on null, because the next line dereferences the row.
        ASSERT_NE (rowOf (set, "Mute"), nullptr);
        EXPECT_EQ (rowOf (set, "Mute")->gridX, c.muteColumn);
        EXPECT_EQ (rowOf (set, "copyWithinMarks")->gridY, 1);
    }

    // The groups hold two clips and one, so the text expected below does not give the total of
    // three members.
    auto* second = group ({ w3 });
    EXPECT_EQ (panelOf (selectionOf ({ groups.getFirst().get() })).getDescriptionOfSelectedGroup (selectionOf ({ groups.getFirst().get(), second })),
               "Group (2 clips)");

    // With an ordinary clip beside it, only the shared clip rows show.
    const auto mixed = panelOf (selectionOf ({ groups.getFirst().get() })).createPropertySet (selectionOf ({ groups.getFirst().get(), m3 }));
    EXPECT_FALSE (rowIds (mixed).contains ("Ungroup"));
}

TEST_F (CollectionClipPanelTest, StartEndAndLengthMoveAndScaleTheMembers)
{
    // The members lie end to end, so the group runs from 10 to 20 s and is 10 s long.
    auto* a = wave (10.0, 5.0);
    auto* b = wave (15.0, 5.0);
    auto* cc = group ({ a, b });
    const auto s = selectionOf ({ cc });
    EXPECT_DOUBLE_EQ ((double) get (s, "Start"), 10.0);

    struct Case { const char* id; double value; double aStart, aLength, bStart, bLength; };
    // Start 20 shifts both by +10. Start -5 asks for a shift of -15: a would land at -5 and is
    // held at 0, while b lands at 0 by itself, so the gap between them is lost. Length 20 doubles
    // the group, so lengths and distances from its start double. End 22 does not scale: each
    // member keeps its start and grows by the 2 s that the end moved, 5 to 7.
    const Case cases[] = { { "Start", 20.0, 20.0, 5.0, 25.0, 5.0 },
                           { "Start", -5.0, 0.0, 5.0, 0.0, 5.0 },
                           { "Length", 20.0, 10.0, 10.0, 20.0, 10.0 },
                           { "End", 22.0, 10.0, 7.0, 15.0, 7.0 } };

    for (auto& c : cases)
    {
        // Gives each case its own undo step. The expected values all start from members at 10 and
        // 15 s, so the undo below has to restore those before the next case.
        newTransaction();
        set (s, c.id, c.value);
        EXPECT_NEAR (a->getStartTime(), c.aStart, 1.0e-6) << c.id << " " << c.value;
        EXPECT_NEAR (a->getLength(), c.aLength, 1.0e-6) << c.id << " " << c.value;
        EXPECT_NEAR (b->getStartTime(), c.bStart, 1.0e-6) << c.id << " " << c.value;
        EXPECT_NEAR (b->getLength(), c.bLength, 1.0e-6) << c.id << " " << c.value;
        undo().undo();
        EXPECT_NEAR (a->getStartTime(), 10.0, 1.0e-6);
        EXPECT_NEAR (b->getStartTime(), 15.0, 1.0e-6);
        EXPECT_NEAR (b->getLength(), 5.0, 1.0e-6);
    }

    // Without a view state (a panel outside an edit window) nothing is written.
    auto request = writeRequest (s, "Start", 30.0, edit.get());
    // The request is built separately from set so that its view state can be cleared before the
    // panel receives it.
    request.editViewState = nullptr;
    panelOf (s).setProperty (request);
    EXPECT_NEAR (a->getStartTime(), 10.0, 1.0e-6);
}

TEST_F (CollectionClipPanelTest, GainAndPanKeepTheMembersOffsets)
{
    auto* a = wave (10.0, 2.0);
    auto* b = wave (12.0, 2.0);
    // The gains are 6 dB apart and the pans 0.4 apart, the offsets that the writes below should
    // keep.
    a->gain = -6.0f;
    b->gain = 0.0f;
    a->pan = -0.2f;
    b->pan = 0.2f;
    auto* cc = group ({ a, b });
    manager->select (cc, false);
    const auto s = selectionOf ({ cc });
    // The row shows the first member's gain, not an average of -6 and 0.
    EXPECT_EQ (NumericValueText (get (s, "Gain").toString()).number, -6.0);

    // One gesture: each value replaces the one before, so a single undo restores.
    newTransaction();
    set (s, "Gain", 3.0);
    EXPECT_FLOAT_EQ (a->getGainDb(), 3.0f);
    EXPECT_FLOAT_EQ (b->getGainDb(), 9.0f);
    // From the original -6 this is a rise of 26 dB, which would put b at 26, so b stops at 24 and
    // the offset shrinks to 4.
    set (s, "Gain", 20.0);
    EXPECT_FLOAT_EQ (a->getGainDb(), 20.0f);
    EXPECT_FLOAT_EQ (b->getGainDb(), 24.0f);      // limited
    undo().undo();
    EXPECT_FLOAT_EQ (a->getGainDb(), -6.0f);
    EXPECT_FLOAT_EQ (b->getGainDb(), 0.0f);

    newTransaction();
    // The shift is 0.005 - (-0.2) = 0.205, which takes b from 0.2 to 0.405. Snapping a to the
    // centre does not change the shift given to b.
    set (s, "Pan", 0.005);
    EXPECT_FLOAT_EQ (a->getPan(), 0.0f);          // within 0.01 of the centre
    EXPECT_NEAR (b->getPan(), 0.405f, 1.0e-5f);
}

TEST_F (CollectionClipPanelTest, SpeedMenuRespeedsTheAudioMembers)
{
    auto* a = wave (10.0, 4.0);
    auto* cc = group ({ a });
    const auto s = selectionOf ({ cc });

    // The answer must be queued before the write, since writing the Speed row opens the menu. At a
    // ratio of 2 the 4 s clip lasts 2 s and keeps its start.
    responder.menuAnswers.push_back (1200);
    set (s, "Speed", "Speed");
    EXPECT_NEAR (a->getSpeedRatio(), 2.0, 1.0e-6);
    EXPECT_NEAR (a->getLength(), 2.0, 1.0e-6);
    EXPECT_NEAR (a->getStartTime(), 10.0, 1.0e-6);

    responder.menuAnswers.push_back (10000);
    set (s, "Speed", "Speed");
    EXPECT_NEAR (a->getSpeedRatio(), 1.0, 1.0e-6);
    EXPECT_NEAR (a->getLength(), 4.0, 1.0e-6);
    // Calling back() on an empty vector is undefined, hence the assert first.
    ASSERT_FALSE (responder.menusShown.empty());
    EXPECT_EQ (responder.menusShown.back()[0], "+ 1 Octave");
}

TEST_F (CollectionClipPanelTest, MidiMembersTakeChannelVelocityMuteAndMerge)
{
    auto* a = addClip (10.0, 2.0);
    auto* b = addClip (14.0, 2.0);
    // One note in each clip, so a merged clip with two notes proves that both were taken in.
    a->getSequence().addNote (60, 0.0, 1.0, 100, 0, nullptr);
    b->getSequence().addNote (62, 0.0, 1.0, 100, 0, nullptr);
    auto* cc = group ({ a, b });
    const auto s = selectionOf ({ cc });
    EXPECT_EQ (NumericValueText (get (s, "Velocity").toString()).displayText, "100.0%");

    // The three writes share one transaction, so the single undo below reverts them together.
    newTransaction();
    set (s, "Channel", 9);
    set (s, "Velocity", 50.0);
    set (s, "Mute", ! (bool) get (s, "Mute"));
    EXPECT_EQ (b->getSequence().getMidiChannel(), 9);
    // std::log is the natural logarithm, so 50% comes to 20 * -0.693, about -13.86 dB; 100% is 0
    // dB, as the check after the undo shows.
    EXPECT_NEAR (b->getVolumeDb(), 20.0 * std::log (0.5), 1.0e-3);
    EXPECT_TRUE (a->isMuted());
    EXPECT_TRUE (b->isMuted());
    EXPECT_EQ (NumericValueText (get (s, "Velocity").toString()).displayText, "50.0%");
    undo().undo();
    EXPECT_FALSE (b->isMuted());
    EXPECT_NEAR (b->getVolumeDb(), 0.0, 1.0e-6);

    // The merge gets the MIDI members of the selected groups.
    set (s, "Merge MIDI Clips", "Merge MIDI Clips");
    int midiClips = 0;

    for (auto* c : track->getClips())
        if (auto* m = dynamic_cast<MidiClip*> (c))
        {
            ++midiClips;
            EXPECT_EQ (m->getSequence().getNumNotes(), 2);
        }

    // Exactly one is left, so the merge also removes the clips it was made from.
    EXPECT_EQ (midiClips, 1);
}

TEST_F (CollectionClipPanelTest, UngroupSelectsTheFormerMembersAndDeleteRemovesThemAll)
{
    auto* a = wave (10.0, 2.0);
    auto* b = wave (12.0, 2.0);
    auto* cc = group ({ a, b });
    manager->select (cc, false);

    set (selectionOf ({ cc }), "Ungroup", "Ungroup");
    // A member outside any group has an invalid groupId.
    EXPECT_FALSE (a->groupId.get().isValid());
    EXPECT_FALSE (b->groupId.get().isValid());
    EXPECT_TRUE (manager->isSelected (a));
    EXPECT_TRUE (manager->isSelected (b));

    auto* c = wave (20.0, 2.0);
    auto* d = wave (22.0, 2.0);
    auto* other = group ({ c, d });
    // The ungrouped a and b are still on the track, so the count is compared with this one:
    // deleting the group takes away its two members, not one item.
    const int before = track->getClips().size();
    newTransaction();
    panelOf (selectionOf ({ other })).deleteSelected (selectionOf ({ other }), false);
    EXPECT_EQ (track->getClips().size(), before - 2);
    undo().undo();
    EXPECT_EQ (track->getClips().size(), before);
}
