/*
 * Reads the command line into TStartOptions and builds the texts for help, version, usage errors
 * and a missing display. ParseStartOptions walks the arguments once. It accepts --lang either as a
 * separate value or after "=", and passes everything else through to rest in order. ErrorText
 * turns the recorded error into a message. HasDisplay checks the environment to decide whether a
 * window can open, and NoDisplayText explains what to use instead.
 */
#include "app/StartOptions.h"

#include <QCoreApplication>

#include <cstdlib>
#include <string>

#include "core/settings/ProjectInfo.h"

namespace korvel::app {

namespace {

// Returns true only when the variable exists and is not empty, so an exported but empty DISPLAY
// counts as unset.
bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

}  // namespace

TStartOptions ParseStartOptions(const std::vector<std::string>& arguments) {
    TStartOptions options;
    // Each --lang overwrites language, so the last one decides the value. An unknown name leaves
    // language empty and records its text only if no error was recorded before.
    const auto language = [&options](const std::string& text) {
        options.language = ParseLanguage(text);
        if (!options.language && options.error == TStartOptions::TError::none) {
            options.error = TStartOptions::TError::unknownLanguage;
            options.errorArgument = text;
        }
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "--lang") {
            // A trailing "--lang" has no value to read.
            if (i + 1 == arguments.size()) {
                options.error = TStartOptions::TError::missingLanguage;
            } else {
                // The pre-increment consumes the value so it is not read as an argument of its
                // own: ["--lang","en","x"] gives language en and rest ["x"].
                language(arguments[++i]);
            }
        } else if (argument.rfind("--lang=", 0) == 0) {
            language(argument.substr(7));
        } else {
            // This parser records no error for such arguments; they stay in rest, in order.
            options.rest.push_back(argument);
        }
    }
    return options;
}

std::string VersionText() {
    // KORVEL_VERSION joins the neighbouring literals by literal concatenation, so it has to expand
    // to a string literal.
    return std::string("korvel (Korvel) " KORVEL_VERSION "\n") + core::project::kCopyrightLines +
           "\n";
}

QString HelpText(const QString& helpPage) {
    QString text;
    text += QCoreApplication::translate("korvel", "用法：korvel [--lang en|zh]") + '\n';
    text += QCoreApplication::translate(
                "korvel",
                "从起始网址出发搜索网站，列出指定类型的图片及其大小，并批量下载（桌面程序）。") +
            QStringLiteral("\n\n");
    text +=
        QCoreApplication::translate("korvel",
                                    "  --lang LANG    界面语言：en（英文）或 zh（中文，默认）；\n"
                                    "                 优先于 Config.ini 中的 Language 设置") +
        '\n';
    text += QCoreApplication::translate("korvel", "  -h, --help     显示本帮助并退出") + '\n';
    text += QCoreApplication::translate("korvel", "      --version  显示版本信息并退出") +
            QStringLiteral("\n\n");
    text += QCoreApplication::translate("korvel", "帮助页面：%1").arg(helpPage) + '\n';
    text += QCoreApplication::translate("korvel",
                                        "没有显示器时请使用 korvel-cli（见 korvel-cli --help）。") +
            '\n';
    return text;
}

QString ErrorText(const TStartOptions& options) {
    switch (options.error) {
        case TStartOptions::TError::none:
            return {};
        case TStartOptions::TError::missingLanguage:
            return QCoreApplication::translate("korvel",
                                               "korvel：选项 --lang 需要一种语言（en 或 zh）");
        case TStartOptions::TError::unknownLanguage:
            return QCoreApplication::translate("korvel", "korvel：未知的语言“%1”（可用 en 或 zh）")
                .arg(QString::fromStdString(options.errorArgument));
        case TStartOptions::TError::unknownArgument:
            return QCoreApplication::translate("korvel", "korvel：无法识别的参数“%1”")
                .arg(QString::fromStdString(options.errorArgument));
    }
    // Reached only for a value outside the enumerators.
    return {};
}

QString UsageHint() {
    return QCoreApplication::translate("korvel", "请用“korvel --help”查看更多信息。");
}

// A platform chosen by hand that needs no X or Wayland display (offscreen,
// vnc, linuxfb, ...) opens the window without one.
bool HasDisplay() {
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY")) {
        return true;
    }
    // getenv is called a second time only after Set has confirmed a non-empty value, so the string
    // is never built from a null pointer.
    const std::string platform = Set("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    // "offscreen" passes. "xcb", "wayland-egl" or an unset variable fail, since xcb and wayland
    // need the display already found missing above.
    return !platform.empty() && platform.find("xcb") == std::string::npos &&
           platform.find("wayland") == std::string::npos;
}

QString NoDisplayText() {
    QString text;
    text += QCoreApplication::translate(
                "korvel",
                "korvel：没有找到显示器（DISPLAY 和 WAYLAND_DISPLAY 都没有设置），无法打开窗口。") +
            '\n';
    text += QCoreApplication::translate("korvel",
                                        "没有显示器时，korvel-cli 可以完成同样的工作，例如：") +
            '\n';
    // The command examples are left untranslated so they can be typed exactly as shown.
    text += QStringLiteral("  korvel-cli scan --type jpg --depth 2 http://www.example.com/\n");
    text += QStringLiteral(
        "  korvel-cli scan --download --save-dir ./pictures http://www.example.com/\n");
    text +=
        QCoreApplication::translate("korvel", "详见 korvel-cli --help 和 man korvel-cli。") + '\n';
    return text;
}

}  // namespace korvel::app
