#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/TestBytes.h"

namespace test = korvel::test;
using korvel::test::ProgramRun;
using korvel::test::Reply;
using korvel::test::Request;
using korvel::test::RunCli;

namespace {

// `body` in chunks of `size` bytes, each size line with an extension, and a
// trailer after the last chunk, as a server that makes pictures on the fly
// sends them.
std::string Chunked(const std::string& body, std::size_t size) {
    std::string coded;
    for (std::size_t at = 0; at < body.size(); at += size) {
        const std::string piece = body.substr(at, size);
        std::ostringstream line;
        line << std::hex << piece.size() << ";name=value\r\n";
        coded += line.str() + piece + "\r\n";
    }
    return coded + "0\r\nX-Checksum: none\r\n\r\n";
}

Reply Picture(const Request& request, const std::string& body, bool chunked) {
    if (chunked) {
        return Reply::Http(200, {{"Content-Type", "image/jpeg"}, {"Transfer-Encoding", "chunked"}},
                           request.method == "HEAD" ? "" : Chunked(body, 1000), false);
    }
    return Reply::Http(200,
                       {{"Content-Type", "image/jpeg"},
                        {"Content-Length", std::to_string(body.size())},
                        {"ETag", "\"v1\""}},
                       request.method == "HEAD" ? "" : body);
}

Reply MovedTo(int status, const std::string& location) {
    return Reply::Http(status, {{"Location", location}}, "");
}

// The requests of `server` for `target`, as "METHOD" in order.
std::vector<std::string> MethodsFor(const test::ScriptedServer& server, const std::string& target) {
    std::vector<std::string> methods;
    for (const Request& request : server.Requests()) {
        if (request.target == target) {
            methods.push_back(request.method);
        }
    }
    return methods;
}

}  // namespace

// Pictures behind redirects of every kind, to another server too, and
// pictures sent in chunks are each saved whole by korvel-cli under the name
// of the address found, each asked for its size once and downloaded with one
// GET.
TEST(MovedPicturesTest, EveryPictureBehindARedirectOrInChunksIsSavedByteForByte) {
    const std::map<std::string, std::string> bytes = {
        {"one", test::Pattern(9000, 1)},   {"two", test::Pattern(12000, 2)},
        {"three", test::Pattern(7000, 3)}, {"four", test::Pattern(15000, 4)},
        {"five", test::Pattern(5000, 5)},
    };
    test::ScriptedServer other([&](const Request& request) {
        if (request.target == "/cdn/two.jpg") {
            return Picture(request, bytes.at("two"), false);
        }
        return Reply::Http(404, {}, "");
    });
    test::ScriptedServer site;
    site.SetHandler([&](const Request& request) {
        const std::string& target = request.target;
        if (target == "/gallery/") {
            return Reply::Html(
                "<html><body><img src=\"one.jpg\"><img src=\"two.jpg\">"
                "<img src=\"three.jpg\"><img src=\"four.jpg\"><img src=\"five.jpg\">"
                "</body></html>");
        }
        if (target == "/gallery/one.jpg") {
            return MovedTo(302, "../files/one.jpg");  // relative to the address that gave it
        }
        if (target == "/gallery/two.jpg") {
            return MovedTo(301, other.Url("/cdn/two.jpg"));  // another server
        }
        if (target == "/gallery/three.jpg") {
            return MovedTo(307, "/hop/three.jpg");
        }
        if (target == "/hop/three.jpg") {
            return MovedTo(308, "/files/three.jpg");
        }
        if (target == "/gallery/four.jpg") {
            return Picture(request, bytes.at("four"), true);
        }
        if (target == "/gallery/five.jpg") {
            return MovedTo(303, "/files/five.jpg");
        }
        if (target.rfind("/files/", 0) == 0) {
            const std::string name = target.substr(7, target.size() - 7 - 4);
            if (bytes.count(name)) {
                // Moved and chunked at once.
                return Picture(request, bytes.at(name), name == "five");
            }
        }
        return Reply::Http(404, {}, "");
    });

    const std::string folder = test::MakeTempDir("korvel-cli-moved");
    const std::string save = folder + "/save";
    std::filesystem::create_directories(save);
    const ProgramRun run = RunCli(
        {"scan", "--download", "--depth", "1", "--save-dir", save, site.Url("/gallery/")}, folder);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

    for (const auto& [name, body] : bytes) {
        SCOPED_TRACE(name);
        // The row keeps the address found on the page and its save name.
        const std::string saved = save + "/" + name + ".jpg";
        ASSERT_TRUE(std::filesystem::exists(saved)) << run.out << run.err;
        EXPECT_EQ(test::ReadFile(saved), body);
    }
    // One size request, which follows the redirects, then one GET, straight
    // to where they ended.
    const std::vector<std::string> sizeOnly{"HEAD"};
    const std::vector<std::string> sizeAndGet{"HEAD", "GET"};
    for (const char* moved : {"/gallery/one.jpg", "/gallery/two.jpg", "/gallery/three.jpg",
                              "/hop/three.jpg", "/gallery/five.jpg"}) {
        EXPECT_EQ(MethodsFor(site, moved), sizeOnly) << moved;
    }
    for (const char* target :
         {"/files/one.jpg", "/files/three.jpg", "/gallery/four.jpg", "/files/five.jpg"}) {
        EXPECT_EQ(MethodsFor(site, target), sizeAndGet) << target;
    }
    EXPECT_EQ(MethodsFor(other, "/cdn/two.jpg"), sizeAndGet);
    test::RemoveTree(folder);
}
