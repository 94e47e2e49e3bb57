// A device library that checks the arguments of every call against what
// the catalogue's tests pass: the device index it resolved, DACDirect's
// channel 0 and counts (0, or stepping up by one from 1), the vendor
// requests with their value, index and size, the counter's block and
// frequency, and an area for each operation that writes one. A call whose
// arguments arrive garbled or in the wrong places, as through a calling
// convention that the caller and the library do not share, is named on
// standard error and gets a failing status; when the library is unloaded
// it writes how many calls each operation received.
//
// Built from korvan.h as it stands, so that on 32-bit Windows, with no
// definition file, it exports the standard calls under the names the
// compiler decorates them with. CHECKING_LIBRARY_CDECL builds it wrong on
// purpose: the same checks behind the C calling convention, exported under
// the plain names, to show that the run through it fails.
#include "device/korvan.h"
#include "device/operations.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace checked {

namespace {

// What ResolveDeviceIndex gives for the only device: not 0, so that an
// argument read from the wrong place is not taken for it by chance.
constexpr std::int32_t kDevice = 5;
constexpr std::uint32_t kWrongArguments = 0xBAD0A5;
constexpr std::uint32_t kVendorReadSize = 32;
// Wrong calls named one by one; after that only counted.
constexpr int kWrongCallsNamed = 20;

struct Tally {
    std::array<unsigned long, device::kOperationCount> calls{};
    unsigned long wrongCalls = 0;
    std::uint16_t lastSteppingCounts = 0;

    ~Tally() {
        std::string text = "checking library: calls received:";
        for (std::size_t position = 0; position < device::kOperationCount; ++position) {
            text += " " + std::string(device::kOperationNames[position]) + " " +
                    std::to_string(calls[position]);
        }
        text += "; with wrong arguments: " + std::to_string(wrongCalls) + "\n";
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
};

Tally tally;

std::size_t PositionOf(std::string_view operation) {
    std::size_t position = 0;
    while (position < device::kOperationCount && device::kOperationNames[position] != operation) {
        ++position;
    }
    return position;
}

// Counts the call; names it when `problem` is not empty. The status the
// call returns.
std::uint32_t Received(std::string_view operation, const std::string &problem) {
    ++tally.calls[PositionOf(operation)];
    if (problem.empty()) {
        return 0;
    }
    if (++tally.wrongCalls <= kWrongCallsNamed) {
        // Each problem ends in "; ", the last one too.
        const std::string problems = problem.substr(0, problem.size() - 2);
        std::fprintf(stderr, "checking library: %.*s received %s\n",
                     static_cast<int>(operation.size()), operation.data(), problems.c_str());
        std::fflush(stderr);
    }
    return kWrongArguments;
}

// "" when the value is the expected one, else what was received instead.
template <typename Value> std::string Expect(const char *what, Value received, Value expected) {
    if (received == expected) {
        return "";
    }
    return std::string(what) + " " + std::to_string(received) + ", not " +
           std::to_string(expected) + "; ";
}

std::string ExpectArea(const char *what, const void *area) {
    return area != nullptr ? "" : std::string("no ") + what + "; ";
}

std::string ExpectDevice(std::int32_t device) {
    return Expect("device", device, kDevice);
}

} // namespace

std::uint32_t GetDevices() {
    return Received("GetDevices", "");
}

std::uint32_t KORVAN_CloseDevice(std::int32_t device) {
    return Received("KORVAN_CloseDevice",
                    device >= 0 && device <= 31
                        ? ""
                        : "device " + std::to_string(device) + ", not an index of 0 to 31; ");
}

std::int32_t ResolveDeviceIndex(std::int32_t device) {
    return Received("ResolveDeviceIndex", Expect("device", device, std::int32_t{ONLY_DEVICE})) == 0
               ? kDevice
               : NO_DEVICE;
}

// The DACDirect tests set 0 counts; the stepping ones 1, 2, ... in turn.
std::uint32_t DACDirect(std::int32_t device, std::uint16_t channel, std::uint16_t counts) {
    std::string problem = ExpectDevice(device) + Expect("channel", channel, std::uint16_t{0});
    if (counts != 0) {
        if (counts != 1 && counts != tally.lastSteppingCounts + 1) {
            problem += "counts " + std::to_string(counts) + ", not 0, 1 or " +
                       std::to_string(tally.lastSteppingCounts + 1) + "; ";
        }
        tally.lastSteppingCounts = counts;
    }
    return Received("DACDirect", problem);
}

std::uint32_t DACSetBoardRange(std::int32_t device, std::uint32_t /*rangeCode*/) {
    return Received("DACSetBoardRange", ExpectDevice(device));
}

std::uint32_t DIO_ReadAll(std::int32_t device, void *data) {
    std::string problem = ExpectDevice(device) + ExpectArea("data", data);
    if (data != nullptr) {
        static constexpr std::array<unsigned char, 8> kLines{1, 2, 3, 4, 5, 6, 7, 8};
        std::copy(kLines.begin(), kLines.end(), static_cast<unsigned char *>(data));
    }
    return Received("DIO_ReadAll", problem);
}

std::uint32_t DIO_WriteAll(std::int32_t device, const void *data) {
    return Received("DIO_WriteAll", ExpectDevice(device) + ExpectArea("data", data));
}

namespace {

std::uint32_t Scan(std::string_view operation, std::int32_t device, double *volts) {
    std::string problem = ExpectDevice(device) + ExpectArea("volts", volts);
    if (volts != nullptr) {
        for (int input = 0; input < 16; ++input) {
            volts[input] = 0.25 * input;
        }
    }
    return Received(operation, problem);
}

} // namespace

std::uint32_t ADC_GetScanV(std::int32_t device, double *volts) {
    return Scan("ADC_GetScanV", device, volts);
}

std::uint32_t ADC_CSA_InitFastScanV(std::int32_t device) {
    return Received("ADC_CSA_InitFastScanV", ExpectDevice(device));
}

std::uint32_t ADC_CSA_GetFastScanV(std::int32_t device, double *volts) {
    return Scan("ADC_CSA_GetFastScanV", device, volts);
}

std::uint32_t ADC_CSA_ResetFastScanV(std::int32_t device) {
    return Received("ADC_CSA_ResetFastScanV", ExpectDevice(device));
}

// The fast-scan tests start the counter at 1000 Hz and stop it with 0.
std::uint32_t CTR_StartOutputFreq(std::int32_t device, std::uint32_t block, double *hz) {
    std::string problem =
        ExpectDevice(device) + Expect("block", block, std::uint32_t{0}) + ExpectArea("hz", hz);
    if (hz != nullptr && *hz != 1000.0 && *hz != 0.0) {
        problem += "a frequency of " + std::to_string(*hz) + ", not 1000 or 0; ";
    }
    return Received("CTR_StartOutputFreq", problem);
}

// The firmware reads: the raw scan (0xB6) and the status (0xC3), each for
// the whole 32-byte buffer, value and index 0.
std::uint32_t GenericVendorRead(std::int32_t device, std::uint8_t request, std::uint16_t value,
                                std::uint16_t index, std::uint32_t *size, void *data) {
    std::string problem = ExpectDevice(device) + Expect("value", value, std::uint16_t{0}) +
                          Expect("index", index, std::uint16_t{0}) + ExpectArea("size", size) +
                          ExpectArea("data", data);
    if (request != 0xB6 && request != 0xC3) {
        problem += "request " + std::to_string(request) + ", not 0xB6 or 0xC3; ";
    }
    if (size != nullptr) {
        problem += Expect("size", *size, kVendorReadSize);
    }
    return Received("GenericVendorRead", problem);
}

// The vendor write test sends one byte with request 0x21.
std::uint32_t GenericVendorWrite(std::int32_t device, std::uint8_t request, std::uint16_t value,
                                 std::uint16_t index, std::uint32_t size, const void *data) {
    return Received("GenericVendorWrite",
                    ExpectDevice(device) + Expect("request", request, std::uint8_t{0x21}) +
                        Expect("value", value, std::uint16_t{0}) +
                        Expect("index", index, std::uint16_t{0}) +
                        Expect("size", size, std::uint32_t{1}) + ExpectArea("data", data));
}

} // namespace checked

// The exports, each handing its arguments to its check above. (The
// parameters and arguments are parenthesised lists already.)
#if !defined(CHECKING_LIBRARY_CDECL)
extern "C" {
#define CHECKING_EXPORT(result, name, parameters, arguments)                                       \
    KORVAN_API result KORVAN_CALL name parameters {                                                \
        return checked::name arguments;                                                            \
    }
KORVAN_OPERATIONS(CHECKING_EXPORT)
#undef CHECKING_EXPORT
}
#else
// The C calling convention instead, under names of their own that a
// definition file exports as the plain ones (checking_cdecl.def, made from
// the simulator's korvan.def): the caller, which makes standard calls, gets
// the convention wrong.
extern "C" {
#define CHECKING_EXPORT(result, name, parameters, arguments)                                       \
    result CheckingCdecl_##name parameters {                                                       \
        return checked::name arguments;                                                            \
    }
KORVAN_OPERATIONS(CHECKING_EXPORT)
#undef CHECKING_EXPORT
}
#endif
