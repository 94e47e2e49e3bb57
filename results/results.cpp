/*
 * Gathers runs into one sorted list of tests, keyed by catalogue index and then side, plus a
 * record of each run. A run refers to its figures by position in that list, so PlaceOf corrects
 * the stored positions whenever it inserts a test. Add is the step that changes both lists; the
 * other methods just read.
 */
#include "results/results.h"

#include "speedtest/catalogue.h"

#include <algorithm>
#include <utility>

namespace results {

std::string TestResults::Name() const {
    std::string name(speedtest::SpeedTestName(id));
    return side.empty() ? name : name + "/" + side;
}

std::uint32_t TestResults::Errors() const {
    std::uint32_t errors = 0;
    for (const TestRun &run : runs) {
        // Error bits accumulate: runs with 16 and 4 give 20.
        errors |= run.errors;
    }
    return errors;
}

std::vector<long double> TestResults::AveragesMs() const {
    std::vector<long double> averages;
    averages.reserve(runs.size());
    for (const TestRun &run : runs) {
        averages.push_back(run.averageMs);
    }
    return averages;
}

void Results::Add(speedtest::RunResult run, std::string side) {
    RunRecord record{run.end, run.stop, std::move(side), {}};
    // Every test of the run placed first, so that the places taken below
    // stay where they are.
    for (const speedtest::TestResult &test : run.tests) {
        // PlaceOf corrects the records in runs_, which this one has not joined yet. If cbC3Scan
        // took place 0 and cbFWScan was then inserted before it, a place noted for cbC3Scan too
        // early would be wrong.
        PlaceOf(test.id, record.side);
    }
    for (const speedtest::TestResult &test : run.tests) {
        const std::size_t place = PlaceOf(test.id, record.side);
        TestResults &results = tests_[place];
        results.pooledPasses.Add(test.passMs);
        // runs_.size() is this run's own index, as its record is appended after the loop.
        results.runs.push_back({runs_.size(), test.loopCount, test.averageMs, test.errors,
                                test.cpuMsPerPass, test.perCall});
        record.tests.push_back({place, results.runs.size() - 1});
    }
    runs_.push_back(std::move(record));
}

std::size_t Results::PlaceOf(speedtest::TSpeedTestId id, const std::string &side) {
    const auto key = [](speedtest::TSpeedTestId anId, const std::string &aSide) {
        // The side is held by reference, so comparing keys copies no strings.
        return std::pair<std::size_t, const std::string &>(speedtest::IndexOf(anId), aSide);
    };
    const auto place = std::lower_bound(tests_.begin(), tests_.end(), key(id, side),
                                        [&](const TestResults &each, const auto &wanted) {
                                            return key(each.id, each.side) < wanted;
                                        });
    const auto index = static_cast<std::size_t>(place - tests_.begin());
    if (place != tests_.end() && place->id == id && place->side == side) {
        return index;
    }
    // The tests after it move one place on, and so do the earlier runs'
    // references to them.
    for (RunRecord &record : runs_) {
        // With cbFWScan/B at 0 and cbC3Scan/B at 1, inserting cbFWScan/A at 0 turns those
        // references into 1 and 2.
        for (TestOfRun &where : record.tests) {
            where.test += where.test >= index ? 1 : 0;
        }
    }
    tests_.insert(place, TestResults{id, side, {}, {}});
    return index;
}

bool Results::AllCompleted() const {
    // True when there are no runs.
    return std::all_of(runs_.begin(), runs_.end(), [](const RunRecord &run) {
        return run.end == speedtest::RunEnd::completed;
    });
}

bool Results::AnyTestFinished() const {
    return std::any_of(runs_.begin(), runs_.end(),
                       [](const RunRecord &run) { return !run.tests.empty(); });
}

} // namespace results
