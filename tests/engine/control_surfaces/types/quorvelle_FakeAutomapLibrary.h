// A stand-in for the Automap client library: connections that record the calls they get.
#pragma once

#include <quorvelle_engine/control_surfaces/types/quorvelle_AutomapClient.h>

namespace quorvelle_test
{

/** A connection that writes each call the engine makes into its library's call list, as
    "<operation> <arguments>" under the calling client.
*/
struct FakeAutomapConnection  : public quorvelle_engine::Automap::NullConnection
{
    FakeAutomapConnection (struct FakeAutomapLibrary& l, quorvelle_engine::Automap::Client* c, int n)
        : library (l), client (c), number (n) {}
    ~FakeAutomapConnection() override;

    void record (const juce::String& call);

    bool Initialise() override                          { record ("Initialise"); return true; }
    void Idle() override                                { record ("Idle"); }
    void ParamChanged (int index, bool flag) override   { record ("ParamChanged " + juce::String (index) + " " + juce::String ((int) flag)); }
    void TransportChanged (int code, float v) override  { record ("TransportChanged " + juce::String (code) + " " + juce::String (v)); }
    void ParamCountChanged() override                   { record ("ParamCountChanged"); }
    void SaveMapping (quorvelle_engine::AutomapGuid g) override { record ("SaveMapping " + quorvelle_engine::guidToString (g)); }
    void LoadMapping (quorvelle_engine::AutomapGuid g) override { record ("LoadMapping " + quorvelle_engine::guidToString (g)); }
    void SetFocus() override                            { record ("SetFocus"); }

    FakeAutomapLibrary& library;
    quorvelle_engine::Automap::Client* client;
    const int number;
};

/** Installs itself as the Automap library while it exists. version is what "DLLGetVersion"
    answers; the has... flags leave entry points out; createGivesNull makes "DLLCreate" fail.
*/
struct FakeAutomapLibrary
{
    FakeAutomapLibrary (juce::int64 versionToReport = 10, bool hasGetVersion = true, bool hasCreate = true,
                        bool createGivesNull = false)
        : version (versionToReport), failCreate (createGivesNull)
    {
        current() = this;
        table.getVersion = hasGetVersion ? &getVersionEntry : nullptr;
        table.create = hasCreate ? &createEntry : nullptr;
        table.destroy = &destroyEntry;
        quorvelle_engine::setAutomapLibraryForTests (&table);
    }

    ~FakeAutomapLibrary()
    {
        quorvelle_engine::setAutomapLibraryForTests (nullptr);
        current() = nullptr;
    }

    static FakeAutomapLibrary*& current()   { static FakeAutomapLibrary* library = nullptr; return library; }

    static juce::int64 getVersionEntry()    { return current()->version; }

    static quorvelle_engine::Automap::Connection* createEntry (quorvelle_engine::Automap::Client* client)
    {
        auto* library = current();

        if (library->failCreate)
            return nullptr;

        auto* c = new FakeAutomapConnection (*library, client, ++library->numCreated);
        library->live.add (c);
        return c;
    }

    static void destroyEntry (quorvelle_engine::Automap::Connection* c)
    {
        ++current()->numDestroyed;
        delete c;
    }

    /** The calls recorded for one client (without its number), in order. */
    juce::StringArray callsOf (const quorvelle_engine::Automap::Client* client) const
    {
        juce::StringArray result;

        for (auto& [c, text] : calls)
            if (c == client)
                result.add (text);

        return result;
    }

    /** The live connection of a client, or null. */
    FakeAutomapConnection* connectionOf (const quorvelle_engine::Automap::Client* client) const
    {
        for (auto* c : live)
            if (c->client == client)
                return c;

        return nullptr;
    }

    juce::int64 version;
    bool failCreate;
    quorvelle_engine::AutomapLibrary table;
    int numCreated = 0, numDestroyed = 0;
    juce::Array<FakeAutomapConnection*> live;
    std::vector<std::pair<const quorvelle_engine::Automap::Client*, juce::String>> calls;
};

inline FakeAutomapConnection::~FakeAutomapConnection()   { library.live.removeFirstMatchingValue (this); }

inline void FakeAutomapConnection::record (const juce::String& call)
{
    library.calls.emplace_back (client, call);
}

} // namespace quorvelle_test
