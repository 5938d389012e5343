// The one error style above platform/: a step that can fail returns an Outcome of its
// own enum class (its first value, 0, is success), with the errno behind a failure and
// the text to show the user. The caller decides whether to show it or end the program.
#pragma once
#include <string>
#include <utility>

template <typename Status>
struct Outcome {
    Status status{};       // Status{} (the first value) is success
    int error = 0;         // errno of the call that failed, 0 when none
    std::string text;      // what to tell the user; empty when there is nothing to say

    bool ok() const { return status == Status{}; }
};

// A failure of the given kind, with its errno and text.
template <typename Status>
Outcome<Status> failed(Status status, std::string text, int error = 0) {
    return Outcome<Status>{status, error, std::move(text)};
}
