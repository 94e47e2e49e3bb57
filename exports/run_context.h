#pragma once

#include "exports/library_identity.h"
#include "platform/machine_state.h"
#include "speedtest/types.h"

#include <chrono>
#include <filesystem>
#include <string_view>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace exports {

// What the run's outputs record about it besides its results.
struct RunContext {
    std::string date; // local time, ISO 8601 with the offset from UTC
    // When the context was taken, after the runs: when the run ended.
    std::chrono::system_clock::time_point time{};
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
    // The machine's state as the runs had it, read before them.
    std::optional<platform::MachineState> machine;
};

// A device library loaded for the runs, as it was when it was loaded: its
// side ("A", "B") when two are compared, empty with one; its identity; and
// the simulator's settings file beside it, when there is one that the
// simulator reads (a regular file of at most 64 KiB).
struct LibraryUsed {
    std::string side;
    LibraryIdentity identity;
    std::optional<LibraryIdentity> settingsFile;
};

// Reads the identity of the library loaded from `file`, and of its
// settings file: call once it is loaded, before the runs, so that the
// identity is of the file measured.
LibraryUsed LibraryAsLoaded(std::string side, const std::filesystem::path &file);

// Whether the library's file now differs from the one read at load (its
// size or its SHA-256): replaced or written during the runs.
bool ChangedSinceLoaded(const LibraryUsed &library);

// The context of the run being reported, from the machine, the process and
// the run's settings.
struct RunDescription {
    speedtest::TRunSettings settings;
    unsigned repeat = 1;
    unsigned warmup = 0;
    bool perCall = false;
    std::optional<int> deviceIndex;
    std::optional<std::uint64_t> interleaveSeed;
    std::vector<LibraryUsed> libraries; // none: the library loaded, read now
    std::optional<platform::MachineState> machine;
};
RunContext ContextOfThisRun(const RunDescription &run, std::string_view executable);

} // namespace exports
