// The head scan: the page's head section, its title and its head tags, and
// the tag parser on its own.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "scanner/HtmlText.h"
#include "scanner/PageHead.h"

namespace {

using namespace korvel::scanner;

bool HasLowerAscii(std::string_view text) {
    return text.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string_view::npos;
}

void CheckTag(const THeadTag& tag) {
    KORVEL_FUZZ_CHECK(tag.TagType.size() <= 4 && !HasLowerAscii(tag.TagType));
    for (const THeadAttribute& slot : tag.Slots) {
        KORVEL_FUZZ_CHECK(!HasLowerAscii(slot.Name));
        KORVEL_FUZZ_CHECK(slot.Name.find_first_of("=\"") == std::string::npos);
        KORVEL_FUZZ_CHECK(slot.Value.find_first_of("=\"") == std::string::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);

    const TPageHead head = ReadPageHead(body);
    if (head.Title) {
        KORVEL_FUZZ_CHECK(head.Title->size() <= body.size());
        for (const char c : *head.Title) {
            KORVEL_FUZZ_CHECK(static_cast<unsigned char>(c) >= 32);
        }
    }
    for (const THeadTag& tag : head.Tags) {
        CheckTag(tag);
    }

    // The parser as the head scan calls it: a tag text and its upper-cased twin.
    const std::string upper = AsciiUpper(body);
    CheckTag(ParseHeadTag(5, body, upper));
    return 0;
}
