// The window with "render pages with a browser" on: a search of the fixture
// site of script-built pages (tests/render/site) lists every picture that
// the pages show, with the real chromium-headless-shell; without the browser
// the search is refused with a message that names the package to install.
#include <gmock/gmock.h>

#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>

#include "platform/browser/BrowserProcess.h"
#include "tests/gui/WindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedServer.h"
#include "ui_Frm_Main.h"

using namespace std::chrono_literals;

namespace korvel::test {

namespace {

namespace fs = std::filesystem;

std::string SiteFile(const std::string& path) {
    std::ifstream in(std::string(KORVEL_RENDER_SITE) + path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture's pages and lists as they lie in the folder; any picture is a
// small body.
Reply Serve(const Request& request) {
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (path.rfind("/img/", 0) == 0) {
        return Reply::Http(200, {{"Content-Type", "image/jpeg"}}, std::string(500, 'p'));
    }
    if (path.find("..") != std::string::npos ||
        !fs::is_regular_file(std::string(KORVEL_RENDER_SITE) + path)) {
        return Reply::Http(404, {{"Content-Type", "text/plain"}}, "missing");
    }
    if (path.ends_with(".json")) {
        return Reply::Http(200, {{"Content-Type", "application/json"}}, SiteFile(path));
    }
    return Reply::Html(SiteFile(path));
}

// Sets an environment variable for the test's span and puts back what was.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class MainWindowRender : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        server_.SetHandler(Serve);
        WriteFile(folder_ + "Config.ini",
                  "[Config]\nImgSize=0\nLevel=2\nRender=1\nRenderPages=4\n");
    }

    void StartSearch(const std::string& url) {
        Ui().Combo_Url->setCurrentText(QString::fromStdString(url));
        QTest::mouseClick(Ui().TB_Find, Qt::LeftButton);
    }

    // The file names of the listed rows.
    std::set<std::string> Listed() const {
        std::set<std::string> names;
        for (const ShownRow& row : Rows()) {
            names.insert(row.url.substr(row.url.rfind('/') + 1));
        }
        return names;
    }

    ScriptedServer server_;
};

TEST_F(MainWindowRender, ListsEveryPictureOfTheScriptBuiltPages) {
    if (platform::browser::FindBrowserExecutable().empty()) {
        GTEST_SKIP() << "no " << platform::browser::kBrowserPackage << " installed";
    }
    OpenWindow();
    StartSearch(server_.Url("/index.html"));
    ASSERT_TRUE(WaitFor([this] { return Searching(); }));
    // The late picture comes 2 s after its page loads; pages render 4 at once.
    ASSERT_TRUE(WaitFor([this] { return SearchSettled(); }, 60s)) << StatusText();
    EXPECT_EQ(Listed(),
              (std::set<std::string>{"json-1.jpg", "json-2.jpg", "json-2-wide.jpg", "array-1.jpg",
                                     "array-2.jpg", "joined-a.jpg", "joined-b.jpg", "island-1.jpg",
                                     "island-2.jpg", "inner-1.jpg", "inner-2.jpg", "scroll-0.jpg",
                                     "scroll-1.jpg", "scroll-2.jpg", "scroll-3.jpg",
                                     "background-1.jpg", "background-2.jpg", "late.jpg"}));
    EXPECT_THAT(StatusText(), ::testing::StartsWith("搜索完成：9 页，18 张图片"));
    EXPECT_THAT(scannerMessages_, ::testing::IsEmpty());
}

TEST_F(MainWindowRender, AMissingBrowserIsNamedWithItsPackageAndNothingIsFetched) {
    const ScopedEnvironment browser("KORVEL_BROWSER", folder_ + "no-such-browser");
    OpenWindow();
    StartSearch(server_.Url("/index.html"));
    ASSERT_TRUE(WaitFor([this] { return !scannerMessages_.empty(); }, 5s));
    EXPECT_THAT(scannerMessages_.front(), ::testing::HasSubstr("chromium-headless-shell"));
    EXPECT_FALSE(Searching());
    EXPECT_TRUE(Rows().empty());
    EXPECT_EQ(server_.RequestCount(), 0u);
}

}  // namespace

}  // namespace korvel::test
