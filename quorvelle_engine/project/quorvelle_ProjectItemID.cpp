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

    for (auto t = text.getCharPointer(); ! t.isEmpty(); ++t)
    {
        const auto c = *t;

        const int digit = juce::CharacterFunctions::getHexDigitValue (c);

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

juce::String ProjectItemID::toString() const
{
    return juce::String::toHexString ((juce::uint32) getProjectID()) + "/" + juce::String::toHexString ((juce::uint32) getItemID());
}

juce::String ProjectItemID::toFileNameForm() const
{
    return juce::String::toHexString ((juce::uint32) getProjectID()) + "_" + juce::String::toHexString ((juce::uint32) getItemID());
}

} // namespace quorvelle_engine
