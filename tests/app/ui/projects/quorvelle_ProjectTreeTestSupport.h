// The projects of the projects-tree tests: the project manager's list read afresh from
// the test's own settings, and helpers that find the tree's nodes.
#pragma once

#include "quorvelle_AppTestSupport.h"

#include <ui/mainwindow/ProjectTab.h>
#include <ui/projects/ProjectListComponent.h>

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
            for (int i = 0; i < 200 && ! condition(); ++i)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            return condition();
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

        quorvelle_engine::ProjectManager* manager = nullptr;
        std::unique_ptr<ProjectTab> tab;
    };
}
