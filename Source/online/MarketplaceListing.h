// Offering an audio file or media item for sale: its properties collected into a LISTING
// tree and the marketplace's new-listing page opened with them.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_ProjectItem.h>

namespace quorvelle_engine { class AudioClipBase; class AudioFile; }
class BazaarBrowser;

namespace MarketplaceListing
{
    /** The listing properties in the order the listing address takes them. */
    const juce::StringArray& getPropertyNames();

    /** Adds the properties of a readable audio file (rate, depth, length, channels, type,
        and from its loop information the tempo, time signature and root note).
    */
    void addAudioFileListingProperties (const quorvelle_engine::AudioFile&, juce::ValueTree& listing);

    /** The note name of a root note with its octave ("C4" for 60 with middle C in octave
        4); empty outside 0 … 127.
    */
    juce::String getRootNoteText (int note, int middleCOctave);

    /** The new-listing address: the reply's "completeListingUrl" with one parameter per
        listing property that the reply names (an attribute of the property's name whose
        value is the parameter's name). Empty without a reply.
    */
    juce::URL createListingURL (const juce::XmlElement* newListingInfo, const juce::ValueTree& listing);

    /** Opens the new-listing page with the listing in the first marketplace browser. */
    void showMarketplaceListing (const juce::ValueTree& listing, BazaarBrowser* browser);

    /** The browser a listing from a properties panel opens in: when the front window
        shows an edit tab, the marketplace pane of its edit window's side panel (which
        are shown, StripWindow::showMarketplacePanel); where there is none, the first
        Marketplace tab's, one being opened in the front window when there is none. Null
        without a main window or where web pages cannot be shown.
    */
    BazaarBrowser* findListingBrowser();

    void createListingForProjectItem (quorvelle_engine::ProjectItem&, BazaarBrowser* browser);
    void createMarketplaceListing (const quorvelle_engine::AudioClipBase&, BazaarBrowser* browser);
}
