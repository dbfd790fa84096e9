// Warp markers, their time conversions and regions, the shared transient scan, and the warp render segments.
#include "quorvelle_WarpTimeManager.h"
#include "quorvelle_AudioClipBase.h"
#include "quorvelle_TransientDetectionJob.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>

namespace quorvelle_engine
{

namespace
{
    constexpr double minimumStretch = 0.10001, maximumStretch = 19.9999;

    // Finds the child or appends an empty one. An existing child is left alone, so opening a state
    // that already has it adds nothing to the undo history.
    juce::ValueTree getOrCreateChild (juce::ValueTree& parent, const juce::Identifier& type, juce::UndoManager* um)
    {
        auto child = parent.getChildWithName (type);

        if (! child.isValid())
        {
            child = juce::ValueTree (type);
            parent.appendChild (child, um);
        }

        return child;
    }
}

//==============================================================================
WarpMarker::WarpMarker (const juce::ValueTree& v)
    : state (v),
      sourceTime (v.getProperty (ModelIds::sourceTime, 0.0)),
      warpTime (v.getProperty (ModelIds::warpTime, 0.0))
{
}

//==============================================================================
struct WarpTimeManager::WarpMarkerList  : public ValueTreeObjectList<WarpMarker, juce::DummyCriticalSection>
{
    explicit WarpMarkerList (const juce::ValueTree& v)  : ValueTreeObjectList (v)
    {
        // Has to be called here, not by the base's constructor, because making the objects needs
        // this class's overrides; the destructor releases them for the same reason.
        populateObjects();
    }

    ~WarpMarkerList() override
    {
        releaseAllObjects();
    }

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id) override
    {
        // Just the two times are mirrored, and just for direct children of the marker tree, so
        // changes made by undo reach the objects too.
        if (! (id == ModelIds::sourceTime || id == ModelIds::warpTime) || tree.getParent() != parentTree)
            return;

        const int index = indexOfObjectFor (tree);

        if (index < 0)
            return;

        auto* m = objectArray.getUnchecked (index);

        if (id == ModelIds::sourceTime)
            m->sourceTime = tree.getProperty (id, 0.0);
        else
            m->warpTime = tree.getProperty (id, 0.0);
    }

    bool isSuitableChild (const juce::ValueTree& v) const override   { return v.hasType (ModelIds::WARPMARKER); }
    WarpMarker* createNewObject (const juce::ValueTree& v) override  { return new WarpMarker (v); }
    void destroyObject (WarpMarker* m) override                      { delete m; }
    void objectWasAdded (WarpMarker*) override                       {}
    void objectWasRemoved (WarpMarker*) override                     {}
    void objectsWereReordered() override                             {}
};

//==============================================================================
WarpTimeManager::WarpTimeManager (AudioClipBase& c)
    : edit (c.edit), clip (&c)
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();
    auto clipState = c.state;
    state = getOrCreateChild (clipState, ModelIds::WARPTIME, um);
    auto markerState = getOrCreateChild (state, ModelIds::WARPMARKERS, um);
    markers = std::make_unique<WarpMarkerList> (markerState);
    useWarpEndMarker = true;
    clampEndMarkers = false;

    if (markers->objectArray.isEmpty())
        addDefaultMarkers();

    loadCallback = std::make_unique<Edit::LoadFinishedCallback<WarpTimeManager>> (*this, edit);
    WarpTimeFactory::getInstance()->addManager (this);
}

// The form without a clip: the warp end is the source length and the first and last markers stay
// within the source. No default markers are added yet, as their positions need the length of a
// file that attachSourceFile() brings.
WarpTimeManager::WarpTimeManager (Edit& e, const juce::ValueTree& effectState)
    : edit (e)
{
    CRASH_TRACER;
    auto* um = &edit.getUndoManager();
    auto owner = effectState;
    state = getOrCreateChild (owner, ModelIds::WARPTIME, um);
    auto markerState = getOrCreateChild (state, ModelIds::WARPMARKERS, um);
    markers = std::make_unique<WarpMarkerList> (markerState);
    useWarpEndMarker = false;
    clampEndMarkers = true;
    WarpTimeFactory::getInstance()->addManager (this);
}

void WarpTimeManager::attachSourceFile (const AudioFile& file)
{
    // Stored before anything else because addDefaultMarkers() gets its length from this file.
    // Existing markers are never replaced, so attaching a different file later changes the source
    // but not the warp.
    sourceFile = file;

    if (! markers->objectArray.isEmpty() || ! file.isValid() || ! (file.getInfo().sampleRate > 0.0))
        return;

    addDefaultMarkers();
    loadCallback = std::make_unique<Edit::LoadFinishedCallback<WarpTimeManager>> (*this, edit);
}

WarpTimeManager::~WarpTimeManager()
{
    // The callback and the job's listener go first, so that neither can call into a manager that
    // is half destroyed.
    loadCallback.reset();
    releaseTransientJob();
    markers.reset();

    // Asking without creating avoids bringing the factory back to life during shutdown.
    if (auto* factory = WarpTimeFactory::getInstanceWithoutCreating())
        factory->removeManager (this);
}

void WarpTimeManager::clipDeleted (const AudioFile& lastSourceFile)
{
    if (clip == nullptr)
        return;

    // From here on getSourceFile() answers with this file, so the manager still knows its source
    // and length after the clip has gone.
    sourceFile = lastSourceFile;

    // Under the factory's lock, so that no clip's search looks at a clip that is going.
    if (auto* factory = WarpTimeFactory::getInstanceWithoutCreating())
    {
        const juce::ScopedLock sl (factory->lock);
        clip = nullptr;
    }
    else
    {
        clip = nullptr;
    }
}

//==============================================================================
AudioFile WarpTimeManager::getSourceFile() const
{
    return clip != nullptr ? AudioFile (clip->getOriginalFile()) : sourceFile;
}

double WarpTimeManager::getSourceLength() const
{
    const auto info = getSourceFile().getInfo();
    // A file of 88200 frames at 44100 Hz gives 2.0; an unknown rate gives 0, which also stops
    // addDefaultMarkers() from storing an end.
    return info.sampleRate > 0.0 ? (double) info.lengthInSamples / info.sampleRate : 0.0;
}

double WarpTimeManager::getWarpEndMarkerTime() const
{
    return useWarpEndMarker ? (double) state.getProperty (ModelIds::warpEndMarkerTime, 0.0)
                            : getSourceLength();
}

int WarpTimeManager::getNumMarkers() const
{
    return markers->objectArray.size();
}

const WarpMarker* WarpTimeManager::getMarker (int index) const
{
    // An index out of range gives null, which moveMarker() relies on as well.
    return markers->objectArray[index];
}

juce::Array<WarpPoint> WarpTimeManager::getMarkerPoints() const
{
    juce::Array<WarpPoint> points;

    for (auto* m : markers->objectArray)
        points.add ({ m->sourceTime, m->warpTime });

    return points;
}

// Combines the exact bit patterns of the times, without rounding. XOR makes the order of the
// points immaterial. The bytes are copied because reading a double through an integer pointer is
// undefined in C++.
juce::int64 WarpTimeManager::hashMarkers (const juce::Array<WarpPoint>& points, double warpEnd)
{
    auto bits = [] (double d)
    {
        juce::uint64 b = 0;
        std::memcpy (&b, &d, sizeof (b));
        return b;
    };

    juce::uint64 h = 0;

    for (auto& p : points)
        h ^= bits (p.sourceTime) ^ bits (p.warpTime);

    return (juce::int64) (h ^ bits (warpEnd));
}

// Hashes a saved state without building a manager. It reads the same properties with the same
// defaults as the live markers, so it matches hashMarkers() for a manager that uses the stored
// end; keep the two in step. A state without a marker list gives 0.
juce::int64 WarpTimeManager::hashStoredMarkers (const juce::ValueTree& warpTimeState)
{
    const auto markerState = warpTimeState.getChildWithName (ModelIds::WARPMARKERS);

    if (! markerState.isValid())
        return 0;

    juce::Array<WarpPoint> points;

    for (const auto& v : markerState)
        if (v.hasType (ModelIds::WARPMARKER))
            points.add ({ (double) v.getProperty (ModelIds::sourceTime, 0.0), (double) v.getProperty (ModelIds::warpTime, 0.0) });

    return hashMarkers (points, (double) warpTimeState.getProperty (ModelIds::warpEndMarkerTime, 0.0));
}

// The times are set without the undo manager while the tree is still loose, so undoing takes away
// the whole marker in one go. An index of -1 appends. The list makes its WarpMarker object when
// the child joins the tree.
void WarpTimeManager::insertMarker (int index, WarpPoint p)
{
    juce::ValueTree v (ModelIds::WARPMARKER);
    v.setProperty (ModelIds::sourceTime, p.sourceTime, nullptr);
    v.setProperty (ModelIds::warpTime, p.warpTime, nullptr);
    markers->parentTree.addChild (v, index, &edit.getUndoManager());
}

// Moves a marker's warp time as far as its neighbours allow and returns the time really set, which
// a caller should use in place of the one asked for. An unknown index changes nothing and returns
// the request.
double WarpTimeManager::moveMarker (int index, double w)
{
    auto& list = markers->objectArray;
    auto* m = list[index];

    if (m == nullptr)
        return w;

    // Each side's stretch (warp distance over source distance) stays within the limits;
    // the segment before the marker is limited first, the one after it last.
    if (index > 0)
    {
        auto* p = list.getUnchecked (index - 1);
        const double d = m->sourceTime - p->sourceTime;
        const double r = (w - p->warpTime) / d;

        // With the previous marker at 0 in both times and this one at source 1, a request for 0.05
        // becomes 0.10001. The negated test also catches the NaN from two equal source times; the
        // marker then lands on its neighbour's warp time.
        if (! (r >= minimumStretch))
            w = p->warpTime + minimumStretch * d;
        else if (r > maximumStretch)
            w = p->warpTime + maximumStretch * d;
    }

    if (index < list.size() - 1)
    {
        auto* n = list.getUnchecked (index + 1);
        const double d = n->sourceTime - m->sourceTime;
        const double r = (n->warpTime - w) / d;

        if (! (r >= minimumStretch))
            w = n->warpTime - minimumStretch * d;
        else if (r > maximumStretch)
            w = n->warpTime - maximumStretch * d;
    }

    // Comes after the stretch limits, so staying inside the source wins over them.
    if (clampEndMarkers && (index == 0 || index == list.size() - 1))
        w = juce::jlimit (0.0, getSourceLength(), w);

    // Writing the state is enough: the list's listener copies the new time into the marker object.
    m->state.setProperty (ModelIds::warpTime, w, &edit.getUndoManager());
    return w;
}

void WarpTimeManager::resetMarkers()
{
    auto* um = &edit.getUndoManager();
    auto& parent = markers->parentTree;

    // Counting down keeps the remaining indices valid as children go. Both the removals and the
    // new markers are recorded for undo.
    for (int i = parent.getNumChildren(); --i >= 0;)
        parent.removeChild (i, um);

    addDefaultMarkers();
}

void WarpTimeManager::addDefaultMarkers()
{
    const double length = getSourceLength();
    // Start and end map to themselves, so the default warp changes nothing. They are appended in
    // time order, which the searches over neighbouring markers depend on.
    insertMarker (-1, { 0.0, 0.0 });
    insertMarker (-1, { length, length });

    if (length > 0.0)
        state.setProperty (ModelIds::warpEndMarkerTime, length, &edit.getUndoManager());
}

//==============================================================================
WarpTimeManager::Snapshot WarpTimeManager::getSnapshot() const
{
    // Copies all that the conversions need, so they can run on it without touching the markers or
    // the clip again.
    Snapshot snapshot;
    snapshot.markers = getMarkerPoints();
    snapshot.warpEnd = getWarpEndMarkerTime();
    snapshot.sourceLength = clip != nullptr ? clip->getSourceLength() : getSourceLength();
    snapshot.endIsSourceLength = ! useWarpEndMarker;
    return snapshot;
}

double WarpTimeManager::warpTimeToSourceTime (double w) const
{
    return getSnapshot().warpTimeToSourceTime (w);
}

// Interpolates between the markers around w: with (source 0, warp 0) and (source 2, warp 4), warp
// time 3 gives 0 + 3 / 4 * 2 = 1.5. Without markers the time comes back unchanged.
double WarpTimeManager::Snapshot::warpTimeToSourceTime (double w) const
{
    if (markers.isEmpty())
        return w;

    WarpPoint a, b;

    if (w <= markers.getFirst().warpTime)
    {
        b = markers.getFirst();
    }
    else if (w > markers.getLast().warpTime)
    {
        // Past the last marker the line runs on to the source's end: with the last at source 2,
        // warp 3 and a length of 4, warp time 3.5 gives 3.0.
        a = markers.getLast();
        b = { sourceLength, sourceLength };
    }
    else
    {
        for (int i = 1; i < markers.size(); ++i)
        {
            // The first marker at or after w closes the segment, so warp times have to ascend. A
            // time exactly on a marker gives that marker's source time.
            if (markers.getReference (i).warpTime >= w)
            {
                a = markers.getReference (i - 1);
                b = markers.getReference (i);
                break;
            }
        }
    }

    if (a.warpTime == b.warpTime)
        return 0.0;

    return a.sourceTime + (w - a.warpTime) / (b.warpTime - a.warpTime) * (b.sourceTime - a.sourceTime);
}

double WarpTimeManager::sourceTimeToWarpTime (double s) const
{
    const auto& list = markers->objectArray;

    if (list.isEmpty())
        return s;

    auto point = [&list] (int i) { return WarpPoint { list.getUnchecked (i)->sourceTime, list.getUnchecked (i)->warpTime }; };

    WarpPoint a, b;
    bool found = false;

    for (int i = 1; i < list.size() && ! found; ++i)
    {
        a = point (i - 1);
        b = point (i);
        found = a.sourceTime <= s && s <= b.sourceTime;
    }

    // Outside the markers, on either side, the slope of the last pair is continued: (0, 0) and (2,
    // 4) turn source time 3 into 6. A lone marker is paired with the origin.
    if (! found)
    {
        if (list.size() >= 2)
        {
            a = point (list.size() - 2);
            b = point (list.size() - 1);
        }
        else
        {
            a = {};
            b = point (0);
        }
    }

    // A pair out of source order gets a distance of 0 and so returns s as it is, instead of
    // dividing by zero or running backwards.
    const double d = std::max (b.sourceTime, a.sourceTime) - a.sourceTime;

    if (d == 0.0)
        return s;

    return a.warpTime + (s - a.sourceTime) / d * (std::max (a.warpTime, b.warpTime) - a.warpTime);
}

juce::Array<juce::Range<double>> WarpTimeManager::getWarpTimeRegions (juce::Range<double> range) const
{
    return getSnapshot().getWarpTimeRegions (range);
}

// Cuts a range at the markers' warp times, so that one stretch ratio holds within a region.
// Markers at 0, 2 and 5 turn 1 to 6 into 1 to 2 and 2 to 5; nothing is given beyond the last
// marker, so a range wholly past it yields no regions.
juce::Array<juce::Range<double>> WarpTimeManager::Snapshot::getWarpTimeRegions (juce::Range<double> range) const
{
    if (markers.isEmpty())
        return { range };

    double start = range.getStart(), end = range.getEnd();
    const double lastWarpTime = markers.getLast().warpTime;

    if (end > lastWarpTime)
    {
        end = lastWarpTime;
        start = std::min (start, lastWarpTime);
    }

    juce::Array<juce::Range<double>> regions;
    double pieceStart = start;

    for (auto& m : markers)
    {
        const double cut = m.warpTime;

        // The strict comparison skips markers before the range and repeated warp times, which
        // would make empty regions.
        if (cut > pieceStart && cut <= end)
        {
            regions.add ({ pieceStart, cut });
            pieceStart = cut;
        }
    }

    if (end > pieceStart)
        regions.add ({ pieceStart, end });

    return regions;
}

//==============================================================================
void WarpTimeManager::editFinishedLoading()
{
    CRASH_TRACER;
    const auto file = getSourceFile();

    RenderManager::Job::Ptr job;

    if (file.isValid())
    {
        job = RenderManager::getInstance()->findJob ([&file] (RenderManager::Job& j)
        {
            auto* t = dynamic_cast<TransientDetectionJob*> (&j);
            return t != nullptr && t->getFile() == file && t->getSensitivity() == transientSensitivity;
        });

        if (job == nullptr)
            job = new TransientDetectionJob (file, transientSensitivity);
    }

    // Detaches from any earlier scan before the new one is stored, so that its late completion is
    // not delivered here.
    releaseTransientJob();
    transientJob = job;

    if (transientJob != nullptr)
    {
        // A shared scan that has already ended sends no further completion: its times
        // are taken now.
        if (transientJob->isFinished())
            takeTransientsFrom (*transientJob);
        else
            transientJob->addListener (this);
    }

    loadCallback.reset();
}

void WarpTimeManager::renderJobFinished (RenderManager::Job& job, bool)
{
    if (&job != transientJob.get())
        return;

    takeTransientsFrom (job);
}

void WarpTimeManager::takeTransientsFrom (RenderManager::Job& job)
{
    // A job of another type is ignored here, and the times are stored before they are marked
    // ready.
    if (auto* t = dynamic_cast<TransientDetectionJob*> (&job))
    {
        // A scan that could not read its file leaves the transients not ready.
        if (t->hasCompletedOk())
        {
            transientTimes = t->getTransientTimes();
            transientsReady = true;
        }
    }

    // Done last because it may drop the final reference to the job, which must not be used
    // afterwards. The job is let go whether or not it succeeded.
    releaseTransientJob();
}

void WarpTimeManager::releaseTransientJob()
{
    if (transientJob != nullptr)
    {
        // The listener has to be removed while the reference still keeps the job alive.
        transientJob->removeListener (this);
        transientJob = nullptr;
    }
}

//==============================================================================
JUCE_IMPLEMENT_SINGLETON (WarpTimeFactory)

WarpTimeFactory::~WarpTimeFactory()
{
    clearSingletonInstance();
}

// Matches by address, so managers whose clip has gone are passed over. The returned pointer holds
// a reference that outlasts the lock.
WarpTimeManager::Ptr WarpTimeFactory::findManagerForClip (const AudioClipBase& c) const
{
    const juce::ScopedLock sl (lock);

    for (auto* m : managers)
        if (m->getClip() == &c)
            return WarpTimeManager::Ptr (m);

    return {};
}

int WarpTimeFactory::getNumManagers() const
{
    const juce::ScopedLock sl (lock);
    return managers.size();
}

void WarpTimeFactory::addManager (WarpTimeManager* m)
{
    const juce::ScopedLock sl (lock);
    managers.addIfNotAlreadyThere (m);
}

void WarpTimeFactory::removeManager (WarpTimeManager* m)
{
    const juce::ScopedLock sl (lock);
    managers.removeAllInstancesOf (m);
}

//==============================================================================
std::unique_ptr<LoopData> createWarpTimeLoopData (const WarpTimeManager& manager, const AudioFileInfo& info)
{
    return createWarpTimeLoopData (manager.getSnapshot(), info);
}

// Turns each region between warp markers into a playable segment, overlapping neighbours by the
// crossfade. An unknown sample rate gives data without segments.
std::unique_ptr<LoopData> createWarpTimeLoopData (const WarpTimeManager::Snapshot& warp, const AudioFileInfo& info)
{
    auto data = std::make_unique<LoopData>();
    data->crossfadeLength = 0.01;
    const double rate = info.sampleRate;

    if (! (rate > 0.0))
        return data;

    const auto regions = warp.getWarpTimeRegions ({ 0.0, std::max (0.0, warp.warpEnd) });

    for (int i = 0; i < regions.size(); ++i)
    {
        const auto region = regions.getReference (i);
        const double sourceStart = warp.warpTimeToSourceTime (region.getStart());
        const double sourceEnd = warp.warpTimeToSourceTime (region.getEnd());
        // Source seconds per output second: a region of 4 s that covers 2 s of source has a ratio
        // of 0.5. An empty region gives NaN, which the negated test below also rejects.
        const double ratio = (sourceEnd - sourceStart) / region.getLength();
        const bool last = i == regions.size() - 1;

        // Markers out of source order give a backwards stretch, which cannot be played.
        if (! (ratio > 0.0))
            continue;

        // A segment that another follows plays on for the crossfade while the next fades in.
        const double outputLength = region.getLength() + (last ? 0.0 : data->crossfadeLength);

        LoopData::Segment s;
        s.start = region.getStart();
        s.length = outputLength;
        s.sourceStart = (juce::int64) std::llround (std::max (0.0, sourceStart) * rate);
        // Includes the source for the crossfade: 4 s at a ratio of 0.5 with another segment
        // following is 4.01 * 0.5 = 2.005 s, or 96240 frames at 48000 Hz.
        s.sourceLength = (juce::int64) std::llround (outputLength * ratio * rate);
        s.stretchRatio = (float) ratio;
        s.fadeIn = i > 0;
        s.fadeOut = ! last;
        s.isUnbounded = true;
        data->segments.add (s);
    }

    return data;
}

} // namespace quorvelle_engine
