// The calls of the JACK client library that the engine's own JACK clients make, loaded at run time.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>

namespace quorvelle_engine
{

/** The JACK client library, opened once per process the way JUCE opens it for audio, so
    that the program still starts where JACK is not installed. Loading it also silences
    the library's own error and information printing.
*/
struct JackLibrary
{
    /** The process's one instance, loaded on the first call. */
    static JackLibrary& get();

    /** Whether the library was found and has every call below. */
    bool isLoaded() const noexcept      { return loaded; }

    jack_client_t* (*clientOpen) (const char*, jack_options_t, jack_status_t*, ...) = nullptr;
    int (*clientClose) (jack_client_t*) = nullptr;
    jack_port_t* (*portRegister) (jack_client_t*, const char*, const char*, unsigned long, unsigned long) = nullptr;
    void* (*portGetBuffer) (jack_port_t*, jack_nframes_t) = nullptr;
    const char* (*portName) (const jack_port_t*) = nullptr;
    int (*setProcessCallback) (jack_client_t*, JackProcessCallback, void*) = nullptr;
    int (*activate) (jack_client_t*) = nullptr;
    int (*deactivate) (jack_client_t*) = nullptr;
    int (*connect) (jack_client_t*, const char*, const char*) = nullptr;
    const char** (*getPorts) (jack_client_t*, const char*, const char*, unsigned long) = nullptr;
    void (*freeMemory) (void*) = nullptr;
    uint32_t (*midiEventCount) (void*) = nullptr;
    int (*midiEventGet) (jack_midi_event_t*, void*, uint32_t) = nullptr;
    void (*midiClearBuffer) (void*) = nullptr;
    int (*midiEventWrite) (void*, jack_nframes_t, const jack_midi_data_t*, size_t) = nullptr;

private:
    JackLibrary();
    ~JackLibrary();

    void* handle = nullptr;
    bool loaded = false;
};

} // namespace quorvelle_engine
