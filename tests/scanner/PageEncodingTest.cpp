#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/LinkExtraction.h"
#include "scanner/PageEncoding.h"

namespace korvel::scanner {
namespace {

TEST(PageEncodingTest, TheHeaderThenAByteOrderMarkThenAMetaTagNameTheEncoding) {
    struct Case {
        const char* name;
        std::string contentType, body;
        bool styleSheet;
        std::string iconvName;  // "" when the bytes are read as written
    };
    const Case cases[] = {
        {"header", "text/html; charset=GBK", "", false, "GB18030"},
        {"quoted header charset", "text/html;charset=\"big5\"", "", false, "BIG5-HKSCS"},
        {"meta charset", "text/html", "<head><meta charset=shift_jis>", false, "CP932"},
        {"meta http-equiv", "text/html",
         "<meta http-equiv=Content-Type content='text/html; charset=EUC-KR'>", false, "CP949"},
        {"latin1 is read as windows-1252", "text/html", "<meta charset=latin1>", false, "CP1252"},
        {"an ISO 8859 page", "text/html", "<meta charset=iso-8859-5>", false, "ISO-8859-5"},
        {"the header wins", "text/html; charset=utf-8", "<meta charset=gbk>", false, ""},
        {"a byte order mark wins", "text/html", "\xEF\xBB\xBF<meta charset=gbk>", false, ""},
        {"a meta tag in the body counts not", "text/html", "<body><meta charset=gbk>", false, ""},
        {"an unknown label", "text/html", "<meta charset=x-martian>", false, ""},
        {"none", "text/html", "<p>no meta</p>", false, ""},
        {"a sheet's @charset", "text/css", "@charset \"windows-1251\";", true, "CP1251"},
        {"a sheet does not read meta tags", "text/css", "<meta charset=gbk>", true, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TPageEncoding::OfPage(c.contentType, c.body, c.styleSheet).Name(), c.iconvName)
            << c.name;
    }
}

// The values a page gives, read as a browser reads the page: in UTF-8, with
// their queries written back in the page's encoding and escaped.
std::vector<std::string> Links(const std::string& label, const std::string& html) {
    const TPageEncoding encoding(label);
    std::vector<std::string> values;
    ExtractHtmlLinks(encoding.ToUtf8(html), {}, [&](const std::string& value, int) {
        values.push_back(encoding.QueryInPageEncoding(value));
        return true;
    });
    return values;
}

TEST(PageEncodingTest, PathsAreReadInUtf8AndQueriesSentInThePageEncoding) {
    struct Case {
        std::string label, html;
        std::string value;
    };
    const Case cases[] = {
        // 图片/照片 1.jpg?q=图片 in GBK.
        {"gbk", "<img src=\"\xCD\xBC\xC6\xAC/\xD5\xD5\xC6\xAC 1.jpg?q=\xCD\xBC\xC6\xAC\">",
         "\xE5\x9B\xBE\xE7\x89\x87/\xE7\x85\xA7\xE7\x89\x87%201.jpg?q=%CD%BC%C6%AC"},
        {"gb18030", "<img src=\"\xD5\xD5\xC6\xAC.jpg\">", "\xE7\x85\xA7\xE7\x89\x87.jpg"},
        // 照片 in Big5.
        {"big5", "<a href=\"\xB7\xD3\xA4\xF9.htm?p=\xB7\xD3\">x</a>",
         "\xE7\x85\xA7\xE7\x89\x87.htm?p=%B7%D3"},
        // 写真 in Shift_JIS: its second byte 0x5E is "^", sent as it is.
        {"shift_jis", "<a href=\"\x8E\xCA\x90\x5E.htm?q=\x8E\xCA\x90\x5E\">x</a>",
         "\xE5\x86\x99\xE7\x9C\x9F.htm?q=%8E%CA%90^"},
        // 사진 in EUC-KR.
        {"euc-kr", "<img src=\"\xBB\xE7\xC1\xF8.jpg\">", "\xEC\x82\xAC\xEC\xA7\x84.jpg"},
        {"windows-1252", "<img src=\"caf\xE9.jpg?q=\xE9\">", "caf\xC3\xA9.jpg?q=%E9"},
        // A reference to a character GBK lacks goes as "&#N;", escaped.
        {"gbk", "<a href=\"s.htm?q=&#x1F600;&eacute;\">x</a>", "s.htm?q=%26%23128512%3B%A8%A6"},
        // A byte that is no character of the encoding is U+FFFD.
        {"gbk", "<img src=\"\xFF.jpg\">", "\xEF\xBF\xBD.jpg"},
        // A fragment stays out of the query.
        {"gbk", "<a href=\"p.htm?a=\xCD\xBC#\xCD\xBC\">x</a>", "p.htm?a=%CD%BC#\xE5\x9B\xBE"},
        // UTF-8 and unknown labels: as written.
        {"utf-8", "<img src=\"\xE7\x85\xA7.jpg?q=\xE7\x85\xA7\">",
         "\xE7\x85\xA7.jpg?q=\xE7\x85\xA7"},
        {"x-martian", "<img src=\"\xCD\xBC.jpg\">", "\xCD\xBC.jpg"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Links(c.label, c.html), std::vector<std::string>{c.value})
            << c.label << ": " << c.html;
    }
}

}  // namespace
}  // namespace korvel::scanner
