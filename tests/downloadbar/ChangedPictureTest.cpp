// A picture that changes on the server between two runs of a named file:
// the part already held is continued only when it is of the same version
// (the validators recorded beside the file, compared with the HEAD's and
// the GET's, and If-Range); otherwise the new picture is fetched whole,
// never spliced onto the old bytes. A part that no validator vouches for
// is fetched again.

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "downloadbar/FileProvenance.h"
#include "downloadbar/TDownBar.h"
#include "tests/downloadbar/DownloadTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::test {
namespace {

using downloadbar::FileProvenance;
using downloadbar::ProvenanceStore;
using downloadbar::TDownBar;
using namespace std::chrono_literals;

enum class Validator { ETag, LastModified, None };
// Which answers carry the validator.
enum class Sent { Both, HeadOnly, GetOnly };
enum class Change { None, SameSize, Shorter, Longer };

// One version of the picture on a server that answers ranges and If-Range
// as a web server does (or, with `ignoreIfRange`, sends the range anyway).
struct Version {
    std::string bytes;
    std::string etag;
    std::string date;
};

class PictureServer {
public:
    PictureServer(Validator validator, bool ignoreIfRange, Sent sent = Sent::Both)
        : validator_(validator),
          ignoreIfRange_(ignoreIfRange),
          sent_(sent),
          server_([this](const Request& r) { return Answer(r); }) {}

    void Publish(Version version) {
        std::lock_guard lock(mutex_);
        version_ = std::move(version);
    }
    // Ends the next answer's connection after `bytes` of the body.
    void CutNextBodyAfter(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        cut_ = bytes;
    }
    std::string Url() const { return server_.Url("/pics/photo.jpg"); }
    std::vector<Request> Requests() const { return server_.Requests(); }

private:
    std::string Validators(bool head) const {
        if (validator_ == Validator::None || (head && sent_ == Sent::GetOnly) ||
            (!head && sent_ == Sent::HeadOnly)) {
            return "";
        }
        return validator_ == Validator::ETag ? "ETag: " + version_.etag + "\r\n"
                                             : "Last-Modified: " + version_.date + "\r\n";
    }
    bool SameVersion(const std::string& ifRange) const {
        return ifRange.empty() || ignoreIfRange_ || ifRange == version_.etag ||
               ifRange == version_.date;
    }
    Reply Answer(const Request& request) {
        std::lock_guard lock(mutex_);
        const std::string& bytes = version_.bytes;
        const std::string size = std::to_string(bytes.size());
        if (request.method == "HEAD") {
            return Reply::Raw("HTTP/1.1 200 OK\r\nContent-Length: " + size + "\r\n" +
                              Validators(true) + "Connection: close\r\n\r\n");
        }
        std::size_t from = 0;
        const std::string range = request.Header("RANGE");  // "bytes=N-"
        if (range.rfind("bytes=", 0) == 0 && SameVersion(request.Header("If-Range"))) {
            from = std::stoul(range.substr(6));
        }
        std::string head;
        std::string body;
        if (from >= bytes.size() && from > 0) {
            head = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + size + "\r\n";
        } else if (from > 0) {
            body = bytes.substr(from);
            head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) +
                   "-" + std::to_string(bytes.size() - 1) + "/" + size + "\r\n";
        } else {
            body = bytes;
            head = "HTTP/1.1 200 OK\r\n";
        }
        Reply reply = Reply::Raw(head + "Content-Length: " + std::to_string(body.size()) + "\r\n" +
                                 Validators(false) + "Connection: close\r\n\r\n" + body);
        if (cut_) {
            reply.closeAfter = reply.bytes.size() - body.size() + *cut_;
            cut_.reset();
        }
        return reply;
    }

    Validator validator_;
    bool ignoreIfRange_;
    Sent sent_;
    mutable std::mutex mutex_;
    Version version_;
    std::optional<std::size_t> cut_;
    ScriptedServer server_;
};

struct ChangeCase {
    const char* name;
    friend void PrintTo(const ChangeCase& value, std::ostream* out) { *out << value.name; }
    Validator validator;
    bool ignoreIfRange;
    bool firstRunComplete;  // else the first run ends after 4000 bytes
    Change change;
    Sent sent = Sent::Both;
};

class ChangedPicture : public ::testing::TestWithParam<ChangeCase> {
protected:
    void SetUp() override {
        folder_ = MakeTempDir("korvel-changed");
        bar_.SetReadTimeout(2s);
    }
    void TearDown() override { RemoveTree(folder_); }
    std::string Local() const { return folder_ + "/photo.jpg"; }

    TDownBar bar_;
    std::string folder_;
};

Version Second(Change change, const Version& first) {
    switch (change) {
        case Change::None:
            return first;
        case Change::SameSize:
            return {Pattern(10000, 7), "\"v2\"", "Tue, 02 Jan 2024 00:00:00 GMT"};
        case Change::Shorter:
            return {Pattern(6000, 7), "\"v2\"", "Tue, 02 Jan 2024 00:00:00 GMT"};
        case Change::Longer:
            return {Pattern(14000, 7), "\"v2\"", "Tue, 02 Jan 2024 00:00:00 GMT"};
    }
    return first;
}

TEST_P(ChangedPicture, TheFileEndsAsTheServersCurrentPicture) {
    const ChangeCase& c = GetParam();
    PictureServer server(c.validator, c.ignoreIfRange, c.sent);
    const Version first{Pattern(10000, 3), "\"v1\"", "Mon, 01 Jan 2024 00:00:00 GMT"};
    server.Publish(first);
    if (!c.firstRunComplete) {
        server.CutNextBodyAfter(4000);
    }
    const std::string url = server.Url();
    EXPECT_EQ(bar_.HttpDownLoad(url, Local(), 80, false, "", 8080, "", ""), c.firstRunComplete)
        << bar_.LastError();
    ASSERT_EQ(ReadFile(Local()).size(), c.firstRunComplete ? 10000u : 4000u);
    const auto record = downloadbar::ReadProvenance(Local());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->url, url);
    EXPECT_EQ(record->totalLength, 10000);

    const Version second = Second(c.change, first);
    server.Publish(second);
    ASSERT_TRUE(bar_.HttpDownLoad(url, Local(), 80, false, "", 8080, "", "")) << bar_.LastError();
    const std::string file = ReadFile(Local());
    EXPECT_EQ(file.size(), second.bytes.size());
    EXPECT_TRUE(file == second.bytes) << "the file mixes two versions";

    // The resuming request named the version it continues; a whole file of
    // the same version is done by the HEAD alone.
    const auto requests = server.Requests();
    if (c.firstRunComplete && c.change == Change::None) {
        EXPECT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests.back().method, "HEAD");
        return;
    }
    // A HEAD that names another version, or a part no validator vouches
    // for, starts the file again at once; otherwise the GET asks to continue.
    const bool headShowsChange =
        c.change != Change::None && c.validator != Validator::None && c.sent != Sent::GetOnly;
    const Request& resume = requests.at(3);
    if (headShowsChange || c.validator == Validator::None) {
        EXPECT_EQ(resume.Header("RANGE"), "bytes=0-");
        EXPECT_FALSE(resume.HasHeader("If-Range"));
    } else {
        EXPECT_EQ(resume.Header("RANGE"),
                  "bytes=" + std::string(c.firstRunComplete ? "10000" : "4000") + "-");
        EXPECT_EQ(resume.Header("If-Range"),
                  c.validator == Validator::ETag ? first.etag : first.date);
    }
    // The record follows the file to its new version.
    const auto after = downloadbar::ReadProvenance(Local());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->totalLength, static_cast<std::int64_t>(second.bytes.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedPicture,
    ::testing::Values(
        ChangeCase{"UnchangedPartIsContinued", Validator::ETag, false, false, Change::None},
        ChangeCase{"UnchangedWholeFileStays", Validator::ETag, false, true, Change::None},
        ChangeCase{"SameSizePart", Validator::ETag, false, false, Change::SameSize},
        ChangeCase{"ShorterPart", Validator::ETag, false, false, Change::Shorter},
        ChangeCase{"LongerPart", Validator::ETag, false, false, Change::Longer},
        ChangeCase{"SameSizeWholeFile", Validator::ETag, false, true, Change::SameSize},
        ChangeCase{"ShorterWholeFile", Validator::ETag, false, true, Change::Shorter},
        ChangeCase{"LongerWholeFile", Validator::ETag, false, true, Change::Longer},
        ChangeCase{"SameSizePartByDate", Validator::LastModified, false, false, Change::SameSize},
        ChangeCase{"ShorterPartByDate", Validator::LastModified, false, false, Change::Shorter},
        ChangeCase{"LongerPartByDate", Validator::LastModified, false, false, Change::Longer},
        // A server that sends the range whatever If-Range says: the answer's
        // own validator shows the other version.
        ChangeCase{"SameSizePartServerIgnoresIfRange", Validator::ETag, true, false,
                   Change::SameSize},
        ChangeCase{"LongerPartServerIgnoresIfRange", Validator::LastModified, true, false,
                   Change::Longer},
        // Validators on the GET only: If-Range, or the answer's own, tells.
        ChangeCase{"SameSizePartValidatorOnGet", Validator::ETag, false, false, Change::SameSize,
                   Sent::GetOnly},
        ChangeCase{"SameSizePartValidatorOnGetIfRangeIgnored", Validator::ETag, true, false,
                   Change::SameSize, Sent::GetOnly},
        // The ETag comes on the HEAD only and If-Range is ignored: the
        // HEAD's new ETag against the recorded one tells.
        ChangeCase{"SameSizePartETagOnHeadOnlyIfRangeIgnored", Validator::ETag, true, false,
                   Change::SameSize, Sent::HeadOnly},
        ChangeCase{"UnchangedPartETagOnHeadOnly", Validator::ETag, true, false, Change::None,
                   Sent::HeadOnly},
        // No validator at all: the part cut by the first run cannot be
        // vouched for, so it is fetched again whole, changed or not.
        ChangeCase{"SameSizePartWithoutValidators", Validator::None, false, false,
                   Change::SameSize},
        ChangeCase{"UnchangedPartWithoutValidators", Validator::None, false, false, Change::None}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// --- the record itself ----------------------------------------------------------

class Provenance : public ::testing::TestWithParam<ProvenanceStore> {
protected:
    void SetUp() override { folder_ = MakeTempDir("korvel-provenance"); }
    void TearDown() override { RemoveTree(folder_); }
    std::string folder_;
};

TEST_P(Provenance, WrittenReadReplacedAndRemoved) {
    const std::string path = folder_ + "/logo.jpg";
    WriteFile(path, "part");
    EXPECT_FALSE(downloadbar::ReadProvenance(path).has_value());
    EXPECT_FALSE(downloadbar::WrittenFor(path, "http://a.example/logo.jpg"));

    const FileProvenance first{"http://a.example/logo.jpg", "\"e1\"", "", 120};
    ASSERT_EQ(downloadbar::WriteProvenance(path, first, GetParam()), "");
    EXPECT_EQ(downloadbar::ReadProvenance(path), first);
    EXPECT_TRUE(downloadbar::WrittenFor(path, "http://a.example/logo.jpg"));
    EXPECT_FALSE(downloadbar::WrittenFor(path, "http://b.example/logo.jpg"));
    EXPECT_EQ(std::filesystem::exists(downloadbar::ProvenanceSideFile(path)),
              GetParam() == ProvenanceStore::SideFile);

    // A new record drops the fields the old one had and the new one lacks.
    const FileProvenance second{"http://b.example/logo.jpg", "", "Mon, 01 Jan 2024", std::nullopt};
    ASSERT_EQ(downloadbar::WriteProvenance(path, second, GetParam()), "");
    EXPECT_EQ(downloadbar::ReadProvenance(path), second);

    // Fields that could break a request line or the side file are refused.
    const FileProvenance injected{"http://a.example/x.jpg", "\"e\"\r\nX: y", "", 1};
    EXPECT_NE(downloadbar::WriteProvenance(path, injected, GetParam()), "");
    EXPECT_EQ(downloadbar::ReadProvenance(path), second);

    downloadbar::RemoveProvenance(path);
    EXPECT_FALSE(downloadbar::ReadProvenance(path).has_value());
    EXPECT_FALSE(std::filesystem::exists(downloadbar::ProvenanceSideFile(path)));
    EXPECT_EQ(ReadFile(path), "part");
}

// Where a redirected address's file came from is kept beside the rest; a
// record written before redirects were followed (no such field) still reads.
TEST_P(Provenance, KeepsTheFinalAddressAndReadsOlderRecords) {
    const std::string path = folder_ + "/moved.jpg";
    WriteFile(path, "part");
    FileProvenance moved{"http://a.example/p.php?id=7", "\"m1\"", "", 4};
    moved.finalUrl = "https://cdn.example/p/7.jpg";
    ASSERT_EQ(downloadbar::WriteProvenance(path, moved, GetParam()), "");
    EXPECT_EQ(downloadbar::ReadProvenance(path), moved);
    // A record without it drops the old one's.
    const FileProvenance plain{"http://a.example/p.php?id=7", "\"m2\"", "", 4};
    ASSERT_EQ(downloadbar::WriteProvenance(path, plain, GetParam()), "");
    EXPECT_EQ(downloadbar::ReadProvenance(path)->finalUrl, "");
    downloadbar::RemoveProvenance(path);

    // An older record, as earlier versions left it.
    if (GetParam() == ProvenanceStore::SideFile) {
        WriteFile(downloadbar::ProvenanceSideFile(path),
                  "url=http://a.example/old.jpg\netag=\"o1\"\nlength=4\n");
    } else {
        for (const auto& [name, value] :
             {std::pair<const char*, std::string>{"user.korvel.url", "http://a.example/old.jpg"},
              {"user.korvel.etag", "\"o1\""},
              {"user.korvel.length", "4"}}) {
            ASSERT_EQ(::lsetxattr(path.c_str(), name, value.data(), value.size(), 0), 0);
        }
    }
    const auto older = downloadbar::ReadProvenance(path);
    ASSERT_TRUE(older.has_value());
    EXPECT_EQ(*older, (FileProvenance{"http://a.example/old.jpg", "\"o1\"", "", 4}));

    // Control characters in it are refused as in any other field.
    moved.finalUrl = "https://cdn.example/\r\nX: y";
    EXPECT_NE(downloadbar::WriteProvenance(path, moved, GetParam()), "");
}

// The digest of a whole file is kept with the rest; a value that is no
// digest (hand-edited, or hostile) reads as none.
TEST_P(Provenance, KeepsTheDigestAndReadsAMalformedOneAsNone) {
    const std::string path = folder_ + "/same.jpg";
    WriteFile(path, "abc");
    FileProvenance whole{"http://a.example/same.jpg", "", "", 3};
    whole.sha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    ASSERT_EQ(downloadbar::WriteProvenance(path, whole, GetParam()), "");
    EXPECT_EQ(downloadbar::ReadProvenance(path), whole);
    for (const std::string& bad : std::vector<std::string>{
             "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", "ba7816bf",
             "../../../../etc/passwd" + std::string(42, 'a')}) {
        if (GetParam() == ProvenanceStore::SideFile) {
            WriteFile(downloadbar::ProvenanceSideFile(path),
                      "url=http://a.example/same.jpg\nlength=3\nsha256=" + bad + "\n");
        } else {
            ASSERT_EQ(::lsetxattr(path.c_str(), "user.korvel.sha256", bad.data(), bad.size(), 0),
                      0);
        }
        const auto read = downloadbar::ReadProvenance(path);
        ASSERT_TRUE(read.has_value()) << bad;
        EXPECT_EQ(read->sha256, "") << bad;
        EXPECT_EQ(read->url, "http://a.example/same.jpg");
    }
}

INSTANTIATE_TEST_SUITE_P(Stores, Provenance,
                         ::testing::Values(ProvenanceStore::Attributes, ProvenanceStore::SideFile),
                         [](const auto& testCase) {
                             return testCase.param == ProvenanceStore::Attributes ? "Attributes"
                                                                                  : "SideFile";
                         });

}  // namespace
}  // namespace korvel::test
