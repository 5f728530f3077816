/*
 * Builds the usage messages for mistyped words. EditDistance measures how far two words are;
 * NearestName uses it to pick the closest name and rejects any that is too far away.
 * UnknownWordMessage walks the arguments in order, keeping the chosen command and skipping option
 * values, and names the first unknown option or command. StartAddressProblem checks only the
 * scheme of a start address.
 */
#include "cli/UsageErrors.h"

#include <algorithm>
#include <cctype>

namespace korvel::cli {

namespace {

// Every name the command answers to: "--depth", "-h".
std::vector<std::string> OptionNames(const CLI::App& command) {
    // An option with several names adds each of them, long names with "--" and short ones with
    // "-".
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
        for (const std::string& name : option->get_snames()) {
            names.push_back("-" + name);
        }
    }
    return names;
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // The cast to unsigned char keeps bytes above 127 valid input for tolower.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

// "-1", "-2.5": a negative number is a value, as the parser takes it.
bool IsNumber(const std::string& word) {
    // Only the characters are checked, so a lone "-" is not a number, while any mix of digits and
    // dots after the dash is.
    return word.size() > 1 && word[0] == '-' &&
           word.find_first_not_of("0123456789.", 1) == std::string::npos;
}

std::string Suggestion(std::string_view word, const std::vector<std::string>& names) {
    const std::string nearest = NearestName(word, names);
    return nearest.empty() ? "" : "; did you mean " + nearest + "?";
}

}  // namespace

// This is optimal string alignment distance. before holds row i-2, previous holds row i-1, and
// current holds row i. After the two swaps, previous holds the newest row. When a is empty the
// loop never runs, and the result is b.size().
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // Three rows of the table: two back for a swap.
    std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // A swap of neighbours costs one edit: "--depht" against "--depth" reaches the cell
            // after "ht"/"th" from two rows back plus one, so the whole distance is 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        before.swap(previous);
        previous.swap(current);
    }
    return previous[b.size()];
}

std::string NearestName(std::string_view word, const std::vector<std::string>& names) {
    std::string nearest;
    std::size_t best = 0;
    for (const std::string& name : names) {
        const std::size_t distance = EditDistance(word, name);
        // Only a strictly smaller distance replaces the current pick, so a tie goes to the earlier
        // name.
        if (nearest.empty() || distance < best) {
            nearest = name;
            best = distance;
        }
    }
    // Near enough: a third of the word may be wrong, at least two letters
    // ("--dpth" for "--depth"), never the whole of it.
    const std::size_t letters = word.size() - std::min(word.find_first_not_of('-'), word.size());
    const std::size_t allowed = std::max<std::size_t>(2, letters / 3);
    return best <= allowed && best < letters ? nearest : "";
}

std::string UnknownWordMessage(const CLI::App& app, const std::vector<std::string>& args) {
    const CLI::App* command = nullptr;
    std::vector<std::string> commandNames;
    const std::vector<const CLI::App*> commands = app.get_subcommands({});
    for (const CLI::App* sub : commands) {
        commandNames.push_back(sub->get_name());
    }
    const std::vector<std::string> programOptions = OptionNames(app);
    bool valueNext = false;  // the word after an option that takes a value is that value
    // Words after "--" are positional. After the command is chosen, a word without a dash is not
    // checked.
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        if (valueNext || IsNumber(arg)) {
            valueNext = false;
            continue;
        }
        const std::string where =
            command == nullptr ? app.get_name() : app.get_name() + " " + command->get_name();
        if (arg.size() > 1 && arg[0] == '-') {
            // "--depth=3" is looked up as "--depth". Program options are accepted after the
            // command as well.
            const std::string name = arg.substr(0, arg.find('='));
            std::vector<std::string> names = programOptions;
            if (command != nullptr) {
                const std::vector<std::string> own = OptionNames(*command);
                names.insert(names.end(), own.begin(), own.end());
            }
            if (std::find(names.begin(), names.end(), name) == names.end()) {
                return where + ": unknown option " + name + Suggestion(name, names) + "\nTry '" +
                       where + " --help' for more information.";
            }
            const CLI::Option* option =
                command == nullptr ? nullptr : command->get_option_no_throw(name);
            // Only the command's own options that take a value, given without "=", make the next
            // word their value.
            valueNext = option != nullptr && option->get_type_size() != 0 &&
                        arg.find('=') == std::string::npos;
        } else if (command == nullptr) {
            const auto found = std::find(commandNames.begin(), commandNames.end(), arg);
            if (found == commandNames.end()) {
                return app.get_name() + ": unknown command " + arg + Suggestion(arg, commandNames) +
                       "\nTry '" + app.get_name() + " --help' for more information.";
            }
            // commandNames was filled in the order of commands, so the same index picks the
            // command.
            command = commands[static_cast<std::size_t>(found - commandNames.begin())];
        }
    }
    // An empty result leaves the parser's own message to say what is wrong.
    return "";
}

std::string StartAddressProblem(std::string_view url) {
    const std::size_t mark = url.find("://");
    if (mark == std::string_view::npos) {
        return "";  // "www.example.com/": http:// is added, as the window does
    }
    const std::string scheme = Lower(url.substr(0, mark));
    if (scheme == "http" || scheme == "https") {
        return "";
    }
    return std::string(url) + ": the address does not start with http:// or https://" +
           (EditDistance(scheme, "http") <= 1 ? " (did you mean http://?)" : "");
}

}  // namespace korvel::cli
