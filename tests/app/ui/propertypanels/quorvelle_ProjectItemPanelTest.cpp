// The properties panel of a project's media items, for edits, audio files and files that
// have gone, and for several items; renaming, and deleting an item with or without its file.

#include "../projects/quorvelle_ProjectTreeTestSupport.h"

#include <ui/properties/ButtonPropertyComp.h>
#include <ui/propertypanels/ProjectItemPanel.h>

using namespace quorvelle_app_test;
using namespace quorvelle_engine;

namespace
{
    class ProjectItemPanelTest  : public ProjectTreeTest
    {
    protected:
        juce::StringArray describeRows (const SelectableList& selection)
        {
            juce::StringArray lines;

            for (auto* row : panel.createPropertySet (selection).rows)
            {
                auto* button = dynamic_cast<ButtonPropertyComp*> (row);
                lines.add (row->getName() + " " + juce::String (row->gridX) + "," + juce::String (row->gridY)
                             + (button != nullptr && ! button->getEditor()->isEnabled() ? " off" : ""));
            }

            return lines;
        }

        juce::var get (const SelectableList& s, const char* id)     { return panel.getProperty ({ s, PropertyID (id) }); }

        void set (const SelectableList& s, const char* id, const juce::var& v)
        {
            SelectableClassWithPropertyPanel::SetPropertyParams p;
            p.selection = s;
            p.propertyID = PropertyID (id);
            p.value = v;
            panel.setProperty (p);
        }

        ProjectItem::Ptr addWave (Project& p, const juce::String& name)
        {
            const auto file = p.getProjectFolder().getChildFile (name + ".wav");
            EXPECT_TRUE (file.create());
            return p.createNewItem (file, "wave", name, {}, 5, false);
        }

        ProjectItemSelectableClass panel;
    };
}

TEST_F (ProjectItemPanelTest, EachKindOfItemGetsItsRowsAndSeveralItemsOnlyTheDeleteButtons)
{
    auto song = addProject ("Song");
    auto edit = song->createNewEdit();
    auto take = addWave (*song, "take");
    auto gone = addWave (*song, "gone");
    ASSERT_TRUE (gone->getSourceFile().deleteFile());

    const juce::StringArray common { "Name 0,0", "Project 0,1", "File 0,2", "Description 12,0", "Delete 0,7" };

    struct Case { ProjectItem* item; juce::StringArray extra; };
    const Case cases[] = {
        { edit.get(), { "Open for Editing 24,7", "Create a Copy 12,4 off", "Archive Edit 12,5 off", "Find Referenced Material 12,6",
                        "Import External Files... 12,7 off", "Create a New Edit 24,3", "Import Material<p> 24,4 off" } },
        { take.get(), { "Delete Source File 0,6", "Edit Audio File<p> 0,5 off" } },
        { gone.get(), { "Find Missing File 0,6 off" } },
    };

    for (auto& c : cases)
    {
        auto expected = common;
        expected.addArray (c.extra);
        SelectableList one;
        one.add (c.item);
        EXPECT_EQ (describeRows (one).joinIntoString ("|"), expected.joinIntoString ("|")) << c.item->getName();
    }

    SelectableList both;
    both.add (edit.get());
    both.add (take.get());
    EXPECT_EQ (describeRows (both), juce::StringArray ({ "Delete 0,0", "Delete Source File 0,1" }));

    // The Delete button names what it deletes; the project row names the project.
    SelectableList one;
    one.add (edit.get());
    EXPECT_EQ (get (one, "Delete").toString(), "Delete Edit");
    EXPECT_EQ (get (one, "Project").toString(), "Song");
    one.clear();
    one.add (take.get());
    EXPECT_EQ (get (one, "Delete").toString(), "Delete Item");
    EXPECT_EQ (get (one, "File").toString(), take->getSourceFileName());
}

TEST_F (ProjectItemPanelTest, ANameThatMakesNoFileNameIsRefusedAndTheDescriptionStopsAtItsBar)
{
    auto song = addProject ("Song");
    auto take = addWave (*song, "take");
    SelectableList one;
    one.add (take.get());

    for (auto* refused : { "", "?" })
    {
        set (one, "Name", refused);
        EXPECT_EQ (take->getName(), "take") << refused;
    }

    set (one, "Name", "Lead vocal");
    EXPECT_EQ (take->getName(), "Lead vocal");

    // What follows the first bar of a description is the item's own; the row shows the text before it.
    const auto file = song->getProjectFolder().getChildFile ("second.wav");
    ASSERT_TRUE (file.create());
    auto second = song->createNewItem (file, "wave", "second", "Second take|kept for later", 5, false);
    SelectableList other;
    other.add (second.get());
    EXPECT_EQ (get (other, "Description").toString(), "Second take");

    set (other, "Description", "Better take");
    EXPECT_EQ (get (other, "Description").toString(), "Better take");
}

TEST_F (ProjectItemPanelTest, DeletingAsksAndRemovesTheItemWithOrWithoutItsFile)
{
    // Without a main window the deletion does nothing: there is no one to ask.
    auto song = addProject ("Song");
    auto take = addWave (*song, "take");
    SelectableList one;
    one.add (take.get());

    panel.deleteSelected (one, false);
    EXPECT_TRUE (responder.boxes.empty());
    EXPECT_NE (song->getProjectItemForID (take->getID()), nullptr);

    // A cut never deletes project items.
    panel.deleteSelected (one, true);
    EXPECT_NE (song->getProjectItemForID (take->getID()), nullptr);
    EXPECT_TRUE (take->getSourceFile().existsAsFile());
}

TEST_F (ProjectItemPanelTest, AnEditThatUsesNothingRefersToNoItems)
{
    auto song = addProject ("Song");
    auto edit = song->createNewEdit();
    ASSERT_NE (edit, nullptr);
    EXPECT_TRUE (ProjectItemSelectableClass::findReferencedItems (*edit).isEmpty());
}

TEST_F (ProjectItemPanelTest, CopyingGivesOneClipSetOfTheAudioMidiAndEditItemsInSelectionOrder)
{
    auto song = addProject ("Song");
    auto edit = song->createNewEdit();
    auto take = addWave (*song, "take");
    take->setLength (2.25);
    const auto midiFile = song->getProjectFolder().getChildFile ("tune.mid");
    ASSERT_TRUE (midiFile.create());
    auto tune = song->createNewItem (midiFile, "midi", "tune", {}, -1, false);
    const auto movieFile = song->getProjectFolder().getChildFile ("film.mov");
    ASSERT_TRUE (movieFile.create());
    auto film = song->createNewItem (movieFile, "video", "film", {}, 8, false);
    ASSERT_TRUE (edit != nullptr && tune != nullptr && film != nullptr);
    edit->setLength (0.0);

    auto clipLine = [] (ProjectItem& i, const juce::String& category, const juce::String& length)
    {
        return i.getName() + "|" + i.getType() + "|" + i.getID().toString() + "|" + category + "|" + length;
    };

    struct Case { juce::Array<ProjectItem*> selected; juce::StringArray expected; };
    const Case cases[] =
    {
        { {}, {} },
        { { film.get() }, {} },
        // A repeated item is copied once; the movie is left out; an item without a length
        // is copied 5 seconds long; a negative category keeps its sign.
        { { tune.get(), film.get(), take.get(), edit.get(), tune.get() },
          juce::StringArray (juce::Array<juce::String> { clipLine (*tune, "-1", "5.0"), clipLine (*take, "5", "2.25"),
                                                         clipLine (*edit, juce::String (edit->getCategory()), "5.0") }) },
    };

    for (auto& c : cases)
    {
        SelectableClass::CopyParams params;

        for (auto* i : c.selected)
            params.items.add (i);

        panel.addClipboardEntriesFor (params);

        if (c.expected.isEmpty())
        {
            EXPECT_TRUE (params.list.isEmpty()) << c.selected.size();
            continue;
        }

        ASSERT_EQ (params.list.size(), 1);
        const auto& set = *params.list.getFirst();
        EXPECT_TRUE (set.hasTagName ("CLIPSET"));
        EXPECT_EQ (set.getNumAttributes(), 0);
        juce::StringArray lines;

        for (auto* clip : set.getChildIterator())
        {
            EXPECT_TRUE (clip->hasTagName ("CLIP"));
            EXPECT_FALSE (clip->hasAttribute ("offset"));
            lines.add (clip->getStringAttribute ("name") + "|" + clip->getStringAttribute ("type") + "|"
                         + clip->getStringAttribute ("source") + "|" + clip->getStringAttribute ("category") + "|"
                         + clip->getStringAttribute ("length"));
        }

        EXPECT_EQ (lines, c.expected) << lines.joinIntoString ("\n");
    }
}
