#pragma once

#include <string>

namespace platform {

// The decimal separator of the user's regional settings (for example "."
// or ","). Reads the settings without changing the process's own locale;
// gives "." when they name nothing usable.
std::string UserDecimalSeparator();

} // namespace platform
