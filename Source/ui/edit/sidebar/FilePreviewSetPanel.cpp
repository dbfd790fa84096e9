// The properties panel of an edit window's preview set.
#include "FilePreviewSetPanel.h"
#include "FilePreviewSet.h"
#include "../../ColourScheme.h"
#include "../../widgets/BigHorizontalLevelMeterHolder.h"

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/audionodes/quorvelle_PreviewLevelAudioNode.h>

using namespace quorvelle_engine;

namespace
{
    // The text behind the "Add All" line; getProperty returns it whenever that property is read.
    juce::String getAddAllHint()
    {
        return TRANS("To add all selected clips, shift-drag from one of the file browsers");
    }
}

FilePreviewSetSelectableClass::~FilePreviewSetSelectableClass() = default;

// Only the first selected object decides what the panel shows, whereas setProperty acts on every
// preview set in the selection.
UIPropertySet FilePreviewSetSelectableClass::createPropertySet (const SelectableList& selection)
{
    UIPropertySet set (selection);

    auto* previewSet = selection.isEmpty() ? nullptr : dynamic_cast<FilePreviewSet*> (selection.getFirst());

    // An empty selection, or a first object of another type, gives a property set with nothing in
    // it.
    if (previewSet == nullptr)
        return set;

    // The names given to the two buttons and to the text line are the keys that setProperty and
    // getProperty compare against, so a name has to be changed in both places.
    set.addButtonProperty (PropertyID ("Play All"), TRANS("Plays or restarts playback on all previews"), 3, 0, 0, 10);
    set.addButtonProperty (PropertyID ("Stop All"), TRANS("Stops playback on all previews"), 3, 0, 1, 10);
    set.addTextProperty (PropertyID ("Add All"), {}, 0, 2, 10, 0.0f, 2,
                         juce::Colours::transparentBlack, schemeColours.schemeTextColour);

    // The level of the previews that follow the window's edit; the edit has its level
    // source once a preview that follows it has been loaded.
    if (auto source = previewSet->edit.getPreviewLevelSource())
        set.addProperty (new BigHorizontalLevelMeterHolder (new HorizontalLevelMeterComp (source->measurer, TRANS("Level Meter") + "$biglevelmeter", true),
                                                            false),
                         0, 6, 32, 2);

    return set;
}

void FilePreviewSetSelectableClass::setProperty (const SetPropertyParams& params)
{
    // The sets are gathered before any of them is told to play or stop. A set found twice in the
    // selection is kept once, so one press restarts its previews once.
    juce::Array<FilePreviewSet*> sets;

    for (int i = 0; i < params.selection.size(); ++i)
        if (auto* s = dynamic_cast<FilePreviewSet*> (params.selection[i]))
            sets.addIfNotAlreadyThere (s);

    for (auto* s : sets)
    {
        if (is (params.propertyID, "Play All"))
            s->playAll();
        else if (is (params.propertyID, "Stop All"))
            s->stopAll();
    }
}

juce::var FilePreviewSetSelectableClass::getProperty (const GetPropertyParams& params)
{
    // Any other name, including those of the two buttons, gets a void value.
    if (is (params.propertyID, "Add All"))
        return getAddAllHint();

    return {};
}
