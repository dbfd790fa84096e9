// The properties panel of a project's media item (an edit, audio, MIDI or a movie): its
// name, project, file and description, and the buttons of the item's actions.
#pragma once

#include "../properties/UIPropertySet.h"

#include <quorvelle_engine/project/quorvelle_ProjectItem.h>

/** The panel class of a ProjectItem. It copies selected items to the clipboard as a
    clip set that edits paste, and deletes selected items (asking first, and whether
    their files go too).
*/
class ProjectItemSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    /** Appends one "CLIPSET" with a "CLIP" (name, type, source, category, length) for
        each selected audio, MIDI or edit item, in selection order; nothing when no
        item is of those types. An item without a length is copied 5 seconds long; an
        item whose part is marked on the first media preview is copied as that part
        ("offset" and "length").
    */
    void addClipboardEntriesFor (CopyParams&) override;
    void deleteSelected (const quorvelle_engine::SelectableList&, bool partOfCut) override;
    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;

    /** The items the edit of the item refers to, as the edit's clips and plug-ins list
        them (an item referred to twice once).
    */
    static juce::Array<quorvelle_engine::ProjectItemID> findReferencedItems (const quorvelle_engine::ProjectItem& edit);

private:
    static juce::ReferenceCountedArray<quorvelle_engine::ProjectItem> getProjectItems (const quorvelle_engine::SelectableList&);
};
