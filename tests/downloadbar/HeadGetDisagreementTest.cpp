// When the size request (HEAD) and the download (GET) disagree, the GET's
// own announcement decides: a download is true only when the bytes on disk
// equal the length that the GET announced, and an HTML page served for a
// picture is a failure with that reason.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "downloadbar/TDownBar.h"
#include "tests/downloadbar/DownloadTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::test {
namespace {

using downloadbar::TDownBar;
using namespace std::chrono_literals;

const std::string kPicture = Pattern(10000);

std::string Length(std::size_t size) {
    return "Content-Length: " + std::to_string(size) + "\r\n";
}

Reply Raw(const std::string& status, const std::string& fields, const std::string& body = "") {
    return Reply::Raw("HTTP/1.1 " + status + "\r\n" + fields + "Connection: close\r\n\r\n" + body);
}

// A 206 whose Content-Range says `range` and whose body is `body`.
Reply Partial(const std::string& range, const std::string& fields, const std::string& body) {
    return Raw("206 Partial Content", "Content-Range: bytes " + range + "\r\n" + fields, body);
}

struct DisagreementCase {
    const char* name;
    friend void PrintTo(const DisagreementCase& value, std::ostream* out) { *out << value.name; }
    std::optional<std::string> before;  // the local file before the call
    Reply head;
    Reply get;
    bool result;
    const char* reason;                // held by the bar's reason when the result is false
    std::optional<std::string> after;  // the local file after the call; nullopt: none
};

class HeadGetDisagreement : public ::testing::TestWithParam<DisagreementCase> {
protected:
    void SetUp() override {
        folder_ = MakeTempDir("korvel-disagree");
        bar_.SetReadTimeout(2s);
    }
    void TearDown() override { RemoveTree(folder_); }
    std::string Local() const { return folder_ + "/picture.jpg"; }

    ScriptedServer server_;
    TDownBar bar_;
    std::string folder_;
};

TEST_P(HeadGetDisagreement, TheGetDecides) {
    const DisagreementCase& c = GetParam();
    if (c.before) {
        WriteFile(Local(), *c.before);
    }
    server_.Enqueue(c.head);
    Reply get = c.get;
    // Several blocks, so that no completion test can hide behind one read.
    get.chunkSize = 1500;
    get.chunkDelay = 1ms;
    server_.Enqueue(get);
    const bool result =
        bar_.HttpDownLoad(server_.Url("/pics/picture.jpg"), Local(), 80, false, "", 8080, "", "");
    EXPECT_EQ(result, c.result) << bar_.LastError();
    if (!c.result) {
        EXPECT_NE(bar_.LastError().find(c.reason), std::string::npos) << bar_.LastError();
    }
    if (c.after) {
        ASSERT_TRUE(std::filesystem::exists(Local()));
        const std::string file = ReadFile(Local());
        EXPECT_EQ(file.size(), c.after->size());
        EXPECT_TRUE(file == *c.after);
    } else {
        EXPECT_FALSE(std::filesystem::exists(Local()));
    }
}

const std::string kJunk(2099, 'J');
const std::string kErrorPage = "<html><b>Not here</b></html>\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, HeadGetDisagreement,
    ::testing::Values(
        DisagreementCase{"HeadRefusedWith405", std::nullopt,
                         Raw("405 Method Not Allowed", Length(150)),
                         Raw("200 OK", Length(kPicture.size()), kPicture), true, "", kPicture},
        DisagreementCase{"HeadLengthZero", std::nullopt, Raw("200 OK", Length(0)),
                         Raw("200 OK", Length(kPicture.size()), kPicture), true, "", kPicture},
        DisagreementCase{"HeadSmallerThanGet", std::nullopt, Raw("200 OK", Length(100)),
                         Raw("200 OK", Length(kPicture.size()), kPicture), true, "", kPicture},
        DisagreementCase{"HeadSmallerThanRangedGet", std::nullopt, Raw("200 OK", Length(100)),
                         Partial("0-9999/10000", Length(kPicture.size()), kPicture), true, "",
                         kPicture},
        DisagreementCase{"HeadLargerThanGet", std::nullopt, Raw("200 OK", Length(20000)),
                         Raw("200 OK", Length(kPicture.size()), kPicture), true, "", kPicture},
        DisagreementCase{
            "ContentLengthLargerThanTheRangeSpan", std::nullopt,
            Raw("200 OK", Length(kPicture.size())),
            Partial("0-9999/10000", Length(kPicture.size() + kJunk.size()), kPicture + kJunk), true,
            "", kPicture},
        DisagreementCase{
            "ContentLengthLargerThanTheSpanOfAResume", kPicture.substr(0, 4000),
            Raw("200 OK", Length(kPicture.size())),
            Partial("4000-9999/10000", Length(6000 + kJunk.size()), kPicture.substr(4000) + kJunk),
            true, "", kPicture},
        DisagreementCase{"ContentLengthSmallerThanTheRangeSpan", std::nullopt,
                         Raw("200 OK", Length(kPicture.size())),
                         Partial("0-9999/10000", Length(5000), kPicture.substr(0, 5000)), false,
                         "holds 5000 bytes, but the file on the server has 10000",
                         kPicture.substr(0, 5000)},
        DisagreementCase{
            "RangeThatEndsBeforeTheTotal", std::nullopt, Raw("200 OK", Length(kPicture.size())),
            Partial("0-4999/10000", Length(5000), kPicture.substr(0, 5000)), false,
            "holds 5000 bytes, but the file on the server has 10000", kPicture.substr(0, 5000)},
        DisagreementCase{
            "HtmlPageForAPicture", std::nullopt, Raw("200 OK", Length(10000)),
            Raw("200 OK", "Content-Type: text/html; charset=utf-8\r\n" + Length(kErrorPage.size()),
                kErrorPage),
            false, "text/html", std::nullopt},
        DisagreementCase{"HtmlPageForAPartialPicture", kPicture.substr(0, 4000),
                         Raw("200 OK", Length(10000)),
                         Partial("4000-9999/10000", "Content-Type: TEXT/HTML\r\n" + Length(6000),
                                 kPicture.substr(4000)),
                         false, "text/html", kPicture.substr(0, 4000)},
        DisagreementCase{"EmptyAnswer", std::nullopt, Raw("200 OK", Length(0)),
                         Raw("200 OK", Length(0)), false, "empty", std::nullopt},
        DisagreementCase{
            "NoLengthAndShortOfTheHeadLength", std::nullopt, Raw("200 OK", Length(kPicture.size())),
            Raw("200 OK", "", kPicture.substr(0, 4000)), false,
            "closed the connection after 4000 of 10000 bytes", kPicture.substr(0, 4000)},
        DisagreementCase{"LocalFileLongerThanTheServersFile", kPicture, Raw("200 OK", Length(8000)),
                         Raw("416 Range Not Satisfiable", "Content-Range: bytes */8000\r\n"), false,
                         "more than the 8000", kPicture}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(HtmlAnswers, ThePropertyTurnsTheCheckOffAndPagesAreAlwaysTaken) {
    const std::string folder = MakeTempDir("korvel-html");
    ScriptedServer server;
    TDownBar bar;
    bar.SetReadTimeout(2s);
    const Reply page =
        Raw("200 OK", "Content-Type: text/html\r\n" + Length(kErrorPage.size()), kErrorPage);

    EXPECT_TRUE(bar.RefuseHtmlAnswers());
    server.Enqueue(Raw("200 OK", Length(kErrorPage.size())));
    server.Enqueue(page);
    EXPECT_TRUE(bar.HttpDownLoad(server.Url("/index.html"), folder + "/index.html", 80, false, "",
                                 8080, "", ""))
        << bar.LastError();

    bar.SetRefuseHtmlAnswers(false);
    server.Enqueue(Raw("200 OK", Length(kErrorPage.size())));
    server.Enqueue(page);
    EXPECT_TRUE(
        bar.HttpDownLoad(server.Url("/a.jpg"), folder + "/a.jpg", 80, false, "", 8080, "", ""))
        << bar.LastError();
    EXPECT_EQ(ReadFile(folder + "/a.jpg"), kErrorPage);
    RemoveTree(folder);
}

}  // namespace
}  // namespace korvel::test
