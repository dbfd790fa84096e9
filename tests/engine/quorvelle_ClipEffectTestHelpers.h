#pragma once

// Running one clip-effect render step the way the render pool does, for the effect tests.

#include "quorvelle_TestSupport.h"
#include <quorvelle_engine/model/clips/quorvelle_ClipEffects.h>
#include <thread>

namespace quorvelle_test
{
    /** Runs the step on a thread of its own while the message loop turns; true when it
        set up, rendered and completed with a valid result.
    */
    inline bool runClipEffectStep (quorvelle_engine::ClipEffect::ClipEffectRenderJob& job)
    {
        std::atomic<bool> done { false }, ok { false };

        std::thread t ([&]
        {
            bool result = job.setUpRender();

            if (result)
            {
                while (! job.renderNextBlock()) {}
                result = job.completeRender();
            }

            ok = result;
            done = true;
        });

        pumpUntil ([&] { return done.load(); }, 60000);
        t.join();
        return ok;
    }
}
