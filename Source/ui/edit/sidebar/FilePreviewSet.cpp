// The previews of one edit window's side panels, played, stopped and restarted together.
#include "FilePreviewSet.h"
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>

FilePreviewSet::FilePreviewSet (quorvelle_engine::Edit& e)  : edit (e) {}

FilePreviewSet::~FilePreviewSet()
{
    notifyListenersOfDeletion();
    callbacks.clear();
}

juce::String FilePreviewSet::getSelectableDescription()
{
    return TRANS("File Previews");
}

void FilePreviewSet::addCallback (FilePreviewSetCallback* c)
{
    callbacks.add (c);
}

void FilePreviewSet::removeCallback (FilePreviewSetCallback* c)
{
    const int i = callbacks.indexOf (c);

    if (i >= 0)
        callbacks.remove (i);
}

void FilePreviewSet::playAll()
{
    for (auto* c : juce::Array<FilePreviewSetCallback*> (callbacks))
        c->stopPreview();

    for (auto* c : juce::Array<FilePreviewSetCallback*> (callbacks))
        c->startPreview();
}

void FilePreviewSet::stopAll()
{
    for (auto* c : juce::Array<FilePreviewSetCallback*> (callbacks))
        c->stopPreview();
}

void FilePreviewSet::retriggerPlayingPreviews()
{
    if (retriggering)
        return;

    const juce::ScopedValueSetter<bool> guard (retriggering, true);
    juce::Array<FilePreviewSetCallback*> playing;

    for (auto* c : callbacks)
        if (c->isPreviewPlaying())
            playing.add (c);

    for (auto* c : playing)
        c->stopPreview();

    for (auto* c : playing)
        c->startPreview();
}

juce::StringArray FilePreviewSet::getLibraryOrder()
{
    // Every single break character ends a name (no quote characters), so runs of white
    // space give empty names; an empty text gives none.
    return juce::StringArray::fromTokens (UserSettings::getInstance().getString ("libraryOrder", "loop preset plugin"), false);
}
