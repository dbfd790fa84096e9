// The plus-sign button at the lower right of a clip with takes: its menu chooses the
// current take, shows or hides the take lanes, unpacks, deletes and copies takes.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class StripComponent;

/** Opens the takes menu of its strip's clip. */
class TakesButton  : public juce::Button
{
public:
    explicit TakesButton (StripComponent&);
    ~TakesButton() override;

    /** The menu item ids besides the takes (1 .. number of takes). */
    enum ItemIds
    {
        showHideTakes = 10000,
        unpackToNewTracks = 10001,
        flattenComp = 10002,
        createAudioComp = 10004,
        replaceWithAudioComp = 10005,
        deleteUnusedTakes = 10006,
        copyComp = 10007,
        pasteComp = 10008
    };

    /** The menu for the clip as it is now. */
    juce::PopupMenu createMenu() const;

    /** Carries out a menu result (0 does nothing). */
    void handleMenuResult (int result);

    void clicked() override;
    void paintButton (juce::Graphics&, bool isMouseOver, bool isDown) override;
    juce::String getTooltip() override;

    StripComponent& strip;

private:
    void copyCompToClipboard();
    void pasteCompFromClipboard();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TakesButton)
};
