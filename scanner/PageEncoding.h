#pragma once

#include <string>
#include <string_view>

namespace korvel::scanner {

// The encoding a page's links are read in, as browsers take it: the charset
// of the page's Content-Type, else a byte order mark, else the first meta
// charset of the page (<meta charset> or http-equiv Content-Type). Names are
// the labels browsers know (gb2312, GBK, GB18030, Big5, Shift_JIS, EUC-KR,
// windows-1252 and latin1, the windows-125x and ISO 8859 pages, KOI8) and are
// converted with iconv. UTF-8, a label not known, or none: the bytes are
// taken as written, as they always were.
class TPageEncoding {
public:
    TPageEncoding() = default;
    // Label: a charset label ("gb2312", "Shift_JIS"); case and blanks ignored.
    explicit TPageEncoding(std::string_view Label);

    // The encoding of a received page (or, when StyleSheet, of a style sheet,
    // whose own @charset stands in for the meta charset).
    static TPageEncoding OfPage(std::string_view ContentType, std::string_view Body,
                                bool StyleSheet);

    // True when the page is not read as written (not UTF-8, and known).
    bool Converts() const { return !decoder_.empty(); }
    // The iconv name the page is read with; empty when it is not converted.
    const std::string& Name() const { return decoder_; }

    // Text in UTF-8; a byte that is no character of the encoding becomes
    // U+FFFD, as browsers show it.
    std::string ToUtf8(std::string_view Text) const;

    // A found value (UTF-8) with the characters of its query written in the
    // page's encoding and escaped, as browsers send a page's links (the path
    // stays UTF-8). A character the encoding lacks is sent as "&#N;"
    // escaped. The value as it is when nothing is converted or it has no
    // query beyond ASCII.
    std::string QueryInPageEncoding(const std::string& Value) const;

private:
    std::string decoder_;  // iconv names; empty: no conversion
    std::string encoder_;
};

// The charset parameter of a Content-Type value; empty when it has none.
std::string CharsetOfContentType(std::string_view ContentType);

// The charset that a page's first meta tag naming one declares, read from
// the head (up to the body, at most the first 64 KiB); empty when none does.
std::string MetaCharset(std::string_view Html);

}  // namespace korvel::scanner
