// What the holder of an external plug-in instance does when the instance reports a
// change: a new parameter list is fetched only when the instance says its parameters
// changed.
#include "../quorvelle_ExternalPluginTestHelpers.h"
#include "../quorvelle_BareTestInstance.h"

using namespace quorvelle_engine;
using namespace quorvelle_test;

namespace
{
    /** An instance that counts how often its host asks it to rebuild its parameter list. */
    struct CountingInstance  : public BareTestInstance
    {
        explicit CountingInstance (std::shared_ptr<std::atomic<int>> counter) : refreshes (std::move (counter)) {}

        void refreshParameterList() override                            { ++*refreshes; }
        const juce::String getName() const override                    { return "Counting"; }

        std::shared_ptr<std::atomic<int>> refreshes;
    };
}

TEST_F (EditTest, OnlyAnInstanceThatSaysItsParametersChangedHasItsListRefreshed)
{
    const auto description = scanIntoKnownList ("VST3", testGainBundle().getFullPathName());
    ScopedTempFolder temp;
    auto withPlugin = createEditWithPlugin (writeSineFile (temp.folder.getChildFile ("sine.wav"), 0.2), VSTPlugin::create (description));
    auto* plugin = findExternalPlugin (*withPlugin);
    ASSERT_NE (plugin, nullptr);

    auto refreshes = std::make_shared<std::atomic<int>> (0);
    {
        PluginInstanceWrapper wrapper (*plugin, 1);
        wrapper.setInstance (std::make_unique<CountingInstance> (refreshes));
        auto* instance = wrapper.getInstance();

        instance->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
        pumpMessageLoop (50);
        EXPECT_EQ (refreshes->load(), 0);

        instance->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
        EXPECT_TRUE (pumpUntil ([&] { return refreshes->load() == 1; }, 2000));

        // Several reports before the message thread gets to them: one refresh.
        instance->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
        instance->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true));
        pumpMessageLoop (50);
        EXPECT_EQ (refreshes->load(), 2);
    }
}
