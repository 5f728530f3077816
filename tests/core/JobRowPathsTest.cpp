#include "core/jobs/JobRowPaths.h"
#include "core/jobs/JobSecrets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/ChildProcess.h"

namespace korvel::core {
namespace {

// Each save path a job file may hold, with whether it stays inside the save
// folder; those that do not are refused with the reason named.
TEST(SavePathCheckTest, OnlyPathsInsideTheSaveFolderPass) {
    const std::string root = test::MakeTempDir("korvel-rowpaths");
    const std::string save = root + "/save";
    std::filesystem::create_directories(save + "/host/pics");
    std::filesystem::create_directories(root + "/outside");
    std::filesystem::create_directory_symlink(root + "/outside", save + "/link");
    std::filesystem::create_directory_symlink(save + "/host", save + "/inner-link");
    test::WriteFile(save + "/plain", "a file where a folder would be");
    struct Case {
        std::string path;
        std::string problem;  // a part of the reason; "" when the path passes
    };
    const Case cases[] = {
        {save + "/a.jpg", ""},
        {save + "/a(2).jpg", ""},
        {save + "/host/pics/a.jpg", ""},
        {save + "/new-host/deeper/a.jpg", ""},  // folders made later
        {save + "//a.jpg", ""},                 // a save folder given with a slash at its end
        {root + "/outside/a.jpg", "not inside the save folder"},
        {"/etc/a.jpg", "not inside the save folder"},
        {save + "/../outside/a.jpg", "climbs out"},
        {save + "/host/../../outside/a.jpg", "climbs out"},
        {save + "/..", "climbs out"},
        {save + "2/a.jpg", "not inside the save folder"},  // a sibling that shares the prefix
        {"save/a.jpg", "not inside the save folder"},      // relative, elsewhere
        {"", "not inside the save folder"},
        {save + "/", "names no file"},
        {save + "/link/a.jpg", "is a link"},
        {save + "/inner-link/a.jpg", "is a link"},  // even one that stays inside
        {save + "/plain/a.jpg", "is not a folder"},
        {save + "/a.jpg" + std::string(1, '\0') + "/../../x", "NUL"},
        {save + "/" + std::string(5000, 'a'), "longer than a path"},
    };
    SavePathCheck check(save + "/");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string problem = check.Problem(c.path);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        }
    }
    EXPECT_NE(SavePathCheck("").Problem(save + "/a.jpg"), "");
    test::RemoveTree(root);
}

TEST(SavePathCheckTest, RefusedRowsAreNamedWithTheFileAndTheirPlace) {
    Job job;
    job.settings["SaveDirectory"] = "/pictures";
    job.rows.resize(25);
    for (std::size_t i = 0; i < job.rows.size(); ++i) {
        job.rows[i].url = "http://u:SECRET@127.0.0.1/" + std::to_string(i) + ".jpg";
        job.rows[i].savePath = "/pictures/" + std::to_string(i) + ".jpg";
    }
    job.rows[1].savePath = "/pictures/../etc/1.jpg";
    job.rows[3].savePath = "/tmp/3.jpg";
    const auto one = RowsInsideSaveFolder(job, "/jobs/site.korveljob", "/pictures");
    EXPECT_EQ(one.rows.size(), 23u);
    EXPECT_EQ(one.rows[1].savePath, "/pictures/2.jpg");
    EXPECT_NE(one.refused.find("the job file \"/jobs/site.korveljob\": row 2 "
                               "(http://u:***@127.0.0.1/1.jpg) is refused"),
              std::string::npos)
        << one.refused;
    EXPECT_NE(one.refused.find("row 4 (http://u:***@127.0.0.1/3.jpg)"), std::string::npos);
    EXPECT_EQ(one.refused.find("SECRET"), std::string::npos);

    // A job of many bad rows names the first ones and counts the rest.
    const auto all = RowsInsideSaveFolder(job, "/jobs/site.korveljob", "/elsewhere");
    EXPECT_TRUE(all.rows.empty());
    EXPECT_NE(all.refused.find("row 20 "), std::string::npos);
    EXPECT_EQ(all.refused.find("row 21 "), std::string::npos);
    EXPECT_NE(all.refused.find("5 more rows are refused"), std::string::npos) << all.refused;
}

// A found link's password is masked in the job; going on, a masked link of
// the start address's own user and server gets that password back.
TEST(JobSecretsTest, LinkPasswordsAreMaskedAndOnlyTheStartAddressOnesComeBack) {
    Job job;
    job.startUrl = "http://bob:START@127.0.0.1:8080/";
    job.rows.resize(1);
    job.rows[0].url = "http://u:SECRET@127.0.0.1:9/x.jpg";
    job.rows[0].reason = "http://u:SECRET@127.0.0.1:9/x.jpg: HTTP 404";
    job.visited = {{"http://u:SECRET@127.0.0.1:9/x.jpg", false}};
    job.queued = {
        {"http://bob:OTHER@127.0.0.1:8080/p.html", "http://bob:START@127.0.0.1:8080/", 2}};
    MaskLinkPasswords(job);
    EXPECT_EQ(job.startUrl, "http://bob:START@127.0.0.1:8080/");
    EXPECT_EQ(job.rows[0].url, "http://u:***@127.0.0.1:9/x.jpg");
    EXPECT_EQ(job.rows[0].reason, "http://u:***@127.0.0.1:9/x.jpg: HTTP 404");
    EXPECT_EQ(job.visited[0].url, "http://u:***@127.0.0.1:9/x.jpg");
    EXPECT_EQ(job.queued[0].url, "http://bob:***@127.0.0.1:8080/p.html");
    EXPECT_EQ(job.queued[0].referer, "http://bob:***@127.0.0.1:8080/");

    const std::string start = job.startUrl;
    EXPECT_EQ(WithStartPassword(job.queued[0].url, start),
              "http://bob:START@127.0.0.1:8080/p.html");
    // Another user, another port, another scheme: the password is not theirs.
    EXPECT_EQ(WithStartPassword(job.rows[0].url, start), job.rows[0].url);
    EXPECT_EQ(WithStartPassword("http://eve:***@127.0.0.1:8080/a.jpg", start),
              "http://eve:***@127.0.0.1:8080/a.jpg");
    EXPECT_EQ(WithStartPassword("https://bob:***@127.0.0.1:8080/a.jpg", start),
              "https://bob:***@127.0.0.1:8080/a.jpg");
    EXPECT_EQ(WithStartPassword("http://127.0.0.1:8080/a.jpg", start),
              "http://127.0.0.1:8080/a.jpg");
}

}  // namespace
}  // namespace korvel::core
