/*
 * Joins what the caller noted about a run with what is read here from the machine and the process.
 * A library's identity is taken at load, can be compared with the file again later, and reaches
 * the context through the run's description; without one, the library now loaded is read instead.
 */
#include "exports/run_context.h"

#include "device/simulator_settings_file.h"
#include "exports/machine.h"

#include <thread>

namespace exports {

namespace fs = std::filesystem;

LibraryUsed LibraryAsLoaded(std::string side, const fs::path &file) {
    LibraryUsed library{std::move(side), IdentityOf(file.lexically_normal()), std::nullopt};
    const fs::path settingsFile =
        library.identity.path.parent_path() / korvan_sim::kSettingsFileName;
    // The simulator leaves a larger file, or anything else, unread.
    std::error_code error;
    // The order matters: file_size sets or clears the error that the last test reads.
    if (fs::is_regular_file(settingsFile, error) &&
        fs::file_size(settingsFile, error) <= korvan_sim::kMaxSettingsFileBytes && !error) {
        library.settingsFile = IdentityOf(settingsFile);
    }
    return library;
}

bool ChangedSinceLoaded(const LibraryUsed &library) {
    const LibraryIdentity now = IdentityOf(library.identity.path);
    // The modification time is left out, so rewriting the same bytes is no change. A file that has
    // since gone has no size and so differs from one that was read.
    return now.size != library.identity.size || now.sha256 != library.identity.sha256;
}

RunContext ContextOfThisRun(const RunDescription &run, std::string_view executable) {
    RunContext context;
    context.time = std::chrono::system_clock::now();
    context.date = LocalDateText();
    context.hostName = HostName();
    context.executable = std::string(executable);
    context.cpuCount = std::thread::hardware_concurrency();
#ifdef NDEBUG
    context.buildType = "release";
#else
    context.buildType = "debug";
#endif
    std::vector<LibraryUsed> libraries = run.libraries;
    if (libraries.empty()) {
        if (const auto loaded = LoadedDeviceLibrary()) {
            libraries.push_back(LibraryAsLoaded("", *loaded));
        }
    }
    bool simulator = false;
    for (LibraryUsed &library : libraries) {
        // Decided before the moves below empty the path and the settings file that it looks at.
        simulator =
            simulator || library.settingsFile || IsShippedDeviceLibrary(library.identity.path);
        context.deviceLibraries.push_back(
            {library.side, std::move(library.identity), std::move(library.settingsFile)});
    }
    // The path comes from the context, since the local entries have been moved from; their count
    // is unchanged, so empty() still holds.
    context.deviceLibrary =
        libraries.empty() ? "" : context.deviceLibraries.front().identity.path.string();
    if (simulator) {
        context.simulatorSettings = EnvironmentWithPrefix(std::string(korvan_sim::kVariablePrefix));
    }
    context.settings = run.settings;
    context.repeat = run.repeat;
    context.warmup = run.warmup;
    context.perCall = run.perCall;
    context.deviceIndex = run.deviceIndex;
    context.interleaveSeed = run.interleaveSeed;
    context.machine = run.machine;
    return context;
}

} // namespace exports
