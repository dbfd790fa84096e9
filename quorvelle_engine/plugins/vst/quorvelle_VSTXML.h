// Parameter descriptions that some plug-ins give in a VSTXML document: groups, names,
// short names, labels, value types and templates of repeating groups.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

//==============================================================================
/** A parsed VSTXML document. Element names are matched ignoring case, attribute names
    exactly; absent attributes read as empty text or 0. Made once and never changed.
*/
class VSTXML
{
public:
    struct Group;

    struct Base
    {
        virtual ~Base() = default;
        Group* parent = nullptr;
    };

    struct Param  : public Base
    {
        int paramID = 0;
        juce::String expr, name, label, type;
        juce::StringArray shortNames;
        int numberOfStates = 0;
        float defaultValue = 0.0f;
    };

    struct Group  : public Base
    {
        juce::String name;
        juce::OwnedArray<Base> paramTree;
    };

    struct Entry
    {
        juce::String name;
        float low = 0.0f, high = 0.0f;
        bool lowInclusive = false, highInclusive = false;
    };

    struct ValueType
    {
        juce::String name, label;
        juce::OwnedArray<Entry> entries;
    };

    struct Template
    {
        juce::String name;
        juce::OwnedArray<Param> params;
    };

    /** Reads the element and its following siblings (the children of a
        "VSTParametersStructure" element).
    */
    explicit VSTXML (const juce::XmlElement* firstChild);

    /** The description of a document: its root when that is a "VSTParametersStructure",
        else the root's first child of that name; null without one.
    */
    static std::unique_ptr<VSTXML> createFor (const juce::XmlElement& documentRoot);

    /** The same, from the document's text; null when it does not parse or has no
        description.
    */
    static std::unique_ptr<VSTXML> parse (const juce::String& documentText);

    /** The parameter that describes a plug-in parameter: the first in document order,
        depth first; null when none does.
    */
    const Param* findParam (int paramIndex) const;

    /** The name a parameter is shown with: the names of its groups, outermost first,
        each followed by " >> ", then its own.
    */
    static juce::String getFullName (const Param&);

    const ValueType* findValueType (const juce::String& name) const;

    /** The value of a template parameter's id expression with a group's variables. */
    static int evaluateExpression (const juce::String& expression, const juce::StringPairArray& variables);

    juce::OwnedArray<Base> paramTree;
    juce::OwnedArray<ValueType> valueTypes;
    juce::OwnedArray<Template> templates;

private:
    void createParam (const juce::XmlElement&, Group*, Template*);
    void createGroup (const juce::XmlElement&, Group*);
    void createValueType (const juce::XmlElement&);

    JUCE_DECLARE_NON_COPYABLE (VSTXML)
};

} // namespace quorvelle_engine
