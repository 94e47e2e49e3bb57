#pragma once

namespace platform {

// Gives up the processor for about one millisecond.
void PauseOneMillisecond() noexcept;

} // namespace platform
