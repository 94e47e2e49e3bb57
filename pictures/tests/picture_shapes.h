#pragma once

#include "pictures/picture.h"

#include <string>
#include <variant>
#include <vector>

// What the layout tests look for in a picture: its shapes of one kind, in
// the order they are drawn, and its texts.
namespace pictures_tests {

template <typename Shape> std::vector<Shape> All(const pictures::Picture &picture) {
    std::vector<Shape> found;
    for (const pictures::Shape &shape : picture.shapes) {
        if (const auto *one = std::get_if<Shape>(&shape)) {
            found.push_back(*one);
        }
    }
    return found;
}

inline std::vector<std::string> Texts(const pictures::Picture &picture) {
    std::vector<std::string> texts;
    for (const pictures::Text &text : All<pictures::Text>(picture)) {
        texts.push_back(text.text);
    }
    return texts;
}

} // namespace pictures_tests
