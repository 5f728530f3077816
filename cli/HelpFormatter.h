#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace korvel::cli {

// Help in the GNU form that help2man turns into the manual page: usage
// lines, the description, then every option of the program and of each
// command with its description, then the footer (examples, exit status).
class HelpFormatter : public CLI::Formatter {
public:
    // Wide enough that every option and its value fit before the description.
    HelpFormatter() { column_width(34); }

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
    // "-h, --help": every name of the option.
    std::string make_option_name(const CLI::Option* option, bool positional) const override;
    // The value's name in the option table ("HOST:PORT"); else its kind
    // without its checks: "INT", not "INT:INT in [1 - 9]"; the values of a
    // choice.
    std::string make_option_opts(const CLI::Option* option) const override;

private:
    std::string OptionLines(const CLI::App& command, bool withHelp) const;
};

}  // namespace korvel::cli
