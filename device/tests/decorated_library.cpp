// A device library that exports its operations under decorated names only,
// as a 32-bit Windows library built without a definition file does: some
// as _Name@N, the others as Name@N, N the bytes of arguments on the stack.
// Each function is given its export name as its assembler label; built for
// 64-bit Windows, which adds no decoration of its own, the labels are the
// names exported. KORVAN_DECORATED_WITHOUT_DACDIRECT leaves DACDirect out.
//
// DACDirect returns its channel and counts, so that a call shows its
// arguments arrived; the others do nothing.
#include "device/korvan.h"

namespace decorated {

// clang-format off
KORVAN_API uint32_t GetDevices() __asm__("_GetDevices@0");
KORVAN_API uint32_t KORVAN_CloseDevice(int32_t device) __asm__("KORVAN_CloseDevice@4");
KORVAN_API int32_t ResolveDeviceIndex(int32_t device) __asm__("_ResolveDeviceIndex@4");
#if !defined(KORVAN_DECORATED_WITHOUT_DACDIRECT)
KORVAN_API uint32_t DACDirect(int32_t device, uint16_t channel, uint16_t counts) __asm__("_DACDirect@12");
#endif
KORVAN_API uint32_t DACSetBoardRange(int32_t device, uint32_t rangeCode) __asm__("DACSetBoardRange@8");
KORVAN_API uint32_t DIO_ReadAll(int32_t device, void *data) __asm__("_DIO_ReadAll@8");
KORVAN_API uint32_t DIO_WriteAll(int32_t device, const void *data) __asm__("DIO_WriteAll@8");
KORVAN_API uint32_t ADC_GetScanV(int32_t device, double *volts) __asm__("_ADC_GetScanV@8");
KORVAN_API uint32_t ADC_CSA_InitFastScanV(int32_t device) __asm__("ADC_CSA_InitFastScanV@4");
KORVAN_API uint32_t ADC_CSA_GetFastScanV(int32_t device, double *volts) __asm__("_ADC_CSA_GetFastScanV@8");
KORVAN_API uint32_t ADC_CSA_ResetFastScanV(int32_t device) __asm__("ADC_CSA_ResetFastScanV@4");
KORVAN_API uint32_t CTR_StartOutputFreq(int32_t device, uint32_t block, double *hz) __asm__("_CTR_StartOutputFreq@12");
KORVAN_API uint32_t GenericVendorRead(int32_t device, uint8_t request, uint16_t value, uint16_t index,
                                      uint32_t *size, void *data) __asm__("GenericVendorRead@24");
KORVAN_API uint32_t GenericVendorWrite(int32_t device, uint8_t request, uint16_t value, uint16_t index,
                                       uint32_t size, const void *data) __asm__("_GenericVendorWrite@24");
// clang-format on

uint32_t GetDevices() {
    return 0;
}

uint32_t KORVAN_CloseDevice(int32_t) {
    return 0;
}

int32_t ResolveDeviceIndex(int32_t device) {
    return device == ONLY_DEVICE ? 0 : NO_DEVICE;
}

#if !defined(KORVAN_DECORATED_WITHOUT_DACDIRECT)
uint32_t DACDirect(int32_t, uint16_t channel, uint16_t counts) {
    return static_cast<uint32_t>(channel) << 16U | counts;
}
#endif

uint32_t DACSetBoardRange(int32_t, uint32_t) {
    return 0;
}

uint32_t DIO_ReadAll(int32_t, void *) {
    return 0;
}

uint32_t DIO_WriteAll(int32_t, const void *) {
    return 0;
}

uint32_t ADC_GetScanV(int32_t, double *) {
    return 0;
}

uint32_t ADC_CSA_InitFastScanV(int32_t) {
    return 0;
}

uint32_t ADC_CSA_GetFastScanV(int32_t, double *) {
    return 0;
}

uint32_t ADC_CSA_ResetFastScanV(int32_t) {
    return 0;
}

uint32_t CTR_StartOutputFreq(int32_t, uint32_t, double *) {
    return 0;
}

uint32_t GenericVendorRead(int32_t, uint8_t, uint16_t, uint16_t, uint32_t *, void *) {
    return 0;
}

uint32_t GenericVendorWrite(int32_t, uint8_t, uint16_t, uint16_t, uint32_t, const void *) {
    return 0;
}

} // namespace decorated
