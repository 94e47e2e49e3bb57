#pragma once

#include <string>
#include <string_view>

namespace speedtest {

// The text that the error report shows for an error's message: the message
// with "." added when its last character sorts after ".", so a message that
// ends in a letter or digit reads as a sentence.
inline std::string ErrorReportText(std::string_view message) {
    std::string text(message);
    if (!text.empty() && text.back() > '.') {
        text += '.';
    }
    return text;
}

} // namespace speedtest
