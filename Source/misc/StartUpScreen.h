#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

//==============================================================================
/** The window shown while the application starts: the application's mark, name and
    version on the scheme's background, centred on the main display, without a title
    bar. The application keeps it up for at least minimumTimeMs.
*/
class StartUpScreen  : public juce::Component
{
public:
    StartUpScreen();
    ~StartUpScreen() override;

    /** The shortest time the screen stays up. */
    static constexpr int minimumTimeMs = 2000;

    /** How long it has been up. */
    int getMillisecondsShown() const;

    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<juce::Drawable> mark;
    const juce::uint32 shownAt;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartUpScreen)
};
