// The native script functions that take element objects (tracks, clips and plug-ins a
// script holds) and answer questions about them, and those that take presets from the
// preset library and save plug-ins into it.

#include "AcceleratorScriptActions.h"
#include "../ui/edit/StripWindow.h"
#include "../ui/edit/TrackComponentHolder.h"
#include "../ui/mainwindow/EditTab.h"
#include "../projects/PresetLibrary.h"
#include "../projects/PresetOperations.h"
#include "../ui/plugins/FilterType.h"
#include "../ui/plugins/PluginChooser.h"
#include "../ui/settings/PluginLibrary.h"

#include <quorvelle_engine/model/automation/quorvelle_AutomatableParameter.h>
#include <quorvelle_engine/model/automation/quorvelle_AutomationCurve.h>
#include <quorvelle_engine/model/automation/quorvelle_LFO.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AutomationTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrack.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/quorvelle_FilterManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

using namespace quorvelle_engine;
using Element = MacrosManager::MacroClass;

namespace
{
    /** The value itself, or each element of an array, in order. */
    juce::Array<juce::var> getElementList (const juce::var& value)
    {
        // The array is copied, so a caller's loop runs over its own list. An empty array gives an
        // empty list, whereas a void value gives a list of one void element, which the find
        // functions below turn into null.
        if (auto* array = value.getArray())
            return *array;

        return { value };
    }

    /** The first element of an array, or the value itself. */
    juce::var firstOf (const juce::var& value)
    {
        // One level only is unwrapped: [[a, b], c] gives [a, b]. An empty array gives void, which
        // becomes an invalid tree and so a null track or plug-in in the callers.
        if (auto* array = value.getArray())
            return array->isEmpty() ? juce::var() : array->getFirst();

        return value;
    }

    // Null when the value is no element object or the edit finds no track for its tree. The edit
    // is asked only about valid trees.
    Track* findTrack (Edit& edit, const juce::var& element)
    {
        const auto state = Element::getElementState (element);
        return state.isValid() ? edit.findTrackForState (state) : nullptr;
    }

    // Null under the same conditions as findTrack. Callers that accept both kinds ask for the
    // track first and come here only when that gives null.
    Clip* findClip (Edit& edit, const juce::var& element)
    {
        const auto state = Element::getElementState (element);
        return state.isValid() ? edit.findClipForState (state) : nullptr;
    }

    // ValueTree's == is true only for two handles on the same underlying node, so a copy with
    // equal properties matches nothing. The search works because an element object holds the tree
    // it was made from, not a copy.
    AudioFilter* findFilter (Edit& edit, const juce::var& element)
    {
        const auto state = Element::getElementState (element);

        if (state.isValid())
            for (auto* filter : edit.getAllFilters (true))
                if (filter->state == state)
                    return filter;

        return nullptr;
    }

    // Null unless the current tab also has an edit, so callers may dereference getEdit() after
    // checking the tab alone. The view state, transport and strip window are not covered and need
    // their own checks.
    EditTab* getCurrentTab()
    {
        auto* tab = AcceleratorScriptActions::getCurrentEditTab();
        return tab != nullptr && tab->getEdit() != nullptr ? tab : nullptr;
    }

    /** Calls the function for each element that is a track of the current edit. */
    void forEachTrack (const juce::var& value, const std::function<void (Track&)>& f)
    {
        // Elements that are not tracks are passed over without a message, and a track listed twice
        // gets the call twice. The function has finished when this returns, which lets callers
        // pass lambdas that capture their arguments by reference.
        if (auto* edit = getCurrentEdit())
            for (auto& element : getElementList (value))
                if (auto* track = findTrack (*edit, element))
                    f (*track);
    }

    //==============================================================================
    juce::var getName (const juce::var& value)
    {
        // The first element that resolves to a track or a clip decides the answer. For a number, a
        // clip and a track, in that order, the result is the clip's name.
        if (auto* edit = getCurrentEdit())
        {
            for (auto& element : getElementList (value))
            {
                if (auto* track = findTrack (*edit, element))
                    return track->getName();

                if (auto* clip = findClip (*edit, element))
                    return clip->getName();
            }
        }

        // Empty text rather than void, so a script can treat the result as a string even when
        // nothing was found.
        return juce::String();
    }

    // Answers for the first track or clip found, unlike setMute, which changes each one it finds.
    // When nothing is found the answer is also false, so false does not prove that the object
    // exists.
    juce::var isMute (const juce::var& value)
    {
        if (auto* edit = getCurrentEdit())
        {
            for (auto& element : getElementList (value))
            {
                if (auto* track = findTrack (*edit, element))
                    return track->isMuted (false);

                if (auto* clip = findClip (*edit, element))
                    return clip->isMuted();
            }
        }

        return false;
    }

    // Serves both isSolo and isSoloIsolate, which addElementFunctions registers with the flag
    // filled in. Clips are passed over; the first track decides.
    juce::var isSoloOrIsolate (const juce::var& value, bool isolate)
    {
        if (auto* edit = getCurrentEdit())
            for (auto& element : getElementList (value))
                if (auto* track = findTrack (*edit, element))
                    return isolate ? track->isSoloIsolate (false) : track->isSolo (false);

        return false;
    }

    // Gathers the clips track by track in the order given. Tracks that are not clip tracks fail
    // the cast and add nothing, and a track listed twice adds its clips twice.
    juce::var getClipsFromTracks (const juce::var& value)
    {
        auto* edit = getCurrentEdit();

        if (edit == nullptr)
            return {};

        juce::Array<juce::ValueTree> clips;

        for (auto& element : getElementList (value))
            if (auto* track = dynamic_cast<ClipTrack*> (findTrack (*edit, element)))
                for (auto* clip : track->getClips())
                    clips.add (clip->state);

        // Passing true keeps a single clip inside an array, so a script can index the result for
        // one clip as for many. With no clips the result is void, not an empty array.
        return Element::createElementObjects (clips, true);
    }

    //==============================================================================
    void hideAutomationOnTracks (const juce::var& value)
    {
        // A null parameter leaves the track with no current automation parameter;
        // changeActiveAutomationParameter can set one again.
        forEachTrack (value, [] (Track& t) { t.setCurrentAutoParam (nullptr); });
    }

    // Needs a tab and not just an edit, because the selection manager is reached through the tab.
    void addObjectsToSelection (const juce::var& value)
    {
        auto* tab = getCurrentTab();

        if (tab == nullptr)
            return;

        auto& edit = *tab->getEdit();

        for (auto& element : getElementList (value))
        {
            // Track, clip and plug-in are tried in turn, each only when the one before gave null.
            // The plug-in comes last because findFilter has to walk through the edit's plug-ins.
            // An element that matches none is skipped.
            Selectable* object = findTrack (edit, element);

            if (object == nullptr)
                object = findClip (edit, element);

            if (object == nullptr)
                object = findFilter (edit, element);

            if (object != nullptr)
                tab->getSelectionManager()->select (object, true);
        }
    }

    // Expects [name, time], which the dispatcher builds from a call with two arguments:
    // setPosition("markIn", 12.5) arrives as ["markIn", 12.5]. A value that is no array, or has
    // fewer than two elements, is ignored.
    void setPosition (const juce::var& value)
    {
        auto* array = value.getArray();
        auto* tab = getCurrentTab();

        if (array == nullptr || array->size() < 2 || tab == nullptr || tab->getViewState() == nullptr)
            return;

        const auto name = (*array)[0].toString();
        const auto time = (double) (*array)[1];

        // Names are compared exactly. "cursor" and "transport" do the same thing, and an unknown
        // name changes nothing.
        if (name == "cursor" || name == "transport")
        {
            if (auto* transport = tab->getTransport())
                transport->setCurrentPosition (time, false, false);
        }
        else if (name == "markIn")
        {
            tab->getViewState()->setMarkIn (time);
        }
        else if (name == "markOut")
        {
            tab->getViewState()->setMarkOut (time);
        }
    }

    void scrollToShowTrack (const juce::var& value)
    {
        auto* tab = getCurrentTab();
        // The track is null whenever the tab is, so the test of the track below also guards the
        // calls made through the tab.
        auto* track = tab != nullptr ? findTrack (*tab->getEdit(), firstOf (value)) : nullptr;

        if (track == nullptr || tab->getViewState() == nullptr)
            return;

        // Scrolling needs the height of the track list, so without a strip window, or with a track
        // list of another class, the view stays where it is.
        if (auto* window = tab->getStripWindow())
            if (auto* holder = dynamic_cast<TrackComponentHolder*> (window->getTrackList()))
                tab->getViewState()->scrollToShowTrack (track, holder->getHeight());
    }

    // Expects [track, preset]. The first element may itself be an array of tracks, of which the
    // first is used.
    void insertPluginPreset (const juce::var& value)
    {
        auto* array = value.getArray();
        auto* edit = getCurrentEdit();

        if (array == nullptr || edit == nullptr)
            return;

        auto* track = findTrack (*edit, firstOf (array->isEmpty() ? juce::var() : array->getFirst()));

        if (track == nullptr || track->getFilterList() == nullptr)
            return;

        auto preset = Element::getElementState (array->size() > 1 ? (*array)[1] : juce::var());

        // A script may pass a bare plug-in tree instead of a preset, so it is wrapped in a PRESET
        // node first. The child is a copy because a ValueTree node can have only one parent, and
        // the original may still sit in a track. The null undo manager keeps this temporary tree
        // out of the undo history.
        if (preset.isValid() && preset.hasType (ModelIds::FILTER))
        {
            juce::ValueTree wrapped (ModelIds::PRESET);
            wrapped.addChild (preset.createCopy(), -1, nullptr);
            preset = wrapped;
        }

        track->getFilterList()->addFiltersFromState (preset, false, true);
    }

    void setPluginPreset (const juce::var& value)
    {
        auto* array = value.getArray();
        auto* edit = getCurrentEdit();

        if (array == nullptr || edit == nullptr)
            return;

        // The counted reference keeps the plug-in alive while its state is replaced. If the
        // plug-in or the preset can't be resolved, nothing changes and no message is shown.
        AudioFilter::Ptr filter = findFilter (*edit, firstOf (array->isEmpty() ? juce::var() : array->getFirst()));
        const auto preset = Element::getElementState (array->size() > 1 ? (*array)[1] : juce::var());

        if (filter != nullptr && preset.isValid())
            filter->restorePluginStateFromValueTree (preset);
    }

    //==============================================================================
    juce::var getPresetFromLibrary (const juce::var& value)
    {
        juce::SharedResourcePointer<PresetLibrary> library;
        const auto name = value.toString();
        juce::ValueTree found;

        // The name must match exactly, including case. With duplicate names the first in library
        // order wins, and with no match the tree stays invalid.
        for (auto preset : library->state)
        {
            if (preset[ModelIds::name].toString() == name)
            {
                found = preset;
                break;
            }
        }

        // The plug-in or rack the preset carries, copied into a preset of its own, so that
        // what the script changes never reaches the library.
        auto content = getPluginTreeFromPreset (found, true);

        // Takes the first child out of the preset, so that createPresetTree gets the plug-in or
        // rack itself. A fresh PRESET node is put around its result below.
        if (content.hasType (ModelIds::PRESET))
            content = content.getChild (0);

        juce::ValueTree copy;

        if (auto plugin = createPresetTree (content); plugin.isValid())
        {
            copy = juce::ValueTree (ModelIds::PRESET);
            copy.appendChild (plugin, nullptr);
        }
        else
        {
            showBubbleMessageError (TRANS("Unable to find preset") + ": " + name);
        }

        // After a failure the copy is still invalid, yet the script gets an element object all the
        // same. Its getProperty answers void, and setPluginPreset ignores it because its tree is
        // not valid.
        return Element::createElementObject (copy);
    }

    void saveObjectsAsPreset (const juce::var& value)
    {
        auto* edit = getCurrentEdit();

        if (edit == nullptr)
            return;

        // Counted references: the plug-ins must outlive the dialog that names the preset.
        juce::ReferenceCountedArray<AudioFilter> found;

        // Elements that resolve to no plug-in are skipped. Dropping duplicates matters for the
        // count below: [rack, rack] leaves one entry and still takes the rack route.
        if (auto* array = value.getArray(); array != nullptr && edit->getFilterCache() != nullptr)
            for (auto& element : *array)
                if (const auto state = Element::getElementState (element); state.isValid())
                    if (auto filter = edit->getFilterCache()->findFilterForState (state))
                        found.addIfNotAlreadyThere (filter.get());

        bool added = false;

        // A rack on its own is saved through its type, under the rack's name. A rack among other
        // plug-ins, or one without a type, goes through savePluginsAsPreset instead.
        if (found.size() == 1)
            if (auto* rack = dynamic_cast<RackFilter*> (found.getFirst().get()))
                if (auto* type = rack->getRackType())
                    added = saveRackAsPreset (*type, type->rackName.get());

        if (! added && ! found.isEmpty())
        {
            // These are plain pointers that own nothing; the counted array above keeps the
            // plug-ins alive until the save returns.
            juce::Array<AudioFilter*> filters;

            for (auto* f : found)
                filters.add (f);

            added = savePluginsAsPreset (filters);
        }

        showBubbleMessageError (added ? TRANS("New preset added") : TRANS("No items to save"));
    }

    //==============================================================================
    /** The description a script's plug-in name and format stand for: a built-in type
        first, then the known plug-ins from the last listed; an empty description when
        none has that name (exactly) and, unless the format is empty, that format.
    */
    juce::PluginDescription findPluginDescription (const juce::String& name, const juce::String& format)
    {
        // The format passed in must already be upper case, since only the description's side is
        // converted here; insertPlugin sees to that. "vst" would match nothing, "VST" matches a
        // format named "VST" or "vst", and an empty format accepts any.
        auto matches = [&] (const juce::PluginDescription& d)
        {
            return d.name == name && (format.isEmpty() || d.pluginFormatName.toUpperCase() == format);
        };

        for (auto& d : getBuiltInFilterTypes())
            if (matches (d))
                return d;

        if (auto* manager = FilterManager::getInstance())
        {
            const auto known = manager->knownPluginList.getTypes();

            // Counting down makes the last listed entry win when several share a name. The list is
            // a local copy, so the references taken from it stay valid throughout the loop.
            for (int i = known.size(); --i >= 0;)
                if (matches (known.getReference (i)))
                    return known.getReference (i);
        }

        return {};
    }

    /** [track, plug-in name, index, format]: makes the plug-in and puts it into the
        track's list at the index; its element object, or undefined.
    */
    juce::var insertPlugin (const juce::var& value)
    {
        auto* edit = getCurrentEdit();
        auto* array = value.getArray();

        if (edit == nullptr || array == nullptr)
            return juce::var::undefined();

        // Arguments left out get defaults: an empty name, index 0 and an empty format, which
        // matches any. With (track, "Delay", 2, "vst") the index is 2 and the format "VST"; with
        // (track, "Delay") the index is 0 and any format will do.
        const auto name = array->size() > 1 ? (*array)[1].toString() : juce::String();
        const int index = array->size() > 2 ? (int) (*array)[2] : 0;
        const auto format = array->size() > 3 ? (*array)[3].toString().toUpperCase() : juce::String();
        auto* track = findTrack (*edit, firstOf (array->isEmpty() ? juce::var() : array->getFirst()));

        if (track == nullptr)
            return juce::var::undefined();

        // The plug-in is named as the plug-in library names it, which is what a drag from
        // the library's lists carries.
        NewPluginDragSource source (PluginLibrary::getPluginKey (findPluginDescription (name, format)));

        if (auto filter = source.createFilter (*edit, 0, true))
        {
            if (auto* list = track->getFilterList())
                list->insertFilter (filter->state, index);

            // The object holds the new plug-in's own tree, so a later setProperty from the script
            // acts on this plug-in.
            return Element::createElementObject (filter->state);
        }

        showBubbleMessageError (TRANS("Unable to create plugin") + ": " + name);
        return juce::var::undefined();
    }

    //==============================================================================
    void setTrackHeight (const juce::var& tracks, const juce::var& height)
    {
        auto* tab = getCurrentTab();

        if (tab == nullptr || tab->getViewState() == nullptr)
            return;

        // Changes the first track only, even when the script passes an array of them.
        if (auto* track = findTrack (tab->getViewState()->edit, firstOf (tracks)))
        {
            // The cast to int drops any fraction before the limits apply. With limits of 20 and
            // 300, a height of 80.7 becomes 80, 5 becomes 20 and 500 becomes 300.
            double h = (double) (int) height;
            h = h < track->minimumHeight ? track->minimumHeight : juce::jmin (h, track->maximumHeight);

            // An unchanged height is not written again. The null undo manager keeps height changes
            // out of the undo history.
            if (h != track->height.get())
                track->state.setProperty (ModelIds::height, h, nullptr);
        }
    }

    // Gives each track and clip in the list the same name, and passes over anything else.
    void setName (const juce::var& items, const juce::var& name)
    {
        if (auto* edit = getCurrentEdit())
        {
            for (auto& element : getElementList (items))
            {
                if (auto* track = findTrack (*edit, element))
                    track->setName (name.toString());
                else if (auto* clip = findClip (*edit, element))
                    clip->setName (name.toString());
            }
        }
    }

    // Sets the same state on each track and clip found; it does not toggle.
    void setMute (const juce::var& items, const juce::var& state)
    {
        if (auto* edit = getCurrentEdit())
        {
            for (auto& element : getElementList (items))
            {
                if (auto* track = findTrack (*edit, element))
                    track->setMute ((bool) state);
                else if (auto* clip = findClip (*edit, element))
                    clip->setMuted ((bool) state);
            }
        }
    }

    // Moves the track's current parameter by delta places through the parameters that have
    // automation points, wrapping round at both ends.
    void changeActiveAutomationParameter (const juce::var& tracks, const juce::var& delta)
    {
        auto* edit = getCurrentEdit();
        Track* track = nullptr;

        // Each failed lookup assigns null, so after the loop the pointer is either the first track
        // found or null.
        if (edit != nullptr)
            for (auto& element : getElementList (tracks))
                if ((track = findTrack (*edit, element)) != nullptr)
                    break;

        if (track == nullptr)
            return;

        // For an automation track the candidates are those of its parent track, while the current
        // parameter is still read from and set on the automation track itself.
        auto* owner = dynamic_cast<AutomationTrack*> (track) != nullptr ? track->getParentTrack() : track;
        juce::Array<AutomatableParameter*> active;

        for (auto* p : edit->getAllAutomatableParams (true))
        {
            if (p->getCurve().getNumPoints() == 0)
                continue;

            // Stays null when the parameter belongs to neither a plug-in nor an LFO. The null test
            // below is needed because an automation track without a parent makes the wanted owner
            // null too, and two nulls would compare equal.
            Track* parameterOwner = nullptr;

            if (auto* filter = dynamic_cast<AudioFilter*> (&p->getOwner()))
                parameterOwner = filter->getOwnerTrack();
            else if (auto* lfo = dynamic_cast<LFO*> (&p->getOwner()))
                parameterOwner = edit->getTrackContainingLFO (lfo);

            if (parameterOwner != nullptr && parameterOwner == owner)
                active.add (p);
        }

        const int n = active.size();

        if (n == 0)
        {
            showBubbleMessageError (TRANS("No active automation parameters on this track"));
            return;
        }

        // indexOf gives -1 when the current parameter is not in the list, so a delta of 1 then
        // lands on index 0. The remainder keeps the sign of its left side, hence the correction
        // below. With four parameters, index 3 and delta 1 give 4 % 4 = 0, while index 0 and delta
        // -1 give -1, which becomes 3.
        const int c = active.indexOf (track->getCurrentAutoParam());
        int index = ((int) delta + c) % n;

        if (index < 0)
            index += n;

        track->setCurrentAutoParam (active[index]);
    }
}

//==============================================================================
void AcceleratorScriptActions::addElementFunctions (ScriptFunctionMaps& maps)
{
    // The map chosen decides how the arguments arrive. insertPlugin needs all of its arguments and
    // so sits in the array map, while functions in varVarFunctions get only the first.
    maps.varVarArrayFunctions.emplace ("insertPlugin", insertPlugin);

    maps.varVarFunctions.emplace ("isSolo", [] (const juce::var& v) { return isSoloOrIsolate (v, false); });
    maps.varVarFunctions.emplace ("isSoloIsolate", [] (const juce::var& v) { return isSoloOrIsolate (v, true); });
    maps.varVarFunctions.emplace ("isMute", isMute);
    maps.varVarFunctions.emplace ("getPresetFromLibrary", getPresetFromLibrary);
    maps.varVarFunctions.emplace ("getClipsFromTracks", getClipsFromTracks);
    maps.varVarFunctions.emplace ("getName", getName);

    // A single argument arrives here as it is, several arrive as one array. That is how
    // setPosition and insertPluginPreset get their two values, and why hideAutomationOnTracks has
    // to accept both a track and an array of tracks.
    maps.voidVarFunctions.emplace ("scrollToShowTrack", scrollToShowTrack);
    maps.voidVarFunctions.emplace ("setPluginPreset", setPluginPreset);
    maps.voidVarFunctions.emplace ("insertPluginPreset", insertPluginPreset);
    maps.voidVarFunctions.emplace ("saveObjectsAsPreset", saveObjectsAsPreset);
    maps.voidVarFunctions.emplace ("setPosition", setPosition);
    maps.voidVarFunctions.emplace ("addObjectsToSelection", addObjectsToSelection);
    maps.voidVarFunctions.emplace ("hideAutomationOnTracks", hideAutomationOnTracks);

    // These are reached with exactly two arguments; with any other number the call finds no
    // function and gives undefined. The inner lambdas may hold the state by reference because
    // forEachTrack runs them before it returns.
    maps.voidVarVarFunctions.emplace ("setTrackHeight", setTrackHeight);
    maps.voidVarVarFunctions.emplace ("setName", setName);
    maps.voidVarVarFunctions.emplace ("setSolo", [] (const juce::var& t, const juce::var& s)
                                      { forEachTrack (t, [&s] (Track& track) { track.setSolo ((bool) s); }); });
    maps.voidVarVarFunctions.emplace ("setSoloIsolate", [] (const juce::var& t, const juce::var& s)
                                      { forEachTrack (t, [&s] (Track& track) { track.setSoloIsolate ((bool) s); }); });
    maps.voidVarVarFunctions.emplace ("setMute", setMute);
    maps.voidVarVarFunctions.emplace ("changeActiveAutomationParameter", changeActiveAutomationParameter);
}
