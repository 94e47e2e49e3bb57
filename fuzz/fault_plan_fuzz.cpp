// The simulator's fault plan, made from a KORVAN_SIM_FAULT text. Asked
// about each operation's calls in increasing order, as the simulator asks,
// it says a call fails exactly when the list names it; the devices are
// gone from the first unplug call on.
//
// Input: the KORVAN_SIM_FAULT text.
#include "device/sim/fault_plan.h"
#include "device/sim/settings.h"
#include "fuzz/fuzz_input.h"

#include <algorithm>
#include <limits>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const auto faults = korvan_sim::ParseFaults(text);
    if (!faults) {
        return 0;
    }
    const std::string detail = "faults: " + fuzz::Shown(text);
    std::array<std::set<std::uint64_t>, korvan_sim::kOperationCount> failing;
    std::uint64_t unplugAt = std::numeric_limits<std::uint64_t>::max();
    for (const korvan_sim::Fault &fault : *faults) {
        if (fault.operation) {
            failing[static_cast<std::size_t>(*fault.operation)].insert(fault.call);
        } else {
            unplugAt = std::min(unplugAt, fault.call);
        }
    }

    korvan_sim::FaultPlan plan(*faults);
    for (std::size_t index = 0; index < korvan_sim::kOperationCount; ++index) {
        const auto operation = static_cast<korvan_sim::Operation>(index);
        // The calls on either side of each listed one and the listed one,
        // in increasing order, from the first call on.
        std::set<std::uint64_t> asked = {1, 2, 3};
        for (const std::uint64_t call : failing[index]) {
            asked.insert({call - 1, call, call + 1});
        }
        asked.erase(0); // also where call + 1 wrapped
        for (const std::uint64_t call : asked) {
            fuzz::Require(plan.Fails(operation, call) == failing[index].contains(call),
                          "a call fails exactly when it is listed", [&] {
                              return detail + "\noperation " + std::to_string(index) + ", call " +
                                     std::to_string(call);
                          });
        }
    }
    for (const std::uint64_t calls : {std::uint64_t{0}, unplugAt - 1, unplugAt, unplugAt + 1}) {
        fuzz::Require(plan.Unplugged(calls) == (calls >= unplugAt),
                      "the devices are gone from the first unplug call on",
                      [&] { return detail + "\ncalls: " + std::to_string(calls); });
    }
    return 0;
}
