#include "pause.h"

#include <cerrno>
#include <time.h>

namespace platform {

void PauseOneMillisecond() noexcept {
    timespec remaining{0, 1'000'000};
    // A signal may cut the sleep short; sleep the rest.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

} // namespace platform
