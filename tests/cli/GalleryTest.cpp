// korvel-cli scan on galleries: pages that link only to the next one, a
// gallery of query-only links, and a grid of thumbnails with --full-size-only.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/GallerySites.h"
#include "tests/support/ScriptedServer.h"

namespace korvel::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The rows of `korvel-cli scan --json` on a gallery: each row's target and
// the target of the full-size picture it names ("" for none).
class GalleryRun {
public:
    explicit GalleryRun(GallerySite gallery)
        : site_(std::move(gallery)),
          server_([this](const Request& request) { return site_.Answer(request); }) {}

    // Runs the scan; false (with the reason added as a failure) when it
    // did not exit 0.
    bool Scan(std::vector<std::string> args) {
        const std::string folder = MakeTempDir("korvel-cli-gallery");
        args.insert(args.begin(), {"scan", "--json"});
        args.push_back(server_.Url(site_.start));
        const ProgramRun run = RunCli(args, folder, 60s);
        RemoveTree(folder);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            const json row = json::parse(line, nullptr, false);
            if (row.is_discarded() || !row.contains("Url")) {
                ADD_FAILURE() << "not a row: " << line;
                continue;
            }
            EXPECT_EQ(row["State"], "pending") << line;
            rows[Target(row["Url"])] = row.contains("FullSize") ? Target(row["FullSize"]) : "";
        }
        return run.exitCode == 0;
    }

    std::set<std::string> Listed() const {
        std::set<std::string> listed;
        for (const auto& [url, full] : rows) {
            listed.insert(url);
        }
        return listed;
    }

    std::map<std::string, std::string> rows;

private:
    std::string Target(const std::string& url) const {
        return url.substr(server_.BaseUrl().size());
    }

    GallerySite site_;
    ScriptedServer server_;
};

TEST(GalleryTest, AtDepthTwoANextOnlyGalleryGivesAllItsPictures) {
    for (const NextMarkCase& mark : NextMarkCases()) {
        SCOPED_TRACE(mark.name);
        const GallerySite site = NextOnlyGallery(mark);
        GalleryRun run(site);
        ASSERT_TRUE(run.Scan({"--depth", "2"}));
        EXPECT_EQ(run.Listed(), site.pictures);
    }
}

TEST(GalleryTest, NextPagesSetsTheLengthOfAChain) {
    const GallerySite site = NextOnlyGallery({"next", NextMark::textNext});
    GalleryRun run(site);
    // Pages 1 to 3 at depth 1 (the start and a chain of two next pages),
    // 4 to 6 at depth 2 (a plain link, then a new chain); page 7 would be
    // at depth 3.
    ASSERT_TRUE(run.Scan({"--depth", "2", "--next-pages", "2", "--classic"}));
    std::set<std::string> expected;
    for (const std::string& picture : site.pictures) {
        if (picture.compare(0, 8, "/next/p7") < 0) {
            expected.insert(picture);
        }
    }
    EXPECT_EQ(run.Listed().size(), 18u);
    EXPECT_EQ(run.Listed(), expected);
}

TEST(GalleryTest, AQueryOnlyGalleryIsCrawledToItsEndWhenTheDepthReachesIt) {
    const GallerySite site = QueryOnlyGallery();
    {
        GalleryRun run(site);
        ASSERT_TRUE(run.Scan({"--depth", "8", "--next-pages", "0"}));
        EXPECT_EQ(run.Listed(), site.pictures);
    }
    {
        GalleryRun run(site);
        ASSERT_TRUE(run.Scan({"--depth", "7", "--next-pages", "0"}));
        EXPECT_EQ(run.Listed().size(), 21u);
    }
}

TEST(GalleryTest, FullSizeOnlyListsTheSixFullSizePicturesAndNoThumbnail) {
    const ThumbnailGrid grid = ThumbnailGridSite();
    GalleryRun run(grid.site);
    ASSERT_TRUE(run.Scan({"--depth", "2", "--full-size-only"}));
    EXPECT_EQ(run.Listed(), grid.fullSize);
    for (const auto& [url, full] : run.rows) {
        EXPECT_EQ(full, "") << url;
    }
}

TEST(GalleryTest, EachThumbnailRowNamesItsFullSizeRow) {
    const ThumbnailGrid grid = ThumbnailGridSite();
    GalleryRun run(grid.site);
    ASSERT_TRUE(run.Scan({"--depth", "2"}));
    EXPECT_EQ(run.Listed(), grid.site.pictures);
    std::map<std::string, std::string> named;
    for (const auto& [url, full] : run.rows) {
        if (!full.empty()) {
            named[url] = full;
            EXPECT_EQ(run.rows.count(full), 1u) << full << " has no row of its own";
        }
    }
    EXPECT_EQ(named, grid.fullOf);
}

}  // namespace
}  // namespace korvel::test
