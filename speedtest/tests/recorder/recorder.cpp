/*
 * Implements the device library's C functions so that each call becomes a text event and answers
 * as the test's script says. The clock, the pump and the sink append to the same event list, which
 * is what gives tests one order across all of them. All state sits in one Recording reached
 * through Current(), and Reset replaces it as a whole. Reset therefore has to come before the run
 * whose events are wanted; without it a second run appends to the first. Calls and Lines are
 * filtered copies of that list.
 */
#include "recorder/recorder.h"

#include "device/korvan.h"
#include "device/sim/trace_text.h"

#include <cstdio>
#include <map>
#include <string>

namespace recorder {

namespace {

// counter and cpuTime are running totals from 0, and readings counts the counter readings so that
// readingSteps can be indexed. Reset fills these fields by position, so their order matters there.
struct Recording {
    Script script;
    std::vector<std::string> events;
    std::map<std::string, int, std::less<>> callCounts;
    std::vector<const double *> scanAreas;
    std::int64_t counter = 0;
    std::size_t readings = 0;
    std::chrono::nanoseconds cpuTime{0};
};

// A function-local static exists from its first use on, whichever function comes first. No lock
// guards it, so recorded calls must not overlap between threads.
Recording &Current() {
    static Recording recording;
    return recording;
}

// Records the call and gives the status that the script chose for it.
std::uint32_t Call(std::string_view operation, const std::string &arguments) {
    Recording &recording = Current();
    recording.events.push_back(std::string(operation) + "(" + arguments + ")");
    // Incremented before use, so the first call of an operation is number 1. The numbers run on
    // over all tests and runs until Reset.
    const int callNumber = ++recording.callCounts[std::string(operation)];
    return recording.script.status ? recording.script.status(operation, callNumber) : 0;
}

using std::to_string;

class RecordingClock final : public speedtest::RunClock {
public:
    std::int64_t Frequency() noexcept override { return Current().script.frequency; }

    std::int64_t Reading() noexcept override {
        Recording &recording = Current();
        const std::vector<std::int64_t> &steps = recording.script.readingSteps;
        // The counter moves before it is returned, so the first reading is one step, not 0. Steps
        // {10, 1, 2} read 10, 11, 13 and then wrap round to 23.
        recording.counter += steps.empty() ? recording.script.ticksPerReading
                                           : steps[recording.readings % steps.size()];
        ++recording.readings;
        recording.events.push_back("reading " + to_string(recording.counter));
        return recording.counter;
    }

    void PauseOneMillisecond() noexcept override { Current().events.emplace_back("pause"); }

    std::chrono::nanoseconds ProcessCpuTime() noexcept override {
        Recording &recording = Current();
        recording.cpuTime += recording.script.cpuTimePerReading;
        recording.events.push_back("cpu time " + to_string(recording.cpuTime.count()));
        return recording.cpuTime;
    }
};

// Records the call of an analog scan and the area it was given.
std::uint32_t Scan(std::string_view operation, std::int32_t device, double *volts, double value) {
    // Index 15 is the last of 16 doubles, so the caller's area must hold at least that many.
    volts[15] = value; // the whole area must be writable
    Current().scanAreas.push_back(volts);
    return Call(operation, to_string(device));
}

} // namespace

void Reset(Script script) {
    // Counts, totals and events all go back to empty or 0 together with the new script. The
    // Recording object itself stays, so a reference from Events() then shows the new recording.
    Current() = Recording{std::move(script), {}, {}, {}, 0, 0, {}};
}

const std::vector<std::string> &Events() {
    return Current().events;
}

std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    for (const std::string &event : Events()) {
        // A result line may hold a parenthesis too, as in "(average)", so lines are excluded by
        // their prefix.
        if (event.find('(') != std::string::npos && event.rfind("line: ", 0) != 0) {
            calls.push_back(event);
        }
    }
    return calls;
}

std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const std::string &event : Events()) {
        if (event.rfind("line: ", 0) == 0) {
            // 6 is the length of "line: ".
            lines.push_back(event.substr(6));
        }
    }
    return lines;
}

std::vector<const double *> ScanAreas() {
    return Current().scanAreas;
}

speedtest::RunClock &Clock() {
    static RecordingClock clock;
    return clock;
}

void RecordPump() {
    Current().events.emplace_back("pump");
}

void Sink::AddLine(std::string_view line) {
    Current().events.push_back("line: " + std::string(line));
}

void Sink::ClearLines() {
    Current().events.emplace_back("clear");
}

} // namespace recorder

// The device library's operations, recorded.
using korvan_sim::HexBytesText;
using korvan_sim::Join;
using korvan_sim::RequestText;
using recorder::Call;
using recorder::Scan;
using std::to_string;

extern "C" {

uint32_t KORVAN_CALL GetDevices(void) {
    return Call("GetDevices", "");
}

uint32_t KORVAN_CALL KORVAN_CloseDevice(int32_t device) {
    return Call("KORVAN_CloseDevice", to_string(device));
}

int32_t KORVAN_CALL ResolveDeviceIndex(int32_t device) {
    Call("ResolveDeviceIndex", to_string(device));
    // The return value here is a device index, not a status, so what the script's status function
    // gives for this operation is dropped.
    return recorder::Current().script.resolvedDevice;
}

uint32_t KORVAN_CALL DACDirect(int32_t device, uint16_t channel, uint16_t counts) {
    return Call("DACDirect", Join({to_string(device), to_string(channel), to_string(counts)}));
}

uint32_t KORVAN_CALL DACSetBoardRange(int32_t device, uint32_t rangeCode) {
    return Call("DACSetBoardRange", Join({to_string(device), to_string(rangeCode)}));
}

uint32_t KORVAN_CALL DIO_ReadAll(int32_t device, void *data) {
    // The whole vector is copied whatever its length, so a script must not make it longer than the
    // area the caller passes.
    const std::vector<std::uint8_t> &input = recorder::Current().script.digitalInput;
    std::copy(input.begin(), input.end(), static_cast<std::uint8_t *>(data));
    return Call("DIO_ReadAll", to_string(device));
}

uint32_t KORVAN_CALL DIO_WriteAll(int32_t device, const void *data) {
    return Call("DIO_WriteAll", Join({to_string(device), HexBytesText(data, 8)}));
}

uint32_t KORVAN_CALL ADC_GetScanV(int32_t device, double *volts) {
    return Scan("ADC_GetScanV", device, volts, 1.5);
}

uint32_t KORVAN_CALL ADC_CSA_InitFastScanV(int32_t device) {
    return Call("ADC_CSA_InitFastScanV", to_string(device));
}

uint32_t KORVAN_CALL ADC_CSA_GetFastScanV(int32_t device, double *volts) {
    return Scan("ADC_CSA_GetFastScanV", device, volts, 2.5);
}

uint32_t KORVAN_CALL ADC_CSA_ResetFastScanV(int32_t device) {
    return Call("ADC_CSA_ResetFastScanV", to_string(device));
}

uint32_t KORVAN_CALL CTR_StartOutputFreq(int32_t device, uint32_t block, double *hz) {
    char frequency[32];
    // %g drops trailing zeros, so 1000.0 is recorded as "1000" and 0.0 as "0".
    std::snprintf(frequency, sizeof frequency, "%g", *hz);
    return Call("CTR_StartOutputFreq", Join({to_string(device), to_string(block), frequency}));
}

uint32_t KORVAN_CALL GenericVendorRead(int32_t device, uint8_t request, uint16_t value,
                                       uint16_t index, uint32_t *size, void *data) {
    // Kept because *size is overwritten below, while the event must show what the caller handed
    // in. It must be at least 1 for the write to the last byte.
    const std::uint32_t sizeOnEntry = *size;
    static_cast<std::uint8_t *>(data)[sizeOnEntry - 1] = 0xAA; // the whole area must be writable
    *size = recorder::Current().script.vendorReadSize;
    return Call("GenericVendorRead",
                Join({to_string(device), RequestText(request), to_string(value), to_string(index),
                      to_string(sizeOnEntry)}));
}

uint32_t KORVAN_CALL GenericVendorWrite(int32_t device, uint8_t request, uint16_t value,
                                        uint16_t index, uint32_t size, const void *data) {
    return Call("GenericVendorWrite",
                Join({to_string(device), RequestText(request), to_string(value), to_string(index),
                      to_string(size), HexBytesText(data, size)}));
}

} // extern "C"
