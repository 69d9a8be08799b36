// What a step that may fail gives back: its value, or in the program's own
// words why not. A failure a caller goes on without (a way of drawing passed
// over for the next) is no exception, and its reason is still worth saying.
#pragma once

#include <string>
#include <utility>
#include <variant>

// Why a step failed, as it returns that.
struct Failure {
    std::string why;
};

template <class T>
class [[nodiscard]] Outcome {
public:
    Outcome(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Outcome(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    explicit operator bool() const { return state_.index() == 0; }
    T& operator*() { return std::get<0>(state_); }
    const T& operator*() const { return std::get<0>(state_); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }
    // Only of a failure.
    const std::string& Why() const { return std::get<1>(state_).why; }

private:
    std::variant<T, Failure> state_;
};

// A step with nothing to give but whether it went: {} when it did.
template <>
class [[nodiscard]] Outcome<void> {
public:
    Outcome() = default;
    Outcome(Failure failure) : failed_(true), why_(std::move(failure.why)) {}

    explicit operator bool() const { return !failed_; }
    // Only of a failure.
    const std::string& Why() const { return why_; }

private:
    bool failed_ = false;
    std::string why_;
};
