// Offering an audio file or media item for sale: its properties collected into a LISTING
// tree and the marketplace's new-listing page opened with them.

#include "MarketplaceListing.h"
#include "BazaarBrowser.h"
#include "BazaarTab.h"

#include <misc/QuorvelleApp.h>
#include <misc/UIInteraction.h>
#include <ui/edit/StripWindow.h>
#include <ui/mainwindow/EditTab.h>
#include <ui/mainwindow/MainWindow.h>
#include <ui/mainwindow/MainWindowContent.h>
#include <ui/mainwindow/WindowManager.h>
#include <quorvelle_engine/audio_files/quorvelle_AudioFile.h>
#include <quorvelle_engine/model/clips/quorvelle_AudioClipBase.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

namespace MarketplaceListing
{
    // createListingURL walks this list and nothing else, so a property set on a listing under a
    // name that is missing here never reaches the page's address. The array is built on the first
    // call and then shared by reference.
    const juce::StringArray& getPropertyNames()
    {
        static const juce::StringArray names { "assetType", "assetCategory", "assetName", "assetFile", "assetDescription",
                                               "assetShortDescription", "assetSampleRate", "assetBitDepth", "assetLength",
                                               "assetNumChannels", "assetBpm", "assetTimeSig", "assetRootNote" };
        return names;
    }

    // Splits the note number into a place within the octave (note % 12) and an octave count (note
    // / 12). Note 61 with middle C in octave 3 gives 61 % 12 = 1, "C#", and 5 + 3 - 5 = 3, so
    // "C#3".
    juce::String getRootNoteText (int note, int middleCOctave)
    {
        // Keeps a negative number from giving a negative remainder, which would index before the
        // start of the name table.
        if (! juce::isPositiveAndBelow (note, 128))
            return {};

        static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        // Note 60 lies in the sixth group of twelve (60 / 12 = 5), so subtracting 5 gives it
        // exactly middleCOctave. Low notes can get a negative octave: note 0 with middle C in
        // octave 4 becomes "C-1".
        return juce::String (names[note % 12]) + juce::String (note / 12 + middleCOctave - 5);
    }

    // Leaves the listing untouched when the file is unreadable or has no sample rate. The name and
    // path are not set here; the two callers add them.
    void addAudioFileListingProperties (const quorvelle_engine::AudioFile& file, juce::ValueTree& listing)
    {
        if (! file.isValid())
            return;

        const auto info = file.getInfo();

        // Written as a negated comparison so that a NaN rate is refused along with zero and
        // negative ones. The rate is the divisor of the length below.
        if (! (info.sampleRate > 0))
            return;

        const auto seconds = (double) info.lengthInSamples / info.sampleRate;
        listing.setProperty ("assetSampleRate", info.sampleRate, nullptr);
        listing.setProperty ("assetBitDepth", info.bitsPerSample, nullptr);
        listing.setProperty ("assetLength", seconds, nullptr);
        listing.setProperty ("assetNumChannels", info.numChannels, nullptr);
        listing.setProperty ("assetType", "Loops", nullptr);
        listing.setProperty ("assetCategory", "Not Applicable", nullptr);

        const auto& loop = info.loopInfo;

        if (seconds > 0)
        {
            // Beats divided by minutes: 8 beats in 4 seconds give 8 / (4 / 60) = 120. The check on
            // seconds above keeps an empty file from dividing by zero.
            const auto bpm = loop.getNumBeats() / (seconds / 60.0);

            // A file whose loop information counts no beats gets no tempo property, rather than a
            // tempo of 0.
            if (bpm > 0)
                listing.setProperty ("assetBpm", bpm, nullptr);
        }

        if (loop.getNumerator() != 0 && loop.getDenominator() != 0)
            listing.setProperty ("assetTimeSig", juce::String (loop.getNumerator()) + "/" + juce::String (loop.getDenominator()), nullptr);

        // Here -1 stands for "no root note", and the property is then left out.
        if (loop.getRootNote() != -1)
            listing.setProperty ("assetRootNote", getRootNoteText (loop.getRootNote(), getMiddleCOctave()), nullptr);
    }

    juce::URL createListingURL (const juce::XmlElement* reply, const juce::ValueTree& listing)
    {
        if (reply == nullptr)
            return {};

        juce::URL url (reply->getStringAttribute ("completeListingUrl"));

        // The reply decides which properties are sent and what they are called: with
        // assetBpm="tempo" in the reply and 120 in the listing, the address gains tempo=120. A
        // property the reply names but the listing lacks is sent with an empty value.
        for (auto& name : getPropertyNames())
        {
            const auto parameter = reply->getStringAttribute (name);

            // withParameter returns a changed copy, so the result has to be assigned back for the
            // parameters to add up.
            if (parameter.isNotEmpty())
                url = url.withParameter (parameter, listing.getProperty (name).toString());
        }

        return url;
    }

    void showMarketplaceListing (const juce::ValueTree& listing, BazaarBrowser* browser)
    {
        // Shares the one Bazaar object with its other holders and keeps it alive until this
        // function returns.
        juce::SharedResourcePointer<Bazaar> bazaar;

        if (! bazaar->isRequestReady (Bazaar::newListingUrl) || browser == nullptr)
            return;

        // A request can be ready without its status being received. The page then opens with an
        // empty URL, as it does for the menu's new-listing item, and the listing's values are not
        // passed on.
        const auto url = bazaar->statuses[Bazaar::newListingUrl] == Bazaar::received
                           ? createListingURL (bazaar->newListingInfo.get(), listing) : juce::URL();
        BazaarBrowser::showNewListingPage (*browser, url);
    }

    BazaarBrowser* findListingBrowser()
    {
        // With an edit on show in the front window, its edit window's marketplace pane
        // comes first; without one the Marketplace tab shows the listing.
        if (auto* app = QuorvelleApp::getApp())
            if (auto* window = app->getWindowManager().getFrontWindow())
                if (auto* editTab = dynamic_cast<EditTab*> (window->getContent().getCurrentTab()))
                    if (auto* stripWindow = editTab->getStripWindow())
                        if (auto* pane = stripWindow->showMarketplacePanel())
                            return pane;

        auto* tab = findBazaarTab();
        return tab != nullptr ? &tab->getBrowser() : nullptr;
    }

    void createListingForProjectItem (quorvelle_engine::ProjectItem& item, BazaarBrowser* browser)
    {
        juce::ValueTree listing ("LISTING");
        const auto source = item.getSourceFile();
        const quorvelle_engine::AudioFile audio (source);

        // Adds nothing for an unreadable source, while the name, path and description below are
        // set either way.
        addAudioFileListingProperties (audio, listing);
        listing.setProperty ("assetName", item.getName(), nullptr);
        listing.setProperty ("assetFile", source.getFullPathName(), nullptr);
        // What follows the first bar of a description is the item's own, never published.
        const auto description = item.getDescription().upToFirstOccurrenceOf ("|", false, false);
        listing.setProperty ("assetDescription", description, nullptr);
        listing.setProperty ("assetShortDescription", description, nullptr);
        showMarketplaceListing (listing, browser);
    }

    // Prefers the project item behind the clip's source, since it carries a name and description
    // of its own. Only when there is no such item is the listing made from the audio file alone,
    // without a description.
    void createMarketplaceListing (const quorvelle_engine::AudioClipBase& clip, BazaarBrowser* browser)
    {
        if (auto* manager = quorvelle_engine::ProjectManager::getInstance())
            if (auto item = manager->getProjectItem (clip.sourceId.get()))
            {
                createListingForProjectItem (*item, browser);
                return;
            }

        const auto audio = clip.getAudioFile();

        // Tests the same two conditions on which addAudioFileListingProperties gives up silently,
        // so that the user gets a message instead of a listing without audio properties.
        if (! audio.isValid() || ! (audio.getInfo().sampleRate > 0))
        {
            // The box is shown later from the message loop, after this function has returned. The
            // lambda captures nothing, so it doesn't depend on the clip still existing.
            juce::MessageManager::callAsync ([]
            {
                UIInteraction::showWarningBox (TRANS("Unable to Create Listing Information"),
                                               TRANS("Quorvelle was unable to find the source file for this item. Please create a manual listing"));
            });
            return;
        }

        juce::ValueTree listing ("LISTING");
        addAudioFileListingProperties (audio, listing);
        listing.setProperty ("assetName", audio.file.getFileNameWithoutExtension(), nullptr);
        listing.setProperty ("assetFile", audio.file.getFullPathName(), nullptr);
        showMarketplaceListing (listing, browser);
    }
}
