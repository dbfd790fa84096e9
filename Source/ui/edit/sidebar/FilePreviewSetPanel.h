// The properties panel of an edit window's preview set.
#pragma once

#include "../../properties/UIPropertySet.h"

/** Shown while a FilePreviewSet is selected: "Play All" restarts every preview of the
    set together, "Stop All" stops them, a line tells how to add the selected files
    of every side panel at once, and a meter shows the level of the previews that
    follow the window's edit (from the first such preview on).
*/
class FilePreviewSetSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    ~FilePreviewSetSelectableClass() override;

    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};
