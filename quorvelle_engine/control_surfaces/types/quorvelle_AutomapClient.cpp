// Making and releasing Automap connections, the null connection, and the GUID helpers.
#include "quorvelle_AutomapClient.h"

namespace quorvelle_engine
{

namespace
{
    // The library in use: none on this platform, a test's stand-in otherwise. Read and
    // written on the message thread only, as every connection call is.
    const AutomapLibrary* currentLibrary = nullptr;

    // "DLLDestroy" of the library that made the connections, kept for releasing them.
    void (*destroyEntryPoint) (Automap::Connection*) = nullptr;
}

//==============================================================================
void Automap::Client::copyText (char* buffer, const juce::String& text)
{
    if (buffer == nullptr)
        return;

    // CharPointer_UTF8::writeWithDestByteLimit cuts at a character boundary and terminates.
    juce::CharPointer_UTF8 (buffer).writeWithDestByteLimit (text.getCharPointer(), (size_t) textBufferSize);
}

Automap::Connection& getNullAutomapConnection()
{
    static Automap::NullConnection nullConnection;
    return nullConnection;
}

void setAutomapLibraryForTests (const AutomapLibrary* library)
{
    currentLibrary = library;
    destroyEntryPoint = nullptr;
}

int getAutomapLibraryStatus()
{
    if (currentLibrary == nullptr)
        return automapLibraryNotFound;

    if (currentLibrary->getVersion == nullptr)
        return automapVersionTooOld;

    const auto version = currentLibrary->getVersion();

    if (version != automapLibraryVersion)
        return version > automapLibraryVersion ? automapVersionTooNew : automapVersionTooOld;

    return currentLibrary->create != nullptr ? automapConnected : automapCreateFailed;
}

Automap::Connection* createAutomapConnection (Automap::Client* client, int* status)
{
    int result = getAutomapLibraryStatus();
    Automap::Connection* connection = &getNullAutomapConnection();

    if (currentLibrary != nullptr)
        destroyEntryPoint = currentLibrary->destroy;

    if (result == automapConnected)
    {
        if (auto* made = currentLibrary->create (client))
            connection = made;
        else
            result = automapCreateFailed;
    }

    if (status != nullptr)
        *status = result;

    return connection;
}

void releaseAutomapConnection (Automap::Connection* connection)
{
    if (connection == nullptr || connection == &getNullAutomapConnection() || destroyEntryPoint == nullptr)
        return;

    destroyEntryPoint (connection);
}

//==============================================================================
void guidToString (const AutomapGuid& guid, char* text)
{
    if (text == nullptr)
        return;

    auto* bytes = reinterpret_cast<const juce::uint8*> (guid.words);
    static const char digits[] = "0123456789ABCDEF";
    int out = 0;
    text[out++] = '{';

    for (int i = 0; i < 16; ++i)
    {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[out++] = '-';

        text[out++] = digits[bytes[i] >> 4];
        text[out++] = digits[bytes[i] & 15];
    }

    text[out++] = '}';
    text[out] = 0;
}

juce::String guidToString (const AutomapGuid& guid)
{
    char text[64];
    guidToString (guid, text);
    return juce::String (text);
}

void guidFromString (AutomapGuid& guid, const char* text)
{
    guid = {};

    if (text == nullptr)
        return;

    // Accepts the hexadecimal digits of the braced form, with or without the braces and
    // hyphens; anything else, or a count other than 32 digits, leaves the GUID zero.
    juce::uint8 bytes[16] = {};
    int numDigits = 0;

    for (auto* p = text; *p != 0; ++p)
    {
        const auto c = *p;

        if (c == '{' || c == '}' || c == '-')
            continue;

        const int value = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) c);

        if (value < 0 || numDigits >= 32)
            return;

        bytes[numDigits / 2] = (juce::uint8) ((bytes[numDigits / 2] << 4) | value);
        ++numDigits;
    }

    if (numDigits == 32)
        std::memcpy (guid.words, bytes, sizeof (bytes));
}

AutomapGuid createGuid()
{
    juce::Uuid uuid;    // random, version 4
    AutomapGuid guid;
    std::memcpy (guid.words, uuid.getRawData(), sizeof (guid.words));
    return guid;
}

} // namespace quorvelle_engine
