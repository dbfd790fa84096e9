// The media preview row of a project item's panel: the waveform, information line and
// controls of an audio item, what a missing file shows, the area over the waveform that
// positions and plays the preview and marks a part with shift held, and the copy of an
// item that takes the marked part and pastes into an edit as that part of the file.

#include "../quorvelle_ProjectTreeTestSupport.h"

#include <quorvelle_CurveEditorGestures.h>
#include <quorvelle_TestEdits.h>

#include <ui/ColourScheme.h>
#include <ui/LookAndFeelInstances.h>
#include <ui/PreviewManager.h>
#include <ui/PreviewVolume.h>
#include <ui/projects/media/MediaPreviewComponent.h>
#include <ui/propertypanels/ProjectItemPanel.h>
#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/edit/quorvelle_EditPaste.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class MediaPreviewTest  : public ProjectTreeTest
    {
    protected:
        /** A 2-second stereo recording of the project, whose length is not known yet. */
        ProjectItem::Ptr addRecording (Project& p, const juce::String& name)
        {
            const auto file = p.getProjectFolder().getChildFile (name + ".wav");
            EXPECT_TRUE (quorvelle_test::getGeneratedWaveFile (4, { 44100.0, 16, 2.0 }).copyFileTo (file));
            auto item = p.createNewItem (file, "wave", name, {}, 5, false);
            EXPECT_NE (item, nullptr);
            return item;
        }

        static SelectableList selectionOf (ProjectItem& item)
        {
            SelectableList s;
            s.add (&item);
            return s;
        }

        /** Press at x, drag to each x in turn, optionally release; shift held throughout
            when asked.
        */
        static void gesture (MediaPreviewOverlayComponent& o, float from, std::initializer_list<float> through,
                             bool shift, bool release)
        {
            const auto mods = (shift ? juce::ModifierKeys::shiftModifier : 0) | juce::ModifierKeys::leftButtonModifier;
            const juce::Point<float> down (from, 10.0f);
            auto at = [&] (float x) { return quorvelle_test::curveEditorEvent (o, { x, 10.0f }, juce::ModifierKeys (mods), down); };

            o.mouseDown (at (from));

            float last = from;

            for (auto x : through)
                o.mouseDrag (at (last = x));

            if (release)
                o.mouseUp (at (last));
        }
    };
}

TEST_F (MediaPreviewTest, AnAudioItemShowsItsWaveformInformationAndControlsAndAMissingFileOnlySaysSo)
{
    auto song = addProject ("Song");
    auto take = addRecording (*song, "take");
    take->setLength (1.0);   // stored wrongly

    MediaPreviewComponent preview (take, selectionOf (*take));
    preview.setBounds (0, 0, 600, 100);

    // The file's length becomes the item's; the row lists itself.
    EXPECT_NEAR (preview.length, 2.0, 1.0e-9);
    EXPECT_NEAR (take->getLengthInSeconds(), 2.0, 1.0e-9);
    EXPECT_TRUE (MediaPreviewComponent::getLivePreviews().contains (&preview));
    EXPECT_TRUE (preview.infoText.startsWith ("2 secs, 44100 Hz, 16 bit stereo, ")) << preview.infoText;

    ASSERT_NE (preview.overlay, nullptr);
    EXPECT_EQ (preview.overlay->getBounds(), juce::Rectangle<int> (2, 2, 570, 96));
    EXPECT_EQ (preview.overlay->file, take->getSourceFile());
    EXPECT_NEAR (preview.overlay->viewEnd, 2.0, 1.0e-9);
    EXPECT_TRUE (preview.playButton->isVisible());
    EXPECT_TRUE (preview.volume->isVisible());
    EXPECT_EQ (preview.playButton->player, preview.overlay->player.get());
    EXPECT_EQ (preview.volume->getBounds(), juce::Rectangle<int> (576, 65, 20, 33));

    // The waveform is drawn across the overlay once the thumbnail has its levels.
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return preview.thumbnail->getTotalLength() > 0
                                                          && preview.thumbnail->isFullyLoaded(); }, 20000));
    const auto image = preview.createComponentSnapshot (preview.getLocalBounds());
    const auto wave = getContrastingColour (schemeColours.dark);
    int inked = 0;

    for (int x = 10; x < 560; x += 10)
        for (int y = 20; y < 80; ++y)
            if (image.getPixelAt (x, y).withAlpha (1.0f) == wave.withAlpha (1.0f))
            {
                ++inked;
                break;
            }

    EXPECT_GT (inked, 40) << "columns of the overlay showing the waveform";

    // A file that has gone: the information line says so, nothing to play.
    auto gone = addRecording (*song, "gone");
    ASSERT_TRUE (gone->getSourceFile().deleteFile());
    MediaPreviewComponent missing (gone, selectionOf (*gone));
    missing.setBounds (0, 0, 600, 100);
    EXPECT_EQ (missing.overlay, nullptr);
    EXPECT_EQ (missing.infoText, "(" + TRANS("File missing") + ")");
    EXPECT_FALSE (missing.playButton->isVisible());
    EXPECT_FALSE (missing.volume->isVisible());

    // The list keeps the order of building and forgets a row that goes.
    {
        MediaPreviewComponent third (take, selectionOf (*take));
        EXPECT_EQ (MediaPreviewComponent::getLivePreviews().indexOf (&third), 2);
    }
    EXPECT_EQ (MediaPreviewComponent::getLivePreviews(), juce::Array<MediaPreviewComponent*> ({ &preview, &missing }));
}

TEST_F (MediaPreviewTest, TheInformationLineGivesDurationRateDepthChannelsAndSize)
{
    struct Case { double seconds, rate; int bits, channels; juce::int64 size; const char* expected; };
    const Case cases[] = {
        { 0.0,  44100.0, 16, 2, 1536 * 1024, "0, 44100 Hz, 16 bit stereo, 1.5 MB" },
        { 2.0,  22050.9, 24, 1, 1023 * 1024, "2 secs, 22050 Hz, 24 bit mono, 1023.0 KB" },
        { 90.0, 48000.0, 32, 6, 0,           "1 min 30 secs, 48000 Hz, 32 bit stereo, 0.0 KB" },
    };

    for (auto& c : cases)
    {
        AudioFileInfo info;
        info.sampleRate = c.rate;
        info.bitsPerSample = c.bits;
        info.numChannels = c.channels;
        EXPECT_EQ (MediaPreviewComponent::describeFile (c.seconds, info, c.size), juce::String (c.expected));
    }
}

TEST_F (MediaPreviewTest, PressingPositionsReleasingPlaysWithinTheLoopAndShiftDragsMarkAPart)
{
    auto song = addProject ("Song");
    auto take = addRecording (*song, "take");
    MediaPreviewComponent preview (take, selectionOf (*take));
    preview.setBounds (0, 0, 430, 100);
    ASSERT_NE (preview.overlay, nullptr);
    auto& overlay = *preview.overlay;
    ASSERT_EQ (overlay.getWidth(), 400);   // 200 pixels a second

    struct Case
    {
        const char* what;
        float from;
        std::initializer_list<float> through;
        bool shift, release;
        double markedStart, markedEnd, lastTime;
    };

    const Case cases[] = {
        // Without shift nothing is marked; the release plays from the loop's start when
        // left of it and from its end when right of it.
        { "release left of the loop",  20.0f,  { 40.0f },            false, true,  0.0, 0.0, 0.5 },
        { "release right of the loop", 20.0f,  { 390.0f },           false, true,  0.0, 0.0, 1.5 },
        { "release inside the loop",   20.0f,  { 200.0f },           false, true,  0.0, 0.0, 1.0 },
        // Shift: the press starts the part and the drag stretches it, leftwards too and
        // never past the media.
        { "shift drag",                100.0f, { 150.0f, 300.0f },   true,  false, 0.5, 1.5, 1.5 },
        { "shift drag leftwards",      300.0f, { 120.0f },           true,  false, 0.6, 1.5, 0.6 },
        { "shift drag past the end",   200.0f, { 600.0f },           true,  false, 1.0, 2.0, 3.0 },
        // A shift-press alone leaves an empty part.
        { "shift press",               80.0f,  {},                   true,  false, 0.4, 0.4, 0.4 },
    };

    overlay.loopStart = 0.5;
    overlay.loopEnd = 1.5;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        overlay.highlightStart = overlay.highlightEnd = 0.0;
        gesture (overlay, c.from, c.through, c.shift, c.release);

        EXPECT_NEAR (overlay.getHighlightedRange().getStart(), c.markedStart, 1.0e-9);
        EXPECT_NEAR (overlay.getHighlightedRange().getEnd(), c.markedEnd, 1.0e-9);
        EXPECT_NEAR (overlay.lastMouseTime, c.lastTime, 1.0e-9);

        if (c.release)
        {
            // The release loaded the file into the overlay's own player and moved it there.
            ASSERT_NE (overlay.getPlayer().edit, nullptr);
            EXPECT_EQ (overlay.getPlayer().file, take->getSourceFile());
            EXPECT_NEAR (overlay.getPlayer().viewState->cursorPosition.get(), c.lastTime, 0.05);
        }
    }

    // Stopped, the playhead goes; the play button loads the file again and plays it from
    // the loop's start.
    overlay.stopPreview();
    EXPECT_EQ (overlay.getPlayer().edit, nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return overlay.playheadTime < 0.0; }));
    preview.playButton->clicked();
    ASSERT_NE (overlay.getPlayer().edit, nullptr);
    EXPECT_EQ (overlay.getPlayer().file, take->getSourceFile());
    EXPECT_DOUBLE_EQ (overlay.playheadTime, 0.5);
    overlay.stopPreview();

    // A marked part is drawn red over the overlay, the rest is not.
    overlay.highlightStart = 0.5;
    overlay.highlightEnd = 1.0;
    juce::Image image (juce::Image::ARGB, overlay.getWidth(), overlay.getHeight(), true);
    {
        juce::Graphics g (image);
        overlay.paint (g);
    }
    EXPECT_GT (image.getPixelAt (150, 50).getRed(), 200);
    EXPECT_GT (image.getPixelAt (150, 50).getAlpha(), 0x40);
    EXPECT_EQ (image.getPixelAt (90, 50).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (210, 50).getAlpha(), 0);
}

TEST_F (MediaPreviewTest, CopyingAnItemWithAPartMarkedOnItsPreviewCopiesAndPastesThatPart)
{
    auto song = addProject ("Song");
    auto take = addRecording (*song, "take");
    auto other = addRecording (*song, "other");
    ProjectItemSelectableClass panel;

    auto copy = [&] (ProjectItem& item)
    {
        SelectableClass::CopyParams params;
        params.items.add (&item);
        panel.addClipboardEntriesFor (params);
        EXPECT_EQ (params.list.size(), 1);
        return params.list.isEmpty() ? std::unique_ptr<juce::XmlElement>() : std::make_unique<juce::XmlElement> (*params.list[0]);
    };

    // The item's panel makes the preview row.
    auto set = panel.createPropertySet (selectionOf (*take));
    MediaPreviewComponent* preview = nullptr;

    for (auto* row : set.rows)
        if (auto* p = dynamic_cast<MediaPreviewComponent*> (row))
            preview = p;

    ASSERT_NE (preview, nullptr);
    EXPECT_EQ (juce::String (preview->gridX) + "," + juce::String (preview->gridY) + " "
                 + juce::String (preview->gridWidth) + "x" + juce::String (preview->gridHeight), "8,3 24x5");
    preview->setBounds (0, 0, 430, 100);
    ASSERT_EQ (MediaPreviewComponent::getLivePreviews().getFirst(), preview);

    // Nothing marked: the whole item.
    auto whole = copy (*take);
    ASSERT_NE (whole, nullptr);
    EXPECT_FALSE (whole->getChildElement (0)->hasAttribute ("offset"));
    EXPECT_NEAR (whole->getChildElement (0)->getDoubleAttribute ("length"), 2.0, 1.0e-9);

    // A part marked right to left: its ends in order.
    gesture (*preview->overlay, 300.0f, { 200.0f, 100.0f }, true, false);
    auto part = copy (*take);
    ASSERT_NE (part, nullptr);
    EXPECT_NEAR (part->getChildElement (0)->getDoubleAttribute ("offset"), 0.5, 1.0e-9);
    EXPECT_NEAR (part->getChildElement (0)->getDoubleAttribute ("length"), 1.0, 1.0e-9);

    // The mark belongs to the item the preview shows: another item is copied whole.
    auto unmarked = copy (*other);
    ASSERT_NE (unmarked, nullptr);
    EXPECT_FALSE (unmarked->getChildElement (0)->hasAttribute ("offset"));

    // Pasted, the clip plays that part of the file; undo takes it away.
    auto edit = quorvelle_test::createTestEdit ({});
    auto* track = edit->getTracksOfType<AudioTrack>()[0];
    ASSERT_NE (track, nullptr);
    edit->getUndoManager().beginNewTransaction();
    pasteClipSet (*edit, edit->getViewState(), *part, track, false, false, 3.0, true, 0, false, false);
    ASSERT_EQ (track->getClips().size(), 1);
    auto* clip = track->getClips()[0];
    EXPECT_EQ (clip->sourceId.get(), take->getID());
    EXPECT_NEAR (clip->getStartTime(), 3.0, 1.0e-9);
    EXPECT_NEAR (clip->getLength(), 1.0, 1.0e-9);
    EXPECT_NEAR (clip->getOffset(), 0.5, 1.0e-9);
    edit->getUndoManager().undo();
    EXPECT_TRUE (track->getClips().isEmpty());
}

TEST_F (MediaPreviewTest, StartingAPreviewLeavesThePropertyPanelsAsTheyAre)
{
    // A panel is rebuilt whenever its selection manager says so; a preview that made it
    // say so would throw away the preview row playing it, and the part marked there.
    auto song = addProject ("Song");
    auto take = addRecording (*song, "take");

    struct Counter  : public juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override     { ++count; }
        int count = 0;
    } counter;

    SelectionManager manager;
    manager.addChangeListener (&counter);
    manager.select (take.get(), false);
    pumpUntil ([] { return false; });   // the selection's own message
    counter.count = 0;

    MediaPreviewComponent preview (take, selectionOf (*take));
    preview.setBounds (0, 0, 430, 100);
    ASSERT_NE (preview.overlay, nullptr);
    preview.playButton->clicked();
    ASSERT_NE (preview.overlay->getPlayer().edit, nullptr);

    for (int i = 0; i < 50; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (counter.count, 0) << "the panels were rebuilt by a preview";
    preview.overlay->stopPreview();
    manager.removeChangeListener (&counter);
}

TEST_F (MediaPreviewTest, AMidiItemShowsItsNotesTwoSecondsPastItsLastEventAndStoresThatLength)
{
    auto song = addProject ("Song");

    // A file at 120 bpm with 960 ticks a beat: 1920 ticks a second.
    auto writeMidi = [&] (const juce::String& name, std::vector<std::pair<int, juce::MidiMessage>> events)
    {
        juce::MidiMessageSequence track;

        for (auto& [tick, m] : events)
        {
            auto copy = m;
            copy.setTimeStamp (tick);
            track.addEvent (copy);
        }

        juce::MidiFile file;
        file.setTicksPerQuarterNote (960);
        file.addTrack (track);
        const auto f = song->getProjectFolder().getChildFile (name + ".mid");
        juce::FileOutputStream out (f);
        EXPECT_TRUE (out.openedOk() && file.writeTo (out));
        return f;
    };

    struct Case { const char* name; juce::File file; double length, storedLength; const char* info; };
    const auto garbage = song->getProjectFolder().getChildFile ("garbage.mid");
    ASSERT_TRUE (garbage.replaceWithText ("MThd and then nothing a MIDI file holds"));

    const Case cases[] = {
        { "tune", writeMidi ("tune", { { 960, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100) },
                                       { 2880, juce::MidiMessage::noteOff (1, 60) },
                                       { 3840, juce::MidiMessage::controllerEvent (1, 7, 64) },
                                       { 5760, juce::MidiMessage::endOfTrack() } }),
          5.0, 5.0, "" },
        { "blip", writeMidi ("blip", { { 1, juce::MidiMessage::controllerEvent (1, 7, 64) } }), 1.0 / 1920.0, 9.0, "" },
        { "garbage", garbage, 0.0, 9.0, "(Can't read this file)" },
        { "gone", song->getProjectFolder().getChildFile ("gone.mid"), 0.0, 9.0, "(File missing)" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto item = song->createNewItem (c.file, "midi", c.name, {}, 5, false);
        ASSERT_NE (item, nullptr);
        item->setLength (9.0);
        MediaPreviewComponent preview (item, selectionOf (*item));
        preview.setBounds (0, 0, 430, 132);   // one pixel a note row

        EXPECT_NEAR (preview.length, c.length, 1.0e-6);
        EXPECT_NEAR (item->getLengthInSeconds(), c.storedLength, 1.0e-6);
        EXPECT_EQ (preview.infoText, juce::String (c.info));
        EXPECT_EQ (preview.overlay != nullptr, c.length > 0.0);
        EXPECT_EQ (preview.thumbnail, nullptr);

        if (juce::String (c.name) != "tune")
            continue;

        // The note from 0.5 to 1.5 s of the 5 shown is a black line on its row; the
        // controller at 2 s a green bar up to its level.
        ASSERT_NE (preview.overlay, nullptr);
        const auto area = preview.overlay->getBounds();
        const auto image = preview.createComponentSnapshot (preview.getLocalBounds());
        const float row = area.getHeight() / 128.0f;
        const int noteY = area.getY() + (int) ((127 - 60) * row);
        const auto xOf = [&] (double t) { return area.getX() + (int) (t * area.getWidth() / 5.0); };

        EXPECT_EQ (image.getPixelAt (xOf (1.0), noteY).withAlpha (1.0f), juce::Colours::black);
        EXPECT_NE (image.getPixelAt (xOf (1.75), noteY).withAlpha (1.0f), juce::Colours::black);
        EXPECT_EQ (image.getPixelAt (xOf (2.0), area.getBottom() - 5), juce::Colours::lightgreen);
        EXPECT_NE (image.getPixelAt (xOf (2.0), (int) (10 * row)), juce::Colours::lightgreen) << "above the level";
    }
}

TEST_F (MediaPreviewTest, APreviewThatRunsPastTheShownMediaIsUnloadedAndItsPlayheadGoes)
{
    auto song = addProject ("Song");
    auto take = addRecording (*song, "take");

    // An overlay showing the first second of the two-second take.
    MediaPreviewOverlayComponent overlay (take, take->getSourceFile(), 0.0, 1.0, std::make_unique<FilePreviewPlayer>());
    overlay.setBounds (0, 0, 400, 80);
    overlay.playFile();

    auto& player = overlay.getPlayer();
    ASSERT_NE (player.edit, nullptr);
    ASSERT_NE (player.transport, nullptr);

    // Inside the shown range the playhead follows the transport.
    player.transport->setCurrentPosition (0.5, false, false);
    EXPECT_TRUE (pumpUntil ([&] { return overlay.playheadTime >= 0.5 && overlay.playheadTime < 1.0; }));
    EXPECT_NE (player.edit, nullptr);

    // Past it the preview is unloaded and the playhead disappears.
    player.transport->setCurrentPosition (1.5, false, false);
    EXPECT_TRUE (pumpUntil ([&] { return player.edit == nullptr && overlay.playheadTime < 0.0; }));
    EXPECT_EQ (player.file, juce::File());
}

TEST_F (MediaPreviewTest, InTheLightSchemeTheWaveformStandsOutFromTheBoxBehindIt)
{
    LookAndFeelInstances::getInstance()->setLightColourScheme (true);
    auto song = addProject ("Song");
    auto take = addRecording (*song, "take");
    auto gone = addRecording (*song, "gone");
    ASSERT_TRUE (gone->getSourceFile().deleteFile());

    // The same row with and without a waveform: where they differ, the waveform is drawn.
    MediaPreviewComponent preview (take, selectionOf (*take)), empty (gone, selectionOf (*gone));
    preview.setBounds (0, 0, 600, 100);
    empty.setBounds (0, 0, 600, 100);
    ASSERT_TRUE (quorvelle_test::pumpUntil ([&] { return preview.thumbnail->getTotalLength() > 0
                                                          && preview.thumbnail->isFullyLoaded(); }, 20000));
    const auto wave = preview.createComponentSnapshot (preview.getLocalBounds());
    const auto box = empty.createComponentSnapshot (empty.getLocalBounds());
    int inked = 0;

    for (int x = 10; x < 560; x += 10)
        for (int y = 20; y < 80; ++y)
            if (std::abs (wave.getPixelAt (x, y).getPerceivedBrightness() - box.getPixelAt (x, y).getPerceivedBrightness()) > 0.4f)
            {
                ++inked;
                break;
            }

    EXPECT_GT (inked, 40) << "columns where the waveform stands out";
}
