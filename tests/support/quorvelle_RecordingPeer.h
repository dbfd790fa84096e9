#pragma once

// A window without a display for tests and benchmarks: a top-level component whose peer
// draws nothing and keeps every area the component asks to repaint, as a real window
// would be asked to.

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_test
{
    /** A peer that keeps the repainted areas (in its component's coordinates). */
    class RecordingPeer  : public juce::ComponentPeer
    {
    public:
        RecordingPeer (juce::Component& c, int styleFlags)  : juce::ComponentPeer (c, styleFlags) {}

        juce::RectangleList<int> areas;

        /** The number of pixels of the recorded areas (overlaps counted once). */
        juce::int64 getPixelCount() const
        {
            juce::int64 n = 0;

            for (auto& r : areas)
                n += (juce::int64) r.getWidth() * r.getHeight();

            return n;
        }

        void* getNativeHandle() const override                              { return nullptr; }
        void setVisible (bool) override                                     {}
        void setTitle (const juce::String&) override                        {}
        void setBounds (const juce::Rectangle<int>& r, bool) override        { bounds = r; }
        juce::Rectangle<int> getBounds() const override                     { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override    { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override    { return p - bounds.getPosition().toFloat(); }
        void setMinimised (bool) override                                   {}
        bool isMinimised() const override                                   { return false; }
        void setFullScreen (bool) override                                  {}
        bool isFullScreen() const override                                  { return false; }
        void setIcon (const juce::Image&) override                          {}
        bool contains (juce::Point<int> p, bool) const override             { return bounds.withZeroOrigin().contains (p); }
        juce::ComponentPeer::OptionalBorderSize getFrameSizeIfPresent() const override  { return {}; }
        juce::BorderSize<int> getFrameSize() const override                 { return {}; }
        bool setAlwaysOnTop (bool) override                                 { return true; }
        void toFront (bool) override                                        {}
        void toBehind (juce::ComponentPeer*) override                       {}
        bool isFocused() const override                                     { return false; }
        void grabFocus() override                                           {}
        void repaint (const juce::Rectangle<int>& area) override            { areas.add (area); }
        void performAnyPendingRepaintsNow() override                        {}
        void setAlpha (float) override                                      {}
        juce::StringArray getAvailableRenderingEngines() override           { return { "Software Renderer" }; }
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

    private:
        juce::Rectangle<int> bounds;
    };

    /** A top-level component that is "on the desktop" through a RecordingPeer, so that
        its children repaint as in a window. Give it a size, then call show().
    */
    class RecordingWindow  : public juce::Component
    {
    public:
        ~RecordingWindow() override                 { removeFromDesktop(); }

        void show()
        {
            setVisible (true);
            addToDesktop (0);
        }

        RecordingPeer* getRecordingPeer() const     { return dynamic_cast<RecordingPeer*> (getPeer()); }

        void resized() override
        {
            for (auto* c : getChildren())
                c->setBounds (getLocalBounds());
        }

    protected:
        juce::ComponentPeer* createNewPeer (int styleFlags, void*) override
        {
            return new RecordingPeer (*this, styleFlags);
        }
    };
}
