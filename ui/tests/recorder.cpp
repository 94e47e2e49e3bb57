/*
 * Stands in for the device operations: each logs its name and scalar arguments as text in one
 * shared recording, then returns a preset answer. Reset replaces the log and the answers together,
 * while Calls and CountOf read the log back. Data buffers are neither logged nor written, so a
 * caller sees in them what it put there. The recording has no lock, so operations and readers must
 * not overlap across threads.
 */
#include "recorder.h"

#include "device/korvan.h"

#include <algorithm>

namespace korvan_recorder {

namespace {

struct TRecording {
    TAnswers Answers;
    std::vector<std::string> Calls;
};

TRecording &Recording() {
    static TRecording recording;
    return recording;
}

// Logs before it answers, so a call that is given an error status is still counted.
std::uint32_t Record(std::string call) {
    Recording().Calls.push_back(std::move(call));
    return Recording().Answers.Status;
}

// long long holds every 32-bit signed and unsigned argument unchanged, so the braced lists need no
// casts: {-3, 0, 0} gives "-3, 0, 0".
std::string Args(std::initializer_list<long long> values) {
    std::string text;
    for (const long long value : values) {
        text += (text.empty() ? "" : ", ") + std::to_string(value);
    }
    return text;
}

} // namespace

void Reset(TAnswers answers) {
    Recording() = TRecording{answers, {}};
}

// Refers to the live log: later operations add to it and Reset empties it, so copy it to compare
// two moments.
const std::vector<std::string> &Calls() {
    return Recording().Calls;
}

int CountOf(std::string_view operation) {
    const auto &calls = Recording().Calls;
    return static_cast<int>(std::count_if(calls.begin(), calls.end(), [&](const std::string &call) {
        // The bracket must follow the name directly, so "DIO_Read" does not count
        // "DIO_ReadAll(0)". The size check keeps that index inside the call.
        return call.size() > operation.size() &&
               call.compare(0, operation.size(), operation) == 0 && call[operation.size()] == '(';
    }));
}

} // namespace korvan_recorder

using korvan_recorder::Args;
using korvan_recorder::Record;

extern "C" {

uint32_t KORVAN_CALL GetDevices(void) {
    return Record("GetDevices()");
}

uint32_t KORVAN_CALL KORVAN_CloseDevice(int32_t device) {
    return Record("KORVAN_CloseDevice(" + Args({device}) + ")");
}

// Status plays no part here: the answer is ResolvedDevice, whichever device was asked for.
int32_t KORVAN_CALL ResolveDeviceIndex(int32_t device) {
    Record("ResolveDeviceIndex(" + Args({device}) + ")");
    return korvan_recorder::Recording().Answers.ResolvedDevice;
}

uint32_t KORVAN_CALL DACDirect(int32_t device, uint16_t channel, uint16_t counts) {
    return Record("DACDirect(" + Args({device, channel, counts}) + ")");
}

uint32_t KORVAN_CALL DACSetBoardRange(int32_t device, uint32_t rangeCode) {
    return Record("DACSetBoardRange(" + Args({device, rangeCode}) + ")");
}

uint32_t KORVAN_CALL DIO_ReadAll(int32_t device, void * /*data*/) {
    return Record("DIO_ReadAll(" + Args({device}) + ")");
}

uint32_t KORVAN_CALL DIO_WriteAll(int32_t device, const void * /*data*/) {
    return Record("DIO_WriteAll(" + Args({device}) + ")");
}

uint32_t KORVAN_CALL ADC_GetScanV(int32_t device, double * /*volts*/) {
    return Record("ADC_GetScanV(" + Args({device}) + ")");
}

uint32_t KORVAN_CALL ADC_CSA_InitFastScanV(int32_t device) {
    return Record("ADC_CSA_InitFastScanV(" + Args({device}) + ")");
}

uint32_t KORVAN_CALL ADC_CSA_GetFastScanV(int32_t device, double * /*volts*/) {
    return Record("ADC_CSA_GetFastScanV(" + Args({device}) + ")");
}

uint32_t KORVAN_CALL ADC_CSA_ResetFastScanV(int32_t device) {
    return Record("ADC_CSA_ResetFastScanV(" + Args({device}) + ")");
}

uint32_t KORVAN_CALL CTR_StartOutputFreq(int32_t device, uint32_t block, double * /*hz*/) {
    return Record("CTR_StartOutputFreq(" + Args({device, block}) + ")");
}

// Reads the size through its pointer, which must therefore not be null, and leaves it unchanged.
uint32_t KORVAN_CALL GenericVendorRead(int32_t device, uint8_t request, uint16_t value,
                                       uint16_t index, uint32_t *size, void * /*data*/) {
    return Record("GenericVendorRead(" + Args({device, request, value, index, *size}) + ")");
}

uint32_t KORVAN_CALL GenericVendorWrite(int32_t device, uint8_t request, uint16_t value,
                                        uint16_t index, uint32_t size, const void * /*data*/) {
    return Record("GenericVendorWrite(" + Args({device, request, value, index, size}) + ")");
}

} // extern "C"
