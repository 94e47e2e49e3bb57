#include "decimal_separator.h"

#include <langinfo.h>
#include <locale.h>

namespace platform {

std::string UserDecimalSeparator() {
    // newlocale with "" reads LC_ALL, LC_NUMERIC and LANG from the
    // environment, as the user set them, and leaves the global locale alone.
    locale_t userLocale = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
    if (userLocale == static_cast<locale_t>(nullptr)) {
        return ".";
    }
    std::string separator = nl_langinfo_l(RADIXCHAR, userLocale);
    freelocale(userLocale);
    return separator.empty() ? "." : separator;
}

} // namespace platform
