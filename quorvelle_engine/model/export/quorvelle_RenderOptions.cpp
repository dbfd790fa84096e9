// The settings of one render: state, defaults, formats, hash and the jobs made from them.
#include "quorvelle_RenderOptions.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditProjectServices.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/model/tracks/quorvelle_Track.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipInsertion.h>
#include <quorvelle_engine/model/tracks/quorvelle_ClipTrackRegions.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFormatManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace quorvelle_engine
{

namespace
{
    const juce::Identifier renderTreeType ("RENDER");
    const juce::Identifier renderTracksId ("renderTracks");
    const juce::Identifier renderTypeId ("renderType");

    // These two texts do not come from a format object, so getFormatNames and setFormatByName must
    // share them. A name taken from the offered list is then recognised again when it is passed
    // back.
    const char* const midiFormatName = "MIDI file";
    const char* const mp3FormatName = "MP3 file";
}

//==============================================================================
juce::Array<ProjectItemID> trackIdsFromString (const juce::String& text)
{
    juce::Array<ProjectItemID> ids;

    // Blank pieces are dropped before any id is parsed, so "a| |b" gives two ids and an empty text
    // gives an empty list. Order and duplicates are kept.
    for (auto& piece : juce::StringArray::fromTokens (text, "|", {}))
        if (piece.trim().isNotEmpty())
            ids.add (ProjectItemID::fromString (piece.trim()));

    return ids;
}

juce::String trackIdsToString (const juce::Array<ProjectItemID>& ids)
{
    juce::StringArray texts;

    for (auto& id : ids)
        texts.add (id.toString());

    return texts.joinIntoString ("|");
}

//==============================================================================
RenderOptions::RenderOptions (const juce::ValueTree& s, juce::UndoManager* um)
    : state (s.hasType (renderTreeType) || s.hasType (ModelIds::CLIP) ? s : juce::ValueTree (renderTreeType)), undoManager (um)
{
    // Binding writes nothing to the tree: an absent property reads as the default given here, and
    // is stored only once a value is assigned. The property names are the stored form, so renaming
    // one makes existing trees fall back to the default.
    type.referTo (state, renderTypeId, um, (int) wholeEdit);
    format.referTo (state, "renderFormat", um, (int) wav);
    stereo.referTo (state, "renderStereo", um, true);
    sampleRate.referTo (state, "renderSampleRate", um, 44100);
    bitDepth.referTo (state, "renderBitDepth", um, 32);
    qualityIndex.referTo (state, "renderQualityIndex", um, 4);
    rmsLevelDb.referTo (state, "renderRMSLevelDb", um, -12.0);
    peakLevelDb.referTo (state, "renderPeakLevelDb", um, 0.0);
    removeSilence.referTo (state, "renderRemoveSilence", um, false);
    normalise.referTo (state, "renderNormalise", um, false);
    dither.referTo (state, "renderDither", um, false);
    adjustBasedOnRMS.referTo (state, "renderAdjustBasedOnRMS", um, false);
    tracksToSeparateFiles.referTo (state, "renderTracksToSeparateFiles", um, false);
    realTime.referTo (state, "renderRealTime", um, false);
    reverseRender.referTo (state, "reverseRender", um, false);
    addMetadata.referTo (state, "renderAddMetadata", um, false);
    markedRegion.referTo (state, "renderMarkedRegion", um, false);
    selectedTracksOnly.referTo (state, "renderSelectedTracks", um, false);
    selectedClipsOnly.referTo (state, "renderSelectedClips", um, false);
    usePlugins.referTo (state, "renderFilter", um, true);
    addRenderOptions.referTo (state, "renderOptions", um, (int) none);
    addRenderToLibrary.referTo (state, "addRenderToLibrary", um, false);
    tracksText.referTo (state, renderTracksId, um);

    // Binding sends no notification for track text that is already in the tree. The explicit
    // updateTrackIds call fills trackIds and the first hash, and it comes after the bindings
    // because getHash reads them.
    state.addListener (this);
    updateTrackIds();
}

RenderOptions::~RenderOptions()
{
    state.removeListener (this);
}

void RenderOptions::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A tree listener also hears changes in child trees, hence the comparison with state. Changes
    // to properties other than the track text do not refresh the cached hash, so after setting
    // one, call getHash before relying on getCachedHash.
    if (tree == state && property == renderTracksId)
        updateTrackIds();
}

void RenderOptions::updateTrackIds()
{
    // This reads the tree directly and not tracksText, which listens to the same tree, so the
    // result does not depend on which listener is called first.
    trackIds = trackIdsFromString (state[renderTracksId].toString());
    getHash();
}

void RenderOptions::setTrackIds (const juce::Array<ProjectItemID>& ids)
{
    // The list itself is not touched here. Storing the text triggers valueTreePropertyChanged,
    // which parses it back into trackIds and rehashes, so an undo of the text takes the same path.
    tracksText = trackIdsToString (ids);
}

juce::int64 RenderOptions::getHash()
{
    // The values in force (a property that is absent reads as its default), so that an
    // option set to its default hashes like one never set.
    juce::String text;
    // With all defaults and no tracks the text is
    // "4,0,44100,32,4,5,-12.000000,0.000000,10000000000010". Fixed decimals give equal levels
    // equal text. Changing the order of the values or of the flags changes every hash.
    text << type.get() << ',' << format.get() << ',' << sampleRate.get() << ',' << bitDepth.get() << ','
         << qualityIndex.get() << ',' << addRenderOptions.get() << ','
         << juce::String (rmsLevelDb.get(), 6) << ',' << juce::String (peakLevelDb.get(), 6) << ',';

    for (auto* flag : { &stereo, &removeSilence, &normalise, &dither, &adjustBasedOnRMS, &tracksToSeparateFiles,
                        &realTime, &reverseRender, &addMetadata, &markedRegion, &selectedTracksOnly,
                        &selectedClipsOnly, &usePlugins, &addRenderToLibrary })
        text << (flag->get() ? '1' : '0');

    // Worked out unsigned, where a product that overflows wraps as it is meant to.
    auto h = (juce::uint64) text.hashCode64();

    // Multiplying before each addition makes the hash depend on order: the same tracks listed in
    // another order hash differently. The members destFile, tailLengthSeconds and sourceClipIds
    // take no part.
    for (auto& id : trackIds)
        h = h * 1000003u + (juce::uint64) id.getRawID();

    hash = (juce::int64) h;
    return hash;
}

//==============================================================================
std::unique_ptr<RenderOptions> RenderOptions::forEditRender (Edit& edit)
{
    auto options = std::make_unique<RenderOptions>();
    options->type = (int) wholeEdit;

    juce::Array<Track*> all;
    // The flag asks for sub-tracks inside folders as well, so the stored ids name nested tracks
    // next to their folders.
    edit.findAllTracks (all, true);

    juce::Array<ProjectItemID> ids;

    for (auto* t : all)
        ids.add (t->itemID);

    options->setTrackIds (ids);
    options->getHash();
    return options;
}

std::unique_ptr<RenderOptions> RenderOptions::forClipRender (const juce::Array<Clip*>& clips, bool renderNotes)
{
    // Several clips on one track give that track's id once. Null clips and clips without a track
    // add nothing.
    juce::Array<ProjectItemID> ids;

    for (auto* c : clips)
        if (c != nullptr)
            if (auto* t = c->getTrack())
                if (! ids.contains (t->itemID))
                    ids.add (t->itemID);

    // Null comes back not just for an empty array but also when no given clip lies on a track, so
    // callers must test the result.
    if (ids.isEmpty())
        return {};

    auto options = std::make_unique<RenderOptions>();

    // Ids are kept instead of pointers because clips can be deleted between making the options and
    // using them. Each use looks them up again and passes over those that are gone.
    for (auto* c : clips)
        if (c != nullptr)
            options->sourceClipIds.addIfNotAlreadyThere (c->itemID);

    // This maps the flag onto RenderType: false gives 2 * 0 + 1 = 1, selectedClips, and true gives
    // 2 * 1 + 1 = 3, selectedMidiNotes. Renumbering the enum would break it.
    options->type = 2 * (renderNotes ? 1 : 0) + 1;
    options->removeSilence = renderNotes;
    options->addRenderOptions = (int) nextTrack;
    options->setTrackIds (ids);
    options->getHash();
    return options;
}

std::unique_ptr<RenderOptions> RenderOptions::forTrackRender (const juce::Array<Track*>& trackList, AddRenderOptions addMode)
{
    auto options = std::make_unique<RenderOptions>();
    options->type = (int) tracks;
    // A track render knows two add modes, so anything other than replaceTrack becomes addTrack;
    // nextTrack passed in, for example, is stored as addTrack. This matches the two names
    // getAddRenderOptionNames gives for this type.
    options->addRenderOptions = addMode == replaceTrack ? (int) replaceTrack : (int) addTrack;

    juce::Array<ProjectItemID> ids;

    for (auto* t : trackList)
        if (t != nullptr)
            ids.addIfNotAlreadyThere (t->itemID);

    options->setTrackIds (ids);
    options->getHash();
    return options;
}

//==============================================================================
juce::StringArray RenderOptions::getAddRenderOptionNames() const
{
    // The position of a name equals its AddRenderOptions value: index 1 is replaceTrack and index
    // 5 is none. The short list for track renders keeps this, since it drops names from the end.
    juce::StringArray names { TRANS("Add Rendered Tracks"), TRANS("Replace Rendered Tracks") };

    if (type.get() != (int) tracks)
        names.addArray ({ TRANS("Insert Into Next Track"), TRANS("Insert Into This Track"),
                          TRANS("Replace Clips"), TRANS("None") });

    return names;
}

juce::StringArray RenderOptions::getFormatNames() const
{
    auto* fm = AudioFileFormatManager::getInstance();
    // The names follow the order of TargetFileFormat, so an index in this list is also the
    // format's value. MP3 is listed without checking for the encoder; getAudioFormat handles its
    // absence.
    juce::StringArray names { fm->formatWav->getFormatName(), fm->formatAiff->getFormatName() };

    if (type.get() == (int) wholeEdit || type.get() == (int) editClip)
        names.addArray ({ fm->formatFlac->getFormatName(), fm->formatOgg->getFormatName(),
                          juce::String (mp3FormatName), juce::String (midiFormatName) });

    return names;
}

juce::AudioFormat* RenderOptions::getAudioFormat()
{
    auto* fm = AudioFileFormatManager::getInstance();

    switch (format.get())
    {
        case wav:   return fm->formatWav.get();
        case aiff:  return fm->formatAiff.get();
        case flac:  return fm->formatFlac.get();
        case ogg:   return fm->formatOgg.get();
        // Null is a valid answer here and means a MIDI file, which has no audio format. Callers
        // must handle it before asking for extensions, rates or depths.
        case midi:  return nullptr;
        case mp3:
            // Without an MP3 encoder the case breaks out to the WAV fallback below, as does a
            // stored value outside the enum, such as 9.
            if (auto* lame = Renderer::getMp3Format())
                return lame;
            break;
        default:
            break;
    }

    // The fallback is written to the state, so this getter can change the options, through the
    // undo manager if there is one. Code that reads format afterwards sees WAV, and rowsChanged
    // tells the owner of the rows to rebuild them.
    format = (int) wav;
    rowsChanged = true;
    return fm->formatWav.get();
}

void RenderOptions::setFormatByName (const juce::String& name)
{
    auto* fm = AudioFileFormatManager::getInstance();
    int newFormat = wav;

    // WAV needs no test of its own because newFormat starts as wav; its name and any unknown text
    // both end there.
    if (name == midiFormatName)                             newFormat = midi;
    else if (name == mp3FormatName)                         newFormat = mp3;
    else if (name == fm->formatAiff->getFormatName())       newFormat = aiff;
    else if (name == fm->formatFlac->getFormatName())       newFormat = flac;
    else if (name == fm->formatOgg->getFormatName())        newFormat = ogg;

    format = newFormat;
    updateForFormat();
}

void RenderOptions::updateForFormat()
{
    // The format is resolved first because this call may switch MP3 to WAV. The extension, rate
    // and depth below then follow the format really in force.
    auto* af = getAudioFormat();

    if (destFile != juce::File())
    {
        // A format that lists no extension yields an empty string, since indexing a StringArray
        // out of range does so, and the file name is then left alone.
        const auto ext = af == nullptr ? juce::String (".mid") : af->getFileExtensions()[0];

        if (ext.isNotEmpty())
            destFile = destFile.withFileExtension (ext);
    }

    if (af == nullptr)
        return;

    // Passing the current rate back through the setter keeps it if the new format offers it and
    // replaces it otherwise.
    setSampleRate (sampleRate.get());

    const auto depths = af->getPossibleBitDepths();

    // If a format offers 16 and 24, a stored 32 becomes 24, and so does a stored 8, while 16
    // stays. An empty list leaves the depth unchanged.
    if (! depths.isEmpty() && ! depths.contains (bitDepth.get()))
    {
        // The deepest the format offers loses the least.
        int deepest = depths.getFirst();

        for (auto d : depths)
            deepest = std::max (deepest, d);

        bitDepth = deepest;
    }
}

void RenderOptions::setSampleRate (int rate)
{
    int newRate = rate;

    if (auto* af = getAudioFormat())
    {
        const auto rates = af->getPossibleSampleRates();

        // For the rates 22050, 48000 and 96000, a request for 44100 takes index 3 / 2 = 1, which
        // is 48000. With an empty list, or for a MIDI file, the requested rate is stored as given.
        if (! rates.isEmpty() && ! rates.contains (rate))
            newRate = rates.contains (44100) ? 44100 : rates[rates.size() / 2];
    }

    sampleRate = newRate;
}

//==============================================================================
juce::String RenderOptions::getUserSettingsName (int renderType)
{
    // Render type 2 gives "renderDefaults_2", while type 0, the edit clip, has a fixed name.
    // Saving and loading both use this function, so a change here loses sight of defaults already
    // stored.
    return renderType == (int) editClip ? juce::String ("editClip")
                                        : "renderDefaults_" + juce::String (renderType);
}

void RenderOptions::saveToUserSettings()
{
    // The int converts to an engaged optional, so this overload records the current rate as one
    // the user chose, even if it is just the default.
    saveToUserSettings (sampleRate.get());
}

void RenderOptions::saveToUserSettings (std::optional<int> chosenSampleRate)
{
    // Edits go to a copy with no undo manager, so neither the live options nor the undo history
    // notice the save. Properties never assigned are absent from the copy and so from the stored
    // defaults.
    auto copy = state.createCopy();

    // The chosen tracks belong to one edit; they are no default.
    copy.removeProperty (renderTracksId, nullptr);

    if (chosenSampleRate)
        copy.setProperty (sampleRate.getPropertyID(), *chosenSampleRate, nullptr);
    else
        copy.removeProperty (sampleRate.getPropertyID(), nullptr);

    if (auto xml = copy.createXml())
        UserSettings::getInstance().setSettingElement (getUserSettingsName (type.get()), *xml);
}

std::optional<int> RenderOptions::getUserSampleRate() const
{
    const auto* defaults = UserSettings::getInstance().getSettingElement (getUserSettingsName (type.get()));

    // Absence of the attribute is itself the information: saving without a chosen rate removes it.
    // The result is therefore empty both when no defaults exist and when they hold no rate.
    if (defaults == nullptr || ! defaults->hasAttribute (sampleRate.getPropertyID()))
        return std::nullopt;

    return defaults->getIntAttribute (sampleRate.getPropertyID());
}

void RenderOptions::loadFromUserSettings()
{
    auto* xml = UserSettings::getInstance().getSettingElement (getUserSettingsName (type.get()));

    if (xml == nullptr)
        return;

    auto stored = juce::ValueTree::fromXml (*xml);

    if (! stored.hasType (renderTreeType))
        return;

    // Properties that the stored tree lacks keep their present value and are not reset to a
    // default. The render type is skipped because it selected these defaults, and the tracks
    // because they belong to one edit.
    for (int i = 0; i < stored.getNumProperties(); ++i)
    {
        auto name = stored.getPropertyName (i);

        if (name != renderTypeId && name != renderTracksId)
            state.setProperty (name, stored[name], undoManager);
    }

    getHash();
}

//==============================================================================
Renderer::Parameters RenderOptions::getRenderParameters (Edit& edit, SelectionManager* selection,
                                                         juce::Range<double> region)
{
    Renderer::Parameters p (edit);
    // This runs before the metadata test below because it may switch the format to WAV, in which
    // case no tags are added. It leaves audioFormat null for a MIDI file.
    p.audioFormat = getAudioFormat();
    p.destFile = destFile;
    p.bitDepth = bitDepth.get();
    p.sampleRate = (double) sampleRate.get();
    p.usePlugins = usePlugins.get();
    p.useMasterPlugins = type.get() == (int) wholeEdit;
    p.stereo = stereo.get();
    p.normalise = normalise.get();
    p.adjustBasedOnRMS = adjustBasedOnRMS.get();
    p.trimSilence = removeSilence.get();
    p.dither = dither.get();
    p.realTime = realTime.get();
    p.separateTracks = tracksToSeparateFiles.get();
    p.quality = qualityIndex.get();

    // The edit's tags go into the formats that carry them.
    if (addMetadata.get() && (format.get() == (int) ogg || format.get() == (int) mp3))
    {
        const auto tags = getEditMetadata (edit);
        using Ogg = juce::OggVorbisAudioFormat;
        const std::pair<const char*, juce::String> values[] =
        {
            { Ogg::id3artist, tags.artist }, { Ogg::id3title, tags.title }, { Ogg::id3album, tags.album },
            { Ogg::id3date, tags.date }, { Ogg::id3genre, tags.genre }, { Ogg::id3comment, tags.comment },
            { Ogg::id3trackNumber, tags.trackNumber },
        };

        for (auto& [key, value] : values)
            if (value.isNotEmpty())
                p.metadata.set (key, value);
    }
    p.addAntiDenormalNoise = (bool) GlobalFunctions::getProperty ("addAntiDenormalNoise", false);
    p.addToProjectType = addRenderOptions.get() != (int) none || addRenderToLibrary.get() ? (int) ProjectItem::rendered : 0;

    juce::Array<Track*> all;
    // A track's position in this list is its bit number in tracksToRender. Both loops that set
    // bits must use the same list.
    edit.findAllTracks (all, true);

    const bool forClips = type.get() == (int) selectedClips || type.get() == (int) selectedMidiNotes;
    juce::Range<double> clipRange;

    // The clips the options were made for; without them, the selection's.
    juce::Array<Clip*> clipsToRender;

    for (auto& id : sourceClipIds)
        if (auto* c = edit.findClipForID (id))
            clipsToRender.add (c);

    // The selection stands in when the options name no clips and also when none of the named ones
    // is found in the edit.
    if (clipsToRender.isEmpty() && selection != nullptr)
        clipsToRender = getClipsFromSelection (*selection);

    if (forClips)
    {
        for (auto* c : clipsToRender)
        {
            // A selection can hold clips of another edit; their tracks would have no place in this
            // edit's list.
            if (&c->edit != &edit)
                continue;

            const juce::Range<double> r (c->getStartTime(), c->getStartTime() + c->getLength());
            // The first clip sets the range outright. Joining it to the default range 0 to 0 would
            // pull the start to zero: clips at 4 to 6 and 8 to 9 must give 4 to 9, not 0 to 9. The
            // test relies on the clip being added afterwards.
            clipRange = p.allowedClips.isEmpty() ? r : clipRange.getUnionWith (r);
            p.allowedClips.add (c);

            if (auto* t = c->getTrack())
                p.tracksToRender.setBit (all.indexOf (t));
        }
    }

    for (int i = 0; i < all.size(); ++i)
        if (type.get() == (int) wholeEdit || trackIds.contains (all.getUnchecked (i)->itemID))
            p.tracksToRender.setBit (i);

    // This takes the overlap of clips and region: clips over 2 to 6 with a region of 4 to 10 give
    // 4 to 6. For a region of 8 to 10 the outer jmax holds the end at the start, giving the empty
    // range 8 to 8 and not a reversed one.
    if (markedRegion.get() && ! region.isEmpty() && forClips && ! p.allowedClips.isEmpty())
        p.time = { juce::jmax (clipRange.getStart(), region.getStart()),
                   juce::jmax (juce::jmin (clipRange.getEnd(), region.getEnd()), juce::jmax (clipRange.getStart(), region.getStart())) };
    else if (markedRegion.get() && ! region.isEmpty())
        p.time = region;
    else if (forClips && ! p.allowedClips.isEmpty())
        p.time = clipRange;
    else
        p.time = { 0.0, edit.getLength() };

    if (p.usePlugins && tailLengthSeconds > 0.0)
        p.time = p.time.withEnd (p.time.getEnd() + tailLengthSeconds);

    return p;
}

EditRenderJob::Ptr RenderOptions::createRenderJob (EditViewState& viewState, const juce::File& renderInto)
{
    SelectionManager* selection = nullptr;

    // The selection of the edit's window: the manager whose selected clips are the edit's.
    for (auto* sm : SelectionManager::getAllSelectionManagers())
    {
        for (auto* c : getClipsFromSelection (*sm))
            if (&c->edit == &viewState.edit)
                selection = sm;

        if (selection != nullptr)
            break;
    }

    // If no manager has a selected clip of this edit, selection is still null here, and a clip
    // render then rests on sourceClipIds alone.
    return createRenderJob (viewState.edit, selection, viewState.getMarkedRegion(), renderInto);
}

EditRenderJob::Ptr RenderOptions::createRenderJob (Edit& edit, SelectionManager* selection, juce::Range<double> region,
                                                   const juce::File& renderInto)
{
    if (type.get() == (int) selectedMidiNotes)
    {
        // The notes of the clip the options were made for, else of the selected clip.
        Selectable* first = nullptr;

        if (! sourceClipIds.isEmpty())
            first = edit.findClipForID (sourceClipIds.getFirst());
        else if (selection != nullptr && ! selection->getSelectedObjects().isEmpty())
            first = selection->getSelectedObjects().getFirst();

        // The cast of a null pointer is null too, so this one test covers a missing clip, an empty
        // selection and an object of another kind.
        if (dynamic_cast<MidiClip*> (first) == nullptr)
            return {};
    }

    auto p = getRenderParameters (edit, selection, region);

    // The test looks at the options' own destination before renderInto replaces it, so a preview
    // also needs destFile to be set.
    if (p.tracksToRender.isZero() || p.destFile == juce::File() || p.time.isEmpty())
        return {};

    if (renderInto != juce::File())
    {
        p.destFile = renderInto;
        p.addToProjectType = 0;
    }

    return EditRenderJob::findOrStartRenderJob (p);
}

//==============================================================================
namespace
{
    /** The rendered tracks that lie in no other rendered track (a folder rendered with
        its sub-tracks counts once), in the edit's order.
    */
    juce::Array<Track*> getOutermostTracks (Edit& edit, const juce::Array<ProjectItemID>& ids)
    {
        juce::Array<Track*> result;

        for (auto* t : edit.getAllTracks (true))
        {
            if (! ids.contains (t->itemID))
                continue;

            bool inside = false;

            // The walk goes up through all ancestors, not just the direct parent. If a folder and
            // its two sub-tracks are all listed, the folder alone remains; if just the sub-tracks
            // are listed, both remain.
            for (auto* p = t->getParentTrack(); p != nullptr && ! inside; p = p->getParentTrack())
                inside = ids.contains (p->itemID);

            if (! inside)
                result.add (t);
        }

        return result;
    }

    ProjectItemID getParentID (Track& t)
    {
        auto* parent = t.getParentTrack();
        return parent != nullptr ? parent->itemID : ProjectItemID();
    }

    bool hasClipOver (AudioTrack& track, juce::Range<double> range)
    {
        // Touching ends do not count as an overlap: for a range of 4 to 8, a clip at 2 to 4 leaves
        // the track free, while one at 7 to 9 does not.
        for (auto* c : track.getClips())
            if (juce::Range<double> (c->getStartTime(), c->getEndTime()).intersects (range))
                return true;

        return false;
    }
}

Clip* RenderOptions::applyRenderToEdit (EditViewState& viewState, ProjectItem::Ptr item, juce::Range<double> range,
                                        bool continueUndoStep)
{
    const int mode = addRenderOptions.get();

    if (item == nullptr || mode == (int) none || mode < 0 || mode > (int) none)
        return nullptr;

    auto& edit = viewState.edit;
    const auto file = item->getSourceFile();
    const auto info = AudioFile (file).getInfo();

    // An unreadable or empty file is turned away before anything in the edit changes, which also
    // keeps the division below from meeting a zero rate.
    if (info.format == nullptr || info.sampleRate <= 0.0 || info.lengthInSamples <= 0)
        return nullptr;

    const double start = juce::jmax (0.0, range.getStart());
    // The length comes from the file, not from the range, since the two can differ, for example by
    // a plug-in tail. 441000 samples at 44100 per second make a clip of 10 seconds.
    const double length = (double) info.lengthInSamples / info.sampleRate;

    // The rendered clips that still exist, and the rendered tracks.
    juce::Array<Clip*> sources;

    for (auto& id : sourceClipIds)
        if (auto* c = edit.findClipForID (id))
            sources.add (c);

    auto outermost = getOutermostTracks (edit, trackIds);

    // Options that name no tracks go by the tracks of their clips.
    if (outermost.isEmpty())
        for (auto* c : sources)
            if (auto* t = c->getTrack())
                outermost.addIfNotAlreadyThere (t);

    if (outermost.isEmpty())
        return nullptr;

    auto* last = outermost.getLast();
    // The undo step opens after the checks above, so a rejected item or a render without tracks
    // starts no new step.
    if (! continueUndoStep)
        edit.getUndoManager().beginNewTransaction();

    // The new track gets the same parent as the given one and is placed after it, so a render of a
    // track in a folder stays in that folder.
    auto newTrackAfter = [&edit] (Track& t) -> AudioTrack*
    {
        return edit.insertNewAudioTrack (TrackPlacement (getParentID (t), t.itemID), nullptr);
    };

    AudioTrack* target = nullptr;

    if (mode == (int) addTrack || mode == (int) replaceTrack)
    {
        target = newTrackAfter (*last);
    }
    else if (mode == (int) nextTrack)
    {
        const auto all = edit.getAllTracks (true);
        const int index = all.indexOf (last);

        // The track after the rendered ones, past a rendered folder's own sub-tracks.
        Track* next = nullptr;

        // If a rendered folder holds tracks A and B and track C follows, A and B are passed over
        // and C is found. At the end of the edit next stays null.
        for (int i = index + 1; i < all.size() && next == nullptr; ++i)
        {
            bool inside = false;

            for (auto* p = all.getUnchecked (i)->getParentTrack(); p != nullptr && ! inside; p = p->getParentTrack())
                inside = p == last;

            if (! inside)
                next = all.getUnchecked (i);
        }

        // A folder, another kind of track or no track at all gives null here, and a new audio
        // track is then made.
        auto* nextAudio = dynamic_cast<AudioTrack*> (next);

        if (nextAudio != nullptr && ! hasClipOver (*nextAudio, { start, start + length }))
            target = nextAudio;
        else
            target = newTrackAfter (*last);
    }
    else
    {
        // The track is read before any clip is cut, because a source clip lying wholly inside the
        // range is removed by the cut and could not be asked for its track afterwards.
        Track* own = sources.isEmpty() ? outermost.getFirst() : sources.getFirst()->getTrack();
        target = dynamic_cast<AudioTrack*> (own);

        // The cut comes before the render is inserted, which keeps the new clip out of the cut
        // region. Clips on tracks that are not clip tracks are left alone.
        if (mode == (int) replaceClips)
            for (auto* c : sources)
                if (auto* ct = dynamic_cast<ClipTrack*> (c->getTrack()))
                    deleteRegionOfClip (*ct, *c, nullptr, range.getStart(), range.getEnd());

        // A folder's collection clip has no audio track of its own: the render goes
        // next to the folder.
        if (target == nullptr && own != nullptr)
            target = newTrackAfter (*own);
    }

    if (target == nullptr)
        return nullptr;

    auto* clip = insertNewClipWithNewID (*target, item->getName(), TrackItem::Type::wave, item->getID(),
                                         false, false, start, length, 0.0, {});

    // The old tracks go only once the new clip exists, so a failed insertion keeps them. The name
    // is copied before its owner is deleted, and using the outermost tracks avoids deleting a
    // sub-track separately after its folder.
    if (clip != nullptr && mode == (int) replaceTrack)
    {
        target->setName (outermost.getFirst()->getName());

        for (auto* t : outermost)
            edit.deleteTrack (t);
    }

    return clip;
}

} // namespace quorvelle_engine
