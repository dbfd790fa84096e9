// The edit and its project: re-pointing media after a project id change, items of other
// projects, metadata tags and the video file.
#include "quorvelle_ProjectTestHelpers.h"
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/edit/quorvelle_EditProjectServices.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>

using namespace quorvelle_engine;

namespace
{
    // The tests build projects on disk, write edit files by hand as XML, load them with Edit, and
    // then check both the clips' state and the project's items. Writing the file directly lets a
    // clip refer to any id, even one with no item behind it. Clips come back from getClips() in
    // the order they were written, so a test can match clip index and source.
    class EditProjectServicesTest  : public quorvelle_test::ProjectTest
    {
    protected:
        void SetUp() override
        {
            ProjectTest::SetUp();
            SelectableUpdateTimer::createInstance();
        }

        /** A wave item of the project for a new file of the given length. */
        ProjectItem::Ptr addWave (Project& p, const juce::String& name, int frames = 441)
        {
            // The name serves for both the file and the item, so two waves of one project need
            // different names; with the same name the second would be written to the first one's
            // path.
            auto file = writeWav (p.getProjectFolder().getChildFile (name + ".wav"), frames);
            return p.createNewItem (file, "wave", name, {}, ProjectItem::imported, false);
        }

        /** Writes an edit file with one track whose clips play the given items. */
        static void writeEditWithClips (const juce::File& file, const juce::Array<ProjectItemID>& sources)
        {
            // Clip i plays sources[i], starts at i and lasts 1, so the clips follow one another
            // without overlap. An id may occur more than once, and an empty array gives a track
            // without clips.
            juce::String clips;

            for (int i = 0; i < sources.size(); ++i)
                clips << "<CLIP type=\"wave\" name=\"c" << i << "\" start=\"" << i << "\" length=\"1\" offset=\"0\" source=\""
                      << sources[i].toString() << "\"/>";

            EXPECT_TRUE (file.replaceWithText ("<EDIT><TRACK name=\"A\">" + clips + "</TRACK></EDIT>"));
        }

        // Reads the file itself and not a loaded edit, so it shows what is really on disk. The ids
        // come in file order across the tracks, and a file that cannot be parsed gives an empty
        // list.
        static juce::StringArray clipSources (const juce::File& editFile)
        {
            juce::StringArray sources;

            if (auto xml = juce::parseXML (editFile))
                for (auto* track : xml->getChildWithTagNameIterator ("TRACK"))
                    for (auto* clip : track->getChildWithTagNameIterator ("CLIP"))
                        sources.add (clip->getStringAttribute ("source"));

            return sources;
        }
    };
}

//==============================================================================
TEST_F (EditProjectServicesTest, ANewProjectIdRepointsEveryClipOfEveryEdit)
{
    auto project = createListedProject ("Moving");
    // Kept before the change, because redirectIDsFromProject() needs both ids and getProjectId()
    // gives the new one afterwards.
    const int oldId = project->getProjectId();
    auto a = addWave (*project, "a"), b = addWave (*project, "b");
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);

    const ProjectItemID foreign (oldId + 1, 77);
    auto first = project->createNewEdit(), second = project->createNewEdit();
    // The item b is used in both edits, so the second file shows that re-pointing does not stop
    // after the first edit.
    writeEditWithClips (first->getSourceFile(), { a->getID(), b->getID(), foreign });
    writeEditWithClips (second->getSourceFile(), { b->getID() });
    ASSERT_TRUE (project->save());

    project->createNewProjectId();
    const int newId = project->getProjectId();
    ASSERT_NE (newId, oldId);
    // Works on the edit files: an id keeps its item part and has its project part changed from
    // oldId to newId. The foreign id has a project part other than oldId, so it must come through
    // as it was.
    project->redirectIDsFromProject (oldId, newId);

    EXPECT_EQ (clipSources (first->getSourceFile()),
               juce::StringArray (ProjectItemID (newId, a->getID().getItemID()).toString(),
                                  ProjectItemID (newId, b->getID().getItemID()).toString(),
                                  foreign.toString()));
    EXPECT_EQ (clipSources (second->getSourceFile()),
               juce::StringArray (ProjectItemID (newId, b->getID().getItemID()).toString()));
}

TEST_F (EditProjectServicesTest, ItemsOfOtherProjectsAreCopiedAndTheClipsRepointed)
{
    auto own = createListedProject ("Own");
    auto other = createListedProject ("Other");
    auto shared = addWave (*other, "shared");
    auto single = addWave (*other, "single");
    ASSERT_NE (shared, nullptr);
    ASSERT_NE (single, nullptr);
    // Set so that the copy can be seen to carry the description and the named properties along
    // with the name.
    shared->setDescription ("loop");
    shared->setNamedProperty ("marks", "1 2");

    const ProjectItemID missing (other->getProjectId() + 1000, 5);
    auto editItem = own->createNewEdit();
    // Four clips, but three different foreign ids: shared is used twice, and missing has no item
    // behind it.
    writeEditWithClips (editItem->getSourceFile(), { shared->getID(), missing, single->getID(), shared->getID() });

    juce::StringArray warnings;
    // The callout is replaced before the import, so that its warnings are collected as "title:
    // message" text.
    ProjectItem::getCallouts().showWarning = [&] (const juce::String& title, const juce::String& message)
    {
        warnings.add (title + ": " + message);
    };

    Edit edit (editItem->getID(), 0, nullptr, 1, editItem->getSourceFile());
    // Counted after the edit has been loaded, so the difference below comes from the import alone.
    const int itemsBefore = own->getNumProjectItems();
    // The result counts the different foreign ids found, not the items made: shared, missing and
    // single give 3, while only shared and single become items, so the project grows by 2.
    EXPECT_EQ (edit.importItemsFromOtherProjects (true), 3);
    EXPECT_EQ (own->getNumProjectItems(), itemsBefore + 2);

    // The new items refer to the other project's files, which stay where they are. That is why
    // they can be found here by the original source file.
    auto sharedCopy = own->getProjectItemForFile (shared->getSourceFile());
    auto singleCopy = own->getProjectItemForFile (single->getSourceFile());
    ASSERT_NE (sharedCopy, nullptr);
    ASSERT_NE (singleCopy, nullptr);
    EXPECT_EQ (sharedCopy->getName(), "shared");
    EXPECT_EQ (sharedCopy->getDescription(), "loop");
    EXPECT_EQ (sharedCopy->getNamedProperty ("marks"), "1 2");

    const auto clips = edit.getTracksOfType<AudioTrack>().getFirst()->getClips();
    ASSERT_EQ (clips.size(), 4);
    // Clips 0 and 3 end up with the same copy, while clip 1 keeps the id that led to nothing.
    EXPECT_EQ (ProjectItemID::fromProperty (clips[0]->state, ModelIds::source), sharedCopy->getID());
    EXPECT_EQ (ProjectItemID::fromProperty (clips[1]->state, ModelIds::source), missing);
    EXPECT_EQ (ProjectItemID::fromProperty (clips[2]->state, ModelIds::source), singleCopy->getID());
    EXPECT_EQ (ProjectItemID::fromProperty (clips[3]->state, ModelIds::source), sharedCopy->getID());

    ASSERT_EQ (warnings.size(), 1);
    EXPECT_EQ (warnings[0], "Warning: This edit referenced some external clips that didn't exist, so couldn't be imported");

    // Nothing foreign is left but the missing item; without re-pointing the copies are
    // made all the same.
    warnings.clear();
    // The missing id still counts as foreign, hence 1, and it brings a warning on this run too.
    EXPECT_EQ (edit.importItemsFromOtherProjects (false), 1);
    EXPECT_EQ (warnings.size(), 1);
}

// The counterpart to the import above: an id of the edit's own project is not foreign, so nothing
// is counted, made or warned about.
TEST_F (EditProjectServicesTest, AnEditWithOnlyItsOwnItemsImportsNothing)
{
    auto own = createListedProject ("Alone");
    auto wave = addWave (*own, "mine");
    auto editItem = own->createNewEdit();
    writeEditWithClips (editItem->getSourceFile(), { wave->getID() });

    int warnings = 0;
    ProjectItem::getCallouts().showWarning = [&] (const juce::String&, const juce::String&) { ++warnings; };

    Edit edit (editItem->getID(), 0, nullptr, 1, editItem->getSourceFile());
    const int itemsBefore = own->getNumProjectItems();
    EXPECT_EQ (edit.importItemsFromOtherProjects (true), 0);
    EXPECT_EQ (own->getNumProjectItems(), itemsBefore);
    EXPECT_EQ (warnings, 0);
}

TEST_F (EditProjectServicesTest, RepointedClipsOfOtherProjectsKeepTheirOffsets)
{
    auto own = createListedProject ("Own");
    auto other = createListedProject ("Other");
    // At 44100 Hz these frames would last 1 s, so an offset of 0.25 lies inside the wave; the
    // default 441 frames would last just 10 ms.
    auto shared = addWave (*other, "shared", 44100);
    auto editItem = own->createNewEdit();
    writeEditWithClips (editItem->getSourceFile(), { shared->getID() });

    Edit edit (editItem->getID(), 0, nullptr, 1, editItem->getSourceFile());
    auto* clip = edit.getTracksOfType<AudioTrack>().getFirst()->getClips().getFirst();
    ASSERT_NE (clip, nullptr);
    clip->state.setProperty (ModelIds::offset, 0.25, nullptr);

    // The clip is re-pointed in place: the pointer fetched before the import is used again after
    // it, and the offset must survive the change of source.
    EXPECT_EQ (edit.importItemsFromOtherProjects (true), 1);
    EXPECT_EQ (ProjectItemID::fromProperty (clip->state, ModelIds::source).getProjectID(), own->getProjectId());
    EXPECT_DOUBLE_EQ (clip->getOffset(), 0.25);
}

TEST_F (EditProjectServicesTest, FilesFromOutsideTheProjectAreCopiedInAsNewItems)
{
    auto own = createListedProject ("Own");
    auto other = createListedProject ("Other");
    auto inside = addWave (*own, "inside");
    const auto outsideFile = writeWav (temp.folder.getChildFile ("Elsewhere").getChildFile ("outside.wav"), 441);
    // This item belongs to the project although its file lies in another folder. The place of the
    // file decides whether it is copied in, not the owner of the item.
    auto outside = own->createNewItem (outsideFile, "wave", "outside", "kept", ProjectItem::recorded, false);
    // Twice as many frames as the outside file, so the byte comparison below would notice if the
    // two copies were mixed up.
    auto foreign = addWave (*other, "foreign", 882);
    auto gone = addWave (*other, "gone");
    ASSERT_TRUE (outside != nullptr && foreign != nullptr && gone != nullptr);
    // The item stays while its file goes, so the clip's source can still be looked up but there is
    // nothing to copy.
    ASSERT_TRUE (gone->getSourceFile().deleteFile());

    auto editItem = own->createNewEdit();
    // By clip index: 0 needs no copy, 1 and 4 share one outside file, 2 has its file in the other
    // project, and 3 has no file left.
    writeEditWithClips (editItem->getSourceFile(), { inside->getID(), outside->getID(), foreign->getID(),
                                                     gone->getID(), outside->getID() });

    juce::StringArray warnings;
    ProjectItem::getCallouts().showWarning = [&] (const juce::String& t, const juce::String& m) { warnings.add (t + ": " + m); };

    // Without re-pointing, the copies are made and the clips keep their items.
    {
        // The count of 2 stands for the outside file, used by two clips, and the foreign one. This
        // edit is released at the end of the block without being saved by the test, so the next
        // one is loaded with the original sources.
        Edit edit (editItem->getID(), 0, nullptr, 1, editItem->getSourceFile());
        const int before = own->getNumProjectItems();
        EXPECT_EQ (edit.copyInExternalFiles (false), 2);
        EXPECT_EQ (own->getNumProjectItems(), before + 2);
        const auto clips = edit.getTracksOfType<AudioTrack>().getFirst()->getClips();
        EXPECT_EQ (ProjectItemID::fromProperty (clips[1]->state, ModelIds::source), outside->getID());
    }

    Edit edit (editItem->getID(), 0, nullptr, 1, editItem->getSourceFile());
    auto clips = edit.getTracksOfType<AudioTrack>().getFirst()->getClips();
    clips[2]->state.setProperty (ModelIds::offset, 0.005, nullptr);
    // It is 2 once more, although the first pass left copies in the project: the clips loaded from
    // the file still name the original items, and those still have their files outside.
    EXPECT_EQ (edit.copyInExternalFiles (true), 2);
    EXPECT_TRUE (warnings.isEmpty()) << warnings.joinIntoString ("\n");

    const auto imported = own->getDirectoryForMedia (ProjectItem::imported);
    // Follows a clip's present source to its item in the own project. Called after the copying, it
    // therefore gives the new item and not the one written in the edit file.
    auto sourceItem = [&] (int clip) { return own->getProjectItemForID (ProjectItemID::fromProperty (clips[clip]->state, ModelIds::source)); };

    EXPECT_EQ (ProjectItemID::fromProperty (clips[0]->state, ModelIds::source), inside->getID());
    for (int i : { 1, 2, 4 })
    {
        auto item = sourceItem (i);
        ASSERT_NE (item, nullptr) << i;
        EXPECT_TRUE (item->getSourceFile().isAChildOf (imported)) << item->getSourceFile().getFullPathName();
        EXPECT_TRUE (readBytes (item->getSourceFile()) == readBytes (i == 2 ? foreign->getSourceFile() : outsideFile)) << i;
    }

    // The new item takes over the name and the description, so the clip's source still looks the
    // same to the user.
    EXPECT_EQ (sourceItem (1)->getName(), "outside");
    EXPECT_EQ (sourceItem (1)->getDescription(), "kept");
    // Two clips with one source share one new item, and so one copied file.
    EXPECT_EQ (sourceItem (1), sourceItem (4));
    EXPECT_DOUBLE_EQ (clips[2]->getOffset(), 0.005);
    // With no file to copy, the clip keeps its id. The empty warnings above show that this case
    // passes without a message.
    EXPECT_EQ (ProjectItemID::fromProperty (clips[3]->state, ModelIds::source), gone->getID());
    EXPECT_TRUE (imported.findChildFiles (juce::File::findFiles, false, "*.part").isEmpty());

    // Everything the edit uses is inside its project now.
    EXPECT_EQ (edit.copyInExternalFiles (true), 0);
}

TEST_F (EditProjectServicesTest, AFileThatCannotBeCopiedInLeavesTheClipAndNoPartialCopy)
{
    auto own = createListedProject ("Own");
    const auto outsideFile = writeWav (temp.folder.getChildFile ("Elsewhere").getChildFile ("outside.wav"), 441);
    auto outside = own->createNewItem (outsideFile, "wave", "outside", {}, ProjectItem::recorded, false);
    auto editItem = own->createNewEdit();
    writeEditWithClips (editItem->getSourceFile(), { outside->getID() });

    // The folder of imported media cannot be made: a file is in its place.
    const auto imported = own->getDirectoryForMedia (ProjectItem::imported);
    // The folder may exist already, and its name has to be free before a plain file can take it.
    imported.deleteRecursively();
    ASSERT_TRUE (imported.replaceWithText ("in the way"));

    juce::StringArray warnings;
    ProjectItem::getCallouts().showWarning = [&] (const juce::String& t, const juce::String& m) { warnings.add (t + ": " + m); };

    Edit edit (editItem->getID(), 0, nullptr, 1, editItem->getSourceFile());
    // The count is 1 although nothing could be copied, so it must not be read as a number of
    // successes. The warning is what tells of the failure, and the clip keeps the item it had.
    EXPECT_EQ (edit.copyInExternalFiles (true), 1);
    EXPECT_EQ (ProjectItemID::fromProperty (edit.getTracksOfType<AudioTrack>().getFirst()->getClips()[0]->state, ModelIds::source),
               outside->getID());
    ASSERT_EQ (warnings.size(), 1);
    // The file in the way keeps its text: the failed copy neither deletes nor overwrites it.
    EXPECT_EQ (imported.loadFileAsString(), "in the way");
}

//==============================================================================
TEST_F (EditProjectServicesTest, MetadataReadsDefaultsAndIsStoredAsText)
{
    auto edit = Edit::createNewEdit();
    // A new edit already answers with defaults: the current year as the date, 1 as the track
    // number, and no artist or title.
    const auto fresh = getEditMetadata (*edit);
    EXPECT_EQ (fresh.artist, "");
    EXPECT_EQ (fresh.title, "");
    EXPECT_EQ (fresh.date, juce::String (juce::Time::getCurrentTime().getYear()));
    EXPECT_EQ (fresh.trackNumber, "1");

    EditMetadata m;
    m.artist = "A"; m.title = "T"; m.album = "L"; m.date = "1999"; m.genre = "G"; m.comment = "C"; m.trackNumber = "7";
    setEditMetadata (*edit, m);

    const auto back = getEditMetadata (*edit);
    EXPECT_EQ (back.artist, "A");
    EXPECT_EQ (back.title, "T");
    EXPECT_EQ (back.album, "L");
    EXPECT_EQ (back.date, "1999");
    EXPECT_EQ (back.genre, "G");
    EXPECT_EQ (back.comment, "C");
    EXPECT_EQ (back.trackNumber, "7");

    auto tags = edit->state.getChildWithName (ModelIds::ID3VORBISMETADATA);
    // Both values look like numbers but must be held as strings, so that they come back exactly as
    // entered; a track number such as 03 would lose its zero as a number.
    EXPECT_TRUE (tags.getProperty (ModelIds::trackNumber).isString());
    EXPECT_TRUE (tags.getProperty (ModelIds::date).isString());

    // The digits initialisation stored as a number become text too.
    auto other = Edit::createNewEdit();
    auto same = getEditMetadata (*other);
    // Writing back what was just read, without changing a value, is enough to turn the stored
    // number into text.
    setEditMetadata (*other, same);
    EXPECT_TRUE (other->state.getChildWithName (ModelIds::ID3VORBISMETADATA).getProperty (ModelIds::trackNumber).isString());

    // Without the element nothing is stored and the defaults are read.
    edit->state.removeChild (tags, nullptr);
    setEditMetadata (*edit, m);
    EXPECT_FALSE (edit->state.getChildWithName (ModelIds::ID3VORBISMETADATA).isValid());
    EXPECT_EQ (getEditMetadata (*edit).trackNumber, "1");
}

TEST_F (EditProjectServicesTest, TheVideoFileIsAProjectItemThatIsReused)
{
    auto project = createListedProject ("Film");
    auto editItem = project->createNewEdit();
    ASSERT_TRUE (editItem->getSourceFile().replaceWithText ("<EDIT/>"));
    const auto video = project->getProjectFolder().getChildFile ("clip.mov");
    ASSERT_TRUE (video.replaceWithText ("video"));

    Edit edit (editItem->getID(), 0, nullptr, 1, editItem->getSourceFile());
    // An edit without a video answers with a default File, which callers can test for.
    EXPECT_EQ (getEditVideoFile (edit), juce::File());

    const int itemsBefore = project->getNumProjectItems();
    // The item made for the video is named after the file, "clip", and not after the text passed
    // here.
    setEditVideoFile (edit, video, "the film");
    EXPECT_EQ (getEditVideoFile (edit), video);
    EXPECT_EQ (project->getNumProjectItems(), itemsBefore + 1);

    auto item = project->getProjectItemForFile (video);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (item->getType(), "video");
    EXPECT_EQ (item->getName(), "clip");
    EXPECT_EQ (item->getCategory(), (int) ProjectItem::video);

    // The same file again changes nothing; one whose name differs only in letter case is
    // another file, and becomes the video; another edit reuses the first item.
    setEditVideoFile (edit, video, {});
    EXPECT_EQ (project->getNumProjectItems(), itemsBefore + 1);
    EXPECT_EQ (getEditVideoFile (edit), video);

    const auto otherCase = video.getSiblingFile ("Clip.mov");
    ASSERT_TRUE (otherCase.replaceWithText ("another video"));
    setEditVideoFile (edit, otherCase, {});
    // Compared as path text, because juce::File equality ignores letter case on platforms where
    // file names do.
    EXPECT_EQ (getEditVideoFile (edit).getFullPathName(), otherCase.getFullPathName());
    EXPECT_EQ (project->getNumProjectItems(), itemsBefore + 2);
    // Going back finds the item made for clip.mov at the start, so no third one is added; the
    // count is checked after the second edit below.
    setEditVideoFile (edit, video, {});
    EXPECT_EQ (getEditVideoFile (edit).getFullPathName(), video.getFullPathName());

    // Two Edit objects for the same id and source file are alive at once here, this one in the
    // role roleNotLiveEdit. It finds the item through the project they share.
    Edit second (editItem->getID(), Edit::roleNotLiveEdit, nullptr, 1, editItem->getSourceFile());
    setEditVideoFile (second, video, {});
    EXPECT_EQ (project->getNumProjectItems(), itemsBefore + 2);
    EXPECT_EQ (getEditVideoFile (second), video);
}

TEST_F (EditProjectServicesTest, AnOldVideoPathInTheViewStateBecomesAVideoItem)
{
    auto project = createListedProject ("OldFilm");
    auto editItem = project->createNewEdit();
    const auto video = project->getProjectFolder().getChildFile ("old.avi");
    ASSERT_TRUE (video.replaceWithText ("video"));
    // The old form keeps the full path in the view state instead of referring to a project item.
    ASSERT_TRUE (editItem->getSourceFile().replaceWithText ("<EDIT><VIEWSTATE videoFile=\"" + video.getFullPathName() + "\"/></EDIT>"));

    Edit edit (editItem->getID(), 0, nullptr, 1, editItem->getSourceFile());
    EXPECT_EQ (getEditVideoFile (edit), video);
    // The old attribute stays in the state after the video has become an item.
    EXPECT_EQ (edit.state.getChildWithName (ModelIds::VIEWSTATE).getProperty (ModelIdsExtra::videoFile).toString(),
               video.getFullPathName());

    // A path to nothing is left alone.
    auto second = project->createNewEdit();
    ASSERT_TRUE (second->getSourceFile().replaceWithText ("<EDIT><VIEWSTATE videoFile=\"/no/such/file.avi\"/></EDIT>"));
    Edit without (second->getID(), 0, nullptr, 1, second->getSourceFile());
    // The result is the same default File as for an edit that never had a video.
    EXPECT_EQ (getEditVideoFile (without), juce::File());
}
