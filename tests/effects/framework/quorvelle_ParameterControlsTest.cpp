// Value sources, sliders and combo boxes bound to effect parameters, and decibel texts.

#include "../quorvelle_EffectTestHelpers.h"

using namespace quorvelle;
using namespace quorvelle_test;

namespace
{
    struct CountingListener : juce::Value::Listener
    {
        // Keeps the thread of the latest call only, so a test reads it after the change it is
        // interested in.
        void valueChanged (juce::Value&) override   { ++count; onMessageThread = juce::MessageManager::existsAndIsCurrentThread(); }
        std::atomic<int> count { 0 };
        std::atomic<bool> onMessageThread { false };
    };
}

TEST (ParameterControlsTest, DecibelTextsRoundTripAndSilenceReadsBackAsSilence)
{
    auto toText = getDecibelsToTextFunction();
    auto toDb = getTextToDecibelsFunction();

    struct Case { float dB; const char* text; };
    // At -100 dB and below the text is "-INF dB", while -99.99 still prints as a number. Two
    // decimals are written, and zero takes a plus sign.
    const Case texts[] = { { -100.0f, "-INF dB" }, { -150.0f, "-INF dB" }, { -99.99f, "-99.99 dB" },
                           { 0.0f, "+0.00 dB" }, { 3.5f, "+3.50 dB" }, { -12.25f, "-12.25 dB" } };

    for (auto& c : texts)
        EXPECT_EQ (toText (c.dB), c.text) << c.dB;

    struct Back { const char* text; float dB; };
    // "-INF" reads as -100 in upper, lower or mixed case, with or without the unit. Text with no
    // number in it reads as 0 dB, not as silence.
    const Back backs[] = { { "-INF", -100.0f }, { "-inf", -100.0f }, { "-InF dB", -100.0f }, { "-12.5 dB", -12.5f },
                           { "+3.50 dB", 3.5f }, { "loud", 0.0f } };

    for (auto& b : backs)
        EXPECT_FLOAT_EQ (toDb (b.text), b.dB) << b.text;
}

TEST (ParameterControlsTest, AValueSourceSnapsLimitsAndFollowsTheParameter)
{
    ScopedPresetsFolder presets { "#QFive Knobs" };
    FiveKnobEffect fx;
    juce::Value bravo (new ParameterValueSource (fx.parameterState, "bravo"));
    juce::Value delta (new ParameterValueSource (fx.parameterState, "delta"));
    // No parameter has this identifier: a value written here is dropped and reading gives 0.
    juce::Value none (new ParameterValueSource (fx.parameterState, "nothing"));

    struct Case { juce::Value* v; double set; double expected; };
    // Values are limited to -10..10 for bravo and snap to the nearest step: 1.3 goes up to 1.5 and
    // 1.2 down to 1.0. Delta takes whole numbers, the halfway 1.5 going up to 2.
    Case cases[] = { { &bravo, 25.0, 10.0 }, { &bravo, -25.0, -10.0 }, { &bravo, 1.3, 1.5 }, { &bravo, 1.2, 1.0 },
                     { &delta, 2.4, 2.0 }, { &delta, 1.5, 2.0 }, { &delta, 0.4, 0.0 } };

    for (auto& c : cases)
    {
        c.v->setValue (c.set);
        EXPECT_DOUBLE_EQ ((double) c.v->getValue(), c.expected) << c.set;
    }

    none.setValue (3.0);
    EXPECT_DOUBLE_EQ ((double) none.getValue(), 0.0);

    // Changes on the message thread arrive at once; from another thread, posted.
    CountingListener listener;
    bravo.addListener (&listener);
    fx.set (1, 4.0f);
    // Checked without pumping messages, so the callback must have run inside set().
    EXPECT_EQ (listener.count.load(), 1);

    std::thread automation ([&] { fx.set (1, -4.0f); });
    // The join comes before any pumping: a set() that waited for the message thread would hang
    // here. The second callback can then only arrive through pumpUntil.
    automation.join();
    ASSERT_TRUE (pumpUntil ([&] { return listener.count.load() == 2; }));
    EXPECT_TRUE (listener.onMessageThread.load());
    EXPECT_DOUBLE_EQ ((double) bravo.getValue(), -4.0);
    // The listener is declared after bravo and so destroyed before it; removing it leaves no
    // dangling pointer in bravo.
    bravo.removeListener (&listener);
}

TEST (ParameterControlsTest, SlidersAndComboBoxesAreMadeOnlyForParametersThatExist)
{
    ScopedPresetsFolder presets { "#QFive Knobs" };
    FiveKnobEffect fx;

    // The effect has five parameters, so these are the indices just outside 0..4.
    for (int bad : { -1, 5 })
    {
        auto [slider, attachment] = createParameterSlider (fx, bad);
        EXPECT_EQ (slider, nullptr);
        EXPECT_EQ (attachment, nullptr);
        auto [box, boxAttachment] = createParameterComboBox (fx, bad, { "a" });
        EXPECT_EQ (box, nullptr);
    }

    auto [slider, attachment] = createParameterSlider (fx, 2);
    ASSERT_NE (slider, nullptr);
    EXPECT_FLOAT_EQ ((float) slider->getSkewFactor(), 0.3f);
    EXPECT_EQ (slider->getTextValueSuffix(), "Hz");
    EXPECT_DOUBLE_EQ (slider->getMinimum(), 20.0);
    EXPECT_DOUBLE_EQ (slider->getMaximum(), 20000.0);
    EXPECT_NEAR (slider->getValue(), 440.0, 1.0e-2);

    // Moving the slider moves the parameter.
    slider->setValue (1000.0, juce::sendNotificationSync);
    // The synchronous notification reaches the parameter before setValue returns, so no pumping is
    // needed.
    EXPECT_NEAR (fx.get (2), 1000.0f, 0.5f);

    auto [box, boxAttachment] = createParameterComboBox (fx, 3, { "Off", "Half", "Full" });
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getNumItems(), 3);
    // Item ids start at 1, since a JUCE combo box uses id 0 for no selection.
    EXPECT_EQ (box->getItemId (0), 1);
    EXPECT_EQ (box->getText(), "Full");      // delta is 2 in the program "Full"
    EXPECT_FALSE (box->getWantsKeyboardFocus());

    fx.set (3, 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return box->getText() == "Half"; }));

    // The attachments unregister from their controls when destroyed, so they go while the box and
    // slider still exist.
    boxAttachment.reset();
    attachment.reset();
}
