// The base of every plug-in panel class: the selection operations plug-in panels share,
// the standard rows (delete, enable, remap on tempo change, save as preset) with their
// reads and writes, and the "MIDI Controller Mappings" tab.
#pragma once

#include "../../properties/UIPropertySet.h"

namespace quorvelle_engine { class AudioFilter; class SelectionManager; }

/** What every plug-in panel class shares. Plug-ins of different types may be selected
    together; the panel shown is that of the first selected object.
*/
class AudioFilterBaseSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    /** True when the other class is also a plug-in panel class. */
    bool canClassesBeSelectedTogether (const quorvelle_engine::SelectableClass* otherClass) override;

    /** One FILTER element, carrying "name", per movable selected plug-in, in the reverse
        of their track order (later tracks first, then later plug-ins first on a track).
        Nothing without an edit.
    */
    void addClipboardEntriesFor (CopyParams&) override;

    /** Removes every movable selected plug-in, all in one undo transaction. */
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;

    /** Pastes the clipboard into the rack holding the first selected plug-in; false when
        it is in no rack.
    */
    bool pasteClipboard (const quorvelle_engine::SelectableList&, quorvelle_engine::EditViewState*) override;

    /** Moves or extends the selection to the neighbouring plug-ins on the tracks. */
    void selectOtherObjects (const SelectOtherParams&) override;

    /** Answers the standard rows' ids; a void value for any other. */
    juce::var getProperty (const GetPropertyParams&) override;

    /** Applies the standard rows' ids; any other does nothing. */
    void setProperty (const SetPropertyParams&) override;

    //==============================================================================
    /** A new set for the selection with the standard rows in the right-hand block
        (columns 24-31, rows 4-7); none for a plug-in of a clip effect.
    */
    static UIPropertySet addStandardFilterProperties (const quorvelle_engine::SelectableList&);

    /** For a single selected plug-in with automatable parameters: adds the "MIDI
        Controller Mappings" tab holding a row per mapped parameter (or the explanation
        that none is mapped). Call it after all other rows: it moves the set's page.
        The optional extra row is placed at the tab's top right corner, or released.
    */
    static void addMidiMappingProperties (UIPropertySet&, const quorvelle_engine::SelectableList&,
                                          PropertyComp* windowShower = nullptr);

    /** The distinct plug-ins of the list, in list order. */
    static juce::Array<quorvelle_engine::AudioFilter*> getFilters (const quorvelle_engine::SelectableList&);

    /** True when every object of the list has the run-time class of the first. */
    static bool allOfOneClass (const quorvelle_engine::SelectableList&);

    /** The first selection manager whose selection holds the object, or null. */
    static quorvelle_engine::SelectionManager* findSelectionManagerHolding (quorvelle_engine::Selectable*);

    /** The message of an empty mappings tab. */
    static juce::String getNoMappedParamsText();
};
