// The sampler panel against a real sampler in an edit of a project: importing audio files
// (good, damaged, too large, missing, a folder, a full sampler), pasting copied clips, the
// editor's list and buttons with undo, files dragged onto the list, and a render in which
// MIDI notes sound the imported sample.

#include "quorvelle_SamplerPanelTestSupport.h"
#include "../../edit/trackitems/quorvelle_AudioStripTestSupport.h"

#include <import/Import.h>
#include <ui/propertypanels/PropertyPanelRegistrations.h>
#include <ui/propertypanels/plugins/SamplerFilterPanel.h>
#include <tests/engine/plugins/quorvelle_ExternalPluginTestHelpers.h>
#include "../../../import/quorvelle_CopyQuestionAnswers.h"

#include <quorvelle_engine/model/clips/quorvelle_MidiClip.h>
#include <quorvelle_engine/midi/quorvelle_MidiList.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilterList.h>
#include <quorvelle_engine/plugins/internal/effects/quorvelle_SamplerFilter.h>
#include <quorvelle_engine/utilities/quorvelle_FileDragList.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <sys/types.h>
#include <unistd.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    // Adds nothing to the shared sampler fixture; it only gives these tests a suite name of their
    // own.
    class SamplerPanelTest  : public SamplerTrackTest {};
}

TEST_F (SamplerPanelTest, AnImportedFileBecomesASoundCoveringTheWholeFile)
{
    const auto wave = writeSine (folder.getChildFile ("tone.wav"), { 0.5f }, 1.0);
    ASSERT_TRUE (importFileIntoSampler (*sampler, wave, &feedback));
    ASSERT_EQ (sampler->getNumSounds(), 1);

    // With no range given, an import centres the sound on key 72 and lets it reach two octaves
    // each way: 72 - 24 = 48 and 72 + 24 = 96.
    EXPECT_EQ (sampler->getMinKey (0), 48);
    EXPECT_EQ (sampler->getMaxKey (0), 96);
    EXPECT_EQ (sampler->getKeyNote (0), 72);
    EXPECT_DOUBLE_EQ (sampler->getSoundStartTime (0), 0.0);
    EXPECT_FLOAT_EQ (sampler->getSoundGainDb (0), 0.0f);
    EXPECT_TRUE (responder.boxes.empty());
}

TEST_F (SamplerPanelTest, BadFilesAreRefusedAndTheSamplerKeepsItsSounds)
{
    // One good sound goes in first, so the end of the test can show that the refused files neither
    // removed nor replaced it.
    ASSERT_TRUE (importFileIntoSampler (*sampler, writeSine (folder.getChildFile ("kept.wav"), { 0.5f }, 0.5), &feedback));
    const auto before = sampler->getSoundName (0);

    // Missing, a folder: refused without a word.
    EXPECT_FALSE (importFileIntoSampler (*sampler, folder.getChildFile ("nothing.wav"), &feedback));
    EXPECT_FALSE (importFileIntoSampler (*sampler, folder, &feedback));
    EXPECT_TRUE (responder.boxes.empty());

    // Damaged: a WAV header followed by rubbish.
    const auto damaged = folder.getChildFile ("damaged.wav");
    damaged.replaceWithText ("RIFF\x10\x00\x00\x00WAVEfmt garbage that is not audio at all");
    EXPECT_FALSE (importFileIntoSampler (*sampler, damaged, &feedback));
    // The boxes pile up over the whole test. A count of 1 here means the missing file and the
    // folder added none, and the 2 further down is the oversized file's box.
    ASSERT_EQ (responder.boxes.size(), 1u);
    EXPECT_EQ (responder.boxes.back().title, "Sampler");
    EXPECT_EQ (responder.boxes.back().message, "Couldn't import this audio file");

    // 2 GB: a real header over a sparse file of that size; refused before it is read.
    const auto huge = folder.getChildFile ("huge.wav");
    writeSine (huge, { 0.5f }, 0.1);
    // truncate also lengthens a file: it keeps the header and samples already written and fills
    // the rest with zeros, so the file has to exist first. The size lands 1024 bytes over the
    // limit. The cast makes the sum an off_t sum.
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) maxSamplerFileBytes + 1024), 0);
    EXPECT_FALSE (importFileIntoSampler (*sampler, huge, &feedback));
    ASSERT_EQ (responder.boxes.size(), 2u);
    EXPECT_TRUE (responder.boxes.back().message.contains ("too large")) << responder.boxes.back().message;
    EXPECT_TRUE (responder.boxes.back().message.contains ("huge.wav"));
    huge.deleteFile();

    ASSERT_EQ (sampler->getNumSounds(), 1);
    EXPECT_EQ (sampler->getSoundName (0), before);
}

TEST_F (SamplerPanelTest, AFullSamplerRefusesWithABubble)
{
    // addSound returns an error text, empty on success. Filling exactly to the maximum without an
    // error proves that the next sound is the first one too many.
    for (int i = 0; i < SamplerFilter::maxNumSounds; ++i)
        ASSERT_TRUE (sampler->addSound ({}, "s" + juce::String (i), 0.0, 0.0, 0.0f).isEmpty());

    // A file from outside the project: the refusal comes before the copy question, so the
    // project gains no item and its folder no copy.
    UserSettings::getInstance().setString (Import::importModeSetting, "0");
    // The waiting answer would let a copy go ahead if the question came up, so a check made in the
    // wrong order would show in the item count and the media folder instead of stalling on an
    // unanswered dialog.
    responder.dialogAnswers.push_back (answerCopy (1));   // "Make Copy", were it asked
    const auto outside = writeSine (temp.folder.getChildFile ("one.wav"), { 0.5f }, 0.2);
    const int itemsBefore = project->getNumProjectItems();

    EXPECT_FALSE (importFileIntoSampler (*sampler, outside, &feedback));
    EXPECT_EQ (sampler->getNumSounds(), SamplerFilter::maxNumSounds);
    EXPECT_TRUE (responder.dialogsRun.empty()) << "the copy question was asked";
    EXPECT_EQ (project->getNumProjectItems(), itemsBefore);
    EXPECT_TRUE (project->getDirectoryForMedia (ProjectItem::imported).findChildFiles (juce::File::findFiles, true).isEmpty())
        << "the file was copied into the project";
    // A full sampler is reported by a bubble only, unlike a damaged or oversized file, which
    // brings up a message box.
    EXPECT_TRUE (responder.boxes.empty());
    // The bubble may appear only after messages have been handled, so the test keeps pumping them.
    // It searches all the bubbles, because others may have been shown as well.
    EXPECT_TRUE (quorvelle_test::pumpUntil ([&]
    {
        for (const auto& b : responder.bubbles)
            if (b.text == "Can't load any more samples")
                return true;

        return false;
    }));
}

TEST_F (SamplerPanelTest, PastedClipsBecomeSounds)
{
    // The array owns the top elements and each element owns its children, so the plain pointers
    // below stay valid as long as the array does.
    juce::OwnedArray<juce::XmlElement> entries;
    auto* set = entries.add (new juce::XmlElement ("CLIPSET"));
    auto* clip = set->createNewChildElement ("CLIP");
    clip->setAttribute ("source", ProjectItemID (7, 9).toString());
    clip->setAttribute ("name", "Loop");
    clip->setAttribute ("offset", 2.0);
    clip->setAttribute ("length", 3.0);
    // The gain sits on a CLIP nested in the clip, while name, offset and length sit on the clip
    // itself. The -6 dB expected below shows that the paste looks one level deeper.
    clip->createNewChildElement ("CLIP")->setAttribute ("gain", -6.0);
    // XML tag names are case-sensitive, so this lower-case "clip" is a different kind of entry
    // from the "CLIP" above. It has no gain, and its sound gets 0 dB.
    auto* item = set->createNewChildElement ("clip");     // a project item: no clip state
    item->setAttribute ("name", "Item");

    ASSERT_TRUE (SamplerFilterSelectableClass::pasteClipSets (*sampler, entries));
    ASSERT_EQ (sampler->getNumSounds(), 2);
    EXPECT_EQ (sampler->getSoundName (0), "Loop");
    EXPECT_FLOAT_EQ (sampler->getSoundGainDb (0), -6.0f);
    // The clip's offset of 2.0 becomes the sound's start within its source, while the key range
    // and root are the same defaults as for an imported file.
    EXPECT_DOUBLE_EQ (sampler->getSoundStartTime (0), 2.0);
    EXPECT_EQ (sampler->getMinKey (0), 48);
    EXPECT_EQ (sampler->getKeyNote (0), 72);
    EXPECT_FLOAT_EQ (sampler->getSoundGainDb (1), 0.0f);

    // Plug-ins only: not handled here.
    juce::OwnedArray<juce::XmlElement> plugins;
    plugins.add (new juce::XmlElement ("FILTER"));
    EXPECT_FALSE (SamplerFilterSelectableClass::pasteClipSets (*sampler, plugins));
}

TEST_F (SamplerPanelTest, PanelRowsAndTheEditorsButtonsWithUndo)
{
    quorvelle_engine::SelectableList s;
    s.add (sampler);
    auto* panel = dynamic_cast<SamplerFilterSelectableClass*> (SelectableClass::findClassFor (sampler));
    // The lookup goes through the registered panel classes, so a non-null cast also proves that
    // the sampler's own class is the one registered for it.
    ASSERT_NE (panel, nullptr);
    // The property set holds the row components. The editor used below is a plain pointer into it,
    // so the set must stay alive to the end of the test.
    auto rows = panel->createPropertySet (s);

    juce::StringArray cells;

    for (auto* r : rows.rows)
        cells.add (r->propertyID.text + "@" + juce::String (r->gridX) + "," + juce::String (r->gridY) + "," + juce::String (r->gridWidth));

    // The editor fills all 32 columns from row 0. Below it on row 7 the others join without a gap:
    // Preset takes 10 to 17, Enabled 18 to 24 and Delete 25 to 31. The text is compared whole, so
    // the order of the rows counts too.
    EXPECT_EQ (cells.joinIntoString (" "), "Quorvelle Sampler@0,0,32 Delete@25,7,7 Enabled@18,7,7 Preset@10,7,8");
    EXPECT_TRUE (rows.pageNames.isEmpty());

    auto* editor = dynamic_cast<SamplerComponent*> (rows.rows[0].get());
    ASSERT_NE (editor, nullptr);
    // No parent lays the editor out here, so it gets its size by hand.
    editor->setBounds (0, 0, 900, 200);

    // Empty: the help text, no row to remove or rename.
    EXPECT_TRUE (editor->getInfoText().startsWith ("To add samples to this sampler"));
    EXPECT_FALSE (editor->getRemoveButton().isEnabled());
    EXPECT_FALSE (editor->getIgnoreReleaseButton().isVisible());

    // Add through the file chooser: the file becomes the first sound and is selected.
    const auto wave = writeSine (folder.getChildFile ("added.wav"), { 0.5f }, 0.5);
    // The chooser's answer has to be queued before the click that opens it.
    responder.fileAnswers.push_back ({ wave });
    editor->getAddButton().triggerClick();
    // triggerClick only posts the click, so messages must run before it takes effect. The wait's
    // own result is not used; the assertion after it reports a click that did nothing.
    quorvelle_test::pumpUntil ([&] { return sampler->getNumSounds() == 1; });
    ASSERT_EQ (sampler->getNumSounds(), 1);
    // Brings the list, the buttons and the text up to date at once, so the checks below do not
    // depend on when the editor would do so itself.
    editor->refresh();
    EXPECT_EQ (editor->getList().getSelectedRow(), 0);
    EXPECT_TRUE (editor->getRemoveButton().isEnabled());
    EXPECT_TRUE (editor->getInfoText().contains ("added.wav"));
    // The key names come from getKeyName and not from fixed text, because they change with the
    // middle C octave setting.
    EXPECT_TRUE (editor->getInfoText().contains ("Key range:  " + SamplerComponent::getKeyName (48) + " to " + SamplerComponent::getKeyName (96)));
    EXPECT_EQ (responder.fileRequests.back().title, "Load audio files into the sampler");
    EXPECT_NE (responder.fileRequests.back().preview, nullptr);     // the chooser plays what it points at

    // Ignore release flips the sound's key-up behaviour, undoably.
    newTransaction();
    editor->getIgnoreReleaseButton().triggerClick();
    quorvelle_test::pumpUntil ([&] { return sampler->isSoundOpenEnded (0); });
    EXPECT_TRUE (sampler->isSoundOpenEnded (0));
    edit->getUndoManager().undo();
    EXPECT_FALSE (sampler->isSoundOpenEnded (0));

    // Remove takes it out again.
    editor->getRemoveButton().triggerClick();
    quorvelle_test::pumpUntil ([&] { return sampler->getNumSounds() == 0; });
    EXPECT_EQ (sampler->getNumSounds(), 0);

    // Two samplers: the standard rows only.
    juce::ValueTree v (ModelIds::FILTER);
    v.setProperty (ModelIds::type, "sampler", nullptr);
    auto other = audioTracks()[0]->getFilterList()->insertFilter (v, -1);
    quorvelle_engine::SelectableList two;
    two.add (sampler);
    two.add (other.get());
    const auto both = panel->createPropertySet (two);
    // This is the row that holds the whole sampler editor when one sampler is selected.
    EXPECT_EQ (both.findProperty ("Quorvelle Sampler"), nullptr);
}

TEST_F (SamplerPanelTest, AudioFilesDraggedOntoTheListBecomeSoundsAndTheOthersAreSkipped)
{
    quorvelle_engine::SelectableList s;
    s.add (sampler);
    auto* panel = dynamic_cast<SamplerFilterSelectableClass*> (SelectableClass::findClassFor (sampler));
    ASSERT_NE (panel, nullptr);
    auto rows = panel->createPropertySet (s);
    auto* editor = dynamic_cast<SamplerComponent*> (rows.rows[0].get());
    ASSERT_NE (editor, nullptr);
    editor->setBounds (0, 0, 900, 200);
    auto& list = editor->getSampleList();
    // The glow is checked by painting the list into an image of its own size, which needs an area
    // that is not empty.
    ASSERT_FALSE (list.getBounds().isEmpty());

    const auto text = folder.getChildFile ("notes.txt");
    ASSERT_TRUE (text.replaceWithText ("not a sound"));
    FileDragList::Ptr drag (new FileDragList());
    // Two good files stand first and last, with four unusable entries between them: an empty path,
    // a text file, a missing file and a relative path. An import that stopped at the first bad
    // entry would never reach second.wav.
    drag->files = { writeSine (folder.getChildFile ("first.wav"), { 0.5f }, 0.3).getFullPathName(), "",
                    text.getFullPathName(), folder.getChildFile ("missing.wav").getFullPathName(), "relative.wav",
                    writeSine (folder.getChildFile ("second.wav"), { 0.5f }, 0.2).getFullPathName() };

    const juce::DragAndDropTarget::SourceDetails files (juce::var (drag.get()), nullptr, { 40, 40 });
    const juce::DragAndDropTarget::SourceDetails other (juce::var ("a plug-in"), nullptr, { 40, 40 });
    EXPECT_TRUE (list.isInterestedInDragSource (files));
    EXPECT_FALSE (list.isInterestedInDragSource (other));

    // A drag over the list makes it glow in its middle; leaving takes the glow away.
    const auto paintList = [&]
    {
        juce::Image im (juce::Image::RGB, list.getWidth(), list.getHeight(), true);
        juce::Graphics g (im);
        list.paintEntireComponent (g, false);
        return im.getPixelAt (list.getWidth() / 2, list.getHeight() / 2);
    };

    const auto before = paintList();
    list.itemDragEnter (files);
    EXPECT_TRUE (list.isDragOver());
    EXPECT_NE (paintList(), before);
    list.itemDragExit (files);
    EXPECT_FALSE (list.isDragOver());
    EXPECT_EQ (paintList(), before);

    // The two audio files become sounds, in the drag's order; the rest are passed over.
    list.itemDragEnter (files);
    list.itemDropped (files);
    EXPECT_FALSE (list.isDragOver());
    ASSERT_EQ (sampler->getNumSounds(), 2);
    EXPECT_TRUE (sampler->getSoundName (0).contains ("first")) << sampler->getSoundName (0);
    EXPECT_TRUE (sampler->getSoundName (1).contains ("second")) << sampler->getSoundName (1);
    // The test never calls refresh here, so the drop itself has to have updated the editor's rows.
    EXPECT_EQ (editor->getNumRows(), 2);
}

TEST_F (SamplerPanelTest, KeyNamesFollowTheMiddleCOctave)
{
    // The valid keys are 0 to 127; the numbers just outside either end give an empty name.
    EXPECT_EQ (SamplerComponent::getKeyName (-1), "");
    EXPECT_EQ (SamplerComponent::getKeyName (128), "");
    const int octave = getMiddleCOctave();
    EXPECT_EQ (SamplerComponent::getKeyName (60), "C" + juce::String (octave));
    // 73 is 60 + 13, an octave and a semitone above middle C. With an octave of 4, key 60 is C4
    // and key 73 is C#5.
    EXPECT_EQ (SamplerComponent::getKeyName (73), "C#" + juce::String (octave + 1));
}

TEST_F (SamplerPanelTest, MidiNotesOnTheTrackSoundTheImportedSample)
{
    ASSERT_TRUE (importFileIntoSampler (*sampler, writeSine (folder.getChildFile ("voice.wav"), { 0.5f }, 2.0), &feedback));
    // Done before the render, so that the sound just imported is ready to be played.
    sampler->rebuildSounds();

    // One note at the root key from 0.5 s for 0.5 s (at 120 bpm a beat lasts 0.5 s).
    auto* track = audioTracks()[0];
    auto c = newClipState ("midi", {}, 0.0, 2.0);
    // The ID goes into the state before the track receives it, because the track has its clip for
    // that state as soon as the state is appended.
    c.setProperty (ModelIds::id, edit->createNewItemID().toString(), nullptr);
    track->state.appendChild (c, nullptr);
    auto* clip = dynamic_cast<MidiClip*> (track->getClips().getLast());
    ASSERT_NE (clip, nullptr);
    // The note runs from beat 1 to beat 2, so from 0.5 s to 1.0 s. Key 72 is the root an import
    // assigns, so the sample is not transposed. At 2 s the sample outlasts the note, so the
    // silence after 1.0 s comes from the note's end and not from the sample running out.
    clip->getSequence().addNote (72, 1.0, 1.0, 127, 0, nullptr);

    const auto out = quorvelle_test::renderEdit (*edit, temp.folder.getChildFile ("sampler.wav"), 1.5);
    ASSERT_GT (out.getNumSamples(), 44100);

    // The root mean square of the first channel between two times in seconds, at 44100 samples a
    // second: 0.05 to 0.45 covers roughly samples 2205 to 19845. The range must not be empty,
    // since the sum is divided by its length.
    auto rmsOf = [&] (double from, double to)
    {
        double sum = 0.0;
        const int a = (int) (from * 44100.0), b = (int) (to * 44100.0);

        for (int i = a; i < b; ++i)
            sum += (double) out.getSample (0, i) * out.getSample (0, i);

        return std::sqrt (sum / (b - a));
    };

    // The three windows keep clear of the note's edges: they stop 0.05 s before its start and its
    // end, and begin again 0.1 s after each, which leaves time for the sound to rise and die away.
    EXPECT_LT (rmsOf (0.05, 0.45), 1.0e-4);      // silent before the note
    EXPECT_GT (rmsOf (0.6, 0.95), 0.05);         // the sine while it is held
    EXPECT_LT (rmsOf (1.1, 1.45), 1.0e-3);       // and silent again after it
}
