// Side-chains from other tracks into the plug-ins of a rack, and pasting the clipboard's
// plug-ins into the rack shown in a rack editor.
#include "quorvelle_RackTestHelpers.h"
#include <quorvelle_engine/selection/quorvelle_Clipboard.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    // Builds a rack holding a single plug-in, calls the rack's side-chain or paste methods, and
    // checks the result in the rack's pins, connections, plug-ins and positions. In the side-chain
    // tests the compressor is the destination, and the helpers look up what a call left on a track
    // and on the compressor's pins. In the paste tests SetUp fills the shared clipboard, and
    // openEditor with the selection decides where a paste goes. That clipboard outlives a test, so
    // it is emptied both before filling and in TearDown.
    struct RackSidechainTest  : public RackTest
    {
        void SetUp() override
        {
            RackTest::SetUp();
            // The tests take their sources from track (1) and track (2), so index 2 has to exist.
            edit->ensureNumberOfAudioTracks (3);
            rack = newRack();
            compressor = make ("compressor");
            // A fatal failure here also keeps the test body from running, so the tests can
            // dereference compressor without checking it.
            ASSERT_NE (compressor, nullptr);
            // Added without automatic wiring, so the connections that pinsFedBy finds come from
            // the side-chain calls alone.
            rack->addFilter (compressor, { 0.5f, 0.5f }, false);
        }

        AudioTrack& track (int i)   { return *edit->getTracksOfType<AudioTrack>()[i]; }

        juce::Array<RackFilter*> instancesOn (AudioTrack& t)
        {
            juce::Array<RackFilter*> found;

            // Matching on the rack type's pointer leaves out instances of other racks as well as
            // ordinary plug-ins.
            for (auto* f : t.getFilterList()->getFilters())
                if (auto* r = dynamic_cast<RackFilter*> (f); r != nullptr && r->getRackType() == rack.get())
                    found.add (r);

            return found;
        }

        /** The destination pins of the connections from the rack input of that name. */
        juce::Array<int> pinsFedBy (const juce::String& inputName)
        {
            juce::Array<int> pins;
            const int input = rack->getInputNames().indexOf (inputName);

            // An invalid source ID stands for the rack itself, so srcPin is then an index into the
            // rack's input names. A repeated connection would show up as a repeated pin in the
            // result.
            for (auto* c : rack->getConnections())
                if (c->src.get() == ProjectItemID() && c->srcPin.get() == input && c->dst.get() == compressor->itemID)
                    pins.add (c->dstPin.get());

            return pins;
        }

        RackFilterType::Ptr rack;
        AudioFilter::Ptr compressor;
    };
}

TEST_F (RackSidechainTest, TheLeftChannelOfATrackFeedsThePinAndTheTrackSoundsAsBefore)
{
    rack->addSidechainFromTrack (track (1), 1, 0, compressor->itemID, 3);

    auto instances = instancesOn (track (1));
    ASSERT_EQ (instances.size(), 1);
    auto& instance = *instances[0];
    // The instance goes in at the head of the track's list, before the plug-ins already there.
    EXPECT_EQ (track (1).getFilterList()->getFilters().getFirst(), &instance);

    EXPECT_EQ (pinsFedBy ("sidechain input (left)"), juce::Array<int> (3));
    // With 1 as the second argument only the left input is created; indexOf gives -1 for a name
    // that the rack lacks.
    EXPECT_EQ (rack->getInputNames().indexOf ("sidechain input (right)"), -1);

    // The source only feeds the rack: its own signal passes dry, nothing comes back.
    EXPECT_TRUE (instance.getInputName (false).endsWith ("sidechain input (left)")) << instance.getInputName (false);
    EXPECT_EQ (instance.getOutputName (false), TRANS("<none>"));
    EXPECT_EQ (instance.getInputName (true), TRANS("<none>"));
    EXPECT_EQ (instance.getOutputName (true), TRANS("<none>"));
    EXPECT_EQ (instance.wetParam->getCurrentValue(), 0.0f);
    EXPECT_EQ (instance.dryParam->getCurrentValue(), 1.0f);

    // A second side-chain from another track uses the same pin.
    const int pinsBefore = rack->getInputNames().size();
    rack->addSidechainFromTrack (track (2), 1, 0, compressor->itemID, 3);
    EXPECT_EQ (rack->getInputNames().size(), pinsBefore);
    EXPECT_EQ (instancesOn (track (2)).size(), 1);
    // Still one entry: the second call asked for the same wire from the same input to pin 3, and
    // it was not added twice.
    EXPECT_EQ (pinsFedBy ("sidechain input (left)"), juce::Array<int> (3));
}

TEST_F (RackSidechainTest, BothChannelsFeedThePinAndTheNextAndATrackGetsOneInstanceOnly)
{
    // With 3 as the second argument both channels are sent: left goes to the given pin 1 and right
    // to the one after it, pin 2. The identical second call must add neither an instance nor a
    // wire.
    rack->addSidechainFromTrack (track (1), 3, 1, compressor->itemID, 1);
    rack->addSidechainFromTrack (track (1), 3, 1, compressor->itemID, 1);

    EXPECT_EQ (instancesOn (track (1)).size(), 1);
    EXPECT_EQ (pinsFedBy ("sidechain input (left)"), juce::Array<int> (1));
    EXPECT_EQ (pinsFedBy ("sidechain input (right)"), juce::Array<int> (2));

    auto& instance = *instancesOn (track (1))[0];
    EXPECT_TRUE (instance.getInputName (true).endsWith ("sidechain input (right)")) << instance.getInputName (true);
    EXPECT_EQ (instance.getOutputName (true), TRANS("<none>"));
}

TEST_F (RackSidechainTest, TheRightChannelAloneFeedsThePinItself)
{
    // With 2 as the second argument the right channel takes the given pin 3 itself and is not
    // moved on to pin 4, since no left channel comes before it.
    rack->addSidechainFromTrack (track (1), 2, 1, compressor->itemID, 3);
    EXPECT_EQ (pinsFedBy ("sidechain input (right)"), juce::Array<int> (3));
    EXPECT_EQ (rack->getInputNames().indexOf ("sidechain input (left)"), -1);
    EXPECT_EQ (instancesOn (track (1))[0]->getInputName (false), TRANS("<none>"));
}

//==============================================================================
namespace
{
    struct RackPasteTest  : public RackTest
    {
        void SetUp() override
        {
            RackTest::SetUp();
            rack = newRack();
            selected = makeGain (1.0f);
            rack->addFilter (selected, { 0.5f, 0.5f }, false);

            auto* clipboard = Clipboard::getInstance();
            clipboard->clear();
            // Only the XML of this gain is kept. It still carries the gain's own ID, which a paste
            // has to replace.
            auto copied = makeGain (2.0f)->state.createXml();
            clipboard->addItem (*copied);
            // An item that is no plug-in. The tests expect each successful paste to add exactly
            // one plug-in, so this one has to be passed over.
            clipboard->addItem (juce::XmlElement ("CLIP"));
            clipboardID = ProjectItemID::fromProperty (juce::ValueTree::fromXml (*copied), ModelIds::id);
        }

        void TearDown() override
        {
            Clipboard::getInstance()->clear();
            RackTest::TearDown();
        }

        void openEditor()
        {
            // pasteFiltersFromClipboard learns of the open editor and its selection through these
            // callouts; a test that skips this call expects the paste to return false.
            TestCallouts::get().rackInEditor = rack.get();
            TestCallouts::get().rackEditorSelection = &selection;
        }

        juce::Array<AudioFilter*> selectedFilters()
        {
            juce::Array<AudioFilter*> result;

            // Selected objects that are not plug-ins, such as a rack type, are left out of the
            // result.
            for (int i = 0; i < selection.getNumObjectsSelected(); ++i)
                if (auto* f = dynamic_cast<AudioFilter*> (selection.getSelectedObject (i)))
                    result.add (f);

            return result;
        }

        RackFilterType::Ptr rack;
        AudioFilter::Ptr selected;
        SelectionManager selection;
        ProjectItemID clipboardID;
    };
}

TEST_F (RackPasteTest, WithoutAnOpenEditorNothingIsPasted)
{
    EXPECT_FALSE (rack->pasteFiltersFromClipboard());
    EXPECT_EQ (rack->getFilters().size(), 1);
}

TEST_F (RackPasteTest, APasteGoesNextToTheSelectedPluginAndBecomesTheSelection)
{
    openEditor();
    selection.select (selected.get(), false);

    // Another plug-in sits where the paste would go: the paste moves one step on.
    auto other = makeGain (3.0f);
    rack->addFilter (other, { 0.6f, 0.6f }, false);

    ASSERT_TRUE (rack->pasteFiltersFromClipboard());
    ASSERT_EQ (rack->getFilters().size(), 3);
    auto* pasted = rack->getFilters().getLast();
    EXPECT_NE (pasted->itemID, clipboardID);
    // The selected plug-in is at (0.5, 0.5) and a step is 0.1 both ways. (0.6, 0.6) is taken, so
    // the paste lands on (0.7, 0.7). Comparing a distance allows for float rounding in the steps.
    EXPECT_LT (rack->getFilterPosition (pasted).getDistanceFrom ({ 0.7f, 0.7f }), 1.0e-5f);
    EXPECT_EQ (selectedFilters(), juce::Array<AudioFilter*> (pasted));

    // Pasted again: a second, independent plug-in.
    ASSERT_TRUE (rack->pasteFiltersFromClipboard());
    ASSERT_EQ (rack->getFilters().size(), 4);
    EXPECT_NE (rack->getFilters().getLast()->itemID, pasted->itemID);
}

TEST_F (RackPasteTest, ThePasteGoesToTheSelectedRackOrIsSkippedWithoutOne)
{
    openEditor();
    // The editor still shows rack while otherRack is selected, which tells the two possible
    // targets apart: the selection wins.
    auto otherRack = newRack();

    // A selected rack type takes the paste at (0.1, 0.1).
    selection.select (otherRack.get(), false);
    ASSERT_TRUE (rack->pasteFiltersFromClipboard());
    ASSERT_EQ (otherRack->getFilters().size(), 1);
    EXPECT_LT (otherRack->getFilterPosition (otherRack->getFilters()[0]).getDistanceFrom ({ 0.1f, 0.1f }), 1.0e-5f);
    EXPECT_EQ (rack->getFilters().size(), 1);

    // Nothing selected: there is no target, nothing is pasted.
    selection.deselectAll();
    EXPECT_FALSE (rack->pasteFiltersFromClipboard());
    EXPECT_EQ (otherRack->getFilters().size(), 1);
    EXPECT_EQ (rack->getFilters().size(), 1);
}
