// A 32-bit Windows DLL as a device library built without a definition file
// comes out: the operations of korvan.h exported as the compiler decorates
// its standard calls, no names given by hand. Beside them it holds, as
// text, the names the loader of this build tries for each operation, so
// that CheckDecoratedExports.cmake can read both from the file and find
// each operation exported under one of its names.
#include "device/korvan.h"
#include "device/operations.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <tuple>
#include <vector>

extern "C" {

// (The parameters and arguments are parenthesised lists already.)
#define KORVAN_DEFINE(result, name, parameters, arguments)                                         \
    result KORVAN_CALL name parameters {                                                           \
        static_cast<void>(std::forward_as_tuple arguments);                                        \
        return 0;                                                                                  \
    }
KORVAN_OPERATIONS(KORVAN_DEFINE)
#undef KORVAN_DEFINE

} // extern "C"

namespace {

// One string per operation: "korvan loader tries: DACDirect _DACDirect@12
// DACDirect@12", each ended by a null character.
constexpr std::string TriedNamesText() {
    std::string text;
    for (std::size_t position = 0; position < device::kOperationCount; ++position) {
        text += "korvan loader tries:";
        for (const std::string &name :
             device::ExportNames(device::kOperationNames[position],
                                 device::kOperationStackBytes[position], device::kExportNaming)) {
            text += " " + name;
        }
        text += '\0';
    }
    return text;
}

constexpr std::size_t kTriedNamesSize = TriedNamesText().size();

constexpr std::array<char, kTriedNamesSize> TriedNames() {
    const std::string text = TriedNamesText();
    std::array<char, kTriedNamesSize> characters{};
    std::copy(text.begin(), text.end(), characters.begin());
    return characters;
}

} // namespace

// External, so that it stays in the file though nothing refers to it.
extern constexpr std::array<char, kTriedNamesSize> kKorvanLoaderTriedNames = TriedNames();
