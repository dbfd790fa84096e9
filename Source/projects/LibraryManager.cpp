// The shared holder of the libraries and the edit-template helpers.

#include "LibraryManager.h"

#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

#include <sys/stat.h>

using namespace quorvelle_engine;

juce::File LibraryManager::getTemplatesFolder()
{
    const auto folder = getPreferencesFolder().getChildFile ("Templates");

    if (! folder.isDirectory())
        folder.createDirectory();

    // The user's own: others can neither add templates nor change them.
    if (folder.isDirectory())
        ::chmod (folder.getFullPathName().toRawUTF8(), S_IRWXU);

    return folder;
}

juce::StringArray LibraryManager::getTemplateNames (bool includeNone)
{
    juce::StringArray names;

    if (includeNone)
        names.add ("<none>");

    for (const auto& f : getTemplatesFolder().findChildFiles (juce::File::findFiles, false, "*.qvlarch"))
        names.add (f.getFileNameWithoutExtension());

    return names;
}

juce::File LibraryManager::getTemplateFile (const juce::String& templateName)
{
    return getTemplatesFolder().getChildFile (templateName + ".qvlarch");
}
