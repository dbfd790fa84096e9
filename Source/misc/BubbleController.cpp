// The single bubble message: messages posted from any thread are shown, one at a time,
// on the message thread through the current UI responder.

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

#include "ProcessSingleton.h"
#include "QuorvelleApp.h"
#include "UIInteraction.h"
#include "../ui/mainwindow/MainWindow.h"

namespace
{
    constexpr int allPlacements = juce::BubbleComponent::above | juce::BubbleComponent::below
                                    | juce::BubbleComponent::left | juce::BubbleComponent::right;

    int getBubbleDurationMs (const juce::String& text)
    {
        return 2000 + 62 * text.length();
    }

    /** The state behind the bubble: which sides it may appear on and how long it stays.
        Exists once the first bubble message has arrived.
    */
    class BubbleDisplay  : private juce::Timer
    {
    public:
        static BubbleDisplay& getInstance()
        {
            static ProcessSingleton<BubbleDisplay> singleton;
            return singleton.get ([] { return new BubbleDisplay(); });
        }

        void show (const juce::String& text, juce::Component::SafePointer<juce::Component> target,
                   bool hadTarget, juce::Rectangle<int> area, int placement)
        {
            CRASH_TRACER;
            JUCE_ASSERT_MESSAGE_THREAD

            if (text.trim().isEmpty())
            {
                hide();
                return;
            }

            // The target went away while the message was on its way.
            if (hadTarget && target == nullptr)
                return;

            if (placement != 0)
                allowedPlacement = placement;

            UIResponder::Bubble bubble;
            bubble.text = text;
            bubble.target = target;
            bubble.area = (area.isEmpty() && target != nullptr) ? target->getLocalBounds() : area;
            bubble.allowedPlacement = allowedPlacement;
            bubble.durationMs = getBubbleDurationMs (text);

            UIInteraction::getResponder().showBubble (bubble);
            endTime = juce::Time::getMillisecondCounter() + (juce::uint32) bubble.durationMs;
            startTimer (bubble.durationMs);
        }

        void hide()
        {
            stopTimer();
            allowedPlacement = allPlacements;
            UIInteraction::getResponder().hideBubble();
        }

    private:
        void timerCallback() override
        {
            // The framework's timer thread can fire a newly started timer early (it counts
            // time it had waited before the start), so the bubble waits out the rest.
            const auto remaining = (int) (endTime - juce::Time::getMillisecondCounter());

            if (remaining > 0)
                startTimer (remaining);
            else
                hide();
        }

        int allowedPlacement = allPlacements;
        juce::uint32 endTime = 0;
    };
}

//==============================================================================
struct BubbleController::BubbleMessage  : public juce::CallbackMessage
{
    BubbleMessage (const juce::String& t, juce::Component* c, juce::Rectangle<int> a, int p)
        : text (t), target (c), hadTarget (c != nullptr), area (a), placement (p)
    {
    }

    void messageCallback() override
    {
        BubbleDisplay::getInstance().show (text, target, hadTarget, area, placement);
    }

    juce::String text;
    juce::Component::SafePointer<juce::Component> target;
    bool hadTarget;
    juce::Rectangle<int> area;
    int placement;
};

void BubbleController::showBubbleMessage (const juce::String& text, juce::Component* target,
                                          juce::Rectangle<int> area, int placement)
{
    (new BubbleMessage (text, target, area, placement))->post();
}

void hideBubbleMessage()
{
    BubbleController::showBubbleMessage ({}, nullptr);
}

void showBubbleMessageError (const juce::String& text)
{
    juce::MessageManager::callAsync ([text]
    {
        CRASH_TRACER;

        // A 20-pixel square centred on the mouse, in the main window under the mouse or
        // else the front one.
        MainWindow* window = nullptr;
        auto mouseSource = juce::Desktop::getInstance().getMainMouseSource();

        if (auto* under = mouseSource.getComponentUnderMouse())
            window = MainWindow::findFor (under);

        if (window == nullptr)
            if (auto* app = QuorvelleApp::getApp())
                window = app->getWindowManager().getFrontWindow();

        if (window == nullptr)
        {
            BubbleDisplay::getInstance().show (text, nullptr, false, {}, 0);
            return;
        }

        // Only asked once there is a window: without a display there is no pointer.
        const auto mouse = mouseSource.getScreenPosition().roundToInt();
        const auto local = window->getLocalPoint (nullptr, mouse);
        BubbleDisplay::getInstance().show (text, window, true,
                                           juce::Rectangle<int> (20, 20).withCentre (local), 0);
    });
}
