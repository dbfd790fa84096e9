#pragma once

// What the engine tests' stand-in edit window answers to the call-outs of
// quorvelle_EditWindowCallouts.h. A test that changes it puts it back.

namespace quorvelle_test
{

struct TestEditWindow
{
    static bool bigInputMetersShown;   // areBigInputLevelMetersShown / setBigInputLevelMetersShown
    static int trackAreaHeight;        // what getCurrentTrackAreaHeight answers
};

} // namespace quorvelle_test
