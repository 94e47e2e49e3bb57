#pragma once

namespace platform {

// Whether standard error is an interactive terminal (not a file or pipe).
bool StandardErrorIsTerminal() noexcept;

} // namespace platform
