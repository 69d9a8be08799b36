// The program's only window: it runs the plasma on its client area from
// activation until it is unloaded.
#pragma once

#include <memory>

#include "Host.h"
#include "Plasma.h"

class FormTarnwave final : public WindowEvents {
public:
    // 9015 × 6000 twips at 15 twips per pixel: a client area of 601 × 400.
    static constexpr WindowDesign Design{"Tarnwave", 9015, 6000, 15};

    explicit FormTarnwave(WindowServices& host) : host_(host) {}

    void Load() override;
    void Activate() override;
    void Unload(bool& cancel) override;

    // The engine, if any handler has needed it yet.
    const Plasma* EngineIfMade() const noexcept { return engine_.get(); }

private:
    Plasma& Engine();

    WindowServices& host_;
    std::unique_ptr<Plasma> engine_; // made on first use
};
