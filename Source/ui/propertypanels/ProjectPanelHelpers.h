// What the panels of projects and their items share: the objects of one type in a
// selection, the front main window, and button rows whose action is not built.
#pragma once

#include "../properties/UIPropertySet.h"

class MainWindow;

namespace ProjectPanelHelpers
{
    /** The distinct objects of the type in the selection, in its order. */
    template <typename ObjectType>
    juce::ReferenceCountedArray<ObjectType> getDistinct (const quorvelle_engine::SelectableList& selection)
    {
        juce::ReferenceCountedArray<ObjectType> objects;

        for (int i = 0; i < selection.size(); ++i)
            if (auto* o = dynamic_cast<ObjectType*> (selection[i]))
                objects.addIfNotAlreadyThere (o);

        return objects;
    }

    /** The application's front main window, or null. */
    MainWindow* getFrontWindow();

}
