#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

// A value, or the problem that the user is told instead: what crosses a
// boundary between the program's layers (the loader, the option parser,
// the output checks, the baseline reader). Exceptions stay inside a layer.
namespace platform {

// What went wrong, as the user reads it.
struct Problem {
    std::string text;
};

template <typename Value> class [[nodiscard]] Expected {
public:
    Expected(Value value) : state_(std::move(value)) {}       // NOLINT: a value converts
    Expected(Problem problem) : state_(std::move(problem)) {} // NOLINT: so does a problem

    bool HasValue() const { return std::holds_alternative<Value>(state_); }
    explicit operator bool() const { return HasValue(); }

    // These need the value.
    Value &operator*() & {
        assert(HasValue());
        return std::get<Value>(state_);
    }
    const Value &operator*() const & {
        assert(HasValue());
        return std::get<Value>(state_);
    }
    Value &&operator*() && {
        assert(HasValue());
        return std::get<Value>(std::move(state_));
    }
    Value *operator->() { return &**this; }
    const Value *operator->() const { return &**this; }

    // This needs the problem.
    const Problem &Error() const {
        assert(!HasValue());
        return std::get<Problem>(state_);
    }

private:
    std::variant<Value, Problem> state_;
};

// Nothing to give, only whether it went well: a check.
template <> class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(Problem problem) : problem_(std::move(problem)) {} // NOLINT: a problem converts

    bool HasValue() const { return !problem_.has_value(); }
    explicit operator bool() const { return HasValue(); }

    const Problem &Error() const {
        assert(!HasValue());
        return *problem_;
    }

private:
    std::optional<Problem> problem_;
};

} // namespace platform
