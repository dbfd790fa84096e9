#pragma once

// What the stand-in plug-in chooser of the engine tests answers.

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <functional>

namespace quorvelle_engine { class AudioFilter; class Edit; }

namespace quorvelle_test
{
    /** Reset before every engine test (cancel, nothing recorded). */
    struct TestPluginChooser
    {
        using Answer = std::function<juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> (int mode, quorvelle_engine::Edit&)>;

        /** Gives showPluginSelectionPopup's answer; unset: the user cancels. */
        static Answer& answer();

        /** The modes showPluginSelectionPopup was asked with, in order. */
        static juce::Array<int>& modesAsked();

        static void reset();
    };
}
