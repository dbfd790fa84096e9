// Drops files on a window of the test's X server the way a file manager does, over the
// XDND protocol.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>
#include <gtest/gtest.h>
#include <string>

namespace quorvelle_app_test
{

/** Drags the files onto the window and drops them at the screen position, as a file
    manager's drag source: it owns the drag selection, offers "text/uri-list", moves
    over the point, drops once the window has said it accepts and hands over the list
    of file URLs when the window asks for it. Succeeds when the window has said it
    finished; otherwise says which step got no answer.

    The window is the top-level window that carries the XdndAware property (JUCE puts
    it on each of its peers' windows).
*/
::testing::AssertionResult dropFilesOnWindow (const std::string& displayName, unsigned long window,
                                              juce::Point<int> screenPosition, const juce::Array<juce::File>& files,
                                              int timeoutMs = 10000);

} // namespace quorvelle_app_test
