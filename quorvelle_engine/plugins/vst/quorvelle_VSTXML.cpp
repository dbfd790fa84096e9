// Parameter descriptions of the VSTXML kind.
#include <quorvelle_engine/plugins/vst/quorvelle_VSTXML.h>

#include <cstdlib>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

namespace quorvelle_engine
{

namespace
{
    // Turns a VSTXML document into a tree of groups and parameters, then answers look-ups in it by
    // parameter index or value type name. Parsed text goes through createFor, which finds the
    // structure element, to the constructor, which walks its children in document order. A
    // template keeps its parameters with id expressions not yet evaluated; a group that names it
    // gets its own copies, with ids worked out from the group's variables. A template must
    // therefore come before the groups that use it.
    const char* const rootName = "VSTParametersStructure";

    bool isNamed (const juce::XmlElement& e, const char* name)
    {
        return e.getTagName().equalsIgnoreCase (name);
    }

    // A missing attribute reads as 0, and reading stops at the first character that is not part of
    // the number.
    int readInt (const juce::XmlElement& e, const char* attribute)
    {
        return std::atoi (e.getStringAttribute (attribute).toRawUTF8());
    }

    float readDecimal (const juce::String& text)
    {
        return (float) text.getDoubleValue();
    }

    // Blank items are dropped, so "Cut, ,Cutoff" gives just "Cut" and "Cutoff".
    juce::StringArray readShortNames (const juce::String& text)
    {
        juce::StringArray names;

        for (auto& item : juce::StringArray::fromTokens (text, ",", {}))
            if (item.trim().isNotEmpty())
                names.add (item.trim());

        return names;
    }

    // An underscore does not count, so it ends a word just as a space or a sign does.
    bool isWordCharacter (juce::juce_wchar c)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c);
    }

    /** Replaces each whole-word occurrence of a name, leaving the inserted text alone. */
    juce::String replaceWord (const juce::String& text, const juce::String& word, const juce::String& value)
    {
        if (word.isEmpty())
            return text;

        juce::String result;
        int i = 0;

        while (i < text.length())
        {
            const int found = text.indexOf (i, word);

            if (found < 0)
                break;

            const int after = found + word.length();
            // Both neighbours are looked up in the original text, never in the result, so an
            // inserted value cannot affect the test. With the word "gain" and the value 5,
            // "gain+gain2" becomes "5+gain2".
            const bool startsWord = found == 0 || ! isWordCharacter (text[found - 1]);
            const bool endsWord = after >= text.length() || ! isWordCharacter (text[after]);

            if (startsWord && endsWord)
            {
                result << text.substring (i, found) << value;
                i = after;
            }
            else
            {
                // Part of a longer word: copy up to and including its first character and search
                // again from the next one, so that the loop always moves forward.
                result << text.substring (i, found + 1);
                i = found + 1;
            }
        }

        return result + text.substring (i);
    }
}

//==============================================================================
VSTXML::VSTXML (const juce::XmlElement* first)
{
    // A null first element, from an empty structure, leaves the description empty.
    for (auto* e = first; e != nullptr; e = e->getNextElement())
    {
        if (isNamed (*e, "Param"))
        {
            createParam (*e, nullptr, nullptr);
        }
        else if (isNamed (*e, "ValueType"))
        {
            createValueType (*e);
        }
        else if (isNamed (*e, "Template"))
        {
            auto* t = templates.add (new Template());
            t->name = e->getStringAttribute ("name");

            // The template is passed instead of a group, so these parameters stay out of paramTree
            // and findParam does not see them.
            for (auto* child : e->getChildIterator())
                createParam (*child, nullptr, t);
        }
        else if (isNamed (*e, "Group"))
        {
            createGroup (*e, nullptr);
        }
    }
}

// Accepts the structure element as the root itself or as a direct child of the root; deeper ones
// are not searched for, and the result is then null.
std::unique_ptr<VSTXML> VSTXML::createFor (const juce::XmlElement& root)
{
    if (isNamed (root, rootName))
        return std::make_unique<VSTXML> (root.getFirstChildElement());

    for (auto* child : root.getChildIterator())
        if (isNamed (*child, rootName))
            return std::make_unique<VSTXML> (child->getFirstChildElement());

    return {};
}

// Null both for text that does not parse and for XML without the structure element.
std::unique_ptr<VSTXML> VSTXML::parse (const juce::String& text)
{
    if (auto xml = SafeXmlParser::parseText (text).xml)
        return createFor (*xml);

    return {};
}

void VSTXML::createValueType (const juce::XmlElement& e)
{
    auto* type = valueTypes.add (new ValueType());
    type->name = e.getStringAttribute ("name");
    type->label = e.getStringAttribute ("label");

    const int numChildren = e.getNumChildElements();
    int k = 0;

    for (auto* child : e.getChildIterator())
    {
        if (! isNamed (*child, "Entry"))
            continue;

        auto* entry = type->entries.add (new Entry());
        entry->name = child->getStringAttribute ("name");

        if (! child->hasAttribute ("value"))
        {
            // An entry without a range gets an equal share of 0 to 1 by its position. With four
            // entries the third (k = 2) covers 0.5 up to but not including 0.75; the last one
            // includes 1, so that the top value belongs to an entry.
            const float step = 1.0f / (float) numChildren;
            entry->low = (float) k * step;
            entry->high = (float) (k + 1) * step;
            entry->lowInclusive = true;
            entry->highInclusive = k + 1 == numChildren;
        }
        else
        {
            auto range = child->getStringAttribute ("value");
            // The direction of the brackets decides whether an end belongs to the range:
            // "[0.5,0.75[" includes 0.5 but not 0.75. They have to be read before they are
            // stripped for the number parsing.
            entry->lowInclusive = range.startsWith ("[");
            entry->highInclusive = range.endsWith ("]");
            range = range.removeCharacters ("[]");
            // Text without a comma gives the same number for both ends.
            entry->low = readDecimal (range.upToFirstOccurrenceOf (",", false, false));
            entry->high = readDecimal (range.fromLastOccurrenceOf (",", false, false));
        }

        ++k;
    }
}

void VSTXML::createParam (const juce::XmlElement& e, Group* group, Template* templ)
{
    auto p = std::make_unique<Param>();

    // A template's id may contain variables, so it is kept as text until createGroup evaluates it
    // for a particular group.
    if (templ != nullptr)
        p->expr = e.getStringAttribute ("id");
    else
        p->paramID = readInt (e, "id");

    p->name = e.getStringAttribute ("name");
    p->label = e.getStringAttribute ("label");
    p->type = e.getStringAttribute ("type");
    p->numberOfStates = readInt (e, "numberOfStates");
    p->defaultValue = readDecimal (e.getStringAttribute ("defaultValue"));
    p->shortNames = readShortNames (e.getStringAttribute ("shortName"));

    if (group != nullptr)
    {
        // The parent link does not own the group; the group's paramTree takes over the parameter.
        p->parent = group;
        group->paramTree.add (p.release());
    }
    else if (templ != nullptr)
    {
        templ->params.add (p.release());
    }
    else
    {
        paramTree.add (p.release());
    }
}

void VSTXML::createGroup (const juce::XmlElement& e, Group* parent)
{
    auto* group = new Group();
    group->name = e.getStringAttribute ("name");

    if (parent != nullptr)
    {
        group->parent = parent;
        parent->paramTree.add (group);
    }
    else
    {
        paramTree.add (group);
    }

    // A group that names a template is filled from that template alone; its child elements are not
    // read.
    if (! e.hasAttribute ("template"))
    {
        for (auto* child : e.getChildIterator())
        {
            if (isNamed (*child, "Param"))
                createParam (*child, group, nullptr);
            else if (isNamed (*child, "Group"))
                createGroup (*child, group);
        }

        return;
    }

    const auto templateName = e.getStringAttribute ("template");
    juce::StringPairArray variables;

    for (auto& item : juce::StringArray::fromTokens (e.getStringAttribute ("values"), ";", {}))
    {
        const auto trimmed = item.trim();

        // Values are reduced to integers here, so "offset=16" stores "16" and a value that is not
        // a number stores "0". Items without an equals sign are skipped.
        if (trimmed.containsChar ('='))
            variables.set (trimmed.upToFirstOccurrenceOf ("=", false, false),
                           juce::String (trimmed.fromFirstOccurrenceOf ("=", false, false).getIntValue()));
    }

    for (auto* t : templates)
    {
        if (t->name != templateName)
            continue;

        for (auto* tp : t->params)
        {
            // Each group needs copies of its own, since the parent and the evaluated id differ
            // from group to group.
            auto* p = new Param();
            p->parent = group;
            p->name = tp->name;
            p->label = tp->label;
            p->type = tp->type;
            p->numberOfStates = tp->numberOfStates;
            p->defaultValue = tp->defaultValue;
            p->shortNames = tp->shortNames;
            p->paramID = evaluateExpression (tp->expr, variables);
            group->paramTree.add (p);
        }
    }
}

//==============================================================================
int VSTXML::evaluateExpression (const juce::String& expression, const juce::StringPairArray& variables)
{
    auto text = expression;

    // Names must be replaced before the filter below, which strips letters. With offset = 16,
    // "offset + 3" becomes "16 + 3" and evaluates to 19.
    for (int i = 0; i < variables.size(); ++i)
        text = replaceWord (text, variables.getAllKeys()[i], variables.getAllValues()[i]);

    // Spaces around the signs make each sign and number a token of its own.
    text = text.retainCharacters ("01234567890-+").replace ("+", " + ").replace ("-", " - ");

    int sum = 0;
    bool plus = true;

    for (auto& piece : juce::StringArray::fromTokens (text, " ", {}))
    {
        // A sign holds until the next one, and an empty token adds 0, so the gap before a leading
        // minus does no harm: "-5+2" gives -3.
        if (piece == "+")       plus = true;
        else if (piece == "-")  plus = false;
        else                    sum += (plus ? 1 : -1) * piece.getIntValue();
    }

    return sum;
}

// Searches depth first in document order, so the first parameter wins when an id occurs twice.
// Null when no parameter has the id.
const VSTXML::Param* VSTXML::findParam (int index) const
{
    std::function<const Param* (const juce::OwnedArray<Base>&)> search = [&] (const juce::OwnedArray<Base>& tree) -> const Param*
    {
        for (auto* b : tree)
        {
            if (auto* p = dynamic_cast<const Param*> (b))
            {
                if (p->paramID == index)
                    return p;
            }
            else if (auto* g = dynamic_cast<const Group*> (b))
            {
                if (auto* found = search (g->paramTree))
                    return found;
            }
        }

        return nullptr;
    };

    return search (paramTree);
}

// Walks from the parameter up to the outermost group, putting each name in front: "Cutoff" in
// "Filter" in "Osc" gives "Osc >> Filter >> Cutoff".
juce::String VSTXML::getFullName (const Param& p)
{
    auto name = p.name;

    for (auto* g = p.parent; g != nullptr; g = g->parent)
        name = g->name + " >> " + name;

    return name;
}

// The name must match exactly, including case, unlike the element names; the first match is
// returned, and it still belongs to this object.
const VSTXML::ValueType* VSTXML::findValueType (const juce::String& name) const
{
    for (auto* t : valueTypes)
        if (t->name == name)
            return t;

    return nullptr;
}

} // namespace quorvelle_engine
