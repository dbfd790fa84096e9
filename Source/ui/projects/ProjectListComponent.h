// The projects tree of the Projects tab: a live view of the project manager's list of
// folders and projects, with the search box under it.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <quorvelle_engine/project/quorvelle_Project.h>
#include <quorvelle_engine/selection/quorvelle_Selectable.h>
#include <quorvelle_engine/selection/quorvelle_SelectionManager.h>

class SearchComponent;

namespace ProjectListClasses
{
    //==============================================================================
    /** A node of the tree: it shows one node of the project list and rebuilds its
        children whenever that node's children change.
    */
    class NodeBase  : public juce::TreeViewItem,
                      public quorvelle_engine::Selectable,
                      public juce::ValueTree::Listener
    {
    public:
        NodeBase (const juce::ValueTree& state, quorvelle_engine::SelectionManager&);
        ~NodeBase() override;

        /** Builds the children again from the list node (folders only). */
        virtual void refreshSubItems()                   {}

        /** The icon drawn left of the text, or null for none. */
        virtual const juce::Path* getIcon();

        /** The colour of the node's text. */
        virtual juce::Colour getTextColour();

        juce::String getUniqueName() const override;
        void paintItem (juce::Graphics&, int width, int height) override;
        void itemSelectionChanged (bool isNowSelected) override;
        juce::var getDragSourceDescription() override;

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        // A tree hears of changes anywhere below it: each node rebuilds only for its own
        // children, so that sub-folders keep their openness.
        void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree&) override          { if (parent == state) refreshSubItems(); }
        void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int) override   { if (parent == state) refreshSubItems(); }
        void valueTreeChildOrderChanged (juce::ValueTree& parent, int, int) override           { if (parent == state) refreshSubItems(); }

        /** True for the root's ACTIVE and LIBRARY folders, which cannot be renamed,
            deleted or dragged.
        */
        bool isTopLevelFolder() const;

        /** The list node this node shows. */
        juce::ValueTree state;

        /** The project of a project node; null for every other node. */
        quorvelle_engine::Project::Ptr project;

        quorvelle_engine::SelectionManager& selectionManager;

        /** The text a drag of a folder or project carries within the tree. */
        static constexpr const char* dragDescription = "__projecttreedrag";

    protected:
        /** Shows the menu at the mouse and gives back the node its chosen item is for:
            this one or, when the tree was built again while the menu showed (which
            deletes this node), the node that now shows the same list entry; null when
            the menu was dismissed or the entry is no longer shown.
        */
        NodeBase* showMenuForThisEntry (const juce::PopupMenu&, int& chosenItem);

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (NodeBase)
        JUCE_DECLARE_NON_COPYABLE (NodeBase)
    };

    //==============================================================================
    /** A folder of the list (or a top-level folder). */
    class FolderNode  : public NodeBase
    {
    public:
        using NodeBase::NodeBase;
        ~FolderNode() override;

        bool mightContainSubItems() override             { return true; }
        void itemOpennessChanged (bool isNowOpen) override;
        void itemClicked (const juce::MouseEvent&) override;
        juce::String getTooltip() override;
        void refreshSubItems() override;
        juce::String getSelectableDescription() override;

        bool isInterestedInDragSource (const juce::DragAndDropTarget::SourceDetails&) override;
        void itemDropped (const juce::DragAndDropTarget::SourceDetails&, int insertIndex) override;

        /** Runs the folder's menu command (the ids of the folder menu). */
        void performMenuItem (int itemId);

        /** The folder menu: the commands for this folder. */
        juce::PopupMenu createMenu();
    };

    /** The hidden root of the tree. */
    class RootNode  : public FolderNode
    {
    public:
        using FolderNode::FolderNode;
        juce::String getUniqueName() const override      { return "!root"; }
    };

    //==============================================================================
    /** A listed project whose file opened. */
    class ProjectNode  : public NodeBase
    {
    public:
        ProjectNode (const juce::ValueTree&, quorvelle_engine::SelectionManager&, quorvelle_engine::Project::Ptr);
        ~ProjectNode() override;

        bool mightContainSubItems() override             { return false; }
        const juce::Path* getIcon() override;
        void itemClicked (const juce::MouseEvent&) override;
        void itemSelectionChanged (bool isNowSelected) override;
        juce::String getTooltip() override;
        juce::String getSelectableDescription() override;

        /** Runs the project menu's command. */
        void performMenuItem (int itemId);

        /** The project menu. */
        static juce::PopupMenu createMenu();

        /** Makes the project the tab's selection and shows it in the media list. */
        void selectAndShow();
    };

    //==============================================================================
    /** A listed project whose file is missing: it can only be closed. */
    class MissingProjectNode  : public NodeBase
    {
    public:
        MissingProjectNode (const juce::ValueTree&, quorvelle_engine::SelectionManager&, const juce::File&);
        ~MissingProjectNode() override;

        bool mightContainSubItems() override             { return false; }
        const juce::Path* getIcon() override;
        juce::Colour getTextColour() override;
        void itemClicked (const juce::MouseEvent&) override;
        juce::String getTooltip() override;
        juce::String getSelectableDescription() override;

        /** Takes the entry out of the project list. */
        void closeEntry();

        const juce::File projectFile;
    };
}

//==============================================================================
/** The projects tree with its search box, for one Projects tab. */
class ProjectListComponent  : public juce::Component
{
public:
    /** The tab's selection manager, which must outlive the component. */
    explicit ProjectListComponent (quorvelle_engine::SelectionManager&);
    ~ProjectListComponent() override;

    /** The node of the project, searched depth first from the item (itself first, then
        its sub-items from the last to the first); null when there is none.
    */
    static ProjectListClasses::ProjectNode* findNodeForProject (juce::TreeViewItem*, const quorvelle_engine::Project&);

    /** Rebuilds the whole tree from the list, opens the root and lays out again. */
    void refreshAllNodes();

    /** Selects the project's node as the only selected node (and so shows the project);
        false when the tree has no node for it.
    */
    bool selectProject (const quorvelle_engine::Project&);

    /** Hands the project of the first selected node, when it is a project node, to the
        media list of the tab that holds this component; otherwise hands it none.
    */
    void showSelectedProjectInMediaList();

    juce::TreeView& getTree() noexcept                          { return tree; }
    ProjectListClasses::RootNode& getRootNode() noexcept        { return *rootNode; }
    /** The search box under the tree. */
    SearchComponent* getSearchComponent() const noexcept        { return search.get(); }

    /** The node that shows the list node, or null. */
    ProjectListClasses::NodeBase* findNodeForState (const juce::ValueTree&) const;

    /** Sorts the list folder's children: folders before projects; folders by name and
        projects by their project's name, both ignoring case; projects whose files cannot
        be opened keep their places relative to each other.
    */
    static void sortFolder (juce::ValueTree folder);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    /** A tree that takes no files dragged in from outside, so that they reach the main
        window's own drop handling.
    */
    struct TreeViewWhichIgnoresFileDrag  : public juce::TreeView
    {
        bool isInterestedInFileDrag (const juce::StringArray&) override     { return false; }
    };

    TreeViewWhichIgnoresFileDrag tree;
    std::unique_ptr<SearchComponent> search;
    std::unique_ptr<ProjectListClasses::RootNode> rootNode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectListComponent)
};
