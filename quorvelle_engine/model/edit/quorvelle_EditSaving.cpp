// Saving an edit: writing its state to a file, the save through the temporary copy with
// its comparison and failure reports, and storing device assignments before a save.

#include "quorvelle_Edit.h"
#include "quorvelle_EditSaving.h"
#include <quorvelle_engine/control_surfaces/quorvelle_CustomControlSurface.h>
#include <quorvelle_engine/control_surfaces/types/quorvelle_NovationAutomap.h>
#include "quorvelle_EditFileFormat.h"
#include <quorvelle_engine/model/tracks/quorvelle_AudioTrack.h>
#include <quorvelle_engine/model/tracks/quorvelle_TrackOutput.h>
#include <quorvelle_engine/model/clips/quorvelle_Clip.h>
#include <quorvelle_engine/plugins/ara/quorvelle_ARADocument.h>
#include <quorvelle_engine/plugins/quorvelle_AudioFilter.h>
#include <quorvelle_engine/project/quorvelle_ProjectManager.h>
#include <quorvelle_engine/utilities/quorvelle_FileUtilities.h>
#include <quorvelle_engine/utilities/quorvelle_CrashTracer.h>
#include <quorvelle_engine/utilities/quorvelle_FileReplacement.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

#include <algorithm>
#include <string>

namespace quorvelle_engine
{

namespace
{

    /** The wait cursor while the edit is written; nothing without a display. */
    struct ScopedSaveWaitCursor
    {
        ScopedSaveWaitCursor()
        {
            if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty()
                 && juce::MessageManager::getInstance()->isThisTheMessageThread())
            {
                juce::MouseCursor::showWaitCursor();
                shown = true;
            }
        }

        ~ScopedSaveWaitCursor()
        {
            if (shown)
                juce::MouseCursor::hideWaitCursor();
        }

        bool shown = false;
    };

    bool hasTagIgnoringCase (const juce::XmlElement& e, const juce::Identifier& tag)
    {
        return e.getTagName().equalsIgnoreCase (tag.toString());
    }

    /** The first child with the tag in any letter case; const for a const parent. */
    template <typename Element>
    Element* findFirstChildIgnoringCase (Element& parent, const juce::Identifier& tag)
    {
        for (auto* e : parent.getChildIterator())
            if (hasTagIgnoringCase (*e, tag))
                return e;

        return nullptr;
    }

    /** True when the document about to be written (and its text) differs in content
        from the edit file: bytes first, and only when they differ, as XML without the
        parts that don't count.
    */
    bool editContentDiffers (const juce::XmlElement& newDocument, const juce::MemoryBlock& newText, const juce::File& editFile)
    {
        CRASH_TRACER;
        juce::MemoryBlock oldText;

        if (editFile.loadFileAsData (oldText) && oldText == newText)
            return false;

        // The file as a tree, compared without making its elements when the tree holds
        // all that they would.
        auto old = SafeXmlParser::parseFileToTree (editFile);

        if (! old.tree.isValid())
            return true;

        if (old.sameElementsFromTree)
            return ! editDocumentMatchesTree (newDocument, old.tree);

        auto oldXml = old.elements != nullptr ? std::move (old.elements) : SafeXmlParser::parseText (old.text).xml;
        return oldXml == nullptr || ! editDocumentsMatch (newDocument, *oldXml);
    }

    /** The text of a document as edit files hold it (UTF-8, no document type). */
    juce::MemoryBlock getDocumentText (const juce::XmlElement& document)
    {
        juce::MemoryBlock text;

        {
            juce::MemoryOutputStream out (text, false);
            juce::XmlElement::TextFormat format;
            format.dtd = {};
            document.writeTo (out, format);
        }

        return text;
    }

    /** Puts a new value of the root's attribute into the document's text in place,
        when the value written there has the same length (the text is then byte for
        byte what writing the changed document would give: the line breaks between
        attributes depend only on their lengths). False, leaving the text alone, when it
        can't. A raw quote never appears inside a written value, so the attribute's name
        followed by =" after a space is the attribute itself.
    */
    bool replaceRootAttributeInText (juce::MemoryBlock& text, const juce::String& name, const juce::String& newValue)
    {
        auto* begin = static_cast<char*> (text.getData());
        auto* end = begin + text.getSize();
        auto* rootStart = std::find (begin, end, '<');

        // Past the XML declaration to the root's start tag, which ends at the first '>'
        // (one inside a value is written as an entity).
        while (rootStart != end && rootStart + 1 != end && (rootStart[1] == '?' || rootStart[1] == '!'))
            rootStart = std::find (std::find (rootStart, end, '>'), end, '<');

        auto* rootEnd = std::find (rootStart, end, '>');
        const auto pattern = (name + "=\"").toStdString();
        auto* found = std::search (rootStart, rootEnd, pattern.begin(), pattern.end());

        if (found == rootEnd || ! (found[-1] == ' ' || found[-1] == '\n' || found[-1] == '\r'))
            return false;

        auto* valueStart = found + pattern.size();
        auto* valueEnd = std::find (valueStart, rootEnd, '"');
        const auto replacement = newValue.toStdString();

        if (valueEnd == rootEnd || (size_t) (valueEnd - valueStart) != replacement.size()
             || std::search (valueEnd, rootEnd, pattern.begin(), pattern.end()) != rootEnd)
            return false;

        std::copy (replacement.begin(), replacement.end(), valueStart);
        return true;
    }

    /** The view settings of VIEWSTATE that are not content. */
    const std::vector<juce::Identifier>& getViewOnlyAttributes()
    {
        static const std::vector<juce::Identifier> viewOnly
        {
            ModelIds::viewleft, ModelIds::viewright, ModelIds::tracktop, ModelIds::cursorpos,
            ModelIds::scrollWhenPlaying, ModelIds::scrollSmoothly, ModelIds::keepCursorOnScreen,
            ModelIds::loopPlayback, ModelIds::snapToTimecode, ModelIds::filterAreaWidth,
            ModelIds::sidePanelsWidth, ModelIds::sidePanelsShown, ModelIds::sidePanelsCount,
            ModelIds::currentSidePanel, ModelIds::enabledTrackTags, ModelIds::disabledSearchLibraries,
            ModelIds::rackEditorHeight, ModelIds::searchPanelTagHeight, ModelIds::tempoTrackVisible,
            ModelIds::midiControllerHeight, ModelIds::midiVelocityHeight, ModelIds::stepVelocityHeight,
            ModelIds::stepVelocityVisible, ModelIds::showTaggedTracks, ModelIds::minimalTransportBar
        };

        return viewOnly;
    }

    /** A value as the comparison sees it: numbers other than 0 to four decimal places. */
    juce::String getValueForComparison (const juce::String& value)
    {
        if (value.containsOnly ("0123456789.-eE"))
        {
            const auto number = value.getDoubleValue();

            if (number != 0.0)
                return juce::String (number, 4);
        }

        return value;
    }

    /** The comparison's reading of a document's element. */
    struct ElementSide
    {
        const juce::XmlElement* e;

        bool isValid() const noexcept                             { return e != nullptr; }
        bool operator== (const ElementSide& o) const noexcept     { return e == o.e; }
        const juce::String& tag() const noexcept                  { return e->getTagName(); }
        int numAttributes() const noexcept                        { return e->getNumAttributes(); }
        const juce::String& attributeName (int i) const noexcept  { return e->getAttributeName (i); }
        const juce::String& attributeValue (int i) const noexcept { return e->getAttributeValue (i); }
        bool has (const juce::String& name) const noexcept        { return e->hasAttribute (name); }
        juce::String value (const juce::String& name) const       { return e->getStringAttribute (name); }
        ElementSide firstChild() const noexcept                   { return { e->getFirstChildElement() }; }
        ElementSide next() const noexcept                         { return { e->getNextElement() }; }
    };

    /** The same reading of the tree of a document whose tree makes the same elements: its
        properties are the attributes (all strings, no name twice), its children the
        child elements. Names are pooled, so a name is found by the address of its text
        first.
    */
    struct TreeSide
    {
        juce::ValueTree t;
        juce::ValueTree parent;
        int index = 0;

        bool isValid() const noexcept                             { return t.isValid(); }
        bool operator== (const TreeSide& o) const noexcept        { return t == o.t; }
        juce::String tag() const                                  { return t.getType().toString(); }
        int numAttributes() const noexcept                        { return t.getNumProperties(); }
        juce::String attributeName (int i) const                  { return t.getPropertyName (i).toString(); }
        juce::String attributeValue (int i) const                 { return t.getProperty (t.getPropertyName (i)).toString(); }

        int find (const juce::String& name) const noexcept
        {
            const auto* address = name.getCharPointer().getAddress();

            for (int i = 0; i < t.getNumProperties(); ++i)
            {
                const auto candidate = t.getPropertyName (i);

                if (candidate.getCharPointer().getAddress() == address || candidate.toString() == name)
                    return i;
            }

            return -1;
        }

        bool has (const juce::String& name) const noexcept        { return find (name) >= 0; }

        juce::String value (const juce::String& name) const
        {
            const auto i = find (name);
            return i >= 0 ? attributeValue (i) : juce::String();
        }

        TreeSide firstChild() const                               { return { t.getChild (0), t, 0 }; }
        TreeSide next() const                                     { return { parent.getChild (index + 1), parent, index + 1 }; }
    };

    /** The parts of one document that prepareEditXmlForComparison changes at its root. */
    template <typename Side>
    struct DocumentParts
    {
        explicit DocumentParts (const Side& r)  : root (r)
        {
            for (auto c = r.firstChild(); c.isValid(); c = c.next())
            {
                auto found = [&c] (Side& part, const juce::Identifier& tag)
                {
                    if (! part.isValid() && c.tag().equalsIgnoreCase (tag.toString()))
                        part = c;
                };

                found (devices, ModelIds::DEVICESEX);
                found (ara, ModelIds::ARADOCUMENT);
                found (viewState, ModelIds::VIEWSTATE);
            }
        }

        Side root, devices {}, ara {}, viewState {};
    };

    /** What the comparison leaves out of one element. */
    struct ElementRules
    {
        template <typename Side>
        ElementRules (const Side& e, const DocumentParts<Side>& parts, bool insideMarkerTrack)
            : isRoot (e == parts.root), isViewState (parts.viewState.isValid() && e == parts.viewState),
              isClip (e.tag().equalsIgnoreCase (ModelIds::CLIP.toString())),
              isTrack (! isClip && e.tag().equalsIgnoreCase (ModelIds::TRACK.toString())),
              skipsColour (insideMarkerTrack)
        {
        }

        bool counts (const juce::String& name) const
        {
            if (isRoot && (name == ModelIds::appVersion.toString() || name == ModelIds::modifiedBy.toString()
                             || name == ModelIds::lastSignificantChange.toString()))
                return false;

            if (isViewState)
                for (auto& id : getViewOnlyAttributes())
                    if (name == id.toString())
                        return false;

            if (isClip && name == ModelIds::mediaId.toString())
                return false;

            if (isTrack && (name == ModelIds::inputDevice.toString() || name == ModelIds::latency.toString()))
                return false;

            return ! (skipsColour && name == ModelIds::colour.toString());
        }

        bool isRoot, isViewState, isClip, isTrack, skipsColour;
    };

    template <typename SideB>
    bool elementsMatch (const ElementSide& a, const DocumentParts<ElementSide>& partsA,
                        const SideB& b, const DocumentParts<SideB>& partsB, bool insideMarkerTrack)
    {
        if (a.tag() != b.tag())
            return false;

        const ElementRules rulesA (a, partsA, insideMarkerTrack), rulesB (b, partsB, insideMarkerTrack);
        int countedA = 0, countedB = 0;

        for (int i = 0; i < a.numAttributes(); ++i)
        {
            const auto& name = a.attributeName (i);

            if (! rulesA.counts (name))
                continue;

            ++countedA;

            if (! rulesB.counts (name) || ! b.has (name))
                return false;

            const auto& valueA = a.attributeValue (i);
            const auto valueB = b.value (name);

            if (valueA != valueB && getValueForComparison (valueA) != getValueForComparison (valueB))
                return false;
        }

        for (int i = 0; i < b.numAttributes(); ++i)
            if (rulesB.counts (b.attributeName (i)))
                ++countedB;

        if (countedA != countedB)
            return false;

        // The root's device assignments and ARA document are left out with all they hold.
        auto nextChild = [] (auto child, const auto& parts)
        {
            while (child.isValid() && ((parts.devices.isValid() && child == parts.devices)
                                         || (parts.ara.isValid() && child == parts.ara)))
                child = child.next();

            return child;
        };

        const bool childrenInsideMarkerTrack = a.tag().equalsIgnoreCase (ModelIds::MARKERTRACK.toString());
        auto childA = a.firstChild();
        auto childB = b.firstChild();

        for (;;)
        {
            if (rulesA.isRoot)  childA = nextChild (childA, partsA);
            if (rulesB.isRoot)  childB = nextChild (childB, partsB);

            if (! childA.isValid() || ! childB.isValid())
                return childA.isValid() == childB.isValid();

            if (! elementsMatch (childA, partsA, childB, partsB, childrenInsideMarkerTrack))
                return false;

            childA = childA.next();
            childB = childB.next();
        }
    }
}

bool editDocumentsMatch (const juce::XmlElement& a, const juce::XmlElement& b)
{
    const ElementSide sideA { &a }, sideB { &b };
    return elementsMatch (sideA, DocumentParts<ElementSide> (sideA), sideB, DocumentParts<ElementSide> (sideB), false);
}

bool editDocumentMatchesTree (const juce::XmlElement& a, const juce::ValueTree& b)
{
    const ElementSide sideA { &a };
    const TreeSide sideB { b, {}, 0 };
    return elementsMatch (sideA, DocumentParts<ElementSide> (sideA), sideB, DocumentParts<TreeSide> (sideB), false);
}

//==============================================================================
juce::File getTempVersionOfEditFile (const juce::File& f)
{
    // Derived from the path alone, so that an edit whose file was moved away can still
    // be saved to where it belongs.
    if (f.getFullPathName().isEmpty())
        return {};

    return f.getSiblingFile (".tmp_" + f.getFileNameWithoutExtension());
}

int removeStrayFilesOfInterruptedSaves (const juce::File& editFile)
{
    CRASH_TRACER;
    const auto tempFile = getTempVersionOfEditFile (editFile);

    if (tempFile == juce::File() || ! tempFile.getParentDirectory().isDirectory())
        return 0;

    int numRemoved = FileReplacement::removeStrayFiles (tempFile) + FileReplacement::removeStrayFiles (editFile);

    // Earlier versions wrote the copy through juce::TemporaryFile, whose sibling of the
    // copy is named "<copy>_temp<hex digits><copy>" (the copy's name has no extension, so
    // the framework takes the whole name as both name and extension).
    const auto legacyStart = tempFile.getFileNameWithoutExtension() + "_temp";
    const auto legacyEnd = tempFile.getFileExtension();

    for (const auto& entry : juce::RangedDirectoryIterator (tempFile.getParentDirectory(), false, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();

        if (name.length() <= legacyStart.length() + legacyEnd.length()
             || ! name.startsWith (legacyStart) || ! name.endsWith (legacyEnd))
            continue;

        const auto digits = name.substring (legacyStart.length(), name.length() - legacyEnd.length());

        if (digits.length() <= 8 && digits.containsOnly ("0123456789abcdef") && entry.getFile().deleteFile())
            ++numRemoved;
    }

    if (numRemoved > 0)
        juce::Logger::writeToLog ("Removed " + juce::String (numRemoved) + " unfinished file(s) of an interrupted save of "
                                    + editFile.getFullPathName());

    return numRemoved;
}

juce::File Edit::getTempVersionFile() const
{
    return getTempVersionOfEditFile (editFile);
}

void prepareEditXmlForComparison (juce::XmlElement& root)
{
    root.removeAttribute (ModelIds::appVersion);
    root.removeAttribute (ModelIds::modifiedBy);
    root.removeAttribute (ModelIds::lastSignificantChange);

    if (auto* devices = findFirstChildIgnoringCase (root, ModelIds::DEVICESEX))
        root.removeChildElement (devices, true);

    if (auto* ara = findFirstChildIgnoringCase (root, ModelIds::ARADOCUMENT))
        root.removeChildElement (ara, true);

    if (auto* viewState = findFirstChildIgnoringCase (root, ModelIds::VIEWSTATE))
        for (auto& id : getViewOnlyAttributes())
            viewState->removeAttribute (id);

    normaliseElementForComparison (root, false);
}

void normaliseElementForComparison (juce::XmlElement& e, bool insideMarkerTrack)
{
    // A plug-in's stored state ("state" of a FILTER, and its VSTDATA) is compared like
    // any other content: a changed plug-in setting is a change to save.
    if (hasTagIgnoringCase (e, ModelIds::CLIP))
    {
        e.removeAttribute (ModelIds::mediaId);
    }
    else if (hasTagIgnoringCase (e, ModelIds::TRACK))
    {
        e.removeAttribute (ModelIds::inputDevice);
        e.removeAttribute (ModelIds::latency);
    }

    if (insideMarkerTrack)
        e.removeAttribute (ModelIds::colour);

    for (int i = 0; i < e.getNumAttributes(); ++i)
    {
        const auto value = e.getAttributeValue (i);
        const auto compared = getValueForComparison (value);

        if (compared != value)
            e.setAttribute (e.getAttributeName (i), compared);
    }

    const bool isMarkerTrack = hasTagIgnoringCase (e, ModelIds::MARKERTRACK);

    for (auto* child : e.getChildIterator())
        normaliseElementForComparison (*child, isMarkerTrack);
}

//==============================================================================
bool Edit::writeToFile (const juce::File& file)
{
    CRASH_TRACER;
    const ScopedSaveWaitCursor waitCursor;
    auto xml = createDocumentToWrite (file);

    if (xml == nullptr)
        return false;

    const auto text = getDocumentText (*xml);
    return writeDocumentToFile (std::move (xml), text, file);
}

std::unique_ptr<juce::XmlElement> Edit::createDocumentToWrite (const juce::File& file)
{
    CRASH_TRACER;

    if (file.isDirectory() || ! file.hasWriteAccess())
        return {};

    if ((role & roleNotLiveEdit) == 0)
        NovationAutomap::editBeingSaved (*this);

    state.setProperty (ModelIds::appVersion, getApplicationNameAndVersion(), nullptr);
    state.setProperty (ModelIds::modifiedBy, getUserName(), nullptr);
    state.setProperty (ModelIds::mediaId, itemID.toString(), nullptr);

    flushStatesBeforeWriting();

    if (araDocument != nullptr)
        araDocument->flushStateToValueTree();

    // Each audio track writes the live state of its clips' plug-ins and clip effects;
    // a track routed to another track stores that track's current number, so that the
    // stored destination follows renumbering.
    for (auto* t : getTracksOfType<AudioTrack>())
    {
        t->flushPluginStates();

        auto& output = t->getOutput();
        const auto destID = output.getDestinationTrackID();

        if (destID.isValid())
            if (auto* dest = dynamic_cast<AudioTrack*> (findEditElementForID (destID)))
                output.setOutputToTrack (dest);
    }

    // A clip's default children not yet made are written where they would stand.
    return createEditXml (state, [this] (const juce::ValueTree& clipState, juce::XmlElement& element)
    {
        if (auto* clip = dynamic_cast<Clip*> (findEditElementForID (ProjectItemID::fromProperty (clipState, ModelIds::mediaId))))
            if (clip->state == clipState)
                clip->addUnmadeChildrenTo (element);
    });
}

bool Edit::writeDocumentToFile (std::unique_ptr<juce::XmlElement> xml, const juce::MemoryBlock& text, const juce::File& file)
{
    CRASH_TRACER;

    if (xmlEdit != nullptr)
        xmlEdit->setXml (std::move (xml), getLength());

    // The text was made in memory and is written in one checked replacement: the file is
    // either left as it was or holds every byte of the new text.
    const auto result = FileReplacement::replaceFileContent (file, text.getData(), text.getSize());

    if (result.failed())
    {
        juce::Logger::writeToLog ("*** ERROR: " + result.getErrorMessage());
        return false;
    }

    lastChangeTime = juce::Time::currentTimeMillis();
    return true;
}

bool Edit::saveTempVersion (bool forceSaveEvenIfUnchanged)
{
    CRASH_TRACER;

    if (forceSaveEvenIfUnchanged || (changed && undoManager.canUndo()) || araContentChanged)
    {
        followItemFile();
        return writeToFile (getTempVersionFile());
    }

    return true;
}

bool Edit::reportSaveFailure (const juce::File& file, bool warnUser)
{
    CRASH_TRACER;
    lastSaveFailed = true;
    juce::Logger::writeToLog ("*** ERROR: " + juce::String ("Can't write to edit file: ") + file.getFullPathName());

    if (! warnUser)
        return false;

    auto message = TRANS("Unable to save edit \"XEDTX\" to file: XFNX")
                     .replace ("XEDTX", getName())
                     .replace ("XFNX", file.getFullPathName());

    if (! file.hasWriteAccess())
        message << "\n\n(" << TRANS("File or directory is read-only") << ")";

    return showOkCancelBoxAsync (TRANS("Save edit"), message, TRANS("Carry on anyway"), TRANS("Cancel"));
}

bool Edit::save (bool warnOfFailure, bool shouldStoreDeviceAssignments,
                 bool saveEvenIfNotChanged, bool offerToDiscardChanges)
{
    CRASH_TRACER;

    // Always the file the project names for the edit's item, whatever renamed it.
    followItemFile();
    const auto file = editFile;

    if (file.getFullPathName().isEmpty())
        return false;

    // Saving the user-mapped controllers with an edit keeps their mappings as safe as the
    // edit. With none alive (not yet loaded) the stored list is left alone.
    if (! CustomControlSurface::getAllCustomControlSurfaces().isEmpty())
        CustomControlSurface::saveAllSettings();

    storeControllerMappings();

    if (shouldStoreDeviceAssignments)
        storeInputDeviceAssignments();

    const auto tempFile = getTempVersionOfEditFile (file);

    // The folder of a moved edit is made again; when that fails, so does the write.
    if (! tempFile.getParentDirectory().isDirectory())
        tempFile.getParentDirectory().createDirectory();

    removeStrayFilesOfInterruptedSaves (file);

    // The document is made once and compared with the file before the temporary copy is
    // written: a real change is stamped into the tree and into the document alike.
    std::unique_ptr<juce::XmlElement> document;

    {
        const ScopedSaveWaitCursor waitCursor;
        document = createDocumentToWrite (tempFile);
    }

    if (document == nullptr)
        return reportSaveFailure (tempFile, warnOfFailure);

    auto text = getDocumentText (*document);
    const bool contentChanged = editContentDiffers (*document, text, file);

    if (contentChanged)
    {
        const auto stamp = juce::String::toHexString (juce::Time::currentTimeMillis());

        if (lastSignificantChange.get() != stamp)
            lastSignificantChange = stamp;

        const auto newStamp = state.getProperty (ModelIds::lastSignificantChange).toString();
        const bool wasWritten = document->hasAttribute (ModelIds::lastSignificantChange);
        document->setAttribute (ModelIds::lastSignificantChange, newStamp);

        // A stamp of the same length goes into the text in place; otherwise it is written again.
        if (! (wasWritten && newStamp.containsOnly ("0123456789abcdef")
                && replaceRootAttributeInText (text, ModelIds::lastSignificantChange.toString(), newStamp)))
            text = getDocumentText (*document);
    }

    if (! writeDocumentToFile (std::move (document), text, tempFile))
        return reportSaveFailure (tempFile, warnOfFailure);

    if (contentChanged || saveEvenIfNotChanged)
    {

        XmlEdit::Ptr recordToRefresh;

        if (saveEvenIfNotChanged || offerToDiscardChanges)
            recordToRefresh = xmlEdit;

        // The project saves itself later; it learns here that one of its edits moves on.
        if (auto project = getProject())
            project->changed();

        if (offerToDiscardChanges)
        {
            const auto answer = showYesNoCancelBoxAsync (TRANS("Closing Edit"),
                                                         TRANS("Do you want to save your changes to \"XNMX\" before closing it?")
                                                           .replace ("XNMX", getName()),
                                                         TRANS("Save"), TRANS("Discard changes"), TRANS("Cancel"));

            if (answer != 1)
            {
                tempFile.deleteFile();
                return answer == 2;
            }
        }

        // An original that could not be read is kept beside the edit before the first
        // save replaces it; if it can't be kept, the file is not replaced.
        preserveUnreadableOriginal();

        bool moved = false;

        if (unreadableOriginal && ! originalPreserved && file.existsAsFile())
        {
            juce::Logger::writeToLog ("*** ERROR: Couldn't keep the unreadable edit file before replacing it: " + file.getFullPathName());
        }
        else
        {
            // Never deletes the edit file first: it is replaced in one step or kept.
            const auto result = moveFileOver (tempFile, file);
            moved = result.wasOk();

            if (! moved)
                juce::Logger::writeToLog ("*** ERROR: " + result.getErrorMessage());
        }

        bool failureResult = false;

        if (! moved)
            failureResult = reportSaveFailure (file, warnOfFailure);

        if (recordToRefresh != nullptr)
        {
            recordToRefresh->updateInfoFromXml();
            recordToRefresh->callListeners();
        }

        if (! moved)
            return failureResult;
    }

    tempFile.deleteFile();
    updateProjectItemLength();
    changed = false;
    araContentChanged = false;
    lastSaveFailed = false;
    return true;
}

//==============================================================================
bool Edit::saveAs()
{
    CRASH_TRACER;
    const auto extension = juce::String (".quorvelleedit");
    followItemFile();
    const auto oldFile = editFile;

    auto chosen = chooseFileToSave (TRANS("Save As") + "...", findUniqueFileWithNumberSuffix (oldFile),
                                    "*" + extension);

    if (chosen == juce::File())
        return false;

    chosen = chosen.withFileExtension (extension);

    if (chosen == oldFile)
        return save (true, true, false, false);

    if (chosen.existsAsFile()
         && ! showOkCancelBoxAsync (TRANS("Save Edit") + "...",
                                    TRANS("The file XFNX already exists. Do you want to overwrite it?")
                                      .replace ("XFNX", "\n\n" + chosen.getFullPathName() + "\n\n"),
                                    TRANS("Overwrite")))
        return false;

    auto project = getProject();
    auto* pm = ProjectManager::getInstance();
    auto oldItem = pm != nullptr ? pm->getProjectItem (itemID) : nullptr;

    if (project == nullptr || oldItem == nullptr)
        return false;

    if (! chosen.existsAsFile() && ! chosen.create().wasOk())
        return false;

    const auto newName = chosen.getFileNameWithoutExtension();
    auto newItem = project->createNewItem (chosen, oldItem->getType(), newName,
                                           oldItem->getDescriptionText().upToFirstOccurrenceOf ("|", false, false),
                                           oldItem->getCategory(), true);

    if (newItem == nullptr)
        return false;

    const auto oldTempFile = getTempVersionFile();

    // The copy carries the old item's name and description (named properties included),
    // then takes the chosen file's name; the file itself is not renamed.
    newItem->setName (oldItem->getName(), 2);
    newItem->setDescription (oldItem->getDescription());

    const auto properties = ProjectItem::parseNamedProperties (oldItem->getDescriptionText());

    for (int i = 0; i < properties.size(); ++i)
        newItem->setNamedProperty (properties.getAllKeys()[i], properties.getAllValues()[i]);

    newItem->setName (newName, 2);

    itemID = newItem->getID();
    state.setProperty (ModelIds::mediaId, itemID.toString(), nullptr);
    editFile = chosen;
    xmlEdit = XmlEdit::getFor (editFile);

    const bool saved = save (true, true, true, false);

    if (saved && oldTempFile != juce::File())
        oldTempFile.deleteFile();

    sendSourceFileUpdate();
    return saved;
}

void Edit::followItemFile()
{
    if (itemID.getProjectID() != 0)
    {
        if (auto* pm = ProjectManager::getInstance())
        {
            if (auto item = pm->getProjectItem (itemID))
            {
                if (const auto itemFile = item->getSourceFile(); itemFile != juce::File() && itemFile != editFile)
                {
                    // A temporary copy written under the old name goes with the file: it
                    // holds the unsaved work that opening the edit offers to recover.
                    const auto oldTemp = getTempVersionOfEditFile (editFile);
                    editFile = itemFile;
                    const auto newTemp = getTempVersionOfEditFile (editFile);

                    if (oldTemp.existsAsFile() && newTemp != juce::File() && ! newTemp.exists())
                        if (! oldTemp.moveFileTo (newTemp))
                            juce::Logger::writeToLog ("*** ERROR: Couldn't move the edit's temporary copy to " + newTemp.getFullPathName());
                }
            }
        }
    }

    if (xmlEdit != nullptr && xmlEdit->file != editFile)
        xmlEdit = XmlEdit::getFor (editFile);
}

void Edit::sendSourceFileUpdate()
{
    CRASH_TRACER;
    followItemFile();

    for (auto* track : getTracksOfType<AudioTrack>())
    {
        const auto clips = track->getClips();

        for (int i = clips.size(); --i >= 0;)
            if (auto* clip = clips.getUnchecked (i))
                clip->updateSourceReference();
    }

    for (auto* filter : getAllFilters (true))
        filter->reloadReferencedMedia();
}

} // namespace quorvelle_engine
