// What the recorder-project importers share: tracks by position, clips from audio files
// and the checks that keep a project's file references inside its folder.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine { class AudioTrack; class Edit; class Track; }

namespace ArrangementImport
{
    /** The tracks a recorder's tracks map onto: the edit's audio tracks, in order (the
        edit's fixed tracks, such as the tempo track, take no recordings).
    */
    juce::Array<quorvelle_engine::AudioTrack*> getTracks (quorvelle_engine::Edit&);

    /** The audio track at the position, after adding audio tracks at the end until
        there is one; null at the track limit.
    */
    quorvelle_engine::AudioTrack* getOrAddTrack (quorvelle_engine::Edit&, int index);

    /** Adds audio tracks at the end until the edit has the number of them (or the track
        limit stops it).
    */
    void ensureTrackCount (quorvelle_engine::Edit&, int count);

    /** Places the audio file as a clip on the track (times in seconds), through the
        project item of the edit's project for the file (made when missing). False when
        the track takes no clips or the project gives no item.
    */
    bool addAudioClip (quorvelle_engine::Edit&, quorvelle_engine::Track&, const juce::File& audioFile,
                       const juce::String& clipName, double start, double length, double offset);

    /** Picks one file (the chooser starts at the location last used for the key) and
        imports it into the edit with the function, which gives an error text; a
        failure shows a warning with the title. After an import the edit tab showing
        the edit fits it in (fitTabShowing).
    */
    void chooseAndImport (quorvelle_engine::Edit&, const juce::String& title, const juce::String& lastUsedKey,
                          const juce::String& pattern, const std::function<juce::String (const juce::File&)>& importFile);

    /** The edit tab that shows the edit (of any main window; the first whose edit has
        the edit's project item id) shows the whole edit across and fits its tracks into
        the height of its track area; nothing when no tab shows it.
    */
    void fitTabShowing (const quorvelle_engine::Edit&);

    /** The file that a path written in a project file names below the folder, or an
        empty file when the path is absolute, climbs out with "..", or is empty.
    */
    juce::File resolveInside (const juce::File& folder, const juce::String& relativePath);
}
