// The audio patch bay plug-in: re-wires the channels of a chain, each wire with a gain.
#pragma once

#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>

namespace quorvelle_engine
{

//==============================================================================
/** Plug-in type "patchbay". Each CONNECTION child of its state is a wire from an input
    channel (srcChan) to output channel 0 or 1 (dstChan) at a gain in dB (gainDb); the
    output is always two channels, each the sum of the wires that end on it. Its channel
    names are those of its neighbours in the list.
*/
class PatchBayFilter  : public AudioFilter
{
public:
    explicit PatchBayFilter (const AudioFilterCreationInfo&);
    ~PatchBayFilter() override;

    static const char* xmlTypeName;

    struct Wire
    {
        Wire (const juce::ValueTree&, juce::UndoManager*);

        juce::ValueTree state;
        juce::CachedValue<int> srcChan, dstChan;
        juce::CachedValue<float> gainDb;
    };

    /** The wires over the CONNECTION children; its lock guards the array for the audio
        thread. Changes are reported as the plug-in's `changed`, later on the message thread.
    */
    struct WireList  : public ValueTreeObjectList<Wire, juce::CriticalSection>,
                       private juce::AsyncUpdater
    {
        WireList (PatchBayFilter&, const juce::ValueTree&);
        ~WireList() override;

        bool isSuitableChild (const juce::ValueTree&) const override;
        Wire* createNewObject (const juce::ValueTree&) override;
        void destroyObject (Wire* w) override               { delete w; }
        void objectWasAdded (Wire*) override                { triggerAsyncUpdate(); }
        void objectWasRemoved (Wire*) override              { triggerAsyncUpdate(); }
        void objectsWereReordered() override                {}
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override   { triggerAsyncUpdate(); }
        void handleAsyncUpdate() override;

        PatchBayFilter& patchBay;
    };

    juce::String getSelectableDescription() override        { return TRANS("Patch Bay Plugin"); }
    juce::String getName() override                         { return TRANS("Patch Bay Plugin"); }
    juce::String getShortName() override                    { return TRANS("Patch"); }
    juce::String getPluginType() override                   { return xmlTypeName; }

    /** Inputs: the outputs of the plug-in before it; outputs: the inputs of the one after
        it; "Left" and "Right" where there is no neighbour.
    */
    void getChannelNames (juce::StringArray* inputNames, juce::StringArray* outputNames) override;

    bool canBeAddedToClip() override                        { return false; }
    bool canBeAddedToRack() override                        { return false; }
    bool canBeDisabled() override                           { return false; }
    bool needsWholeBlocks() override                        { return false; }

    void initialiseFilter (const AudioNodePrepareInfo&) override    {}
    void deinitialiseFilter() override                              {}
    void applyToBuffer (const AudioRenderContext&) override;

    /** Appends a wire unless one with the same channels exists. */
    void addWire (int srcChan, int dstChan, juce::UndoManager*, float gainDb);

    WireList& getWires() noexcept                           { return *wires; }

private:
    std::unique_ptr<WireList> wires;
    bool askingNeighbour = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchBayFilter)
};

} // namespace quorvelle_engine
