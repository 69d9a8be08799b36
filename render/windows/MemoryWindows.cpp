#include <windows.h>

#include "MemoryBudget.h"

// The physical memory available, and the address space left to this
// process, which for a 32-bit program is small.
MemoryRoom MemoryForThisProcess(std::uint64_t asked)
{
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    const bool known = GlobalMemoryStatusEx(&status);
    MemoryRoom room = ResidentRoom(asked, known ? status.ullAvailPhys : 0);
    if (known) {
        room.address_space = status.ullAvailVirtual;
        room.address_space_why = "the address space left to this program";
    }
    return room;
}
