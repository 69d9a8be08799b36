// The program is its start-up window: the host creates and shows
// FormTarnwave, and ends when it is gone.
#include "FormTarnwave.h"

int main()
{
    return RunWindowHost(FormTarnwave::Design, [](WindowServices& host) {
        return std::make_unique<FormTarnwave>(host);
    });
}
