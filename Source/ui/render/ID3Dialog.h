// The dialog that edits the tags (artist, title, album, year, track, genre, comment) an
// edit's Ogg-Vorbis and MP3 renders carry.
#pragma once

#include "../widgets/StandardDialogueBox.h"

#include <quorvelle_engine/model/edit/quorvelle_EditProjectServices.h>

//==============================================================================
/** Edits a copy of a tag record; "OK" writes the values into the record (an empty year or
    track number for 0), "Cancel" leaves it alone. Genres are chosen by their translated
    names and stored by their English ones.
*/
class ID3Dialog  : public OkCancelDialogBox
{
public:
    explicit ID3Dialog (quorvelle_engine::EditMetadata&);

    /** Runs the dialog for the edit's tags and writes the record back into the edit,
        whichever button closed it.
    */
    static void showFor (quorvelle_engine::Edit&);

    /** The 148 genre names, in English, in the order the choice row offers them. */
    static const juce::StringArray& getGenreTable();

    void setProperty (const juce::String& caption, const juce::var& value) override;
    juce::var getProperty (const juce::String& caption) override;
    void okPressed() override;
    void closeButtonPressed() override;

private:
    quorvelle_engine::EditMetadata& metadata;
    juce::String artist, title, album, year, genre, comment, trackNumber;
    juce::StringArray genreNames;

    juce::String* findText (const juce::String& caption);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ID3Dialog)
};
