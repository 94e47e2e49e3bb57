// The fault plan on its own: which calls fail and when the devices go, for
// lists in any order, with repeats, and long ones. What a failed call does
// is checked through the simulator (core_tests.cpp, "Faults").
#include "device/sim/fault_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace {

using korvan_sim::Fault;
using korvan_sim::FaultPlan;
using korvan_sim::Operation;

// The numbers among calls 1 to `calls` of `operation` that the plan fails,
// asked as the simulator asks: every call, in order.
std::vector<std::uint64_t> FailingCalls(FaultPlan &plan, Operation operation, std::uint64_t calls) {
    std::vector<std::uint64_t> failing;
    for (std::uint64_t number = 1; number <= calls; ++number) {
        if (plan.Fails(operation, number)) {
            failing.push_back(number);
        }
    }
    return failing;
}

TEST(FaultPlan, NoFaults) {
    FaultPlan plan(std::vector<Fault>{});
    EXPECT_TRUE(FailingCalls(plan, Operation::dacDirect, 100).empty());
    EXPECT_FALSE(plan.Unplugged(UINT64_MAX - 1));
}

TEST(FaultPlan, AnyOrderAndRepeatsPerOperation) {
    FaultPlan plan({{Operation::dacDirect, 5},
                    {Operation::dioReadAll, 1},
                    {Operation::dacDirect, 2},
                    {Operation::dacDirect, 5},
                    {Operation::genericVendorWrite, 3}});
    EXPECT_EQ(FailingCalls(plan, Operation::dacDirect, 10), (std::vector<std::uint64_t>{2, 5}));
    EXPECT_EQ(FailingCalls(plan, Operation::dioReadAll, 10), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(FailingCalls(plan, Operation::genericVendorWrite, 10),
              (std::vector<std::uint64_t>{3}));
    EXPECT_TRUE(FailingCalls(plan, Operation::getDevices, 10).empty());
    EXPECT_FALSE(plan.Unplugged(1'000'000));
}

TEST(FaultPlan, CallsOfOtherOperationsInBetweenChangeNothing) {
    FaultPlan plan({{Operation::dacDirect, 2}, {Operation::dioReadAll, 2}});
    EXPECT_FALSE(plan.Fails(Operation::dacDirect, 1));
    EXPECT_FALSE(plan.Fails(Operation::dioReadAll, 1));
    EXPECT_TRUE(plan.Fails(Operation::dacDirect, 2));
    EXPECT_TRUE(plan.Fails(Operation::dioReadAll, 2));
    EXPECT_FALSE(plan.Fails(Operation::dacDirect, 3));
}

TEST(FaultPlan, UnpluggedFromTheEarliestUnplugOn) {
    FaultPlan plan({{std::nullopt, 9}, {Operation::dacDirect, 1}, {std::nullopt, 4}});
    EXPECT_FALSE(plan.Unplugged(3));
    EXPECT_TRUE(plan.Unplugged(4));
    EXPECT_TRUE(plan.Unplugged(5));
    EXPECT_TRUE(plan.Unplugged(9));
}

TEST(FaultPlan, ALongListHitsExactlyItsCalls) {
    // 6,500 faults: every third call of DacDirect, and the calls of every
    // operation whose number is a square, listed from the last to the first.
    std::vector<Fault> faults;
    std::set<std::uint64_t> dacDirect;
    for (std::uint64_t n = 19'500; n >= 3; n -= 3) {
        faults.push_back({Operation::dacDirect, n});
        dacDirect.insert(n);
    }
    std::set<std::uint64_t> squares;
    for (std::uint64_t root = 1; root <= 40; ++root) {
        squares.insert(root * root);
        for (std::size_t i = 0; i < korvan_sim::kOperationCount; ++i) {
            if (static_cast<Operation>(i) != Operation::dacDirect) {
                faults.push_back({static_cast<Operation>(i), root * root});
            }
        }
    }
    ASSERT_GE(faults.size(), 6'500U);
    FaultPlan plan(faults);
    for (std::uint64_t number = 1; number <= 20'000; ++number) {
        ASSERT_EQ(plan.Fails(Operation::dacDirect, number), dacDirect.count(number) == 1) << number;
        ASSERT_EQ(plan.Fails(Operation::adcGetScanV, number), squares.count(number) == 1) << number;
    }
}

} // namespace
