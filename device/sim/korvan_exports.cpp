// The exported operations of libkorvan: thin C wrappers around one
// process-wide simulator, configured on first use from the settings file
// beside this library and from the environment.
// No exception leaves this file.
#include "device/korvan.h"
#include "device/sim/clock.h"
#include "device/sim/library_file.h"
#include "device/sim/settings.h"
#include "device/sim/simulator.h"
#include "device/sim/status.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Writes the line and a newline to standard error in one write, so lines
// from several threads do not mix.
void WriteLineToStderr(std::string_view line) noexcept {
    try {
        std::string text(line);
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    } catch (...) {
        // Out of memory: the line is lost, the call goes on.
    }
}

// When this library was loaded: time 0 of the drift. A program that loads
// two copies of the library at its start (to run one against the other)
// then sees both drift alike, as a machine that slows down would make
// them, whichever it calls first.
const std::chrono::nanoseconds kLoadedAt = korvan_sim::SteadyClock().Now();

korvan_sim::Simulator &Instance() {
    // Never destroyed, so calls made while the process exits still work.
    static korvan_sim::Simulator *const instance = [] {
        korvan_sim::SettingsReading reading = korvan_sim::ReadSettingsBeside(
            korvan_sim::ThisLibraryFile().parent_path(),
            [](const char *name) -> const char * { return std::getenv(name); });
        for (const std::string &message : reading.messages) {
            WriteLineToStderr(message);
        }
        static korvan_sim::SteadyClock clock;
        korvan_sim::TraceSink trace;
        if (reading.settings.trace) {
            trace = WriteLineToStderr;
        }
        return new korvan_sim::Simulator(std::move(reading.settings), clock, std::move(trace),
                                         kLoadedAt);
    }();
    return *instance;
}

template <class Operation> std::uint32_t Guarded(const Operation &operation) noexcept {
    try {
        return operation(Instance());
    } catch (...) {
        return korvan_sim::status::kInternalError;
    }
}

} // namespace

extern "C" {

KORVAN_API uint32_t KORVAN_CALL GetDevices(void) {
    return Guarded([](korvan_sim::Simulator &sim) { return sim.GetDevices(); });
}

KORVAN_API uint32_t KORVAN_CALL KORVAN_CloseDevice(int32_t device) {
    return Guarded([&](korvan_sim::Simulator &sim) { return sim.CloseDevice(device); });
}

KORVAN_API int32_t KORVAN_CALL ResolveDeviceIndex(int32_t device) {
    try {
        return Instance().ResolveDeviceIndex(device);
    } catch (...) {
        return NO_DEVICE;
    }
}

KORVAN_API uint32_t KORVAN_CALL DACDirect(int32_t device, uint16_t channel, uint16_t counts) {
    return Guarded(
        [&](korvan_sim::Simulator &sim) { return sim.DacDirect(device, channel, counts); });
}

KORVAN_API uint32_t KORVAN_CALL DACSetBoardRange(int32_t device, uint32_t rangeCode) {
    return Guarded(
        [&](korvan_sim::Simulator &sim) { return sim.DacSetBoardRange(device, rangeCode); });
}

KORVAN_API uint32_t KORVAN_CALL DIO_ReadAll(int32_t device, void *data) {
    return Guarded([&](korvan_sim::Simulator &sim) { return sim.DioReadAll(device, data); });
}

KORVAN_API uint32_t KORVAN_CALL DIO_WriteAll(int32_t device, const void *data) {
    return Guarded([&](korvan_sim::Simulator &sim) { return sim.DioWriteAll(device, data); });
}

KORVAN_API uint32_t KORVAN_CALL ADC_GetScanV(int32_t device, double *volts) {
    return Guarded([&](korvan_sim::Simulator &sim) { return sim.AdcGetScanV(device, volts); });
}

KORVAN_API uint32_t KORVAN_CALL ADC_CSA_InitFastScanV(int32_t device) {
    return Guarded([&](korvan_sim::Simulator &sim) { return sim.AdcCsaInitFastScanV(device); });
}

KORVAN_API uint32_t KORVAN_CALL ADC_CSA_GetFastScanV(int32_t device, double *volts) {
    return Guarded(
        [&](korvan_sim::Simulator &sim) { return sim.AdcCsaGetFastScanV(device, volts); });
}

KORVAN_API uint32_t KORVAN_CALL ADC_CSA_ResetFastScanV(int32_t device) {
    return Guarded([&](korvan_sim::Simulator &sim) { return sim.AdcCsaResetFastScanV(device); });
}

KORVAN_API uint32_t KORVAN_CALL CTR_StartOutputFreq(int32_t device, uint32_t block, double *hz) {
    return Guarded(
        [&](korvan_sim::Simulator &sim) { return sim.CtrStartOutputFreq(device, block, hz); });
}

KORVAN_API uint32_t KORVAN_CALL GenericVendorRead(int32_t device, uint8_t request, uint16_t value,
                                                  uint16_t index, uint32_t *size, void *data) {
    return Guarded([&](korvan_sim::Simulator &sim) {
        return sim.GenericVendorRead(device, request, value, index, size, data);
    });
}

KORVAN_API uint32_t KORVAN_CALL GenericVendorWrite(int32_t device, uint8_t request, uint16_t value,
                                                   uint16_t index, uint32_t size,
                                                   const void *data) {
    return Guarded([&](korvan_sim::Simulator &sim) {
        return sim.GenericVendorWrite(device, request, value, index, size, data);
    });
}

} // extern "C"
