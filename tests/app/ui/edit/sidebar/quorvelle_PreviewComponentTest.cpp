// The search pane's preview area: the audio preview's labels, waveform, play and stop
// buttons, options and end check over a real preview player; the waveform view's marker
// and seeking; the preset preview's description and applying a preset to a track (undo
// restores it); the preset's plug-in chain as blocks and what a drag from a block carries;
// the device icons of the preset preview's output menu.

#include "quorvelle_SearchTestSupport.h"
#include "../../quorvelle_ButtonCaptionSupport.h"

#include <ui/edit/sidebar/PreviewComponent.h>
#include <ui/edit/sidebar/Thumbnail.h>
#include <ui/edit/trackitems/WarningComponent.h>
#include <ui/PredefinedGraphics.h>
#include <ui/PreviewManager.h>
#include <ui/PreviewVolume.h>
#include <projects/PresetOperations.h>
#include <quorvelle_engine/audio_files/quorvelle_SmartThumbnail.h>
#include <quorvelle_engine/model/edit/quorvelle_EditViewState.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/quorvelle_LevelMeterFilter.h>
#include <quorvelle_engine/plugins/internal/quorvelle_VolumeAndPanFilter.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;
using Preview = PreviewComponent;

namespace
{
    class PreviewComponentTest  : public SearchTest
    {
    protected:
        void SetUp() override
        {
            SearchTest::SetUp();
            makeEdit (2);
            previews = std::make_unique<FilePreviewSet> (*edit);
        }

        void TearDown() override
        {
            previews.reset();
            SearchTest::TearDown();
        }

        juce::ValueTree loopItem (const juce::File& f)
        {
            juce::ValueTree loop (ModelIds::LOOP);
            loop.setProperty (ModelIds::path, f.getFullPathName(), nullptr);
            return loop;
        }

        static juce::ValueTree filter (const juce::String& type, const juce::String& name = {})
        {
            juce::ValueTree f (ModelIds::FILTER, { { ModelIds::type, type } });

            if (name.isNotEmpty())
                f.setProperty (ModelIds::name, name, nullptr);

            return f;
        }

        juce::StringArray filterTypes (AudioTrack& t)
        {
            juce::StringArray types;

            for (auto* f : t.getFilterList()->getFilters())
                types.add (f->state[ModelIds::type].toString());

            return types;
        }

        std::unique_ptr<FilePreviewSet> previews;
    };
}

TEST_F (PreviewComponentTest, TheAudioPreviewFollowsItsFileAndItsPlayer)
{
    UserSettings::getInstance().setString ("audioFileListAutoPlay", "0");
    const auto a = writeWave ("p/a.wav"), b = writeWave ("p/b.wav", 2);
    Preview preview (*previews);
    preview.setBounds (0, 0, 300, 34);
    preview.setPreviewItem (juce::ValueTree (ModelIds::LOOP));
    ASSERT_NE (preview.audioPreview, nullptr);
    auto& audio = *preview.audioPreview;
    ASSERT_EQ (previews->callbacks.size(), 1);
    EXPECT_FALSE (audio.playButton.isEnabled());
    EXPECT_EQ (audio.thumbnail->getWaveform(), nullptr);

    preview.setPreviewItem (loopItem (a));
    EXPECT_EQ (audio.file.file, a);
    EXPECT_TRUE (audio.playButton.isEnabled());
    EXPECT_EQ (audio.firstLineLabel.getText(), juce::StringArray::fromLines (AudioFile (a).getInfo().getDescription())[0]);
    ASSERT_NE (audio.thumbnail->getWaveform(), nullptr);

    // A loop whose file is gone leaves the preview as it was.
    preview.setPreviewItem (loopItem (temp.folder.getChildFile ("gone.wav")));
    EXPECT_EQ (audio.file.file, a);
    EXPECT_EQ (audio.thumbnail->getWaveform()->file.file, a);

    // Another file gets its own waveform; an empty file clears the labels and the waveform.
    preview.setPreviewItem (loopItem (b));
    EXPECT_EQ (audio.thumbnail->getWaveform()->file.file, b);
    audio.setFile ({});
    EXPECT_TRUE (audio.firstLineLabel.getText().isEmpty());
    EXPECT_TRUE (audio.secondLineLabel.getText().isEmpty());
    EXPECT_EQ (audio.thumbnail->getWaveform(), nullptr);
    EXPECT_FALSE (audio.playButton.isEnabled());

    // Off screen (no window here) a preview never starts.
    audio.setFile (b);
    audio.startPlaying();
    EXPECT_EQ (audio.player->edit, nullptr);

    // Loaded through the preview manager's player, the stop button replaces the play
    // button; the end check of a preview that does not loop unloads it at its end.
    audio.player->loadFile (b, false, nullptr, 0);
    ASSERT_NE (audio.player->edit, nullptr);
    quorvelle_test::pumpMessageLoop (20);
    EXPECT_TRUE (audio.stopButton.isVisible());
    EXPECT_FALSE (audio.playButton.isVisible());

    audio.player->viewState->cursorPosition = 0.5 * audio.player->getPreviewEnd();
    audio.checkForEnd();
    EXPECT_NE (audio.player->edit, nullptr);
    audio.player->viewState->cursorPosition = audio.player->getPreviewEnd();
    audio.checkForEnd();
    EXPECT_EQ (audio.player->edit, nullptr);
    EXPECT_TRUE (audio.playButton.isVisible());

    // A looping preview is never stopped by the end check.
    audio.player->loadFile (b, true, nullptr, 0);
    audio.player->viewState->cursorPosition = audio.player->getPreviewEnd();
    audio.checkForEnd();
    EXPECT_NE (audio.player->edit, nullptr);

    // "Stop all" of the options menu stops it through the preview set.
    audio.handleOptionsMenuResult (2);
    EXPECT_EQ (audio.player->edit, nullptr);

    // Switching to a preset removes the audio preview from the set.
    juce::ValueTree preset (ModelIds::PRESET);
    preview.setPreviewItem (preset);
    EXPECT_EQ (preview.audioPreview, nullptr);
    EXPECT_TRUE (previews->callbacks.isEmpty());
}

TEST_F (PreviewComponentTest, TheOptionsMenuStoresItsSwitches)
{
    auto& settings = UserSettings::getInstance();
    settings.setString ("audioFileListAutoPlay", "1");
    settings.setString ("audioFileListLoopPlay", "1");
    Preview::AudioPreview audio (*previews, 1);
    EXPECT_EQ (audio.volumeControl->previewIndex, 1);

    struct Case { int item; const char* key; bool expected; };
    const Case cases[] =
    {
        { 3, "retriggerPreview", true },
        { 3, "retriggerPreview", false },
        { 4, "audioFileListAutoPlay", false },
        { 5, "audioFileListLoopPlay", false },
        { 5, "audioFileListLoopPlay", true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + " " + juce::String (c.item));
        audio.handleOptionsMenuResult (c.item);
        EXPECT_EQ (settings.getBool (c.key, ! c.expected), c.expected);
    }

    EXPECT_FALSE (audio.autoPlay);
    EXPECT_TRUE (audio.loopPlay);
}

TEST_F (PreviewComponentTest, NarrowPreviewsNeverGetNegativeBounds)
{
    Preview::AudioPreview audio (*previews, 0);

    for (int width : { 0, 30, 46, 90, 200 })
    {
        SCOPED_TRACE (width);
        audio.setBounds (0, 0, width, 34);

        for (auto* c : audio.getChildren())
        {
            EXPECT_GE (c->getWidth(), 0);
            EXPECT_GE (c->getHeight(), 0);
        }

        // The labels get width only above 46 pixels, the waveform only above 90.
        EXPECT_EQ (audio.firstLineLabel.getWidth() + audio.secondLineLabel.getWidth() > 0, width > 46);
        EXPECT_EQ (audio.thumbnail->getWidth() > 0, width > 90);
    }
}

TEST_F (PreviewComponentTest, TheWaveformViewSeeksThePlayerAndShowsItsPosition)
{
    const auto wave = writeWave ("t/w.wav");
    FilePreviewPlayer player;
    Thumbnail thumbnail (player);
    thumbnail.setBounds (0, 0, 200, 20);

    // Without a file or a loaded preview nothing moves and no marker shows.
    thumbnail.mouseDown (mouseEventOn (thumbnail, { 100.0f, 5.0f }));
    thumbnail.updatePositionMarker();
    EXPECT_FALSE (thumbnail.positionMarker.isVisible());

    thumbnail.setFile (AudioFile (wave));
    player.loadFile (wave, false, nullptr, 0);
    ASSERT_NE (player.edit, nullptr);
    const double length = player.getPreviewEnd();
    ASSERT_GT (length, 0.0);

    struct Case { float x; double expected; };
    const Case cases[] = { { 50.0f, 0.25 * length }, { 200.0f, length }, { 450.0f, length } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        thumbnail.mouseDrag (mouseEventOn (thumbnail, { c.x, 5.0f }));
        EXPECT_NEAR (player.viewState->cursorPosition.get(), c.expected, 1.0e-3);
    }

    thumbnail.mouseDown (mouseEventOn (thumbnail, { 100.0f, 5.0f }));
    EXPECT_NEAR (player.viewState->cursorPosition.get(), 0.5 * length, 1.0e-3);
    thumbnail.mouseUp (mouseEventOn (thumbnail, { 100.0f, 5.0f }));

    // While the player plays the file shown, the marker sits at the position.
    thumbnail.updatePositionMarker();
    ASSERT_EQ (thumbnail.positionMarker.isVisible(), player.isPlaying());

    if (player.isPlaying())
    {
        EXPECT_NEAR (thumbnail.positionMarker.getBounds().getCentreX(), 200.0 * player.viewState->cursorPosition.get() / length, 2.0);
    }

    // Another file drawn: the marker hides.
    thumbnail.setFile (AudioFile (writeWave ("t/other.wav", 2)));
    EXPECT_FALSE (thumbnail.positionMarker.isVisible());
}

TEST_F (PreviewComponentTest, ThePresetDescriptionFallsBackToThePluginsNameAndMaker)
{
    Preview::PresetPreview preview (0);

    struct Case { juce::Identifier type; const char* description; const char* name; const char* maker; const char* expected; };
    const Case cases[] =
    {
        { ModelIds::PRESET, "Fat bass", "", "", "Fat bass" },
        { ModelIds::PLUGIN, "",         "Reverb", "Quorvelle", "Reverb, Quorvelle" },
        { ModelIds::PLUGIN, "",         "", "Quorvelle", "Quorvelle" },
        { ModelIds::PLUGIN, "",         "Reverb", "", "Reverb" },
        { ModelIds::PLUGIN, "",         "", "", "No Description" },
        { ModelIds::PRESET, "",         "Named", "", "No Description" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        preview.item = juce::ValueTree (c.type, { { ModelIds::description, c.description }, { ModelIds::name, c.name },
                                                  { ModelIds::manufacturer, c.maker } });
        preview.updateDescription();
        EXPECT_EQ (preview.descriptionEditor.getText(), juce::String (c.expected));
    }

}

TEST_F (PreviewComponentTest, ThePresetButtonsShareTheirRowSoThatEachCaptionShowsWhole)
{
    Preview::PresetPreview preview (0);

    // The widths of the side panel's preview from narrow to wide: 208 is the first start's
    // on a screen 1600 pixels wide.
    for (int width : { 208, 230, 260, 330, 500 })
    {
        SCOPED_TRACE (width);
        preview.setBounds (0, 0, width, 34);
        const juce::Array<StandardButton*> row { &preview.livePreviewButton, &preview.applyButton,
                                                 &preview.outputsButton, &preview.inputsButton };
        int x = 0;

        for (auto* b : row)
        {
            SCOPED_TRACE (b->getName());
            EXPECT_EQ (b->getX(), x);
            EXPECT_EQ (b->getBounds().getBottom(), 34);
            x = b->getRight();

            // Whole, on one line, and hardly smaller than the buttons' font.
            const auto caption = layOutCaption (*b);
            EXPECT_FALSE (caption.cut);
            EXPECT_EQ (caption.lines, 1);
            EXPECT_GE (caption.fontHeight, 0.85f * b->getFont().getHeight());
        }

        // The row ends at the volume control.
        EXPECT_EQ (x, width - 21);
    }
}

TEST_F (PreviewComponentTest, LivePreviewBuildsAPreviewEditPerPresetAndWarnsWithoutMonitoredInputs)
{
    Preview::PresetPreview preview (0);
    juce::ValueTree first (ModelIds::PRESET), second (ModelIds::PRESET);
    first.appendChild (filter ("delay"), nullptr);
    second.appendChild (filter ("reverb"), nullptr);

    // Live preview off: showing a preset makes no preview edit.
    preview.item = first;
    preview.updatePreview (true);
    EXPECT_EQ (preview.previewEdit, nullptr);

    GlobalFunctions::setProperty ("livePresetPreview", true);
    preview.updatePreview (true);
    ASSERT_NE (preview.previewEdit, nullptr);
    const auto oldEditState = preview.previewEdit->state;
    auto* track = preview.previewEdit->getTracksOfType<AudioTrack>().getFirst();
    ASSERT_NE (track, nullptr);
    EXPECT_TRUE (filterTypes (*track).contains ("delay"));

    // Another preset gets a new preview edit with its own plug-ins.
    preview.item = second;
    preview.updatePreview (true);
    ASSERT_NE (preview.previewEdit, nullptr);
    EXPECT_NE (preview.previewEdit->state, oldEditState);
    track = preview.previewEdit->getTracksOfType<AudioTrack>().getFirst();
    EXPECT_TRUE (filterTypes (*track).contains ("reverb"));
    EXPECT_FALSE (filterTypes (*track).contains ("delay"));

    // No chosen input: the sign shows only the monitoring text.
    GlobalFunctions::setProperty ("presetPreviewInputs", juce::String());
    preview.updatePreviewInputs();
    EXPECT_TRUE (preview.inputWarning->isVisible());
    EXPECT_EQ (preview.inputWarning->getMessage(),
               juce::String ("No selected inputs have input monitoring enabled so there will be no audible output"));

    // Switched off, the preview edit goes; a dismissed inputs menu leaves none behind.
    GlobalFunctions::setProperty ("livePresetPreview", false);
    preview.updateLivePreview (false);
    EXPECT_EQ (preview.previewEdit, nullptr);
    responder.menuAnswers = { 0 };
    preview.showInputsMenu();
    EXPECT_EQ (preview.previewEdit, nullptr);
}

TEST_F (PreviewComponentTest, APresetAppliedToATrackReplacesItsPluginsAndKeepsItsIdentity)
{
    auto* track = audioTracks()[0];
    track->setName ("Vocals");
    track->height = 80.0;
    const auto id = track->state[ModelIds::id];
    const auto before = track->state.createCopy();
    newTransaction();

    // A whole-track preset: its properties replace the track's, except name, height and id.
    juce::ValueTree trackPreset (ModelIds::TRACK, { { ModelIds::name, "Preset Track" }, { ModelIds::height, 40.0 },
                                                   { ModelIds::colour, "ff112233" } });
    trackPreset.appendChild (filter ("delay"), nullptr);
    Preview::PresetPreview::applyPresetToTrack (*track, createPresetTree (trackPreset));

    EXPECT_EQ (track->getName(), juce::String ("Vocals"));
    EXPECT_EQ (track->height.get(), 80.0);
    EXPECT_EQ (track->state[ModelIds::id], id);
    EXPECT_EQ (track->state[ModelIds::colour].toString(), juce::String ("ff112233"));
    EXPECT_EQ (filterTypes (*track), juce::StringArray ({ "delay", VolumeAndPanFilter::xmlTypeName, LevelMeterFilter::xmlTypeName }));

    newTransaction();
    edit->getUndoManager().undo();
    EXPECT_TRUE (track->state.isEquivalentTo (before)) << track->state.toXmlString();

    // A lone plug-in preset, through the content the preview makes of it (the preset
    // itself, whose plug-ins go onto the track); a bare plug-in tree is wrapped in a track.
    juce::ValueTree pluginPreset (ModelIds::PRESET);
    pluginPreset.appendChild (filter ("reverb"), nullptr);
    const auto content = Preview::PresetPreview::getTrackContentForItem (pluginPreset);
    ASSERT_EQ (content, pluginPreset);
    const auto wrapped = Preview::PresetPreview::getTrackContentForItem (filter ("delay"));
    ASSERT_TRUE (wrapped.hasType (ModelIds::TRACK));
    EXPECT_TRUE (wrapped.getChild (0).hasType (ModelIds::FILTER));
    Preview::PresetPreview::applyPresetToTrack (*track, createPresetTree (content));
    EXPECT_EQ (filterTypes (*track), juce::StringArray ({ "reverb", VolumeAndPanFilter::xmlTypeName, LevelMeterFilter::xmlTypeName }));

    // Items with nothing to put on a track.
    EXPECT_FALSE (Preview::PresetPreview::getTrackContentForItem (juce::ValueTree (ModelIds::PLUGIN)).isValid());
    juce::ValueTree inputs (ModelIds::PRESET);
    inputs.appendChild (juce::ValueTree (ModelIds::INPUTS), nullptr);
    EXPECT_FALSE (Preview::PresetPreview::getTrackContentForItem (inputs).isValid());
}

TEST_F (PreviewComponentTest, ThePresetThumbnailDrawsTheChainAndDragsOneBlock)
{
    Preview::PresetPreview::PresetThumbnail thumb;
    thumb.setBounds (0, 0, 300, 40);

    juce::ValueTree trackPreset (ModelIds::PRESET);
    juce::ValueTree track (ModelIds::TRACK);
    track.appendChild (filter ("delay", "Echo"), nullptr);
    track.appendChild (juce::ValueTree (ModelIds::CLIP), nullptr);
    track.appendChild (filter ("rack"), nullptr);
    track.appendChild (filter ("reverb"), nullptr);
    trackPreset.appendChild (track, nullptr);

    juce::ValueTree rackPreset (ModelIds::PRESET);
    rackPreset.appendChild (juce::ValueTree (ModelIds::RACKFILTER, { { ModelIds::name, "Bus" } }), nullptr);

    struct Case { const char* name; juce::ValueTree item; juce::StringArray labels; juce::Array<bool> racks; };
    const Case cases[] =
    {
        { "track preset", trackPreset, { "Echo", "rack", "reverb" }, { false, false, false } },
        { "rack preset",  rackPreset,  { "Bus" }, { true } },
        { "plug-in item", juce::ValueTree (ModelIds::PLUGIN), {}, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        thumb.item = c.item;
        thumb.refresh();
        juce::StringArray labels;
        juce::Array<bool> racks;

        for (auto& b : thumb.blocks)
        {
            labels.add (b.label);
            racks.add (b.isRack);
        }

        EXPECT_EQ (labels, c.labels);
        EXPECT_EQ (racks, c.racks);
    }

    // Three blocks of 100: the badge of the first is at x 83 .. 95, y 1 .. 12.
    thumb.item = trackPreset;
    thumb.refresh();

    struct Drag { const char* name; juce::Point<int> at; juce::String expected; };
    const Drag drags[] =
    {
        { "body of the first block", { 40, 20 }, "PRESET>FILTER:delay" },
        { "badge of the first block", { 90, 5 }, "PRESET>VSTDATA>FILTER:delay" },
        { "third block", { 250, 30 }, "PRESET>FILTER:reverb" },
        { "below the thumbnail", { 40, 40 }, "PRESET" },
    };

    for (auto& d : drags)
    {
        SCOPED_TRACE (d.name);
        auto preset = thumb.createDragPreset (d.at);
        juce::String path = preset.getType().toString();

        for (auto t = preset.getChild (0); t.isValid(); t = t.getChild (0))
            path << ">" << t.getType().toString() << (t.hasProperty (ModelIds::type) ? ":" + t[ModelIds::type].toString() : juce::String());

        EXPECT_EQ (path, d.expected);
    }

    // The badge area of a rack block still carries the rack itself.
    thumb.item = rackPreset;
    thumb.refresh();
    EXPECT_TRUE (thumb.createDragPreset ({ 290, 5 }).getChild (0).hasType (ModelIds::RACKFILTER));

    // A very narrow thumbnail paints nothing.
    thumb.setBounds (0, 0, 2, 40);
    const auto image = paintComponent (thumb, juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (1, 20), juce::Colours::black);
}

TEST_F (PreviewComponentTest, ThePresetPreviewsOutputMenuShowsTheSharedDeviceIcons)
{
    // A responder that keeps the menu it was shown, to look at its items' icons.
    struct KeepingResponder  : public TestResponder
    {
        int showPopupMenu (const juce::PopupMenu& m, const juce::PopupMenu::Options& o) override
        {
            kept = m;
            return TestResponder::showPopupMenu (m, o);
        }

        juce::PopupMenu kept;
    };

    auto paintIcon = [] (const juce::Drawable& d)
    {
        juce::Image image (juce::Image::ARGB, 42, 33, true);
        juce::Graphics g (image);
        d.drawWithin (g, { 0.0f, 0.0f, 42.0f, 33.0f }, juce::RectanglePlacement::centred, 1.0f);
        return image;
    };

    auto& graphics = PredefinedGraphics::getInstance();
    ASSERT_TRUE (graphics.audioDeviceIcon != nullptr && graphics.midiDeviceIcon != nullptr);
    const auto audio = paintIcon (*graphics.audioDeviceIcon), midi = paintIcon (*graphics.midiDeviceIcon);

    {
        KeepingResponder keeping;
        Preview::PresetPreview preview (0);
        preview.showOutputsMenu();
        ASSERT_EQ (keeping.menusShown.size(), 1u);

        int audioItems = 0, midiItems = 0;

        for (juce::PopupMenu::MenuItemIterator it (keeping.kept); it.next();)
        {
            const auto& item = it.getItem();
            ASSERT_NE (item.image, nullptr) << item.text;
            const auto shown = paintIcon (*item.image);

            if (countDifferentPixels (shown, audio) == 0)       ++audioItems;
            else if (countDifferentPixels (shown, midi) == 0)   ++midiItems;
            else ADD_FAILURE() << item.text << " shows neither device icon";
        }

        EXPECT_GT (audioItems, 0);
        EXPECT_GT (midiItems, 0);
    }

    UIInteraction::setResponder (&responder);
}
