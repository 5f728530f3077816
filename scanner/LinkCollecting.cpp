#include "scanner/LinkCollecting.h"

#include "platform/AsciiText.h"
#include "scanner/HtmlText.h"
#include "scanner/LinkKinds.h"

namespace korvel::scanner {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsQuote(char c) {
    return c == '\'' || c == '"';
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '.';
}

std::string Trimmed(std::string_view Text) {
    std::string result;
    result.reserve(Text.size());
    // Line breaks, tabs and every other control byte go, as they always have.
    for (const char c : Text) {
        if (static_cast<unsigned char>(c) >= 32) {
            result.push_back(c);
        }
    }
    return std::string(platform::TrimBlanks(result));
}

// The first argument of a script call: the text after its "(" up to the
// ")", without quotes; a quoted argument ends at its own quote, another one
// at a comma.
std::string CallArgument(const std::string& Call) {
    const std::size_t open = Call.find('(');
    if (open == std::string::npos) {
        return {};
    }
    std::size_t at = open + 1;
    while (at < Call.size() && IsSpace(Call[at])) {
        ++at;
    }
    if (at < Call.size() && (Call[at] == '\'' || Call[at] == '"')) {
        const std::size_t close = Call.find(Call[at], at + 1);
        return close == std::string::npos ? std::string{} : Call.substr(at + 1, close - at - 1);
    }
    const std::size_t end = Call.find_first_of("),", at);
    return Trimmed(Call.substr(at, end == std::string::npos ? std::string::npos : end - at));
}

// A file name that is nothing but an extension (".jpg") would be saved as a
// hidden file; "." and ".." are folders.
bool IsExtensionOnly(std::string_view Value) {
    const std::size_t end = Value.find_first_of("?#");
    std::string_view path = Value.substr(0, end);
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.size() > 1 && name.front() == '.' && name != "..";
}

bool HasDigitsOnly(std::string_view Value) {
    return Value.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

bool IsScriptCall(std::string_view Value) {
    if (platform::AsciiStartsWithFolded(Value, "javascript:")) {
        return true;
    }
    std::size_t at = 0;
    while (at < Value.size() && IsNameChar(Value[at])) {
        ++at;
    }
    if (at == 0 || at >= Value.size() || Value[at] != '(') {
        return false;
    }
    std::string_view tail = Value;
    while (!tail.empty() && (tail.back() == ';' || IsSpace(tail.back()))) {
        tail.remove_suffix(1);
    }
    return !tail.empty() && tail.back() == ')';
}

bool IsScriptExpression(std::string_view Value) {
    if (Value.empty()) {
        return false;
    }
    // A quote inside a name is part of it (O'Brien.jpg, as a value quoted with
    // the other quote holds it); one at an end, or escaped, is a string's.
    if (IsQuote(Value.front()) || IsQuote(Value.back()) ||
        Value.find("\\'") != std::string_view::npos ||
        Value.find("\\\"") != std::string_view::npos) {
        return true;
    }
    for (std::size_t at = Value.find('+'); at != std::string_view::npos;
         at = Value.find('+', at + 1)) {
        if (at == 0 || at + 1 == Value.size() || IsSpace(Value[at - 1]) || IsSpace(Value[at + 1]) ||
            IsQuote(Value[at - 1]) || IsQuote(Value[at + 1])) {
            return true;
        }
    }
    return false;
}

bool IsPathValue(std::string_view Value) {
    if (Value.find_first_of(" ;") != std::string_view::npos) {
        return false;
    }
    return Value.find('/') != std::string_view::npos;
}

bool CleanLinkValue(std::string& Value, int LinkKind) {
    Value = Trimmed(Value);
    if (AsciiUpper(Value).find("TOP.WINDOW") != std::string::npos) {
        return false;
    }
    if (IsScriptCall(Value)) {
        Value = CallArgument(Value);
        // javascript:void(0) and the like name no address.
        if (HasDigitsOnly(Value)) {
            return false;
        }
    }
    if (Value.empty() || Value == "=" || IsScriptExpression(Value) ||
        platform::AsciiStartsWithFolded(Value, "data:") ||
        platform::AsciiStartsWithFolded(Value, "blob:") || IsExtensionOnly(Value)) {
        return false;
    }
    if (LinkKind == markValue && !IsPathValue(Value)) {
        return false;
    }
    // As browsers send them: a space, a double quote and angle brackets
    // cannot stand in an address as they are.
    if (Value.find_first_of(" \"<>") != std::string::npos) {
        Value = platform::PercentEncode(Value, [](unsigned char byte) {
            return byte == ' ' || byte == '"' || byte == '<' || byte == '>';
        });
    }
    return true;
}

}  // namespace korvel::scanner
