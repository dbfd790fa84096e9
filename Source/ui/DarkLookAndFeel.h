#pragma once

// The look-and-feel of the dark (default) colour scheme.

#include "QuorvelleLookAndFeel.h"

/** The dark look is exactly QuorvelleLookAndFeel; this class names it, so that the
    light form and the variants can derive from it.
*/
class DarkLookAndFeel  : public QuorvelleLookAndFeel
{
public:
    DarkLookAndFeel() = default;
    ~DarkLookAndFeel() override = default;
};
