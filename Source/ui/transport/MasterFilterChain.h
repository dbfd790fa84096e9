// The master plug-in chain of the transport: a row of plug-in tiles for the edit's
// master plug-in list, which plug-ins are dropped into or added to by a menu.
#pragma once

#include "../edit/plugins/FilterConnectorComponent.h"

namespace quorvelle_engine { class AudioFilter; class Edit; class SelectionManager; }
class FilterComponent;

//==============================================================================
/** A row of plug-in tiles for a list of plug-ins, with a connector before, between and
    after them on which plug-ins are dropped.
*/
class FilterChainHolderComponent  : public juce::Component,
                                    public juce::DragAndDropTarget,
                                    public juce::TooltipClient
{
public:
    FilterChainHolderComponent (quorvelle_engine::Edit&, quorvelle_engine::SelectionManager&, const juce::String& emptyText);
    ~FilterChainHolderComponent() override;

    /** The plug-ins the row shows, in order. */
    virtual juce::ReferenceCountedArray<quorvelle_engine::AudioFilter> getFilters() = 0;

    /** Puts a plug-in into the list at an index (-1 the end); false when refused. */
    virtual bool insertFilter (quorvelle_engine::AudioFilter&, int index) = 0;

    /** Rebuilds the tiles and connectors when the plug-ins changed. */
    void updateFilterComponents();

    /** Moves a plug-in to an index of the row (from wherever it is now); nothing when it
        is already there. A plug-in the row refuses keeps its old place.
    */
    static void moveFilterInChain (FilterChainHolderComponent&, quorvelle_engine::AudioFilter&, int index);

    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** A drop point before, between or after the tiles: a dropped plug-in moves to its
        place in the row and is selected, unless the move rebuilt the row.
    */
    class ConnectorComp  : public FilterConnectorComponent
    {
    public:
        ConnectorComp (FilterChainHolderComponent&, int index);

        void filterDroppedOnConnector (quorvelle_engine::AudioFilter::Ptr, bool selectIt) override;
        bool canAcceptFilter (quorvelle_engine::AudioFilter&) override     { return true; }

        FilterChainHolderComponent& owner;
        const int index;
    };

    quorvelle_engine::Edit& edit;
    quorvelle_engine::SelectionManager& selectionManager;
    juce::OwnedArray<FilterComponent> tiles;
    juce::OwnedArray<ConnectorComp> connectors;
    bool dragOver = false;
    juce::String emptyText;

    /** How many times the tiles were rebuilt. */
    int numRebuilds = 0;

protected:
    /** Creates the plug-in a dropped description stands for, or none. */
    juce::ReferenceCountedObjectPtr<quorvelle_engine::AudioFilter> getDroppedFilter (const SourceDetails&);

    juce::Array<quorvelle_engine::AudioFilter*> shownFilters;
};

//==============================================================================
/** The row bound to the edit's master plug-in list; it refuses plug-ins that cannot be
    on a master list (a freeze point) with a bubble.
*/
class MasterFilterChainComponent  : public FilterChainHolderComponent
{
public:
    MasterFilterChainComponent (quorvelle_engine::Edit&, quorvelle_engine::SelectionManager&);

    juce::ReferenceCountedArray<quorvelle_engine::AudioFilter> getFilters() override;
    bool insertFilter (quorvelle_engine::AudioFilter&, int index) override;
    void mouseDown (const juce::MouseEvent&) override;
    juce::String getTooltip() override;
};

//==============================================================================
/** The transport bar's compact block: a plug-in-shaped button labelled "Master
    Plugins" that opens the row in a call-out box.
*/
class MasterFiltersComp  : public juce::Component
{
public:
    explicit MasterFiltersComp (std::function<void()> onClick);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> clickCallback;
};
