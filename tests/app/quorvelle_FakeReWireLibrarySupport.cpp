// The engine tests' stand-in ReWire library, for the application's tests: a ReWire plug-in
// that opens a device with channels and MIDI buses, as the ReWire panel's rows need.
#include <tests/engine/plugins/rewire/quorvelle_FakeReWireLibrary.cpp>
