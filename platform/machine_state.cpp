#include "platform/machine_state.h"

#include <utility>

namespace platform {

std::string ProcessorListText(const std::vector<unsigned> &processors) {
    std::string text;
    for (std::size_t i = 0; i < processors.size();) {
        std::size_t j = i;
        while (j + 1 < processors.size() && processors[j + 1] == processors[j] + 1) {
            ++j;
        }
        text += (text.empty() ? "" : ",") + std::to_string(processors[i]) +
                (j > i ? "-" + std::to_string(processors[j]) : "");
        i = j + 1;
    }
    return text;
}

bool FrequencyScaling::FixedAtMaximum() const {
    const bool floorAtMaximum = hardwareMaximumKHz > 0 && minimumKHz >= hardwareMaximumKHz;
    const bool ceilingAtMaximum = hardwareMaximumKHz == 0 || maximumKHz >= hardwareMaximumKHz;
    return floorAtMaximum || (governor == "performance" && ceilingAtMaximum);
}

MachineSetForRuns::MachineSetForRuns(MachineSetForRuns &&other) noexcept
    : active_(std::exchange(other.active_, false)) {}

MachineSetForRuns &MachineSetForRuns::operator=(MachineSetForRuns &&other) noexcept {
    if (this != &other) {
        PutBack();
        active_ = std::exchange(other.active_, false);
    }
    return *this;
}

} // namespace platform
