#include "scanner/LinkCollecting.h"

#include "scanner/HtmlText.h"
#include "scanner/LinkMarking.h"

namespace korvel::scanner {

namespace {

// The argument of a script call may be long, but not unbounded.
constexpr std::size_t kMaxCallArgument = 32000;

}  // namespace

bool IsPlainLinkValue(std::string_view Value) {
    return Value.find_first_of("()+[]") == std::string_view::npos;
}

bool IsPathValue(std::string_view Value) {
    if (Value.find_first_of(" ;") != std::string_view::npos) {
        return false;
    }
    return Value.find('/') != std::string_view::npos;
}

bool CleanLinkValue(std::string& Value, int LinkKind) {
    bool accepted = AsciiUpper(Value).find("TOP.WINDOW") == std::string::npos;
    // A script call such as openwin(pic.htm): keep its argument.
    const std::size_t open = Value.find('(');
    if (open != std::string::npos && open > 0) {
        Value = Value.substr(open + 1, kMaxCallArgument);
        const std::size_t close = Value.find(')');
        if (close != std::string::npos && close > 0) {
            Value.resize(close);
        }
    }
    for (const char stop : {'<', '>'}) {
        const std::size_t at = Value.find(stop);
        if (at != std::string::npos) {
            Value.resize(at);
        }
    }
    accepted = accepted && IsPlainLinkValue(Value) && Value != "=";
    if (LinkKind == markValue) {
        accepted = accepted && IsPathValue(Value);
    }
    // Cleaning can leave nothing (a call without argument); nothing is no link.
    return accepted && !Value.empty();
}

void CollectMarkedValues(std::string_view Text, const TFoundValueSink& Sink) {
    bool collecting = false;
    int linkKind = LinkKindNone;
    std::string value;
    for (const char c : Text) {
        const auto code = static_cast<unsigned char>(c);
        if (code == markAreaOpen || code == markAreaClose) {
            collecting = false;  // a value in progress is abandoned
            continue;
        }
        if (code <= 12) {
            linkKind = code;
            collecting = true;
            value.clear();
            continue;
        }
        if (!collecting) {
            continue;
        }
        if (value.empty()) {
            if (c != ' ') {
                value.push_back(c);  // even ">" starts a value
            }
            continue;
        }
        if (c != ' ' && c != '>') {
            value.push_back(c);
            continue;
        }
        collecting = false;
        const bool accepted = CleanLinkValue(value, linkKind);
        if (accepted && !Sink(value, linkKind)) {
            return;
        }
        value.clear();
    }
}

}  // namespace korvel::scanner
