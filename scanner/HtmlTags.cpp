#include "scanner/HtmlTags.h"

#include <cstring>

#include "platform/AsciiText.h"

namespace korvel::scanner {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Position of the first '<' at or after From, or the text's size.
std::size_t NextOpen(std::string_view Text, std::size_t From) {
    if (From >= Text.size()) {
        return Text.size();
    }
    const void* at = std::memchr(Text.data() + From, '<', Text.size() - From);
    return at == nullptr ? Text.size()
                         : static_cast<std::size_t>(static_cast<const char*>(at) - Text.data());
}

// Position of LowerNeedle (which starts with '<') at or after From, ASCII
// case ignored; the text's size when it is not there.
std::size_t FindLower(std::string_view Text, std::size_t From, std::string_view LowerNeedle) {
    for (std::size_t at = NextOpen(Text, From); at < Text.size(); at = NextOpen(Text, at + 1)) {
        if (platform::AsciiEqualFolded(Text.substr(at, LowerNeedle.size()), LowerNeedle)) {
            return at;
        }
    }
    return Text.size();
}

std::size_t SkipSpaces(std::string_view Text, std::size_t At) {
    while (At < Text.size() && IsSpace(Text[At])) {
        ++At;
    }
    return At;
}

// Reads the attributes of a tag from At (just after its name) to its ">";
// returns the position after the tag, or npos when the text ends first.
std::size_t ReadAttributes(std::string_view Text, std::size_t At, THtmlTag& Tag) {
    const std::size_t size = Text.size();
    while (true) {
        while (At < size && (IsSpace(Text[At]) || Text[At] == '/')) {
            ++At;
        }
        if (At >= size) {
            return std::string_view::npos;
        }
        if (Text[At] == '>') {
            return At + 1;
        }
        THtmlAttribute attribute;
        const std::size_t nameStart = At++;  // a name may begin with "="
        while (At < size && !IsSpace(Text[At]) && Text[At] != '=' && Text[At] != '>' &&
               Text[At] != '/') {
            ++At;
        }
        attribute.Name = Text.substr(nameStart, At - nameStart);
        const std::size_t afterName = SkipSpaces(Text, At);
        if (afterName < size && Text[afterName] == '=') {
            At = SkipSpaces(Text, afterName + 1);
            if (At < size && (Text[At] == '"' || Text[At] == '\'')) {
                // A quoted value is one value, spaces, line breaks, the other
                // quote, "<" and ">" included.
                const std::size_t close = Text.find(Text[At], At + 1);
                if (close == std::string_view::npos) {
                    return std::string_view::npos;
                }
                attribute.Value = Text.substr(At + 1, close - At - 1);
                attribute.Quoted = true;
                At = close + 1;
            } else {
                const std::size_t valueStart = At;
                while (At < size && !IsSpace(Text[At]) && Text[At] != '>') {
                    ++At;
                }
                attribute.Value = Text.substr(valueStart, At - valueStart);
            }
        }
        Tag.Attributes.push_back(attribute);
    }
}

class TWalker {
public:
    explicit TWalker(THtmlTagSink& Sink) : sink_(Sink) {}

    // Walks Text; InScript: the text of a script, where <!-- hides nothing
    // and no element is raw text. False when the sink ended the walk.
    bool Walk(std::string_view Text, bool InScript) {
        std::size_t at = NextOpen(Text, 0);
        while (at + 1 < Text.size()) {
            const char next = Text[at + 1];
            if (next == '!' || next == '?') {
                at = SkipDeclaration(Text, at, InScript);
            } else if (IsLetter(next) ||
                       (next == '/' && at + 2 < Text.size() && IsLetter(Text[at + 2]))) {
                bool go = true;
                at = ReadTag(Text, at, InScript, go);
                if (!go) {
                    return false;
                }
            } else {
                ++at;
            }
            at = NextOpen(Text, at);
        }
        return true;
    }

private:
    std::size_t SkipDeclaration(std::string_view Text, std::size_t At, bool InScript) {
        if (Text.compare(At, 4, "<!--") == 0) {
            if (InScript) {
                return At + 4;
            }
            const std::size_t end = Text.find("-->", At + 4);
            return end == std::string_view::npos ? Text.size() : end + 3;
        }
        const std::size_t end = Text.find('>', At + 2);
        return end == std::string_view::npos ? Text.size() : end + 1;
    }

    std::size_t ReadTag(std::string_view Text, std::size_t At, bool InScript, bool& Go) {
        tag_.Closing = Text[At + 1] == '/';
        std::size_t name = At + (tag_.Closing ? 2 : 1);
        std::size_t end = name;
        while (end < Text.size() && !IsSpace(Text[end]) && Text[end] != '/' && Text[end] != '>') {
            ++end;
        }
        tag_.Name = Text.substr(name, end - name);
        tag_.Attributes.clear();
        const std::size_t after = ReadAttributes(Text, end, tag_);
        if (after == std::string_view::npos) {
            // Browsers drop a tag that the text ends in, with its attributes.
            return Text.size();
        }
        tag_.Source = Text.substr(At, after - At);
        Go = sink_.Tag(tag_);
        if (!Go || tag_.Closing || InScript) {
            return after;
        }
        if (platform::AsciiEqualFolded(tag_.Name, "style")) {
            const std::size_t close = FindLower(Text, after, "</style");
            sink_.StyleText(Text.substr(after, close - after));
            return close;
        }
        if (platform::AsciiEqualFolded(tag_.Name, "script")) {
            const std::size_t close = FindLower(Text, after, "</script");
            const std::string_view script = Text.substr(after, close - after);
            sink_.ScriptText(script);
            Go = Walk(script, true);
            return close;
        }
        return after;
    }

    THtmlTagSink& sink_;
    THtmlTag tag_;  // reused: its attribute list keeps its room between tags
};

}  // namespace

std::string_view THtmlTag::Attribute(std::string_view LowerName) const {
    for (const THtmlAttribute& attribute : Attributes) {
        if (platform::AsciiEqualFolded(attribute.Name, LowerName)) {
            return attribute.Value;
        }
    }
    return {};
}

void WalkHtmlTags(std::string_view Html, THtmlTagSink& Sink) {
    TWalker walker(Sink);
    walker.Walk(Html, false);
}

}  // namespace korvel::scanner
