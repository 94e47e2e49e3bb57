#include "speedtest/catalogue.h"

#include "device/korvan.h"
#include "speedtest/run_state.h"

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

// Bodies: one pass of a timed loop each; true to go on.

bool DacDirectBody(TRunState &state) {
    state.Errors |= DACDirect(state.Device, 0, 0);
    return true;
}

bool DioReadAllBody(TRunState &state) {
    state.Errors |= DIO_ReadAll(state.Device, &state.StopReading);
    return true;
}

bool DioWriteAllBody(TRunState &state) {
    state.Errors |= DIO_WriteAll(state.Device, &state.StartReading);
    return true;
}

bool GetScanBody(TRunState &state) {
    state.Errors |= ADC_GetScanV(state.Device, state.AdBuffer);
    return true;
}

bool GetFastScanBody(TRunState &state) {
    state.Errors |= ADC_CSA_GetFastScanV(state.Device, state.AdBuffer);
    return true;
}

bool VendorWriteByteBody(TRunState &state) {
    state.Errors |= GenericVendorWrite(state.Device, kRequestSetByte, 0, 0, 1, &state.StartReading);
    return true;
}

bool FastScanThenDacBody(TRunState &state) {
    state.Errors |= ADC_CSA_GetFastScanV(state.Device, state.AdBuffer);
    state.Errors |= DACDirect(state.Device, 0, 0);
    return true;
}

// The library may change the size, so it is set before every read.
void FirmwareRead(TRunState &state, std::uint8_t request) {
    state.FwSize =
        static_cast<std::uint32_t>(std::min<std::size_t>(32, 2 * TRunState::kFwElements));
    state.Errors |= GenericVendorRead(state.Device, request, 0, 0, &state.FwSize, state.FwBuffer);
}

bool FirmwareScanBody(TRunState &state) {
    FirmwareRead(state, kRequestRawScan);
    return true;
}

// The analog output steps through 1, 2, ... LoopCount.
bool FirmwareScanThenDacBody(TRunState &state) {
    FirmwareRead(state, kRequestRawScan);
    state.Errors |= DACDirect(state.Device, 0, ++state.DacCounts);
    return true;
}

bool FirmwareScanThenDacPausedBody(TRunState &state) {
    FirmwareRead(state, kRequestRawScan);
    state.Clock.PauseOneMillisecond();
    state.Errors |= DACDirect(state.Device, 0, ++state.DacCounts);
    state.Clock.PauseOneMillisecond();
    return true;
}

// A failed status read ends the whole run; otherwise window events are
// let through before the next pass.
bool StatusReadBody(TRunState &state) {
    FirmwareRead(state, kRequestStatus);
    if (state.Errors != 0) {
        return false;
    }
    state.Pump();
    return true;
}

// Fast-scan hooks: the counter output clocks the fast scans from before
// the start reading until after the errors line.

void FastScanSetUp(TRunState &state) {
    state.Hz = kFastScanClockHz;
    CTR_StartOutputFreq(state.Device, 0, &state.Hz);
    if (state.Settings.CsaMode == TCsaMode::csaPerTest) {
        ADC_CSA_InitFastScanV(state.Device);
    }
}

void FastScanAfterStop(TRunState &state) {
    if (state.Settings.CsaMode == TCsaMode::csaPerTest) {
        ADC_CSA_ResetFastScanV(state.Device);
    }
}

void FastScanAfterReport(TRunState &state) {
    state.Hz = 0.0;
    CTR_StartOutputFreq(state.Device, 0, &state.Hz);
}

// The timed loop of one body; the body is a template argument so that it is
// compiled into the loop instead of being called through a pointer.
template <TBody Body> bool TimedPasses(TRunState &state, std::uint16_t count) {
    for (std::uint16_t pass = 0; pass < count; ++pass) {
        if (!Body(state)) {
            return false;
        }
    }
    return true;
}

// An entry with its body's timed loop.
template <TBody Body>
constexpr TSpeedTestDef Entry(TSpeedTestId id, std::string_view startSuffix,
                              std::string_view resultLabel, THook setUp = nullptr,
                              THook afterStop = nullptr, THook afterReport = nullptr) {
    return {id, startSuffix, resultLabel, Body, &TimedPasses<Body>, setUp, afterStop, afterReport};
}

using enum TSpeedTestId;

constexpr std::string_view kDacStart = " loop DACDirect Test";
constexpr std::string_view kDacResult = " loops of DACDirect was: ";
constexpr std::string_view kFirmwareDacResult = " loops of FW get-scan + DACDirect was: ";

constexpr std::array<TSpeedTestDef, kSpeedTestCount> kCatalogue{{
    Entry<&DacDirectBody>(cbDACDirect1, kDacStart, kDacResult),
    Entry<&DioReadAllBody>(cbDIO_ReadAll1, " loop DIO_ReadAll Test", " loops of DIO_ReadAll was: "),
    Entry<&DioWriteAllBody>(cbDIO_WriteAll1, " loop DIO_WriteAll Test",
                            " loops of DIO_WriteAll was: "),
    Entry<&DacDirectBody>(cbDACDirect2, kDacStart, kDacResult),
    Entry<&GetScanBody>(cbGetScanV, " loop ADC_GetScanV Test", " loops of ADC_GetScanV was: "),
    Entry<&GetFastScanBody>(cbGetFastScan, " loop ADC_CSA_GetFastScanV  Test",
                            " loops of ADC_CSA_GetFastScanV was: ", &FastScanSetUp,
                            &FastScanAfterStop, &FastScanAfterReport),
    Entry<&DacDirectBody>(cbDACDirect3, kDacStart, kDacResult),
    Entry<&VendorWriteByteBody>(cbGenericWrite1, " loop GenericVendorWrite 1 bytes Test",
                                " loops of GenericVendorWrite 1 bytes was: "),
    Entry<&FastScanThenDacBody>(cbCustomerTest, " loop customer Test",
                                " loops of ADC_CSA_GetFastScanV + DACDirect was: ", &FastScanSetUp,
                                &FastScanAfterStop, &FastScanAfterReport),
    Entry<&FirmwareScanBody>(cbFWScan, " loop firmware get-scan Test",
                             " loops of FW get-scan was: "),
    Entry<&FirmwareScanThenDacBody>(cbFWCustomer, " loop firmware customer Test",
                                    kFirmwareDacResult),
    Entry<&FirmwareScanThenDacPausedBody>(cbFWPCustomer, " loop firmware customer Test (w/ pause)",
                                          kFirmwareDacResult),
    Entry<&StatusReadBody>(cbC3Scan, " loop C3 get-scan Test", " loops of C3 get-scan was: "),
}};

constexpr std::array<std::string_view, kSpeedTestCount> kNames{
    "cbDACDirect1",  "cbDIO_ReadAll1", "cbDIO_WriteAll1", "cbDACDirect2",   "cbGetScanV",
    "cbGetFastScan", "cbDACDirect3",   "cbGenericWrite1", "cbCustomerTest", "cbFWScan",
    "cbFWCustomer",  "cbFWPCustomer",  "cbC3Scan",
};

// The table is in catalogue order: entry i has the id of value i.
constexpr bool IsInCatalogueOrder() {
    for (std::size_t i = 0; i < kCatalogue.size(); ++i) {
        if (IndexOf(kCatalogue[i].Id) != i) {
            return false;
        }
    }
    return true;
}
static_assert(IsInCatalogueOrder());

} // namespace

std::span<const TSpeedTestDef> SpeedTestCatalogue() {
    return kCatalogue;
}

std::string_view SpeedTestName(TSpeedTestId id) {
    return kNames[IndexOf(id)];
}

std::optional<TSpeedTestId> SpeedTestIdFromName(std::string_view name) {
    const auto found = std::find(kNames.begin(), kNames.end(), name);
    if (found == kNames.end()) {
        return std::nullopt;
    }
    return static_cast<TSpeedTestId>(found - kNames.begin());
}

} // namespace speedtest
