// korvel-cli scan --download with --min-width and --min-height against a
// scripted site that logs every request: a smaller picture is skipped on
// its first 64 KiB alone, a larger one or one whose dimensions cannot be
// read is downloaded, and a server that ignores the range is not read to
// the end.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestBytes.h"

namespace korvel::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Writes `value` as four bytes, most significant first, which is the byte order PNG's IHDR uses
// for width and height. Each static_cast<char> keeps only the low 8 bits of its shift.
std::string Be32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A PNG's signature and IHDR chunk, then `size` bytes of filler.
std::string Png(std::uint32_t width, std::uint32_t height, std::size_t size, unsigned seed) {
    using namespace std::string_literals;
    // Width and height follow the IHDR type directly, so a reader finds them within the first
    // bytes. The filler that follows makes the file far longer than the 64 KiB the size question
    // asks for.
    return "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR"s + Be32(width) + Be32(height) +
           "\x08\x02\0\0\0\0\0\0\0"s + Pattern(size, seed);
}

// A JPEG whose frame header comes after `filler` bytes of APP1 segments.
std::string Jpeg(std::uint16_t width, std::uint16_t height, std::size_t filler, std::size_t size,
                 unsigned seed) {
    std::string bytes = "\xff\xd8";
    // Each APP1 segment carries at most 65000 bytes, so its two-byte length stays below 65536.
    // That length counts its own 2 bytes, hence part + 2. For example, filler 70000 gives segments
    // of 65000 and 5000 bytes.
    while (filler > 0) {
        const std::size_t part = std::min<std::size_t>(filler, 65000);
        bytes += "\xff\xe1";
        bytes += static_cast<char>((part + 2) >> 8);
        bytes += static_cast<char>((part + 2) & 0xFF);
        bytes += std::string(part, 'e');
        filler -= part;
    }
    // The frame header comes after the last APP1 segment, with height before width. With filler
    // 70000 it starts at 2 + 65004 + 5004 = 70010 bytes, past the first 65536. That is why
    // deep-header.jpg expects no dimensions, while low.jpg's 30000 still fits.
    bytes += std::string("\xff\xc0\x00\x0b\x08", 5);
    bytes += static_cast<char>(height >> 8);
    bytes += static_cast<char>(height & 0xFF);
    bytes += static_cast<char>(width >> 8);
    bytes += static_cast<char>(width & 0xFF);
    bytes += std::string("\x01\x01\x11\x00", 4);
    return bytes + Pattern(size, seed);
}

// The body is both what a range is cut from and what a saved file must equal.
struct Picture {
    std::string body;
    bool ignoresRange = false;  // answers every GET with the whole file
};

// Serves the pictures as a server that knows ranges does: a 206 with the
// bytes asked, else a 200 with the whole file.
Reply Serve(const Request& request, const Picture& picture) {
    const std::string range = request.Header("Range");
    const std::string prefix = "bytes=0-";
    // Only ranges starting at byte 0 are served as ranges. A missing Range header or any other
    // form gets a 200 with the whole body.
    if (picture.ignoresRange || range.rfind(prefix, 0) != 0) {
        return Reply::Http(200, {{"Content-Type", "image/png"}}, picture.body);
    }
    const std::string end = range.substr(prefix.size());
    // An open end ("bytes=0-") becomes SIZE_MAX, and any end is clamped to the last byte. So
    // "bytes=0-65535" on a 40000-byte body serves bytes 0 to 39999.
    const std::size_t last =
        std::min<std::size_t>(end.empty() ? SIZE_MAX : std::stoull(end), picture.body.size() - 1);
    // The total after the slash in Content-Range is the whole length, which each row's Size is
    // checked against even when only 64 KiB were sent.
    return Reply::Http(206,
                       {{"Content-Type", "image/png"},
                        {"Content-Range", "bytes 0-" + std::to_string(last) + "/" +
                                              std::to_string(picture.body.size())}},
                       picture.body.substr(0, last + 1));
}

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Width and height are json so an entry can expect a number or null for dimensions that could not
// be read.
struct Expected {
    const char* path;
    bool downloaded;
    json width, height;
};

TEST(PixelMinimumTest, SkipsSmallerPicturesOnTheirFirstBytes) {
    // Each entry covers one case. narrow fails the width only and low the height only. icon.svg
    // gives its size as attributes. ignores-range answers the range with a 4 MB 200. unknown has
    // no readable header, and deep-header's frame lies past 64 KiB.
    const std::map<std::string, Picture> pictures = {
        {"/large.png", {Png(400, 300, 200000, 1)}},
        {"/small.png", {Png(50, 50, 200000, 2)}},
        {"/narrow.jpg", {Jpeg(80, 500, 0, 300000, 3)}},
        {"/low.jpg", {Jpeg(900, 99, 30000, 150000, 4)}},
        {"/icon.svg",
         {"<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'>" +
          std::string(100000, ' ') + "</svg>"}},
        {"/ignores-range.png", {Png(20, 20, 4000000, 5), true}},
        {"/unknown.png", {Pattern(90000, 6)}},
        {"/deep-header.jpg", {Jpeg(1000, 1000, 70000, 10000, 7)}},
    };
    std::string page = "<html><body>";
    for (const auto& [path, picture] : pictures) {
        page += "<img src=\"" + path.substr(1) + "\">";
    }
    // Any target not in the map, such as /index.html, gets the page of all eight pictures.
    ScriptedServer server([&](const Request& request) {
        const auto found = pictures.find(request.target);
        return found != pictures.end() ? Serve(request, found->second)
                                       : Reply::Html(page + "</body></html>");
    });

    const std::string folder = MakeTempDir("korvel-cli-pixels");
    const std::string save = folder + "/save";
    // --type all lets the SVG through. A picture is skipped when either side is below 100, as
    // narrow at 80x500 shows.
    const ProgramRun run =
        RunCli({"scan", "--download", "--json", "--type", "all", "--min-width", "100",
                "--min-height", "100", "--save-dir", save, server.Url("/index.html")},
               folder, 60s);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    std::map<std::string, json> rows;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        const json row = json::parse(line, nullptr, false);
        ASSERT_FALSE(row.is_discarded()) << line;
        // Rows are keyed by the URL minus the server's base, leaving the same path the maps use.
        rows[row["Url"].get<std::string>().substr(server.BaseUrl().size())] = row;
    }
    const Expected expected[] = {
        {"/large.png", true, 400, 300},
        {"/small.png", false, 50, 50},
        {"/narrow.jpg", false, 80, 500},
        {"/low.jpg", false, 900, 99},
        {"/icon.svg", false, 16, 16},
        {"/ignores-range.png", false, 20, 20},
        {"/unknown.png", true, nullptr, nullptr},
        {"/deep-header.jpg", true, nullptr, nullptr},
    };
    const std::vector<Request> requests = server.Requests();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.path);
        ASSERT_EQ(rows.count(e.path), 1U) << run.out;
        const json& row = rows[e.path];
        EXPECT_EQ(row["Width"], e.width);
        EXPECT_EQ(row["Height"], e.height);
        EXPECT_EQ(row["Size"], pictures.at(e.path).body.size());
        const auto saved = std::filesystem::path(save) / std::string(e.path).substr(1);
        if (e.downloaded) {
            EXPECT_EQ(row["State"], "downloaded");
            EXPECT_EQ(FileBytes(saved), pictures.at(e.path).body);
        } else {
            EXPECT_EQ(row["State"], "pending");
            // value() gives an empty string when Reason is absent, so the check fails instead of
            // throwing.
            EXPECT_NE(row.value("Reason", "").find("below the least width and height 100x100"),
                      std::string::npos)
                << row.dump();
            EXPECT_FALSE(std::filesystem::exists(saved));
        }
        // The size question asks for the first 64 KiB; only a picture that
        // is downloaded is asked again, for all of it (from byte 0 on, as
        // the download bar asks).
        std::vector<std::string> ranges;
        for (const Request& request : requests) {
            if (request.target == e.path) {
                EXPECT_EQ(request.method, "GET");
                ranges.push_back(request.Header("Range"));
            }
        }
        ASSERT_FALSE(ranges.empty());
        EXPECT_EQ(ranges[0], "bytes=0-65535");
        EXPECT_EQ(ranges.size(), e.downloaded ? 2U : 1U);
        // The size check guards the index, so a wrong count is reported once instead of reading
        // past the vector.
        if (e.downloaded && ranges.size() == 2) {
            EXPECT_EQ(ranges[1], "bytes=0-");
        }
    }
    RemoveTree(folder);
}

// Without a pixel minimum the size question stays a HEAD, and the rows
// carry no dimensions.
TEST(PixelMinimumTest, AsksByHeadWithoutAMinimum) {
    const std::string body = Png(400, 300, 1000, 1);
    ScriptedServer server([&](const Request& request) {
        if (request.target == "/a.png") {
            return Reply::Http(200, {{"Content-Type", "image/png"}},
                               request.method == "HEAD" ? "" : body);
        }
        return Reply::Html("<img src=a.png>");
    });
    const std::string folder = MakeTempDir("korvel-cli-pixels");
    const ProgramRun run =
        RunCli({"scan", "--json", "--type", "png", server.Url("/")}, folder, 60s);
    // The folder is removed before the asserts, since a failing ASSERT returns and would skip a
    // later cleanup.
    RemoveTree(folder);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // parse throws unless the output is one JSON document, so this also requires a single row.
    const json row = json::parse(run.out);
    EXPECT_EQ(row["Width"], nullptr);
    EXPECT_EQ(row["Height"], nullptr);
    std::vector<std::string> methods;
    for (const Request& request : server.Requests()) {
        if (request.target == "/a.png") {
            methods.push_back(request.method + " " + request.Header("Range"));
        }
    }
    // A lone HEAD with an empty Range header means the picture was asked for its size once and
    // never with a ranged GET.
    EXPECT_EQ(methods, std::vector<std::string>{"HEAD "});
}

}  // namespace
}  // namespace korvel::test
