#pragma once

#include <quorvelle_engine/midi/quorvelle_GrooveWarp.h>

namespace quorvelle_engine
{

/** A named groove: the pattern and shifts of a GrooveShape and the name under which
    clips refer to it. Read from and written as a GROOVETEMPLATE element.
*/
class GrooveTemplate  : public GrooveShape
{
public:
    GrooveTemplate() = default;

    /** Reads a GROOVETEMPLATE element (its name compared without regard to case);
        null or another element keeps the defaults: 16 notes, 2 per beat, no shifts,
        no name.
    */
    explicit GrooveTemplate (const juce::XmlElement*);

    /** The GROOVETEMPLATE element: name, the two counts and one SHIFT per note up to
        the last note below numberOfNotes whose shift is not 0.
    */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** True when no shift is non-zero: users treat such a template as no groove. */
    bool isEmpty() const noexcept;

    /** Appends zero shifts up to the note index, then stores the value limited to -1..1
        there. A negative index changes nothing.
    */
    void setShift (int noteIndex, float value);

    juce::String name;
};

//==============================================================================
/** The process-wide list of groove templates that clips find by name.

    Message thread only for changes; the list has no lock of its own.
*/
class GrooveTemplateManager  : public juce::DeletedAtShutdown
{
public:
    /** The instance, made on first use. */
    static GrooveTemplateManager* getInstance();
    ~GrooveTemplateManager() override;

    int getNumTemplates() const noexcept                { return templates.size(); }
    const GrooveTemplate* getTemplate (int index) const { return templates[index]; }

    /** The first template whose name equals the text exactly; null when none does. */
    const GrooveTemplate* getTemplateByName (const juce::String&) const;

    /** Replaces the list by the GROOVETEMPLATE children of a GROOVETEMPLATES element;
        null or another element leaves the list empty.
    */
    void reloadTemplates (const juce::XmlElement*);

    /** Stores a copy of the template in place of the one at the index, or appends it for
        a negative index. The name is trimmed and cut to 32 characters ("Unnamed" when
        empty) and made unique with a counter in brackets: "Groove", "Groove (2)", ...
    */
    void updateTemplate (int index, const GrooveTemplate&);

    /** Deletes the template at the index, saves the list and lets playback pick up the
        change. Nothing for an index out of range.
    */
    void deleteTemplate (int index);

    /** Writes the list into the user setting "GrooveTemplates". */
    void saveTemplates();

    /** Adds every child of a ".qvlgroove" file's GROOVETEMPLATES root as a template,
        appended (a child of another name as a default template); answers how many were
        added. A file that cannot be read, is not safe to parse (see SafeXmlParser) or
        whose root is of another kind is refused and logged, and answers -1.
    */
    int importTemplateFile (const juce::File&);

    /** The built-in set of 176 templates, as a GROOVETEMPLATES element. */
    static std::unique_ptr<juce::XmlElement> createBuiltInTemplates();

    /** The extension of groove template files. */
    static constexpr const char* fileExtension = ".qvlgroove";

private:
    GrooveTemplateManager() = default;

    /** Stops recording transports and marks every edit with a transport to rebuild its
        playback, so that a changed template is heard at once.
    */
    void templatesChanged();

    juce::OwnedArray<GrooveTemplate> templates;

    JUCE_DECLARE_NON_COPYABLE (GrooveTemplateManager)
};

} // namespace quorvelle_engine
