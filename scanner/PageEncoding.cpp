/*
 * Works out the character encoding of a fetched page and converts text with iconv in both
 * directions: page bytes to UTF-8 for link reading, and a link's UTF-8 query back into the page's
 * encoding with percent escapes. A label is mapped to an iconv decoder and encoder name, first
 * through a fixed table and then through the ISO 8859 pattern. Any other label leaves both names
 * empty, and then no conversion is done. OfPage takes the label from the Content-Type charset,
 * then a byte order mark, then a style sheet's @charset or the head's first meta charset. Each
 * conversion opens and closes its own iconv handle, so a TPageEncoding holds only the two names.
 */
#include "scanner/PageEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/AsciiText.h"
#include "scanner/HtmlTags.h"

namespace korvel::scanner {

namespace {

// A label and the iconv names that read and write it. GBK pages are read as
// GB18030, which holds GBK whole, as browsers read them.
struct TEncodingLabel {
    std::string_view Label;
    std::string_view Decoder;
    std::string_view Encoder;
};

// Matched exactly after the label is trimmed and lower-cased, so every entry must be written in
// lower case. A label with no entry falls through to IsoPageName. "utf-8" has no entry and no ISO
// form, so it ends with empty names and the bytes are taken as written.
constexpr TEncodingLabel kLabels[] = {
    {"gbk", "GB18030", "GBK"},
    {"gb2312", "GB18030", "GBK"},
    {"gb_2312", "GB18030", "GBK"},
    {"gb_2312-80", "GB18030", "GBK"},
    {"x-gbk", "GB18030", "GBK"},
    {"chinese", "GB18030", "GBK"},
    {"csgb2312", "GB18030", "GBK"},
    {"csiso58gb231280", "GB18030", "GBK"},
    {"iso-ir-58", "GB18030", "GBK"},
    {"gb18030", "GB18030", "GB18030"},
    {"big5", "BIG5-HKSCS", "BIG5-HKSCS"},
    {"big5-hkscs", "BIG5-HKSCS", "BIG5-HKSCS"},
    {"cn-big5", "BIG5-HKSCS", "BIG5-HKSCS"},
    {"csbig5", "BIG5-HKSCS", "BIG5-HKSCS"},
    {"x-x-big5", "BIG5-HKSCS", "BIG5-HKSCS"},
    {"shift_jis", "CP932", "CP932"},
    {"shift-jis", "CP932", "CP932"},
    {"sjis", "CP932", "CP932"},
    {"x-sjis", "CP932", "CP932"},
    {"ms_kanji", "CP932", "CP932"},
    {"ms932", "CP932", "CP932"},
    {"windows-31j", "CP932", "CP932"},
    {"csshiftjis", "CP932", "CP932"},
    {"euc-jp", "EUC-JP", "EUC-JP"},
    {"x-euc-jp", "EUC-JP", "EUC-JP"},
    {"iso-2022-jp", "ISO-2022-JP", "ISO-2022-JP"},
    {"euc-kr", "CP949", "CP949"},
    {"cseuckr", "CP949", "CP949"},
    {"korean", "CP949", "CP949"},
    {"ks_c_5601-1987", "CP949", "CP949"},
    {"ks_c_5601-1989", "CP949", "CP949"},
    {"ksc5601", "CP949", "CP949"},
    {"ksc_5601", "CP949", "CP949"},
    {"windows-949", "CP949", "CP949"},
    {"iso-ir-149", "CP949", "CP949"},
    {"csksc56011987", "CP949", "CP949"},
    {"windows-1252", "CP1252", "CP1252"},
    {"cp1252", "CP1252", "CP1252"},
    {"x-cp1252", "CP1252", "CP1252"},
    {"iso-8859-1", "CP1252", "CP1252"},
    {"iso8859-1", "CP1252", "CP1252"},
    {"iso_8859-1", "CP1252", "CP1252"},
    {"latin1", "CP1252", "CP1252"},
    {"l1", "CP1252", "CP1252"},
    {"us-ascii", "CP1252", "CP1252"},
    {"ascii", "CP1252", "CP1252"},
    {"windows-1250", "CP1250", "CP1250"},
    {"windows-1251", "CP1251", "CP1251"},
    {"windows-1253", "CP1253", "CP1253"},
    {"windows-1254", "CP1254", "CP1254"},
    {"windows-1255", "CP1255", "CP1255"},
    {"windows-1256", "CP1256", "CP1256"},
    {"windows-1257", "CP1257", "CP1257"},
    {"windows-1258", "CP1258", "CP1258"},
    {"koi8-r", "KOI8-R", "KOI8-R"},
    {"koi8-u", "KOI8-U", "KOI8-U"},
};

// "iso-8859-N" (also "iso8859-N", "iso_8859-N") for N from 2 to 16: its iconv name.
std::string IsoPageName(std::string_view Label) {
    // Example: "iso_8859-15" matches the third prefix, and its tail "15" passes the digit and
    // length checks, giving "ISO-8859-15". "iso-8859-1" never gets here, because the table maps it
    // to CP1252 first.
    for (const std::string_view prefix : {"iso-8859-", "iso8859-", "iso_8859-"}) {
        if (Label.substr(0, prefix.size()) == prefix) {
            const std::string_view number = Label.substr(prefix.size());
            // Allowing at most two digits keeps stoi in range. A longer tail, an empty tail or one
            // that is not all digits gives no name.
            if (!number.empty() && number.size() <= 2 &&
                number.find_first_not_of("0123456789") == std::string_view::npos) {
                const int n = std::stoi(std::string(number));
                // 12 is excluded, so "iso-8859-12" gives an empty name and no conversion.
                if (n >= 2 && n <= 16 && n != 12) {
                    return "ISO-8859-" + std::string(number);
                }
            }
        }
    }
    return {};
}

struct IconvClose {
    void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};
using TIconv = std::unique_ptr<void, IconvClose>;

// iconv_open signals failure with (iconv_t)-1 rather than null. That value is turned into an empty
// pointer, so callers can test with !handle and IconvClose never runs on it.
TIconv OpenIconv(const std::string& To, const std::string& From) {
    const iconv_t handle = iconv_open(To.c_str(), From.c_str());
    return TIconv(handle == reinterpret_cast<iconv_t>(-1) ? nullptr : handle);
}

// Converts all of In, appending to Out; false at the first byte that has no
// conversion (In then starts at it).
bool Convert(iconv_t Handle, std::string_view& In, std::string& Out) {
    // iconv takes a non-const input pointer but only moves it forward; the bytes themselves are
    // not written to.
    char* input = const_cast<char*>(In.data());
    std::size_t inputLeft = In.size();
    bool whole = true;
    // E2BIG only means the 4096-byte buffer filled up: its output is appended and the loop goes
    // on. Any other error, such as an invalid sequence or one cut off at the end, stops the loop.
    while (inputLeft > 0) {
        char buffer[4096];
        char* output = buffer;
        std::size_t outputLeft = sizeof buffer;
        const std::size_t result = iconv(Handle, &input, &inputLeft, &output, &outputLeft);
        // Output is appended before the error check, so the characters converted ahead of a bad
        // byte are kept.
        Out.append(buffer, static_cast<std::size_t>(output - buffer));
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            whole = false;
            break;
        }
    }
    // In is moved past everything consumed, so it starts at the failing byte and the caller can
    // skip that byte and call again.
    In = In.substr(In.size() - inputLeft);
    return whole;
}

// The length of the UTF-8 sequence that Lead starts; 1 for a stray byte.
std::size_t Utf8Length(unsigned char Lead) {
    // Continuation bytes and the overlong leads 0x80 to 0xC1 get length 1, as do 0xF5 to 0xFF;
    // each such byte then stands alone.
    if (Lead >= 0xF0 && Lead <= 0xF4) {
        return 4;
    }
    if (Lead >= 0xE0) {
        return Lead <= 0xEF ? 3 : 1;
    }
    return Lead >= 0xC2 ? 2 : 1;
}

// The continuation bytes are not checked. A sequence of one byte, or one cut short, yields its
// first byte. Example: C3 A9 gives ((0xC3 & 0x1F) << 6) | (0xA9 & 0x3F) = 0xC0 | 0x29 = 233.
std::uint32_t CodePoint(std::string_view Sequence) {
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(Sequence[i]));
    };
    switch (Sequence.size()) {
        case 2:
            return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3:
            return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        case 4:
            return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) |
                   (byte(3) & 0x3F);
        default:
            return byte(0);
    }
}

// The bytes that browsers escape in a query, besides those of 128 and above.
bool EscapedInQuery(unsigned char Byte) {
    // This is applied to the bytes the page encoding produces, so every byte of a multibyte
    // character that is 0x80 or above is percent-escaped.
    return Byte <= 0x20 || Byte >= 0x7F || Byte == '"' || Byte == '#' || Byte == '<' ||
           Byte == '>' || Byte == '\'';
}

class TMetaCharsetFinder : public THtmlTagSink {
public:
    // Returning false ends the tag walk. That happens at the body, or at the first meta tag that
    // yields a non-empty charset.
    bool Tag(const THtmlTag& Tag) override {
        if (platform::AsciiEqualFolded(Tag.Name, "body")) {
            return false;
        }
        if (Tag.Closing || !platform::AsciiEqualFolded(Tag.Name, "meta")) {
            return true;
        }
        const std::string_view charset = Tag.Attribute("charset");
        if (!charset.empty()) {
            Found = std::string(charset);
        } else if (platform::AsciiEqualFolded(Tag.Attribute("http-equiv"), "content-type")) {
            Found = CharsetOfContentType(Tag.Attribute("content"));
        }
        // A meta tag whose content has no charset leaves Found empty, so the walk goes on to the
        // next meta tag.
        return Found.empty();
    }

    std::string Found;
};

}  // namespace

// The table is checked before the ISO pattern. A label found in neither leaves both names empty,
// and Converts() is then false.
TPageEncoding::TPageEncoding(std::string_view Label) {
    std::string label = platform::AsciiLowerCase(platform::TrimBlanks(Label));
    for (const TEncodingLabel& known : kLabels) {
        if (known.Label == label) {
            decoder_ = known.Decoder;
            encoder_ = known.Encoder;
            return;
        }
    }
    // ISO pages read and write under the same iconv name.
    decoder_ = IsoPageName(label);
    encoder_ = decoder_;
}

TPageEncoding TPageEncoding::OfPage(std::string_view ContentType, std::string_view Body,
                                    bool StyleSheet) {
    const std::string declared = CharsetOfContentType(ContentType);
    if (!declared.empty()) {
        // A declared label that is not known still returns here with no conversion; the meta
        // charset is not consulted.
        return TPageEncoding(declared);
    }
    // A byte order mark: UTF-8 as written, or UTF-16, which is not read here.
    if (Body.substr(0, 3) == "\xEF\xBB\xBF" || Body.substr(0, 2) == "\xFE\xFF" ||
        Body.substr(0, 2) == "\xFF\xFE") {
        return {};
    }
    if (StyleSheet) {
        // Only an @charset at the very first byte, in double quotes, counts. For example, a sheet
        // starting with @charset "gbk"; gives gbk. Anything else is read as written.
        constexpr std::string_view kAtCharset = "@charset \"";
        if (Body.substr(0, kAtCharset.size()) != kAtCharset) {
            return {};
        }
        const std::string_view rest = Body.substr(kAtCharset.size());
        const std::size_t close = rest.find('"');
        return close == std::string_view::npos ? TPageEncoding{}
                                               : TPageEncoding(rest.substr(0, close));
    }
    return TPageEncoding(MetaCharset(Body));
}

std::string TPageEncoding::ToUtf8(std::string_view Text) const {
    // If the local iconv lacks the decoder, the handle is empty and the text comes back unchanged.
    const TIconv handle = Converts() ? OpenIconv("UTF-8", decoder_) : TIconv{};
    if (!handle) {
        return std::string(Text);
    }
    const auto cd = static_cast<iconv_t>(handle.get());
    std::string result;
    result.reserve(Text.size() + Text.size() / 2);
    while (!Convert(cd, Text, result)) {
        // No character of the encoding there: one replacement, and on.
        result += "\xEF\xBF\xBD";
        Text.remove_prefix(1);
        // Resets the conversion state after a bad byte, so a stateful encoding such as ISO-2022-JP
        // carries no shift state into the rest of the text.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return result;
}

std::string TPageEncoding::QueryInPageEncoding(const std::string& Value) const {
    // Only the query, from "?" up to the first "#" after it, is rewritten; the part before and the
    // fragment are copied unchanged.
    const std::size_t query = Value.find('?');
    if (!Converts() || query == std::string::npos) {
        return Value;
    }
    // When there is no "#", find returns npos and min clamps end to the string's size.
    const std::size_t end = std::min(Value.find('#', query), Value.size());
    bool wide = false;
    // If every query byte is below 0x80, no iconv handle is opened and the value is returned as it
    // was.
    for (std::size_t at = query; at < end && !wide; ++at) {
        wide = static_cast<unsigned char>(Value[at]) >= 0x80;
    }
    const TIconv handle = wide ? OpenIconv(encoder_, "UTF-8") : TIconv{};
    if (!handle) {
        return Value;
    }
    const auto cd = static_cast<iconv_t>(handle.get());
    std::string result = Value.substr(0, query + 1);
    for (std::size_t at = query + 1; at < end;) {
        const auto lead = static_cast<unsigned char>(Value[at]);
        if (lead < 0x80) {
            result += Value[at++];
            continue;
        }
        // min stops a sequence cut short by the fragment or the string's end from reading past
        // end.
        const std::size_t length = std::min(Utf8Length(lead), end - at);
        std::string_view character(Value.data() + at, length);
        const std::uint32_t code = CodePoint(character);
        std::string bytes;
        // The state is reset before each character, so an earlier failed character leaves nothing
        // behind.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        // A stray byte of length 1 never converts and goes out as its own number. Example: a lone
        // 0xFF becomes "%26%23255%3B", and "é" on a page whose encoding lacks it becomes
        // "%26%23233%3B".
        if (length > 1 && Convert(cd, character, bytes)) {
            for (const char c : bytes) {
                if (EscapedInQuery(static_cast<unsigned char>(c))) {
                    platform::AppendPercentEscape(result, static_cast<unsigned char>(c));
                } else {
                    result += c;
                }
            }
        } else {
            // Not in the page's encoding: a numbered reference, as browsers send it.
            result += "%26%23" + std::to_string(code) + "%3B";
        }
        at += length;
    }
    result.append(Value, end, std::string::npos);
    return result;
}

// The search runs on a lower-cased copy but the value is cut from the original, so it keeps its
// case. A "charset" not followed by optional spaces and "=" is skipped. Example: text/html;
// Charset = "GBK" gives GBK.
std::string CharsetOfContentType(std::string_view ContentType) {
    const std::string lower = platform::AsciiLowerCase(ContentType);
    std::size_t at = lower.find("charset");
    while (at != std::string::npos) {
        // 7 is the length of "charset".
        std::size_t equals = at + 7;
        while (equals < lower.size() && lower[equals] == ' ') {
            ++equals;
        }
        if (equals < lower.size() && lower[equals] == '=') {
            std::string_view value = std::string_view(ContentType).substr(equals + 1);
            value = platform::TrimBlanks(value);
            if (!value.empty() && (value.front() == '"' || value.front() == '\'')) {
                const char quote = value.front();
                value.remove_prefix(1);
                value = value.substr(0, value.find(quote));
            } else {
                value = value.substr(0, value.find_first_of("; \t"));
            }
            return std::string(value);
        }
        at = lower.find("charset", at + 7);
    }
    return {};
}

std::string MetaCharset(std::string_view Html) {
    // A meta charset that starts after the first 64 KiB is not seen.
    constexpr std::size_t kHeadBytes = 64 * 1024;
    TMetaCharsetFinder finder;
    WalkHtmlTags(Html.substr(0, kHeadBytes), finder);
    return finder.Found;
}

}  // namespace korvel::scanner
