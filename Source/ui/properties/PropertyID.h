// The identifier of a property row: its label text, the text's 64-bit hash and whether
// the row opens a pop-up.
#pragma once

#include <juce_core/juce_core.h>

/** Names one property of a panel or dialog. Two ids are the same property exactly when
    their hashes are equal; a text ending with "<p>" marks a control that opens a pop-up.
*/
struct PropertyID
{
    PropertyID() = default;

    explicit PropertyID (const juce::String& labelText)
        : text (labelText),
          hash (labelText.hashCode64()),
          hasPopupMarker (labelText.endsWith ("<p>"))
    {
    }

    bool operator== (const PropertyID& other) const noexcept    { return hash == other.hash; }
    bool operator!= (const PropertyID& other) const noexcept    { return hash != other.hash; }

    juce::String text;
    juce::int64 hash = 0;
    bool hasPopupMarker = false;
};

/** True when the id names the property labelled with this text. */
inline bool is (const PropertyID& id, const juce::String& labelText)    { return id == PropertyID (labelText); }

/** The caption of an id: its translated text, with a pop-up marker kept at the end. */
juce::String translateLabel (const PropertyID&);
