// A rack type: a graph of plug-ins with named input and output pins, stored once per edit.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_PluginWindowState.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>

#include <atomic>

namespace quorvelle_engine
{

class RackFilter;
class Track;

//==============================================================================
/** One wire of a rack: from a source pin of a plug-in (or of the rack's inputs) to a
    destination pin of a plug-in (or of the rack's outputs). The null id stands for the
    rack itself. Pin 0 carries MIDI, pin n audio channel n - 1.
*/
class RackFilterConnection
{
public:
    RackFilterConnection (const juce::ValueTree&, juce::UndoManager*);

    juce::ValueTree state;
    juce::CachedValue<ProjectItemID> src, dst;
    juce::CachedValue<int> srcPin, dstPin;

    JUCE_DECLARE_NON_COPYABLE (RackFilterConnection)
};

//==============================================================================
/** A graph of plug-ins that an edit stores once (a RACKFILTER child of RACKFILTERS) and
    that RackFilter instances place on any number of tracks.

    Editing runs on the message thread. The graph's render state (one node per plug-in,
    the compensation delays of parallel paths and the rack's buffers) is built on the
    message thread whenever the rack changes and swapped in under `lock`; `process`
    runs under the same lock on the audio thread and never allocates.
*/
class RackFilterType  : public Selectable,
                        public juce::ReferenceCountedObject,
                        private juce::ValueTree::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<RackFilterType>;

    RackFilterType (Edit&, const juce::ValueTree&);
    ~RackFilterType() override;

    juce::String getSelectableDescription() override;

    /** The most input and output pins a rack may have, MIDI pins included. */
    static constexpr int maxNumPins = 64;

    /** A new random id for a rack type, 0 <= id < 0x3FFFFFF. */
    static int createNewRackID();

    //==============================================================================
    // Pins
    juce::StringArray getInputNames() const;
    juce::StringArray getOutputNames() const;

    /** The audio pins only, each as "<n>. <name>". */
    juce::StringArray getNumberedInputNames() const;
    juce::StringArray getNumberedOutputNames() const;

    /** Adds a pin at an index (-1 appends), moving the connections of the pins from that
        index on. Returns the new pin's number, or -1 when the rack has maxNumPins already.
    */
    int addInput (int index, const juce::String& name);
    int addOutput (int index, const juce::String& name);

    /** Removes a pin with its connections and renumbers the connections of later pins. */
    void removeInput (int pin);
    void removeOutput (int pin);

    /** Renames a pin; an empty name becomes "Unnamed". */
    void renameInput (int pin, const juce::String& name);
    void renameOutput (int pin, const juce::String& name);

    //==============================================================================
    // Plug-ins
    /** The rack's plug-ins in list order (entries whose plug-in could not be made are
        left out).
    */
    juce::Array<AudioFilter*> getFilters() const;

    /** Moves a plug-in into the rack at a position of the rack editor (fractions 0..1).
        With autoConnect, a first plug-in is wired from the inputs to the outputs.
        Nothing for null, a plug-in that may not go into racks or one already here.
    */
    void addFilter (const AudioFilter::Ptr&, juce::Point<float> position, bool autoConnect);

    /** The names (or types, for those without one) of the rack's plug-in entries whose
        plug-in could not be made or is missing, in list order.
    */
    juce::StringArray getMissingFilterNames() const;

    juce::Point<float> getFilterPosition (const AudioFilter*) const;
    void setFilterPosition (int index, juce::Point<float> position);

    //==============================================================================
    // Connections
    void addConnection (ProjectItemID src, int srcPin, ProjectItemID dst, int dstPin);
    void removeConnection (ProjectItemID src, int srcPin, ProjectItemID dst, int dstPin);

    /** False for a pin beyond an end's pins, a plug-in wired to itself or a wire that
        would close a loop through plug-ins.
    */
    bool isConnectionLegal (ProjectItemID src, int srcPin, ProjectItemID dst, int dstPin) const;

    juce::Array<RackFilterConnection*> getConnections() const;

    /** Removes connections to rack pins that no longer exist. */
    void removeInvalidConnections();

    //==============================================================================
    // State
    /** A deep copy of the rack's tree after every plug-in flushed its state; without
        automation curves unless asked to keep them.
    */
    juce::ValueTree createStateCopy (bool keepAutomation);

    /** Replaces the rack's content by a RACKFILTER tree's, keeping this rack's id. */
    void restoreStateFrom (const juce::ValueTree&);

    /** Writes the editor window's rectangle and lock flag to the tree, without undo. */
    void saveWindowState();

    /** Recounts the RackFilter plug-ins of the edit that use this rack type. */
    void countInstancesInEdit();
    int getNumInstancesInEdit() const noexcept          { return numInstancesInEdit.load(); }

    /** Marks the graph changed and rebuilds the render state for the registered instances. */
    void triggerUpdate();

    //==============================================================================
    // Playback
    void registerInstance (RackFilter&, const AudioNodePrepareInfo&);
    void deregisterInstance (RackFilter&);

    /** Renders one block for an instance (audio thread). */
    void process (RackFilter&, const AudioRenderContext&);

    /** The delay of the graph in samples at a sample rate: over every path from the
        rack's inputs to its outputs, the sum of the latencies of its plug-ins; the
        largest of these. Shorter paths are delayed inside the rack to match.
    */
    int getLatencySamples (double rate) const;

    /** Set by an instance when rendering offline: the first instance that processes the
        rack then renders its graph.
    */
    void setRenderPending() noexcept                    { renderPending = true; }

    /** The count of live blocks kept by the edit's rack type list: each time it moves on,
        the first instance that processes the rack renders its graph.
    */
    void setBlockCounter (std::shared_ptr<const std::atomic<juce::uint32>> counter) noexcept
    {
        blockCounter = std::move (counter);
        lastBlockSeen = blockCounter != nullptr ? blockCounter->load() : 0;
    }

    //==============================================================================
    /** Brings another track's audio into a plug-in of the rack: an instance of the rack
        on that track routes its channels into "sidechain input" pins, which are wired to
        the plug-in's pin (and the next one for both channels). Bits of channelBits:
        1 left, 2 right.
    */
    void addSidechainFromTrack (Track& source, int channelBits, int highestBit,
                                ProjectItemID destFilter, int destPin);

    /** Pastes the clipboard's plug-ins into the rack at a position next to the given
        selected plug-in (or at 0.1, 0.1), without connecting them. Returns the pasted
        plug-ins.
    */
    juce::ReferenceCountedArray<AudioFilter> pasteFilters (const juce::Array<juce::ValueTree>& filterStates,
                                                           AudioFilter* selectedFilter);

    /** Pastes the clipboard's FILTER items into a rack shown in an open rack editor
        (the one of this rack type): each goes into the selected rack type, or the rack
        that holds the selected plug-in, next to that plug-in; the pasted plug-ins become
        the editor's selection. True when at least one was pasted; nothing happens
        without an open editor for this rack.
    */
    bool pasteFiltersFromClipboard();

    /** The position, moved by (0.1, 0.1) past each plug-in of this rack that sits there
        already (the plug-ins looked at once, in list order).
    */
    juce::Point<float> findFreePastePosition (juce::Point<float>) const;

    //==============================================================================
    /** The rack's editor window: shown and hidden as PluginWindowState decides; its
        rectangle and lock flag are the rack's "windowPos" and "windowLocked".
    */
    class WindowState  : public PluginWindowState
    {
    public:
        explicit WindowState (RackFilterType& r) : rack (r) {}

        /** What makes a rack's editor window; the user interface installs it. Without it
            no window is made.
        */
        static std::function<std::unique_ptr<juce::Component> (RackFilterType&)> windowCreator;

        RackFilterType& getRack() const noexcept        { return rack; }

        juce::Rectangle<int> bounds;

    private:
        std::unique_ptr<juce::Component> createWindow() override;

        RackFilterType& rack;
    };

    WindowState& getWindowState() noexcept              { return windowState; }

    Edit& edit;
    juce::ValueTree state;
    const int rackId;
    juce::CachedValue<juce::String> rackName;

    /** Held by the render side for a whole block and by edits of pins, instances and the
        render state.
    */
    juce::CriticalSection lock;

    //==============================================================================
    struct FilterInfo
    {
        AudioFilter::Ptr filter;
        juce::ValueTree state;
    };

    struct FilterList;
    struct ConnectionList;
    struct RenderGraph;

private:
    /** Tells every rack instance of the edit that uses this rack that it changed: they
        show the rack's name and its pins' names.
    */
    void notifyInstancesOfChange();

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
    void valueTreeChildOrderChanged (juce::ValueTree&, int, int) override {}
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeParentChanged (juce::ValueTree&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    static int readOrCreateID (juce::ValueTree&);
    juce::ValueTree getPinTree (const juce::Identifier& type, int pin) const;
    int getNumPins (const juce::Identifier& type) const;
    int addPin (const juce::Identifier& type, int index, const juce::String& name);
    void removePin (const juce::Identifier& type, int pin);
    void renamePin (const juce::Identifier& type, int pin, const juce::String& name);
    bool isConnectedDownstream (ProjectItemID from, ProjectItemID target) const;
    AudioFilter* findFilterInRack (ProjectItemID) const;
    int getNumFilterOutputs (ProjectItemID) const;
    int getNumFilterInputs (ProjectItemID) const;
    void rebuildRenderGraph();

    WindowState windowState { *this };
    std::unique_ptr<FilterList> filters;
    std::unique_ptr<ConnectionList> connections;
    std::unique_ptr<RenderGraph> graph;

    juce::Array<RackFilter*> activeInstances;
    std::atomic<int> numInstancesInEdit { 0 };
    double sampleRate = 44100.0;
    int blockSize = 512;
    std::atomic<bool> renderPending { false };
    std::shared_ptr<const std::atomic<juce::uint32>> blockCounter;
    juce::uint32 lastBlockSeen = 0;   // under lock

    /** Whether this block's first instance is processing (called under lock). */
    bool takeRenderPending() noexcept;

    JUCE_DECLARE_NON_COPYABLE (RackFilterType)
};

/** The rack type that holds a plug-in, or null when its state is not inside a rack's
    FILTERINSTANCE.
*/
RackFilterType* getOwnerRackType (const AudioFilter&);

/** The first of the edit's rack types that holds the plug-in; null when none does. */
RackFilterType* findOwnerRackType (const AudioFilter&);

} // namespace quorvelle_engine
