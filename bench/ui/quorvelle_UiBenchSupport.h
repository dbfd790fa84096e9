// What every screen benchmark sets up first: the application's look-and-feels, drawing
// in the Default (dark) colour scheme.
#pragma once

#include <ui/LookAndFeelInstances.h>

namespace quorvelle_bench
{
    /** Makes the look-and-feels when there are none yet and chooses the dark scheme. */
    inline void useDefaultSchemeLookAndFeels()
    {
        auto* lf = LookAndFeelInstances::getInstance();

        if (lf->lookAndFeel == nullptr)
            lf->createLookAndFeels();

        lf->setLightColourScheme (false);
    }
}
