/*
 * Collects what identifies a file into one record: its path, size, modification time, hash and
 * version. The parts are read one after another and a failure in one does not stop the next, so a
 * record may be partly filled. The time goes from the file clock to UTC text in whole seconds.
 */
#include "exports/library_identity.h"

#include "platform/file_identity.h"

#include <chrono>
#include <cstdio>

namespace exports {

namespace {

namespace fs = std::filesystem;

std::string UtcText(fs::file_time_type time) {
    using namespace std::chrono;
    // Floored, not truncated, so that a time before 1970 splits rightly too: -1 s gives 1969-12-31
    // and 23:59:59.
    const auto seconds = floor<std::chrono::seconds>(file_clock::to_sys(time));
    const auto day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss clock(seconds - day);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<long>(clock.hours().count()),
                  static_cast<long>(clock.minutes().count()),
                  static_cast<long>(clock.seconds().count()));
    return text;
}

} // namespace

LibraryIdentity IdentityOf(const fs::path &path) {
    LibraryIdentity identity;
    identity.path = path;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error) {
        identity.size = size;
    }
    const fs::file_time_type modified = fs::last_write_time(path, error);
    if (!error) {
        identity.modified = UtcText(modified);
    }
    if (const auto digest = platform::FileSha256(path)) {
        identity.sha256 = platform::HexDigits(*digest);
    }
    identity.fileVersion = platform::FileVersion(path);
    return identity;
}

} // namespace exports
