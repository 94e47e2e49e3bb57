#include "speedtest/catalogue.h"

#include "device/korvan.h"
#include "platform_clock.h"
#include "run_state.h"

#include <algorithm>
#include <array>
#include <bit>

namespace speedtest {

namespace {

// The digital and vendor-write tests send the bytes of a counter reading
// as they lie in memory, which is least significant byte first only here.
static_assert(std::endian::native == std::endian::little,
              "the data areas are sent least significant byte first");

constexpr std::uint8_t kRequestSetByte = 0x21;
constexpr std::uint8_t kRequestRawScan = 0xB6;
constexpr std::uint8_t kRequestStatus = 0xC3;
constexpr double kFastScanClockHz = 1000.0;
// The vendor read's size: the whole FwBuffer, at most 32 bytes.
constexpr std::uint32_t kFwSize =
    static_cast<std::uint32_t>(std::min<std::size_t>(32, 2 * RunState::kFwElements));

// One pass of a timed loop. Returns false to end the whole run at once.
using Body = bool (*)(RunState &state);

// Bodies: one pass of a timed loop each; true to go on.

bool DacDirectBody(RunState &state) {
    state.Errors |= DACDirect(state.Device, 0, 0);
    return true;
}

bool DioReadAllBody(RunState &state) {
    state.Errors |= DIO_ReadAll(state.Device, &state.StopReading);
    return true;
}

bool DioWriteAllBody(RunState &state) {
    state.Errors |= DIO_WriteAll(state.Device, &state.StartReading);
    return true;
}

bool GetScanBody(RunState &state) {
    state.Errors |= ADC_GetScanV(state.Device, state.AdBuffer);
    return true;
}

bool GetFastScanBody(RunState &state) {
    state.Errors |= ADC_CSA_GetFastScanV(state.Device, state.AdBuffer);
    return true;
}

bool VendorWriteByteBody(RunState &state) {
    state.Errors |= GenericVendorWrite(state.Device, kRequestSetByte, 0, 0, 1, &state.StartReading);
    return true;
}

bool FastScanThenDacBody(RunState &state) {
    state.Errors |= ADC_CSA_GetFastScanV(state.Device, state.AdBuffer);
    state.Errors |= DACDirect(state.Device, 0, 0);
    return true;
}

// The library may change the size, so it is set before every read.
void FirmwareRead(RunState &state, std::uint8_t request) {
    state.FwSize = kFwSize;
    state.Errors |= GenericVendorRead(state.Device, request, 0, 0, &state.FwSize, state.FwBuffer);
}

bool FirmwareScanBody(RunState &state) {
    FirmwareRead(state, kRequestRawScan);
    return true;
}

// The analog output steps through 1, 2, ... LoopCount.
bool FirmwareScanThenDacBody(RunState &state) {
    FirmwareRead(state, kRequestRawScan);
    state.Errors |= DACDirect(state.Device, 0, ++state.DacCounts);
    return true;
}

bool FirmwareScanThenDacPausedBody(RunState &state) {
    FirmwareRead(state, kRequestRawScan);
    state.Clock.PauseOneMillisecond();
    state.Errors |= DACDirect(state.Device, 0, ++state.DacCounts);
    state.Clock.PauseOneMillisecond();
    return true;
}

// A failed status read ends the whole run; otherwise window events are
// let through before the next pass.
bool StatusReadBody(RunState &state) {
    FirmwareRead(state, kRequestStatus);
    if (state.Errors != 0) {
        return false;
    }
    state.Pump();
    return true;
}

// Fast-scan hooks: the counter output clocks the fast scans from before
// the start reading until after the errors line.

void FastScanSetUp(RunState &state) {
    state.Hz = kFastScanClockHz;
    CTR_StartOutputFreq(state.Device, 0, &state.Hz);
    if (state.Settings.CsaMode == TCsaMode::csaPerTest) {
        ADC_CSA_InitFastScanV(state.Device);
    }
}

void FastScanAfterStop(RunState &state) {
    if (state.Settings.CsaMode == TCsaMode::csaPerTest) {
        ADC_CSA_ResetFastScanV(state.Device);
    }
}

void FastScanAfterReport(RunState &state) {
    state.Hz = 0.0;
    CTR_StartOutputFreq(state.Device, 0, &state.Hz);
}

// The loop of one body; the body is a template argument so that it is
// compiled into the loop instead of being called through a pointer.
template <Body body> bool Passes(RunState &state, std::uint16_t count) {
    for (std::uint16_t pass = 0; pass < count; ++pass) {
        if (!body(state)) {
            return false;
        }
    }
    return true;
}

// The same loop with one counter reading after each pass, stored in the
// area that the frame allocated before the start reading. Clock is the
// run's clock type: RunClock for any, PlatformClock (final) for a direct
// call of the platform's counter.
template <Body body, typename Clock> bool PassesReadingEach(RunState &state, std::uint16_t count) {
    Clock &clock = static_cast<Clock &>(state.Clock);
    std::int64_t *reading = state.PassReadings;
    for (std::uint16_t pass = 0; pass < count; ++pass) {
        if (!body(state)) {
            return false;
        }
        *++reading = clock.Reading();
    }
    return true;
}

// An entry with its body's timed loop.
template <Body body>
constexpr TSpeedTestDef Entry(TSpeedTestId id, std::string_view name, std::string_view startSuffix,
                              std::string_view resultLabel, std::string_view timed,
                              Hook setUp = nullptr, Hook afterStop = nullptr,
                              Hook afterReport = nullptr) {
    return {id,
            name,
            startSuffix,
            resultLabel,
            timed,
            &Passes<body>,
            &PassesReadingEach<body, RunClock>,
            &PassesReadingEach<body, PlatformClock>,
            setUp,
            afterStop,
            afterReport};
}

using enum TSpeedTestId;

constexpr std::string_view kDacStart = " loop DACDirect Test";
constexpr std::string_view kDacResult = " loops of DACDirect was: ";
constexpr std::string_view kFirmwareDacResult = " loops of FW get-scan + DACDirect was: ";

constexpr auto kCatalogue = std::to_array<TSpeedTestDef>({
    Entry<&DacDirectBody>(cbDACDirect1, "cbDACDirect1", kDacStart, kDacResult, "DACDirect"),
    Entry<&DioReadAllBody>(cbDIO_ReadAll1, "cbDIO_ReadAll1", " loop DIO_ReadAll Test",
                           " loops of DIO_ReadAll was: ", "DIO_ReadAll"),
    Entry<&DioWriteAllBody>(cbDIO_WriteAll1, "cbDIO_WriteAll1", " loop DIO_WriteAll Test",
                            " loops of DIO_WriteAll was: ", "DIO_WriteAll"),
    Entry<&DacDirectBody>(cbDACDirect2, "cbDACDirect2", kDacStart, kDacResult, "DACDirect"),
    Entry<&GetScanBody>(cbGetScanV, "cbGetScanV", " loop ADC_GetScanV Test",
                        " loops of ADC_GetScanV was: ", "ADC_GetScanV"),
    Entry<&GetFastScanBody>(cbGetFastScan, "cbGetFastScan", " loop ADC_CSA_GetFastScanV  Test",
                            " loops of ADC_CSA_GetFastScanV was: ", "ADC_CSA_GetFastScanV",
                            &FastScanSetUp, &FastScanAfterStop, &FastScanAfterReport),
    Entry<&DacDirectBody>(cbDACDirect3, "cbDACDirect3", kDacStart, kDacResult, "DACDirect"),
    Entry<&VendorWriteByteBody>(
        cbGenericWrite1, "cbGenericWrite1", " loop GenericVendorWrite 1 bytes Test",
        " loops of GenericVendorWrite 1 bytes was: ", "GenericVendorWrite 1 bytes"),
    Entry<&FastScanThenDacBody>(
        cbCustomerTest, "cbCustomerTest", " loop customer Test",
        " loops of ADC_CSA_GetFastScanV + DACDirect was: ", "ADC_CSA_GetFastScanV + DACDirect",
        &FastScanSetUp, &FastScanAfterStop, &FastScanAfterReport),
    Entry<&FirmwareScanBody>(cbFWScan, "cbFWScan", " loop firmware get-scan Test",
                             " loops of FW get-scan was: ", "FW get-scan"),
    Entry<&FirmwareScanThenDacBody>(cbFWCustomer, "cbFWCustomer", " loop firmware customer Test",
                                    kFirmwareDacResult, "FW get-scan + DACDirect"),
    Entry<&FirmwareScanThenDacPausedBody>(
        cbFWPCustomer, "cbFWPCustomer", " loop firmware customer Test (w/ pause)",
        kFirmwareDacResult, "FW get-scan + DACDirect, with the pauses"),
    Entry<&StatusReadBody>(cbC3Scan, "cbC3Scan", " loop C3 get-scan Test",
                           " loops of C3 get-scan was: ", "C3 get-scan"),
});

// The table is in catalogue order: entry i has the id of value i.
constexpr bool IsInCatalogueOrder() {
    for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
        if (IndexOf(kCatalogue[i].Id) != i) {
            return false;
        }
    }
    return true;
}
static_assert(kCatalogue.size() == kSpeedTestCount, "each id has one entry");
static_assert(IsInCatalogueOrder());

// A name is what --test takes and the exports write: letters, digits and
// underscores.
constexpr bool IsName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_';
    });
}

// Every entry has a name of its own.
constexpr bool HasDistinctNames() {
    for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
        if (!IsName(kCatalogue[i].Name)) {
            return false;
        }
        for (std::size_t j = 0; j < i; ++j) {
            if (kCatalogue[i].Name == kCatalogue[j].Name) {
                return false;
            }
        }
    }
    return true;
}
static_assert(HasDistinctNames());

} // namespace

std::span<const TSpeedTestDef> SpeedTestCatalogue() {
    return kCatalogue;
}

std::string_view SpeedTestName(TSpeedTestId id) {
    return kCatalogue[IndexOf(id)].Name;
}

std::optional<TSpeedTestId> SpeedTestIdFromName(std::string_view name) {
    const auto found =
        std::find_if(kCatalogue.begin(), kCatalogue.end(),
                     [name](const TSpeedTestDef &test) { return test.Name == name; });
    if (found == kCatalogue.end()) {
        return std::nullopt;
    }
    return found->Id;
}

} // namespace speedtest
