// The projects of the projects-tree tests: the project manager's list read afresh from
// the test's own settings, and helpers that find the tree's nodes.
#pragma once

#include "quorvelle_AppTestSupport.h"
#include "../edit/trackitems/quorvelle_AudioStripTestSupport.h"

#include <ui/mainwindow/ProjectTab.h>
#include <ui/projects/ProjectListComponent.h>

#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/project/quorvelle_ArchiveFile.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_ModelIds.h>

namespace quorvelle_app_test
{
    /** A test with the look-and-feels, an empty project list and a Projects tab. */
    class ProjectTreeTest  : public DefaultSchemeAppTest
    {
    protected:
        void SetUp() override
        {
            DefaultSchemeAppTest::SetUp();
            manager = quorvelle_engine::ProjectManager::getInstance();
            ASSERT_NE (manager, nullptr);
            manager->loadList();
            tab = std::make_unique<ProjectTab>();
            tab->setBounds (0, 0, 900, 600);
        }

        void TearDown() override
        {
            tab = nullptr;

            if (manager != nullptr)
                manager->loadList();

            DefaultSchemeAppTest::TearDown();
        }

        ProjectListComponent& list()                { return *tab->getProjectList(); }

        /** Runs the message loop until the condition holds; false after 2 s. */
        static bool pumpUntil (const std::function<bool()>& condition)
        {
            return quorvelle_test::pumpUntil (condition, 2000);
        }

        /** Runs the message loop until the tree has made the components of its rows (it
            lays them out asynchronously); false after 2 s without them.
        */
        bool waitForTreeRows()
        {
            auto& tree = list().getTree();

            for (int i = 0; i < 200; ++i)
            {
                if (auto* content = tree.getViewport()->getViewedComponent())
                    if (content->getNumChildComponents() > 0)
                        return true;

                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
            }

            return false;
        }

        /** The texts of the nodes below the item, depth first, indented by two spaces a level. */
        static juce::StringArray describe (juce::TreeViewItem& item, int depth = 0)
        {
            juce::StringArray lines;

            for (int i = 0; i < item.getNumSubItems(); ++i)
            {
                auto* node = dynamic_cast<ProjectListClasses::NodeBase*> (item.getSubItem (i));

                if (node == nullptr)
                    continue;

                lines.add (juce::String::repeatedString ("  ", depth) + node->getSelectableDescription());
                lines.addArray (describe (*node, depth + 1));
            }

            return lines;
        }

        juce::StringArray describeTree()            { return describe (list().getRootNode()); }

        /** A project with its own folder under the test folder, listed in the list folder. */
        quorvelle_engine::Project::Ptr addProject (const juce::String& name, juce::ValueTree listFolder = {})
        {
            auto p = createListedProject (*manager, temp.folder.getChildFile ("Projects"), name);

            if (p != nullptr && listFolder.isValid())
            {
                juce::ValueTree node;

                if (manager->findNodeForProject (manager->getListRoot(), *p, node))
                {
                    node.getParent().removeChild (node, nullptr);
                    listFolder.appendChild (node, nullptr);
                }
            }

            return p;
        }

        /** A FOLDER node of that name appended to the parent list folder. */
        static juce::ValueTree addFolder (juce::ValueTree parent, const juce::String& name)
        {
            juce::ValueTree folder (ModelIds::FOLDER);
            folder.setProperty (ModelIds::name, name, nullptr);
            folder.setProperty (ModelIds::uid, juce::Uuid().toString(), nullptr);
            parent.appendChild (folder, nullptr);
            return folder;
        }

        template <typename NodeType>
        NodeType* nodeFor (const juce::ValueTree& state)
        {
            return dynamic_cast<NodeType*> (list().findNodeForState (state));
        }

        /** A new edit of the project whose first audio track plays one second of a mono
            441 Hz sine, a wave item of the project named waveName. The edit item, saved.
        */
        static quorvelle_engine::ProjectItem::Ptr addEditPlayingWave (quorvelle_engine::Project& p, const juce::String& waveName)
        {
            using namespace quorvelle_engine;
            const auto file = writeSine (p.getProjectFolder().getChildFile (waveName + ".wav"), { 0.5f }, 1.0);
            auto wave = file.existsAsFile() ? p.createNewItem (file, "wave", waveName, {}, ProjectItem::recorded, true) : nullptr;
            auto item = wave != nullptr ? p.createNewEdit() : nullptr;

            if (item == nullptr)
                return {};

            Edit edit (item->getID(), Edit::roleNotLiveEdit | Edit::roleNoProxies, nullptr, 1, item->getSourceFile());
            auto* track = edit.getTracksOfType<AudioTrack>().getFirst();

            if (track == nullptr)
                return {};

            auto clip = newClipState ("wave", waveName, 0.0, 1.0);
            clip.setProperty (ModelIds::source, wave->getID().toString(), nullptr);
            track->state.appendChild (clip, nullptr);
            return edit.writeToFile (item->getSourceFile()) ? item : nullptr;
        }

        /** What a project archive holds once unpacked into a folder of its own. */
        struct UnpackedArchive
        {
            juce::StringArray storedNames;
            juce::Array<juce::File> files;

            /** The first unpacked file whose name ends with the text. */
            juce::File find (const juce::String& ending) const
            {
                for (auto& f : files)
                    if (f.getFileName().endsWithIgnoreCase (ending))
                        return f;

                return {};
            }
        };

        UnpackedArchive unpackArchive (const juce::File& archiveFile)
        {
            UnpackedArchive result;
            quorvelle_engine::ArchiveFile archive (archiveFile);
            archive.readIndex();

            if (! archive.isValid())
                return result;

            for (int i = 0; i < archive.getNumFiles(); ++i)
                result.storedNames.add (archive.getEntry (i)->storedName);

            const auto folder = temp.folder.getChildFile ("unpacked").getNonexistentSibling();
            EXPECT_TRUE (archive.extractAll (folder, result.files).wasOk());
            return result;
        }

        /** The frames of an audio file, or -1 when it does not read as audio. */
        static juce::int64 audioFramesOf (const juce::File& f)
        {
            juce::AudioFormatManager formats;
            formats.registerBasicFormats();
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (f));
            return reader != nullptr ? reader->lengthInSamples : -1;
        }

        quorvelle_engine::ProjectManager* manager = nullptr;
        std::unique_ptr<ProjectTab> tab;
    };
}
