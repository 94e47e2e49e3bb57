#pragma once

#include "results/results.h"

#include <string>
#include <vector>

namespace test_support {

// Runs gathered as the runner gathers them, run `i` on the library of
// `sides[i]` (none: one library).
inline results::Results ResultsOf(std::vector<speedtest::RunResult> runs,
                                  const std::vector<std::string> &sides = {}) {
    results::Results gathered;
    for (std::size_t run = 0; run < runs.size(); ++run) {
        gathered.Add(std::move(runs[run]), run < sides.size() ? sides[run] : std::string());
    }
    return gathered;
}

} // namespace test_support
