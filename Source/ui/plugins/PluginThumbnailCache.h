#pragma once

// Pictures of plug-in editors for the plug-in selector: loaded and scaled on one
// background thread, shared between all views of the same plug-in at the same size,
// and forgotten once no view holds them; and the view that shows one.

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

#include <atomic>
#include <memory>
#include <vector>

class SpinningWaitComponent;
class PluginLibrary;

namespace PluginThumbClasses
{

//==============================================================================
/** One plug-in's picture at one size. The loader writes image and placement before it
    sets isLoaded; nobody changes them afterwards.
*/
struct PluginThumb
{
    PluginThumb (const juce::String& idString, juce::Rectangle<int> area, const juce::File& snapshotFile);

    /** The plug-in's key (PluginLibrary::getPluginKey). */
    const juce::String idString;

    /** (0, 0, width, height) of the view that asked for it. */
    const juce::Rectangle<int> area;

    /** The snapshot file the loader reads, found when the record was made. */
    const juce::File snapshotFile;

    /** The snapshot fitted into area, centred, on transparent; null until loaded and
        when there is no snapshot.
    */
    juce::Image image;

    /** False until the loader has handled the record; never goes back. */
    std::atomic<bool> isLoaded { false };

    /** Maps the snapshot's own pixels into image; the identity without a snapshot. */
    juce::AffineTransform placement;

    JUCE_DECLARE_NON_COPYABLE (PluginThumb)
};

//==============================================================================
/** The process-wide cache of plug-in pictures. Requests come from the message thread;
    one loader thread, running only while requests wait, reads and scales them. A record
    lives while a view holds it; the list's entries of dead records go 3 s later.
*/
class PluginThumbCache  : private juce::Thread,
                          private juce::Timer
{
public:
    ~PluginThumbCache() override;

    /** Told on the loader thread when a record has been loaded. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void thumbnailLoaded (PluginThumb*) = 0;
    };

    /** The cache is made on first use (neither the thread nor the timer starts then);
        the application's shutdown deletes it (deleteInstance), waiting up to 5 s for
        the loader.
    */
    JUCE_DECLARE_SINGLETON (PluginThumbCache, false)

    /** The record of the plug-in at the size: an existing live one with the same key
        and area, else a new one that the loader will fill in. Message thread.
    */
    std::shared_ptr<PluginThumb> findOrCreateThumb (const juce::String& idString, juce::Rectangle<int> area);

    /** Adds a listener (once) or removes it; both wait while the loader is calling them. */
    void addListener (Listener*);
    void removeListener (Listener*);

    /** The number of records, live or dead, that the list still has an entry for. */
    int getNumEntries() const;

    /** Whether the loader thread runs now. */
    bool isLoading() const      { return isThreadRunning(); }

    /** Whether the purge of dead entries is due. */
    bool isPurgePending() const { return isTimerRunning(); }

    /** The delay from a record's death to the purge of its entry. */
    static constexpr int purgeDelayMs = 3000;

    /** Removes the entries of records that are gone, keeping the order of the rest. */
    void timerCallback() override;

private:
    PluginThumbCache();

    void run() override;
    void recordDestroyed();
    void load (PluginThumb&);

    /** The library the snapshot files are looked up in, held from the first request
        on so that it is not made again for each one.
    */
    std::unique_ptr<juce::SharedResourcePointer<PluginLibrary>> library;

    std::vector<std::shared_ptr<PluginThumb>> pending;
    std::vector<std::weak_ptr<PluginThumb>> thumbs;
    juce::Array<Listener*> listeners;
    juce::CriticalSection pendingLock, cacheLock;
    bool loaderActive = false;

    JUCE_DECLARE_NON_COPYABLE (PluginThumbCache)
};

//==============================================================================
/** Shows one plug-in's picture at the view's size: a spinner while it loads, then the
    picture, shrunk to 90 % unless highlighted; while highlighted, the format badge of
    the plug-in in its top-left corner.
*/
class PluginThumbComponent  : public juce::Component,
                              private PluginThumbCache::Listener,
                              private juce::AsyncUpdater
{
public:
    PluginThumbComponent();
    ~PluginThumbComponent() override;

    /** Which plug-in to show (its key); the owner calls updateThumb after setting it. */
    juce::String idString;

    /** Set by the owner while the mouse is over it; the owner then calls resized. */
    bool isHighlighted = false;

    /** Asks for the picture of idString at the view's size unless it holds it already. */
    void updateThumb();

    /** Shows the picture once it is loaded, else the spinner. */
    void updateContent();

    const std::shared_ptr<PluginThumb>& getThumb() const noexcept   { return thumb; }
    SpinningWaitComponent* getSpinner() const noexcept              { return spinner.get(); }
    const juce::ImageComponent& getImageView() const noexcept       { return imageView; }

    /** The area the format badge is drawn in, empty when it is not drawn. */
    juce::Rectangle<int> getBadgeArea() const;

    /** The badge of the key's format ("AudioUnit", "VST3", "VST" prefixes) among the
        shared small icons, or null.
    */
    static const juce::Drawable* getBadgeFor (const juce::String& idString);

    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    void thumbnailLoaded (PluginThumb*) override;
    void handleAsyncUpdate() override;

    std::shared_ptr<PluginThumb> thumb;
    juce::ImageComponent imageView;
    std::unique_ptr<SpinningWaitComponent> spinner;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginThumbComponent)
};

} // namespace PluginThumbClasses
