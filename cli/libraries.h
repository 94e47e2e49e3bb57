#pragma once

#include "cli/options.h"
#include "cli/outputs.h"
#include "device/library.h"
#include "platform/expected.h"

#include <string>
#include <vector>

// The device libraries of the runs: the one searched for or named by
// --library (A), and with --against the other (B).
namespace cli {

struct Libraries {
    std::vector<device::DeviceLibrary> loaded; // A first
    // What was read of each as it was loaded: its identity, its settings
    // file; each side's name with --against.
    std::vector<exports::LibraryUsed> used;
};

// Loads and checks every library before anything is written, so that a
// missing or incompatible one never ends a run half-way, and makes A the
// one in use. The problem is the loader's text for the user.
platform::Expected<Libraries> LoadLibraries(const Options &options);

// What standard error says of the libraries before the runs: each that is
// not the one installed with the program, and B that is A's own file.
void SayWhatTheLibrariesAre(const Libraries &libraries);

// After the runs: each library whose file changed during them.
void SayWhenChangedDuringTheRuns(const Libraries &libraries);

// A library's file as the lines name it.
std::string LibraryText(const device::DeviceLibrary &library);

} // namespace cli
