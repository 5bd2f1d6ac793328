// Error values that carry a chain of context messages, and a small
// result type that holds either a value or such an error.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kel {

// An error is its root cause plus the context messages added on the way up.
// Printed as the outermost context first, then each inner one, then the
// cause, joined by ": ".
class Error {
public:
    explicit Error(std::string cause) { chain_.push_back(std::move(cause)); }

    // Adds a context message above everything recorded so far.
    Error&& context(std::string message) && {
        chain_.insert(chain_.begin(), std::move(message));
        return std::move(*this);
    }
    Error& context(std::string message) & {
        chain_.insert(chain_.begin(), std::move(message));
        return *this;
    }

    // Outermost first; the last element is the root cause.
    const std::vector<std::string>& chain() const { return chain_; }

    std::string message() const {
        std::string out;
        for (std::size_t i = 0; i < chain_.size(); ++i) {
            if (i != 0) out += ": ";
            out += chain_[i];
        }
        return out;
    }

private:
    std::vector<std::string> chain_;
};

// Either a T or an Error.
template <class T>
class [[nodiscard]] Expected {
public:
    Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Expected(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    Error& error() & { return std::get<1>(state_); }
    const Error& error() const& { return std::get<1>(state_); }
    Error&& error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, Error> state_;
};

// Success carries nothing.
template <>
class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(Error error) : error_(std::move(error)) {}

    bool has_value() const { return !error_.has_value(); }
    explicit operator bool() const { return has_value(); }

    Error& error() & { return *error_; }
    const Error& error() const& { return *error_; }
    Error&& error() && { return std::move(*error_); }

private:
    std::optional<Error> error_;
};

} // namespace kel
