// Reading a RADAR project text file and rebuilding its arrangement in an edit.
#include "RADAR.h"

#include "ArrangementImport.h"

#include <map>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_engine;

namespace RADAR
{
    // Reads a text file of key=value lines and builds an edit from the blocks in it. importFile
    // runs parse, which turns the lines into a PairList and checks that blocks are closed, and
    // then createEdit, which uses the list up. Each extractBlock call there removes the block it
    // returns, so repeated calls walk through blocks of the same name in file order. lookUp
    // fetches single values from a block, and parseHex turns the numeric ones into integers.
    int parseHex (const juce::String& text)
    {
        // Unsigned, so that digits shifted out at the top are simply dropped: beyond eight digits
        // the last eight count. "1AC" goes through 1 and 26 to 428.
        juce::uint32 value = 0;

        for (auto c : text)
        {
            const int digit = juce::CharacterFunctions::getHexDigitValue (c);

            if (digit >= 0)
                value = (value << 4) | (juce::uint32) digit;
        }

        return (int) value;
    }

    bool parse (const juce::File& file, PairList& pairs, juce::File& audioFolder)
    {
        pairs.clear();
        // Goes up two levels: for "Disc/Projects/song" this is "Disc/Audio Files". It is set even
        // when parse then returns false.
        audioFolder = file.getParentDirectory().getParentDirectory().getChildFile ("Audio Files");

        if (! audioFolder.isDirectory() || ! file.existsAsFile())
            return false;

        juce::StringArray lines;
        lines.addLines (file.loadFileAsString());

        for (auto& line : lines)
        {
            // Blank lines are passed over here, as they would fail the test for '=' below.
            if (line.trim().isEmpty())
                continue;

            const int equals = line.indexOfChar ('=');

            if (equals < 0)
                return false;

            // Only the first '=' splits the line, so "Name = a=b" gives "Name" and "a=b". Spaces
            // at the end of a value are kept.
            pairs.add ({ line.substring (0, equals).trim(), line.substring (equals + 1).trimStart() });
        }

        // Every block that begins must end: a file cut short leaves one open.
        std::map<juce::String, int> open;

        for (auto& p : pairs)
        {
            if (p.first.equalsIgnoreCase ("BEGIN"))
                ++open[p.second.toLowerCase()];
            else if (p.first.equalsIgnoreCase ("END"))
                --open[p.second.toLowerCase()];
        }

        // Only the totals per name are compared, ignoring case; the order of BEGIN and END is left
        // to extractBlock.
        for (auto& [name, count] : open)
            if (count != 0)
                return false;

        return true;
    }

    PairList extractBlock (PairList& pairs, const juce::String& name)
    {
        int begin = -1, end = -1;

        for (int i = 0; i < pairs.size(); ++i)
        {
            if (begin < 0 && pairs.getReference (i).first.equalsIgnoreCase ("BEGIN")
                 && pairs.getReference (i).second.equalsIgnoreCase (name))
                begin = i;

            if (end < 0 && pairs.getReference (i).first.equalsIgnoreCase ("END")
                 && pairs.getReference (i).second.equalsIgnoreCase (name))
                end = i;
        }

        // Covers a missing END, where end is still -1, and an END that comes before the first
        // BEGIN.
        if (begin < 0 || end <= begin)
            return {};

        PairList block;

        for (int i = begin + 1; i < end; ++i)
            block.add (pairs.getReference (i));

        // Both marker lines go too: begin 2 and end 5 remove 4 entries. The entries between were
        // copied first, since they vanish here.
        pairs.removeRange (begin, end - begin + 1);
        return block;
    }

    juce::String lookUp (const PairList& pairs, const juce::String& key)
    {
        for (auto& p : pairs)
            if (p.first.equalsIgnoreCase (key))
                return p.second;

        return {};
    }

    // pairs is taken by value because the blocks are removed from it as they are used.
    bool createEdit (Edit& edit, PairList pairs, const juce::File& audioFolder)
    {
        CRASH_TRACER;

        const auto song = extractBlock (pairs, "Song");

        if (song.isEmpty())
            return false;

        const auto songName = lookUp (song, "SongName");

        if (songName.isEmpty())
            return false;

        if (auto item = ProjectManager::getInstance()->getProjectItem (edit.getProjectItemID()))
            item->setName (songName, 1);

        const int sampleRate = parseHex (lookUp (song, "SampleRate"));

        // A missing SampleRate also ends here, as parseHex gives 0 for an empty text. "BB80" gives
        // 48000.
        if (sampleRate < 1000)
            return false;

        juce::StringArray trackNames;

        // The keys run from TrackName00 to TrackName63 in decimal. A missing name adds an empty
        // entry, which keeps index and track number equal.
        for (int i = 0; i < 64; ++i)
            trackNames.add (lookUp (song, "TrackName" + juce::String (i).paddedLeft ('0', 2)));

        const double secondsPerSample = 1.0 / sampleRate;
        juce::StringArray refused;

        for (int k = 0;; ++k)
        {
            const auto regionList = extractBlock (pairs, "RegionList");

            if (regionList.isEmpty())
                break;

            const int regionCount = parseHex (lookUp (regionList, "RegionCount"));

            // k still advances, so an empty region list keeps its track number and later lists do
            // not shift.
            if (regionCount <= 0)
                continue;

            // Past the track limit there is nowhere to put the regions.
            auto* track = ArrangementImport::getOrAddTrack (edit, k);

            if (track == nullptr)
                break;

            if (k < 64 && trackNames[k].isNotEmpty())
                track->setName (trackNames[k]);

            for (int r = 0; r < regionCount; ++r)
            {
                // Regions are separate blocks, dealt out by count in file order: with counts 2 and
                // 3, the first two go to track 0 and the next three to track 1. Taking the block
                // out before the checks below keeps this in step when a region is skipped.
                const auto region = extractBlock (pairs, "Region");

                if (region.isEmpty())
                    break;

                const auto fileID = lookUp (region, "FileID");
                const auto audio = ArrangementImport::resolveInside (audioFolder, fileID + ".wav");

                // An ID must be a plain name: one with a slash is refused even if its path stays
                // inside the folder.
                if (audio == juce::File() || fileID.containsAnyOf ("/\\"))
                {
                    refused.add (fileID);
                    continue;
                }

                // A missing audio file drops the region without adding it to the message.
                if (! audio.existsAsFile())
                    continue;

                // The casts undo the sign parseHex gives to values from 2^31 up: "80000000" means
                // 2147483648 samples, not a negative position.
                ArrangementImport::addAudioClip (edit, *track, audio, fileID,
                                                 (juce::uint32) parseHex (lookUp (region, "StartSample")) * secondsPerSample,
                                                 (juce::uint32) parseHex (lookUp (region, "RegionLength")) * secondsPerSample,
                                                 (juce::uint32) parseHex (lookUp (region, "FileOffset")) * secondsPerSample);
            }
        }

        if (! refused.isEmpty())
            showBubbleMessageError (TRANS("These regions name files outside the project's audio folder and were left out")
                                      + ": " + refused.joinIntoString (", "));

        return true;
    }

    juce::String importFile (Edit& edit, const juce::File& file)
    {
        PairList pairs;
        juce::File audioFolder;

        // createEdit runs only if parse succeeded, and pairs is moved because it is not needed
        // afterwards.
        if (! parse (file, pairs, audioFolder) || ! createEdit (edit, std::move (pairs), audioFolder))
            return TRANS("Couldn't parse the file correctly");

        return {};
    }

    void importRadarProject (Edit& edit)
    {
        ArrangementImport::chooseAndImport (edit, TRANS("Import RADAR project file"), "radarImport", "*",
                                            [&] (const juce::File& f) { return importFile (edit, f); });
    }
}
