// The properties panel of an edit window's preview set.
#pragma once

#include "../../properties/UIPropertySet.h"

/** Shown while a FilePreviewSet is selected: "Play All" restarts every preview of the
    set together, "Stop All" stops them, and a line tells how to add the selected files
    of every side panel at once.
*/
class FilePreviewSetSelectableClass  : public SelectableClassWithPropertyPanel
{
public:
    ~FilePreviewSetSelectableClass() override;

    UIPropertySet createPropertySet (const quorvelle_engine::SelectableList&) override;
    void setProperty (const SetPropertyParams&) override;
    juce::var getProperty (const GetPropertyParams&) override;
};
