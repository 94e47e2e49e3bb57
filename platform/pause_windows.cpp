#include "pause.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace platform {

void PauseOneMillisecond() noexcept {
    // Sleep rounds up to the next scheduler tick, so this lasts at least 1 ms
    // and, at the default timer resolution, up to about 16 ms.
    Sleep(1);
}

} // namespace platform
