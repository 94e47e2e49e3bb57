#pragma once

#include "platform/expected.h"
#include "platform/machine_state.h"

#include <optional>

// Between SetForRuns (machine_state.cpp) and what each platform sets and
// saves (machine_state_<platform>.cpp).
namespace platform::machine {

// Begins a new record of what was in effect before the runs.
void StartSaving() noexcept;

// Sets what `request` asks, saving what it changes first; the problem of
// the first refusal.
std::optional<Problem> Apply(const MachineRequest &request);

// Puts back what was saved. Only what a signal handler may do, and
// idempotent, so that an interruption during PutBack does no harm.
void PutBackSaved() noexcept;

// Lets go of the record (and anything it holds).
void ForgetSaved() noexcept;

} // namespace platform::machine
