// The operations of device/korvan.h as the programs call them: each
// forwards through a table that LoadDeviceLibrary fills from the library
// it loaded. A forwarder is a single indirect jump, the same cost as a call
// into a linked library, so the timed loops do not change.
#include "device/library.h"

#include "device/korvan.h"
#include "device/src/loaded_path.h"
#include "platform/paths.h"
#include "platform/shared_library.h"

#include <string>
#include <vector>

namespace device {

namespace {

struct Operations {
    decltype(&::GetDevices) getDevices = nullptr;
    decltype(&::KORVAN_CloseDevice) closeDevice = nullptr;
    decltype(&::ResolveDeviceIndex) resolveDeviceIndex = nullptr;
    decltype(&::DACDirect) dacDirect = nullptr;
    decltype(&::DACSetBoardRange) dacSetBoardRange = nullptr;
    decltype(&::DIO_ReadAll) dioReadAll = nullptr;
    decltype(&::DIO_WriteAll) dioWriteAll = nullptr;
    decltype(&::ADC_GetScanV) adcGetScanV = nullptr;
    decltype(&::ADC_CSA_InitFastScanV) adcInitFastScanV = nullptr;
    decltype(&::ADC_CSA_GetFastScanV) adcGetFastScanV = nullptr;
    decltype(&::ADC_CSA_ResetFastScanV) adcResetFastScanV = nullptr;
    decltype(&::CTR_StartOutputFreq) ctrStartOutputFreq = nullptr;
    decltype(&::GenericVendorRead) genericVendorRead = nullptr;
    decltype(&::GenericVendorWrite) genericVendorWrite = nullptr;
};

// Filled once, at start; read by the forwarders below.
Operations loaded;

// Finds the operations of a library, noting the names it lacks.
class Resolver {
public:
    explicit Resolver(const platform::SharedLibrary &library) : library_(library) {}

    template <class Function> void Resolve(const char *name, Function &slot) {
        if (const platform::SharedLibrary::ExportedFunction found = library_.Find(name)) {
            slot = reinterpret_cast<Function>(found);
        } else {
            missing_.push_back(name);
        }
    }

    const std::vector<std::string> &Missing() const { return missing_; }

private:
    const platform::SharedLibrary &library_;
    std::vector<std::string> missing_;
};

Operations ResolveAll(Resolver &resolver) {
    Operations operations;
    resolver.Resolve("GetDevices", operations.getDevices);
    resolver.Resolve("KORVAN_CloseDevice", operations.closeDevice);
    resolver.Resolve("ResolveDeviceIndex", operations.resolveDeviceIndex);
    resolver.Resolve("DACDirect", operations.dacDirect);
    resolver.Resolve("DACSetBoardRange", operations.dacSetBoardRange);
    resolver.Resolve("DIO_ReadAll", operations.dioReadAll);
    resolver.Resolve("DIO_WriteAll", operations.dioWriteAll);
    resolver.Resolve("ADC_GetScanV", operations.adcGetScanV);
    resolver.Resolve("ADC_CSA_InitFastScanV", operations.adcInitFastScanV);
    resolver.Resolve("ADC_CSA_GetFastScanV", operations.adcGetFastScanV);
    resolver.Resolve("ADC_CSA_ResetFastScanV", operations.adcResetFastScanV);
    resolver.Resolve("CTR_StartOutputFreq", operations.ctrStartOutputFreq);
    resolver.Resolve("GenericVendorRead", operations.genericVendorRead);
    resolver.Resolve("GenericVendorWrite", operations.genericVendorWrite);
    return operations;
}

constexpr int kOperationCount = 14;

std::string Joined(const std::vector<std::string> &names) {
    std::string text;
    for (const std::string &name : names) {
        text += text.empty() ? "" : ", ";
        text += name;
    }
    return text;
}

} // namespace

#if defined(_WIN32)
const char *const kLibraryFile = "korvan.dll";
#else
const char *const kLibraryFile = "libkorvan.so.1";
#endif

std::optional<std::string> LoadDeviceLibrary() {
    return LoadDeviceLibraryFrom(kLibraryFile);
}

std::optional<std::string> LoadDeviceLibraryFrom(const std::string &file) {
    std::string error;
    platform::SharedLibrary library(file, error);
    if (!library.IsOpen()) {
        return "The device library " + file + " could not be loaded.\n" + error + "\n" +
               platform::SharedLibrary::SearchedFolders();
    }
    const std::filesystem::path path = library.Path();
    Resolver resolver(library);
    const Operations operations = ResolveAll(resolver);
    if (!resolver.Missing().empty()) {
        return "The device library " +
               (path.empty() ? "(unknown file)" : platform::PathText(path)) + " lacks " +
               std::to_string(resolver.Missing().size()) + " of the " +
               std::to_string(kOperationCount) +
               " operations that the tool calls: " + Joined(resolver.Missing()) + ".";
    }
    loaded = operations;
    detail::RecordLoadedDeviceLibrary(path);
    library.KeepLoaded();
    return std::nullopt;
}

} // namespace device

using device::loaded;

extern "C" {

uint32_t KORVAN_CALL GetDevices(void) {
    return loaded.getDevices();
}

uint32_t KORVAN_CALL KORVAN_CloseDevice(int32_t device) {
    return loaded.closeDevice(device);
}

int32_t KORVAN_CALL ResolveDeviceIndex(int32_t device) {
    return loaded.resolveDeviceIndex(device);
}

uint32_t KORVAN_CALL DACDirect(int32_t device, uint16_t channel, uint16_t counts) {
    return loaded.dacDirect(device, channel, counts);
}

uint32_t KORVAN_CALL DACSetBoardRange(int32_t device, uint32_t rangeCode) {
    return loaded.dacSetBoardRange(device, rangeCode);
}

uint32_t KORVAN_CALL DIO_ReadAll(int32_t device, void *data) {
    return loaded.dioReadAll(device, data);
}

uint32_t KORVAN_CALL DIO_WriteAll(int32_t device, const void *data) {
    return loaded.dioWriteAll(device, data);
}

uint32_t KORVAN_CALL ADC_GetScanV(int32_t device, double *volts) {
    return loaded.adcGetScanV(device, volts);
}

uint32_t KORVAN_CALL ADC_CSA_InitFastScanV(int32_t device) {
    return loaded.adcInitFastScanV(device);
}

uint32_t KORVAN_CALL ADC_CSA_GetFastScanV(int32_t device, double *volts) {
    return loaded.adcGetFastScanV(device, volts);
}

uint32_t KORVAN_CALL ADC_CSA_ResetFastScanV(int32_t device) {
    return loaded.adcResetFastScanV(device);
}

uint32_t KORVAN_CALL CTR_StartOutputFreq(int32_t device, uint32_t block, double *hz) {
    return loaded.ctrStartOutputFreq(device, block, hz);
}

uint32_t KORVAN_CALL GenericVendorRead(int32_t device, uint8_t request, uint16_t value,
                                       uint16_t index, uint32_t *size, void *data) {
    return loaded.genericVendorRead(device, request, value, index, size, data);
}

uint32_t KORVAN_CALL GenericVendorWrite(int32_t device, uint8_t request, uint16_t value,
                                        uint16_t index, uint32_t size, const void *data) {
    return loaded.genericVendorWrite(device, request, value, index, size, data);
}

} // extern "C"
