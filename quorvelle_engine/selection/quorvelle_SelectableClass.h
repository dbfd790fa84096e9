#pragma once

#include <quorvelle_engine/selection/quorvelle_SelectableList.h>

namespace quorvelle_engine
{

class Edit;
class EditViewState;
class SelectionManager;

//==============================================================================
/** What can be done with a group of selected objects of one kind: describing it,
    deciding which objects may be selected together, copying, cutting, deleting,
    pasting, selecting neighbours and bringing the selection into view.

    The application supplies one concrete class per kind of selectable and registers
    it statically for an object type with a ClassInstance; the selection managers find
    the class of a selection with findClassFor().
*/
class SelectableClass
{
public:
    SelectableClass() = default;
    virtual ~SelectableClass() = default;

    //==============================================================================
    /** The argument of addClipboardEntriesFor(). */
    struct CopyParams
    {
        SelectableList items;                       // a copy of the selection to copy
        Edit* edit = nullptr;                       // the edit the selection belongs to, may be null
        EditViewState* editViewState = nullptr;     // the view state of the selection's manager, may be null
        juce::OwnedArray<juce::XmlElement> list;    // filled by the class: one element per clipboard entry
    };

    /** The argument of selectOtherObjects(). */
    struct SelectOtherParams
    {
        SelectionManager* selectionManager = nullptr;   // the manager whose selection is to change
        SelectableList items;                           // a copy of its current selection
        int direction = 0;                              // 0 up, 1 down, 2 left, 3 right, 4 top, 5 bottom, 6 all
        bool keepOldSelection = false;                  // add to the selection instead of replacing it
        EditViewState* editViewState = nullptr;         // the view state of the manager, may be null
    };

    //==============================================================================
    /** Describes the group. By default: the object's own description for a single
        object, "123 Objects of Type: XYYZ" when all objects share one description,
        else "123 Objects" (translated, then the placeholders replaced).
    */
    virtual juce::String getDescriptionOfSelectedGroup (const SelectableList&);

    /** By default true exactly when the other class is this same class object. */
    virtual bool canClassesBeSelectedTogether (const SelectableClass* otherClass);

    /** Whether the object about to join may be selected with one already selected. */
    virtual bool canObjectsBeSelectedTogether (Selectable* selectedObject, Selectable* joiningObject);

    /** Appends one element per clipboard entry to params.list. Does nothing by default. */
    virtual void addClipboardEntriesFor (CopyParams&);

    /** Deletes the objects; partOfCut is true when this is the second half of a cut. */
    virtual void deleteSelected (const SelectableList&, bool partOfCut);

    /** Pastes the clipboard at the selection; true when it pasted. False by default. */
    virtual bool pasteClipboard (const SelectableList&, EditViewState*);

    /** True by default. */
    virtual bool canCutSelected (const SelectableList&);

    /** Changes the manager's selection to neighbouring objects. Does nothing by default. */
    virtual void selectOtherObjects (const SelectOtherParams&);

    /** Scrolls the views so that the objects are visible. Does nothing by default. */
    virtual void keepSelectedObjectOnScreen (const SelectableList&);

    //==============================================================================
    /** The class of the first registration that accepts the object, or null (also for
        a null object).
    */
    static SelectableClass* findClassFor (const Selectable*);

    //==============================================================================
    /** One registration. Constructing it appends it to the process-wide registry;
        destroying it removes it. Registrations are meant to be static objects, made
        during static initialisation; the registry has no lock.
    */
    class ClassInstanceBase
    {
    public:
        ClassInstanceBase();
        virtual ~ClassInstanceBase();

        /** This registration's class when the object is of its type, else null. */
        virtual SelectableClass* getClassForObject (const Selectable*) = 0;

        JUCE_DECLARE_NON_COPYABLE (ClassInstanceBase)
    };

    /** Registers one ClassType object for every object whose dynamic type is
        ObjectType or derived from it. Earlier registrations win, so register the most
        specific object types first.
    */
    template <class ClassType, class ObjectType>
    class ClassInstance  : public ClassInstanceBase
    {
    public:
        ClassInstance() = default;

        SelectableClass* getClassForObject (const Selectable* s) override
        {
            if (s != nullptr && dynamic_cast<const ObjectType*> (s) != nullptr)
                return &classObject;

            return nullptr;
        }

        ClassType classObject;
    };
};

//==============================================================================
/** A class of selectables with a level that a group of selected objects can move
    together: the faders of plug-in tiles find it through the class of the first
    selected object and call it while the user drags.
*/
struct SelectableClassWithVolume
{
    virtual ~SelectableClassWithVolume() = default;

    /** Moves the first selected object to the level (dB); the others keep the distance
        they had to it when the manager's selection last changed.
    */
    virtual void setVolumeDb (const SelectableList&, SelectionManager*, float dB) = 0;

    /** The level (dB) of the first selected object. */
    virtual float getVolumeDb (const SelectableList&) = 0;

    /** Sets every selected object to 0 dB. */
    virtual void resetVolume (const SelectableList&) = 0;
};

/** The same for a pan, from -1 (left) to 1 (right). */
struct SelectableClassWithPan
{
    virtual ~SelectableClassWithPan() = default;

    virtual void setPan (const SelectableList&, SelectionManager*, float pan) = 0;
    virtual float getPan (const SelectableList&) = 0;
    virtual void resetPan (const SelectableList&) = 0;
};

} // namespace quorvelle_engine
