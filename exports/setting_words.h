#pragma once

#include "speedtest/types.h"

#include <array>
#include <optional>
#include <string_view>

namespace exports {

// A setting's value and the word for it: the exports write this word, and
// the runner's options take it.
template <typename Value> struct SettingWord {
    Value value;
    std::string_view word;
};

// In the order the runner's help and messages list them.
inline constexpr std::array<SettingWord<speedtest::TCsaMode>, 3> kCsaModeWords = {{
    {speedtest::TCsaMode::csaPerTest, "per-test"},
    {speedtest::TCsaMode::csaGlobal, "global"},
    {speedtest::TCsaMode::csaNone, "none"},
}};

inline constexpr std::array<SettingWord<speedtest::TAdBufferKind>, 2> kAdBufferKindWords = {{
    {speedtest::TAdBufferKind::abStatic, "static"},
    {speedtest::TAdBufferKind::abDynamic, "dynamic"},
}};

template <typename Value, std::size_t Count>
constexpr std::string_view WordOf(const std::array<SettingWord<Value>, Count> &words, Value value) {
    for (const SettingWord<Value> &entry : words) {
        if (entry.value == value) {
            return entry.word;
        }
    }
    return "";
}

// The value a word stands for; nothing for a word not in `words` (the
// comparison is exact, case included).
template <typename Value, std::size_t Count>
constexpr std::optional<Value> ValueOfWord(const std::array<SettingWord<Value>, Count> &words,
                                           std::string_view word) {
    for (const SettingWord<Value> &entry : words) {
        if (entry.word == word) {
            return entry.value;
        }
    }
    return std::nullopt;
}

} // namespace exports
