/*
 * Turns the command line's machine options into a request, has the platform layer apply it, then
 * describes the resulting state in words. SetMachineForTheRuns drives this and is the one function
 * here that prints; the others only build values or text. The state is read after the request has
 * been applied, so the state line and the warnings tell what is in effect and not what was asked
 * for.
 */
#include "cli/machine.h"

#include "cli/output.h"
#include "speedtest/catalogue.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace cli {

namespace {

// A figure to 3 significant digits, full stop: "15.6", "1", "0.5".
std::string Short(double value) {
    char text[32];
    // From 1000 up, %.3g turns to an exponent: 1234 would read "1.23e+03".
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

std::string LoadText(double load) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", load);
    return text;
}

// The processors whose scaling is not fixed at the maximum, by governor:
// "'powersave' on processors 0-1".
std::string UnfixedScalingText(const std::vector<platform::FrequencyScaling> &scaling) {
    // A vector of pairs, not a map, keeps the governors in the order in which the processors first
    // show them.
    std::vector<std::pair<std::string, std::vector<unsigned>>> byGovernor;
    for (const platform::FrequencyScaling &each : scaling) {
        if (each.FixedAtMaximum()) {
            continue;
        }
        // A processor can have the 'performance' governor and still not be fixed at its maximum;
        // the longer label keeps the warning from seeming to contradict its own advice. With 0 and
        // 1 on powersave and 2 on such a performance, the text is "'powersave' on processors 0-1,
        // 'performance' below the maximum on processor 2".
        const std::string label = "'" + each.governor + "'" +
                                  (each.governor == "performance" ? " below the maximum" : "");
        auto group = std::find_if(byGovernor.begin(), byGovernor.end(),
                                  [&](const auto &entry) { return entry.first == label; });
        if (group == byGovernor.end()) {
            // The insertion may move the vector's storage, so the iterator it returns replaces the
            // old one.
            group = byGovernor.insert(byGovernor.end(), {label, {}});
        }
        group->second.push_back(each.processor);
    }
    std::string text;
    for (const auto &[label, processors] : byGovernor) {
        text += (text.empty() ? "" : ", ") + label + " on processor" +
                (processors.size() > 1 ? "s " : " ") + platform::ProcessorListText(processors);
    }
    // Empty when no processor is unfixed, which MachineWarnings takes as nothing to warn of.
    return text;
}

std::string SchedulingText(const platform::MachineState &state) {
#ifdef _WIN32
    return "priority class " + state.scheduling + ", thread priority " +
           std::to_string(state.priority);
#else
    // The number means a real-time priority under these two policies and a nice value under the
    // others: "SCHED_FIFO priority 10", but "SCHED_OTHER nice -5".
    const bool realtime = state.scheduling == "SCHED_FIFO" || state.scheduling == "SCHED_RR";
    return state.scheduling + (realtime ? " priority " : " nice ") +
           std::to_string(state.priority) + (state.memoryLocked ? ", memory locked" : "");
#endif
}

#ifndef _WIN32
// Lists the processors fixed at their maximum too, unlike UnfixedScalingText, since this describes
// the state and does not warn.
std::string ScalingText(const std::vector<platform::FrequencyScaling> &scaling) {
    if (scaling.empty()) {
        return "frequency scaling not exposed";
    }
    std::vector<std::pair<std::string, std::vector<unsigned>>> byGovernor;
    for (const platform::FrequencyScaling &each : scaling) {
        auto group = std::find_if(byGovernor.begin(), byGovernor.end(),
                                  [&](const auto &entry) { return entry.first == each.governor; });
        if (group == byGovernor.end()) {
            group = byGovernor.insert(byGovernor.end(), {each.governor, {}});
        }
        group->second.push_back(each.processor);
    }
    std::string text = "governor";
    for (const auto &[governor, processors] : byGovernor) {
        // The text is still the bare word "governor" only before the first group, so later groups
        // get the comma: "governor performance on 0-3, powersave on 4".
        text += (text == "governor" ? " " : ", ") + governor + " on " +
                platform::ProcessorListText(processors);
    }
    return text;
}
#endif

} // namespace

// A priority not given becomes normal here, so the request can't show whether the user asked for
// one.
platform::MachineRequest MachineRequestFrom(const Options &options) {
    return {options.cpu, options.priority.value_or(platform::RunPriority::normal),
            options.timerResolutionMs};
}

bool AsksOfTheMachine(const Options &options) {
    // Looks at the options and not at the request, so an explicit normal priority counts as asked.
    return options.cpu || options.priority || options.timerResolutionMs;
}

std::string MachineStateText(const platform::MachineState &state) {
    std::string text = "for the runs: processor" +
                       std::string(state.processors.size() == 1 ? " " : "s ") +
                       platform::ProcessorListText(state.processors) + " of " +
                       std::to_string(state.processorCount) + (state.Pinned() ? " (pinned)" : "") +
                       "; " + SchedulingText(state);
#ifndef _WIN32
    text += "; " + ScalingText(state.scaling);
#endif
    if (state.loadAverage) {
        text += "; load average " + LoadText(*state.loadAverage);
    }
    if (const auto &timer = state.timerResolution) {
        text += "; timer resolution " + Short(timer->currentMs) + " ms (" + Short(timer->finestMs) +
                " to " + Short(timer->coarsestMs) + ")";
    }
    return text + "; counter " + std::to_string(state.counterFrequency) + " Hz";
}

std::vector<std::string> MachineWarnings(const platform::MachineState &state,
                                         const WarningFacts &facts) {
    std::vector<std::string> warnings;
    if (const std::string unfixed = UnfixedScalingText(state.scaling); !unfixed.empty()) {
        warnings.push_back("warning: frequency scaling is on (" + unfixed +
                           "): each figure depends on the clock speed of the moment; the "
                           "'performance' governor holds it at its maximum (cpupower "
                           "frequency-set -g performance)");
    }
    // Measured against the machine's whole processor count, even when the runs are pinned to
    // fewer. A load equal to the count passes: 4.00 on 4 processors is silent, 4.01 warns.
    if (state.loadAverage && *state.loadAverage > state.processorCount) {
        warnings.push_back("warning: the load average is " + LoadText(*state.loadAverage) + " on " +
                           std::to_string(state.processorCount) +
                           " processors: other work shares them, and its time lands in the "
                           "figures");
    }
    if (!facts.optimisedBuild) {
        warnings.push_back("warning: this runner was built without optimisation: its own code "
                           "adds to each figure (build it with the default preset)");
    }
    constexpr double kCoarsestForPausesMs = 2.0;
    // Warns only when the paused test will run and the resolution is known and above the limit:
    // 15.6 ms warns, exactly 2 ms does not.
    if (facts.pausedTestSelected && state.timerResolution &&
        state.timerResolution->currentMs > kCoarsestForPausesMs) {
        warnings.push_back(
            "warning: " +
            std::string(speedtest::SpeedTestName(speedtest::TSpeedTestId::cbFWPCustomer)) +
            "'s 1 ms pauses take about " + Short(state.timerResolution->currentMs) +
            " ms at this timer resolution; --timer-resolution 1 asks for 1 ms");
    }
    return warnings;
}

bool BuiltOptimised() {
#ifdef __OPTIMIZE__
    return true;
#else
    return false;
#endif
}

platform::Expected<MachineForRuns> SetMachineForTheRuns(const Options &options,
                                                        const speedtest::TRunSettings &settings) {
    platform::Expected<platform::MachineSetForRuns> set =
        platform::SetForRuns(MachineRequestFrom(options));
    if (!set) {
        // A refusal returns before any state is read or said; the caller makes it a usage error.
        return set.Error();
    }
    // The setting moves into the result, because the caller puts the machine back through it after
    // the runs.
    MachineForRuns machine{std::move(*set), platform::ReadMachineState()};
    if (AsksOfTheMachine(options)) {
        Say(MachineStateText(machine.state));
    }
    const WarningFacts facts{BuiltOptimised(),
                             settings.IsEnabled(speedtest::TSpeedTestId::cbFWPCustomer)};
    // The warnings are said even when no machine option was given, unlike the state line.
    for (const std::string &warning : MachineWarnings(machine.state, facts)) {
        Say(warning);
    }
    return machine;
}

} // namespace cli
