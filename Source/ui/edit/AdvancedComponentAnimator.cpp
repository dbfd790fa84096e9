// The shared animator of the interface's slides and fades.

#include "AdvancedComponentAnimator.h"

namespace
{
    // Set by getInstance() on first use and cleared by the destructor, so
    // getInstanceWithoutCreating() answers null both before the first animation and after shutdown
    // instead of a dangling pointer.
    AdvancedComponentAnimator* animatorInstance = nullptr;

    // Eases a task's progress. Speed runs in a straight line from start to mid over the first half
    // of the time and from mid to end over the second, and getDistance() is the area under those
    // lines.
    struct SpeedProfile
    {
        SpeedProfile (double s0, double s1)
        {
            // Scales the speeds so that the whole area is 1 for non-negative inputs. Speeds 0 and
            // 0 give k = 2, so start 0, mid 2, end 0; speeds 1 and 1 give k = 1 and an even pace.
            const double k = 4.0 / (s0 + s1 + 2.0);
            start = std::max (0.0, s0 * k);
            mid = k;
            end = std::max (0.0, s1 * k);
        }

        double getDistance (double t) const
        {
            if (t < 0.5)
                return t * (start + t * (mid - start));

            // The first term is the distance covered in the first half, so the halves join without
            // a jump. With speeds 0 and 0, t = 0.25 gives 0.125, t = 0.5 gives 0.5 and t = 0.75
            // gives 0.875.
            const double u = t - 0.5;
            return 0.5 * (start + 0.5 * (mid - start)) + u * (mid + u * (end - mid));
        }

        double start = 1.0, mid = 1.0, end = 1.0;
    };

    float getAlpha (const juce::Component& c)
    {
        return c.getAlpha();
    }
}

//==============================================================================
/** A snapshot of an animated component, moved or faded in its place. */
struct ProxyComponent  : public juce::Component
{
    explicit ProxyComponent (juce::Component& c)
    {
        setWantsKeyboardFocus (false);
        setBounds (c.getBounds());
        setTransform (c.getTransform());
        setAlpha (c.getAlpha());
        setInterceptsMouseClicks (false, false);

        // A child's snapshot becomes a sibling directly behind it, which keeps its place in the
        // z-order. A desktop window gets a window of its own that takes no key presses. With
        // neither, the proxy is never shown, though the task still runs.
        if (auto* parent = c.getParentComponent())
        {
            parent->addAndMakeVisible (this);
            toBehind (&c);
        }
        else if (c.isOnDesktop() && c.getPeer() != nullptr)
        {
            addToDesktop (c.getPeer()->getStyleFlags() | juce::ComponentPeer::windowIgnoresKeyPresses);
            setVisible (true);
        }

        float scale = 1.0f;

        // Uses the proxy's own screen bounds, so it has to follow the attachment to a parent or
        // the desktop. Rendering at the display's scale keeps the picture sharp: 100 x 50 at scale
        // 2 becomes a 200 x 100 image.
        if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (getScreenBounds()))
            scale = (float) display->scale;

        image = c.createComponentSnapshot (c.getLocalBounds(), false, scale);
    }

    void paint (juce::Graphics& g) override
    {
        g.setOpacity (1.0f);
        // Stretches the image to the current size, so the picture follows the bounds as they
        // animate. The lower limit of 1 keeps an empty image from dividing by zero.
        g.drawImageTransformed (image, juce::AffineTransform::scale ((float) getWidth() / (float) juce::jmax (1, image.getWidth()),
                                                                     (float) getHeight() / (float) juce::jmax (1, image.getHeight())),
                                false);
    }

    juce::Image image;
};

//==============================================================================
struct AdvancedComponentAnimator::AnimationTask
{
    explicit AnimationTask (juce::Component* c) : component (c) {}

    void resetForComponent (juce::Rectangle<int> dest, float finalAlpha, int durationMs, bool useProxy,
                            double s0, double s1)
    {
        msElapsed = 0;
        // At least 1 ms, because useTimeSlice() divides by it. A duration of 0 therefore ends on
        // the first tick that reports any elapsed time.
        msTotal = std::max (1, durationMs);
        lastProgress = 0.0;
        destination = dest;
        destAlpha = finalAlpha;

        auto* c = component.getComponent();
        jassert (c != nullptr);

        isMoving = dest != c->getBounds();
        isChangingAlpha = ! juce::approximatelyEqual ((float) finalAlpha, getAlpha (*c));
        // The edges are kept as doubles so that the rounding of one tick does not carry over into
        // the next.
        left = c->getX();
        top = c->getY();
        right = c->getRight();
        bottom = c->getBottom();
        alpha = getAlpha (*c);
        profile = SpeedProfile (s0, s1);

        proxy.reset();

        if (useProxy)
            proxy = std::make_unique<ProxyComponent> (*c);

        // Comes after the proxy has taken its snapshot. With a proxy the real component is hidden
        // until finish(); without one it is made visible so that the animation can be seen.
        c->setVisible (! useProxy);
    }

    void resetForValue (ValueCallback cb, int durationMs, double s0, double s1)
    {
        msElapsed = 0;
        msTotal = std::max (1, durationMs);
        lastProgress = 0.0;
        valueCallback = std::move (cb);
        profile = SpeedProfile (s0, s1);
        proxy.reset();
    }

    /** One time slice: whether the task stays busy. */
    bool useTimeSlice (int elapsed)
    {
        // The proxy moves in place of the component. A task without a proxy whose component was
        // deleted has no target and ends at once, without calling its value callback.
        juce::Component* target = proxy != nullptr ? proxy.get() : component.getComponent();

        if (target == nullptr)
            return finish();

        msElapsed += elapsed;
        const double t = (double) msElapsed / (double) msTotal;

        if (t < 0.0 || t >= 1.0)
            return finish();

        const double d = profile.getDistance (t);

        // A stored callback makes this a value animation. When it returns false the task still
        // goes through finish(), so the callback gets one more call with 1.
        if (valueCallback)
        {
            if (d >= 1.0)
                return finish();

            if (valueCallback (component.getComponent(), (float) d))
                return true;

            return finish();
        }

        // The share of the remaining way to cover in this slice. At an even pace from 0 to 300,
        // progress 0.25 gives 0.25 of 300 = 75, then progress 0.5 gives a third of the remaining
        // 225, reaching 150. Progress of 1 ends the task below, so the divisor never becomes 0.
        const double delta = (d - lastProgress) / (1.0 - lastProgress);
        lastProgress = d;

        if (delta >= 1.0)
            return finish();

        bool busy = false;

        if (isMoving)
        {
            left += (destination.getX() - left) * delta;
            top += (destination.getY() - top) * delta;
            right += (destination.getRight() - right) * delta;
            bottom += (destination.getBottom() - bottom) * delta;

            // The size is rounded from the difference of the edges, not from rounded edges, so a
            // component that only moves keeps its size: 10.4 to 110.4 is 100 wide.
            const juce::Rectangle<int> r (juce::roundToInt (left), juce::roundToInt (top),
                                          juce::roundToInt (right - left), juce::roundToInt (bottom - top));

            // Once rounding lands on the destination, movement no longer keeps the task busy. A
            // running fade still does, until its time is up.
            if (r != destination)
            {
                target->setBounds (r);
                busy = true;
            }
        }

        if (isChangingAlpha)
        {
            alpha += (destAlpha - alpha) * delta;
            target->setAlpha ((float) alpha);
            busy = true;
        }

        return busy || finish();
    }

    /** The final step: the targets are applied when the component still exists. */
    bool finish()
    {
        if (auto* c = component.getComponent())
        {
            if (valueCallback)
            {
                valueCallback (c, 1.0f);
            }
            else
            {
                c->setAlpha ((float) destAlpha);
                c->setBounds (destination);

                // Shows the component that the proxy stood in for, unless it was faded out
                // completely. Without a proxy the visibility stays as it is. The proxy itself goes
                // when advance() deletes the task.
                if (proxy != nullptr)
                    c->setVisible (destAlpha > 0.0);
            }
        }

        return false;
    }

    // Becomes null when the component is deleted, so a task can outlive its component.
    juce::Component::SafePointer<juce::Component> component;
    std::unique_ptr<ProxyComponent> proxy;
    ValueCallback valueCallback;
    juce::Rectangle<int> destination;
    double destAlpha = 1.0;
    int msElapsed = 0, msTotal = 1;
    SpeedProfile profile { 1.0, 1.0 };
    double lastProgress = 0.0;
    double left = 0, top = 0, right = 0, bottom = 0, alpha = 1.0;
    bool isMoving = false, isChangingAlpha = false;
};

//==============================================================================
AdvancedComponentAnimator& AdvancedComponentAnimator::getInstance()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (animatorInstance == nullptr)
        animatorInstance = new AdvancedComponentAnimator();

    return *animatorInstance;
}

AdvancedComponentAnimator* AdvancedComponentAnimator::getInstanceWithoutCreating() noexcept
{
    return animatorInstance;
}

AdvancedComponentAnimator::~AdvancedComponentAnimator()
{
    // At shutdown the tasks go without a final step.
    stopTimer();
    tasks.clear();

    if (animatorInstance == this)
        animatorInstance = nullptr;
}

double AdvancedComponentAnimator::getDistance (double t, double startSpeed, double endSpeed)
{
    return SpeedProfile (startSpeed, endSpeed).getDistance (t);
}

AdvancedComponentAnimator::AnimationTask* AdvancedComponentAnimator::findOrCreateTask (juce::Component* c)
{
    // One task per component: a running one is handed back to be reset, and only a new one sends
    // the change message.
    for (int i = tasks.size(); --i >= 0;)
        if (tasks.getUnchecked (i)->component.getComponent() == c)
            return tasks.getUnchecked (i);

    auto* task = tasks.add (new AnimationTask (c));
    sendChangeMessage();
    return task;
}

void AdvancedComponentAnimator::startTimerIfNeeded()
{
    if (! isTimerRunning())
    {
        // The clock is read afresh on starting, so time spent idle is not counted as elapsed in
        // the first tick.
        lastTime = now();
        startTimer (intervalMs);
    }
}

void AdvancedComponentAnimator::animateComponent (juce::Component* c, juce::Rectangle<int> finalBounds, float finalAlpha,
                                                  int durationMs, bool useProxy, double startSpeed, double endSpeed)
{
    if (c == nullptr)
        return;

    findOrCreateTask (c)->resetForComponent (finalBounds, finalAlpha, durationMs, useProxy, startSpeed, endSpeed);
    startTimerIfNeeded();
}

void AdvancedComponentAnimator::animateValue (juce::Component* c, ValueCallback callback, int durationMs,
                                              double startSpeed, double endSpeed)
{
    if (c == nullptr)
        return;

    findOrCreateTask (c)->resetForValue (std::move (callback), durationMs, startSpeed, endSpeed);
    startTimerIfNeeded();
}

bool AdvancedComponentAnimator::isAnimating (const juce::Component* c) const
{
    // Tasks whose component was deleted hold null too, so a null argument would otherwise match
    // them.
    if (c == nullptr)
        return false;

    for (auto* task : tasks)
        if (task->component.getComponent() == c)
            return true;

    return false;
}

void AdvancedComponentAnimator::advance (int elapsedMs)
{
    // Runs backwards so that removing the current task leaves the indices still to visit
    // unchanged, and tasks added by a callback at the end wait for the next tick.
    for (int i = tasks.size(); --i >= 0;)
    {
        if (i >= tasks.size())
            continue;   // a callback ended other tasks

        auto* task = tasks.getUnchecked (i);

        if (! task->useTimeSlice (elapsedMs))
        {
            // Removed by pointer, not by index, because a callback may have shifted the array
            // during the slice.
            tasks.removeObject (task);
            sendChangeMessage();
        }
    }

    if (tasks.isEmpty())
        stopTimer();
}

void AdvancedComponentAnimator::timerCallback()
{
    const auto t = now();

    // Without an earlier reading the tick counts as 0 ms.
    if (lastTime == 0 || lastTime == t)
        lastTime = t;

    // Unsigned subtraction survives the counter's wrap: from 4294967290 to 14 is 20 ms.
    const int elapsed = (int) (t - lastTime);
    lastTime = t;
    advance (elapsed);
}
