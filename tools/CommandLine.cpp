#include "CommandLine.h"

#include <getopt.h>

#include <string>
#include <vector>

#include "Echoed.h"

CommandLineError::CommandLineError(Kind kind_of, std::string given, int option_id)
    : std::runtime_error((kind_of == Kind::Unknown ? "unknown argument \"" + Echoed(given) + "\""
                                                   : Echoed(given) + " needs a value")),
      kind(kind_of), option(std::move(given)), id(option_id)
{
}

void ReadCommandLine(std::span<const std::string_view> args, std::span<const CommandOption> options,
                     const std::function<void(int id, std::string_view value)>& take, CommandLineStyle style)
{
    // getopt wants writable C strings, and may reorder them.
    std::vector<std::string> copies{"program"};
    for (const auto arg : args) copies.emplace_back(arg);
    std::vector<char*> argv;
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
        const int id = style.single_dash_long
                           ? getopt_long_only(argc, argv.data(), shorts.c_str(), table.data(), nullptr)
                           : getopt_long(argc, argv.data(), shorts.c_str(), table.data(), nullptr);
        if (id == -1) break;
        if (id == '?') throw CommandLineError(CommandLineError::Kind::Unknown, as_written(argv[optind - 1]), 0);
        if (id == ':')
            throw CommandLineError(CommandLineError::Kind::MissingValue, as_written(argv[optind - 1]), optopt);
        take(id, optarg ? std::string_view(optarg) : std::string_view());
    }
    if (optind < argc) throw CommandLineError(CommandLineError::Kind::Unknown, argv[optind], 0);
}
