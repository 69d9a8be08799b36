#include <windows.h>

#include "MemoryBudget.h"

// Half the physical memory available; and the address space left to this
// process, which for a 32-bit program is small.
MemoryRoom MemoryForThisProcess()
{
    MemoryRoom room;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (GlobalMemoryStatusEx(&status)) {
        room.resident = status.ullAvailPhys / 2;
        room.resident_why = "half the memory available";
        room.address_space = status.ullAvailVirtual;
        room.address_space_why = "the address space left to this program";
    }
    return room;
}
