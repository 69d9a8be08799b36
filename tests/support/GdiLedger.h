// Windows only: the drawing objects made and released through the real
// Gdi32 while a ledger lives. This program's import-table entries for those
// calls are pointed at recorders that call the real functions, so the code
// under test runs unchanged; a ledger can also make one call fail, as the
// system would when it runs out of objects.
#pragma once

#include <string>
#include <vector>

#include "ModuleTarnwave.h"

class GdiLedger {
public:
    struct Call {
        std::string name;
        HGDIOBJ first = nullptr;  // the context, or the object deleted
        HGDIOBJ second = nullptr; // the object selected
        HGDIOBJ result = nullptr; // what a create or select returned; a delete's BOOL as a number
    };

    GdiLedger();
    ~GdiLedger();
    GdiLedger(const GdiLedger&) = delete;
    GdiLedger& operator=(const GdiLedger&) = delete;

    // The next call of this name fails as the system reports it: a zero handle.
    void FailNext(const std::string& name);
    const std::vector<Call>& Calls() const;
    // The objects that were made, contexts and surfaces, in order.
    std::vector<HGDIOBJ> Made() const;
    // Index in Calls() of the first call named so with this first argument, or -1.
    int Find(const std::string& name, HGDIOBJ first) const;
};
