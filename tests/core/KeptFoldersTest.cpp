#include "core/rows/KeptFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/ChildProcess.h"

namespace korvel::core {
namespace {

const std::string kSave = "/save";

// Every kept path: inside the save folder, no "." or ".." component, no
// control character, each name and the whole within the limits.
void ExpectSafe(const KeptFolderPath& kept) {
    const std::string path = kept.folder + "/" + kept.name;
    ASSERT_EQ(path.rfind(kSave + "/", 0), 0u) << path;
    EXPECT_LE(path.size(), kMaxPathBytes) << path;
    std::size_t begin = kSave.size() + 1;
    while (begin <= path.size()) {
        auto end = path.find('/', begin);
        end = end == std::string::npos ? path.size() : end;
        const std::string name = path.substr(begin, end - begin);
        EXPECT_FALSE(name.empty() || name == "." || name == "..") << path;
        EXPECT_LE(name.size(), kMaxNameBytes) << path;
        for (const char c : name) {
            EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << path;
        }
        begin = end + 1;
    }
}

TEST(KeptFoldersTest, NamesAsATable) {
    struct Case {
        std::string url;
        std::string path;  // below the save folder; "" when refused
    };
    const Case cases[] = {
        {"http://Example.COM/a/b/c.jpg", "example.com/a/b/c.jpg"},
        {"http://example.com/c.jpg", "example.com/c.jpg"},
        {"http://example.com:8080/x.jpg", "example.com:8080/x.jpg"},
        {"http://example.com:80/x.jpg", "example.com/x.jpg"},
        {"https://example.com:443/x.jpg", "example.com/x.jpg"},
        {"https://example.com:80/x.jpg", "example.com:80/x.jpg"},
        {"http://[::1]:8080/x.jpg", "[::1]:8080/x.jpg"},
        // A password never becomes a folder name.
        {"http://user:secret@example.com/x.jpg", "example.com/x.jpg"},
        // No climbing out of the host's folder.
        {"http://example.com/a/../../../etc/passwd.jpg", "example.com/etc/passwd.jpg"},
        {"http://example.com/../x.jpg", "example.com/x.jpg"},
        {"http://example.com/a/./b//c.jpg", "example.com/a/b/c.jpg"},
        // Escapes stay as written: they name no folder of their own.
        {"http://example.com/%2e%2e/%2F/x.jpg", "example.com/%2e%2e/%2F/x.jpg"},
        {"http://example.com/a b/\xe5\x9b\xbe.jpg", "example.com/a b/\xe5\x9b\xbe.jpg"},
        {std::string("http://example.com/a\x01"
                     "b/c\x7f.jpg"),
         "example.com/a%01b/c%7F.jpg"},
        {"http://example.com/dir/a.jpeg?x=1", "example.com/dir/a.jpeg?x=1"},
        // The file name is the flat folder's: the text after the last "/".
        {"http://example.com/dir/p.php?u=/x/y.jpg", "example.com/dir/y.jpg"},
        {"http://example.com/dir/", ""},
        {"http://example.com/dir/..", ""},
        {"http://example.com/dir/.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto kept = KeptFolderPathFor(kSave, c.url);
        if (c.path.empty()) {
            EXPECT_NE(kept.error.find(c.url), std::string::npos) << kept.error;
            continue;
        }
        EXPECT_EQ(kept.error, "");
        EXPECT_EQ(kept.folder + "/" + kept.name, kSave + "/" + c.path);
        ExpectSafe(kept);
    }
}

TEST(KeptFoldersTest, LongNamesAreShortenedAndStayApart) {
    const std::string stem(300, 'n');
    const auto one = KeptFolderPathFor(kSave, "http://example.com/" + stem + "1.jpg");
    const auto two = KeptFolderPathFor(kSave, "http://example.com/" + stem + "2.jpg");
    ExpectSafe(one);
    ExpectSafe(two);
    EXPECT_NE(one.name, two.name);
    EXPECT_EQ(one.name.substr(one.name.size() - 4), ".jpg");
    EXPECT_EQ(one.name.find('.'), one.name.size() - 4) << "a number goes before the extension";
    // The same URL gives the same name in every run.
    EXPECT_EQ(KeptFolderPathFor(kSave, "http://example.com/" + stem + "1.jpg").name, one.name);
    // A long folder, and a long name of several-byte characters cut whole.
    std::string wide;
    for (int i = 0; i < 120; ++i) {
        wide += "\xe5\x9b\xbe";
    }
    const auto folder =
        KeptFolderPathFor(kSave, "http://example.com/" + wide + "/" + wide + ".gif");
    ExpectSafe(folder);
    EXPECT_EQ(folder.name.substr(folder.name.size() - 4), ".gif");
}

TEST(KeptFoldersTest, DeepPathsFoldIntoOneHashedFolder) {
    std::string deep = "http://example.com";
    for (int i = 0; i < 40; ++i) {
        deep += "/" + std::string(200, static_cast<char>('a' + i % 26));
    }
    const auto kept = KeptFolderPathFor(kSave, deep + "/x.jpg");
    EXPECT_EQ(kept.error, "");
    ExpectSafe(kept);
    EXPECT_EQ(kept.name, "x.jpg");
    EXPECT_EQ(kept.folder.rfind(kSave + "/example.com/~", 0), 0u) << kept.folder;
    const auto other = KeptFolderPathFor(kSave, deep + "z/x.jpg");
    EXPECT_NE(other.folder, kept.folder);
    // A save folder that leaves no room refuses with a reason.
    const auto refused =
        KeptFolderPathFor("/" + std::string(4090, 's'), "http://example.com/x.jpg");
    EXPECT_NE(refused.error.find("too long"), std::string::npos) << refused.error;
}

// A folder of a kept site that is a link is not saved through: it could
// lead out of the save folder; a link above the save folder is the user's.
TEST(KeptFoldersTest, ALinkOnTheWayIsRefused) {
    const std::string root = test::MakeTempDir("korvel-kept-link");
    std::filesystem::create_directories(root + "/outside");
    std::filesystem::create_directories(root + "/real-save/127.0.0.1");
    std::filesystem::create_directory_symlink(root + "/real-save", root + "/save");
    const std::string save = root + "/save";
    std::filesystem::create_directory_symlink(root + "/outside", save + "/127.0.0.1/pics");
    std::filesystem::create_directory_symlink(root + "/outside", save + "/example.com");

    const auto inside = KeptFolderPathFor(save, "http://127.0.0.1/other/a.jpg");
    EXPECT_EQ(inside.error, "");
    EXPECT_EQ(inside.folder, save + "/127.0.0.1/other");
    for (const std::string url :
         {"http://127.0.0.1/pics/a.jpg", "http://127.0.0.1/pics/deeper/a.jpg",
          "http://example.com/a.jpg"}) {
        SCOPED_TRACE(url);
        const auto kept = KeptFolderPathFor(save, url);
        EXPECT_NE(kept.error.find("is a link"), std::string::npos) << kept.error;
        EXPECT_NE(kept.error.find(url), std::string::npos) << kept.error;
    }
    test::RemoveTree(root);
}

}  // namespace
}  // namespace korvel::core
