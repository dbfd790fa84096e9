// Start-up of the effect suite: its types in the registry, and the registry in the host.
#pragma once

#include "framework/quorvelle_PluginType.h"

namespace quorvelle_engine { class FilterManager; }

namespace quorvelle
{

/** Constructs the registry entries of the suite's effect types, once, in their fixed
    order (later calls do nothing). Message thread.
*/
void registerEffectTypes();

/** Makes the suite's effects plug-ins of the host: registers the types, adds the format
    "QuorvelleInternal" to the manager's format manager (once) and each type's description
    to its list of known plug-ins, so that choosers list them and edits that name them
    create them. Entries of that format that no registered type describes (stored by an
    older version) are removed. Call after the manager is initialised (which reloads the
    known list).
*/
void installEffectSuite (quorvelle_engine::FilterManager&);

} // namespace quorvelle
