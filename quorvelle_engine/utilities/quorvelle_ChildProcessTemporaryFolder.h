// The temporary folder of a child copy of the program, which goes when the child ends.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** A child copy of the program (the plug-in scanners, the plug-in host) keeps what it
    puts in the temporary folder in a folder of its own, "quorvelle-child-<pid>".

    The framework's plug-in formats keep files in the temporary folder for as long as
    they exist (the LV2 host writes the bundles of the LV2 definitions there), and a
    child never destroys its formats: it ends at once when its parent goes, and is killed
    when it crashes. Made the process's temporary folder before any format is made, the
    child's folder takes all of that, and goes with the child on every way out it has;
    the folder of a child that was killed goes when its parent has reaped it (for a
    parent that kills its child) or when the next child starts.
*/
namespace ChildProcessTemporaryFolder
{
    /** Deletes the folders of children that have ended, makes this process's folder and
        makes it the temporary folder (TMPDIR) of the process and of what it starts. Call
        once, on the child's start, before any format exists and before other threads
        read the environment. Returns the folder; when it cannot be made the temporary
        folder stays as it was and the result is an invalid file.
    */
    juce::File enter();

    /** Deletes this process's folder (when enter made one) and gives the process its
        earlier temporary folder back: for a child that does not run after all.
    */
    void leave();

    /** Deletes this process's folder, if enter made one, and leaves the environment
        alone: for the ways out that end the process at once, from any thread.
    */
    void removeBeforeQuickExit();

    /** For a parent that ends its child itself (it kills the plug-in host): deletes the
        folder of the child of that process id in the temporary folder the child was
        started with, once the child has ended (a live child's folder stays).
    */
    void removeFolderOfEndedChild (const juce::File& temporaryFolder, int pid);

    /** The prefix of the children's folders in the temporary folder. */
    extern const char* const folderPrefix;
}

} // namespace quorvelle_engine
