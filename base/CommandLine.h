// Long options the GNU way, through getopt_long, the same for every program
// of ours: --name VALUE or --name=VALUE, unambiguous abbreviations, short
// options where a program has them, and the first mistake as an error for
// the program to put in its own words.
#pragma once

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

struct CommandOption {
    const char* name; // without its dashes
    bool takes_value;
    int id; // the short option's letter, or above 255 for a long option only
};

class CommandLineError : public std::runtime_error {
public:
    enum class Kind {
        Unknown,      // no such option, or no option at all
        MissingValue, // the last argument, an option that takes a value
        TakesNoValue, // --name=value for an option that takes none
        Ambiguous,    // an abbreviation of several options
    };
    CommandLineError(Kind kind, std::string option, int id, const std::string& could_be = {});
    Kind kind;
    std::string option; // as the user wrote it, up to any '='
    int id;             // the option's, for a missing value or one that takes none
};

struct CommandLineStyle {
    // "-root" as well as "--root", as X programs write them; then short
    // options are only those no long name starts with.
    bool single_dash_long = false;
};

// Calls take(id, value) for each option in the order given, value empty for
// one that takes none. Throws CommandLineError at the first mistake, before
// any option after it is taken.
void ReadCommandLine(std::span<const std::string_view> args, std::span<const CommandOption> options,
                     const std::function<void(int id, std::string_view value)>& take, CommandLineStyle style = {});
