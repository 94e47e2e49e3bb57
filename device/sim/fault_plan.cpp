// The fault plan (fault_plan.h).
#include "device/sim/fault_plan.h"

#include <algorithm>

namespace korvan_sim {

// Sorts the faults into one ascending list of call numbers per operation, and keeps the lowest
// number among faults without an operation as the unplug point. Fails then walks a list with a
// cursor that never moves back.
FaultPlan::FaultPlan(const std::vector<Fault> &faults) {
    for (const Fault &fault : faults) {
        if (fault.operation) {
            failing_[static_cast<std::size_t>(*fault.operation)].numbers.push_back(fault.call);
        } else {
            unplugAt_ = std::min(unplugAt_, fault.call);
        }
    }
    for (Failing &failing : failing_) {
        std::sort(failing.numbers.begin(), failing.numbers.end());
        failing.numbers.erase(std::unique(failing.numbers.begin(), failing.numbers.end()),
                              failing.numbers.end());
    }
}

bool FaultPlan::Fails(Operation operation, std::uint64_t number) noexcept {
    Failing &failing = failing_[static_cast<std::size_t>(operation)];
    // With failing calls 3 and 7, asking about call 5 skips 3 and leaves the cursor on 7.
    while (failing.next < failing.numbers.size() && failing.numbers[failing.next] < number) {
        ++failing.next;
    }
    return failing.next < failing.numbers.size() && failing.numbers[failing.next] == number;
}

} // namespace korvan_sim
