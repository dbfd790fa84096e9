// The dialog that edits the tags (artist, title, album, year, track, genre, comment) an
// edit's Ogg-Vorbis and MP3 renders carry.

#include "ID3Dialog.h"
#include "../properties/StringPropertyComp.h"

using namespace quorvelle_engine;

namespace
{
    PropertyID id (const char* text)    { return PropertyID (text); }
}

// Built once, on the first call. The order matters as well as the names: the constructor fills
// genreNames in the same order, and setProperty() and getProperty() translate between the two
// lists by index alone.
const juce::StringArray& ID3Dialog::getGenreTable()
{
    static const juce::StringArray table = juce::StringArray::fromTokens (
        "A Cappella|Acid Jazz|Acid Punk|Acid|Acoustic|Alt. Rock|Alternative|Ambient|Anime|Avantgarde|Ballad|Bass|Beat|Bebob|"
        "Big Band|Black Metal|Bluegrass|Blues|Booty Bass|BritPop|Cabaret|Celtic|Chamber Music|Chanson|Chorus|"
        "Christian gangsta rap|Christian Rap|Christian Rock|Classic Rock|Classical|Club-House|Club|Comedy|"
        "Contemporary Christian|Country|Crossover|Cult|Dance Hall|Dance|Darkwave|Death metal|Disco|Dream|Drum & Bass|"
        "Drum Solo|Duet|Easy Listening|Electronic|Ethnic|Euro-House|Euro-Techno|Eurodance|Fast Fusion|Folk-Rock|Folk|"
        "Folklore|Freestyle|Funk|Fusion|Game|Gangsta|Goa|Gospel|Gothic Rock|Gothic|Grunge|Hard Rock|Hardcore|Heavy Metal|"
        "Hip-Hop|House|Humour|Indie|Industrial|Instrumental pop|Instrumental rock|Instrumental|Jazz|Jazz+Funk|JPop|Jungle|"
        "Latin|Lo-Fi|Meditative|Merengue|Metal|Musical|National Folk|Native American|Negerpunk|New Age|New Wave|Noise|"
        "Oldies|Opera|Other|Polka|Polsk Punk|Pop-Folk|Pop|Pop/Funk|Porn Groove|Power Ballad|Pranks|Primus|Progressive Rock|"
        "Psychedelic Rock|Psychedelic|Punk Rock|Punk|R&B|Rap|Rave|Reggae|Retro|Revival|Rhythmic Soul|Rock & Roll|Rock|Salsa|"
        "Samba|Satire|Showtunes|Ska|Slow Jam|Slow Rock|Sonata|Soul|Sound Clip|Soundtrack|Southern Rock|Space|Speech|Swing|"
        "Symphonic Rock|Symphony|Synthpop|Tango|Techno-Industrial|Techno|Terror|Thrash Metal|Top 40|Trailer|Trance|Tribal|"
        "Trip-hop|Vocal", "|", {});
    return table;
}

// The fields are working copies of the record, so closing without OK needs no undo. The record
// itself is held by reference and must outlive the dialog.
ID3Dialog::ID3Dialog (EditMetadata& m)
    : OkCancelDialogBox (TRANS("ID3/Vorbis info"), 8, 12, 50, TRANS("Cancel"), TRANS("OK")),
      metadata (m),
      artist (m.artist), title (m.title), album (m.album), year (m.date), genre (m.genre), comment (m.comment),
      trackNumber (m.trackNumber)
{
    setName (TRANS("ID3/Vorbis info"));

    for (auto& g : getGenreTable())
        genreNames.add (TRANS(g));

    auto& set = *internalSelectable->propertySet;
    const auto& selection = internalSelectable->selection;

    // The three text rows take grid rows 0 to 2 from this counter, while the rows after them have
    // fixed positions 3 to 6. A caption added to the loop would land on the Year row unless those
    // are moved too.
    int row = 0;

    for (auto* caption : { "Artist", "Title", "Album" })
        set.addProperty (new StringPropertyComp (id (caption), {}, selection, false, false, 2.0f), 0, row++, 8);

    // 0 is the lowest value because it stands for "no year"; okPressed() turns it into empty text.
    // The track number works the same way.
    set.addNumberProperty (id ("Year"), {}, 0, 3, 8, 0.0, 9999.0, 1.0, 2.0f, 1.0, true);
    set.addNumberProperty (id ("Track number"), {}, 0, 4, 8, 0.0, 255.0, 1.0, 2.0f, 1.0, true);
    set.addChoiceProperty (id ("Genre"), genreNames, {}, 0, 5, 8);
    set.addProperty (new StringPropertyComp (id ("Comment"), {}, selection, true, false, 2.0f), 0, 6, 8, 4);
}

void ID3Dialog::showFor (Edit& edit)
{
    // The dialog refers to this local record, so the inner block destroys the dialog before the
    // record goes back to the edit. After a cancel the record still holds what was read here.
    auto record = getEditMetadata (edit);

    {
        ID3Dialog dialog (record);
        dialog.createButtons();
        dialog.runModal();
    }

    setEditMetadata (edit, record);
}

// Gives the working copy behind a translated caption, for reading or writing. Genre is left out,
// so it returns null and the callers convert that value through the genre table.
juce::String* ID3Dialog::findText (const juce::String& caption)
{
    const std::pair<const char*, juce::String*> texts[] =
    {
        { "Artist", &artist }, { "Title", &title }, { "Album", &album }, { "Year", &year },
        { "Track number", &trackNumber }, { "Comment", &comment },
    };

    for (auto& [name, text] : texts)
        if (caption == TRANS(name))
            return text;

    return nullptr;
}

void ID3Dialog::setProperty (const juce::String& caption, const juce::var& value)
{
    if (auto* text = findText (caption))
    {
        *text = value.toString();
    }
    else if (caption == TRANS("Genre"))
    {
        // The row hands over a translated name; its index picks the English one, so index 3 stores
        // "Acid" in any language. A name that is not in the list leaves the genre as it was.
        const int index = genreNames.indexOf (value.toString());

        if (index >= 0)
            genre = getGenreTable()[index];
    }
}

juce::var ID3Dialog::getProperty (const juce::String& caption)
{
    if (auto* text = findText (caption))
        return *text;

    if (caption == TRANS("Genre"))
    {
        // A stored genre outside the table shows as an empty choice, but the field keeps it, so OK
        // writes it back unchanged unless another is picked.
        const int index = getGenreTable().indexOf (genre);
        return index >= 0 ? genreNames[index] : juce::String();
    }

    return {};
}

// Text that does not start with a number also reads as 0 and is cleared. This is the one place
// where the record is changed.
void ID3Dialog::okPressed()
{
    // A year or track number of 0 (or none) is stored as no value.
    for (auto* number : { &year, &trackNumber })
        if (number->getIntValue() == 0)
            number->clear();

    metadata.artist = artist;
    metadata.title = title;
    metadata.album = album;
    metadata.date = year;
    metadata.genre = genre;
    metadata.comment = comment;
    metadata.trackNumber = trackNumber;
    closeButtonPressed();
}

void ID3Dialog::closeButtonPressed()
{
    // Passing false counts the dialog as modal even when another modal component is in front of
    // it. OK ends here too, after storing its values.
    if (isCurrentlyModal (false))
        exitModalState (0);

    setVisible (false);
}
