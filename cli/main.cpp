#include <CLI/CLI.hpp>

#include <string>

#include "cli/Commands.h"
#include "cli/HelpFormatter.h"
#include "core/ProjectInfo.h"

namespace {

// GNU's form: program, package and version, then the copyright and licence.
std::string VersionText() {
    return std::string("korvel-cli (Korvel) " KORVEL_VERSION "\n") +
           korvel::core::project::kCopyrightLines;
}

constexpr const char* kFooter =
    "Examples:\n"
    "  korvel-cli scan --type jpg --depth 2 http://www.example.com/\n"
    "  korvel-cli scan --download --min-size 20 --parallel 4 --save-dir ./pictures \\\n"
    "      http://www.example.com/\n"
    "  korvel-cli fetch http://www.example.com/a.jpg a.jpg\n"
    "\n"
    "Exit status: 0 when the scan ran (failed downloads are listed as failed rows)\n"
    "or the fetch completed; 1 when the fetch failed; 2 for a usage error or a\n"
    "refused start; 130 when Ctrl-C stopped the downloads.";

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
    app.require_subcommand(1, 1);
    auto scan = korvel::cli::AddScanCommand(app);
    auto fetch = korvel::cli::AddFetchCommand(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? 0 : 2;
    }
    if (app.got_subcommand("scan")) {
        return scan();
    }
    return fetch();
}
