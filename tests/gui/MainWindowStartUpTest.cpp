/*
 * Start-up tests of the main window on WindowFixture: each test opens the window over a data
 * folder, sometimes after writing or spoiling Config.ini first, and checks the settings file, the
 * folders and the visible widgets. Settings are read back through core::SettingsFile on the same
 * folder, so what the window wrote on showing or closing is checked as it lies on disk. A test
 * that opens the window twice resets window_ in between, so the second OpenWindow builds a fresh
 * window over the same files. Messages the window would show collect in ReportedErrors.
 */
#include <QMenu>
#include <QMenuBar>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "core/settings/SettingsFile.h"
#include "tests/gui/WindowFixture.h"
#include "tests/support/ChildProcess.h"
#include "ui_Frm_Main.h"

using namespace std::chrono_literals;

namespace korvel::test {

namespace {

using MainWindowStartUp = WindowFixture;

// Without Config.ini the first showing makes the Downloads folder and names
// it the save folder; closing keeps the address for the next start.
TEST_F(MainWindowStartUp, WritesTheDefaultFolderAndTheAddressComesBackNextTime) {
    OpenWindow();
    const core::SettingsFile settings(folder_);
    // The file must begin with the lower-case section header, yet the reads below ask for "Config"
    // and still find its keys; the next test relies on the same match.
    EXPECT_EQ(SettingsText().rfind("[config]", 0), 0u) << SettingsText();
    // The "-" fallback tells a missing key from an empty one.
    EXPECT_EQ(settings.ReadString("Config", "SaveDirectory", "-"), Downloads());
    EXPECT_TRUE(std::filesystem::is_directory(Downloads()));
    EXPECT_EQ(Ui().Combo_Url->currentText(), "");
    EXPECT_TRUE(ReportedErrors().empty());

    // A non-ASCII address checks that the text survives the write and the read back unchanged.
    Ui().Combo_Url->setCurrentText("http://example.org/新/");
    // This must both hide the window and store the address; the next two checks see to each.
    Ui().N3->trigger();

    EXPECT_FALSE(Window().isVisible());
    EXPECT_EQ(settings.ReadString("Config", "url", "-"), "http://example.org/新/");

    // The next start shows it again.
    window_.reset();
    // A fresh window over the same folder must read the stored address into the box.
    OpenWindow();
    EXPECT_EQ(Ui().Combo_Url->currentText(), "http://example.org/新/");
    EXPECT_TRUE(ReportedErrors().empty());
}

// A save folder already set (as an installed copy's start-up sets the
// pictures folder) leaves the data folder without an empty Downloads folder.
TEST_F(MainWindowStartUp, ASaveFolderAlreadySetMakesNoDownloadsFolder) {
    const std::string pictures = folder_ + "Pictures/Korvel";
    WriteFile(folder_ + "Config.ini", "[config]\nSaveDirectory=" + pictures + "\n");
    OpenWindow();
    // With SaveDirectory already set, showing must not create the default folder, and the stored
    // value must stay untouched.
    EXPECT_FALSE(std::filesystem::exists(Downloads()));
    EXPECT_EQ(core::SettingsFile(folder_).ReadString("Config", "SaveDirectory", "-"), pictures);
    EXPECT_TRUE(ReportedErrors().empty());
}

// A Config.ini that cannot be read is said in the window's message box, and
// the window opens with the defaults.
TEST_F(MainWindowStartUp, AnUnreadableSettingsFileIsShownAndTheWindowOpens) {
    // Each case spoils Config.ini in its own way and names the phrase the message must carry.
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        std::string problem;
    };
    const std::vector<Case> cases = {
        {"FIFO", [](const std::string& path) { ::mkfifo(path.c_str(), 0600); },
         "is not a regular file"},
        {"2 MiB",
         [](const std::string& path) {
             // 2 << 20 is 2,097,152 semicolons, twice 1 MiB, so the size check trips before any
             // parsing.
             WriteFile(path, "[Config]\nLevel=2\n" + std::string(2 << 20, ';'));
         },
         "is larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window is dropped and the old file removed first, so each case builds a new window
        // over a newly made file.
        window_.reset();
        ReportedErrors().clear();
        std::filesystem::remove(folder_ + "Config.ini");
        c.make(folder_ + "Config.ini");
        OpenWindow();
        EXPECT_TRUE(Window().isVisible());
        const std::string message = "The settings file " + folder_ + "Config.ini " + c.problem +
                                    "; the settings start from their defaults.";
        // The message is looked for anywhere in the list, since other messages may come with it.
        EXPECT_NE(std::find(ReportedErrors().begin(), ReportedErrors().end(), message),
                  ReportedErrors().end())
            << (ReportedErrors().empty() ? "nothing shown" : ReportedErrors().front());
    }
    ReportedErrors().clear();
}

// What the window offers, as a user sees it: menus with their separators,
// toolbar captions, the type box, the list's columns and the status panels.
TEST_F(MainWindowStartUp, TheWindowShowsItsMenusToolbarListAndStatusPanels) {
    OpenWindow();
    EXPECT_EQ(Window().windowTitle(), "Korvel V1.60");

    std::vector<std::string> menus;
    // One line per top-level menu; separators are written as "|" so their places are checked too.
    for (QAction* menu : Ui().MainMenu1->actions()) {
        std::string line = menu->text().toStdString() + ":";
        for (QAction* item : menu->menu()->actions()) {
            line += " " + (item->isSeparator() ? std::string("|") : item->text().toStdString());
        }
        menus.push_back(line);
    }
    EXPECT_EQ(menus, (std::vector<std::string>{
                         "文件(&F): 搜索图片 开始下载 | 打开任务... 保存任务... | "
                         "更改保存文件夹(&V)... 图片下载设置 | 退出",
                         "下载(&D): 下载所选(&L) 停止下载(&S) | 重试所选(&R) 重试全部失败的(&A)",
                         "列表(&L): 打开图片(&O) 打开所在文件夹(&D) 复制地址(&C) 删除所选(&E) | "
                         "转到网址框(&U) 显示缩略图(&P) 列表中显示缩略图(&T)",
                         "帮助(&H): 帮助文件 | 访问网站 给作者写信 | 关注我们",
                     }));

    std::vector<std::string> buttons;
    for (QToolButton* button :
         {Ui().TB_Find, Ui().TB_ReDown, Ui().ToolButton1, Ui().ToolButton2, Ui().TB_Clear}) {
        EXPECT_FALSE(button->icon().isNull());
        buttons.push_back(button->text().toStdString());
    }
    EXPECT_EQ(buttons,
              (std::vector<std::string>{"搜索图片", "开始下载", "停止搜索", "删除", "帮助"}));

    QStringList types;
    for (int i = 0; i < Ui().Combo_Filter->count(); ++i) {
        types << Ui().Combo_Filter->itemText(i);
    }
    EXPECT_EQ(types.join(' '), "jpg jpeg gif swf bmp tif ico js css png webp avif svg 所有图片");
    EXPECT_EQ(Ui().Combo_Filter->currentText(), "jpg");
    EXPECT_EQ(Ui().Combo_Url->count(), 0);

    std::vector<std::string> columns;
    const QAbstractItemModel& model = *Ui().ListView1->model();
    for (int column = 0; column < model.columnCount(); ++column) {
        columns.push_back(model.headerData(column, Qt::Horizontal).toString().toStdString() + " " +
                          std::to_string(Ui().ListView1->columnWidth(column)));
    }
    // The address column takes what the others leave; the address box grows too.
    const int urlWidth = Ui().ListView1->columnWidth(1);
    const int boxWidth = Ui().Combo_Url->width();
    EXPECT_GE(urlWidth, 420);
    EXPECT_GE(boxWidth, 409);
    columns[1] = "图片路径";
    EXPECT_EQ(columns, (std::vector<std::string>{"ID 72", "图片路径", "大小 75", "尺寸 90",
                                                 "保存为 350", "状态 190"}));
    Window().resize(1920, 1080);
    // Layout settles through events, so the widths are polled; each must grow by more than 500
    // pixels.
    EXPECT_TRUE(WaitFor(
        [&] {
            return Ui().ListView1->columnWidth(1) > urlWidth + 500 &&
                   Ui().Combo_Url->width() > boxWidth + 500;
        },
        2s));
    EXPECT_GE(Ui().ListView1->columnWidth(1), urlWidth + 500);
    EXPECT_GE(Ui().Combo_Url->width(), boxWidth + 500);

    std::vector<std::string> panels;
    for (int panel = 0; panel < Ui().StatusBar1->PanelCount(); ++panel) {
        panels.push_back(std::to_string(Ui().StatusBar1->PanelWidth(panel)) + " " +
                         Ui().StatusBar1->PanelText(panel).toStdString());
    }
    // The panel widths are fixed; at start only the first and third panels carry text.
    EXPECT_EQ(panels, (std::vector<std::string>{"120 Korvel", "530 ", "60 下载进度", "150 ", "50 ",
                                                "360 "}));
}

}  // namespace

}  // namespace korvel::test
