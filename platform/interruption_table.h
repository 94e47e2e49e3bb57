#pragma once

#include <filesystem>

// Between the table of files removed on an interruption
// (interruption.cpp) and the platform's handler (interruption_<platform>.cpp).
namespace platform::interruption {

using Char = std::filesystem::path::value_type;

// Removes every file in the table. Only what a signal handler may do: it
// reads the table set aside in advance and calls RemoveFile.
void RemoveRegisteredFiles() noexcept;

// Runs the step given to UndoOnInterruption, if any.
void RunUndoStep() noexcept;

// The platform's removal of one file by its name, safe in a signal handler
// (unlink; DeleteFileW, which also takes a file still open, when it was
// opened to be shared for deletion).
void RemoveFile(const Char *name) noexcept;

} // namespace platform::interruption
