// Loads the device library given on the command line and calls each
// operation of korvan.h once, in the order of korvan.h. With the
// simulator's trace on, standard error then shows which operation each
// forwarding function reached.
#include "device/korvan.h"
#include "device/library.h"

#include <cstdio>

int main(int argc, char *argv[]) {
    if (argc != 2) {
        std::fputs("usage: call_each_operation LIBRARY\n", stderr);
        return 2;
    }
    if (const auto loaded = device::LoadDeviceLibraryFrom(argv[1]); !loaded) {
        std::printf("%s\n", loaded.Error().text.c_str());
        return 1;
    }
    const int32_t device = ONLY_DEVICE;
    unsigned char digital[8] = {0x5A};
    double volts[16] = {};
    double hz = 0.0;
    uint32_t size = 32;
    unsigned char vendorData[32] = {0x21};
    GetDevices();
    KORVAN_CloseDevice(1);
    ResolveDeviceIndex(device);
    DACDirect(device, 1, 7);
    DACSetBoardRange(device, 0);
    DIO_ReadAll(device, digital);
    DIO_WriteAll(device, digital);
    ADC_GetScanV(device, volts);
    ADC_CSA_InitFastScanV(device);
    ADC_CSA_GetFastScanV(device, volts);
    ADC_CSA_ResetFastScanV(device);
    CTR_StartOutputFreq(device, 0, &hz);
    GenericVendorRead(device, 0xB6, 0, 0, &size, vendorData);
    GenericVendorWrite(device, 0x21, 0, 0, 1, vendorData);
    return 0;
}
