// tarnwave-render: exact frames of the plasma, offline: raw colour indices,
// PPM images, palette PNGs, animated GIF, WebP and PNG, and video.

#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Fitting.h"
#include "Interrupt.h"
#include "PlatformConsole.h"
#include "ProgramArguments.h"
#include "RenderDriver.h"
#include "RenderRequest.h"

namespace {

constexpr const char* Program = "tarnwave-render";

} // namespace

// Status 0 covers help, version and the introduction, 2 a command line that cannot be read, and 1
// other failures caught here; otherwise the status is what the render call returns.
int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    if (arguments.empty() && IntroducedInItsOwnConsole()) return 0;
    // These views point into the strings of arguments, which must therefore stay alive and
    // unchanged while args is in use.
    std::vector<std::string_view> args(arguments.begin(), arguments.end());
    // Only a lone argument counts: /? by itself becomes --help, whose literal outlives the view.
    if (args.size() == 1 && AsksForHelpHere(arguments.front())) args = {"--help"};
    interrupt::Install();
    try {
        const RenderRequest request = ParseRenderRequest(args);
        if (request.help) {
            std::cout << "usage: " << RenderUsage() << "\n" << RenderHelp() << "\n";
            return 0;
        }
        if (request.version) {
            std::cout << Program << " " << TARNWAVE_VERSION << "\n";
            return 0;
        }
        if (!request.note.empty()) ErrorLine(std::string(Program) + ": " + request.note);
        return request.most_bytes > 0 ? RenderWithin(request) : Render(request);
    } catch (const UsageError& error) {
        ErrorLine(std::string(Program) + ": " + error.what() + "; usage: " + RenderUsage());
        return 2;
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, its base, which would otherwise take it and print only
        // what().
        ErrorLine(std::string(Program) + ": not enough memory for the frame");
    } catch (const std::exception& error) {
        ErrorLine(std::string(Program) + ": " + error.what());
    }
    // Reached only from the two handlers above that print without returning.
    return 1;
}
