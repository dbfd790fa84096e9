#include "quorvelle_ProjectItemID.h"

namespace quorvelle_engine
{

ProjectItemID::ProjectItemID (int projectID, int itemID) noexcept
    : combinedID ((juce::int64) ((((juce::uint64) (juce::uint32) projectID) << 32)
                                 | (juce::uint64) (juce::uint32) itemID))
{
}

ProjectItemID ProjectItemID::fromString (const juce::String& text) noexcept
{
    juce::uint32 numbers[2] = { 0, 0 };
    int current = 0;

    // The digits and separators are single bytes of the text: any byte of a longer
    // character ends the reading, as that character would.
    for (auto* t = text.toRawUTF8(); *t != 0; ++t)
    {
        const auto c = (unsigned char) *t;
        const auto lower = (unsigned char) (c | 0x20);
        const int digit = (c >= '0' && c <= '9') ? c - '0'
                        : (lower >= 'a' && lower <= 'f') ? lower - 'a' + 10
                        : -1;

        if (digit >= 0)
        {
            numbers[current] = (numbers[current] << 4) + (juce::uint32) digit;
            continue;
        }

        if ((c == '/' || c == '_') && current == 0)
        {
            current = 1;
            continue;
        }

        break;
    }

    return ProjectItemID ((int) numbers[0], (int) numbers[1]);
}

ProjectItemID ProjectItemID::fromProperty (const juce::ValueTree& tree, const juce::Identifier& property)
{
    return fromString (tree.getProperty (property).toString());
}

ProjectItemID ProjectItemID::createNewID (int projectID)
{
    return ProjectItemID (projectID, juce::Random::getSystemRandom().nextInt (maxRandomItemID));
}

namespace
{
    /** Both numbers in lower-case hexadecimal around the separator, written into one
        buffer and made into a string once: every clip made gets a new id in this form.
    */
    juce::String writeIdText (juce::uint32 projectNumber, juce::uint32 itemNumber, char separator)
    {
        char text[2 * 8 + 1];
        auto* const end = text + sizeof (text);
        auto* start = end;

        const auto writeHex = [&start] (juce::uint32 n)
        {
            do
            {
                *--start = "0123456789abcdef"[n & 15];
                n >>= 4;
            }
            while (n != 0);
        };

        writeHex (itemNumber);
        *--start = separator;
        writeHex (projectNumber);

        return juce::String (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (end));
    }
}

juce::String ProjectItemID::toString() const
{
    return writeIdText ((juce::uint32) getProjectID(), (juce::uint32) getItemID(), '/');
}

juce::String ProjectItemID::toFileNameForm() const
{
    return writeIdText ((juce::uint32) getProjectID(), (juce::uint32) getItemID(), '_');
}

} // namespace quorvelle_engine
