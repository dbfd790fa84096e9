// LV2 effects for the plug-in host tests that misbehave in the process that hosts them:
// one overwrites the host's shared call segment with random words from run(), one
// crashes in run(), one crashes in cleanup() once it has run, and one never returns
// from run(). Until they misbehave they pass their stereo input through unchanged.
// They are only ever loaded in a plug-in host child.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <random>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

// Four LV2 effects share one set of callbacks and differ only in the Fault that their instantiate
// function stores in a new Instance. A host finds them through lv2_descriptor, instantiates one,
// connects its ports and calls run, where three of the faults act; the fourth waits for cleanup.
// The Instance lives from instantiate to cleanup, which deletes it. The LV2 types are declared
// here by hand, so their field order and signatures must stay those of the LV2 C interface.
extern "C"
{
    typedef void* LV2_Handle;
    struct LV2_Feature { const char* URI; void* data; };

    struct LV2_Descriptor
    {
        const char* URI;
        LV2_Handle (*instantiate) (const LV2_Descriptor*, double, const char*, const LV2_Feature* const*);
        void (*connect_port) (LV2_Handle, uint32_t, void*);
        void (*activate) (LV2_Handle);
        void (*run) (LV2_Handle, uint32_t);
        void (*deactivate) (LV2_Handle);
        void (*cleanup) (LV2_Handle);
        const void* (*extension_data) (const char*);
    };
}

namespace
{
    enum class Fault { scribble, crashInRun, crashInCleanup, hang };

    struct Instance
    {
        Fault fault;
        // Ports 0 and 1 are the inputs, 2 and 3 the outputs. Each is null until the host connects
        // it.
        float* ports[4] {};
        // Lets a host create and delete the cleanup-crashing effect without harm as long as it
        // never processed audio.
        bool hasRun = false;
    };

    /** Overwrites every mapping of the host's call segments with random words. */
    void scribbleOverSegments()
    {
        FILE* maps = std::fopen ("/proc/self/maps", "r");

        if (maps == nullptr)
            return;

        // The fixed seed gives every process the same words, and being static the sequence
        // continues from one run() to the next.
        static std::mt19937 random (12345);
        char line[1024];

        while (std::fgets (line, sizeof (line), maps) != nullptr)
        {
            if (std::strstr (line, "/dev/shm/quorvelle_ipc_") == nullptr)
                continue;

            unsigned long start = 0, end = 0;
            char perms[8] {};

            // A line starting "7f10a000-7f10c000 rw-s" gives a range of 0x2000 bytes, or 2048
            // words, with an exclusive end. Mappings without the write flag are skipped, since
            // writing there would crash instead of scribble.
            if (std::sscanf (line, "%lx-%lx %7s", &start, &end, perms) != 3 || perms[1] != 'w')
                continue;

            for (auto* p = reinterpret_cast<uint32_t*> (start); p < reinterpret_cast<uint32_t*> (end); ++p)
                *p = (uint32_t) random();
        }

        std::fclose (maps);
    }

    [[noreturn]] void crash()
    {
        // Volatile keeps the compiler from dropping the store to null. The abort ends the process
        // should the store not fault.
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        std::abort();
    }

    template <Fault fault>
    LV2_Handle instantiate (const LV2_Descriptor*, double, const char*, const LV2_Feature* const*)
    {
        auto* i = new Instance();
        i->fault = fault;
        return i;
    }

    void connectPort (LV2_Handle h, uint32_t port, void* data)
    {
        // Higher port numbers are ignored, which keeps the write inside the array.
        if (port < 4)
            static_cast<Instance*> (h)->ports[port] = static_cast<float*> (data);
    }

    void activate (LV2_Handle) {}
    void deactivate (LV2_Handle) {}

    void run (LV2_Handle h, uint32_t numSamples)
    {
        auto& i = *static_cast<Instance*> (h);
        i.hasRun = true;

        // Only scribble and crashInCleanup get past this switch and copy audio. The hang sleeps in
        // a loop, so it blocks the caller without using up a core.
        switch (i.fault)
        {
            case Fault::scribble:       scribbleOverSegments(); break;
            case Fault::crashInRun:     crash();
            case Fault::hang:           for (;;) std::this_thread::sleep_for (std::chrono::seconds (1));
            case Fault::crashInCleanup: break;
        }

        // Input c goes to output c + 2. A pair is skipped when either side is unconnected, or when
        // the host processes in place and the samples are already there.
        for (int c = 0; c < 2; ++c)
            if (i.ports[c] != nullptr && i.ports[c + 2] != nullptr && i.ports[c] != i.ports[c + 2])
                std::memcpy (i.ports[c + 2], i.ports[c], numSamples * sizeof (float));
    }

    void cleanup (LV2_Handle h)
    {
        auto* i = static_cast<Instance*> (h);

        if (i->fault == Fault::crashInCleanup && i->hasRun)
            crash();

        delete i;
    }

    const void* extensionData (const char*) { return nullptr; }

    const LV2_Descriptor descriptors[] = {
        { "urn:quorvelle:test:scribble",       instantiate<Fault::scribble>,       connectPort, activate, run, deactivate, cleanup, extensionData },
        { "urn:quorvelle:test:crash-in-run",   instantiate<Fault::crashInRun>,     connectPort, activate, run, deactivate, cleanup, extensionData },
        { "urn:quorvelle:test:crash-in-cleanup", instantiate<Fault::crashInCleanup>, connectPort, activate, run, deactivate, cleanup, extensionData },
        { "urn:quorvelle:test:hang",           instantiate<Fault::hang>,           connectPort, activate, run, deactivate, cleanup, extensionData },
    };
}

extern "C" __attribute__ ((visibility ("default"))) const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    // Indices 0 to 3 give a descriptor; the null after them tells the host that the list has
    // ended.
    return index < sizeof (descriptors) / sizeof (descriptors[0]) ? &descriptors[index] : nullptr;
}
