// The names under which the loader looks up each operation, and its lookup
// with decorated names run against real libraries, with either naming
// wherever the tests run: against libraries that export decorated names
// only (64-bit Windows DLLs; an ELF library cannot: its linker reads
// "name@N" as the symbol "name" of version N), and against a library that
// lacks an operation. On 32-bit Windows itself the runner runs every test
// through a DLL of standard calls with the compiler's decorated names
// (RunCheckingLibrary.cmake).
#include "device/korvan.h"
#include "device/operations.h"
#include "device/src/resolve_operations.h"
#include "platform/shared_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using device::ExportNaming;
using testing::AllOf;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Optional;
using testing::StartsWith;

std::size_t PositionOf(std::string_view operation) {
    const auto *found = std::find(std::begin(device::kOperationNames),
                                  std::end(device::kOperationNames), operation);
    return static_cast<std::size_t>(found - std::begin(device::kOperationNames));
}

// The bytes of arguments of each standard call on 32-bit x86 and the names
// the decoration gives it (checked against the compiler's by
// CheckDecoratedExports.cmake on the 32-bit build).
struct Decoration {
    std::string_view operation;
    std::size_t stackBytes;
    std::string underscored;
    std::string bare;
};

const Decoration kDecorations[] = {
    {"GetDevices", 0, "_GetDevices@0", "GetDevices@0"},
    {"KORVAN_CloseDevice", 4, "_KORVAN_CloseDevice@4", "KORVAN_CloseDevice@4"},
    {"ResolveDeviceIndex", 4, "_ResolveDeviceIndex@4", "ResolveDeviceIndex@4"},
    {"DACDirect", 12, "_DACDirect@12", "DACDirect@12"},
    {"DACSetBoardRange", 8, "_DACSetBoardRange@8", "DACSetBoardRange@8"},
    {"DIO_ReadAll", 8, "_DIO_ReadAll@8", "DIO_ReadAll@8"},
    {"DIO_WriteAll", 8, "_DIO_WriteAll@8", "DIO_WriteAll@8"},
    {"ADC_GetScanV", 8, "_ADC_GetScanV@8", "ADC_GetScanV@8"},
    {"ADC_CSA_InitFastScanV", 4, "_ADC_CSA_InitFastScanV@4", "ADC_CSA_InitFastScanV@4"},
    {"ADC_CSA_GetFastScanV", 8, "_ADC_CSA_GetFastScanV@8", "ADC_CSA_GetFastScanV@8"},
    {"ADC_CSA_ResetFastScanV", 4, "_ADC_CSA_ResetFastScanV@4", "ADC_CSA_ResetFastScanV@4"},
    {"CTR_StartOutputFreq", 12, "_CTR_StartOutputFreq@12", "CTR_StartOutputFreq@12"},
    {"GenericVendorRead", 24, "_GenericVendorRead@24", "GenericVendorRead@24"},
    {"GenericVendorWrite", 24, "_GenericVendorWrite@24", "GenericVendorWrite@24"},
};

TEST(ExportNames, EachOperationHasItsStackBytesAndTriesThePlainNameFirst) {
    for (const Decoration &decoration : kDecorations) {
        SCOPED_TRACE(decoration.operation);
        const std::size_t position = PositionOf(decoration.operation);
        ASSERT_LT(position, device::kOperationCount);
        EXPECT_EQ(device::kOperationStackBytes[position], decoration.stackBytes);
        const std::string plain(decoration.operation);
        EXPECT_EQ(device::ExportNames(plain, decoration.stackBytes, ExportNaming::stdcallDecorated),
                  (std::vector<std::string>{plain, decoration.underscored, decoration.bare}));
        EXPECT_EQ(device::ExportNames(plain, decoration.stackBytes, ExportNaming::plain),
                  std::vector<std::string>{plain});
    }
    for (const std::string_view operation : device::kOperationNames) {
        EXPECT_TRUE(std::any_of(std::begin(kDecorations), std::end(kDecorations),
                                [&](const Decoration &row) { return row.operation == operation; }))
            << operation << " has no row above";
    }
}

// The library opened as the loader opens it, for the loader's lookup.
class OpenedLibrary {
public:
    explicit OpenedLibrary(const std::string &file) : library_(file, error_) {}
    const platform::SharedLibrary &Get() const { return library_; }
    const std::string &Error() const { return error_; }

private:
    std::string error_;
    platform::SharedLibrary library_;
};

std::string LacksText(const std::string &missing) {
    return " lacks 1 of the 14 operations that the tool calls: " + missing + ".";
}

// The names tried are named only where there were more than the plain one:
// with plain names the text is the one the programs have always given.
TEST(ResolveOperations, NamesWhatWasTriedForAMissingOperation) {
    const OpenedLibrary incomplete(OSTREL_INCOMPLETE_LIBRARY);
    ASSERT_TRUE(incomplete.Get().IsOpen()) << incomplete.Error();
    EXPECT_THAT(
        device::detail::ResolveOperations(incomplete.Get(), ExportNaming::plain).problem,
        Optional(AllOf(StartsWith("The device library "), EndsWith(LacksText("DIO_ReadAll")))));
    EXPECT_THAT(
        device::detail::ResolveOperations(incomplete.Get(), ExportNaming::stdcallDecorated).problem,
        Optional(AllOf(StartsWith("The device library "), HasSubstr(OSTREL_INCOMPLETE_NAME),
                       EndsWith(LacksText(
                           "DIO_ReadAll (tried DIO_ReadAll, _DIO_ReadAll@8, DIO_ReadAll@8)")))));
}

#if defined(OSTREL_DECORATED_LIBRARY)

TEST(ResolveOperations, FindsEveryOperationUnderItsDecoratedName) {
    const OpenedLibrary decorated(OSTREL_DECORATED_LIBRARY);
    ASSERT_TRUE(decorated.Get().IsOpen()) << decorated.Error();
    const device::detail::ResolvedOperations resolved =
        device::detail::ResolveOperations(decorated.Get(), ExportNaming::stdcallDecorated);
    ASSERT_EQ(resolved.problem, std::nullopt);
    for (std::size_t position = 0; position < device::kOperationCount; ++position) {
        EXPECT_NE(resolved.operations[position], nullptr) << device::kOperationNames[position];
    }
    const auto dacDirect =
        reinterpret_cast<decltype(&::DACDirect)>(resolved.operations[PositionOf("DACDirect")]);
    EXPECT_EQ(dacDirect(0, 1, 0x234), 0x10234u);
}

// The library has no plain names: the decorated ones are what found them.
TEST(ResolveOperations, PlainNamesAloneFindNoDecoratedExport) {
    const OpenedLibrary decorated(OSTREL_DECORATED_LIBRARY);
    ASSERT_TRUE(decorated.Get().IsOpen()) << decorated.Error();
    EXPECT_THAT(device::detail::ResolveOperations(decorated.Get(), ExportNaming::plain).problem,
                Optional(HasSubstr(" lacks 14 of the 14 operations that the tool calls: "
                                   "GetDevices, KORVAN_CloseDevice, ")));
}

TEST(ResolveOperations, NamesTheDecoratedNamesTriedForAMissingOperation) {
    const OpenedLibrary lacking(OSTREL_DECORATED_LACKING_LIBRARY);
    ASSERT_TRUE(lacking.Get().IsOpen()) << lacking.Error();
    EXPECT_THAT(
        device::detail::ResolveOperations(lacking.Get(), ExportNaming::stdcallDecorated).problem,
        Optional(AllOf(
            StartsWith("The device library "), HasSubstr(OSTREL_DECORATED_LACKING_NAME),
            EndsWith(LacksText("DACDirect (tried DACDirect, _DACDirect@12, DACDirect@12)")))));
}

#endif

} // namespace
