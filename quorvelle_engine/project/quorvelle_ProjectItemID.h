#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

/** The identifier of one media item of a project (an edit, an audio file, a MIDI file,
    a video), also used for the model objects that an edit owns.

    One 64-bit value: the project id in the high 32 bits, the item id in the low 32 bits.
    The value 0 is the invalid id.

    Text form: both numbers in lower-case hexadecimal joined by "/" ("1a2/3f"); inside file
    names they are joined by "_". fromString reads either form.
*/
class ProjectItemID
{
public:
    ProjectItemID() noexcept = default;
    explicit ProjectItemID (juce::int64 rawID) noexcept  : combinedID (rawID) {}
    ProjectItemID (int projectID, int itemID) noexcept;

    /** Reads the text form: hexadecimal digits (either case) fill the project number,
        the first "/" or "_" switches to the item number, and any other character, a
        second separator or the end of the text stops the reading.
    */
    static ProjectItemID fromString (const juce::String&) noexcept;

    /** Reads the named property of a tree as text; 0 when it is absent. */
    static ProjectItemID fromProperty (const juce::ValueTree&, const juce::Identifier&);

    /** A new id in the given project, whose item part is a random number below 67108863. */
    static ProjectItemID createNewID (int projectID);

    /** The upper bound (exclusive) of the random item numbers of new ids. */
    static constexpr int maxRandomItemID = 67108863;

    juce::String toString() const;
    juce::String toFileNameForm() const;

    int getProjectID() const noexcept       { return (int) (juce::uint32) (((juce::uint64) combinedID) >> 32); }
    int getItemID() const noexcept          { return (int) (juce::uint32) (((juce::uint64) combinedID) & 0xffffffffu); }
    juce::int64 getRawID() const noexcept   { return combinedID; }

    bool isValid() const noexcept           { return combinedID != 0; }
    bool isInvalid() const noexcept         { return combinedID == 0; }

    bool operator== (const ProjectItemID& other) const noexcept  { return combinedID == other.combinedID; }
    bool operator!= (const ProjectItemID& other) const noexcept  { return combinedID != other.combinedID; }
    /** Ordered as signed 64-bit numbers. */
    bool operator<  (const ProjectItemID& other) const noexcept  { return combinedID < other.combinedID; }

    /** Hashes an id for unordered containers. */
    struct Hash
    {
        size_t operator() (const ProjectItemID& id) const noexcept   { return std::hash<juce::int64>() (id.combinedID); }
    };

private:
    juce::int64 combinedID = 0;
};

} // namespace quorvelle_engine

namespace juce
{
    /** Lets a juce::CachedValue hold a ProjectItemID stored in its text form. */
    template <>
    struct VariantConverter<quorvelle_engine::ProjectItemID>
    {
        static quorvelle_engine::ProjectItemID fromVar (const var& v)
        {
            return quorvelle_engine::ProjectItemID::fromString (v.toString());
        }

        static var toVar (const quorvelle_engine::ProjectItemID& id)
        {
            return id.toString();
        }
    };
}
