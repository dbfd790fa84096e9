// The X display that tests of this process put real main windows on: one Xvfb server for
// the whole process, started on first use.
#pragma once

#include "quorvelle_XTestSupport.h"

namespace quorvelle_app_test
{
    /** The display's name, empty when Xvfb would not start. JUCE keeps its connection to
        the display it first opened until the process ends, so every test shares this one.
    */
    inline const std::string& getDisplayForThisProcess()
    {
        static TempFolder folder;
        static XvfbServer server;
        static std::unique_ptr<XClient> atomKeeper;
        static const bool started = [] {
            if (! server.start (folder.folder))
                return false;

            // The atoms a window manager would have made; this connection stays open so
            // that the server keeps them.
            atomKeeper = std::make_unique<XClient> (server.displayName);
            atomKeeper->createWindowManagerAtoms();

            // JUCE's window code in this process reads and writes window properties
            // with these atoms too; on a bare server they do not exist, and Xlib would
            // end the test on the first request that names one.
            atomKeeper->createAtoms ({ "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE",
                                       "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_FRAME_EXTENTS" });
            setenv ("DISPLAY", server.displayName.c_str(), 1);
            return true;
        }();

        static const std::string none;
        return started ? server.displayName : none;
    }
}
