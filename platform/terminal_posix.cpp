/*
 * Asks isatty whether file descriptor 2 is a terminal.
 */
#include "terminal.h"

#include <unistd.h>

namespace platform {

bool StandardErrorIsTerminal() noexcept {
    return isatty(STDERR_FILENO) == 1;
}

} // namespace platform
