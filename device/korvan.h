/*
 * The device library of the Ostrel family, as the tool imports it.
 *
 * Every operation has C linkage and fixed-width argument types, so the
 * binary interface is the same from C and C++ and on every platform. The
 * programs load the library (libkorvan.so.1 on Linux, korvan.dll on
 * Windows) at start and call it through these functions (device/library.h);
 * any library that exports these operations in this form can stand in for
 * the simulated device that ships with the tool.
 *
 * Statuses are unsigned 32-bit values: 0 is success, anything else a
 * failure. No operation raises an error or retries.
 */
#ifndef KORVAN_H
#define KORVAN_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
/* 32-bit Windows libraries of this kind use the standard calling convention. */
#define KORVAN_CALL __stdcall
#else
#define KORVAN_CALL
#endif

#if defined(KORVAN_BUILDING_LIBRARY)
#if defined(_WIN32)
#define KORVAN_API __declspec(dllexport)
#else
#define KORVAN_API __attribute__((visibility("default")))
#endif
#else
/* No dllimport: in the programs these are functions of their own that
 * forward to the loaded library; a test that links a DLL calls it through
 * its import library's stubs. */
#define KORVAN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Stands for the one attached device wherever a device index is taken. */
#define ONLY_DEVICE (-3)
/* What ResolveDeviceIndex returns when there is no single attached device. */
#define NO_DEVICE (-1)

/* Refreshes the list of attached devices. */
KORVAN_API uint32_t KORVAN_CALL GetDevices(void);

/* Closes the device at index 0 to 31. */
KORVAN_API uint32_t KORVAN_CALL KORVAN_CloseDevice(int32_t device);

/* Index of the single attached device for ONLY_DEVICE, else NO_DEVICE. */
KORVAN_API int32_t KORVAN_CALL ResolveDeviceIndex(int32_t device);

/* Sets analog output channel 0 or 1 to the given counts. */
KORVAN_API uint32_t KORVAN_CALL DACDirect(int32_t device, uint16_t channel, uint16_t counts);

/* Selects the analog output range. */
KORVAN_API uint32_t KORVAN_CALL DACSetBoardRange(int32_t device, uint32_t rangeCode);

/* Reads the digital lines into at most 8 bytes of data. */
KORVAN_API uint32_t KORVAN_CALL DIO_ReadAll(int32_t device, void *data);

/* Drives the digital lines from at most 8 bytes of data. */
KORVAN_API uint32_t KORVAN_CALL DIO_WriteAll(int32_t device, const void *data);

/* Scans the analog inputs and writes at most 16 volt values. */
KORVAN_API uint32_t KORVAN_CALL ADC_GetScanV(int32_t device, double *volts);

/* Prepares the device for fast scans. */
KORVAN_API uint32_t KORVAN_CALL ADC_CSA_InitFastScanV(int32_t device);

/* One fast scan; writes at most 16 volt values. Needs ADC_CSA_InitFastScanV. */
KORVAN_API uint32_t KORVAN_CALL ADC_CSA_GetFastScanV(int32_t device, double *volts);

/* Ends fast scanning. */
KORVAN_API uint32_t KORVAN_CALL ADC_CSA_ResetFastScanV(int32_t device);

/* Starts the counter output of the block at *hz; 0.0 stops it. */
KORVAN_API uint32_t KORVAN_CALL CTR_StartOutputFreq(int32_t device, uint32_t block, double *hz);

/* One vendor control request, device to host. *size holds the buffer size
 * on entry and the number of bytes transferred on return. */
KORVAN_API uint32_t KORVAN_CALL GenericVendorRead(int32_t device, uint8_t request, uint16_t value,
                                                  uint16_t index, uint32_t *size, void *data);

/* One vendor control request, host to device. */
KORVAN_API uint32_t KORVAN_CALL GenericVendorWrite(int32_t device, uint8_t request, uint16_t value,
                                                   uint16_t index, uint32_t size, const void *data);

#ifdef __cplusplus
}
#endif

#endif /* KORVAN_H */
