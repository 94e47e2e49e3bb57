#pragma once

#include "fuzz/fuzz_input.h"
#include "pictures/picture.h"

#include <cmath>
#include <string>
#include <variant>

// What the layout targets require of every picture: at most so many
// shapes, and each one drawable, at finite coordinates inside the picture.
namespace fuzz {

// The axis of a picture is at most 1000 units long and its labels at least
// 12 apart: no layout gives it more ticks than this.
inline constexpr std::size_t kMostTicks = 100;

inline void RequireDrawable(const pictures::Picture &picture, std::size_t mostShapes,
                            const std::string &detail) {
    Require(picture.shapes.size() <= mostShapes, "a bounded number of shapes", [&] {
        return detail + "\nshapes: " + std::to_string(picture.shapes.size()) + ", at most " +
               std::to_string(mostShapes);
    });
    const auto inside = [&](pictures::Point point) {
        return point.x >= 0 && point.x <= picture.width && point.y >= 0 &&
               point.y <= picture.height;
    };
    const auto finite = [](double value) { return std::isfinite(value) && value >= 0; };
    for (std::size_t i = 0; i < picture.shapes.size(); ++i) {
        const bool drawable = std::visit(
            [&](const auto &shape) {
                using Shape = std::decay_t<decltype(shape)>;
                if constexpr (std::is_same_v<Shape, pictures::Line>) {
                    return inside(shape.from) && inside(shape.to) && finite(shape.width);
                } else if constexpr (std::is_same_v<Shape, pictures::Box>) {
                    return inside(shape.topLeft) && inside(shape.bottomRight) &&
                           finite(shape.outlineWidth);
                } else if constexpr (std::is_same_v<Shape, pictures::Dot>) {
                    return inside(shape.centre) && finite(shape.radius);
                } else {
                    return inside(shape.at) && finite(shape.size);
                }
            },
            picture.shapes[i]);
        Require(drawable, "every shape lies inside the picture, at finite coordinates",
                [&] { return detail + "\nshape " + std::to_string(i); });
    }
}

} // namespace fuzz
