#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_AudioNode.h>

namespace quorvelle_engine
{

class DeviceManager;
class Edit;
class EditPlaybackContext;

//==============================================================================
/** A destination the engine plays to: a channel pair of the audio device or a MIDI
    output port. The device manager makes one per pair or port.
*/
class OutputDevice  : public Selectable
{
public:
    OutputDevice (DeviceManager&, const juce::String& type, const juce::String& name);
    ~OutputDevice() override;

    juce::String getSelectableDescription() override;

    virtual juce::String getName() const    { return name; }
    virtual void setEnabled (bool) = 0;
    virtual bool isMidi() const             { return false; }

    /** Opens the device; the error text, empty on success. */
    virtual juce::String openDevice() = 0;
    virtual void closeDevice() = 0;

    bool isEnabled() const noexcept                     { return enabled; }
    const juce::String& getType() const noexcept        { return type; }
    const juce::String& getAlias() const noexcept       { return alias; }
    const juce::String& getDefaultAlias() const noexcept { return defaultAlias; }

    /** The alias, else the name. */
    juce::String getDisplayName() const                 { return alias.isNotEmpty() ? alias : name; }

    /** Sets and stores the user's display name (at most 20 characters); an alias equal
        to the default alias removes the stored one.
    */
    void setAlias (const juce::String& newAlias);

    /** The key of the stored alias: type, "out_", name and "_alias". */
    juce::String getAliasPropertyName() const;

    DeviceManager& getDeviceManager() const noexcept    { return manager; }

protected:
    DeviceManager& manager;
    bool enabled = false;
    const juce::String type, name;
    juce::String alias, defaultAlias;

    JUCE_DECLARE_NON_COPYABLE (OutputDevice)
};

//==============================================================================
/** One output device joined to one edit's playback context: holds the root of the
    graph that plays to the device. The audio callback renders the root under the
    lock; the context swaps it under the same lock.
*/
class OutputDeviceInstance
{
public:
    OutputDeviceInstance (OutputDevice& owner, EditPlaybackContext&, Edit&);
    virtual ~OutputDeviceInstance();

    /** Installs a new root (may be null) under the lock and hands back the old one, so
        that the caller deletes it outside the lock.
    */
    std::unique_ptr<AudioNode> replaceRootNode (std::unique_ptr<AudioNode> newRoot);

    OutputDevice& owner;
    EditPlaybackContext& context;
    Edit& edit;
    std::unique_ptr<AudioNode> rootNode;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (OutputDeviceInstance)
};

/** Shows the wait cursor for its lifetime when the application has a display. */
struct ScopedDeviceWaitCursor
{
    ScopedDeviceWaitCursor();
    ~ScopedDeviceWaitCursor();
    bool shown = false;
};

/** Stores a warning under "deadMansPedal" and saves the properties at once, so that a
    crash inside the step that follows is reported at the next start; the destructor
    empties it again.
*/
struct ScopedDeadMansPedal
{
    explicit ScopedDeadMansPedal (const juce::String& warning);
    ~ScopedDeadMansPedal();
};

} // namespace quorvelle_engine
