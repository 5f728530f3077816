#include <gtest/gtest.h>

#include <string>

#include "core/rows/FoundLink.h"
#include "core/rows/KeptFolders.h"
#include "core/rows/SavePaths.h"

namespace korvel::core {
namespace {

// A save name is the file name as the site shows it, in any script, and
// never a way out of the save folder.
TEST(SaveNames, DecodeEscapesOfUtf8AndKeepTheRest) {
    struct Case {
        const char* url;
        const char* name;
    };
    for (const Case c : {
             Case{"http://h/%E5%9B%BE%E7%89%87/%E7%85%A7%E7%89%87%201.jpg", "照片 1.jpg"},
             Case{"http://h/%e7%85%a7%e7%89%87.jpg", "照片.jpg"},
             Case{"http://h/照片 1.jpg", "照片 1.jpg"},
             Case{"http://h/caf%C3%A9%20%26%20cr%C3%A8me.jpg", "café & crème.jpg"},
             Case{"http://h/100%25.jpg", "100%.jpg"},
             Case{"http://h/%2541.jpg", "%41.jpg"},  // decoded once
             Case{"http://h/view.php?name=%E7%85%A7.jpg", "view.php?name=照.jpg"},
             // Not UTF-8 once decoded: every escape stays.
             Case{"http://h/%D5%D5%C6%AC%201.jpg", "%D5%D5%C6%AC%201.jpg"},  // GBK
             Case{"http://h/%E7%85%A7%FF%201.jpg", "%E7%85%A7%FF%201.jpg"},
             Case{"http://h/%E7%85.jpg", "%E7%85.jpg"},              // cut short
             Case{"http://h/%C0%AE%C0%AE.jpg", "%C0%AE%C0%AE.jpg"},  // overlong "."
             Case{"http://h/%ED%A0%80.jpg", "%ED%A0%80.jpg"},        // a surrogate
             Case{"http://h/%F4%90%80%80.jpg", "%F4%90%80%80.jpg"},  // past U+10FFFF
             // Escapes that could leave the folder or break a name stay.
             Case{"http://h/..%2F..%2Fetc%2Fpasswd", "..%2F..%2Fetc%2Fpasswd"},
             Case{"http://h/a%2fb.jpg", "a%2fb.jpg"},
             Case{"http://h/%2E%2E", "%2E%2E"},
             Case{"http://h/.%2e", ".%2e"},
             Case{"http://h/%2E", "%2E"},
             Case{"http://h/%2E%2E.jpg", "...jpg"},
             Case{"http://h/a%00.jpg", "a%00.jpg"},
             Case{"http://h/a%0D%0Ab%09%7F.jpg", "a%0D%0Ab%09%7F.jpg"},
             Case{"http://h/%E7%85%A7%00.jpg", "照%00.jpg"},
             // Not escapes at all.
             Case{"http://h/50%.jpg", "50%.jpg"},
             Case{"http://h/a%G1.jpg", "a%G1.jpg"},
             Case{"http://h/a%4", "a%4"},
         }) {
        EXPECT_EQ(SaveFileName(c.url), c.name) << c.url;
    }
}

// As it stands in the address, ".." is still no name; an escaped one is a
// plain name, and in kept folders the decoded name stays inside too.
TEST(SaveNames, EscapesNeverLeadOutOfTheSaveFolder) {
    EXPECT_FALSE(IsSafeFileName(SaveFileName("http://h/a/..")));
    for (const char* url : {"http://h/a/%2E%2E", "http://h/a/%2e%2e%2f%2e%2e%2fx.jpg",
                            "http://h/a/x%00y.jpg", "http://h/a/%2F"}) {
        SCOPED_TRACE(url);
        const std::string name = SaveFileName(url);
        EXPECT_TRUE(IsSafeFileName(name)) << name;
        const KeptFolderPath kept = KeptFolderPathFor("/save", url);
        ASSERT_TRUE(kept.error.empty()) << kept.error;
        EXPECT_EQ(kept.folder, "/save/h/a");
        EXPECT_EQ(kept.name, name);
    }
    const KeptFolderPath chinese = KeptFolderPathFor("/save", "http://h/p/%E7%85%A7%E7%89%87.jpg");
    EXPECT_EQ(chinese.name, "照片.jpg");
    // The length rule holds for the decoded name: 100 characters of 3 bytes.
    std::string escaped, decoded;
    for (int i = 0; i < 100; ++i) {
        escaped += "%E7%85%A7";
        decoded += "照";
    }
    EXPECT_EQ(SaveFileName("http://h/" + escaped + ".jpg"), decoded + ".jpg");
    const KeptFolderPath longName = KeptFolderPathFor("/save", "http://h/" + escaped + ".jpg");
    EXPECT_LE(longName.name.size(), kMaxNameBytes);
    EXPECT_NE(longName.name.find(".jpg"), std::string::npos) << longName.name;
    EXPECT_EQ(longName.name.rfind("照照", 0), 0u) << longName.name;
}

}  // namespace
}  // namespace korvel::core
