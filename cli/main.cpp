/*
 * Sets up the program's command line with the scan and fetch commands and parses it. A parse error
 * that is a real error first gets a message naming the mistyped word; otherwise CLI11 reports it.
 * Every usage error ends with code 2. The chosen command's callable then runs, and its result is
 * the exit code.
 */
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/HelpFormatter.h"
#include "cli/UsageErrors.h"
#include "core/settings/ProjectInfo.h"

namespace {

// GNU's form: program, package and version, then the copyright and licence.
std::string VersionText() {
    // KORVEL_VERSION joins the neighbouring literals, so it is a string literal.
    return std::string("korvel-cli (Korvel) " KORVEL_VERSION "\n") +
           korvel::core::project::kCopyrightLines;
}

constexpr const char* kFooter =
    "Examples:\n"
    "  korvel-cli scan --type jpg --depth 2 --link-scan site http://www.example.com/\n"
    "  korvel-cli scan --download --min-size 20 --parallel 4 --save-dir ./pictures \\\n"
    "      http://www.example.com/\n"
    "  korvel-cli fetch http://www.example.com/a.jpg a.jpg\n"
    "\n"
    "Settings: scan reads the desktop program's Config.ini (beside the program when its\n"
    "folder is writable, else ~/.config/Korvel/); options given beat the file.\n"
    "\n"
    "Exit status (a scan ends with a one-line summary on stderr):\n"
    "  0    all done: the scan ran and every row asked for was downloaded, or\n"
    "       the fetch completed\n"
    "  1    some rows failed, the start page or other pages could not be fetched,\n"
    "       rows of the job file were refused, the job file could not be written,\n"
    "       or the fetch failed\n"
    "  2    usage error (an option out of its range, an unusable save folder, a\n"
    "       job file that cannot be used, a refused start)\n"
    "  129  stopped by SIGHUP; the list may be incomplete\n"
    "  130  stopped by Ctrl-C (SIGINT); the list may be incomplete\n"
    "  143  stopped by SIGTERM; the list may be incomplete";

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Find the pictures of a web site and download them in bulk.", "korvel-cli"};
    // --help shows every command with every option; each command's own
    // --help shows that command.
    app.set_help_flag();
    app.set_help_all_flag("-h,--help", "display this help and exit");
    app.set_version_flag("--version", VersionText(), "output version information and exit");
    app.footer(kFooter);
    app.formatter(std::make_shared<korvel::cli::HelpFormatter>());
    // Exactly one command must be given.
    app.require_subcommand(1, 1);
    auto scan = korvel::cli::AddScanCommand(app);
    auto fetch = korvel::cli::AddFetchCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version requests have exit code 0, so they skip the unknown-word check.
        if (error.get_exit_code() != 0) {
            // A mistyped option or command: named with the nearest right one.
            const std::string message = korvel::cli::UnknownWordMessage(
                app, std::vector<std::string>(argv + 1, argv + argc));
            if (!message.empty()) {
                std::fprintf(stderr, "%s\n", message.c_str());
                return 2;
            }
        }
        const int code = app.exit(error);
        // Every nonzero code from the parser becomes 2, the usage error of the footer.
        return code == 0 ? 0 : 2;
    }
    if (app.got_subcommand("scan")) {
        return scan();
    }
    // With exactly one command required, a command other than scan can only be fetch.
    return fetch();
}
