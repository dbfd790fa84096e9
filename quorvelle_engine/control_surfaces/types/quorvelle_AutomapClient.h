// The calls between the engine and the Novation Automap client library, and the way a connection is made.
#pragma once

#include <quorvelle_engine/quorvelle_JuceHeaders.h>

namespace quorvelle_engine
{

//==============================================================================
/** The 16-byte identifier exchanged with the Automap library: four 32-bit words whose bytes,
    read in memory order, are the UUID's bytes.
*/
struct AutomapGuid
{
    juce::uint32 words[4] = { 0, 0, 0, 0 };

    bool operator== (const AutomapGuid& other) const noexcept   { return std::memcmp (words, other.words, sizeof (words)) == 0; }
    bool operator!= (const AutomapGuid& other) const noexcept   { return ! operator== (other); }
    bool isNull() const noexcept                                { return operator== (AutomapGuid()); }
};

namespace Automap
{
    /** One parameter's description, laid out as the library reads it: the name in bytes 0 to 31
        (UTF-8, terminated), bytes 32 to 35 left alone, 0 at byte 36, the step count at byte 40
        and 1 at byte 44.
    */
    struct ParamInfo
    {
        char name[32];
        juce::uint8 unused[4];
        juce::int32 flags;
        juce::int32 numSteps;
        juce::int32 enabled;
    };

    //==============================================================================
    /** A connection to the Automap server, made by the library for one client. Its operations
        are in the library's order; the engine calls Initialise, Idle, ParamChanged,
        TransportChanged, ParamCountChanged, SaveMapping, LoadMapping and SetFocus, and the
        rest belong to the library's interface without being used here.
    */
    class Connection
    {
    public:
        virtual bool Initialise() = 0;                                      // 1
        virtual void Idle() = 0;                                            // 2
        virtual void ParamChanged (int index, bool fromAutomap) = 0;        // 3
        virtual void TransportChanged (int code, float value) = 0;          // 4
        virtual void unused5 (int) = 0;                                     // 5
        virtual void ParamCountChanged() = 0;                               // 6
        virtual void SaveMapping (AutomapGuid) = 0;                         // 7
        virtual void LoadMapping (AutomapGuid) = 0;                         // 8
        virtual void unused9 (bool) = 0;                                    // 9
        virtual void unused10 (bool, bool) = 0;                             // 10
        virtual void unused11 (bool, bool) = 0;                             // 11
        virtual void unused12() = 0;                                        // 12
        virtual void unused13() = 0;                                        // 13
        virtual void unused14() = 0;                                        // 14
        virtual void unused15() = 0;                                        // 15
        virtual bool unused16 (void*) = 0;                                  // 16
        virtual bool unused17 (void*) = 0;                                  // 17
        virtual void unused18 (void*, int, int, int) = 0;                   // 18
        virtual void unused19() = 0;                                        // 19
        virtual void SetFocus() = 0;                                        // 20
        virtual void unused21 (bool) = 0;                                   // 21
        virtual void unused22 (bool) = 0;                                   // 22
        virtual bool unused23() = 0;                                        // 23
        virtual bool unused24() = 0;                                        // 24
        virtual bool unused25() = 0;                                        // 25
        virtual bool unused26() = 0;                                        // 26
        virtual bool unused27() = 0;                                        // 27
        virtual void* unused28() = 0;                                       // 28
        virtual void unused29() = 0;                                        // 29
        virtual void unused30() = 0;                                        // 30
        virtual ~Connection() = default;
    };

    /** A connection that ignores every call; it answers true for Initialise, false for the
        other questions and null for the pointer. The process-wide null connection is one.
    */
    struct NullConnection  : public Connection
    {
        bool Initialise() override                          { return true; }
        void Idle() override                                {}
        void ParamChanged (int, bool) override              {}
        void TransportChanged (int, float) override         {}
        void unused5 (int) override                         {}
        void ParamCountChanged() override                   {}
        void SaveMapping (AutomapGuid) override             {}
        void LoadMapping (AutomapGuid) override             {}
        void unused9 (bool) override                        {}
        void unused10 (bool, bool) override                 {}
        void unused11 (bool, bool) override                 {}
        void unused12() override                            {}
        void unused13() override                            {}
        void unused14() override                            {}
        void unused15() override                            {}
        bool unused16 (void*) override                      { return false; }
        bool unused17 (void*) override                      { return false; }
        void unused18 (void*, int, int, int) override       {}
        void unused19() override                            {}
        void SetFocus() override                            {}
        void unused21 (bool) override                       {}
        void unused22 (bool) override                       {}
        bool unused23() override                            { return false; }
        bool unused24() override                            { return false; }
        bool unused25() override                            { return false; }
        bool unused26() override                            { return false; }
        bool unused27() override                            { return false; }
        void* unused28() override                           { return nullptr; }
        void unused29() override                            {}
        void unused30() override                            {}
    };

    //==============================================================================
    /** What the library asks of the program: one client per mapping. Texts go into the
        caller's 32-byte buffer (see copyText). The library calls these on the message thread,
        from inside one of the engine's calls of its connection.
    */
    class Client
    {
    public:
        virtual ~Client() = default;

        virtual void GetName (char* text) = 0;                              // 1
        virtual void GetManufacturer (char* text) = 0;                      // 2
        virtual void GetTypeName (char* text) = 0;                          // 3
        virtual AutomapGuid GetGuid() = 0;                                  // 4
        virtual void GetInstanceName (char* text) = 0;                      // 5
        virtual void GetInstanceLabel (char* text) = 0;                     // 6
        virtual void unnamed7() = 0;                                        // 7
        virtual int GetNumParams() = 0;                                     // 8
        virtual bool GetParamInfo (int index, ParamInfo* info) = 0;         // 9
        virtual float GetParamValue (int index, char* text) = 0;            // 10
        virtual void SetParamValue (int index, float value) = 0;            // 11
        virtual int GetNumPresets()                                         { return 0; }       // 12
        virtual int GetCurrentPreset (char* name)                           { juce::ignoreUnused (name); return -1; } // 13
        virtual void SetCurrentPreset (int index)                           { juce::ignoreUnused (index); }           // 14
        virtual bool unnamed15()                                            { return false; }   // 15
        virtual void OnTransport (int code, float value)                    { juce::ignoreUnused (code, value); }     // 16
        virtual Connection* GetConnection() = 0;                            // 17
        virtual juce::int64 unnamed18()                                     { return 0; }       // 18
        virtual int unnamed19()                                             { return 5; }       // 19
        virtual void unnamed20()                                            {}                  // 20
        virtual juce::int64 unnamed21()                                     { return 0; }       // 21

        /** Size of every text buffer the library hands over. */
        static constexpr int textBufferSize = 32;

        /** Copies the text as UTF-8 into a buffer of textBufferSize bytes, cut at a character
            boundary so that it fits with its terminator. Nothing for a null buffer.
        */
        static void copyText (char* buffer, const juce::String& text);
    };
}

//==============================================================================
/** The three entry points of a loaded Automap library. A null entry is one the library
    does not export.
*/
struct AutomapLibrary
{
    juce::int64 (*getVersion)() = nullptr;                              // "DLLGetVersion"
    Automap::Connection* (*create) (Automap::Client*) = nullptr;        // "DLLCreate"
    void (*destroy) (Automap::Connection*) = nullptr;                   // "DLLDestroy"
};

/** The only library version this program talks to. */
constexpr juce::int64 automapLibraryVersion = 10;

/** Status codes of createAutomapConnection. */
enum AutomapConnectionStatus
{
    automapConnected = 0,
    automapVersionTooOld = 1,       // below 10, no "DLLGetVersion", or no path
    automapVersionTooNew = 2,
    automapLibraryNotFound = 3,     // the library could not be opened
    automapCreateFailed = 4         // version 10, but no "DLLCreate" or it gave nothing
};

/** Makes a connection for the client. Never null: the process-wide null connection comes back
    when no real one could be made. The status code goes into status when it is not null.

    There is no Automap server for this platform, so the library never opens (status 3) unless
    a test has put its own library in place with setAutomapLibraryForTests.
*/
Automap::Connection* createAutomapConnection (Automap::Client* client, int* status);

/** What createAutomapConnection would answer, without making a connection: 0 when the
    library is there with version 10 and "DLLCreate", else the failure's code.
*/
int getAutomapLibraryStatus();

/** Hands a real connection back to the library ("DLLDestroy"); nothing for null, for the null
    connection, or when the library has no "DLLDestroy".
*/
void releaseAutomapConnection (Automap::Connection*);

/** The process-wide connection that ignores every call, given to clients whose connection
    failed. It lives until the process ends.
*/
Automap::Connection& getNullAutomapConnection();

/** Puts a library in place of the missing one (null goes back to having none). Only tests
    call this: they stand in for the Automap server with a library of their own.
*/
void setAutomapLibraryForTests (const AutomapLibrary*);

//==============================================================================
/** Writes the GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hexadecimal digits
    of the bytes in order, terminated) into a buffer of at least 64 bytes.
*/
void guidToString (const AutomapGuid&, char* text);

/** The same text as a string. */
juce::String guidToString (const AutomapGuid&);

/** Sets the GUID to zero, then reads the text when it is not null: the braced form that
    guidToString writes, also accepted without braces or hyphens. Text that is not a GUID
    leaves it zero.
*/
void guidFromString (AutomapGuid&, const char* text);

/** A new random GUID (a version 4 UUID). */
AutomapGuid createGuid();

} // namespace quorvelle_engine
