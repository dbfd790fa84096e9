// The rows of the Render dialog that edit a set of render options, laid out on the
// dialog's grid by the options' render type and format.

#include "GeneralExporter.h"
#include "TrackSelectionComponent.h"

#include <quorvelle_engine/model/clips/quorvelle_EditClip.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>

using namespace quorvelle_engine;

namespace
{
    /** StandardButton style of the dialog's toggle and action rows. */
    constexpr int rowButtonStyle = 3;

    PropertyID id (const char* text)    { return PropertyID (text); }

    // The caption doubles as the row's property id, so two toggles with one caption in a set would
    // share an id. The layouts below keep clear of that: "Add to Library" is added in two places,
    // but one is for whole edits and the other for selected notes.
    void addToggle (UIPropertySet& set, const char* caption, const juce::String& tooltip, int x, int y, int w)
    {
        set.addToggleButtonProperty (id (caption), tooltip, rowButtonStyle, x, y, w);
    }

    /** The format's sample rates as decimal texts. */
    juce::StringArray getSampleRateChoices (juce::AudioFormat& format)
    {
        juce::StringArray rates;

        for (auto r : format.getPossibleSampleRates())
            rates.add (juce::String (r));

        return rates;
    }

    /** The format's bit depths as the "Sample Size" row shows them ("24-bit"). */
    juce::StringArray getSampleSizeChoices (juce::AudioFormat& format)
    {
        juce::StringArray sizes;

        // One translated text serves every depth by swapping its number, so 24 gives "24-bit" in
        // English. A translation has to keep the digits 32, or all depths would read the same.
        for (auto d : format.getPossibleBitDepths())
            sizes.add (TRANS("32-bit").replace ("32", juce::String (d)));

        return sizes;
    }

    /** "Sample Rate" and "Sample Size" choices, with the options moved onto values the
        format offers (44100 and 16 first, else the first offered).
    */
    void addSampleRateAndSizeRows (RenderOptions& options, UIPropertySet& set, int x, int y, int w)
    {
        auto* format = options.getAudioFormat();

        // Without an audio format there are no rates or depths to offer: both rows stay out and
        // the options keep their values.
        if (format == nullptr)
            return;

        const auto rates = getSampleRateChoices (*format);
        int rate = options.sampleRate.get();

        // The option may hold a rate kept from another format. 96000 in a format that stops at
        // 48000 becomes 44100 if that is offered.
        if (! rates.contains (juce::String (rate)))
            rate = rates.contains ("44100") ? 44100 : rates[0].getIntValue();

        // The option is corrected before the row is added, so that the choice is built over a
        // value that its list contains.
        options.setSampleRate (rate);
        GeneralExporter::setRenderOptionsProperty (options, TRANS("Sample Rate"), juce::String (rate));
        // The caller passes the width of the whole grid, not of the space left: with w = 12, the
        // two rows are 3 wide each, at x and x + 3, and together fill half the grid.
        set.addChoiceProperty (id ("Sample Rate"), rates, {}, x, y, w / 4);

        juce::Array<int> depths;

        for (auto d : format->getPossibleBitDepths())
            depths.add (d);

        int depth = options.bitDepth.get();

        // The same rule as for the rate: a depth of 32 in a format that offers 16 and 24 falls
        // back to 16.
        if (! depths.contains (depth))
            depth = depths.contains (16) ? 16 : depths[0];

        options.bitDepth = depth;
        GeneralExporter::setRenderOptionsProperty (options, TRANS("Sample Size"), juce::String (depth));
        set.addChoiceProperty (id ("Sample Size"), getSampleSizeChoices (*format), {}, x + w / 4, y, w / 4);
    }

    void addQualityRow (RenderOptions& options, UIPropertySet& set, int x, int y, int width)
    {
        auto* format = options.getAudioFormat();

        if (format == nullptr)
            return;

        const auto qualities = format->getQualityOptions();

        // The option stores a position in this format's own list, so one kept from a format with a
        // longer list can point past the end. Index 7 among 5 qualities becomes 5 / 2 = 2, the
        // middle one.
        if (! juce::isPositiveAndBelow (options.qualityIndex.get(), qualities.size()))
            options.qualityIndex = qualities.size() / 2;

        GeneralExporter::setRenderOptionsProperty (options, TRANS("Quality"), qualities[options.qualityIndex.get()]);
        set.addChoiceProperty (id ("Quality"), qualities, {}, x, y, width / 2);
    }

    // RMS is tested first: with both switches on, only the RMS row appears. With both off no row
    // is added, and a caller that places rows beneath has to allow for that itself.
    void addLevelRow (RenderOptions& options, UIPropertySet& set, int x, int y, int w, float labelWidth)
    {
        if (options.adjustBasedOnRMS.get())
            set.addNumberProperty (id ("RMS Level"), TRANS("Sets the desired level for the RMS of the output file"),
                                   x, y, w, -30.0, 0.0, 0.1, labelWidth, 1.0, false);
        else if (options.normalise.get())
            set.addNumberProperty (id ("Peak Level"), TRANS("Sets the desired level for the peak of the output file"),
                                   x, y, w, -30.0, 0.0, 0.1, labelWidth, 1.0, false);
    }

    // A missing format counts as offering both, so the "Stereo" toggle appears then too. A format
    // with just one of the two leaves nothing to choose.
    bool canDoMonoAndStereo (juce::AudioFormat* format)
    {
        return format == nullptr || (format->canDoMono() && format->canDoStereo());
    }
}

namespace
{
    /** Row 1 of an audio format: "Format" (with "Stereo" when the format offers both),
        "Sample Rate" and "Sample Size"; and "Quality" on row 2 for a compressed format.
        True when the quality row was added.
    */
    bool addFormatRows (RenderOptions& options, UIPropertySet& set, int x0, int y0, int W)
    {
        // "Stereo" takes h - t rather than a fraction of its own, so the pair ends exactly at the
        // middle whatever the rounding: W = 12 gives "Format" 4 cells and "Stereo" 2, W = 14 gives
        // 4 and 3.
        const int h = W / 2, t = W / 3;
        auto* format = options.getAudioFormat();
        const auto formats = options.getFormatNames();

        if (canDoMonoAndStereo (format))
        {
            set.addChoiceProperty (id ("Format"), formats, {}, x0, y0 + 1, t);
            addToggle (set, "Stereo", {}, x0 + t, y0 + 1, h - t);
        }
        else
        {
            set.addChoiceProperty (id ("Format"), formats, {}, x0, y0 + 1, h);
        }

        addSampleRateAndSizeRows (options, set, x0 + h, y0 + 1, W);

        const bool quality = format != nullptr && format->isCompressed();

        if (quality)
            addQualityRow (options, set, x0 + h, y0 + 2, W);

        // The caller needs this to place what follows in the right half: row 2 is free there
        // without the quality row and taken with it.
        return quality;
    }
}

// The marks may lie in either order, so they are sorted first. The region must be strictly longer
// than 0.05: marks at 4.0 and 3.98 leave 0.02 and do not count.
bool GeneralExporter::isMarkedRegionUsable (EditViewState& view)
{
    const auto start = std::min (view.markIn.get(), view.markOut.get());
    const auto end = std::max (view.markIn.get(), view.markOut.get());
    return end - start > 0.05;
}

namespace
{
    /** The rows of an edit clip's own render: rate, size, dithering and speed in the first
        third; stereo, the level switches and plug-ins in the second; the source edit's
        tracks in the last, the whole height. The options' values stay as they are.
    */
    void addEditClipRows (RenderOptions& options, UIPropertySet& set, const SelectableList& objects,
                          int x0, int y0, int W, int H)
    {
        const int c = W / 3;

        if (auto* format = options.getAudioFormat())
        {
            set.addChoiceProperty (id ("Sample Rate"), getSampleRateChoices (*format), {}, x0, y0, c);
            set.addChoiceProperty (id ("Sample Size"), getSampleSizeChoices (*format), {}, x0, y0 + 1, c);
        }

        addToggle (set, "Dithering Enabled", TRANS("Allows the output to be dithered if it is less than 32 bits"), x0, y0 + 2, c);
        addToggle (set, "Render at 1x Play-Speed",
                   TRANS("Slows down rendering (in case some plugins have problems with rendering quickly)"), x0, y0 + 3, c);

        // Rows the "Stereo" toggle takes at the top of the second column, which push the ones
        // below it down.
        int m = 0;

        if (canDoMonoAndStereo (options.getAudioFormat()))
        {
            addToggle (set, "Stereo", {}, x0 + c, y0, c);
            m = 1;
        }

        addToggle (set, "Normalise", TRANS("Allows the output level to be scaled based on its peak level"), x0 + c, y0 + m, c);
        addToggle (set, "Adjust Level Based on RMS", TRANS("Allows the output level to be scaled based on its average level"),
                   x0 + c, y0 + m + 1, c);

        // This must stay the same test as in addLevelRow, or the plug-in toggle would land on the
        // level row or leave a gap. With "Stereo" and a level row it sits at y0 + 4, with neither
        // at y0 + 2.
        const bool levelRow = options.adjustBasedOnRMS.get() || options.normalise.get();
        addLevelRow (options, set, x0 + c, y0 + m + 2, c, 4.0f);
        addToggle (set, "Pass Through Plugins",
                   "(" + TRANS("Note that many plugins will swallow any MIDI data that passes into them") + ")",
                   x0 + c, y0 + m + (levelRow ? 3 : 2), c);

        set.addProperty (new TrackSelectionComponent (id ("Tracks to Render"), TRANS("Tracks to include"), objects),
                         x0 + 2 * c, y0, c, H);
    }
}

// Positions are worked out once from the options as they stand. A change of type, format, level
// switch or metadata switch alters which rows exist, so it takes a new call on an emptied set;
// nothing here moves a row that was already added.
void GeneralExporter::createPropertyComponents (EditViewState& view, RenderOptions& options, UIPropertySet& set,
                                                const SelectableList& objects, int x0, int y0, int W, int H)
{
    const int h = W / 2, q4 = W / 4;
    const int type = options.type.get();
    const bool isMidi = options.format.get() == RenderOptions::midi;
    const bool marked = isMarkedRegionUsable (view);
    const auto formats = options.getFormatNames();

    // An edit clip has its own layout and no "File" row, so this returns before the shared rows.
    // If the first object is no edit clip, the set stays as it was.
    if (type == RenderOptions::editClip)
    {
        if (dynamic_cast<EditClip*> (objects.getFirst()) != nullptr)
            addEditClipRows (options, set, objects, x0, y0, W, H);

        return;
    }

    set.addFileProperty (id ("File"), {}, y0, W, true, 3.0f);

    if (type == RenderOptions::selectedClips || type == RenderOptions::tracks)
    {
        if (! isMidi)
        {
            const bool quality = addFormatRows (options, set, x0, y0, W);

            addToggle (set, "Pass Through Plugins",
                       "(" + TRANS("Note that many plugins will swallow any MIDI data that passes into them") + ")",
                       x0 + h, y0 + (quality ? 3 : 2), h);
        }

        // MIDI has no format rows here, so the toggle moves up to row 1, directly under "File".
        if (marked)
            addToggle (set, "Only Render Marked Region", {}, x0, y0 + (isMidi ? 1 : 2), h);
    }
    else if (type == RenderOptions::selectedMidiNotes || type == RenderOptions::wholeEdit)
    {
        // The next free row in the left half. Audio fills rows 1 to 3 there (format, silence,
        // dithering); MIDI fills only row 1 and sets this to 2.
        int n = 4;

        if (isMidi)
        {
            set.addChoiceProperty (id ("Format"), formats, {}, x0, y0 + 1, h);
            addToggle (set, "Pass Through Plugins",
                       "(" + TRANS("Note that many plugins will swallow any MIDI data that passes into them") + ")",
                       x0 + h, y0 + 2, h);
            n = 2;
        }
        else
        {
            const bool quality = addFormatRows (options, set, x0, y0, W);

            // The last row of the right half that the format rows use. With a quality row the
            // level switches go to rows 3 and 4 and the level to 5; without it they go to 2, 3 and
            // 4.
            const int q = quality ? 2 : 1;
            addToggle (set, "Remove Silence at Start/End", {}, x0, y0 + 2, h);
            addToggle (set, "Normalise", TRANS("Allows the output level to be scaled based on its peak level"), x0 + h, y0 + q + 1, h);
            addToggle (set, "Adjust Level Based on RMS", TRANS("Allows the output level to be scaled based on its average level"),
                       x0 + h, y0 + q + 2, h);
            addLevelRow (options, set, x0 + h, y0 + q + 3, h, 3.0f);
            addToggle (set, "Dithering Enabled", TRANS("Allows the output to be dithered if it is less than 32 bits"), x0, y0 + 3, h);

            if (type == RenderOptions::wholeEdit)
                addToggle (set, "Add to Library", TRANS("Adds the rendered file to the loop library"), q4 * 3, 8, q4);
        }

        // The increment happens only when the toggle is added, so the rows below close up
        // otherwise. For audio with a marked region, the toggle is on row 4, separate files on 5,
        // play speed on 6 and the tags on 7.
        if (marked)
            addToggle (set, "Only Render Marked Region", {}, x0, y0 + n++, h);

        addToggle (set, "Render Each Track to a Separate File", TRANS("Renders all tracks to separate files"), x0, y0 + n, h);
        addToggle (set, "Render at 1x Play-Speed",
                   TRANS("Slows down rendering (in case some plugins have problems with rendering quickly)"), x0, y0 + n + 1, h);

        const int f = options.format.get();

        if (f == RenderOptions::ogg || f == RenderOptions::mp3)
        {
            // The toggle gives up a third of its half to the "Edit" button: with W = 12 it is 4
            // wide and the button 2, ending at the middle.
            if (options.addMetadata.get())
            {
                addToggle (set, "Add ID3/Vorbis Info", TRANS("Adds ID3 or Vorbis tags such as title and artist"),
                           x0, y0 + n + 2, (h * 2) / 3);
                set.addButtonProperty (id ("Edit"), TRANS("Edits ID3 or Vorbis"), rowButtonStyle, x0 + (h * 2) / 3, y0 + n + 2, W / 6);
            }
            else
            {
                addToggle (set, "Add ID3/Vorbis Info", TRANS("Adds ID3 or Vorbis info such as title and artist"), x0, y0 + n + 2, h);
            }
        }
    }

    // Where the result goes in the edit, for clip, track and note renders.
    if (type == RenderOptions::selectedClips || type == RenderOptions::tracks || type == RenderOptions::selectedMidiNotes)
    {
        // These rows are counted up from y0 + H, not down from the ones above. A note render has
        // two more rows under the choice, so it starts two higher; the minimum with H keeps it
        // from rising above y0.
        const int k = std::min (type == RenderOptions::selectedMidiNotes ? 2 : 0, H);
        const int a = y0 + H - k;
        set.addChoiceProperty (id ("Add Render Options"), options.getAddRenderOptionNames(), {}, h, a, h);

        if (type == RenderOptions::selectedMidiNotes)
        {
            addToggle (set, "Add to Library", TRANS("Adds the rendered file to the loop library"), h, a + 1, h);
            addToggle (set, "Reverse", TRANS("Reverses the rendered file"), q4 * 3, a + 2, q4);
        }
    }
}
