#pragma once

// Edits for tests and benchmarks: generated WAV files, and edits of N audio tracks with a
// clip of a given file and given plug-ins on each track.

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItemID.h>
#include <quorvelle_engine/model/export/quorvelle_Renderer.h>
#include <functional>
#include <memory>

namespace quorvelle_engine { class Edit; class AudioFilterList; }

namespace quorvelle_test
{

/** The format of a generated WAV file. */
struct WaveFileFormat
{
    double sampleRate = 44100.0;
    int bitDepth = 16;
    double seconds = 1.0;
};

/** A stereo WAV file of generated audio: a sine whose frequency depends on the seed, one
    octave apart on the two sides, plus a little noise, at a level of about -14 dB.
    Each seed and format is written once per process, into a temporary folder that is
    deleted when the process ends; when the environment variable QUORVELLE_BENCH_MEDIA
    names a folder, into that folder, where the files stay and later runs take them as
    they are (the long renders' media, several GB, are then written once).
*/
juce::File getGeneratedWaveFile (int seed, const WaveFileFormat&);

/** The samples getGeneratedWaveFile writes, as floats before they are quantised. */
float generatedSampleValue (int seed, int channel, juce::int64 frame, double sampleRate);

/** What createTestEdit builds. */
struct TestEditSetup
{
    int numTracks = 1;

    /** The file of the clip placed at 0 s on each track, as long as the file; a track
        gets no clip when this is null or answers an empty file.
    */
    std::function<juce::File (int track)> clipFile;

    /** Called with each track's plug-in list, emptied first, to insert the track's
        plug-ins; when null the tracks keep their default plug-ins.
    */
    std::function<void (int track, quorvelle_engine::AudioFilterList&)> addFilters;

    /** Every track plays to the default output device (off: the tracks' own default). */
    bool outputToDefaultDevice = false;

    /** The edit's role bits (Edit::RoleFlags). */
    int role = 0;

    /** The project item the edit belongs to (none by default). */
    quorvelle_engine::ProjectItemID itemID;
};

/** A new edit with the tracks, clips and plug-ins of the setup. */
std::unique_ptr<quorvelle_engine::Edit> createTestEdit (const TestEditSetup&);

/** Inserts a volume-and-pan plug-in at the end of the list with the given volume slider
    position and pan (-1 left … 1 right).
*/
void addVolumeAndPan (quorvelle_engine::AudioFilterList&, float volumeSliderPosition, float pan);

/** The parameters of a render of every track of the edit over its first `seconds`, at
    the rate, to a 16-bit WAV file, asking for blocks of 512 samples (a render takes larger
    ones).
*/
quorvelle_engine::Renderer::Parameters wholeEditWaveRender (quorvelle_engine::Edit&, const juce::File& destination,
                                                            double rate, double seconds);

/** The document of an edit of numTracks audio tracks, each with clipsPerTrack wave clips
    written last first (so that every track is put in order as it loads).
*/
std::unique_ptr<juce::XmlElement> createLargeEditDocument (int numTracks, int clipsPerTrack);

/** The crowded edits: one track of 100,000 wave or MIDI clips (with one more clip near
    the start at its end), a marker track of 100,000 markers, or a track of 100,000
    attributes, each beside an ordinary audio track.
*/
enum class CrowdedEdit { waveClips, midiClips, markers, trackAttributes };

/** The text of a crowded edit file, of count clips, markers or attributes. */
juce::MemoryBlock createCrowdedEditText (CrowdedEdit, int count = 100000);

} // namespace quorvelle_test
