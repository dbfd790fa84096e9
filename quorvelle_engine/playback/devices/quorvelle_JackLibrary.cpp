// Loading the JACK client library at run time.
#include "quorvelle_JackLibrary.h"
#include <dlfcn.h>

namespace quorvelle_engine
{

namespace
{
    // Does nothing on purpose: it is handed to the library as the print callback, so messages
    // passed to it vanish.
    void quiet (const char*) {}
}

JackLibrary& JackLibrary::get()
{
    static JackLibrary lib;
    return lib;
}

JackLibrary::JackLibrary()
{
    // RTLD_LOCAL keeps the library's symbols out of the lookup of other libraries, so its calls
    // are reached through the pointers bound below.
    handle = dlopen ("libjack.so.0", RTLD_LAZY | RTLD_LOCAL);

    if (handle == nullptr)
        return;

    bool all = true;

    auto bind = [this, &all] (auto& fn, const char* name)
    {
        // The parameter is a reference to the pointer member, so the reference is stripped to get
        // the function type to cast to.
        fn = reinterpret_cast<std::remove_reference_t<decltype (fn)>> (dlsym (handle, name));
        all = all && fn != nullptr;
    };

    bind (clientOpen, "jack_client_open");
    bind (clientClose, "jack_client_close");
    bind (portRegister, "jack_port_register");
    bind (portGetBuffer, "jack_port_get_buffer");
    bind (portName, "jack_port_name");
    bind (setProcessCallback, "jack_set_process_callback");
    bind (activate, "jack_activate");
    bind (deactivate, "jack_deactivate");
    bind (connect, "jack_connect");
    bind (getPorts, "jack_get_ports");
    bind (freeMemory, "jack_free");
    bind (midiEventCount, "jack_midi_get_event_count");
    bind (midiEventGet, "jack_midi_event_get");
    bind (midiClearBuffer, "jack_midi_clear_buffer");
    bind (midiEventWrite, "jack_midi_event_write");
    // One absent symbol makes this false even though other pointers are set, so callers must test
    // isLoaded() before any call.
    loaded = all;

    using PrintFn = void (*) (void (*) (const char*));

    // The two print hooks are optional: they are looked up apart from bind, and their absence
    // leaves loaded as it is.
    if (auto setError = reinterpret_cast<PrintFn> (dlsym (handle, "jack_set_error_function")))
        setError (&quiet);

    if (auto setInfo = reinterpret_cast<PrintFn> (dlsym (handle, "jack_set_info_function")))
        setInfo (&quiet);
}

JackLibrary::~JackLibrary()
{
    if (handle != nullptr)
        dlclose (handle);
}

} // namespace quorvelle_engine
