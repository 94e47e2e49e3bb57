#pragma once

#include "report/library_identity.h"
#include "speedtest/types.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace report {

// What the run's outputs record about it besides its results.
struct RunContext {
    std::string date; // local time, ISO 8601 with the offset from UTC
    std::string hostName;
    std::string executable;
    unsigned cpuCount = 0;
    std::string buildType;     // "release" or "debug"
    std::string deviceLibrary; // the device library's file as loaded (the first one's)
    // Each device library the runs used, with its side ("A", "B") when two
    // were compared, empty with one.
    struct Library {
        std::string side;
        LibraryIdentity identity;
        // The simulator's settings file beside it, when there is one.
        std::optional<LibraryIdentity> settingsFile;
    };
    std::vector<Library> deviceLibraries;
    // The simulator's variables that are set (the others take its
    // defaults), when a device library is the simulator: the one installed,
    // or one with a settings file beside it.
    std::optional<std::vector<std::pair<std::string, std::string>>> simulatorSettings;
    speedtest::TRunSettings settings;
    unsigned repeat = 1;
    unsigned warmup = 0;
    bool perCall = false;
    std::optional<int> deviceIndex; // the chosen index, if not the only device
    // The seed of the runs' shuffled orders, when they were interleaved.
    std::optional<std::uint64_t> interleaveSeed;
};

} // namespace report
