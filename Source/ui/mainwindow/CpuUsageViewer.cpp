// The CPU usage window of an edit: its table of plug-in and track loads and the
// buttons that act on the rows.

#include "CpuUsageViewer.h"
#include "EditTab.h"
#include "MainWindow.h"
#include "WindowManager.h"
#include "../ColourScheme.h"
#include "../LookAndFeelInstances.h"
#include "../QuorvelleLookAndFeel.h"
#include "../edit/TrackViewHelpers.h"
#include "../widgets/ModalHelpers.h"
#include "../widgets/StandardButton.h"
#include "../../misc/QuorvelleApp.h"
#include "../../misc/UIInteraction.h"

#include <quorvelle_engine/audio_files/quorvelle_AudioFileManager.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/playback/devices/quorvelle_DeviceManager.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterCache.h>
#include <quorvelle_engine/plugins/internal/quorvelle_FreezePointFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_LevelMeterFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VcaFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterType.h>
#include <quorvelle_engine/plugins/internal/racks/quorvelle_RackFilterTypeList.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_AuxReturnFilter.h>
#include <quorvelle_engine/plugins/internal/routing/quorvelle_TextFilter.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace
{
    bool isListedInCpuTable (AudioFilter& f)
    {
        return dynamic_cast<VolumeAndPanFilter*> (&f) == nullptr
            && dynamic_cast<LevelMeterFilter*> (&f) == nullptr
            && dynamic_cast<AuxReturnFilter*> (&f) == nullptr
            && dynamic_cast<TextFilter*> (&f) == nullptr
            && dynamic_cast<FreezePointFilter*> (&f) == nullptr
            && dynamic_cast<VcaFilter*> (&f) == nullptr;
    }

    int compareIds (ProjectItemID a, ProjectItemID b)
    {
        const auto x = (int) (juce::uint32) (a.getRawID() & 0xffffffff), y = (int) (juce::uint32) (b.getRawID() & 0xffffffff);
        return x < y ? -1 : (x > y ? 1 : 0);
    }

    template <typename T>
    int compareValues (T a, T b)            { return a < b ? -1 : (a > b ? 1 : 0); }

    /** The load of the audio file reading: a refresher pass's time as a share of one
        device block.
    */
    double getFileReadingLoad()
    {
        auto* files = AudioFileManager::getInstanceWithoutCreating();
        auto* devices = DeviceManager::getInstanceIfExists();
        auto* device = devices != nullptr ? devices->deviceManager.getCurrentAudioDevice() : nullptr;

        const int blockSize = device != nullptr ? device->getCurrentBufferSizeSamples() : 16;
        const double rate = device != nullptr ? device->getCurrentSampleRate() : 44100.0;

        if (files == nullptr || blockSize < 1 || rate <= 0.0)
            return 0.0;

        return files->cache.averageRefreshSeconds.load() * rate / (double) blockSize;
    }

    juce::Array<CpuUsageViewer*>& getViewers()
    {
        static juce::Array<CpuUsageViewer*> viewers;
        return viewers;
    }
}

//==============================================================================
CpuUsageViewer::CpuTableModel::CpuTableModel (Edit& e, juce::TableListBox& t)
    : edit (e), table (t),
      font (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain))
{
    auto* reading = pluginRows.add (new Row());
    reading->name = TRANS("Audio File Reading");
    reading->trackNumber = fileReadingTrackNumber;

    findSelectionManager = [this]() -> SelectionManager*
    {
        if (auto* app = QuorvelleApp::getApp())
            if (auto* tab = app->getWindowManager().showEditInFrontWindow (&edit))
                return tab->getSelectionManager();

        return nullptr;
    };
}

void CpuUsageViewer::CpuTableModel::setGroupByTrack (bool grouped)
{
    for (auto* rows : { &pluginRows, &trackRows })
        for (auto* r : *rows)
            r->selected = false;

    table.deselectAllRows();
    groupByTrack = grouped;
}

void CpuUsageViewer::CpuTableModel::updateRows()
{
    CRASH_TRACER;

    if (auto* reading = pluginRows.getFirst(); reading != nullptr && reading->trackNumber == fileReadingTrackNumber)
        reading->cpuLoad = getFileReadingLoad();

    juce::ReferenceCountedArray<AudioFilter> filters;

    for (auto* f : edit.getAllFilters (false))
        if (isListedInCpuTable (*f))
            filters.add (f);

    // Rows of plug-ins that have gone.
    for (int i = pluginRows.size(); --i >= 0;)
    {
        auto* r = pluginRows.getUnchecked (i);

        if (r->trackNumber == fileReadingTrackNumber)
            continue;

        bool found = false;

        for (auto* f : filters)
            found = found || f->itemID == r->id;

        if (! found)
            pluginRows.remove (i);
    }

    const auto allTracks = edit.getAllTracks (true);
    const bool anySoloed = edit.areAnyTracksSolo();
    const bool hasContext = edit.getTransport() != nullptr && edit.getTransport()->playbackContext != nullptr;
    juce::ReferenceCountedArray<RackFilterType> rackTypes;

    if (auto* cache = edit.getFilterCache())
        if (auto* racks = cache->getRackList())
            rackTypes = racks->getTypes();

    for (int i = filters.size(); --i >= 0;)
    {
        auto* f = filters.getObjectPointerUnchecked (i);
        Row* row = nullptr;

        for (auto* r : pluginRows)
            if (r->trackNumber != fileReadingTrackNumber && r->id == f->itemID)
                row = r;

        if (row == nullptr)
        {
            row = pluginRows.add (new Row());
            row->id = f->itemID;
            row->name = f->getPluginType() == "rack" ? f->getName() + " (" + TRANS("Rack") + ")" : f->getName();
        }

        // Whether it plays: a plug-in that low-latency monitoring bypasses shows as off,
        // and its latency leaves its track's sum.
        row->enabled = f->isEnabledForPlayback();
        row->frozen = f->frozen.get();

        auto* ownerTrack = f->getOwnerTrack();
        auto* ownerClip = f->getOwnerClip();
        bool audible = false;

        if (ownerClip != nullptr)
            audible = dynamic_cast<AudioClipBase*> (ownerClip) != nullptr && ! ownerClip->isMuted();
        else if (ownerTrack != nullptr)
            audible = ownerTrack->shouldBeAudible (anySoloed);

        row->cpuLoad = audible ? juce::jlimit (0.0, 1.0, f->getCpuUsage()) : 0.0;
        row->latency = f->getLatencySeconds();
        row->instrument = f->getName() != "rack" && f->producesAudioWithoutInput();

        if (auto* track = dynamic_cast<AudioTrack*> (ownerTrack))
        {
            row->trackNumber = allTracks.indexOf (track) + 1;
            row->trackName = track->getName();
            row->hasLiveInput = hasContext && track->hasAnyLiveInputs();
        }
        else
        {
            row->trackNumber = insideRackTrackNumber;
        }

        for (auto* type : rackTypes)
            if (type->getFilters().contains (f))
                row->name = f->getName() + " (" + type->rackName.get() + ")";
    }

    double total = 0.0;

    for (auto* r : pluginRows)
        if (r->trackNumber != fileReadingTrackNumber)
            total += r->cpuLoad;

    for (auto* r : pluginRows)
        r->cpuPercent = total > 0.0 ? r->cpuLoad / total * 100.0 : 0.0;
}

void CpuUsageViewer::CpuTableModel::updateTrackRows()
{
    std::sort (trackRows.begin(), trackRows.end(), [] (Row* a, Row* b) { return a->trackNumber < b->trackNumber; });
    const auto tracks = edit.getAllTracks (true);

    for (int i = 0; i < tracks.size(); ++i)
    {
        auto* track = tracks.getUnchecked (i);
        auto* row = i < trackRows.size() ? trackRows.getUnchecked (i) : trackRows.add (new Row());

        row->id = track->itemID;
        row->name = track->getName();
        row->trackNumber = i + 1;
        row->enabled = ! track->isFrozen (Track::anyFreeze);
        row->frozen = false;
        auto* audio = dynamic_cast<AudioTrack*> (track);
        row->hasLiveInput = audio != nullptr && edit.getTransport() != nullptr
                              && edit.getTransport()->playbackContext != nullptr && audio->hasAnyLiveInputs();
        row->latency = row->cpuLoad = row->cpuPercent = 0.0;

        for (auto* p : pluginRows)
        {
            if (p->trackNumber == row->trackNumber && p->enabled)
            {
                row->latency += p->latency;
                row->cpuLoad += p->cpuLoad;
                row->cpuPercent += p->cpuPercent;
            }
        }
    }

    while (trackRows.size() > tracks.size())
        trackRows.removeLast();

    sortRows (trackRows);
}

void CpuUsageViewer::CpuTableModel::sortRows (juce::OwnedArray<Row>& rows) const
{
    const int column = sortColumn;
    const bool forwards = sortForwards;

    auto compare = [column] (const Row& a, const Row& b)
    {
        switch (column)
        {
            case nameColumn:        return a.name.compareNatural (b.name);
            case trackColumn:       return compareValues (a.trackNumber, b.trackNumber);
            case cpuTimeColumn:     return compareValues (a.cpuLoad, b.cpuLoad);
            case cpuPercentColumn:  return compareValues (a.cpuPercent, b.cpuPercent);
            case latencyColumn:     return compareValues (a.latency, b.latency);
            case monitoringColumn:  return compareValues ((int) a.hasLiveInput, (int) b.hasLiveInput);
            default:                return compareIds (a.id, b.id);
        }
    };

    std::stable_sort (rows.begin(), rows.end(), [&] (Row* a, Row* b)
    {
        int result = compare (*a, *b);

        if (result == 0)
            result = compareIds (a->id, b->id);

        return forwards ? result < 0 : result > 0;
    });
}

juce::String CpuUsageViewer::CpuTableModel::getTrackText (const Row& r)
{
    if (r.trackNumber == fileReadingTrackNumber)
        return {};

    if (r.trackNumber == insideRackTrackNumber)
        return "(" + TRANS("Inside Rack") + ")";

    const juce::String number (r.trackNumber);

    if (r.trackName.isEmpty())
        return number;

    return number.paddedRight (' ', 4) + " (" + r.trackName + ")";
}

juce::String CpuUsageViewer::CpuTableModel::getCellText (const Row& r, int column) const
{
    switch (column)
    {
        case idColumn:          return r.id.toString();
        case nameColumn:        return r.name;
        case trackColumn:       return getTrackText (r);
        case cpuTimeColumn:     return juce::String (r.cpuLoad, 2) + " " + TRANS("ms");
        case cpuPercentColumn:  return juce::String (r.cpuPercent, 2) + "%";
        case latencyColumn:     return r.trackNumber == fileReadingTrackNumber ? juce::String()
                                                                               : juce::String (r.latency * 1000.0, 2) + " " + TRANS("ms");
        default:                return {};
    }
}

int CpuUsageViewer::CpuTableModel::getNumRows()
{
    return getCurrentRows().size();
}

void CpuUsageViewer::CpuTableModel::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool)
{
    if (auto* r = getCurrentRows()[row]; r != nullptr && r->selected)
    {
        if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&table.getLookAndFeel()))
            lf->drawColouredPanel (g, { 0, 0, width, height }, schemeColours.glow.withAlpha ((juce::uint8) 0x66));
        else
            g.fillAll (schemeColours.glow.withAlpha ((juce::uint8) 0x66));
    }
}

void CpuUsageViewer::CpuTableModel::paintCell (juce::Graphics& g, int rowIndex, int column, int width, int height, bool)
{
    auto* r = getCurrentRows()[rowIndex];

    if (r == nullptr)
        return;

    auto colour = schemeColours.schemeTextColour;

    if (! r->enabled || r->frozen)
        colour = colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * 0.5f)));

    if (table.getHeader().getIndexOfColumnId (column, true) % 2 == 1)
    {
        g.setColour (colour.withAlpha ((juce::uint8) 0x0f));
        g.fillAll();
    }

    g.setColour (colour);

    if (column == monitoringColumn)
    {
        if (r->hasLiveInput)
        {
            auto tick = table.getLookAndFeel().getTickShape ((float) (height - 4));
            tick.applyTransform (juce::AffineTransform::translation (3.0f, 2.0f));
            g.fillPath (tick);
        }

        return;
    }

    g.setFont (font);
    g.drawText (getCellText (*r, column), 3, 1, juce::jmax (0, width - 6), juce::jmax (0, height - 2),
                juce::Justification::centredLeft, true);
}

void CpuUsageViewer::CpuTableModel::cellClicked (int row, int, const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu() && ! groupByTrack && juce::isPositiveAndBelow (row, getCurrentRows().size()))
        showPluginMenu (row);
}

void CpuUsageViewer::CpuTableModel::showPluginMenu (int row)
{
    auto* r = getCurrentRows()[row];

    if (r == nullptr)
        return;

    auto* cache = edit.getFilterCache();
    AudioFilter::Ptr filter = cache != nullptr ? cache->getFilterFor (r->id) : nullptr;

    if (filter == nullptr)
        return;

    auto* track = dynamic_cast<AudioTrack*> (filter->getOwnerTrack());
    juce::PopupMenu menu;

    if (MainWindow::isAnyRunningTaskWithProgressBar())
        menu.addItem (1, TRANS("Task in progress"), false);
    else if (r->trackNumber == insideRackTrackNumber)
        menu.addItem (1, TRANS("Can't freeze plugins inside racks"), false);
    else
        menu.addItem (1, TRANS("Freeze track up to this plugin")
                           + (filter->frozen.get() ? " (" + TRANS("Will unfreeze subsequent plugins") + ")" : juce::String()));

    if (track != nullptr && track->isFrozen (Track::anyFreeze))
        menu.addItem (2, TRANS("Unfreeze track"));

    const int result = UIInteraction::showPopupMenu (menu, juce::PopupMenu::Options().withMousePosition());

    if (track == nullptr)
        return;

    if (result == 1)
    {
        track->setFrozen (false, Track::individualFreeze);
        track->insertFreezePointAfter (*filter);
        track->setFrozen (true, Track::individualFreeze);
    }
    else if (result == 2)
    {
        track->setFrozen (false, Track::individualFreeze);
        track->setFrozen (false, Track::groupFreeze);
        track->removeFreezePoints();
    }
}

void CpuUsageViewer::CpuTableModel::cellDoubleClicked (int row, int, const juce::MouseEvent&)
{
    showSelectionInEdit (row);
}

void CpuUsageViewer::CpuTableModel::backgroundClicked (const juce::MouseEvent&)
{
    for (auto* rows : { &pluginRows, &trackRows })
        for (auto* r : *rows)
            r->selected = false;

    table.deselectAllRows();
}

void CpuUsageViewer::CpuTableModel::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    // The rows move: their selection goes with them.
    copySelectionFromTable();
    sortColumn = newSortColumnId;
    sortForwards = isForwards;
    sortCurrentRows();
    selectRowsInTable();
}

void CpuUsageViewer::CpuTableModel::selectRowsInTable()
{
    juce::SparseSet<int> rows;
    auto& current = getCurrentRows();

    for (int i = 0; i < current.size(); ++i)
        if (current.getUnchecked (i)->selected)
            rows.addRange ({ i, i + 1 });

    table.setSelectedRows (rows, juce::sendNotification);
    table.updateContent();
    table.repaint();
}

AudioTrack* CpuUsageViewer::CpuTableModel::findAudioTrack (ProjectItemID id) const
{
    return dynamic_cast<AudioTrack*> (edit.findTrackForID (id));
}

bool CpuUsageViewer::CpuTableModel::areSelectedTracksMostlyFrozen() const
{
    int frozen = 0, unfrozen = 0;

    for (auto* r : groupByTrack ? trackRows : pluginRows)
        if (r->selected)
            if (auto* track = findAudioTrack (r->id))
                (track->isFrozen (Track::individualFreeze) ? frozen : unfrozen)++;

    return frozen > unfrozen;
}

void CpuUsageViewer::CpuTableModel::showSelectionInEdit (int rowIndex)
{
    auto* selection = findSelectionManager != nullptr ? findSelectionManager() : nullptr;

    if (selection == nullptr)
        return;

    selection->deselectAll();
    auto& current = getCurrentRows();
    auto* cache = edit.getFilterCache();

    for (int i = 0; i < current.size(); ++i)
    {
        auto* r = current.getUnchecked (i);

        if (rowIndex >= 0 ? i != rowIndex : ! r->selected)
            continue;

        if (auto filter = cache != nullptr ? cache->getFilterFor (r->id) : nullptr)
            selection->select (filter.get(), true);
        else if (auto* track = edit.findTrackForID (r->id))
            selection->select (track, true);
    }
}

void CpuUsageViewer::CpuTableModel::setSelectedPluginsEnabled (bool enabled)
{
    auto& current = getCurrentRows();
    const auto filters = edit.getAllFilters (false);

    for (int i = current.size(); --i >= 0;)
    {
        auto* r = current.getUnchecked (i);

        if (! r->selected)
            continue;

        if (groupByTrack)
        {
            if (auto* track = findAudioTrack (r->id))
                for (auto* f : filters)
                    if (f->getOwnerTrack() == track)
                        f->setEnabled (enabled);
        }
        else
        {
            for (auto* f : filters)
                if (f->itemID == r->id)
                    f->setEnabled (enabled);
        }
    }
}

juce::Array<ProjectItemID> CpuUsageViewer::CpuTableModel::choosePluginsToBypass (double maxLatencyMs) const
{
    juce::Array<int> trackNumbers;

    for (auto* r : pluginRows)
        if (r->hasLiveInput && r->trackNumber > 0)
            trackNumbers.addIfNotAlreadyThere (r->trackNumber);

    trackNumbers.sort();
    juce::Array<ProjectItemID> chosen;

    for (int number : trackNumbers)
    {
        juce::Array<Row*> candidates;

        for (auto* r : pluginRows)
            if (r->trackNumber == number && ! r->instrument && r->latency > 0.0)
                candidates.add (r);

        std::stable_sort (candidates.begin(), candidates.end(), [] (Row* a, Row* b) { return a->latency > b->latency; });
        double total = 0.0;

        for (auto* r : candidates)
        {
            chosen.add (r->id);
            total += r->latency * 1000.0;

            if (total > maxLatencyMs)
                break;
        }
    }

    return chosen;
}

//==============================================================================
void CpuUsageViewer::lookAndFeelChanged()
{
    // The table's header look belongs to the scheme: follow a change of it.
    if (auto* instances = LookAndFeelInstances::getInstanceWithoutCreating())
        if (instances->tableHeaderLookAndFeel != nullptr && &table.getLookAndFeel() != instances->tableHeaderLookAndFeel)
            table.setLookAndFeel (instances->tableHeaderLookAndFeel);
}

CpuUsageViewer::CpuUsageViewer (Edit& e)
    : edit (e)
{
    model = std::make_unique<CpuTableModel> (edit, table);
    table.setModel (model.get());
    table.setRowHeight (18);
    table.setHeaderHeight (24);
    table.getViewport()->setScrollBarThickness (10);
    table.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentWhite);
    lookAndFeelChanged();

    struct Column { int id; const char* name; int width; bool visible; };
    const Column columns[] = {
        { idColumn, "id", 250, false },          { nameColumn, "Name", 250, true },
        { trackColumn, "Track", 150, true },     { cpuTimeColumn, "CPU Time", 250, false },
        { cpuPercentColumn, "CPU Percent", 120, true }, { latencyColumn, "Latency", 120, true },
        { monitoringColumn, "Monitoring", 80, true },
    };

    const int visibleFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                           | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu
                           | juce::TableHeaderComponent::sortable;

    for (const auto& c : columns)
        table.getHeader().addColumn (TRANS(c.name), c.id, c.width, 30, -1, c.visible ? visibleFlags : 0);

    table.getHeader().setSortColumnId (cpuPercentColumn, false);
    addAndMakeVisible (table);

    auto makeButton = [this] (ButtonIndex index, const juce::String& caption, const juce::String& tooltip, bool toggles)
    {
        auto& b = buttons[(size_t) index];
        b = std::make_unique<StandardButton> (caption, 3, tooltip);

        if (toggles)
            b->setActive (false);

        b->addListener (this);
        addAndMakeVisible (*b);
    };

    makeButton (lowLatencyButton, TRANS("Low Latency Monitoring"),
                TRANS("Disables high latency plugins on tracks with live inputs.") + "\r\n"
                  + TRANS("This will go through each track disabling the highest latency plugins until The maximum latency time is reached. This can be set from the main settings page.This may affect the audio signal being monitored.")
                  + "\r\n" + TRANS("If possible use the low latency mode provided by your hardware to monitor directly."),
                true);
    makeButton (freezeEditButton, TRANS("Freeze Edit to Lower CPU"),
                TRANS("Freezes all tracks which don't have any live inputs to drastically reduce CPU usage.") + "\r\n"
                  + TRANS("Performing this operration should enable you to reduce your audio hardware buffer size and therefore round-trip latency."),
                false);
    makeButton (freezeSelectedButton, TRANS("Freeze Selected Tracks"), {}, false);
    makeButton (showSelectionButton, TRANS("Show Selection In Edit"), {}, false);
    makeButton (disableSelectedButton, TRANS("Disable Selected Plugins"), {}, false);
    makeButton (enableSelectedButton, TRANS("Enable Selected Plugins"), {}, false);
    makeButton (groupByTrackButton, TRANS("Group by Track"), {}, true);

    getButton (lowLatencyButton).setActive (edit.isLowLatencyMonitoring());

    edit.addSelectableListener (this);
    getViewers().add (this);
    setWantsKeyboardFocus (true);

    refresh();
    startTimer (refreshIntervalMs);
}

CpuUsageViewer::~CpuUsageViewer()
{
    getViewers().removeFirstMatchingValue (this);

    if (listening)
        edit.removeSelectableListener (this);

    table.setModel (nullptr);
    table.setLookAndFeel (nullptr);
}

void CpuUsageViewer::CpuTableModel::copySelectionFromTable()
{
    const auto selected = table.getSelectedRows();
    auto& current = getCurrentRows();

    for (int i = 0; i < current.size(); ++i)
        current.getUnchecked (i)->selected = selected.contains (i);
}

void CpuUsageViewer::refresh()
{
    CRASH_TRACER;
    auto& freezeEdit = getButton (freezeEditButton);
    auto& freezeSelected = getButton (freezeSelectedButton);
    const auto before = freezeEdit.getName() + freezeSelected.getName() + (freezeSelected.isVisible() ? "1" : "0");

    freezeEdit.setName (TRANS("Freeze Edit to lower CPU"));
    freezeEdit.repaint();

    freezeSelected.setName (model->areSelectedTracksMostlyFrozen() ? TRANS("Unfreeze Tracks") : TRANS("Freeze Selected Tracks"));
    freezeSelected.repaint();
    freezeSelected.setVisible (getButton (groupByTrackButton).isActive());

    // The lower row is laid out by its captions and by which buttons show.
    if (before != freezeEdit.getName() + freezeSelected.getName() + (freezeSelected.isVisible() ? "1" : "0"))
        resized();

    model->copySelectionFromTable();
    model->updateRows();
    model->sortRows (model->getPluginRows());

    if (model->isGroupedByTrack())
        model->updateTrackRows();

    model->selectRowsInTable();
}

void CpuUsageViewer::buttonClicked (juce::Button* b)
{
    CRASH_TRACER;

    if (b == &getButton (lowLatencyButton))
    {
        model->copySelectionFromTable();

        if (edit.isLowLatencyMonitoring())
            edit.setLowLatencyMonitoring (false, {});
        else
            edit.setLowLatencyMonitoring (true, model->choosePluginsToBypass ((double) GlobalFunctions::getProperty ("maxLatency", 5.0)));

        getButton (lowLatencyButton).setActive (edit.isLowLatencyMonitoring());
    }
    else if (b == &getButton (freezeEditButton))
    {
        if (checkNoTaskIsRunning())
        {
            for (auto* t : edit.getAllTracks (true))
                if (auto* track = dynamic_cast<AudioTrack*> (t))
                    track->setFrozen (! track->hasAnyLiveInputs() && track->getInputTracks().isEmpty(), Track::groupFreeze);

            refresh();
        }
    }
    else if (b == &getButton (freezeSelectedButton))
    {
        if (checkNoTaskIsRunning())
        {
            model->copySelectionFromTable();
            const bool mostly = model->areSelectedTracksMostlyFrozen();
            auto& current = model->getCurrentRows();

            for (int i = current.size(); --i >= 0;)
                if (current.getUnchecked (i)->selected)
                    if (auto* track = model->findAudioTrack (current.getUnchecked (i)->id))
                        track->setFrozen (! mostly, Track::individualFreeze);

            refresh();
        }
    }
    else if (b == &getButton (showSelectionButton))
    {
        model->copySelectionFromTable();
        model->showSelectionInEdit (-1);
    }
    else if (b == &getButton (disableSelectedButton) || b == &getButton (enableSelectedButton))
    {
        model->copySelectionFromTable();
        model->setSelectedPluginsEnabled (b == &getButton (enableSelectedButton));
        refresh();
    }
    else if (b == &getButton (groupByTrackButton))
    {
        // The button has switched its light by now.
        model->setGroupByTrack (getButton (groupByTrackButton).isActive());
        refresh();
    }
}

void CpuUsageViewer::resized()
{
    const int a = juce::jmax (0, getWidth() - 8), c = juce::jmax (0, getHeight() - 8);
    const int s = juce::jmin (a / 6, 160);
    const int d = juce::jmin (c, 52);
    const int y0 = c - d + 5, g = juce::jmin (d, 26), y1 = y0 + g;

    auto place = [] (juce::Component& comp, int x, int y, int width, int height)
    {
        comp.setBounds (x, y, juce::jmax (0, width - 2), juce::jmax (0, height - 2));
    };

    place (getButton (groupByTrackButton), a + 5 - juce::jmin (a, s), y0, juce::jmin (a, s), g);

    // The lower row's buttons, three from the left and three from the right, take the
    // width their captions need with the room of a light; in a row too short for that
    // their captions are squeezed alike (StandardButton::shareWidth). Equal slots
    // squeezed "Low Latency Monitoring" beside its light into two small lines.
    // "Freeze Selected Tracks" takes part only while it shows.
    const ButtonIndex fromLeft[] = { lowLatencyButton, freezeEditButton, freezeSelectedButton };
    const ButtonIndex fromRight[] = { showSelectionButton, disableSelectedButton, enableSelectedButton };
    juce::Array<StandardButton*> row;

    for (auto i : fromLeft)
        if (getButton (i).isVisible())
            row.add (&getButton (i));

    for (auto i : fromRight)
        row.add (&getButton (i));

    const int buttonHeight = juce::jmax (0, d - g - 2);
    const auto widths = StandardButton::shareWidth (juce::jmax (0, a - 2 * row.size()), row, buttonHeight, false);
    int left = 5, right = a + 5, index = 0;

    for (auto i : fromLeft)
    {
        if (! getButton (i).isVisible())
        {
            place (getButton (i), left, y1, 0, d - g);
            continue;
        }

        place (getButton (i), left, y1, widths[index] + 2, d - g);
        left += widths[index++] + 2;
    }

    for (auto i : fromRight)
    {
        right -= widths[index] + 2;
        place (getButton (i), right, y1, widths[index++] + 2, d - g);
    }

    table.setBounds (8, 8, juce::jmax (0, a - 8), juce::jmax (0, c - d - 8));
}

void CpuUsageViewer::paint (juce::Graphics& g)
{
    auto body = table.getBounds().withTrimmedTop (table.getHeaderHeight());
    juce::Rectangle<int> frame (body.getX() - 4, body.getY() - 4, body.getWidth() + 8, body.getHeight() + 5);

    if (auto* lf = dynamic_cast<QuorvelleLookAndFeel*> (&getLookAndFeel()))
        lf->drawFramedBox (g, frame, true, false);
}

bool CpuUsageViewer::keyPressed (const juce::KeyPress& key)
{
    // Escape closes this window, as its close button does, and nothing else: passed to
    // the key mappings it would also flip the main window to another tab.
    if (key == juce::KeyPress::escapeKey)
    {
        closeWindowSoon();
        return true;
    }

    if (auto* commands = TrackViewHelpers::getCommandManager())
        if (auto* mappings = commands->getKeyMappings())
            return mappings->keyPressed (key, this);

    return false;
}

void CpuUsageViewer::closeWindowSoon()
{
    if (auto* window = findParentComponentOfClass<OwnedDialogWindow>())
    {
        stopTimer();
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<OwnedDialogWindow> (window)]
        {
            if (auto* w = safe.getComponent())
                w->closeButtonPressed();
        });
    }
}

bool CpuUsageViewer::keyStateChanged (bool isKeyDown)
{
    if (auto* commands = TrackViewHelpers::getCommandManager())
        if (auto* mappings = commands->getKeyMappings())
            return mappings->keyStateChanged (isKeyDown, this);

    return false;
}

void CpuUsageViewer::selectableObjectDeleted (Selectable*)
{
    // Gone from the list at once: a new edit at the same address gets a window of its own.
    listening = false;
    getViewers().removeFirstMatchingValue (this);
    closeWindow();
}

void CpuUsageViewer::closeWindow()
{
    stopTimer();

    if (auto* window = findParentComponentOfClass<juce::DialogWindow>())
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<juce::DialogWindow> (window)]
        {
            delete safe.getComponent();
        });
}

//==============================================================================
CpuUsageViewer* CpuUsageViewer::findViewerForEdit (const Edit& e)
{
    auto& viewers = getViewers();

    for (int i = viewers.size(); --i >= 0;)
        if (&viewers.getUnchecked (i)->edit == &e)
            return viewers.getUnchecked (i);

    return nullptr;
}

void CpuUsageViewer::closeWindowForEdit (const Edit& e)
{
    if (auto* viewer = findViewerForEdit (e))
    {
        if (auto* window = viewer->findParentComponentOfClass<juce::DialogWindow>())
            delete window;
        else
            delete viewer;
    }
}

CpuUsageViewer* CpuUsageViewer::showWindowForEdit (Edit& e)
{
    CRASH_TRACER;

    if (auto* existing = findViewerForEdit (e))
    {
        if (auto* window = existing->findParentComponentOfClass<juce::DialogWindow>())
        {
            window->setVisible (true);
            window->toFront (true);
        }

        (new AsyncFocusGrabber (*existing))->post();
        return existing;
    }

    juce::String itemName;

    if (auto* projects = ProjectManager::getInstance())
        if (auto item = projects->getProjectItem (e.getProjectItemID()))
            itemName = item->getName();

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS("CPU Usage") + " - " + itemName;
    options.dialogBackgroundColour = schemeColours.containerBackground;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    options.useBottomRightCornerResizer = false;

    auto* viewer = new CpuUsageViewer (e);
    viewer->setSize (800, 600);
    options.content.setOwned (viewer);

    auto* window = new OwnedDialogWindow (options, "cpuWindowPos");
    window->setAlwaysOnTop (true);
    window->setVisible (true);
    (new AsyncFocusGrabber (*viewer))->post();
    return viewer;
}

bool CpuUsageViewer::checkNoTaskIsRunning()
{
    if (! MainWindow::isAnyRunningTaskWithProgressBar())
        return true;

    UIInteraction::showMessageBox (juce::MessageBoxIconType::WarningIcon, TRANS("Currently Performing Task"),
                                   TRANS("Wait for the current task to finish and then try again."), TRANS("OK"));
    return false;
}
