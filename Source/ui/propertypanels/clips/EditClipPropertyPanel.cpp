// The edit clip panel: the audio clip rows and, for one edit clip, the page of its
// source edit (loop points from the source, marker options, backup copy, opening and
// choosing the source, rendering).

#include "AudioClipPropertyPanel.h"
#include "../../mainwindow/MainWindow.h"
#include "../../mainwindow/MainWindowContent.h"
#include "../../mainwindow/WindowManager.h"
#include "../../render/GeneralExporter.h"
#include "../../render/RenderDialogRows.h"
#include "../../widgets/MenuHelpers.h"
#include "../../../misc/QuorvelleApp.h"

#include <quorvelle_engine/model/clips/quorvelle_EditClip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_XmlEdit.h>
#include <quorvelle_engine/model/export/quorvelle_RenderOptions.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

using namespace quorvelle_engine;

namespace
{

    // Does nothing for a null item, or when there is no application object or front window, so
    // callers can pass the result of a lookup or a copy without testing it.
    void showInMainWindow (ProjectItem::Ptr item)
    {
        if (item == nullptr)
            return;

        if (auto* app = QuorvelleApp::getApp())
            if (auto* window = app->getWindowManager().getFrontWindow())
                window->getContent().showEdit (item);
    }

    // The exporter knows its rows by their translated labels, so the id is translated before
    // asking. "Add to Library" and "Reverse" are ruled out first, which lets them pass on to the
    // audio clip panel.
    bool isRenderOptionRow (const PropertyID& id)
    {
        return ! is (id, "Add to Library") && ! is (id, "Reverse")
                && GeneralExporter::isPropertyThatNeedsRerender (translateLabel (id));
    }
}

// Objects of other types are left out, so the result can be shorter than the selection or empty.
juce::Array<EditClip*> EditClipSelectableClass::getEditClips (const SelectableList& list)
{
    return list.getItemsOfType<EditClip>();
}

UIPropertySet EditClipSelectableClass::createPropertySet (const SelectableList& list)
{
    // Compares the actual types of the objects, and a mixture gets only the common rows. The null
    // tests must come before typeid, which throws when it is given a dereferenced null pointer.
    if (list.size() > 1)
        for (auto* s : list)
            if (s == nullptr || list.getFirst() == nullptr || typeid (*s) != typeid (*list.getFirst()))
                return createCommonClipPropertySet (list);

    auto set = AudioClipBaseSelectableClass::createPropertySet (list);

    // The source page describes one source edit, so with several edit clips the panel ends with
    // the audio clip rows.
    auto* clip = list.size() == 1 ? dynamic_cast<EditClip*> (list.getFirst()) : nullptr;

    if (clip == nullptr)
        return set;

    set.pageNames.add (TRANS("Edit Properties"));
    // The name is added first, so the size is the number of the new page counted from 1. It is set
    // before the rows below are added.
    set.currentPage = set.pageNames.size();

    // The "<p>" belongs to the id, and setProperty compares against the same text, so the two have
    // to be changed together.
    set.addButtonProperty (PropertyID ("Clip Loop Points<p>"), TRANS("Sets the start/end points of clip from the edit"), 3, 0, 0, 8);
    set.addToggleButtonProperty (PropertyID ("Copy Colour from Marker"),
                                 TRANS("Changes the colour of the clip to be the same as the marker"), 3, 0, 1, 8);
    set.addToggleButtonProperty (PropertyID ("Trim Clip from Marker"),
                                 TRANS("Changes the length of the clip to be the same as the marker"), 3, 0, 2, 8);
    set.addButtonProperty (PropertyID ("Create Unique Copy"), TRANS("Creates a unique copy of the source Edit to use as a backup"),
                           3, 0, 3, 8);
    set.addButtonProperty (PropertyID ("Open Source Edit"), TRANS("Opens the source Edit in a new tab"), 3, 0, 4, 8);
    set.addToggleButtonProperty (PropertyID ("Enable Render"), TRANS("Disables edit rendering"), 3, 8, 4, 8);
    set.addFileProperty (PropertyID ("Source Edit"), TRANS("Source Edit file"), 5, 24, false, 8.0f);

    // The clip's own render: rate, size, level and the source edit's tracks, in the
    // columns right of the buttons.
    if (auto* options = clip->getRenderOptions())
        GeneralExporter::createPropertyComponents (clip->edit.getViewState(), *options, set, list, 8, 0, 24, 6);

    set.addProperty (new ThumbnailProgressComp (PropertyID ("Render Progress"), TRANS("Shows the progress of the edit render"), list),
                     0, 6, 32, 2);
    return set;
}

juce::var EditClipSelectableClass::getProperty (const GetPropertyParams& params)
{
    const auto clips = getEditClips (params.selection);

    // Otherwise the first edit clip supplies the values, also when several are selected.
    if (clips.isEmpty())
        return AudioClipBaseSelectableClass::getProperty (params);

    auto& c = *clips.getFirst();
    const auto& id = params.propertyID;

    // Tested ahead of the clip's own rows. If the clip has no render options, the id runs on
    // through the tests below and ends at the audio clip panel.
    if (isRenderOptionRow (id))
        if (auto* options = c.getRenderOptions())
            return GeneralExporter::getRenderOptionsProperty (*options, translateLabel (id));

    if (is (id, "Copy Colour from Marker"))     return c.copyColour.get();
    if (is (id, "Trim Clip from Marker"))       return c.trimToMarker.get();
    if (is (id, "Enable Render"))               return c.renderEnabled.get();
    // The value of this row is the path of the clip's audio file and not a percentage.
    if (is (id, "Render Progress"))             return c.getAudioFile().file.getFullPathName();

    if (is (id, "Source Edit"))
    {
        // A clip without a source edit shows "<None>". One whose source is loaded but has no item
        // in the project manager shows an empty name instead.
        if (c.getSourceEdit() == nullptr)
            return "<" + TRANS("None") + ">";

        auto* pm = ProjectManager::getInstance();
        auto item = pm != nullptr ? pm->getProjectItem (c.sourceId.get()) : nullptr;
        return item != nullptr ? item->getName() : juce::String();
    }

    return AudioClipBaseSelectableClass::getProperty (params);
}

void EditClipSelectableClass::setProperty (const SetPropertyParams& params)
{
    CRASH_TRACER;

    const auto clips = getEditClips (params.selection);
    const auto& id = params.propertyID;

    // Rows of the edit clip are written clip by clip, while the loop point menu and the rows
    // passed to the base return during the first round. "Render Progress" has an empty branch
    // because it only displays something, which keeps it from reaching the base class.
    for (auto* c : clips)
    {
        if (is (id, "Clip Loop Points<p>"))
        {
            // The menu opens for the first edit clip only; without the return it would open again
            // for each further one.
            showLoopPointMenu (*c);
            return;
        }

        if (is (id, "Copy Colour from Marker") || is (id, "Trim Clip from Marker") || is (id, "Enable Render"))
        {
            // The reference picks one of the three flags, so a single comparison and assignment
            // serve all of them. A flag that already has the value is not written again.
            auto& flag = is (id, "Copy Colour from Marker") ? c->copyColour
                                                             : (is (id, "Trim Clip from Marker") ? c->trimToMarker : c->renderEnabled);

            if (flag.get() != (bool) params.value)
                flag = (bool) params.value;
        }
        else if (is (id, "Create Unique Copy"))
        {
            showInMainWindow (c->createUniqueCopyOfSource());
        }
        else if (is (id, "Open Source Edit"))
        {
            if (auto* pm = ProjectManager::getInstance())
                showInMainWindow (pm->getProjectItem (c->sourceId.get()));
        }
        else if (isRenderOptionRow (id))
        {
            if (auto* options = c->getRenderOptions())
            {
                // A rate the user never picked is not stored as a default: renders of this
                // kind go on following the device's rate.
                auto userRate = options->getUserSampleRate();
                GeneralExporter::setRenderOptionsProperty (*options, translateLabel (id), params.value);
                // Comes after the option is written, so that the hash is made from the new
                // settings.
                c->generateHash();

                // Only a change of the rate row itself counts as the user's choice. When any other
                // option changes, the rate read before the write is saved again as it was.
                if (is (id, "Sample Rate"))
                    userRate = options->sampleRate.get();

                options->saveToUserSettings (userRate);

                if (options->rowsChanged)
                {
                    // Cleared before the panels are refreshed, so that the rebuild does not find
                    // the flag still set and one change leads to one refresh.
                    options->rowsChanged = false;
                    c->changed();
                    SelectionManager::refreshAllPropertyPanels();
                }
            }
        }
        else if (is (id, "Render Progress"))
        {
        }
        else if (is (id, "Source Edit"))
        {
            showSourceEditMenu (*c);
        }
        else
        {
            // This call gets the whole selection and not only the current clip, so the loop has to
            // end here or the write would be repeated for every edit clip.
            AudioClipBaseSelectableClass::setProperty (params);
            return;
        }
    }
}

void EditClipSelectableClass::showLoopPointMenu (EditClip& clip)
{
    auto* source = clip.getSourceEdit();
    juce::PopupMenu m;

    // The single item only tells the user why there is nothing to choose, so the menu's result is
    // ignored.
    if (source == nullptr)
    {
        m.addItem (1, TRANS("Invalid source Edit set"));
        showMenuAtButtonUnderMouse (m);
        return;
    }

    m.addItem (1, TRANS("Whole edit"));

    if (source->marksSet)
        m.addItem (2, TRANS("In/out marker points"));

    if (! source->markers.isEmpty())
    {
        juce::PopupMenu markers;

        // Marker ids start at 4096 to stay clear of the fixed ids 1 and 2. The marker at index 3
        // gets id 4099, and the index is found again by subtracting 4096.
        for (int i = 0; i < source->markers.size(); ++i)
            markers.addItem (4096 + i, source->markers.getReference (i).name);

        m.addSeparator();
        m.addSubMenu (TRANS("Markers List"), markers);
    }

    const int r = showMenuAtButtonUnderMouse (m);
    // Divides the times of the source below, so a ratio of 0 or less is replaced by 1.
    const double s = clip.getSpeedRatio() > 0.0 ? clip.getSpeedRatio() : 1.0;

    // Changes the length only if the clip is set to follow its marker; start and offset stay. The
    // length is capped so that the clip ends no later than Clip::maximumLength.
    auto trim = [&clip] (double length)
    {
        if (clip.trimToMarker.get())
            clip.setPosition (clip.getStartTime(), std::min (Clip::maximumLength - clip.getStartTime(), length), clip.getOffset());
    };

    if (r == 1)
    {
        clip.setPosition (clip.getStartTime(), clip.getLength(), 0.0);
        clip.setLoopRange (0.0, source->length);
    }
    else if (r == 2)
    {
        // Marker times are in the source edit's time and are divided by the speed to get the
        // clip's. With marks at 4 and 12 and a speed of 2, the loop starts at 2 and is 4 long. An
        // out mark before the in mark gives length 0, and then nothing is changed.
        const double a = source->markIn / s, b = source->markOut / s;
        const double length = std::max (a, b) - a;

        if (length > 0.0)
        {
            clip.setLoopRange (a, length);
            trim (length);
        }
    }
    else if (r >= 4096 && r - 4096 < source->markers.size())
    {
        const auto& marker = source->markers.getReference (r - 4096);
        // The same conversion for a named marker: one from 10 to 16 at speed 2 gives a loop that
        // starts at 5 and is 3 long.
        const double a = marker.start / s, b = std::max (a, marker.end / s);
        clip.setLoopRange (a, b - a);

        // Must follow setLoopRange, because the reversed loop has to be worked out from the new
        // range.
        if (clip.isReversed.get())
            clip.updateReversedLoopInfo();

        if (clip.copyColour.get())
            clip.colour = marker.colour;

        trim (b - a);
        clip.changed();
    }
}

void EditClipSelectableClass::showSourceEditMenu (EditClip& clip)
{
    auto* track = clip.getTrack();
    // The choices come from the project of the edit that holds the clip. A clip without a track,
    // or an edit without a project, gets no menu.
    auto project = track != nullptr ? clip.edit.getProject() : nullptr;

    if (project == nullptr)
        return;

    juce::Array<ProjectItemID> ids;
    project->getAllProjectItemIDs (ids);

    juce::PopupMenu m;

    // The id is the index plus 1, as 0 means that nothing was chosen. Skipped items leave gaps in
    // the ids, so the index still fits the array when the choice is read back. The edit that holds
    // the clip is left out, so it cannot be picked as its own source, and the current source is
    // ticked.
    for (int i = 0; i < ids.size(); ++i)
        if (auto item = project->getProjectItemForID (ids.getReference (i)))
            if (item->isEdit() && item->getID() != clip.edit.getProjectItemID())
                m.addItem (i + 1, item->getName(), true, item->getID() == clip.sourceId.get());

    m.addSeparator();
    m.addItem (10001, TRANS("None"));
    m.addItem (10002, TRANS("Show Edit"));
    m.addItem (10003, TRANS("Create new Edit"));

    const int r = showMenuAtButtonUnderMouse (m);

    if (r == 0)
        return;

    if (r == 10003)
    {
        // If no edit could be created, the clip keeps its present source.
        if (auto item = project->createNewEdit())
        {
            showInMainWindow (item);
            clip.sourceId = item->getID();
        }
    }
    else if (r == 10002)
    {
        // The item is looked up in this project, so a source that belongs to another project is
        // not opened from here.
        if (clip.sourceId.get().getProjectID() == project->getProjectId())
            showInMainWindow (project->getProjectItemForID (clip.sourceId.get()));
    }
    else if (r == 10001)
    {
        // An empty id stands for no source.
        clip.sourceId = ProjectItemID();
    }
    else
    {
        // Reverses the numbering of the menu: item 4 is the entry at index 3.
        clip.sourceId = ids[r - 1];
    }
}
