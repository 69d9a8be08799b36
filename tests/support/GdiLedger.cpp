/*
 * Records five GDI calls of the running program by swapping its import-table slots for recorders.
 * The constructor saves each slot's old pointer in `real` and puts a recorder there; the
 * destructor writes the saved pointers back. In between, a recorder calls through `real`, or for a
 * create told to fail skips that call, then appends arguments and result to `calls`, which the
 * query methods read. That state is file-wide, not per object, so ledgers must live one after
 * another: a second begun during the first would save the recorders as the real functions, and
 * they would call themselves.
 */
#include "GdiLedger.h"

#include <cstring>
#include <stdexcept>

namespace {

std::vector<GdiLedger::Call> calls;
// Name of the create call to fail next; empty when none is.
std::string failing;

// The real functions, as the import table held them before.
struct Real {
    HDC(WINAPI* CreateCompatibleDC)(HDC);
    HBITMAP(WINAPI* CreateDIBSection)(HDC, const BITMAPINFO*, UINT, void**, HANDLE, DWORD);
    HGDIOBJ(WINAPI* SelectObject)(HDC, HGDIOBJ);
    BOOL(WINAPI* DeleteObject)(HGDIOBJ);
    BOOL(WINAPI* DeleteDC)(HDC);
} real;

// True once per request: a match clears the name, so the create after it goes through again.
bool Failing(const char* name)
{
    if (failing != name) return false;
    failing.clear();
    return true;
}

// Lets a BOOL share the handle-typed result field: TRUE is stored as handle value 1, FALSE as
// null.
HGDIOBJ AsObject(BOOL result)
{
    return reinterpret_cast<HGDIOBJ>(static_cast<INT_PTR>(result));
}

HDC WINAPI RecordCreateCompatibleDC(HDC dc)
{
    const HDC made = Failing("CreateCompatibleDC") ? nullptr : real.CreateCompatibleDC(dc);
    calls.push_back({"CreateCompatibleDC", dc, nullptr, made});
    return made;
}

HBITMAP WINAPI RecordCreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                      DWORD offset)
{
    HBITMAP made = nullptr;
    if (Failing("CreateDIBSection"))
        *bits = nullptr;
    else
        made = real.CreateDIBSection(dc, info, usage, bits, section, offset);
    calls.push_back({"CreateDIBSection", dc, nullptr, made});
    return made;
}

HGDIOBJ WINAPI RecordSelectObject(HDC dc, HGDIOBJ object)
{
    const HGDIOBJ previous = real.SelectObject(dc, object);
    calls.push_back({"SelectObject", dc, object, previous});
    return previous;
}

BOOL WINAPI RecordDeleteObject(HGDIOBJ object)
{
    // The handle is kept only as a value to compare; after deletion the system may give the same
    // value to a new object.
    const BOOL done = real.DeleteObject(object);
    calls.push_back({"DeleteObject", object, nullptr, AsObject(done)});
    return done;
}

BOOL WINAPI RecordDeleteDC(HDC dc)
{
    const BOOL done = real.DeleteDC(dc);
    calls.push_back({"DeleteDC", dc, nullptr, AsObject(done)});
    return done;
}

// Points this program's import of gdi32.dll!name at `to`, giving back what
// it pointed at.
void* Redirect(const char* name, void* to)
{
    // A null name gives the executable's own module, so calls made from inside other DLLs are not
    // recorded.
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The descriptor array ends at an entry whose Name is zero.
    for (auto* library = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); library->Name;
         ++library) {
        if (_stricmp(reinterpret_cast<const char*>(base + library->Name), "gdi32.dll") != 0) continue;
        // The loader overwrites FirstThunk with addresses, while OriginalFirstThunk still holds
        // the names; the two run in step, so the index of a name is also that of its slot.
        const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* import = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(import->Name), name) != 0) continue;
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            void* before = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<decltype(slots->u1.Function)>(to);
            // VirtualProtect fails without somewhere to put the old protection, so the variable is
            // passed again.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return before;
        }
    }
    throw std::logic_error(std::string("this program does not import ") + name);
}

template <class Function>
void Swap(const char* name, Function& keep, Function to)
{
    keep = reinterpret_cast<Function>(Redirect(name, reinterpret_cast<void*>(to)));
}

} // namespace

GdiLedger::GdiLedger()
{
    calls.clear();
    failing.clear();
    Swap("CreateCompatibleDC", real.CreateCompatibleDC, &RecordCreateCompatibleDC);
    Swap("CreateDIBSection", real.CreateDIBSection, &RecordCreateDIBSection);
    Swap("SelectObject", real.SelectObject, &RecordSelectObject);
    Swap("DeleteObject", real.DeleteObject, &RecordDeleteObject);
    Swap("DeleteDC", real.DeleteDC, &RecordDeleteDC);
}

GdiLedger::~GdiLedger()
{
    Redirect("CreateCompatibleDC", reinterpret_cast<void*>(real.CreateCompatibleDC));
    Redirect("CreateDIBSection", reinterpret_cast<void*>(real.CreateDIBSection));
    Redirect("SelectObject", reinterpret_cast<void*>(real.SelectObject));
    Redirect("DeleteObject", reinterpret_cast<void*>(real.DeleteObject));
    Redirect("DeleteDC", reinterpret_cast<void*>(real.DeleteDC));
}

void GdiLedger::FailNext(const std::string& name)
{
    failing = name;
}

// A reference to the live list: later recorded calls show up in it and may invalidate iterators
// and element references.
const std::vector<GdiLedger::Call>& GdiLedger::Calls() const
{
    return calls;
}

std::vector<HGDIOBJ> GdiLedger::Made() const
{
    std::vector<HGDIOBJ> made;
    // Failed creates are left out by their null result; objects since deleted stay in.
    for (const Call& call : calls)
        if (call.name.rfind("Create", 0) == 0 && call.result) made.push_back(call.result);
    return made;
}

int GdiLedger::Find(const std::string& name, HGDIOBJ first) const
{
    // After create, select and DeleteDC on one context, finding "DeleteDC" with it gives 2, so
    // indices can be compared to check order.
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].name == name && calls[i].first == first) return static_cast<int>(i);
    return -1;
}
