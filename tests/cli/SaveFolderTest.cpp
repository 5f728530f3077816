#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/NginxSite.h"
#include "tests/support/TestBytes.h"

namespace test = korvel::test;
using korvel::test::ProgramRun;
using korvel::test::RunCli;

namespace {

// URL -> {save path, state} of the tab-separated rows.
std::map<std::string, std::pair<std::string, std::string>> RowsByUrl(const ProgramRun& run) {
    std::map<std::string, std::pair<std::string, std::string>> rows;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, '\t');) {
            fields.push_back(field);
        }
        if (fields.size() == 5) {
            rows[fields[1]] = {fields[3], fields[4]};
        }
    }
    return rows;
}

ProgramRun Download(const test::NginxSite& site, const std::string& save) {
    return RunCli(
        {"scan", "--download", "--depth", "1", "--save-dir", save, site.Url("/index.html")},
        site.Folder());
}

// Keeps the first `size` bytes of a file, as an interrupted run leaves it.
void Cut(const std::string& path, std::uintmax_t size) {
    std::filesystem::resize_file(path, size);
}

}  // namespace

// Site B saved into the folder where site A's run was cut short: B's
// pictures of the same names get names of their own, A's files are never
// continued with B's bytes nor taken as B's, and a rerun of A completes
// A's own part. A file put there by hand is left alone by both.
TEST(SaveFolderTest, TwoSitesIntoOneFolderKeepTheirOwnFiles) {
    test::NginxSite siteA("korvel-site-a");
    test::NginxSite siteB("korvel-site-b");
    const std::string page =
        "<html><body><img src=\"photo.jpg\"><img src=\"logo.jpg\"><img src=\"own.jpg\">"
        "</body></html>";
    const std::map<std::string, std::string> a = {{"/photo.jpg", test::Pattern(10000, 1)},
                                                  {"/logo.jpg", test::Pattern(5000, 2)},
                                                  {"/own.jpg", test::Pattern(4000, 3)}};
    const std::map<std::string, std::string> b = {{"/photo.jpg", test::Pattern(12000, 4)},
                                                  {"/logo.jpg", test::Pattern(5000, 5)},
                                                  {"/own.jpg", test::Pattern(4000, 6)}};
    for (const auto& [path, body] : a) {
        siteA.Add(path, body);
    }
    for (const auto& [path, body] : b) {
        siteB.Add(path, body);
    }
    siteA.Add("/index.html", page);
    siteB.Add("/index.html", page);
    const std::string save = siteA.Folder() + "/shared";
    std::filesystem::create_directories(save);
    test::WriteFile(save + "/own.jpg", "mine");

    const ProgramRun first = Download(siteA, save);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    Cut(save + "/photo.jpg", 3000);  // A's photo interrupted

    const ProgramRun second = Download(siteB, save);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const auto rowsB = RowsByUrl(second);
    const std::map<std::string, std::string> namesB = {{"/photo.jpg", "/photo(2).jpg"},
                                                       {"/logo.jpg", "/logo(2).jpg"},
                                                       {"/own.jpg", "/own(3).jpg"}};
    for (const auto& [path, name] : namesB) {
        SCOPED_TRACE("site B " + path);
        const auto row = rowsB.find(siteB.Url(path));
        ASSERT_NE(row, rowsB.end()) << second.out;
        EXPECT_EQ(row->second, std::make_pair(save + name, std::string("downloaded")));
        EXPECT_EQ(test::ReadFile(save + name), b.at(path));
    }
    EXPECT_EQ(test::ReadFile(save + "/photo.jpg"), a.at("/photo.jpg").substr(0, 3000));
    EXPECT_EQ(test::ReadFile(save + "/logo.jpg"), a.at("/logo.jpg"));
    EXPECT_EQ(test::ReadFile(save + "/own.jpg"), "mine");

    const ProgramRun third = Download(siteA, save);
    ASSERT_EQ(third.exitCode, 0) << third.err;
    const auto rowsA = RowsByUrl(third);
    const std::map<std::string, std::string> namesA = {
        {"/photo.jpg", "/photo.jpg"}, {"/logo.jpg", "/logo.jpg"}, {"/own.jpg", "/own(2).jpg"}};
    for (const auto& [path, name] : namesA) {
        SCOPED_TRACE("site A again " + path);
        const auto row = rowsA.find(siteA.Url(path));
        ASSERT_NE(row, rowsA.end()) << third.out;
        EXPECT_EQ(row->second, std::make_pair(save + name, std::string("downloaded")));
        EXPECT_EQ(test::ReadFile(save + name), a.at(path));
    }
    EXPECT_EQ(test::ReadFile(save + "/own.jpg"), "mine");
}

// Two pictures of one name, listed in the other order on the next run
// after both were cut short: each part is completed with its own bytes.
TEST(SaveFolderTest, EqualNamesSwappingBetweenRunsKeepTheirFiles) {
    test::NginxSite site("korvel-swap");
    const std::string one = test::Pattern(20000, 7);
    const std::string two = test::Pattern(20000, 8);
    site.Add("/one/same.jpg", one);
    site.Add("/two/same.jpg", two);
    site.Add("/index.html", "<img src=\"one/same.jpg\"><img src=\"two/same.jpg\">");
    const std::string save = site.Save();
    std::filesystem::create_directories(save);

    const ProgramRun first = Download(site, save);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(test::ReadFile(save + "/same.jpg"), one);
    ASSERT_EQ(test::ReadFile(save + "/same(2).jpg"), two);
    Cut(save + "/same.jpg", 5000);
    Cut(save + "/same(2).jpg", 7000);

    site.Add("/index.html", "<img src=\"two/same.jpg\"><img src=\"one/same.jpg\">");
    const ProgramRun second = Download(site, save);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    const auto rows = RowsByUrl(second);
    ASSERT_EQ(rows.size(), 2u) << second.out;
    EXPECT_EQ(rows.at(site.Url("/one/same.jpg")).first, save + "/same.jpg");
    EXPECT_EQ(rows.at(site.Url("/two/same.jpg")).first, save + "/same(2).jpg");
    EXPECT_EQ(test::ReadFile(save + "/same.jpg"), one);
    EXPECT_EQ(test::ReadFile(save + "/same(2).jpg"), two);
}

// Pictures are saved under their names in their own script; a name whose
// escapes are no UTF-8 (a GBK file name) keeps them, and an escaped "/"
// stays in the name, inside the save folder.
TEST(SaveFolderTest, NamesInAnyScriptAreSavedAsTheSiteShowsThem) {
    test::NginxSite site("korvel-site-names");
    const std::string photo = test::Pattern(7000, 7);
    const std::string gbk = test::Pattern(3000, 8);
    site.Add("/图片/照片 1.jpg", photo);
    site.Add("/\xD5\xD5\xC6\xAC.jpg", gbk);  // 照片 in GBK
    site.Add("/index.html",
             "<html><body><img src=\"%E5%9B%BE%E7%89%87/%E7%85%A7%E7%89%87%201.jpg\">"
             "<img src=\"%D5%D5%C6%AC.jpg\"></body></html>");
    const ProgramRun run = Download(site, site.Save());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(test::ReadFile(site.Save() + "/照片 1.jpg"), photo);
    EXPECT_EQ(test::ReadFile(site.Save() + "/%D5%D5%C6%AC.jpg"), gbk);
    const auto rows = RowsByUrl(run);
    ASSERT_EQ(rows.size(), 2u) << run.out;
    for (const auto& [url, row] : rows) {
        EXPECT_EQ(row.second, "downloaded") << url;
    }
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(site.Save())) {
        entries += entry.path().filename().string().front() == '.' ? 0 : 1;
    }
    EXPECT_EQ(entries, 2u);
}
