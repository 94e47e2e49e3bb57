#pragma once

#include "cli/options.h"
#include "platform/expected.h"
#include "platform/machine_state.h"
#include "speedtest/types.h"

#include <string>
#include <vector>

// The machine for the runs: set as the options ask, said on standard error,
// with a warning for each thing about it that is likely to mislead.
namespace cli {

// What the options ask of the machine.
platform::MachineRequest MachineRequestFrom(const Options &options);

// Whether any of --cpu, --priority and --timer-resolution was given: then
// the state in effect is said before the runs.
bool AsksOfTheMachine(const Options &options);

// The state on one line, for standard error.
std::string MachineStateText(const platform::MachineState &state);

// What the warnings take besides the machine's state.
struct WarningFacts {
    bool optimisedBuild = true;
    bool pausedTestSelected = false; // cbFWPCustomer, whose pauses follow the timer
};

// One text per thing likely to mislead, in a fixed order; none when nothing
// does.
std::vector<std::string> MachineWarnings(const platform::MachineState &state,
                                         const WarningFacts &facts);

// Whether this program was compiled with optimisation.
bool BuiltOptimised();

// The machine set for the runs and its state then.
struct MachineForRuns {
    platform::MachineSetForRuns set;
    platform::MachineState state;
};

// Sets what the options ask, reads the state, and says it (when asked)
// and the warnings on standard error. A refusal is the usage error's text.
platform::Expected<MachineForRuns> SetMachineForTheRuns(const Options &options,
                                                        const speedtest::TRunSettings &settings);

} // namespace cli
