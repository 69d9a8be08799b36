// tarnwave-render: exact frames of the plasma, offline: raw colour indices,
// PPM images, palette PNGs, animated GIF, WebP and PNG, and video.

#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "Fitting.h"
#include "Interrupt.h"
#include "ProgramArguments.h"
#include "RenderDriver.h"
#include "RenderRequest.h"

namespace {

constexpr const char* Program = "tarnwave-render";

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments = ProgramArguments(argc, argv);
    const std::vector<std::string_view> args(arguments.begin(), arguments.end());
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
        if (!request.note.empty()) std::cerr << Program << ": " << request.note << "\n";
        return request.most_bytes > 0 ? RenderWithin(request) : Render(request);
    } catch (const UsageError& error) {
        std::cerr << Program << ": " << error.what() << "; usage: " << RenderUsage() << "\n";
        return 2;
    } catch (const std::bad_alloc&) {
        std::cerr << Program << ": not enough memory for the frame\n";
    } catch (const std::exception& error) {
        std::cerr << Program << ": " << error.what() << "\n";
    }
    return 1;
}
