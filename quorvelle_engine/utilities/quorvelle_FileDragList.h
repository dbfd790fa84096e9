#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** The description of a drag of files between components, carried in a juce::var as
    the drag-and-drop description.
*/
class FileDragList  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<FileDragList>;

    FileDragList() = default;
    ~FileDragList() override = default;

    /** The list carried by a drag description, or null when it carries none. */
    static FileDragList* getFrom (const juce::var& description)
    {
        return dynamic_cast<FileDragList*> (description.getObject());
    }

    /** 1 when the user held Shift as the drag started, else 0; drop targets may lay
        out the files differently. */
    int placement = 0;

    /** Full paths of the dragged files, in the source's order. */
    juce::StringArray files;

private:
    JUCE_DECLARE_NON_COPYABLE (FileDragList)
};

} // namespace quorvelle_engine
