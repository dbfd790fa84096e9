// The button over a clip that plays through Melodyne: opens the Melodyne editor for it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorvelle_engine { class AudioClipBase; }

/** Shown over an audio clip in the Melodyne stretch mode when its strip is large
    enough; a click opens the editor window of the Melodyne plug-in processing it.
*/
class MelodyneButton  : public juce::Button
{
public:
    explicit MelodyneButton (quorvelle_engine::AudioClipBase&);
    ~MelodyneButton() override;

    void clicked() override;
    void paintButton (juce::Graphics&, bool isMouseOver, bool isDown) override;
    juce::String getTooltip() override;

    quorvelle_engine::AudioClipBase& clip;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MelodyneButton)
};
