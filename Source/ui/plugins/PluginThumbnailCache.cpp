// Pictures of plug-in editors for the plug-in selector, and the view that shows one.

#include "PluginThumbnailCache.h"
#include "PluginThumbnailImages.h"
#include "../settings/PluginLibrary.h"
#include "../ColourScheme.h"
#include "../PredefinedGraphics.h"
#include "../widgets/SmallWidgets.h"

namespace PluginThumbClasses
{

// Gives views a picture of a plug-in's editor, fitted to their size, without decoding images on
// the message thread. A view asks the cache for a record and gets a live one or a new one queued
// for the loader thread, which fills it in and tells the listeners; the view then returns to the
// message thread through an async update. The cache's own list holds weak references, so records
// belong to the views and, until loaded, to the queue. Code that needs both locks takes cacheLock
// before pendingLock.
PluginThumb::PluginThumb (const juce::String& id, juce::Rectangle<int> a, const juce::File& f)
    : idString (id), area (a), snapshotFile (f)
{
}

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (PluginThumbCache)

PluginThumbCache::PluginThumbCache()
    : juce::Thread ("Plugin Thumb Cache")
{
}

PluginThumbCache::~PluginThumbCache()
{
    stopTimer();
    // The loader checks its exit flag between two records, so it normally finishes the one in hand
    // and drops the rest of the queue.
    stopThread (5000);

    // Records still held by views die later: they find no cache then.
    clearSingletonInstance();

    {
        const juce::ScopedLock sl (cacheLock);
        const juce::ScopedLock pl (pendingLock);
        pending.clear();
        thumbs.clear();
    }

    library.reset();
}

std::shared_ptr<PluginThumb> PluginThumbCache::findOrCreateThumb (const juce::String& idString, juce::Rectangle<int> area)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedLock sl (cacheLock);

    // An entry whose record has died gives a null pointer here and is passed over until the purge
    // removes it. The area must match exactly: two views of different sizes get two records.
    for (auto& weak : thumbs)
        if (auto t = weak.lock())
            if (t->idString == idString && t->area == area)
                return t;

    // The library is the message thread's: the file is found here, read on the loader.
    if (library == nullptr)
        library = std::make_unique<juce::SharedResourcePointer<PluginLibrary>>();

    // This lookup may also write the entry's "icon", which is a further reason to keep it off the
    // loader.
    const auto file = PluginThumbnailImages::getPluginImageFile (library->get(), idString);

    std::shared_ptr<PluginThumb> t (new PluginThumb (idString, area, file), [] (PluginThumb* dead)
    {
        delete dead;

        if (auto* cache = getInstanceWithoutCreating())
            cache->recordDestroyed();
    });

    // The loader holds this lock for a whole batch, so a new request waits here until the current
    // batch is done.
    const juce::ScopedLock pl (pendingLock);
    pending.push_back (t);
    thumbs.push_back (t);

    // A loader that has found its list empty ends without looking again: a new one
    // takes this request.
    if (! loaderActive)
    {
        // loaderActive was cleared under pendingLock, so the old thread has nothing left to do but
        // return. Starting while it still runs would do nothing, and the request would stay in the
        // queue.
        waitForThreadToExit (-1);
        loaderActive = true;
        startThread (juce::Thread::Priority::low);
    }

    return t;
}

void PluginThumbCache::addListener (Listener* l)
{
    const juce::ScopedLock pl (pendingLock);
    listeners.addIfNotAlreadyThere (l);
}

void PluginThumbCache::removeListener (Listener* l)
{
    const juce::ScopedLock pl (pendingLock);
    listeners.removeAllInstancesOf (l);
}

int PluginThumbCache::getNumEntries() const
{
    const juce::ScopedLock sl (cacheLock);
    return (int) thumbs.size();
}

void PluginThumbCache::load (PluginThumb& t)
{
    const auto snapshot = juce::ImageCache::getFromFile (t.snapshotFile);

    if (snapshot.isValid() && ! t.area.isEmpty())
    {
        // A 512 x 384 snapshot in a 128 x 128 area is scaled by 0.25 to 128 x 96 and moved down by
        // 16, leaving transparent strips above and below.
        juce::Image image (juce::Image::ARGB, t.area.getWidth(), t.area.getHeight(), true);
        const auto placement = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                                   .getTransformToFit (snapshot.getBounds().toFloat(), image.getBounds().toFloat());

        {
            juce::Graphics g (image);
            g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
            g.drawImageTransformed (snapshot, placement);
        }

        t.image = image;
        t.placement = placement;
    }

    // Set without a snapshot too, otherwise the views would keep their spinner. It comes last
    // because a view reads the image as soon as it sees the flag.
    t.isLoaded = true;
}

void PluginThumbCache::run()
{
    for (;;)
    {
        // Held from the empty check to the clearing of loaderActive, so a request is either seen
        // by this check or finds the flag false and starts a new loader. Listeners are called with
        // it held, so they must not wait for the message thread, which may itself be waiting for
        // this lock.
        const juce::ScopedLock pl (pendingLock);

        if (pending.empty() || threadShouldExit())
        {
            loaderActive = false;
            return;
        }

        for (auto& t : pending)
        {
            if (threadShouldExit())
                break;

            load (*t);

            // From the last to the first, so that a listener may remove itself.
            for (int i = listeners.size(); --i >= 0;)
                if (auto* l = listeners[i])
                    l->thumbnailLoaded (t.get());
        }

        pending.clear();
    }
}

// Runs on whichever thread drops the last reference. That can be the loader with pendingLock held,
// so taking cacheLock here would reverse the lock order. A running timer is not restarted: records
// that die at 0 s and 2 s are both purged at 3 s.
void PluginThumbCache::recordDestroyed()
{
    if (! isTimerRunning())
        startTimer (purgeDelayMs);
}

void PluginThumbCache::timerCallback()
{
    // Stopped before the purge, so that a record dying during it can start the timer again.
    stopTimer();
    const juce::ScopedLock sl (cacheLock);
    thumbs.erase (std::remove_if (thumbs.begin(), thumbs.end(), [] (const std::weak_ptr<PluginThumb>& w) { return w.expired(); }),
                  thumbs.end());
}

//==============================================================================
PluginThumbComponent::PluginThumbComponent()
{
    imageView.setImagePlacement (juce::RectanglePlacement::centred);
    imageView.setInterceptsMouseClicks (false, false);
}

PluginThumbComponent::~PluginThumbComponent()
{
    // Once removed, the loader can no longer be calling this view.
    if (listening)
        if (auto* cache = PluginThumbCache::getInstanceWithoutCreating())
            cache->removeListener (this);

    // Done after the removal, since the loader could otherwise trigger another update.
    cancelPendingUpdate();

    spinner.reset();
    thumb.reset();
}

void PluginThumbComponent::updateThumb()
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const juce::Rectangle<int> area (0, 0, getWidth(), getHeight());

    // This return also ends a recursion: updateContent calls resized, which calls this method
    // again, now with a matching record.
    if (thumb != nullptr && thumb->idString == idString && thumb->area == area)
        return;

    auto* cache = PluginThumbCache::getInstance();

    // Listening before the request: a picture loaded at once is not missed.
    cache->addListener (this);
    listening = true;
    // If the loader finishes before this assignment, thumbnailLoaded does not recognise the
    // record, but updateContent then finds isLoaded already set.
    thumb = cache->findOrCreateThumb (idString, area);
    updateContent();
}

void PluginThumbComponent::updateContent()
{
    if (thumb != nullptr && thumb->isLoaded)
    {
        spinner.reset();
        addAndMakeVisible (imageView);
        imageView.setImage (thumb->image);

        // The picture is drawn shrunk: the whole area is drawn anew, so that what the
        // owner drew under it while it loaded goes from the margins too.
        repaint();

        if (listening)
        {
            if (auto* cache = PluginThumbCache::getInstanceWithoutCreating())
                cache->removeListener (this);

            listening = false;
        }
    }
    else
    {
        imageView.setVisible (false);

        if (spinner == nullptr)
        {
            spinner = std::make_unique<SpinningWaitComponent>();
            addAndMakeVisible (*spinner);
        }
    }

    resized();
}

void PluginThumbComponent::thumbnailLoaded (PluginThumb* loaded)
{
    // The loader's thread: only the message thread touches the children.
    if (loaded != nullptr && loaded == thumb.get())
        triggerAsyncUpdate();
}

void PluginThumbComponent::handleAsyncUpdate()
{
    updateContent();
}

void PluginThumbComponent::resized()
{
    updateThumb();

    // The shrinking is a transform about the centre and leaves the bounds alone: a 200-pixel-wide
    // view shows its picture from 10 to 190, and highlighting needs no new record.
    const float scale = isHighlighted ? 1.0f : 0.9f;
    imageView.setBounds (getLocalBounds());
    imageView.setTransform (juce::AffineTransform::scale (scale, scale, (float) (getWidth() / 2), (float) (getHeight() / 2)));

    if (spinner != nullptr)
    {
        const int side = juce::jmin (30, getWidth(), getHeight());
        spinner->setBounds ((getWidth() - side) / 2, (getHeight() - side) / 2, side, side);
    }
}

const juce::Drawable* PluginThumbComponent::getBadgeFor (const juce::String& id)
{
    const auto& graphics = PredefinedGraphics::getInstance();

    if (id.startsWith ("AudioUnit"))
        return graphics.audioUnitBadge.get();

    // Tested before "VST", which is a prefix of these keys as well.
    if (id.startsWith ("VST3"))
        return graphics.vst3Badge.get();

    if (id.startsWith ("VST"))
        return graphics.vstBadge.get();

    return nullptr;
}

juce::Rectangle<int> PluginThumbComponent::getBadgeArea() const
{
    if (! isHighlighted || thumb == nullptr || getBadgeFor (idString) == nullptr)
        return {};

    juce::Rectangle<int> box;

    // Otherwise the box starts at the picture's corner, not the view's: with a placement that
    // scales by 0.25 and moves down by 16, it is at (0, 16). That fits what is on screen because a
    // highlighted picture is drawn unshrunk.
    if (thumb->placement.isIdentity())
        box = { 0, 0, juce::jmin (24, getWidth()), juce::jmin (24, getHeight()) };
    else
        box = juce::Rectangle<int> (24, 24).withPosition (getLocalBounds().toFloat().transformedBy (thumb->placement)
                                                              .getSmallestIntegerContainer().getPosition());

    return box.getWidth() > 0 && box.getHeight() > 0 ? box : juce::Rectangle<int>();
}

void PluginThumbComponent::paintOverChildren (juce::Graphics& g)
{
    const auto box = getBadgeArea();

    if (box.isEmpty())
        return;

    const auto dark = schemeColours.dark;
    g.setColour (dark.withAlpha ((juce::uint8) 0xb3));
    g.fillRect (box);

    const auto inner = box.reduced (2).toFloat();

    if (inner.getWidth() <= 0 || inner.getHeight() <= 0)
        return;

    // Not null here: getBadgeArea gives an empty box for a key without a badge.
    getBadgeFor (idString)->drawWithin (g, inner, juce::RectanglePlacement::centred, 1.0f);
}

} // namespace PluginThumbClasses
