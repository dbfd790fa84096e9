#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>

#include <cmath>
#include <mutex>

namespace quorvelle_engine
{

GrooveTemplate::GrooveTemplate (const juce::XmlElement* xml)
{
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("GROOVETEMPLATE"))
        return;

    name = xml->getStringAttribute ("name", TRANS("Unnamed"));
    numberOfNotes = xml->getIntAttribute ("numberOfNotes", 16);
    notesPerBeat = xml->getIntAttribute ("notesPerBeat", 2);

    for (auto* e : xml->getChildIterator())
        if (e->getTagName().equalsIgnoreCase ("SHIFT"))
            shifts.add ((float) e->getDoubleAttribute ("delta", 0.0));
}

std::unique_ptr<juce::XmlElement> GrooveTemplate::createXml() const
{
    auto xml = std::make_unique<juce::XmlElement> ("GROOVETEMPLATE");
    xml->setAttribute ("name", name);
    xml->setAttribute ("numberOfNotes", numberOfNotes);
    xml->setAttribute ("notesPerBeat", notesPerBeat);

    int last = -1;

    for (int i = 0; i < juce::jmin (numberOfNotes, shifts.size()); ++i)
        if (shifts.getUnchecked (i) != 0.0f)
            last = i;

    for (int i = 0; i <= last; ++i)
    {
        const double rounded = std::nearbyint ((double) shifts.getUnchecked (i) * 1000.0) / 1000.0;
        xml->createNewChildElement ("SHIFT")->setAttribute ("delta", juce::String (rounded, 20));
    }

    return xml;
}

bool GrooveTemplate::isEmpty() const noexcept
{
    for (auto s : shifts)
        if (s != 0.0f)
            return false;

    return true;
}

//==============================================================================
namespace
{
    std::mutex grooveManagerMutex;
    GrooveTemplateManager* grooveManagerInstance = nullptr;
    bool grooveManagerBeingCreated = false;
}

GrooveTemplateManager* GrooveTemplateManager::getInstance()
{
    std::lock_guard<std::mutex> sl (grooveManagerMutex);

    if (grooveManagerInstance == nullptr && ! grooveManagerBeingCreated)
    {
        grooveManagerBeingCreated = true;
        grooveManagerInstance = new GrooveTemplateManager();
        grooveManagerBeingCreated = false;
    }

    return grooveManagerInstance;
}

GrooveTemplateManager::~GrooveTemplateManager()
{
    std::lock_guard<std::mutex> sl (grooveManagerMutex);

    if (grooveManagerInstance == this)
        grooveManagerInstance = nullptr;
}

const GrooveTemplate* GrooveTemplateManager::getTemplateByName (const juce::String& templateName) const
{
    for (auto* t : templates)
        if (t->name == templateName)
            return t;

    return nullptr;
}

void GrooveTemplateManager::reloadTemplates (const juce::XmlElement* xml)
{
    templates.clear();

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("GROOVETEMPLATES"))
        return;

    for (auto* e : xml->getChildIterator())
        if (e->getTagName().equalsIgnoreCase ("GROOVETEMPLATE"))
            templates.add (new GrooveTemplate (e));
}

void GrooveTemplateManager::updateTemplate (int index, const GrooveTemplate& t)
{
    auto newName = t.name.trim().substring (0, 32);

    if (newName.isEmpty())
        newName = TRANS("Unnamed");

    auto baseName = newName.trim();
    const int open = baseName.lastIndexOfChar ('(');
    const int close = baseName.lastIndexOfChar (')');

    if (baseName.endsWithChar (')') && open > 0 && close > open)
    {
        const auto inside = baseName.substring (open + 1, close);

        if (inside.isNotEmpty() && inside.containsOnly ("0123456789"))
            baseName = baseName.substring (0, open).trim();
    }

    if (juce::isPositiveAndBelow (index, templates.size()))
        templates.remove (index);

    for (int counter = 2; getTemplateByName (newName) != nullptr; ++counter)
        newName = baseName + " (" + juce::String (counter) + ")";

    auto* copy = new GrooveTemplate (t);
    copy->name = newName;

    if (index < 0)
        templates.add (copy);
    else
        templates.insert (juce::jmin (index, templates.size()), copy);
}

} // namespace quorvelle_engine
