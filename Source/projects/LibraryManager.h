// Keeps the three tagged libraries alive for the components that use them together, and
// finds the edit templates in the preferences folder.
#pragma once

#include "LoopLibrary.h"
#include "PresetLibrary.h"
#include <ui/settings/PluginLibrary.h>

/** Holding one (through juce::SharedResourcePointer<LibraryManager>) keeps the loop,
    preset and plug-in libraries in existence until it goes; they are reached through its
    members. Its static helpers find the edit templates: ".qvlarch" archives directly in
    the preferences folder's "Templates".
*/
class LibraryManager  : public juce::ChangeBroadcaster
{
public:
    LibraryManager() = default;

    juce::SharedResourcePointer<LoopLibrary> loopLibrary;
    juce::SharedResourcePointer<PresetLibrary> presetLibrary;
    juce::SharedResourcePointer<PluginLibrary> pluginLibrary;

    /** The templates folder, created when missing; only its owner may read, write or
        enter it.
    */
    static juce::File getTemplatesFolder();

    /** The templates' names (file names without ".qvlarch"), in folder order, after
        "<none>" when includeNone is set.
    */
    static juce::StringArray getTemplateNames (bool includeNone);

    /** The archive of a name that getTemplateNames gave. */
    static juce::File getTemplateFile (const juce::String& templateName);

private:
    JUCE_DECLARE_NON_COPYABLE (LibraryManager)
};
