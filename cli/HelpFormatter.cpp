/*
 * Overrides CLI11's formatter to print help in the GNU form. make_help writes the usage lines
 * built by UsageLine, then the description, the app's options, the list of commands and each
 * command's options through OptionLines. It ends with the footer of the topmost app. CLI11's
 * make_option calls make_option_name and make_option_opts for each option line. make_option_opts
 * prefers the value name from core's option table and falls back to a trimmed CLI11 type name.
 */
#include "cli/HelpFormatter.h"

#include <sstream>

#include "core/settings/OptionTable.h"

namespace korvel::cli {

namespace {

// "korvel-cli scan [OPTIONS] URL": the command's path, then its arguments.
std::string UsageLine(const CLI::App& command) {
    std::string line;
    // Climbs the parent chain, putting each name in front: from scan this gives "scan", then
    // "korvel-cli scan".
    for (const CLI::App* app = &command; app != nullptr; app = app->get_parent()) {
        line = app->get_name() + (line.empty() ? "" : " " + line);
    }
    line += " [OPTIONS]";
    // Positional arguments follow in the order they were added, after " [OPTIONS]".
    for (const CLI::Option* positional :
         command.get_options([](const CLI::Option* option) { return option->get_positional(); })) {
        line += " " + positional->get_name();
    }
    return line;
}

}  // namespace

std::string HelpFormatter::make_option_name(const CLI::Option* option, bool positional) const {
    if (positional) {
        return option->get_name(true);
    }
    std::string names;
    // Short names come before long ones, so {"h"} and {"help"} give "-h, --help".
    for (const std::string& name : option->get_snames()) {
        names += (names.empty() ? "-" : ", -") + name;
    }
    for (const std::string& name : option->get_lnames()) {
        names += (names.empty() ? "--" : ", --") + name;
    }
    return names;
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
    // A flag, which takes no value, and a positional, whose name is already shown, get nothing in
    // the value column.
    if (option->get_positional() || option->get_type_size() == 0) {
        return {};
    }
    // The option table names the value as it is ("HOST:PORT").
    if (option->get_lnames().size() == 1) {
        // Only an option with exactly one long name is looked up. A choice is skipped here so that
        // its values are listed below instead.
        if (const core::OptionRow* row = core::FindOptionRow("--" + option->get_lnames()[0]);
            row != nullptr && row->valueName != nullptr && row->kind != core::OptionKind::choice) {
            return std::string(" ") + row->valueName;
        }
    }
    // A choice shows its values: "{all,site,path}".
    const std::string type = option->get_type_name();
    // For "TEXT:{all,site,path}" the find lands on ":{", and substr from one past it gives "
    // {all,site,path}".
    const std::size_t choices = type.find(":{");
    if (choices != std::string::npos) {
        return " " + type.substr(choices + 1);
    }
    // The checks after the first colon are dropped: "INT:INT in [1 - 9]" gives " INT". Without a
    // colon, find returns npos and the whole type name is kept.
    return " " + type.substr(0, type.find(':'));
}

// The positional arguments first, then the options, in the order they were
// added; options outside every group are hidden, and so is a command's own
// --help where the program's help lists it.
std::string HelpFormatter::OptionLines(const CLI::App& command, bool withHelp) const {
    std::string lines;
    // Two passes over the same options: positionals in the first pass, all others in the second.
    for (const bool positional : {true, false}) {
        for (const CLI::Option* option : command.get_options([&](const CLI::Option* o) {
                 // An option whose group is empty is left out. When withHelp is false, the
                 // command's help-all option is left out too.
                 return o->get_positional() == positional && !o->get_group().empty() &&
                        (withHelp || o != command.get_help_all_ptr());
             })) {
            lines += make_option(option, positional);
        }
    }
    return lines;
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string /*name*/,
                                     CLI::AppFormatMode /*mode*/) const {
    std::ostringstream out;
    // An empty filter returns every subcommand.
    const auto commands = app->get_subcommands({});
    if (commands.empty()) {
        out << "Usage: " << UsageLine(*app) << "\n";
    } else {
        const char* lead = "Usage: ";
        for (const CLI::App* command : commands) {
            out << lead << UsageLine(*command) << "\n";
            lead = "  or:  ";
        }
        // The last usage line names the program's own flags.
        out << lead << app->get_name() << " --help | --version\n";
    }
    out << app->get_description() << "\n\nOptions:\n" << OptionLines(*app, true);
    if (!commands.empty()) {
        out << "\nCommands:\n";
        for (const CLI::App* command : commands) {
            out << make_subcommand(command);
        }
        for (const CLI::App* command : commands) {
            out << "\nOptions of " << command->get_name() << ":\n" << OptionLines(*command, false);
        }
    }
    // The footer is taken from the topmost app, so a subcommand's help ends with the same examples
    // and exit statuses.
    const CLI::App* top = app;
    while (top->get_parent() != nullptr) {
        top = top->get_parent();
    }
    if (!top->get_footer().empty()) {
        out << "\n" << top->get_footer() << "\n";
    }
    return out.str();
}

}  // namespace korvel::cli
