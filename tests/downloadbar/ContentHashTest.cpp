// The hash a download leaves in its file's record: taken from the bytes as
// they were written, and right for a file continued from a part on disk and
// for a file that was already whole. The expected digests come from
// coreutils' sha256sum, not from the program's own hashing.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "downloadbar/FileProvenance.h"
#include "downloadbar/TDownBar.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Nginx.h"
#include "tests/support/TestBytes.h"

namespace korvel::test {
namespace {

using downloadbar::TDownBar;

constexpr std::size_t kSize = 2 * 1024 * 1024 + 77;

// The digest sha256sum gives for the file at `path`.
std::string Sha256Sum(const std::string& path) {
    const std::string command = "sha256sum '" + path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "";
    }
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::string(line).substr(0, 64) : "";
}

class DownloadHash : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = MakeTempDir("korvel-hash-www");
        WriteFile(root_ + "/p.bin", Pattern(kSize, 3));
        expected_ = Sha256Sum(root_ + "/p.bin");
        server_ = std::make_unique<Nginx>(root_);
    }
    static void TearDownTestSuite() {
        server_.reset();
        RemoveTree(root_);
    }
    void SetUp() override { folder_ = MakeTempDir("korvel-hash"); }
    void TearDown() override { RemoveTree(folder_); }
    std::string Local() const { return folder_ + "/p.bin"; }
    bool Fetch() {
        return bar_.HttpDownLoad(server_->Url("/p.bin"), Local(), 80, false, "", 8080, "", "");
    }

    static std::string root_;
    static std::string expected_;
    static std::unique_ptr<Nginx> server_;
    std::string folder_;
    TDownBar bar_;
};

std::string DownloadHash::root_;
std::string DownloadHash::expected_;
std::unique_ptr<Nginx> DownloadHash::server_;

struct HashCase {
    const char* name;
    friend void PrintTo(const HashCase& value, std::ostream* out) { *out << value.name; }
    std::size_t held;  // bytes of the picture on disk before the download
    bool own;          // the part is Korvel's (its record names the address)
    bool written;      // the download wrote bytes into a file of Korvel's own
};

class HashCases : public DownloadHash, public ::testing::WithParamInterface<HashCase> {};

TEST_P(HashCases, TheRecordHoldsTheDigestOfTheWholeFile) {
    const HashCase& c = GetParam();
    ASSERT_EQ(expected_.size(), 64u);
    if (c.own) {
        // A part of Korvel's own, with the server's validators: a whole
        // download cut back, its digest dropped as a part's record has none.
        ASSERT_TRUE(Fetch()) << bar_.LastError() << server_->Log();
        std::filesystem::resize_file(Local(), c.held);
        auto part = *downloadbar::ReadProvenance(Local());
        part.sha256.clear();
        ASSERT_EQ(downloadbar::WriteProvenance(Local(), part), "");
    } else if (c.held > 0) {
        WriteFile(Local(), Pattern(kSize, 3).substr(0, c.held));
    }
    std::int64_t asked = -1;
    bar_.SetOnProgress([&](std::int64_t, std::int64_t maximum) { asked = maximum; });
    ASSERT_TRUE(Fetch()) << bar_.LastError() << server_->Log();
    ASSERT_EQ(Sha256Sum(Local()), expected_);
    if (c.held > 0 && c.held < kSize) {
        // Continued from the part: only the rest came.
        EXPECT_EQ(asked, static_cast<std::int64_t>(kSize - c.held));
    }
    EXPECT_EQ(bar_.LastContent().sha256, expected_);
    EXPECT_EQ(bar_.LastContent().length, static_cast<std::int64_t>(kSize));
    EXPECT_EQ(bar_.LastContent().written, c.written);
    const auto record = downloadbar::ReadProvenance(Local());
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->sha256, expected_);
    EXPECT_EQ(record->totalLength, static_cast<std::int64_t>(kSize));
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, HashCases,
    ::testing::Values(HashCase{"FromTheStart", 0, false, true},
                      // Continued with a Range: the part's bytes are read once.
                      HashCase{"ContinuedFromItsOwnPart", 1'000'003, true, true},
                      // A part Korvel did not write is continued, never taken as its own.
                      HashCase{"ContinuedFromAForeignPart", 1'000'003, false, false},
                      // A file of another run, already whole: nothing written.
                      HashCase{"AlreadyWhole", kSize, false, false}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A file downloaded again while it is whole takes the digest from its
// record; a part left by a failed download has none.
TEST_F(DownloadHash, APartHasNoDigestAndAWholeFileKeepsItsRecordsDigest) {
    ASSERT_TRUE(Fetch()) << bar_.LastError();
    ASSERT_EQ(downloadbar::ReadProvenance(Local())->sha256, expected_);
    ASSERT_TRUE(Fetch()) << bar_.LastError();
    EXPECT_EQ(bar_.LastContent().sha256, expected_);
    EXPECT_FALSE(bar_.LastContent().written);

    std::filesystem::resize_file(Local(), 1000);
    downloadbar::FileProvenance part = *downloadbar::ReadProvenance(Local());
    part.sha256.clear();
    ASSERT_EQ(downloadbar::WriteProvenance(Local(), part), "");
    // The address is gone: the download fails and leaves no digest behind.
    ASSERT_FALSE(
        bar_.HttpDownLoad(server_->Url("/missing.bin"), Local(), 80, false, "", 8080, "", ""));
    EXPECT_EQ(bar_.LastContent().sha256, "");
}

}  // namespace
}  // namespace korvel::test
