// A program that crashes: it writes a line, then writes through a null
// pointer. Under Wine it must end, with a failing status and a report of
// the crash, rather than wait in a debugger.
#include <cstdint>
#include <cstdio>

int main() {
    std::puts("about to crash");
    std::fflush(stdout);
    // Read at run time, so the compiler cannot see that it is null.
    volatile std::uintptr_t address = 0;
    *reinterpret_cast<volatile int *>(address) = 1;
    return 0;
}
