// The box that asks for a time offset of an edit: the time at which its movie starts
// playing, or the offset added to incoming MIDI timecode.
#pragma once

#include "../widgets/TimeCodeComponent.h"

namespace quorvelle_engine { class Edit; }

//==============================================================================
/** An alert-style box, without an icon: a title, a message, an "Offset" time field in
    the edit's timecode format and the buttons "OK" (result 1, Return) and "Cancel"
    (result 0, Escape). It only asks: the caller stores the answer.
*/
class VideoOffsetDialog  : public juce::Component
{
public:
    /** Shows the video offset in seconds in a field for the edit's time format. */
    VideoOffsetDialog (quorvelle_engine::Edit&, double currentOffset);

    /** Shows an offset in seconds under the given title and message, in a field of the
        given display type (0 seconds and milliseconds, 1 bars and beats, 2 to 4 seconds
        and frames at 24, 25 and 30 fps).
    */
    VideoOffsetDialog (quorvelle_engine::Edit&, double currentOffset, const juce::String& title,
                       const juce::String& message, int displayType);
    ~VideoOffsetDialog() override;

    /** The time the field holds, with any digits still being typed applied first. */
    double getEnteredTime();

    /** Asks for the edit's new video offset through the dialog seam; when OK closed the
        box and the time differs from the edit's "videoOffset", stores it through the
        edit's undo manager. True when the offset changed.
    */
    static bool changeVideoOffset (quorvelle_engine::Edit&);

    TimeCodeComponent& getTimeField() noexcept          { return timeField; }
    juce::TextButton& getOkButton() noexcept            { return okButton; }
    juce::TextButton& getCancelButton() noexcept        { return cancelButton; }

    /** The area the message is drawn in. */
    juce::Rectangle<int> getMessageArea() const;

    const juce::String title, message;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    void lookAndFeelChanged() override;

private:
    TimeCodeComponent timeField;
    juce::Label offsetLabel;
    juce::TextButton okButton, cancelButton;

    void finish (int result);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VideoOffsetDialog)
};
