#pragma once

#include <string>
#include <string_view>

namespace speedtest {

// The text that the error report shows for an error's message: the message
// with "." added when its last character sorts after ".", so a message that
// ends in a letter or digit reads as a sentence.
inline std::string ErrorReportText(std::string_view message) {
    std::string text(message);
    // Compared as unsigned, so a message ending in a non-ASCII letter is a
    // sentence too.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        text += '.';
    }
    return text;
}

} // namespace speedtest
