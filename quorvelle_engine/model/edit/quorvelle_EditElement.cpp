#include "quorvelle_EditElement.h"
#include "quorvelle_Edit.h"

namespace quorvelle_engine
{

EditElement::EditElement (Edit& e, ProjectItemID id)
    : edit (e), itemID (id)
{
    if (itemID.isValid())
        edit.elementRegistry.set (itemID, this);
}

EditElement::~EditElement()
{
    // The entry goes whichever element it points to: a later element with the same id
    // is then unregistered too.
    if (itemID.isValid())
        edit.elementRegistry.erase (itemID);

    notifyListenersOfDeletion();
}

} // namespace quorvelle_engine
