// A device library that lacks one operation, DIO_ReadAll, as an older or a
// foreign library might: the programs must refuse it at start. The others
// do nothing; ResolveDeviceIndex finds no device.
#include "device/korvan.h"

extern "C" {

KORVAN_API uint32_t KORVAN_CALL GetDevices(void) {
    return 0;
}

KORVAN_API uint32_t KORVAN_CALL KORVAN_CloseDevice(int32_t) {
    return 0;
}

KORVAN_API int32_t KORVAN_CALL ResolveDeviceIndex(int32_t) {
    return NO_DEVICE;
}

KORVAN_API uint32_t KORVAN_CALL DACDirect(int32_t, uint16_t, uint16_t) {
    return 0;
}

KORVAN_API uint32_t KORVAN_CALL DACSetBoardRange(int32_t, uint32_t) {
    return 0;
}

KORVAN_API uint32_t KORVAN_CALL DIO_WriteAll(int32_t, const void *) {
    return 0;
}

KORVAN_API uint32_t KORVAN_CALL ADC_GetScanV(int32_t, double *) {
    return 0;
}

KORVAN_API uint32_t KORVAN_CALL ADC_CSA_InitFastScanV(int32_t) {
    return 0;
}

KORVAN_API uint32_t KORVAN_CALL ADC_CSA_GetFastScanV(int32_t, double *) {
    return 0;
}

KORVAN_API uint32_t KORVAN_CALL ADC_CSA_ResetFastScanV(int32_t) {
    return 0;
}

KORVAN_API uint32_t KORVAN_CALL CTR_StartOutputFreq(int32_t, uint32_t, double *) {
    return 0;
}

KORVAN_API uint32_t KORVAN_CALL GenericVendorRead(int32_t, uint8_t, uint16_t, uint16_t, uint32_t *,
                                                  void *) {
    return 0;
}

KORVAN_API uint32_t KORVAN_CALL GenericVendorWrite(int32_t, uint8_t, uint16_t, uint16_t, uint32_t,
                                                   const void *) {
    return 0;
}

} // extern "C"
