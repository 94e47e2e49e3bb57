#pragma once

class QWidget;

namespace bench {

// The descriptor on which the start-up timer waits for its one byte.
inline constexpr int kShownDescriptor = 3;

// Once the window has been painted for the first time, and the rest of that
// paint (its children, the flush to the screen) is done, writes one byte to
// kShownDescriptor and ends the application's message loop.
void SignalWhenFirstPainted(QWidget &window);

} // namespace bench
