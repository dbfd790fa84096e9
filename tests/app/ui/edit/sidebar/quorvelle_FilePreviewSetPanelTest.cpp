// The properties panel of a selected preview set: its rows, and its buttons playing and
// stopping each selected set's previews once.

#include "../../quorvelle_LookAndFeelTestSupport.h"

#include <ui/edit/sidebar/FilePreviewSet.h>
#include <ui/edit/sidebar/FilePreviewSetPanel.h>
#include <ui/propertypanels/PropertyPanelRegistrations.h>
#include <ui/widgets/BigHorizontalLevelMeterHolder.h>
#include <quorvelle_TestEdits.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_PreviewLevelAudioNode.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Drives the panel class through the same lookup and property calls that a property panel
    // uses, with fake previews that write each call to one shared log. The fixture registers the
    // panel classes, then builds two preview sets on one edit, the first with two previews and the
    // second with one. Pressing a button means setting the property of that label, and the order
    // of the log shows which sets acted and when. The last test follows a level from the edit's
    // preview source to the meter in the added row.
    struct RecordingPreview  : public FilePreviewSetCallback
    {
        explicit RecordingPreview (juce::StringArray& l, juce::String n) : log (l), name (std::move (n)) {}

        void startPreview() override      { log.add (name + " start"); }
        void stopPreview() override       { log.add (name + " stop"); }
        // Reports that nothing plays, so the stop entries in the log show that Play All stops
        // previews without regard to this answer.
        bool isPreviewPlaying() override  { return false; }

        juce::StringArray& log;
        juce::String name;
    };

    class FilePreviewSetPanelTest  : public LookAndFeelTest
    {
    protected:
        void SetUp() override
        {
            LookAndFeelTest::SetUp();
            // The lookup in press and in the tests finds a panel class only after this
            // registration.
            registerPropertyPanelClasses();
            edit = quorvelle_test::createTestEdit ({});
            first = std::make_unique<FilePreviewSet> (*edit);
            second = std::make_unique<FilePreviewSet> (*edit);
            // The sets are given plain pointers to fixture members, which stay alive until after
            // TearDown has destroyed the sets.
            first->addCallback (&a);
            first->addCallback (&b);
            second->addCallback (&c);
        }

        void TearDown() override
        {
            // The sets were built on the edit, so they go before it.
            first.reset();
            second.reset();
            edit.reset();
            LookAndFeelTest::TearDown();
        }

        void press (const SelectableList& selection, const char* label)
        {
            auto* panel = SelectableClassWithPropertyPanel::findPanelClassFor (selection);
            ASSERT_NE (panel, nullptr);
            // A button has no value of its own to set, so the label is passed both as the
            // property's ID and as the value.
            panel->setProperty (SelectableClassWithPropertyPanel::makeParams (selection, PropertyID (label), nullptr, label));
        }

        // Declared before the previews because each of them is constructed with a reference to it.
        juce::StringArray log;
        RecordingPreview a { log, "a" }, b { log, "b" }, c { log, "c" };
        std::unique_ptr<Edit> edit;
        std::unique_ptr<FilePreviewSet> first, second;
    };
}

TEST_F (FilePreviewSetPanelTest, ASelectedSetShowsItsButtonsAndTheHint)
{
    SelectableList selection;
    selection.add (first.get());
    // The cast also checks that the lookup picked this class and not another registered one.
    auto* panel = dynamic_cast<FilePreviewSetSelectableClass*> (SelectableClassWithPropertyPanel::findPanelClassFor (selection));
    ASSERT_NE (panel, nullptr);

    auto set = panel->createPropertySet (selection);
    juce::StringArray labels;

    for (auto* row : set.rows)
        labels.add (row->propertyID.text);

    EXPECT_EQ (labels, juce::StringArray ({ "Play All", "Stop All", "Add All" }));
    EXPECT_EQ (panel->getProperty (SelectableClassWithPropertyPanel::makeParams (selection, PropertyID ("Add All"), nullptr)).toString(),
               juce::String ("To add all selected clips, shift-drag from one of the file browsers"));
    // A button row has no value to show, unlike the hint above, which is read as text.
    EXPECT_TRUE (panel->getProperty (SelectableClassWithPropertyPanel::makeParams (selection, PropertyID ("Play All"), nullptr)).isVoid());

    // Anything else first in the selection gets no rows from this class.
    SelectableList other;
    // The edit comes first and the preview set second, so a set further down the selection is not
    // enough to get rows.
    other.add (edit.get());
    other.add (first.get());
    EXPECT_TRUE (panel->createPropertySet (other).rows.isEmpty());
}

TEST_F (FilePreviewSetPanelTest, ItsButtonsActOnEachSelectedSetOnce)
{
    SelectableList selection;
    selection.add (first.get());
    selection.add (second.get());
    // Added a second time on purpose: a and b must still appear just once per action in the log.
    selection.add (first.get());

    struct Case { const char* label; juce::StringArray expected; };
    // The sets are handled one after the other, and within a set all stops come before the first
    // start. Play All therefore finishes a and b before it touches c. Add All calls no preview.
    const Case cases[] =
    {
        { "Play All", { "a stop", "b stop", "a start", "b start", "c stop", "c start" } },
        { "Stop All", { "a stop", "b stop", "c stop" } },
        { "Add All",  {} },
    };

    for (auto& k : cases)
    {
        SCOPED_TRACE (k.label);
        log.clear();
        press (selection, k.label);
        EXPECT_EQ (log, k.expected);
    }
}

TEST_F (FilePreviewSetPanelTest, TheMeterRowAppearsOnceTheEditHasAPreviewLevelAndReadsIt)
{
    SelectableList selection;
    selection.add (first.get());
    auto* panel = SelectableClassWithPropertyPanel::findPanelClassFor (selection);
    ASSERT_NE (panel, nullptr);
    // Three button rows while the edit has no level source; the meter makes it four.
    ASSERT_EQ (panel->createPropertySet (selection).rows.size(), 3);

    // A preview that follows the edit gives it its level source.
    PreviewLevelSource::Ptr source (new PreviewLevelSource());
    edit->setPreviewLevelSource (source);
    // The rows are built anew, because the source is looked at when the property set is created.
    auto set = panel->createPropertySet (selection);
    ASSERT_EQ (set.rows.size(), 4);

    auto* holder = dynamic_cast<BigHorizontalLevelMeterHolder*> (set.rows.getLast().get());
    ASSERT_NE (holder, nullptr);
    auto* meter = holder->getMeter();
    ASSERT_NE (meter, nullptr);
    EXPECT_EQ (meter->getName(), TRANS("Level Meter") + "$biglevelmeter");

    // What the source measures reaches the meter: a half-scale block shows as about -6 dB.
    juce::AudioBuffer<float> block (2, 256);
    // A new AudioBuffer holds undefined samples, and channel 1 has to be silent for the last
    // check.
    block.clear();

    // Samples alternate between 0.5 and -0.5, so peak and RMS are both 0.5, and 20 * log10 (0.5)
    // is about -6.02 dB.
    for (int i = 0; i < block.getNumSamples(); ++i)
        block.setSample (0, i, (i % 2 == 0) ? 0.5f : -0.5f);

    source->measurer.processBuffer (block, 0, block.getNumSamples());
    EXPECT_NEAR (meter->levels[0].dB, -6.02f, 0.1f);
    // The silent channel reads as the meter's floor of -100 dB, not minus infinity.
    EXPECT_FLOAT_EQ (meter->levels[1].dB, -100.0f);
}
