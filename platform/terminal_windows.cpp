/*
 * Asks whether the descriptor behind stderr is a character device.
 */
#include "terminal.h"

#include <cstdio>
#include <io.h>

namespace platform {

bool StandardErrorIsTerminal() noexcept {
    return _isatty(_fileno(stderr)) != 0;
}

} // namespace platform
