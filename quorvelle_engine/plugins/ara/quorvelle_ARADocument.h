// The edit's ARA document: the document controller of the Melodyne plug-in that plays the
// edit's Melodyne clips, its archived state in the edit, and the host side it talks to.
#pragma once

#include <quorvelle_engine/plugins/ara/quorvelle_MelodyneInstanceFactory.h>

namespace quorvelle_engine
{

class Edit;
class EditViewState;
class ARADocument;

//==============================================================================
/** The edit's one musical context in its ARA document. */
class ARAMusicalContextWrapper
{
public:
    /** Made inside an editing bracket of the document. */
    explicit ARAMusicalContextWrapper (ARADocument&);

    /** Destroys the plug-in's context; called inside an editing bracket. */
    ~ARAMusicalContextWrapper();

    /** Tells the plug-in that everything in the context changed. */
    void update();

    ARADocument& document;
    ARAApi::MusicalContextRef contextRef = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ARAMusicalContextWrapper)
};

//==============================================================================
/** One document controller of the Melodyne plug-in, for one edit. */
class ARADocument
{
public:
    /** A new document for the view state's edit, or null when there is no usable Melodyne
        plug-in, the controller cannot be made or the plug-in cannot be bound to it.
        Message thread only.
    */
    static std::unique_ptr<ARADocument> createDocumentInternal (EditViewState&);

    /** Deletes the musical context and the controller, then the binding. */
    ~ARADocument();

    /** True while the document is restored from its archive. */
    bool isRestoring() const noexcept                   { return archiveUnderRestore != nullptr; }

    /** Whether editing brackets go to the controller: it exists and is not being restored. */
    bool canEdit() const noexcept;

    void beginEditing();
    void endEditing();

    Edit& edit;
    ARAApi::DocumentControllerInterface* controllerInterface = nullptr;
    ARAApi::DocumentControllerRef controllerRef = nullptr;
    std::unique_ptr<ARAMusicalContextWrapper> musicalContext;
    std::unique_ptr<juce::MemoryBlock> archiveUnderRestore;
    std::unique_ptr<ExtensionInstance> binding;
    const ARAApi::PlugInExtensionInstance* extensionInstance = nullptr;
    const ARAApi::DocumentControllerInstance* controllerInstance = nullptr;
    std::unique_ptr<ARAApi::DocumentControllerHostInstance> hostInstance;

    /** The host tables, one set for the process. */
    static const ARAApi::AudioAccessInterface audioAccessInterface;
    static const ARAApi::ArchivingInterface archivingInterface;
    static const ARAApi::ContentAccessInterface contentAccessInterface;
    static const ARAApi::ModelUpdateInterface modelUpdateInterface;
    static const ARAApi::PlaybackControllerInterface playbackInterface;

private:
    explicit ARADocument (Edit&);

    JUCE_DECLARE_NON_COPYABLE (ARADocument)
};

//==============================================================================
/** Owned by every edit over its "ARADOCUMENT" tree. The document is made on first need
    (an edit loading with a Melodyne clip, or the first Melodyne clip set up later) and
    restored from the tree's "data"; saving the edit stores it back there.
*/
class ARADocumentHolder
{
public:
    ARADocumentHolder (Edit&, const juce::ValueTree& araDocumentState);
    ~ARADocumentHolder();

    struct Pimpl
    {
        explicit Pimpl (Edit& e) : edit (e) {}

        Edit& edit;
        std::unique_ptr<ARADocument> document;
    };

    /** Makes the document on the first call (restoring it and setting up the edit's
        audio clips inside the restore, on the message thread while the caller waits).
        Never null; its document is null when none could be made, and creation is not
        tried again.
    */
    Pimpl& getPimpl();

    /** The pimpl when getPimpl has been called, else null. */
    Pimpl* getPimplIfCreated() const noexcept           { return pimpl.get(); }

    /** The document when it exists. */
    ARADocument* getDocumentIfCreated() const noexcept  { return pimpl != nullptr ? pimpl->document.get() : nullptr; }

    /** Stores the plug-in's archive of the document as "data" (before the edit is saved).
        Without a document, or when the plug-in stores nothing, "data" keeps its value.
    */
    void flushStateToValueTree();

    /** Once per edit: whether the missing-plug-in report was given already. */
    bool missingPluginReported = false;

    Edit& edit;
    juce::ValueTree state;

private:
    std::unique_ptr<Pimpl> pimpl;

    JUCE_DECLARE_NON_COPYABLE (ARADocumentHolder)
};

} // namespace quorvelle_engine
