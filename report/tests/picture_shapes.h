#pragma once

#include "report/picture.h"

#include <string>
#include <variant>
#include <vector>

// What the layout tests look for in a picture: its shapes of one kind, in
// the order they are drawn, and its texts.
namespace report_tests {

template <typename Shape> std::vector<Shape> All(const report::Picture &picture) {
    std::vector<Shape> found;
    for (const report::Shape &shape : picture.shapes) {
        if (const auto *one = std::get_if<Shape>(&shape)) {
            found.push_back(*one);
        }
    }
    return found;
}

inline std::vector<std::string> Texts(const report::Picture &picture) {
    std::vector<std::string> texts;
    for (const report::Text &text : All<report::Text>(picture)) {
        texts.push_back(text.text);
    }
    return texts;
}

} // namespace report_tests
