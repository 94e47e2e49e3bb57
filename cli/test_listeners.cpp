/*
 * Passes each finished test on to what records it. The passes are placed on one shared time line,
 * and that placement feeds the stall finder and, when the options ask for them, the drawn timeline
 * and the calls file.
 */
#include "cli/test_listeners.h"

namespace cli {

TestListeners::TestListeners(const Options &options)
    : drawTimeline_(options.outputs.plotTimeline.has_value()) {
    if (options.outputs.exportCalls) {
        calls_.emplace(*options.outputs.exportCalls, options.against
                                                         ? timeline::CallsColumns::withSide
                                                         : timeline::CallsColumns::withoutSide);
    }
}

void TestListeners::Add(unsigned run, std::string_view side, const speedtest::TestResult &test) {
    // Placed once per test, so all consumers see the same placement.
    const timeline::PlacedPasses placed = passTimeline_.Place(run, test, side);
    stalls_.Add(placed);
    if (drawTimeline_) {
        timeline_.Add(placed);
    }
    if (calls_) {
        calls_->Add(placed);
    }
}

} // namespace cli
