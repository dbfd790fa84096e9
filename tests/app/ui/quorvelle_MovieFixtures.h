#pragma once

// Movie files for the video tests, made by the installed ffmpeg program: a test pattern,
// a pattern whose picture spells out its own frame number, and damaged files; and a
// picture of one frame as ffmpeg itself decodes it, to compare with what the player shows;
// and a responder that keeps which menu items were ticked and enabled.

#include "../quorvelle_AppTestSupport.h"

namespace quorvelle_app_test
{
    /** The ffmpeg program, or a file that does not exist. */
    inline juce::File findFfmpeg()
    {
        return juce::File ("/usr/bin/ffmpeg");
    }

    /** Runs ffmpeg with the arguments (after "-v error -y"); true when it succeeded. */
    inline bool runFfmpeg (juce::StringArray args)
    {
        juce::StringArray command { findFfmpeg().getFullPathName(), "-nostdin", "-v", "error", "-y" };
        command.addArray (args);
        args = command;
        juce::ChildProcess p;

        if (! p.start (args, juce::ChildProcess::wantStdErr))
            return false;

        const auto output = p.readAllProcessOutput();
        const bool ok = p.waitForProcessToFinish (60000) && p.getExitCode() == 0;

        if (! ok)
            ADD_FAILURE() << "ffmpeg " << args.joinIntoString (" ") << ": " << output;

        return ok;
    }

    constexpr int movieFps = 25, movieWidth = 160, movieHeight = 120;

    /** Bits of the frame number drawn by frameCodedSource: one column of 20 pixels per bit,
        the lowest at the left, white for 1 and black for 0 (8 columns: frames 0 to 255).
    */
    constexpr int codeColumns = 8, codeColumnWidth = movieWidth / codeColumns;

    /** A lavfi source of the given seconds whose picture is the frame number in binary. */
    inline juce::String frameCodedSource (double seconds)
    {
        return "nullsrc=s=" + juce::String (movieWidth) + "x" + juce::String (movieHeight)
                 + ":r=" + juce::String (movieFps) + ":d=" + juce::String (seconds)
                 + ",geq=lum='if(bitand(N\\,pow(2\\,floor(X/" + juce::String (codeColumnWidth) + ")))\\,235\\,16)':cb=128:cr=128";
    }

    /** ffmpeg's moving test pattern of the given seconds. */
    inline juce::String testPatternSource (double seconds)
    {
        return "testsrc2=s=" + juce::String (movieWidth) + "x" + juce::String (movieHeight)
                 + ":r=" + juce::String (movieFps) + ":d=" + juce::String (seconds);
    }

    /** H.264 with B-frames and a key frame every 12 frames: seeking must decode on from
        a key frame and pictures come out of the decoder in another order than they go in.
    */
    inline juce::StringArray h264Options()
    {
        return { "-c:v", "libx264", "-g", "12", "-bf", "2", "-pix_fmt", "yuv420p" };
    }

    /** Makes a movie from a lavfi source; an invalid file when ffmpeg failed. */
    inline juce::File makeMovie (const juce::File& target, const juce::String& source, juce::StringArray options = h264Options())
    {
        juce::StringArray args { "-f", "lavfi", "-i", source };
        args.addArray (options);
        args.add (target.getFullPathName());
        return runFfmpeg (args) && target.existsAsFile() ? target : juce::File();
    }

    /** A frame-coded movie of the given seconds in a QuickTime file with a sound track of
        two channels at 44.1 kHz, 16-bit: the lavfi expressions give each channel's value
        at time t (for instance "0.05*t", a ramp that tells the time it was taken at).
    */
    inline juce::File makeMovieWithSound (const juce::File& target, double seconds,
                                          const juce::String& left, const juce::String& right)
    {
        const juce::StringArray args { "-f", "lavfi", "-i", frameCodedSource (seconds),
                                       "-f", "lavfi", "-i", "aevalsrc=" + left + "|" + right + ":s=44100:d=" + juce::String (seconds),
                                       "-c:v", "libx264", "-g", "12", "-pix_fmt", "yuv420p",
                                       "-c:a", "pcm_s16le", "-shortest", target.getFullPathName() };
        return runFfmpeg (args) && target.existsAsFile() ? target : juce::File();
    }

    /** The frame with that index (counted from 0 in presentation order) as ffmpeg
        decodes it, through a PNG file beside the movie.
    */
    inline juce::Image extractFrame (const juce::File& movie, int frameIndex)
    {
        const auto png = movie.getSiblingFile (movie.getFileNameWithoutExtension() + "_frame" + juce::String (frameIndex) + ".png");

        if (! runFfmpeg ({ "-i", movie.getFullPathName(), "-vf", "select=eq(n\\," + juce::String (frameIndex) + ")",
                           "-frames:v", "1", "-vsync", "0", png.getFullPathName() }))
            return {};

        return juce::ImageFileFormat::loadFrom (png).convertedToFormat (juce::Image::ARGB);
    }

    /** The share of pixels (0..1) of the area whose colours differ by more than the
        tolerance in a channel between two pictures of one size (1 when the sizes differ).
    */
    inline double shareOfDifferentPixels (const juce::Image& a, const juce::Image& b, int tolerance = 24,
                                          juce::Rectangle<int> area = {})
    {
        if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
            return 1.0;

        if (area.isEmpty())
            area = a.getBounds();

        int different = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);

                if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                     || std::abs (p.getBlue() - q.getBlue()) > tolerance)
                    ++different;
            }

        return different / (double) (area.getWidth() * area.getHeight());
    }

    /** The frame number a frame-coded picture spells out, read at the middle of each
        column of the given area (the picture as shown, at any size); -1 when a column
        is neither clearly white nor clearly black.
    */
    inline int readFrameCode (const juce::Image& image, juce::Rectangle<int> area = {})
    {
        if (area.isEmpty())
            area = image.getBounds();

        int number = 0;

        for (int bit = 0; bit < codeColumns; ++bit)
        {
            const int x = area.getX() + juce::roundToInt ((bit + 0.5) * area.getWidth() / codeColumns);
            const auto brightness = image.getPixelAt (x, area.getCentreY()).getBrightness();

            if (brightness > 0.7f)
                number |= 1 << bit;
            else if (brightness > 0.3f)
                return -1;
        }

        return number;
    }

    /** A copy of the file in which every occurrence of the bytes `from` is replaced by
        `to` (of the same length).
    */
    inline juce::File replaceBytes (const juce::File& source, const juce::File& target, const char* from, const char* to)
    {
        juce::MemoryBlock data;
        source.loadFileAsData (data);
        const auto n = std::strlen (from);
        auto* bytes = static_cast<char*> (data.getData());

        for (size_t i = 0; i + n <= data.getSize(); ++i)
            if (std::memcmp (bytes + i, from, n) == 0)
                std::memcpy (bytes + i, to, n);

        return target.replaceWithData (data.getData(), data.getSize()) ? target : juce::File();
    }

    /** A copy of an MJPEG movie in AVI whose pictures are wiped (each picture's first
        2000 bytes zeroed) while its headers still say what it holds.
    */
    inline juce::File wipePictures (const juce::File& aviSource, const juce::File& target)
    {
        juce::MemoryBlock data;
        aviSource.loadFileAsData (data);
        auto* bytes = static_cast<char*> (data.getData());

        for (size_t i = 0; i + 4 <= data.getSize(); ++i)
            if (std::memcmp (bytes + i, "00dc", 4) == 0)
                for (size_t j = i + 8; j < std::min (data.getSize(), i + 8 + 2000); ++j)
                    bytes[j] = 0;

        return target.replaceWithData (data.getData(), data.getSize()) ? target : juce::File();
    }

    /** A test responder that also keeps the ticked and the enabled items of each menu. */
    struct MenuStateRecorder  : public TestResponder
    {
        int showPopupMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options) override
        {
            juce::StringArray ticked, enabled;

            for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            {
                if (it.getItem().isTicked)
                    ticked.add (it.getItem().text);

                if (it.getItem().isEnabled && it.getItem().text.isNotEmpty())
                    enabled.add (it.getItem().text);
            }

            tickedItems.push_back (ticked);
            enabledItems.push_back (enabled);
            return TestResponder::showPopupMenu (menu, options);
        }

        std::vector<juce::StringArray> tickedItems, enabledItems;
    };
}
