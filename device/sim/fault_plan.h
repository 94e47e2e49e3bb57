// The faults of KORVAN_SIM_FAULT arranged for the simulator's calls, so that
// a call finds out whether it fails in constant time, however long the list:
// per operation the failing call numbers in order, with a cursor that moves
// on with the calls, and the call from which the devices are unplugged.
#pragma once

#include "device/sim/operation.h"
#include "device/sim/settings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace korvan_sim {

class FaultPlan {
public:
    FaultPlan() = default;
    // The faults in any order; repeated ones count once.
    explicit FaultPlan(const std::vector<Fault> &faults);

    // Whether the `number`-th call (from 1) of `operation` fails. Asked
    // about each operation's calls in increasing order, as they come.
    bool Fails(Operation operation, std::uint64_t number) noexcept;

    // Whether the devices are gone by the `totalCalls`-th call of any
    // operation.
    bool Unplugged(std::uint64_t totalCalls) const noexcept { return totalCalls >= unplugAt_; }

private:
    struct Failing {
        std::vector<std::uint64_t> numbers; // increasing
        std::size_t next = 0;               // the first that has not yet come
    };

    std::array<Failing, kOperationCount> failing_{};
    std::uint64_t unplugAt_ = std::numeric_limits<std::uint64_t>::max();
};

} // namespace korvan_sim
