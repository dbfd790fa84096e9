// Groove templates: the GROOVETEMPLATE element, the user's set with its storage and import, and the built-in set.
#include <quorvelle_engine/model/automation/quorvelle_GrooveTemplate.h>
#include <quorvelle_engine/model/edit/quorvelle_Edit.h>
#include <quorvelle_engine/playback/quorvelle_TransportControl.h>
#include <quorvelle_engine/utilities/quorvelle_GlobalFunctions.h>
#include <quorvelle_engine/utilities/quorvelle_LogLine.h>

#include <cmath>
#include <mutex>
#include <quorvelle_engine/utilities/quorvelle_SafeXmlParser.h>

namespace quorvelle_engine
{

GrooveTemplate::GrooveTemplate (const juce::XmlElement* xml)
{
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("GROOVETEMPLATE"))
        return;

    // These fallbacks apply to missing attributes of a proper element. They give the translated
    // "Unnamed", whereas an element of another kind leaves the name empty.
    name = xml->getStringAttribute ("name", TRANS("Unnamed"));
    numberOfNotes = xml->getIntAttribute ("numberOfNotes", 16);
    notesPerBeat = xml->getIntAttribute ("notesPerBeat", 2);

    // The position among the SHIFT children is the note index, so a SHIFT without a delta still
    // counts, as a zero that holds its place.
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

    // Finds the last non-zero shift within the pattern, so trailing zeros are not written. Eight
    // notes with shifts 0, 0, 0, 0, 0.1, 0 give five SHIFT elements; a pattern without shifts
    // leaves -1 and gives none. Zeros before the last one must be written, because readers count
    // positions.
    int last = -1;

    for (int i = 0; i < juce::jmin (numberOfNotes, shifts.size()); ++i)
        if (shifts.getUnchecked (i) != 0.0f)
            last = i;

    for (int i = 0; i <= last; ++i)
    {
        // Rounds to three decimals, which removes the noise of widening a float: 0.052 held as a
        // float is slightly off as a double, becomes 52 after scaling and rounding, and is written
        // from 0.052 again.
        const double rounded = std::nearbyint ((double) shifts.getUnchecked (i) * 1000.0) / 1000.0;
        xml->createNewChildElement ("SHIFT")->setAttribute ("delta", juce::String (rounded, 20));
    }

    return xml;
}

bool GrooveTemplate::isEmpty() const noexcept
{
    // A template with no shifts at all passes the loop and counts as empty too.
    for (auto s : shifts)
        if (s != 0.0f)
            return false;

    return true;
}

void GrooveTemplate::setShift (int noteIndex, float value)
{
    if (noteIndex < 0)
        return;

    // Setting note 3 of an empty list first makes four zeros, so that the notes before it have a
    // defined shift.
    while (shifts.size() <= noteIndex)
        shifts.add (0.0f);

    // The finite test comes first because NaN fails every comparison and would slip through the
    // limits. So 1.7 is stored as 1, but infinity and NaN are stored as 0.
    shifts.set (noteIndex, juce::jlimit (-1.0f, 1.0f, std::isfinite (value) ? value : 0.0f));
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
    // Held during the whole creation, so a second thread waits and then gets the filled list. The
    // mutex is not recursive: nothing called while the list is being built may call getInstance.
    std::lock_guard<std::mutex> sl (grooveManagerMutex);

    if (grooveManagerInstance == nullptr && ! grooveManagerBeingCreated)
    {
        grooveManagerBeingCreated = true;
        // No owner is kept here; the DeletedAtShutdown base has JUCE delete the object at
        // shutdown.
        auto* manager = new GrooveTemplateManager();

        if (auto* stored = UserSettings::getInstance().getSettingElement ("GrooveTemplates"))
            manager->reloadTemplates (stored);

        // A user without templates (or who deleted them all) gets the built-in set.
        if (manager->templates.isEmpty())
            manager->reloadTemplates (createBuiltInTemplates().get());

        // Published after loading, so callers do not see a half-filled list.
        grooveManagerInstance = manager;
        grooveManagerBeingCreated = false;
    }

    return grooveManagerInstance;
}

GrooveTemplateManager::~GrooveTemplateManager()
{
    std::lock_guard<std::mutex> sl (grooveManagerMutex);

    // Clears the shared pointer so that it does not dangle after the object is gone.
    if (grooveManagerInstance == this)
        grooveManagerInstance = nullptr;
}

// Letter case counts. The list owns the template, so the pointer is good only until that entry is
// replaced, deleted or reloaded.
const GrooveTemplate* GrooveTemplateManager::getTemplateByName (const juce::String& templateName) const
{
    for (auto* t : templates)
        if (t->name == templateName)
            return t;

    return nullptr;
}

void GrooveTemplateManager::reloadTemplates (const juce::XmlElement* xml)
{
    // Clearing comes before the check, so a null or wrong element also empties the list. Names are
    // taken as read, without the uniqueness step of updateTemplate, and nothing is saved or
    // announced here.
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

    // An existing counter is taken off before a new one is tried. "Groove (2)" has its brackets at
    // 7 and 9 with "2" between them, so the base is "Groove" and a clash leads to "Groove (3)",
    // not "Groove (2) (2)". "Groove (live)" stays whole because the inside is not a number, and
    // "(2)" because nothing stands before the bracket.
    auto baseName = newName.trim();
    const int open = baseName.lastIndexOfChar ('(');
    const int close = baseName.lastIndexOfChar (')');

    if (baseName.endsWithChar (')') && open > 0 && close > open)
    {
        const auto inside = baseName.substring (open + 1, close);

        if (inside.isNotEmpty() && inside.containsOnly ("0123456789"))
            baseName = baseName.substring (0, open).trim();
    }

    // The old entry goes before the name check; otherwise a template saved under its own name
    // would clash with itself and be renumbered.
    if (juce::isPositiveAndBelow (index, templates.size()))
        templates.remove (index);

    // The wanted name is tried first, then base name and counter from 2 upwards, until one is
    // free.
    for (int counter = 2; getTemplateByName (newName) != nullptr; ++counter)
        newName = baseName + " (" + juce::String (counter) + ")";

    auto* copy = new GrooveTemplate (t);
    copy->name = newName;

    // The limit covers an index past the end. In a list of three, index 2 is removed and inserted
    // again as the last entry, while index 9 removes nothing and the copy goes in at position 3.
    if (index < 0)
        templates.add (copy);
    else
        templates.insert (juce::jmin (index, templates.size()), copy);

    saveTemplates();
    templatesChanged();
}

void GrooveTemplateManager::deleteTemplate (int index)
{
    if (! juce::isPositiveAndBelow (index, templates.size()))
        return;

    // The list owns its templates, so this destroys the object and later templates move down by
    // one index.
    templates.remove (index);
    saveTemplates();
    templatesChanged();
}

void GrooveTemplateManager::saveTemplates()
{
    juce::XmlElement list ("GROOVETEMPLATES");

    // The whole list is written anew, with each element handed over to the parent that will delete
    // it.
    for (auto* t : templates)
        list.addChildElement (t->createXml().release());

    UserSettings::getInstance().setSettingElement ("GrooveTemplates", list);
}

void GrooveTemplateManager::templatesChanged()
{
    for (auto* transport : TransportControl::getAllActiveTransports())
    {
        // A recording transport is stopped before its playback is marked for rebuilding;
        // transports that are not recording skip the stop.
        if (transport->recording)
            transport->stop (false, false, true, false);

        transport->edit.restartPlayback();
    }
}

int GrooveTemplateManager::importTemplateFile (const juce::File& file)
{
    // Through the guarded parser: a file nested deep enough to exhaust a recursive
    // parser's stack, or one that names other files as entities, is refused unread.
    auto xml = SafeXmlParser::parseFile (file).xml;

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("GROOVETEMPLATES"))
    {
        writeErrorLine ("Not a groove template file: " + file.getFullPathName());
        return -1;
    }

    int added = 0;

    // Every child becomes a template; one of another name reads as a default template.
    for (auto* e : xml->getChildIterator())
    {
        // Going through updateTemplate makes the name unique and also saves and restarts playback
        // per child, so a file of ten templates does this ten times. Two default templates become
        // "Unnamed" and "Unnamed (2)". A root without children adds nothing and gives 0, which
        // differs from the -1 of a refused file.
        updateTemplate (-1, GrooveTemplate (e));
        ++added;
    }

    return added;
}

//==============================================================================
std::unique_ptr<juce::XmlElement> GrooveTemplateManager::createBuiltInTemplates()
{
    auto list = std::make_unique<juce::XmlElement> ("GROOVETEMPLATES");

    // Builds a real template and writes it with createXml, so the built-in set has the same form
    // as a saved one: three decimals and no trailing zeros.
    const auto add = [&list] (const juce::String& name, int notesPerBeat, int numberOfNotes,
                              std::initializer_list<double> shifts)
    {
        GrooveTemplate t;
        t.name = name;
        t.notesPerBeat = notesPerBeat;
        t.numberOfNotes = numberOfNotes;

        for (auto shift : shifts)
            t.shifts.add ((float) shift);

        list->addChildElement (t.createXml().release());
    };

    // Pads to two digits, so 5 gives "05%" and the names of a family sort in order of strength.
    const auto percentName = [] (const char* family, int percent)
    {
        return juce::String (family) + " " + juce::String (percent).paddedLeft ('0', 2) + "%";
    };

    add ("slightly random", 2, 16, { 0.046, -0.033, -0.026, 0.039, -0.039, 0, 0.026, -0.046,
                                     0.033, -0.053, 0.039, -0.046, -0.033, 0.039, 0.053, -0.046 });
    add ("more random", 2, 16, { 0.145, 0.026, -0.112, 0.046, -0.092, 0.151, 0.079, -0.086,
                                 0.046, -0.138, -0.092, 0.026, -0.053, 0.105, 0.026, -0.105 });

    // Shifts for 5% to 95% in steps of 5, so index i stands for (i + 1) * 5 percent. The loops
    // below rely on these lengths: 19 here, 10 in D, 5 in E and F.
    static constexpr double S[] = { 0.052, 0.104, 0.156, 0.208, 0.26, 0.305, 0.351, 0.409, 0.455, 0.506,
                                    0.556, 0.604, 0.654, 0.708, 0.758, 0.805, 0.855, 0.909, 0.959 };
    static constexpr double D[] = { 0.052, 0.100, 0.152, 0.200, 0.252, 0.300, 0.352, 0.400, 0.452, 0.500 };
    static constexpr double E[] = { 0.05, 0.100, 0.150, 0.200, 0.250 };
    // Each row holds about a quarter, a half and three quarters of the E value at the same index:
    // 0.25 goes with 0.062, 0.125 and 0.186.
    static constexpr double F[5][3] = { { 0.012, 0.025, 0.038 }, { 0.025, 0.050, 0.075 }, { 0.037, 0.075, 0.113 },
                                        { 0.050, 0.100, 0.150 }, { 0.062, 0.125, 0.186 } };

    // The first five steps come from the table, the rest are the plain percentage: index 5 gives
    // 0.30 and index 18 gives 0.95.
    const auto B = [] (int i) { static constexpr double low[] = { 0.052, 0.100, 0.152, 0.200, 0.252 };
                                return i < 5 ? low[i] : (i + 1) * 5 / 100.0; };
    // Differs from B at indices 0, 2 and 4 alone, where it is 0.006 larger: 0.058 against 0.052.
    const auto A = [&B] (int i) { static constexpr double low[] = { 0.058, 0.100, 0.158, 0.200, 0.258 };
                                  return i < 5 ? low[i] : B (i); };
    // Rises by 0.010 per step after the table, from 0.162 at index 7 to 0.272 at index 18.
    const auto C = [] (int i) { static constexpr double low[] = { 0.032, 0.052, 0.062, 0.082, 0.100, 0.132, 0.152 };
                                return i < 7 ? low[i] : 0.162 + 0.010 * (i - 7); };

    // Both rounds use the same shift values; just the notes per beat and the label change. A round
    // adds 3 * 19 + 2 * 10 = 77 templates. Two rounds, the two random ones and the 20 at the end
    // make 176.
    for (const int notesPerBeat : { 4, 2 })
    {
        const bool quarter = notesPerBeat == 4;

        for (int i = 0; i < 19; ++i)
            add (percentName (quarter ? "Swing 1/4" : "Swing 1/2", (i + 1) * 5), notesPerBeat, 2, { 0, S[i] });

        // Push and pull differ in the sign of the fifth shift. At 5% the push form is 0, 0.058, 0,
        // 0.052, -0.032, 0.052, 0, 0.052.
        for (int i = 0; i < 19; ++i)
            add (percentName (quarter ? "PushSwing 1/4" : "PushSwing 1/2", (i + 1) * 5), notesPerBeat, 8,
                 { 0, A (i), 0, B (i), -C (i), B (i), 0, B (i) });

        for (int i = 0; i < 19; ++i)
            add (percentName (quarter ? "PullSwing 1/4" : "PullSwing 1/2", (i + 1) * 5), notesPerBeat, 8,
                 { 0, A (i), 0, B (i), C (i), B (i), 0, B (i) });

        // Five values are enough for eight notes, since the shifts after the fifth would be zeros
        // that createXml drops.
        for (int i = 0; i < 10; ++i)
            add (percentName (quarter ? "PushSnare 1/4" : "PushSnare 1/2", (i + 1) * 5), notesPerBeat, 8,
                 { 0, 0, 0, 0, -D[i] });

        for (int i = 0; i < 10; ++i)
            add (percentName (quarter ? "PullSnare 1/4" : "PullSnare 1/2", (i + 1) * 5), notesPerBeat, 8,
                 { 0, 0, 0, 0, D[i] });
    }

    // The shift climbs to its peak at the third of four notes and falls back: 25% gives 0, 0.125,
    // 0.25, 0.125. FastSlow is the same with the signs turned.
    for (int i = 0; i < 5; ++i)
        add (percentName ("SlowFast", (i + 1) * 5), 1, 4, { 0, E[i] / 2, E[i], E[i] / 2 });

    for (int i = 0; i < 5; ++i)
        add (percentName ("FastSlow", (i + 1) * 5), 1, 4, { 0, -E[i] / 2, -E[i], -E[i] / 2 });

    // The same rise and fall over eight notes, with the peak at the fifth: 5% gives 0, 0.012,
    // 0.025, 0.038, 0.05, 0.038, 0.025, 0.012.
    for (int i = 0; i < 5; ++i)
        add (percentName ("SlowFast2", (i + 1) * 5), 1, 8, { 0, F[i][0], F[i][1], F[i][2], E[i], F[i][2], F[i][1], F[i][0] });

    for (int i = 0; i < 5; ++i)
        add (percentName ("FastSlow2", (i + 1) * 5), 1, 8,
             { 0, -F[i][0], -F[i][1], -F[i][2], -E[i], -F[i][2], -F[i][1], -F[i][0] });

    return list;
}

} // namespace quorvelle_engine
