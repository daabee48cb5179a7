// The parser says "A subcommand is required" for a missing, unknown and mistyped subcommand
// alike, and for `help` and -v too; after a subcommand it says "--port is required" when the
// option was only mistyped. These words say which it was and what to type instead.
#include "cli/usage_words.h"

#include <algorithm>
#include <iostream>

#include "cli/exit_codes.h"
#include "common/nearest_name.h"

namespace stb::cli {
namespace {

constexpr const char* HELP_WORD = "help";

std::vector<std::string> SubcommandNames(CLI::App& app) {
    std::vector<std::string> names;
    for (const CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
        names.push_back(command->get_name());
    }
    return names;
}

std::string Listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text;
}

void PrintSubcommands(const CLI::App& app, const std::vector<std::string>& names) {
    std::cerr << "The subcommands: " << Listed(names) << ".\nRun `" << app.get_name()
              << " --help` or `" << app.get_name() << " help SUBCOMMAND` for more.\n";
}

void PrintNotASubcommand(const CLI::App& app, const std::string& word,
                         const std::vector<std::string>& names) {
    std::cerr << app.get_name() << ": \"" << word << "\" is not a subcommand";
    if (const std::string nearest = NearestName(word, names); !nearest.empty()) {
        std::cerr << "; did you mean \"" << nearest << "\"?";
    }
    std::cerr << "\n";
    PrintSubcommands(app, names);
}

bool IsShortV(const std::string& argument) {
    return argument == "-v" || argument == "-V";
}

// -v means the version to some programs and more words to others; stbflash has a long option for
// each.
void PrintNoShortV(const CLI::App& app, const std::string& argument) {
    std::cerr << app.get_name() << ": " << argument
              << " is not an option: --version prints the version, and --verbose (after upgrade, "
                 "verify or dump) prints the protocol's diagnostic lines.\n";
}

// The long and short forms a subcommand takes, as they are typed.
std::vector<std::string> OptionForms(const CLI::App& command) {
    std::vector<std::string> forms;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            forms.push_back("--" + name);
        }
        for (const std::string& name : option->get_snames()) {
            forms.push_back("-" + name);
        }
    }
    return forms;
}

bool TakesAValue(const CLI::App& command, const std::string& form) {
    for (const CLI::Option* option : command.get_options()) {
        if (option->check_name(form)) {
            return option->get_items_expected_min() > 0;
        }
    }
    return false;
}

// The words after the subcommand that look like options it does not take (with a value given
// as --name=value, the name alone); the values of its own options and everything after "--"
// are passed over.
std::vector<std::string> UnknownOptions(const CLI::App& command,
                                        const std::vector<std::string>& arguments) {
    const std::vector<std::string> forms = OptionForms(command);
    std::vector<std::string> unknown;
    auto word = std::find(arguments.begin(), arguments.end(), command.get_name());
    for (word = word == arguments.end() ? word : word + 1; word != arguments.end(); ++word) {
        if (*word == "--") {
            break;
        }
        if (word->size() < 2 || word->front() != '-') {
            continue;
        }
        const std::string form = word->substr(0, word->find('='));
        if (std::find(forms.begin(), forms.end(), form) == forms.end()) {
            unknown.push_back(form);
        } else if (form == *word && TakesAValue(command, form) && word + 1 != arguments.end()) {
            ++word;
        }
    }
    return unknown;
}

// The option that takes a value given last, with none after it (the parser says "--port: 1
// required TEXT:PORT missing"); empty when the last word is no such option.
std::string OptionWithoutValue(const CLI::App& command, const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return {};
    }
    const std::vector<std::string> forms = OptionForms(command);
    const std::string& last = arguments.back();
    const bool isForm = std::find(forms.begin(), forms.end(), last) != forms.end();
    return isForm && TakesAValue(command, last) ? last : std::string();
}

// "--prot" against --port: the nearest form of the same kind, long or short.
std::string NearestOption(const std::string& typed, const std::vector<std::string>& forms) {
    const bool isLong = typed.rfind("--", 0) == 0;
    const std::string bare = typed.substr(isLong ? 2 : 1);
    std::vector<std::string> names;
    for (const std::string& form : forms) {
        if ((form.rfind("--", 0) == 0) == isLong) {
            names.push_back(form.substr(isLong ? 2 : 1));
        }
    }
    const std::string nearest = NearestName(bare, names);
    return nearest.empty() ? nearest : (isLong ? "--" : "-") + nearest;
}

void PrintNotAnOption(const CLI::App& app, const CLI::App& command, const std::string& typed) {
    std::cerr << app.get_name() << " " << command.get_name() << ": " << typed
              << " is not an option of " << command.get_name();
    if (const std::string nearest = NearestOption(typed, OptionForms(command)); !nearest.empty()) {
        std::cerr << "; did you mean " << nearest << "?";
    }
    std::cerr << "\n";
}

// The parser's own words for what is wrong after a subcommand, as one line of ours.
void PrintParserWords(const CLI::App& app, const CLI::App& command, const std::string& what) {
    std::string line = what;
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    std::cerr << app.get_name() << " " << command.get_name() << ": " << line << "\n";
}

int ExplainOptionError(CLI::App& app, const CLI::App& command, const CLI::ParseError& error,
                       const std::vector<std::string>& arguments) {
    // A mistyped option is why a required one is missing, or a value is left over: say that.
    const std::vector<std::string> unknown = UnknownOptions(command, arguments);
    for (const std::string& typed : unknown) {
        if (IsShortV(typed)) {
            PrintNoShortV(app, typed);
        } else {
            PrintNotAnOption(app, command, typed);
        }
    }
    const std::string bare = unknown.empty() ? OptionWithoutValue(command, arguments) : "";
    if (!bare.empty()) {
        std::cerr << app.get_name() << " " << command.get_name() << ": " << bare
                  << " needs a value\n";
    } else if (unknown.empty()) {
        PrintParserWords(app, command, error.what());
    }
    std::cerr << "Run `" << app.get_name() << " help " << command.get_name()
              << "` for its options.\n";
    return EXIT_USAGE;
}

}  // namespace

std::optional<int> AnswerHelp(CLI::App& app, const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front() != HELP_WORD) {
        return std::nullopt;
    }
    if (arguments.size() == 1) {
        std::cout << app.help();
        return EXIT_OK;
    }
    const std::vector<std::string> names = SubcommandNames(app);
    if (std::find(names.begin(), names.end(), arguments[1]) == names.end()) {
        PrintNotASubcommand(app, arguments[1], names);
        return EXIT_USAGE;
    }
    std::cout << app.get_subcommand(arguments[1])->help(app.get_name());
    return EXIT_OK;
}

int ExplainUsageError(CLI::App& app, const CLI::ParseError& error,
                      const std::vector<std::string>& arguments) {
    if (!app.get_subcommands().empty()) {
        return ExplainOptionError(app, *app.get_subcommands().front(), error, arguments);
    }
    const auto shortV = std::find_if(arguments.begin(), arguments.end(), IsShortV);
    // Before a subcommand stbflash takes only options without values, so the first other word
    // stood where the subcommand should.
    const std::vector<std::string> names = SubcommandNames(app);
    const auto word = std::find_if(arguments.begin(), arguments.end(),
                                   [](const std::string& a) { return a.rfind('-', 0) != 0; });
    if (word != arguments.end()) {
        PrintNotASubcommand(app, *word, names);
    } else if (shortV != arguments.end()) {
        PrintNoShortV(app, *shortV);
        PrintSubcommands(app, names);
    } else if (!arguments.empty()) {
        std::cerr << app.get_name() << ": " << arguments.front()
                  << " is not an option; before a subcommand only --help and --version are.\n";
        PrintSubcommands(app, names);
    } else {
        std::cerr << app.get_name() << ": a subcommand is required.\n";
        PrintSubcommands(app, names);
    }
    return EXIT_USAGE;
}

}  // namespace stb::cli
