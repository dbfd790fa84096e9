// The tap-tempo row: the tempo measured from tap series, the texts and the apply button,
// and applying the tapped tempo to a real tempo point with undo.

#include "../../quorvelle_AppTestSupport.h"
#include "quorvelle_PanelTestSupport.h"

#include <ui/propertypanels/TempoSettingPropertyPanel.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

TEST (TapTempoCounter, MeasuresFromTheAverageIntervalOfTheRememberedTaps)
{
    struct Case { std::vector<juce::int64> taps; double tempo; int remembered; };
    const Case cases[] = {
        { { 0 },                 0.0,    1 },
        { { 0, 500 },            120.0,  2 },
        { { 0, 500, 1000 },      120.0,  3 },
        { { 0, 700, 1400 },      85.71,  3 },     // 60000 / 700 = 85.714...
        { { 0, 333 },            180.18, 2 },
        { { 0, 500, 1001 },      120.0,  3 },     // 1001 / 2 truncates to 500 ms
        { { 0, 100 },            0.0,    1 },     // too fast: ignored
        { { 0, 500, 600 },       120.0,  2 },     // too fast after a measurement: ignored
        { { 0, 500, 3500 },      0.0,    1 },     // exactly 3 s of silence: a new series
        { { 0, 500, 9000, 9600 }, 100.0, 2 },
        { { 5000, 1000 },        0.0,    1 },     // a time before the last: a new series
    };

    for (auto& c : cases)
    {
        TapTempoCounter counter;

        for (auto t : c.taps)
            counter.tap (t);

        EXPECT_NEAR (counter.tappedTempo, c.tempo, 1.0e-9) << c.taps.size() << " taps, last " << c.taps.back();
        EXPECT_EQ (counter.tapTimes.size(), c.remembered) << c.taps.back();
    }
}

TEST (TapTempoCounter, RemembersAtMostTenTaps)
{
    TapTempoCounter counter;

    for (int i = 0; i < 11; ++i)
        counter.tap (i * 400);

    for (int i = 11; i < 14; ++i)
        counter.tap (i * 400 + 100 * (i - 10));   // the last intervals get longer

    ASSERT_EQ (counter.tapTimes.size(), 10);
    EXPECT_EQ (counter.tapTimes.getFirst(), 4 * 400);
    // The last measurement averaged over the ten taps remembered before it.
    const juce::int64 first = 3 * 400, now = 13 * 400 + 300;
    EXPECT_NEAR (counter.tappedTempo, std::nearbyint (60000.0 / (double) ((now - first) / 10) * 100.0) * 0.01, 1.0e-9);
}

class TapTempoCompTest  : public DefaultSchemeAppTest
{
protected:
    void SetUp() override
    {
        DefaultSchemeAppTest::SetUp();
        edit = Edit::createNewEdit();
        tempo = edit->getTempoSequence().getTempo (0);
        ASSERT_NE (tempo, nullptr);
        tempo->set (0, 100.0, 0.0f, true);
        edit->getUndoManager().clearUndoHistory();
    }

    void TearDown() override
    {
        edit.reset();
        DefaultSchemeAppTest::TearDown();
    }

    std::unique_ptr<Edit> edit;
    TempoSetting* tempo = nullptr;
};

TEST_F (TapTempoCompTest, ShowsTheStateOfTheSeriesAndAppliesTheTappedTempoWithUndo)
{
    TapTempoComp row (*tempo);
    row.setSize (300, 20);

    EXPECT_EQ (row.getDisplayText(), "Click here to tap out a tempo!");
    EXPECT_FALSE (row.getApplyButton().isVisible());
    EXPECT_EQ (row.getApplyButton().getBounds(), juce::Rectangle<int> (240, 1, 57, 18));

    row.tapAt (1000);
    EXPECT_EQ (row.getDisplayText(), "Keep tapping!");
    EXPECT_FALSE (row.getApplyButton().isVisible());

    row.tapAt (1400);
    EXPECT_EQ (row.getDisplayText(), "Tapped tempo = 150.00 bpm");
    EXPECT_TRUE (row.getApplyButton().isVisible());

    edit->getUndoManager().beginNewTransaction();
    row.getApplyButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_DOUBLE_EQ (tempo->getBpm(), 150.0);
    EXPECT_EQ (row.getCounter().tapTimes.size(), 2);   // further taps refine the measurement

    edit->getUndoManager().undo();
    EXPECT_DOUBLE_EQ (tempo->getBpm(), 100.0);

    row.tapAt (10000);   // silence: a new series hides the button again
    EXPECT_EQ (row.getDisplayText(), "Keep tapping!");
    EXPECT_FALSE (row.getApplyButton().isVisible());
}

TEST_F (TapTempoCompTest, PaintsItsTextOverTheDimmedTextColour)
{
    TapTempoComp row (*tempo);
    row.setSize (200, 20);
    juce::Image image (juce::Image::ARGB, 200, 20, true);
    juce::Graphics g (image);
    row.paintEntireComponent (g, false);

    // The corners show the background, away from the centred text.
    EXPECT_GT (image.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (1, 1), image.getPixelAt (198, 18));
}
