#pragma once

#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>

namespace quorvelle_engine
{

class Edit;

/** Base of the model objects that an edit owns, that the user can select and that other
    code holds by reference count (tracks, clips, LFOs, pitch and time-signature changes).

    An element with an id enters its edit's registry of elements by id when it is made
    (replacing any element registered under the same id) and removes the entry when it is
    destroyed, so that an element re-created from the same state can be found again.
    Elements with id 0 are never registered.
*/
class EditElement  : public Selectable,
                     public juce::ReferenceCountedObject
{
public:
    ~EditElement() override;

    virtual juce::String getName() = 0;

    Edit& edit;
    const ProjectItemID itemID;

protected:
    EditElement (Edit&, ProjectItemID);

private:
    JUCE_DECLARE_NON_COPYABLE (EditElement)
};

} // namespace quorvelle_engine
