/*
 * Changes the machine's settings for the runs and puts them back, leaving the system-specific work
 * to the machine functions. One flag marks the object that owes the restoring; a move hands it on,
 * so the settings are not put back twice.
 */
#include "platform/machine_state.h"

#include "platform/interruption.h"
#include "platform/machine_state_platform.h"

#include <utility>

namespace platform {

namespace {

// The undo step stays registered until the settings are back, and is withdrawn before the saved
// state it reads is forgotten.
void PutBackAndForget() noexcept {
    machine::PutBackSaved();
    UndoOnInterruption(nullptr);
    machine::ForgetSaved();
}

} // namespace

std::string ProcessorListText(const std::vector<unsigned> &processors) {
    std::string text;
    for (std::size_t i = 0; i < processors.size();) {
        std::size_t j = i;
        // Extends j while the numbers are consecutive: 0, 1, 2, 5 gives "0-2,5". Unsorted input is
        // not reordered.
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
    // A hardware maximum of 0 counts as unknown: the floor then proves nothing, and the governor
    // alone decides.
    const bool floorAtMaximum = hardwareMaximumKHz > 0 && minimumKHz >= hardwareMaximumKHz;
    const bool ceilingAtMaximum = hardwareMaximumKHz == 0 || maximumKHz >= hardwareMaximumKHz;
    return floorAtMaximum || (governor == "performance" && ceilingAtMaximum);
}

MachineSetForRuns::MachineSetForRuns(MachineSetForRuns &&other) noexcept
    : active_(std::exchange(other.active_, false)) {}

MachineSetForRuns &MachineSetForRuns::operator=(MachineSetForRuns &&other) noexcept {
    if (this != &other) {
        // Restores what this object still owes before it takes over the other's duty.
        PutBack();
        active_ = std::exchange(other.active_, false);
    }
    return *this;
}

// The interruption's step is in place before anything is changed, so that
// a signal at any time after puts back what was set so far.
Expected<MachineSetForRuns> SetForRuns(const MachineRequest &request) {
    machine::StartSaving();
    UndoOnInterruption(machine::PutBackSaved);
    if (auto problem = machine::Apply(request)) {
        PutBackAndForget();
        return *problem;
    }
    MachineSetForRuns set;
    set.active_ = true;
    return set;
}

void MachineSetForRuns::PutBack() noexcept {
    if (active_) {
        PutBackAndForget();
        active_ = false;
    }
}

} // namespace platform
