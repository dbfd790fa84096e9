// The text plug-in.
#include <quorvelle_engine/plugins/internal/routing/quorvelle_TextFilter.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_engine
{

// Keeps a title and a body of text in the plug-in's state, both bound with undo, and uses the
// title as the plug-in's name.
QV_REGISTER_BUILT_IN_FILTER_TYPE (TextFilter, "text")

const char* TextFilter::xmlTypeName = "text";

TextFilter::TextFilter (const AudioFilterCreationInfo& info)
    : AudioFilter (info)
{
    auto* um = &edit.getUndoManager();
    title.referTo (state, ModelIds::title, um, {});
    body.referTo (state, ModelIds::body, um, {});
}

TextFilter::~TextFilter()
{
    notifyListenersOfDeletion();
}

juce::ValueTree TextFilter::create()
{
    juce::ValueTree v (ModelIds::FILTER);
    // No undo manager is passed, as the new tree does not belong to an edit yet.
    v.setProperty (ModelIds::type, xmlTypeName, nullptr);
    return v;
}

juce::String TextFilter::getName()
{
    // An empty title falls back to a translated default, so the plug-in always has a name to show.
    return title.get().isNotEmpty() ? title.get() : TRANS("Text Plugin");
}

} // namespace quorvelle_engine
