#include "CommandLine.h"

#include <getopt.h>

#include <string>
#include <vector>

#include "Echoed.h"

namespace {

std::string Said(CommandLineError::Kind kind, const std::string& given, const std::string& could_be)
{
    switch (kind) {
    case CommandLineError::Kind::Unknown:
        return "unknown argument \"" + Echoed(given) + "\"";
    case CommandLineError::Kind::MissingValue:
        return Echoed(given) + " needs a value";
    case CommandLineError::Kind::TakesNoValue:
        return Echoed(given) + " takes no value";
    case CommandLineError::Kind::Ambiguous:
        return Echoed(given) + " is ambiguous: " + could_be;
    }
    return Echoed(given);
}

// Why getopt refused a long option as written ("--name", "--name=value",
// or "-name" where a single dash serves): a value where it takes none, an
// abbreviation of several, or no such option.
CommandLineError Refused(const std::string& written, std::span<const CommandOption> options, bool single_dash_long)
{
    const std::size_t dashes = written.rfind("--", 0) == 0 ? 2 : single_dash_long && written.rfind('-', 0) == 0 ? 1 : 0;
    const auto equals = written.find('=');
    const std::string as_written = written.substr(0, equals);
    if (dashes == 0 || as_written.size() <= dashes) return {CommandLineError::Kind::Unknown, as_written, 0};
    const std::string name = as_written.substr(dashes);
    std::vector<const CommandOption*> starting;
    const CommandOption* exact = nullptr;
    for (const auto& o : options) {
        if (name == o.name) exact = &o;
        if (std::string_view(o.name).rfind(name, 0) == 0) starting.push_back(&o);
    }
    const CommandOption* meant = exact ? exact : starting.size() == 1 ? starting.front() : nullptr;
    if (meant && equals != std::string::npos && !meant->takes_value)
        return {CommandLineError::Kind::TakesNoValue, std::string(dashes, '-') + meant->name, meant->id};
    if (!meant && starting.size() > 1) {
        std::string could_be;
        for (const auto* o : starting) could_be += (could_be.empty() ? "--" : ", --") + std::string(o->name);
        return {CommandLineError::Kind::Ambiguous, as_written, 0, could_be};
    }
    return {CommandLineError::Kind::Unknown, as_written, 0};
}

} // namespace

CommandLineError::CommandLineError(Kind kind_of, std::string given, int option_id, const std::string& could_be)
    : std::runtime_error(Said(kind_of, given, could_be)), kind(kind_of), option(std::move(given)), id(option_id)
{
}

void ReadCommandLine(std::span<const std::string_view> args, std::span<const CommandOption> options,
                     const std::function<void(int id, std::string_view value)>& take, CommandLineStyle style)
{
    // getopt wants writable C strings, and may reorder them.
    std::vector<std::string> copies{"program"};
    for (const auto arg : args) copies.emplace_back(arg);
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (auto& copy : copies) argv.push_back(copy.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    // '+': stop at the first argument that is no option, which is then a
    // mistake; ':': a missing value comes back as ':', not '?'.
    std::string shorts = "+:";
    std::vector<option> table;
    for (const auto& o : options) {
        table.push_back({o.name, o.takes_value ? required_argument : no_argument, nullptr, o.id});
        if (o.id > 0 && o.id < 256) {
            shorts += static_cast<char>(o.id);
            if (o.takes_value) shorts += ':';
        }
    }
    table.push_back({nullptr, 0, nullptr, 0});

    auto as_written = [](const char* arg) {
        const std::string_view text = arg ? arg : "";
        return std::string(text.substr(0, text.find('=')));
    };
    optind = 0; // from the start, whatever read a command line before
    opterr = 0; // the mistakes are ours to tell
    for (;;) {
        const int before = optind > 0 ? optind : 1;
        const int id = style.single_dash_long
                           ? getopt_long_only(argc, argv.data(), shorts.c_str(), table.data(), nullptr)
                           : getopt_long(argc, argv.data(), shorts.c_str(), table.data(), nullptr);
        if (id == -1) break;
        if (id == '?') {
            // Inside a cluster of short options ("-xy") getopt stays on the
            // argument; past its last letter, or a long option, it has moved on.
            const std::string written = copies[static_cast<std::size_t>(optind == before ? optind : optind - 1)];
            if (written.rfind("--", 0) == 0 || (style.single_dash_long && written.rfind('-', 0) == 0))
                throw Refused(written, options, style.single_dash_long);
            throw CommandLineError(CommandLineError::Kind::Unknown, as_written(written.c_str()), 0);
        }
        if (id == ':') {
            // MinGW's getopt_long says ':' for a value given to an option
            // that takes none ("--root=1") too, where glibc's says '?'.
            const std::string whole = argv[optind - 1];
            if (whole.find('=') != std::string::npos) {
                const auto refused = Refused(whole, options, style.single_dash_long);
                if (refused.kind == CommandLineError::Kind::TakesNoValue) throw refused;
            }
            // A short option, alone or last in a cluster ("-ho"), by its letter.
            const std::string written = as_written(argv[optind - 1]);
            const bool short_one = optopt > 0 && optopt < 256 && written.rfind("--", 0) != 0 &&
                                   !(style.single_dash_long && written.size() > 2);
            throw CommandLineError(CommandLineError::Kind::MissingValue,
                                   short_one ? std::string{'-', static_cast<char>(optopt)} : written, optopt);
        }
        take(id, optarg ? std::string_view(optarg) : std::string_view());
    }
    if (optind < argc) throw CommandLineError(CommandLineError::Kind::Unknown, argv[optind], 0);
}
