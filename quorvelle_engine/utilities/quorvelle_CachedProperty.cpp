// The one tree listener that keeps an object's cached tree properties up to date.
#include "quorvelle_CachedProperty.h"

namespace quorvelle_engine
{

CachedPropertyGroup::CachedPropertyGroup()
    : firstTree (*this)
{
}

CachedPropertyGroup::~CachedPropertyGroup()
{
    // Members that outlive the group (declared before it) must not reach back.
    for (auto* m = firstMember; m != nullptr;)
    {
        auto* following = m->next;
        m->previous = m->next = nullptr;
        m->attached = false;
        m = following;
    }

    firstMember = lastMember = nullptr;
    firstTree.stopListening();

    for (auto& h : furtherTrees)
        h->stopListening();
}

int CachedPropertyGroup::getNumListenedTrees() const noexcept
{
    return (firstTree.tree.isValid() ? 1 : 0) + (int) furtherTrees.size();
}

//==============================================================================
CachedPropertyGroup::Member::~Member()
{
    if (attached)
        group.detach (*this);
}

void CachedPropertyGroup::Member::retarget (const juce::ValueTree& tree, const juce::Identifier& property)
{
    if (attached)
        group.detach (*this);

    targetTree = tree;
    targetProperty = property;
    group.attach (*this);
}

//==============================================================================
void CachedPropertyGroup::attach (Member& m)
{
    jassert (! m.attached);

    m.previous = lastMember;
    m.next = nullptr;

    if (lastMember != nullptr)
        lastMember->next = &m;
    else
        firstMember = &m;

    lastMember = &m;
    m.attached = true;

    listenTo (m.targetTree);
}

void CachedPropertyGroup::detach (Member& m)
{
    jassert (m.attached);

    if (m.previous != nullptr)
        m.previous->next = m.next;
    else
        firstMember = m.next;

    if (m.next != nullptr)
        m.next->previous = m.previous;
    else
        lastMember = m.previous;

    m.previous = m.next = nullptr;
    m.attached = false;
}

bool CachedPropertyGroup::anyMemberRefersTo (const juce::ValueTree& tree) const noexcept
{
    for (auto* m = firstMember; m != nullptr; m = m->next)
        if (m->targetTree == tree)
            return true;

    return false;
}

void CachedPropertyGroup::listenTo (const juce::ValueTree& tree)
{
    if (! tree.isValid() || firstTree.tree == tree)
        return;

    for (auto& h : furtherTrees)
        if (h->tree == tree)
            return;

    if (! firstTree.tree.isValid())
    {
        firstTree.listenTo (tree);
        return;
    }

    // A member moved to another tree: the trees nothing refers to any more are let go,
    // so that a property pointed at one tree after another keeps one handle.
    furtherTrees.erase (std::remove_if (furtherTrees.begin(), furtherTrees.end(),
                                        [this] (const auto& h) { return ! anyMemberRefersTo (h->tree); }),
                        furtherTrees.end());

    if (! anyMemberRefersTo (firstTree.tree))
    {
        firstTree.stopListening();
        firstTree.listenTo (tree);
        return;
    }

    furtherTrees.push_back (std::make_unique<TreeHandle> (*this));
    furtherTrees.back()->listenTo (tree);
}

//==============================================================================
void CachedPropertyGroup::TreeHandle::listenTo (const juce::ValueTree& t)
{
    tree = t;
    tree.addListener (this);
}

void CachedPropertyGroup::TreeHandle::stopListening()
{
    tree.removeListener (this);
    tree = {};
}

void CachedPropertyGroup::TreeHandle::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    // Changes below the tree reach its listeners too; only the tree's own count.
    if (changedTree != tree)
        return;

    for (auto* m = group.firstMember; m != nullptr; m = m->next)
        if (m->targetProperty == property && m->targetTree == changedTree)
            m->forceUpdateOfCachedValue();
}

} // namespace quorvelle_engine
