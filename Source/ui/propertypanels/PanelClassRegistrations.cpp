// The registrations of the panel classes.
#include "PanelClassRegistrations.h"

#include "../transport/MasterLevelProperties.h"
#include "../transport/MasterVolume.h"
#include "../widgets/StandardDialogueBox.h"

#include <quorvelle_engine/selection/quorvelle_SelectableClass.h>

namespace
{
    using quorvelle_engine::SelectableClass;

    struct Registrations  : private juce::DeletedAtShutdown
    {
        ~Registrations() override
        {
            clear();
            clearSingletonInstance();
        }

        template <class ClassType, class ObjectType>
        void add()
        {
            entries.push_back (std::make_unique<SelectableClass::ClassInstance<ClassType, ObjectType>>());
        }

        void clear()
        {
            while (! entries.empty())
                entries.pop_back();
        }

        std::vector<std::unique_ptr<SelectableClass::ClassInstanceBase>> entries;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Registrations)
    };

    JUCE_IMPLEMENT_SINGLETON (Registrations)
}

void registerPanelClasses()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto& r = *Registrations::getInstance();

    if (! r.entries.empty())
        return;

    // In lookup order. The classes of editors, plug-ins, devices, settings pages and
    // screens come first, then tempo, key and project items, control surfaces,
    // parameters, tracks, clips and their effects, and the other screens' objects last.
    r.add<MasterVolumeHolderSelectableClass, MasterVolumeHolder>();
    r.add<StandardDialogueBoxSelectableClass, StandardDialogueBox::InternalSelectable>();
}

void unregisterPanelClasses()
{
    if (auto* r = Registrations::getInstanceWithoutCreating())
        r->clear();
}

int getNumPanelClassRegistrations()
{
    if (auto* r = Registrations::getInstanceWithoutCreating())
        return (int) r->entries.size();

    return 0;
}
