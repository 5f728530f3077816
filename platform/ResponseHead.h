#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvel::platform {

// The head of one HTTP response, collected line by line as it arrives. A
// new status line starts a new head, so after redirects and interim (1xx)
// answers only the last response's head remains.
class ResponseHead {
public:
    // Adds one received line (with or without its line end). Returns true
    // when it was the blank line that closes the head.
    bool AddLine(std::string line);
    void Clear();

    // Status line and headers, each line ending in CR LF, the closing blank
    // line included once it has arrived. No length limit.
    const std::string& Raw() const { return raw_; }
    // Status code from the status line; 0 before one arrived or when it does
    // not carry a decimal code.
    int StatusCode() const { return statusCode_; }
    // Value of the first header of that name (ASCII case ignored), trimmed.
    std::optional<std::string> Header(const std::string& name) const;
    std::optional<std::string> ContentType() const { return Header("Content-Type"); }
    // Content-Length as a decimal number; absent or not a plain decimal
    // number (or out of range) gives nullopt.
    std::optional<std::int64_t> ContentLength() const;

private:
    std::string raw_;
    int statusCode_ = 0;
};

}  // namespace korvel::platform
