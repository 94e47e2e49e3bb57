// The simulated device in-process: devices, areas, arguments, fast scan,
// vendor requests, faults, trace and the timing model (with a fake clock).
#include "device/korvan.h"
#include "device/sim/simulator.h"
#include "device/sim/status.h"
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using korvan_sim::Latency;
using korvan_sim::Operation;
using korvan_sim::Settings;
using korvan_sim::Simulator;
using korvan_sim::Snapshot;
using korvan_sim_test::FakeClock;
using korvan_sim_test::GuardedArea;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
namespace status = korvan_sim::status;

// Exercises the simulator through its C++ class, with time supplied by a fake clock so that
// durations can be compared to the nanosecond. A test builds Settings (device count, latency,
// faults, stall, drift) with the small helpers, hands them to the Sim fixture, makes calls and
// then checks the returned status, the State snapshot, the recorded trace lines or how far the
// clock moved. The timing tests go through TimeOf, TimeAt or TightLoop, which make the enumerating
// first call before they start measuring. With uses a latency of no time unless told otherwise, so
// tests about behaviour are not affected by waiting.
Settings With(int devices, Latency latency = Latency::NoTime()) {
    Settings settings;
    settings.devices = devices;
    settings.latency = latency;
    return settings;
}

// A simulator on a fake clock whose trace lines are kept.
class Sim {
public:
    // The default start is an odd number of nanoseconds, so a frame grid counted from the clock's
    // zero would give other times than one counted from the simulator's start. The trace callback
    // captures this, so a Sim has to stay at the address where it was built. Without trace the
    // simulator gets an empty sink.
    explicit Sim(Settings settings, bool trace = false,
                 nanoseconds start = nanoseconds(1'000'000'007))
        : clock(start), sim(std::move(settings), clock,
                            trace ? korvan_sim::TraceSink(
                                        [this](std::string_view line) { lines.emplace_back(line); })
                                  : korvan_sim::TraceSink()) {}

    // The order of these members matters: clock and lines come before sim, so they exist when its
    // constructor receives the clock and the callback that appends to lines, and they are
    // destroyed after it. Tests also set clock.now directly, and the simulator sees the new time.
    FakeClock clock;
    std::vector<std::string> lines;
    Simulator sim;
};

// ---- Devices: enumeration and resolve ----

TEST(Devices, OneByDefaultAndFirstCallEnumerates) {
    Sim s(Settings{});
    // Taking a snapshot is not a library call: it reports the state before enumeration without
    // causing it. The resolve on the next line is what enumerates.
    EXPECT_FALSE(s.sim.State().enumerated);
    EXPECT_EQ(s.sim.ResolveDeviceIndex(ONLY_DEVICE), 0);
    const Snapshot state = s.sim.State();
    EXPECT_TRUE(state.enumerated);
    EXPECT_EQ(state.devices.size(), 1U);
    // The open flags are indexed by device index and go beyond the devices present, so index 1 can
    // be asked about with one device and reads as closed.
    EXPECT_TRUE(state.open[0]);
    EXPECT_FALSE(state.open[1]);
}

TEST(Devices, AnyFirstOperationEnumerates) {
    // The window resets the outputs before anything enumerates.
    Sim s(With(1));
    // No GetDevices comes first. ONLY_DEVICE can be resolved here because the call enumerates
    // before it looks up its device.
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 0), status::kOk);
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 1, 0), status::kOk);
    EXPECT_EQ(s.sim.DacSetBoardRange(ONLY_DEVICE, 0), status::kOk);
    Sim t(With(1));
    // A fresh simulator is needed, because s has already enumerated. The close succeeds since
    // enumeration opens index 0 first and the close is applied afterwards; the other order would
    // return kNoDevice.
    EXPECT_EQ(t.sim.CloseDevice(0), status::kOk);
    EXPECT_TRUE(t.sim.State().enumerated);
}

TEST(Devices, NoDevice) {
    Sim s(With(0));
    // An empty bus is not an error for GetDevices. Callers learn of it from ResolveDeviceIndex,
    // which returns NO_DEVICE, or from the kNoDevice status of the operations.
    EXPECT_EQ(s.sim.GetDevices(), status::kOk);
    EXPECT_EQ(s.sim.ResolveDeviceIndex(ONLY_DEVICE), NO_DEVICE);
    EXPECT_EQ(s.sim.ResolveDeviceIndex(0), NO_DEVICE);
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 0), status::kNoDevice);
    EXPECT_EQ(s.sim.DacDirect(0, 0, 0), status::kNoDevice);
    EXPECT_EQ(s.sim.CloseDevice(0), status::kNoDevice);
}

TEST(Devices, TwoDevicesAreNotASingleOne) {
    Sim s(With(2));
    EXPECT_EQ(s.sim.GetDevices(), status::kOk);
    // ONLY_DEVICE resolves when exactly one index is open. With two open it is ambiguous and gives
    // NO_DEVICE, although both explicit indices work.
    EXPECT_EQ(s.sim.ResolveDeviceIndex(ONLY_DEVICE), NO_DEVICE);
    EXPECT_EQ(s.sim.ResolveDeviceIndex(0), 0);
    EXPECT_EQ(s.sim.ResolveDeviceIndex(1), 1);
    EXPECT_EQ(s.sim.ResolveDeviceIndex(2), NO_DEVICE);
    // The value 7 must reach neither device. The same value is then written to index 1, and the
    // snapshot shows 0 on device 0 and 7 on device 1, so the refused call left nothing behind.
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 7), status::kNoDevice);
    // Each index is its own device.
    EXPECT_EQ(s.sim.DacDirect(1, 0, 7), status::kOk);
    const Snapshot state = s.sim.State();
    EXPECT_EQ(state.devices[0].analogOutputs[0], 0);
    EXPECT_EQ(state.devices[1].analogOutputs[0], 7);
    // With one of them closed, ONLY_DEVICE stands for the other.
    EXPECT_EQ(s.sim.CloseDevice(0), status::kOk);
    EXPECT_EQ(s.sim.ResolveDeviceIndex(ONLY_DEVICE), 1);
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 9), status::kOk);
    EXPECT_EQ(s.sim.State().devices[1].analogOutputs[0], 9);
    // A refresh opens both again.
    EXPECT_EQ(s.sim.GetDevices(), status::kOk);
    EXPECT_EQ(s.sim.ResolveDeviceIndex(ONLY_DEVICE), NO_DEVICE);
}

TEST(Devices, TheRunsSequenceClosesRefreshesAndResolves) {
    Sim s(With(1));
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 1234), status::kOk);
    // Goes through all 32 possible indices, as a caller that does not know which are open would.
    // Index 0 is the open one and returns kOk; the other 31 return kNoDevice, and the sequence
    // carries on regardless.
    for (std::int32_t i = 0; i <= 31; ++i) {
        EXPECT_EQ(s.sim.CloseDevice(i), i == 0 ? status::kOk : status::kNoDevice) << i;
    }
    // Enumeration by a first call happens once. After index 0 has been closed, later calls do not
    // open it again, neither through ONLY_DEVICE nor by number, until GetDevices is called.
    EXPECT_EQ(s.sim.ResolveDeviceIndex(ONLY_DEVICE), NO_DEVICE);
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 0), status::kNoDevice);
    EXPECT_EQ(s.sim.DacDirect(0, 0, 0), status::kNoDevice);
    EXPECT_EQ(s.sim.GetDevices(), status::kOk);
    EXPECT_EQ(s.sim.ResolveDeviceIndex(ONLY_DEVICE), 0);
    // The device kept its state while its index was closed.
    EXPECT_EQ(s.sim.State().devices[0].analogOutputs[0], 1234);
}

TEST(Devices, CloseTakesOnlyOpenIndices) {
    Sim s(With(1));
    // The first close enumerates, so these refusals come from the index itself and not from an
    // empty device list. 32 is one past the highest index, and the lowest 32-bit value would
    // overflow if the code negated it.
    EXPECT_EQ(s.sim.CloseDevice(-1), status::kNoDevice);
    EXPECT_EQ(s.sim.CloseDevice(32), status::kNoDevice);
    EXPECT_EQ(s.sim.CloseDevice(std::numeric_limits<std::int32_t>::min()), status::kNoDevice);
    // Closing through ONLY_DEVICE resolves to index 0 and closes that, so the explicit close on
    // the next line finds it closed already. The last close fails because no index is left for
    // ONLY_DEVICE to stand for.
    EXPECT_EQ(s.sim.CloseDevice(ONLY_DEVICE), status::kOk);
    EXPECT_EQ(s.sim.CloseDevice(0), status::kNoDevice);
    EXPECT_EQ(s.sim.CloseDevice(ONLY_DEVICE), status::kNoDevice);
}

TEST(Devices, ThirtyTwoDevices) {
    Sim s(With(32));
    EXPECT_EQ(s.sim.GetDevices(), status::kOk);
    EXPECT_EQ(s.sim.ResolveDeviceIndex(31), 31);
    EXPECT_EQ(s.sim.DacDirect(31, 1, 5), status::kOk);
    // Closes 0 to 30 and leaves the highest index open, so ONLY_DEVICE has to search all 32
    // positions to find it.
    for (std::int32_t i = 0; i < 31; ++i) {
        EXPECT_EQ(s.sim.CloseDevice(i), status::kOk);
    }
    EXPECT_EQ(s.sim.ResolveDeviceIndex(ONLY_DEVICE), 31);
}

// ---- Areas: never written or read outside ----

TEST(Areas, DigitalReadWritesEightBytes) {
    Sim s(With(1));
    const std::array<std::uint8_t, 8> pattern = {1, 2, 3, 4, 5, 6, 7, 8};
    // The written area is exactly 8 bytes on the heap (a sanitizer build
    // catches any read beyond it).
    const auto source = std::make_unique<std::uint8_t[]>(8);
    std::copy(pattern.begin(), pattern.end(), source.get());
    ASSERT_EQ(s.sim.DioWriteAll(ONLY_DEVICE, source.get()), status::kOk);
    // The pattern comes back through a second buffer of exactly 8 bytes whose guards reveal a
    // write outside it. Its eight different values also reveal swapped or repeated bytes.
    GuardedArea<8> area;
    ASSERT_EQ(s.sim.DioReadAll(ONLY_DEVICE, area.Data()), status::kOk);
    EXPECT_TRUE(area.GuardsIntact());
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(area.Byte(i), pattern[i]);
    }
}

TEST(Areas, ScansWriteSixteenValues) {
    Sim s(With(1));
    // Sized in bytes for 16 doubles, so a seventeenth value would land in a guard. The voltage
    // limits in the loop are loose on purpose; the analog input test holds the values to tighter
    // ones.
    GuardedArea<16 * sizeof(double)> area;
    ASSERT_EQ(s.sim.AdcGetScanV(ONLY_DEVICE, area.Volts()), status::kOk);
    EXPECT_TRUE(area.GuardsIntact());
    for (std::size_t c = 0; c < 16; ++c) {
        EXPECT_GE(area.Volt(c), 0.9);
        EXPECT_LE(area.Volt(c), 9.1);
    }
    ASSERT_EQ(s.sim.AdcCsaInitFastScanV(ONLY_DEVICE), status::kOk);
    GuardedArea<16 * sizeof(double)> fast;
    ASSERT_EQ(s.sim.AdcCsaGetFastScanV(ONLY_DEVICE, fast.Volts()), status::kOk);
    EXPECT_TRUE(fast.GuardsIntact());
    // The fast scan is the device's second scan, and the values depend on how many scans came
    // before. Channel 0 therefore has to differ, which shows that a new scan was taken instead of
    // the earlier one being returned.
    EXPECT_NE(fast.Volt(0), area.Volt(0));
}

TEST(Areas, CounterWritesOneValue) {
    Sim s(With(1));
    GuardedArea<sizeof(double)> area;
    const double hz = 1000.0;
    // The frequency is both input and output, so it is placed in the guarded bytes before the
    // call. 1000 Hz can be reached exactly, so the value written back is again 1000.0 and the
    // guards show that one double was written.
    std::memcpy(area.Data(), &hz, sizeof hz);
    ASSERT_EQ(s.sim.CtrStartOutputFreq(ONLY_DEVICE, 0, area.Volts()), status::kOk);
    EXPECT_TRUE(area.GuardsIntact());
    EXPECT_EQ(area.Volt(0), 1000.0);
}

// Area is the real size of the buffer and sizeIn the size the caller claims, which may be larger.
// The call must write at most 32 bytes and report the number in size: a claim of 33 on a 32-byte
// area gives 32 with the guards intact. A failed ASSERT here leaves this helper, not the test that
// called it.
template <std::size_t Area>
void ExpectVendorRead(Simulator &sim, std::uint8_t request, std::uint32_t sizeIn,
                      std::uint32_t sizeOut) {
    GuardedArea<Area> area;
    std::uint32_t size = sizeIn;
    ASSERT_EQ(sim.GenericVendorRead(ONLY_DEVICE, request, 0, 0, &size, area.Data()), status::kOk);
    EXPECT_EQ(size, sizeOut) << "size in " << sizeIn;
    EXPECT_TRUE(area.GuardsIntact()) << "size in " << sizeIn;
}

TEST(Areas, VendorReadsStayWithinTheSizeAndThirtyTwoBytes) {
    Sim s(With(1));
    // Both readable requests have to obey the same limit, so each goes through sizes below, at and
    // above 32. The largest 32-bit size would also expose a sum that wraps round.
    for (const std::uint8_t request : {korvan_sim::kRequestRawScan, korvan_sim::kRequestStatus}) {
        ExpectVendorRead<1>(s.sim, request, 0, 0);
        ExpectVendorRead<1>(s.sim, request, 1, 1);
        ExpectVendorRead<5>(s.sim, request, 5, 5);
        ExpectVendorRead<31>(s.sim, request, 31, 31);
        ExpectVendorRead<32>(s.sim, request, 32, 32);
        ExpectVendorRead<32>(s.sim, request, 33, 32);
        ExpectVendorRead<32>(s.sim, request, 0xFFFFFFFF, 32);
    }
    // Size 0 writes nothing at all.
    GuardedArea<1> area;
    std::uint32_t size = 0;
    ASSERT_EQ(
        s.sim.GenericVendorRead(ONLY_DEVICE, korvan_sim::kRequestStatus, 0, 0, &size, area.Data()),
        status::kOk);
    // The size 0 case in the loop looks at the guards, which would miss a write to the area's own
    // single byte. This check covers that byte too.
    EXPECT_TRUE(area.Untouched());
}

TEST(Areas, VendorWriteReadsOnlyItsSize) {
    Sim s(With(1));
    // The source is one byte on the heap, so a sanitizer build reports a read of a second byte.
    const auto byte = std::make_unique<std::uint8_t[]>(1);
    byte[0] = 0x5A;
    ASSERT_EQ(s.sim.GenericVendorWrite(ONLY_DEVICE, 0x21, 0, 0, 1, byte.get()), status::kOk);
    EXPECT_EQ(s.sim.State().devices[0].lastWriteByte, 0x5A);
}

// ---- Bad arguments: non-zero, nothing changes, no time ----

struct BadCall {
    const char *what;
    std::uint32_t expected;
    // A std::function, because some of the calls capture local buffers and others capture nothing.
    // It takes the simulator as an argument so that each case can run on a fresh one.
    std::function<std::uint32_t(Simulator &)> call;
};

TEST(BadArguments, FailAndChangeNothing) {
    // These are static so that lambdas with an empty capture list can take their addresses. The
    // ones declared without static further down have to be captured by reference.
    static double nan = std::numeric_limits<double>::quiet_NaN();
    static double inf = std::numeric_limits<double>::infinity();
    static double negative = -1.0;
    static double tooHigh = 7e6;
    // The counter divides 10 MHz by a whole number, as the divisor of 10000 for 1000 Hz shows.
    // 1e-4 Hz would need a divisor of 1e11, which does not fit the four bytes the status report
    // has for it.
    static double tooLow = 1e-4;
    std::array<std::uint8_t, 32> bytes{};
    std::array<double, 16> volts{};
    std::uint32_t size = 32;
    double hz = 1000.0;
    // Each case has one thing wrong, apart from the extreme or special device indices, so the
    // expected status names that cause. The lambdas share bytes, volts, size and hz by reference;
    // a call that wrote to one of them would disturb later cases too, which is why the loop checks
    // them all after each call.
    const std::vector<BadCall> calls = {
        {"closed index", status::kNoDevice, [](Simulator &s) { return s.DacDirect(1, 0, 1); }},
        {"negative index", status::kNoDevice, [](Simulator &s) { return s.DacDirect(-2, 0, 1); }},
        {"NO_DEVICE", status::kNoDevice, [](Simulator &s) { return s.DacDirect(NO_DEVICE, 0, 1); }},
        {"index 32", status::kNoDevice, [](Simulator &s) { return s.DacDirect(32, 0, 1); }},
        {"lowest index", status::kNoDevice,
         [](Simulator &s) { return s.DacDirect(std::numeric_limits<std::int32_t>::min(), 0, 1); }},
        {"channel 2", status::kBadArgument,
         [](Simulator &s) { return s.DacDirect(ONLY_DEVICE, 2, 1); }},
        {"channel 65535", status::kBadArgument,
         [](Simulator &s) { return s.DacDirect(ONLY_DEVICE, 65535, 1); }},
        {"range 4", status::kBadArgument,
         [](Simulator &s) { return s.DacSetBoardRange(ONLY_DEVICE, 4); }},
        {"range on closed index", status::kNoDevice,
         [](Simulator &s) { return s.DacSetBoardRange(5, 1); }},
        {"digital read null", status::kBadArgument,
         [](Simulator &s) { return s.DioReadAll(ONLY_DEVICE, nullptr); }},
        {"digital write null", status::kBadArgument,
         [](Simulator &s) { return s.DioWriteAll(ONLY_DEVICE, nullptr); }},
        {"digital write closed", status::kNoDevice,
         [&](Simulator &s) { return s.DioWriteAll(3, bytes.data()); }},
        {"scan null", status::kBadArgument,
         [](Simulator &s) { return s.AdcGetScanV(ONLY_DEVICE, nullptr); }},
        {"scan closed", status::kNoDevice,
         [&](Simulator &s) { return s.AdcGetScanV(1, volts.data()); }},
        {"fast scan null", status::kBadArgument,
         [](Simulator &s) { return s.AdcCsaGetFastScanV(ONLY_DEVICE, nullptr); }},
        {"fast scan before init", status::kNotInitialised,
         [&](Simulator &s) { return s.AdcCsaGetFastScanV(ONLY_DEVICE, volts.data()); }},
        {"fast scan init closed", status::kNoDevice,
         [](Simulator &s) { return s.AdcCsaInitFastScanV(1); }},
        {"fast scan reset closed", status::kNoDevice,
         [](Simulator &s) { return s.AdcCsaResetFastScanV(1); }},
        {"counter block 1", status::kBadArgument,
         [&](Simulator &s) { return s.CtrStartOutputFreq(ONLY_DEVICE, 1, &hz); }},
        {"counter null", status::kBadArgument,
         [](Simulator &s) { return s.CtrStartOutputFreq(ONLY_DEVICE, 0, nullptr); }},
        {"counter NaN", status::kBadArgument,
         [](Simulator &s) { return s.CtrStartOutputFreq(ONLY_DEVICE, 0, &nan); }},
        {"counter infinite", status::kBadArgument,
         [](Simulator &s) { return s.CtrStartOutputFreq(ONLY_DEVICE, 0, &inf); }},
        {"counter negative", status::kBadArgument,
         [](Simulator &s) { return s.CtrStartOutputFreq(ONLY_DEVICE, 0, &negative); }},
        {"counter too high", status::kBadArgument,
         [](Simulator &s) { return s.CtrStartOutputFreq(ONLY_DEVICE, 0, &tooHigh); }},
        {"counter too low", status::kBadArgument,
         [](Simulator &s) { return s.CtrStartOutputFreq(ONLY_DEVICE, 0, &tooLow); }},
        {"vendor read null size", status::kBadArgument,
         [&](Simulator &s) {
             return s.GenericVendorRead(ONLY_DEVICE, 0xB6, 0, 0, nullptr, bytes.data());
         }},
        {"vendor read null data", status::kBadArgument,
         [&](Simulator &s) {
             return s.GenericVendorRead(ONLY_DEVICE, 0xB6, 0, 0, &size, nullptr);
         }},
        {"vendor read closed", status::kNoDevice,
         [&](Simulator &s) { return s.GenericVendorRead(2, 0xB6, 0, 0, &size, bytes.data()); }},
        {"vendor write null data", status::kBadArgument,
         [](Simulator &s) { return s.GenericVendorWrite(ONLY_DEVICE, 0x21, 0, 0, 1, nullptr); }},
        {"vendor write 33 bytes", status::kBadArgument,
         [&](Simulator &s) {
             // The length of 33 is one more than the array holds. The call has to refuse it before
             // it copies or reads the data, or it would run past the end of bytes.
             return s.GenericVendorWrite(ONLY_DEVICE, 0x21, 0, 0, 33, bytes.data());
         }},
        {"vendor write closed", status::kNoDevice,
         [&](Simulator &s) { return s.GenericVendorWrite(4, 0x21, 0, 0, 1, bytes.data()); }},
    };
    for (const BadCall &bad : calls) {
        // Uses a latency that costs time, since under NoTime a rejected call that wrongly made a
        // transfer would not move the clock.
        Sim s(With(1, Latency::UsbHighSpeed()));
        // Enumerates before the snapshot. Otherwise the bad call would be the first call, and its
        // enumeration would change both the state and the clock and hide what the call itself did.
        ASSERT_EQ(s.sim.GetDevices(), status::kOk);
        const Snapshot before = s.sim.State();
        const nanoseconds start = s.clock.now;
        // Counted besides the time, because a wait whose deadline has already passed leaves the
        // clock where it was and would show in the count alone.
        const int waits = s.clock.waits;
        const std::uint32_t sizeBefore = size;
        const double hzBefore = hz;
        EXPECT_EQ(bad.call(s.sim), bad.expected) << bad.what;
        EXPECT_EQ(s.sim.State(), before) << bad.what;
        EXPECT_EQ(s.clock.now, start) << bad.what << ": a rejected call costs no time";
        EXPECT_EQ(s.clock.waits, waits) << bad.what;
        EXPECT_EQ(size, sizeBefore) << bad.what;
        EXPECT_EQ(hz, hzBefore) << bad.what;
        for (const std::uint8_t b : bytes) {
            EXPECT_EQ(b, 0) << bad.what;
        }
        for (const double v : volts) {
            EXPECT_EQ(v, 0.0) << bad.what;
        }
    }
}

// ---- Fast scan ----

TEST(FastScan, NeedsInitAndEndsWithReset) {
    Sim s(With(1));
    std::array<double, 16> volts{};
    EXPECT_EQ(s.sim.AdcCsaGetFastScanV(ONLY_DEVICE, volts.data()), status::kNotInitialised);
    // Ending a fast scan that was never started succeeds and does not count as an init, so the
    // read on the next line is still refused.
    EXPECT_EQ(s.sim.AdcCsaResetFastScanV(ONLY_DEVICE), status::kOk); // nothing to end
    EXPECT_EQ(s.sim.AdcCsaGetFastScanV(ONLY_DEVICE, volts.data()), status::kNotInitialised);
    EXPECT_EQ(s.sim.AdcCsaInitFastScanV(ONLY_DEVICE), status::kOk);
    EXPECT_TRUE(s.sim.State().devices[0].fastScanning);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.sim.AdcCsaGetFastScanV(ONLY_DEVICE, volts.data()), status::kOk);
    }
    // The two refused reads before the init are not in the count; the three successful ones are.
    EXPECT_EQ(s.sim.State().devices[0].scanCount, 3U);
    // A second init while scanning is accepted and leaves the mode on. Inits are not counted in
    // pairs with resets: after two of them a single reset ends the mode, as the lines below show.
    EXPECT_EQ(s.sim.AdcCsaInitFastScanV(ONLY_DEVICE), status::kOk); // again: still on
    EXPECT_EQ(s.sim.AdcCsaGetFastScanV(ONLY_DEVICE, volts.data()), status::kOk);
    EXPECT_EQ(s.sim.AdcCsaResetFastScanV(ONLY_DEVICE), status::kOk);
    EXPECT_FALSE(s.sim.State().devices[0].fastScanning);
    EXPECT_EQ(s.sim.AdcCsaGetFastScanV(ONLY_DEVICE, volts.data()), status::kNotInitialised);
    // The ordinary scan works either way.
    EXPECT_EQ(s.sim.AdcGetScanV(ONLY_DEVICE, volts.data()), status::kOk);
}

TEST(FastScan, StatePerDevice) {
    Sim s(With(2));
    std::array<double, 16> volts{};
    // Explicit indices are needed, since ONLY_DEVICE resolves to nothing with two devices open.
    // Device 1 must still refuse after device 0 has been initialised.
    EXPECT_EQ(s.sim.AdcCsaInitFastScanV(0), status::kOk);
    EXPECT_EQ(s.sim.AdcCsaGetFastScanV(0, volts.data()), status::kOk);
    EXPECT_EQ(s.sim.AdcCsaGetFastScanV(1, volts.data()), status::kNotInitialised);
}

// ---- Analog inputs ----

TEST(AnalogInputs, PlausibleAndDeterministic) {
    // Two separate simulators receive the same calls and must return exactly equal doubles. That
    // holds as long as the values depend on the device's own history and not on real time or on
    // state shared between simulators.
    Sim a(With(1));
    Sim b(With(1));
    std::array<double, 16> previous{};
    for (int scan = 0; scan < 50; ++scan) {
        std::array<double, 16> x{};
        std::array<double, 16> y{};
        ASSERT_EQ(a.sim.AdcGetScanV(ONLY_DEVICE, x.data()), status::kOk);
        ASSERT_EQ(b.sim.AdcGetScanV(ONLY_DEVICE, y.data()), status::kOk);
        EXPECT_EQ(x, y);
        for (std::size_t c = 0; c < 16; ++c) {
            EXPECT_GE(x[c], 0.99);
            EXPECT_LE(x[c], 9.01);
            // On the first scan previous still holds zeros, and the jump from 0 to at least 0.99 V
            // would fail the limit, so the comparison starts with the second scan.
            if (scan > 0) {
                EXPECT_LT(std::fabs(x[c] - previous[c]), 0.01) << "slowly changing";
            }
        }
        // Two channels are compared so that a simulator returning the same value on every channel
        // does not pass.
        EXPECT_NE(x[0], x[4]);
        previous = x;
    }
}

// ---- Vendor requests ----

TEST(VendorRequests, RawScanIsTheLatestScansCounts) {
    Sim s(With(1));
    std::array<std::uint8_t, 32> raw{};
    std::uint32_t size = 32;
    // The raw request is valid before any scan has been made. It succeeds with a full 32 bytes of
    // zeros instead of returning a status such as kNotInitialised.
    ASSERT_EQ(s.sim.GenericVendorRead(ONLY_DEVICE, 0xB6, 0, 0, &size, raw.data()), status::kOk);
    EXPECT_EQ(raw, (std::array<std::uint8_t, 32>{})) << "zeros before the first scan";
    std::array<double, 16> volts{};
    ASSERT_EQ(s.sim.AdcGetScanV(ONLY_DEVICE, volts.data()), status::kOk);
    ASSERT_EQ(s.sim.AdcGetScanV(ONLY_DEVICE, volts.data()), status::kOk);
    // The size is input and output, so it is set again before the call reuses it.
    size = 32;
    ASSERT_EQ(s.sim.GenericVendorRead(ONLY_DEVICE, 0xB6, 0, 0, &size, raw.data()), status::kOk);
    ASSERT_EQ(size, 32U);
    // RawScan counts scans from 0. Two scans have been made, so the latest one is number 1.
    const auto expected = korvan_sim::RawScan(1);
    for (std::size_t c = 0; c < 16; ++c) {
        // Two bytes per channel, low byte first: 0x34 followed by 0x12 becomes 0x34 | 0x12 << 8 =
        // 0x1234. The counts must convert to the very voltage the last scan returned, which ties
        // the raw and the converted view to one scan.
        const auto counts = static_cast<std::uint16_t>(raw[2 * c] | (raw[2 * c + 1] << 8));
        EXPECT_EQ(counts, expected[c]);
        EXPECT_DOUBLE_EQ(korvan_sim::CountsToVolts(counts), volts[c]);
    }
    // Reading it takes no scan.
    EXPECT_EQ(s.sim.State().devices[0].scanCount, 2U);
}

TEST(VendorRequests, StatusShowsTheDeviceState) {
    Sim s(With(1));
    // The two outputs get different values, and each value has two different bytes, so exchanged
    // channels or a wrong byte order would show in the report. The same idea is behind the
    // descending digital lines.
    ASSERT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 0x1234), status::kOk);
    ASSERT_EQ(s.sim.DacDirect(ONLY_DEVICE, 1, 0xABCD), status::kOk);
    ASSERT_EQ(s.sim.DacSetBoardRange(ONLY_DEVICE, 3), status::kOk);
    const std::array<std::uint8_t, 8> lines = {8, 7, 6, 5, 4, 3, 2, 1};
    ASSERT_EQ(s.sim.DioWriteAll(ONLY_DEVICE, lines.data()), status::kOk);
    std::array<double, 16> volts{};
    ASSERT_EQ(s.sim.AdcCsaInitFastScanV(ONLY_DEVICE), status::kOk);
    ASSERT_EQ(s.sim.AdcCsaGetFastScanV(ONLY_DEVICE, volts.data()), status::kOk);
    double hz = 1000.0;
    ASSERT_EQ(s.sim.CtrStartOutputFreq(ONLY_DEVICE, 0, &hz), status::kOk);
    const std::uint8_t byte = 0x77;
    ASSERT_EQ(s.sim.GenericVendorWrite(ONLY_DEVICE, 0x21, 0, 0, 1, &byte), status::kOk);

    std::array<std::uint8_t, 32> bytes{};
    std::uint32_t size = 32;
    // The two 9s are arbitrary: nothing in the expected bytes reflects them, so the answer depends
    // on the device state alone.
    ASSERT_EQ(s.sim.GenericVendorRead(ONLY_DEVICE, 0xC3, 9, 9, &size, bytes.data()), status::kOk);
    // Numbers wider than a byte are stored low byte first. Bytes 4 to 7 are the two outputs, 8 to
    // 15 the digital lines, 16 to 23 the scan count and 24 to 27 the counter divisor, where 0x10,
    // 0x27 is 0x2710 = 10000. Byte 28 is the last byte written with request 0x21, and the rest are
    // zero.
    const std::array<std::uint8_t, 32> expected = {1,    0,    0x03, 3, 0x34, 0x12, 0xCD, 0xAB, 8,
                                                   7,    6,    5,    4, 3,    2,    1,    1,    0,
                                                   0,    0,    0,    0, 0,    0, // one scan
                                                   0x10, 0x27, 0,    0,          // divisor 10000
                                                   0x77, 0,    0,    0};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(size, 32U);
}

TEST(VendorRequests, ByteRequest) {
    Sim s(With(1));
    const std::array<std::uint8_t, 2> two = {0x11, 0x22};
    EXPECT_EQ(s.sim.GenericVendorWrite(ONLY_DEVICE, 0x21, 0, 0, 1, two.data()), status::kOk);
    EXPECT_EQ(s.sim.State().devices[0].lastWriteByte, 0x11);
    // The arguments 5 and 6 do not prevent the write, and the stored byte comes from the pointer
    // given: one position further on, it is 0x22 and not 0x11.
    EXPECT_EQ(s.sim.GenericVendorWrite(ONLY_DEVICE, 0x21, 5, 6, 1, two.data() + 1), status::kOk);
    EXPECT_EQ(s.sim.State().devices[0].lastWriteByte, 0x22);
}

TEST(VendorRequests, OthersAreRefusedAndChangeNothing) {
    Sim s(With(1));
    ASSERT_EQ(s.sim.GetDevices(), status::kOk);
    const Snapshot before = s.sim.State();
    std::array<std::uint8_t, 32> bytes{};
    // A fill other than zero, so that a refused read which cleared the buffer would be noticed.
    // The copy below keeps the fill for comparison.
    bytes.fill(0xEE);
    const auto fill = bytes;
    std::uint32_t size = 32;
    // Includes the neighbours of the two readable requests, and 0x21, which exists for writing.
    // The write loop below does the reverse with 0xB6 and 0xC3: a request accepted in one
    // direction is refused in the other. The values are int so that a failure message prints a
    // number and not a character.
    for (const int request : {0x00, 0x21, 0x22, 0xB5, 0xB7, 0xC2, 0xC4, 0xFF}) {
        const auto r = static_cast<std::uint8_t>(request);
        EXPECT_EQ(s.sim.GenericVendorRead(ONLY_DEVICE, r, 0, 0, &size, bytes.data()),
                  status::kRequestRefused)
            << request;
        EXPECT_EQ(size, 32U);
        EXPECT_EQ(bytes, fill);
    }
    for (const int request : {0x00, 0x20, 0x22, 0xB6, 0xC3, 0xFF}) {
        EXPECT_EQ(s.sim.GenericVendorWrite(ONLY_DEVICE, static_cast<std::uint8_t>(request), 0, 0, 1,
                                           bytes.data()),
                  status::kRequestRefused)
            << request;
    }
    // 0x21 takes exactly one byte.
    for (const std::uint32_t n : {0U, 2U, 8U, 32U}) {
        EXPECT_EQ(s.sim.GenericVendorWrite(ONLY_DEVICE, 0x21, 0, 0, n, bytes.data()),
                  status::kRequestRefused)
            << n;
    }
    EXPECT_EQ(s.sim.State(), before);
}

// ---- Counter output ----

TEST(Counter, RunsAtTheNearestFrequencyAndStopsAtZero) {
    Sim s(With(1));
    double hz = 1000.0;
    ASSERT_EQ(s.sim.CtrStartOutputFreq(ONLY_DEVICE, 0, &hz), status::kOk);
    // The divisor is 10 MHz over the frequency, rounded to a whole number: 1e7 / 1000 = 10000
    // exactly, so hz comes back unchanged.
    EXPECT_EQ(s.sim.State().devices[0].counterDivisor, 10000U);
    EXPECT_EQ(hz, 1000.0);
    // 1e7 / 3e6 is 3.33, which becomes 3, and the output then runs at 3333333.3 Hz. The caller
    // reads that frequency from hz and must not assume it got the 3 MHz it asked for.
    hz = 3e6;
    ASSERT_EQ(s.sim.CtrStartOutputFreq(ONLY_DEVICE, 0, &hz), status::kOk);
    EXPECT_EQ(s.sim.State().devices[0].counterDivisor, 3U);
    EXPECT_DOUBLE_EQ(hz, 1e7 / 3) << "the frequency reached is written back";
    // Zero is a valid request that stops the output and is stored as divisor 0. It has to be
    // handled apart from other low frequencies, since dividing by it has no result and values such
    // as 1e-4 are refused.
    hz = 0.0;
    ASSERT_EQ(s.sim.CtrStartOutputFreq(ONLY_DEVICE, 0, &hz), status::kOk);
    EXPECT_EQ(s.sim.State().devices[0].counterDivisor, 0U);
    EXPECT_EQ(hz, 0.0);
}

// ---- Faults ----

Settings WithFaults(std::vector<korvan_sim::Fault> faults, int devices = 1) {
    // A fault is an operation and a call number counted from 1; the call with that number fails. A
    // fault without an operation counts the calls of all operations together and unplugs the
    // devices instead.
    Settings settings = With(devices);
    settings.faults = std::move(faults);
    return settings;
}

TEST(Faults, TheNthCallOfAnOperationFails) {
    // The digital read and the resolve between the first two DACDirect calls do not advance its
    // count, so the faults hit the second and fourth DACDirect calls whatever else is called.
    Sim s(WithFaults({{Operation::dacDirect, 2}, {Operation::dacDirect, 4}}));
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 1), status::kOk);
    // The temporary array lives until the end of the full expression, so its pointer stays valid
    // for the duration of the call.
    EXPECT_EQ(s.sim.DioReadAll(ONLY_DEVICE, std::array<std::uint8_t, 8>{}.data()), status::kOk);
    EXPECT_EQ(s.sim.ResolveDeviceIndex(ONLY_DEVICE), 0);
    const Snapshot before = s.sim.State();
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 2), status::kInjectedFault);
    EXPECT_EQ(s.sim.State(), before) << "a failed call changes nothing";
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 3), status::kOk);
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 4), status::kInjectedFault);
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 5), status::kOk);
    EXPECT_EQ(s.sim.State().devices[0].analogOutputs[0], 5);
    // All five are counted, including the two that failed. The output holds 5, the value of the
    // last successful call.
    EXPECT_EQ(s.sim.Calls(Operation::dacDirect), 5U);
}

TEST(Faults, RejectedCallsCount) {
    Sim s(WithFaults({{Operation::dacDirect, 2}}));
    // Channel 9 is refused, yet the call uses up number 1, so the valid call after it is number 2
    // and meets the fault.
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 9, 1), status::kBadArgument);
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 1), status::kInjectedFault);
}

TEST(Faults, EveryOperationCanFail) {
    // Runs through the enumeration by number, with a new simulator each time so that every
    // operation is on its first call when the fault is due.
    for (std::size_t i = 0; i < korvan_sim::kOperationCount; ++i) {
        const auto operation = static_cast<Operation>(i);
        Sim s(WithFaults({{operation, 1}}));
        std::array<std::uint8_t, 32> bytes{};
        std::array<double, 16> volts{};
        std::uint32_t size = 32;
        double hz = 1000.0;
        // Wide enough for both an unsigned 32-bit status and a negative device index. It starts at
        // 0, which is neither of the expected results, so an operation added to the enumeration
        // without a case in the switch fails the comparison.
        std::int64_t result = 0;
        switch (operation) {
        case Operation::getDevices:
            result = s.sim.GetDevices();
            break;
        case Operation::closeDevice:
            result = s.sim.CloseDevice(0);
            break;
        case Operation::resolveDeviceIndex:
            result = s.sim.ResolveDeviceIndex(ONLY_DEVICE);
            break;
        case Operation::dacDirect:
            result = s.sim.DacDirect(ONLY_DEVICE, 0, 0);
            break;
        case Operation::dacSetBoardRange:
            result = s.sim.DacSetBoardRange(ONLY_DEVICE, 0);
            break;
        case Operation::dioReadAll:
            result = s.sim.DioReadAll(ONLY_DEVICE, bytes.data());
            break;
        case Operation::dioWriteAll:
            result = s.sim.DioWriteAll(ONLY_DEVICE, bytes.data());
            break;
        case Operation::adcGetScanV:
            result = s.sim.AdcGetScanV(ONLY_DEVICE, volts.data());
            break;
        case Operation::adcCsaInitFastScanV:
            result = s.sim.AdcCsaInitFastScanV(ONLY_DEVICE);
            break;
        case Operation::adcCsaGetFastScanV:
            // No init has been made, yet the expected result is the injected fault and not
            // kNotInitialised, so the fault has to be applied before that check.
            result = s.sim.AdcCsaGetFastScanV(ONLY_DEVICE, volts.data());
            break;
        case Operation::adcCsaResetFastScanV:
            result = s.sim.AdcCsaResetFastScanV(ONLY_DEVICE);
            break;
        case Operation::ctrStartOutputFreq:
            result = s.sim.CtrStartOutputFreq(ONLY_DEVICE, 0, &hz);
            break;
        case Operation::genericVendorRead:
            result = s.sim.GenericVendorRead(ONLY_DEVICE, 0xC3, 0, 0, &size, bytes.data());
            break;
        case Operation::genericVendorWrite:
            result = s.sim.GenericVendorWrite(ONLY_DEVICE, 0x21, 0, 0, 1, bytes.data());
            break;
        }
        const auto name = korvan_sim::OperationName(operation);
        // ResolveDeviceIndex returns an index and has no room for a status, so its failure appears
        // as NO_DEVICE. The other operations return kInjectedFault.
        EXPECT_EQ(result, operation == Operation::resolveDeviceIndex
                              ? std::int64_t{NO_DEVICE}
                              : std::int64_t{status::kInjectedFault})
            << name;
        EXPECT_EQ(size, 32U) << name;
        EXPECT_EQ(hz, 1000.0) << name;
    }
}

TEST(Faults, UnplugMakesTheDeviceVanishFromTheNthCallOfAnyOperation) {
    // Without an operation the count runs over all calls: DACDirect is 1, the resolve is 2 and the
    // next DACDirect is 3. The device is already gone for that third call, which returns kNoDevice
    // and not kInjectedFault.
    Sim s(WithFaults({{std::nullopt, 3}}));
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 0), status::kOk);       // call 1
    EXPECT_EQ(s.sim.ResolveDeviceIndex(ONLY_DEVICE), 0);              // call 2
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 0), status::kNoDevice); // call 3
    EXPECT_TRUE(s.sim.State().unplugged);
    EXPECT_EQ(s.sim.ResolveDeviceIndex(ONLY_DEVICE), NO_DEVICE);
    // The refresh itself succeeds but finds nothing. Unlike a closed index, an unplugged device is
    // not brought back by GetDevices.
    EXPECT_EQ(s.sim.GetDevices(), status::kOk);
    EXPECT_EQ(s.sim.ResolveDeviceIndex(ONLY_DEVICE), NO_DEVICE) << "it stays gone";
    EXPECT_EQ(s.sim.ResolveDeviceIndex(0), NO_DEVICE);
    EXPECT_EQ(s.sim.CloseDevice(0), status::kNoDevice);
}

TEST(Faults, UnplugAtTheFirstCallLeavesNoDevice) {
    // Two devices are configured to show that unplugging removes all of them, not just the first.
    // The fault applies before the enumeration of this very call, so neither index is ever opened.
    Sim s(WithFaults({{std::nullopt, 1}}, 2));
    EXPECT_EQ(s.sim.GetDevices(), status::kOk);
    EXPECT_EQ(s.sim.ResolveDeviceIndex(0), NO_DEVICE);
    EXPECT_EQ(s.sim.ResolveDeviceIndex(1), NO_DEVICE);
}

// ---- Trace ----

TEST(Trace, OneLinePerCallInTheDocumentedForm) {
    // The fault puts a non-zero result on the second DACDirect line, 16, to show that injected
    // failures are traced like other results.
    Settings settings = WithFaults({{Operation::dacDirect, 2}});
    Sim s(std::move(settings), true);
    std::array<std::uint8_t, 8> out{};
    const std::array<std::uint8_t, 8> lines = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::array<double, 16> volts{};
    double hz = 1000.0;
    double half = 0.5;
    std::uint32_t size = 32;
    const std::uint8_t byte = 0x5A;
    // Larger than the 32 bytes a vendor write accepts. The line for it shows [...] in place of the
    // data, while the accepted and refused writes of up to 32 bytes list their bytes.
    std::array<std::uint8_t, 40> big{};
    std::array<std::uint8_t, 32> buffer{};

    s.sim.GetDevices();
    s.sim.CloseDevice(5);
    s.sim.ResolveDeviceIndex(ONLY_DEVICE);
    s.sim.DacDirect(ONLY_DEVICE, 0, 0);
    s.sim.DacDirect(ONLY_DEVICE, 1, 65535);
    s.sim.DacSetBoardRange(ONLY_DEVICE, 0);
    s.sim.DioReadAll(ONLY_DEVICE, out.data());
    s.sim.DioWriteAll(ONLY_DEVICE, lines.data());
    s.sim.DioWriteAll(0, nullptr);
    s.sim.AdcGetScanV(ONLY_DEVICE, volts.data());
    // Made before the init on purpose, so the trace has the same call once with result 4 and once,
    // after the init, with 0.
    s.sim.AdcCsaGetFastScanV(ONLY_DEVICE, volts.data());
    s.sim.AdcCsaInitFastScanV(ONLY_DEVICE);
    s.sim.AdcCsaGetFastScanV(ONLY_DEVICE, volts.data());
    s.sim.AdcCsaResetFastScanV(ONLY_DEVICE);
    s.sim.CtrStartOutputFreq(ONLY_DEVICE, 0, &hz);
    s.sim.CtrStartOutputFreq(ONLY_DEVICE, 0, &half);
    s.sim.CtrStartOutputFreq(ONLY_DEVICE, 0, nullptr);
    s.sim.GenericVendorRead(ONLY_DEVICE, 0xB6, 0, 0, &size, buffer.data());
    // The null size makes the call fail with 2, and both null pointers must be printed without
    // being read. The line also shows the number bases: the request in two hexadecimal digits, the
    // other numbers in decimal.
    s.sim.GenericVendorRead(ONLY_DEVICE, 0xC3, 1, 258, nullptr, nullptr);
    s.sim.GenericVendorWrite(ONLY_DEVICE, 0x21, 0, 0, 1, &byte);
    // A length of 0 prints an empty list and is refused with 8. The call after it prints three
    // bytes, as many as its length says, although the array behind the pointer has eight.
    s.sim.GenericVendorWrite(ONLY_DEVICE, 0x21, 0, 0, 0, &byte);
    s.sim.GenericVendorWrite(ONLY_DEVICE, 0x0A, 0, 0, 3, lines.data());
    s.sim.GenericVendorWrite(ONLY_DEVICE, 0x21, 0, 0, 40, big.data());
    s.sim.ResolveDeviceIndex(7);

    const std::vector<std::string> expected = {
        "GetDevices() -> 0",
        "KORVAN_CloseDevice(5) -> 1",
        "ResolveDeviceIndex(-3) -> 0",
        "DACDirect(-3, 0, 0) -> 0",
        "DACDirect(-3, 1, 65535) -> 16",
        "DACSetBoardRange(-3, 0) -> 0",
        "DIO_ReadAll(-3, out) -> 0",
        "DIO_WriteAll(-3, [01 23 45 67 89 AB CD EF]) -> 0",
        "DIO_WriteAll(0, null) -> 2",
        "ADC_GetScanV(-3, out) -> 0",
        "ADC_CSA_GetFastScanV(-3, out) -> 4",
        "ADC_CSA_InitFastScanV(-3) -> 0",
        "ADC_CSA_GetFastScanV(-3, out) -> 0",
        "ADC_CSA_ResetFastScanV(-3) -> 0",
        "CTR_StartOutputFreq(-3, 0, &1000) -> 0",
        "CTR_StartOutputFreq(-3, 0, &0.5) -> 0",
        "CTR_StartOutputFreq(-3, 0, null) -> 2",
        "GenericVendorRead(-3, 0xB6, 0, 0, &32, out) -> 0",
        "GenericVendorRead(-3, 0xC3, 1, 258, null, null) -> 2",
        "GenericVendorWrite(-3, 0x21, 0, 0, 1, [5A]) -> 0",
        "GenericVendorWrite(-3, 0x21, 0, 0, 0, []) -> 8",
        "GenericVendorWrite(-3, 0x0A, 0, 0, 3, [01 23 45]) -> 8",
        "GenericVendorWrite(-3, 0x21, 0, 0, 40, [...]) -> 2",
        "ResolveDeviceIndex(7) -> -1",
    };
    // Comparing the whole vectors also checks that each call gave exactly one line. The lines have
    // no newline at this level; the text on standard error does.
    EXPECT_EQ(s.lines, expected);
}

TEST(Trace, NothingWithoutASink) {
    Sim s(With(1), false);
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 0), status::kOk);
    EXPECT_TRUE(s.lines.empty());
}

// ---- Timing model ----

using SimCall = std::function<void(Simulator &)>;

// The time `call` takes when it starts `offset` after a frame boundary, on a
// device that is already enumerated (and prepared by `setUp`).
nanoseconds TimeOf(Latency latency, const SimCall &call, nanoseconds offset = nanoseconds(0),
                   int devices = 1, const SimCall &setUp = {}) {
    // Frames are counted from this moment, not from the clock's zero, so the alignment further
    // down has to use the same origin.
    const nanoseconds epoch(1'000'000'007); // Sim's start: the first frame boundary
    Sim s(With(devices, latency), false, epoch);
    // The first call also pays for enumeration, so it is made here, outside the measured span.
    s.sim.GetDevices();
    if (setUp) {
        setUp(s.sim);
    }
    if (latency.kind == Latency::Kind::busFrames) {
        // Rounds the elapsed time up to whole frames, because the calls so far may have ended
        // between two boundaries. With a period of 125 us, an elapsed 125 us gives (125000 +
        // 124999) / 125000 = 1 and stays, while 130 us gives 2 and moves on to 250 us. Other
        // latencies have no boundaries to align to.
        const auto frames =
            (s.clock.now - epoch + latency.period - nanoseconds(1)) / latency.period;
        s.clock.now = epoch + frames * latency.period;
    }
    s.clock.now += offset;
    const nanoseconds start = s.clock.now;
    call(s.sim);
    return s.clock.now - start;
}

TEST(Timing, ATransferEndsAtTheFirstFrameBoundaryAfterProcessing) {
    const auto dac = [](Simulator &sim) { sim.DacDirect(ONLY_DEVICE, 0, 0); };
    const Latency high = Latency::UsbHighSpeed();
    EXPECT_EQ(TimeOf(high, dac), microseconds(125));
    // The expected times follow from 20 us of processing. Started at 5 us, the transfer is ready
    // at 25 us and ends at the 125 us boundary, after 120 us. Started at 105 us it is ready
    // exactly at 125 us and ends there, after 20 us. Started at 110 us it is ready at 130 us,
    // misses that boundary and ends at 250 us, after 140 us.
    EXPECT_EQ(TimeOf(high, dac, microseconds(5)), microseconds(120));
    EXPECT_EQ(TimeOf(high, dac, microseconds(105)), microseconds(20)) << "ready on a boundary";
    EXPECT_EQ(TimeOf(high, dac, microseconds(110)), microseconds(140)) << "misses a frame";
    // The same processing on 1 ms frames: a start at 990 us is ready at 1010 us, just past the
    // first boundary, and so ends at 2 ms, 1010 us after it began.
    EXPECT_EQ(TimeOf(Latency::UsbFullSpeed(), dac), milliseconds(1));
    EXPECT_EQ(TimeOf(Latency::UsbFullSpeed(), dac, microseconds(990)),
              milliseconds(1) + microseconds(10));
}

TEST(Timing, FixedAndNone) {
    const auto dac = [](Simulator &sim) { sim.DacDirect(ONLY_DEVICE, 0, 0); };
    const auto scan = [](Simulator &sim) {
        std::array<double, 16> volts{};
        sim.AdcGetScanV(ONLY_DEVICE, volts.data());
    };
    // The offset of 3 us makes no difference, since a fixed latency has no frames. The scan takes
    // 500 us because it consists of two transfers, each charged 250 us.
    EXPECT_EQ(TimeOf(Latency::Fixed(microseconds(250)), dac, microseconds(3)), microseconds(250));
    EXPECT_EQ(TimeOf(Latency::Fixed(microseconds(250)), scan, microseconds(3)), microseconds(500));
    EXPECT_EQ(TimeOf(Latency::Fixed(milliseconds(2)), dac), milliseconds(2));
    EXPECT_EQ(TimeOf(Latency::NoTime(), scan), nanoseconds(0));
    Sim s(With(1, Latency::NoTime()));
    s.sim.GetDevices();
    s.sim.DacDirect(ONLY_DEVICE, 0, 0);
    // The clock standing still would not prove this, as a wait until the present moment also takes
    // no time. The count shows that the wait is skipped.
    EXPECT_EQ(s.clock.waits, 0) << "no waiting at all";
}

// The cost table of README.md: the time of each operation started right
// after a frame boundary, under usb-high-speed, usb-full-speed and 250us.
struct CostRow {
    const char *operation;
    // Runs after enumeration and before the measured span, for calls that need earlier state; fast
    // scan reads need an init. An empty function means there is nothing to prepare, and TimeOf
    // then skips it.
    SimCall setUp;
    SimCall call;
    microseconds highSpeed;
    microseconds fullSpeed;
    microseconds fixed250;
};

TEST(Timing, TheCostTableOfTheReadme) {
    // Static, so that the lambdas in the table can use them without capturing anything.
    static std::array<std::uint8_t, 32> bytes{};
    static std::array<double, 16> volts{};
    static std::uint32_t size = 32;
    static double hz = 1000.0;
    const SimCall nothing;
    // The fixed column gives the number of transfers: 250 us is one and 500 us is two. The
    // two-transfer scan takes three microframes at high speed, so one of its transfers needs more
    // than a single microframe; in 1 ms frames it fits and the scan takes two. Closing and
    // resolving cost nothing because they make no transfer.
    const std::vector<CostRow> rows = {
        {"GetDevices", nothing, [](Simulator &s) { s.GetDevices(); }, microseconds(125),
         microseconds(1000), microseconds(250)},
        {"KORVAN_CloseDevice", nothing, [](Simulator &s) { s.CloseDevice(0); }, microseconds(0),
         microseconds(0), microseconds(0)},
        {"ResolveDeviceIndex", nothing, [](Simulator &s) { s.ResolveDeviceIndex(ONLY_DEVICE); },
         microseconds(0), microseconds(0), microseconds(0)},
        {"DACDirect", nothing, [](Simulator &s) { s.DacDirect(ONLY_DEVICE, 0, 0); },
         microseconds(125), microseconds(1000), microseconds(250)},
        {"DACSetBoardRange", nothing, [](Simulator &s) { s.DacSetBoardRange(ONLY_DEVICE, 0); },
         microseconds(125), microseconds(1000), microseconds(250)},
        {"DIO_ReadAll", nothing, [](Simulator &s) { s.DioReadAll(ONLY_DEVICE, bytes.data()); },
         microseconds(125), microseconds(1000), microseconds(250)},
        {"DIO_WriteAll", nothing, [](Simulator &s) { s.DioWriteAll(ONLY_DEVICE, bytes.data()); },
         microseconds(125), microseconds(1000), microseconds(250)},
        {"ADC_GetScanV", nothing, [](Simulator &s) { s.AdcGetScanV(ONLY_DEVICE, volts.data()); },
         microseconds(375), microseconds(2000), microseconds(500)},
        {"ADC_CSA_InitFastScanV", nothing, [](Simulator &s) { s.AdcCsaInitFastScanV(ONLY_DEVICE); },
         microseconds(250), microseconds(2000), microseconds(500)},
        {"ADC_CSA_GetFastScanV", [](Simulator &s) { s.AdcCsaInitFastScanV(ONLY_DEVICE); },
         [](Simulator &s) { s.AdcCsaGetFastScanV(ONLY_DEVICE, volts.data()); }, microseconds(125),
         microseconds(1000), microseconds(250)},
        {"ADC_CSA_ResetFastScanV", nothing,
         [](Simulator &s) { s.AdcCsaResetFastScanV(ONLY_DEVICE); }, microseconds(125),
         microseconds(1000), microseconds(250)},
        {"CTR_StartOutputFreq", nothing,
         [](Simulator &s) { s.CtrStartOutputFreq(ONLY_DEVICE, 0, &hz); }, microseconds(125),
         microseconds(1000), microseconds(250)},
        {"GenericVendorRead 0xB6", nothing,
         [](Simulator &s) {
             // The size is input and output and is shared by the runs under all four latencies, so
             // each call starts again from 32.
             size = 32;
             s.GenericVendorRead(ONLY_DEVICE, 0xB6, 0, 0, &size, bytes.data());
         },
         microseconds(125), microseconds(1000), microseconds(250)},
        {"GenericVendorRead 0xC3", nothing,
         [](Simulator &s) {
             size = 32;
             s.GenericVendorRead(ONLY_DEVICE, 0xC3, 0, 0, &size, bytes.data());
         },
         microseconds(125), microseconds(1000), microseconds(250)},
        {"GenericVendorRead refused", nothing,
         [](Simulator &s) {
             // A request the device does not know still costs one transfer, because the refusal
             // comes from the device. Calls rejected for bad arguments are settled before any
             // transfer and take no time.
             size = 32;
             s.GenericVendorRead(ONLY_DEVICE, 0x99, 0, 0, &size, bytes.data());
         },
         microseconds(125), microseconds(1000), microseconds(250)},
        {"GenericVendorWrite 0x21", nothing,
         [](Simulator &s) { s.GenericVendorWrite(ONLY_DEVICE, 0x21, 0, 0, 1, bytes.data()); },
         microseconds(125), microseconds(1000), microseconds(250)},
    };
    for (const CostRow &row : rows) {
        // Each latency gets its own simulator inside TimeOf, so the four measurements of a row do
        // not influence one another.
        const auto time = [&row](Latency latency) {
            return TimeOf(latency, row.call, nanoseconds(0), 1, row.setUp);
        };
        EXPECT_EQ(time(Latency::UsbHighSpeed()), row.highSpeed) << row.operation;
        EXPECT_EQ(time(Latency::UsbFullSpeed()), row.fullSpeed) << row.operation;
        EXPECT_EQ(time(Latency::Fixed(microseconds(250))), row.fixed250) << row.operation;
        EXPECT_EQ(time(Latency::NoTime()), nanoseconds(0)) << row.operation;
    }
}

TEST(Timing, GetDevicesCostsOneTransferPerDevice) {
    const auto refresh = [](Simulator &sim) { sim.GetDevices(); };
    // With no device there is nothing to transfer. With two, each transfer ends on a microframe of
    // its own, 2 * 125 = 250 us, and three fixed ones of 100 us add up to 300 us.
    EXPECT_EQ(TimeOf(Latency::UsbHighSpeed(), refresh, nanoseconds(0), 0), nanoseconds(0));
    EXPECT_EQ(TimeOf(Latency::UsbHighSpeed(), refresh, nanoseconds(0), 2), microseconds(250));
    EXPECT_EQ(TimeOf(Latency::Fixed(microseconds(100)), refresh, nanoseconds(0), 3),
              microseconds(300));
}

TEST(Timing, TheFirstCallAlsoPaysForEnumeration) {
    Sim s(With(1, Latency::UsbHighSpeed()), false, nanoseconds(0));
    s.sim.DacDirect(ONLY_DEVICE, 0, 0);
    // One microframe for the enumeration and one for the DACDirect itself. This is why the other
    // timing tests call GetDevices before they measure.
    EXPECT_EQ(s.clock.now, microseconds(250));
}

TEST(Timing, RejectedAndFaultedCallsCostNothing) {
    Settings settings = WithFaults({{Operation::dacDirect, 2}});
    settings.latency = Latency::UsbHighSpeed();
    Sim s(std::move(settings));
    s.sim.GetDevices();
    const nanoseconds start = s.clock.now;
    // This rejected call is DACDirect number 1, which makes the next one number 2, the one the
    // fault is set for.
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 7, 0), status::kBadArgument);
    EXPECT_EQ(s.sim.DacDirect(ONLY_DEVICE, 0, 0), status::kInjectedFault);
    EXPECT_EQ(s.sim.DacDirect(5, 0, 0), status::kNoDevice);
    // Two successful steps without cost: the close works on the host's list of open indices, and
    // the resolve then looks at that list. The device takes part in neither.
    EXPECT_EQ(s.sim.CloseDevice(0), status::kOk);
    EXPECT_EQ(s.sim.ResolveDeviceIndex(ONLY_DEVICE), NO_DEVICE);
    EXPECT_EQ(s.clock.now, start);
}

TEST(Timing, ALoopOfCallsTakesWholeFrames) {
    // 1000 calls with 3 us of the caller's own time before each: every call
    // ends on the next microframe, so the loop takes exactly 1000 of them.
    Sim s(With(1, Latency::UsbHighSpeed()), false, nanoseconds(0));
    s.sim.GetDevices();
    const nanoseconds start = s.clock.now;
    for (int i = 0; i < 1000; ++i) {
        // Moves the clock by hand to stand for the caller's work. 3 us plus 20 us of processing
        // fits into 125 us, so no microframe is missed; with more than 105 us of own time each
        // call would take one more.
        s.clock.now += microseconds(3);
        s.sim.DacDirect(ONLY_DEVICE, 0, 0);
    }
    EXPECT_EQ(s.clock.now - start, milliseconds(125));
}

// ---- Stall and drift ----

constexpr nanoseconds kEpoch(1'000'000'007); // Sim's start: the library's first call

// The device stalls once every period for the given length. The windows are counted from the first
// call, and window 0 opens with it.
Settings WithStall(Latency latency, nanoseconds every, nanoseconds length) {
    Settings settings = With(1, latency);
    settings.stall = {every, length};
    return settings;
}

// The time `call` takes when it starts `at` after the library's first call
// (GetDevices, made then).
nanoseconds TimeAt(Settings settings, nanoseconds at, const SimCall &call) {
    // Unlike TimeOf, this places the start at an absolute time after the first call and does not
    // align it to a frame, as stall and drift depend on that time.
    Sim s(std::move(settings), false, kEpoch);
    s.sim.GetDevices();
    // GetDevices may itself be held up by window 0. If it ended after the wanted start, the
    // assignment below would turn the clock back and the measured time would mean nothing.
    EXPECT_LE(s.clock.now, kEpoch + at) << "the first call ended after the one to time starts";
    s.clock.now = kEpoch + at;
    call(s.sim);
    return s.clock.now - (kEpoch + at);
}

void Dac(Simulator &sim) {
    sim.DacDirect(ONLY_DEVICE, 0, 0);
}

TEST(Stall, ATransferThatWouldCompleteInAWindowCompletesAtItsEnd) {
    // Windows [k*16ms, k*16ms + 2ms); a 250 us transfer started so that it
    // would complete at `completes`.
    struct Case {
        // The cases are given by the time of completion, since that is what decides whether a
        // window applies. The start is derived from it in the loop.
        const char *what;
        nanoseconds completes;
        nanoseconds completesInstead;
    };
    const std::vector<Case> cases = {
        {"just before a window", milliseconds(16) - nanoseconds(1),
         milliseconds(16) - nanoseconds(1)},
        {"at a window's start", milliseconds(16), milliseconds(18)},
        {"inside a window", milliseconds(17), milliseconds(18)},
        {"just before a window's end", milliseconds(18) - nanoseconds(1), milliseconds(18)},
        {"at a window's end", milliseconds(18), milliseconds(18)},
        {"between windows", milliseconds(30), milliseconds(30)},
        {"in a later window", milliseconds(16 * 1000 + 1), milliseconds(16 * 1000 + 2)},
    };
    const Settings settings =
        WithStall(Latency::Fixed(microseconds(250)), milliseconds(16), milliseconds(2));
    for (const Case &c : cases) {
        // For the case inside a window the transfer starts at 16.75 ms, would complete at 17 ms
        // and is held until 18 ms, so it takes 1.25 ms. A completion at 18 ms exactly is not
        // delayed, because the window's end does not belong to it.
        const nanoseconds start = c.completes - microseconds(250);
        EXPECT_EQ(TimeAt(settings, start, Dac), c.completesInstead - start) << c.what;
    }
}

TEST(Stall, EachTransferOfACallWaitsOutItsOwnWindow) {
    // A scan's two transfers of 1 ms, started 1.5 ms before a window: the
    // first completes before it, the second would complete inside it, so it
    // completes at its end.
    const auto scan = [](Simulator &sim) {
        std::array<double, 16> volts{};
        sim.AdcGetScanV(ONLY_DEVICE, volts.data());
    };
    const Settings settings =
        WithStall(Latency::Fixed(milliseconds(1)), milliseconds(16), milliseconds(2));
    // From 14.5 ms the first transfer completes at 15.5 ms and the second would at 16.5 ms, so it
    // is held until 18 ms: 3.5 ms in all. From 13 ms both are done by 15 ms.
    EXPECT_EQ(TimeAt(settings, microseconds(14'500), scan), microseconds(3'500));
    EXPECT_EQ(TimeAt(settings, microseconds(13'000), scan), milliseconds(2)) << "no window";
}

// The durations of a tight loop of DACDirect calls, `ownTime` of the
// caller's own before each, from 1 ms after the first call to `until`.
struct Loop {
    std::vector<nanoseconds> durations;
    std::vector<nanoseconds> ends; // since the first call
};

Loop TightLoop(Settings settings, nanoseconds ownTime, nanoseconds until) {
    Sim s(std::move(settings), false, kEpoch);
    s.sim.GetDevices();
    // GetDevices may have ended later than 1 ms, for example at 2 ms behind window 0. Taking the
    // later time keeps the clock from going backwards.
    s.clock.now = std::max(s.clock.now, kEpoch + milliseconds(1));
    Loop loop;
    // The last call may end after until, as the time is tested before each call. Under a latency
    // of no time the loop moves on through ownTime alone, so that must be greater than zero.
    while (s.clock.now < kEpoch + until) {
        s.clock.now += ownTime;
        const nanoseconds start = s.clock.now;
        Dac(s.sim);
        loop.durations.push_back(s.clock.now - start);
        loop.ends.push_back(s.clock.now - kEpoch);
    }
    return loop;
}

TEST(Stall, ATightLoopHasOneSlowCallPerPeriod) {
    struct Case {
        const char *what;
        Latency latency;
        // At high speed a call starts 3 us after a microframe and ends at the next, after 122 us.
        // The call due at 16 ms is held to 18 ms and takes 2122 us. Under no latency the calls are
        // 3 us apart from 2 ms on, so 4667 steps lead to 16.001 ms, and that call waits 1999 us.
        nanoseconds usual;   // a call outside the windows
        nanoseconds slowest; // the call that meets a window
    };
    // 3 us of the caller's own time before each call. High speed: the call
    // whose microframe is a window's start ends 2 ms later. None: the first
    // call that starts in a window, 1 us after its start, waits for the rest
    // of it.
    const std::vector<Case> cases = {
        {"usb-high-speed", Latency::UsbHighSpeed(), microseconds(122),
         milliseconds(2) + microseconds(122)},
        {"none", Latency::NoTime(), nanoseconds(0), milliseconds(2) - microseconds(1)},
    };
    for (const Case &c : cases) {
        const Loop loop = TightLoop(WithStall(c.latency, milliseconds(16), milliseconds(2)),
                                    microseconds(3), milliseconds(150));
        std::vector<nanoseconds> slowEnds;
        for (std::size_t i = 0; i < loop.durations.size(); ++i) {
            // A call that is neither usual nor slowest fails here, so each delay has to be a
            // complete one and cannot be spread over several calls.
            if (loop.durations[i] != c.usual) {
                EXPECT_EQ(loop.durations[i], c.slowest) << c.what << ", call " << i;
                slowEnds.push_back(loop.ends[i]);
            }
        }
        std::vector<nanoseconds> windowEnds;
        // Starts at 1 because window 0 was used up by GetDevices before the loop. Window 9 ends at
        // 146 ms, and the next would open at 160 ms, after the loop has stopped at 150 ms.
        for (int k = 1; k < 10; ++k) {
            windowEnds.push_back(milliseconds(16 * k + 2));
        }
        EXPECT_EQ(slowEnds, windowEnds) << c.what;
    }
}

TEST(Stall, HostSideAndRejectedCallsDoNotWait) {
    const Settings settings = WithStall(Latency::NoTime(), milliseconds(16), milliseconds(2));
    const auto resolve = [](Simulator &sim) { sim.ResolveDeviceIndex(ONLY_DEVICE); };
    const auto badChannel = [](Simulator &sim) { sim.DacDirect(ONLY_DEVICE, 7, 0); };
    // All three calls start at 17 ms, in the middle of the window from 16 to 18 ms. The resolve
    // and the rejected channel never reach the device and return at once. The valid DACDirect
    // waits the remaining 1 ms even though its latency is none.
    EXPECT_EQ(TimeAt(settings, milliseconds(17), resolve), nanoseconds(0));
    EXPECT_EQ(TimeAt(settings, milliseconds(17), badChannel), nanoseconds(0));
    EXPECT_EQ(TimeAt(settings, milliseconds(17), Dac), milliseconds(1)) << "one that reaches it";
}

TEST(Stall, TheFirstWindowOpensAtTheFirstCall) {
    Sim s(WithStall(Latency::UsbHighSpeed(), milliseconds(16), milliseconds(2)), false, kEpoch);
    s.sim.GetDevices();
    // Without the stall the call would end after one microframe, at 125 us. That lies in the
    // window from 0 to 2 ms, so it ends at 2 ms.
    EXPECT_EQ(s.clock.now, kEpoch + milliseconds(2));
}

// The rate is in percent of a call's own duration for each minute elapsed, so 5 after two minutes
// makes a call 10% longer.
Settings WithDrift(Latency latency, std::uint32_t percentPerMinute) {
    Settings settings = With(1, latency);
    settings.driftPercentPerMinute = percentPerMinute;
    return settings;
}

TEST(Drift, ACallTakesLongerByItsRateTimesTheMinutesSinceTheFirstCall) {
    const auto scan = [](Simulator &sim) {
        std::array<double, 16> volts{};
        sim.AdcGetScanV(ONLY_DEVICE, volts.data());
    };
    struct Case {
        const char *what;
        Latency latency;
        std::uint32_t percentPerMinute;
        nanoseconds at;
        SimCall call;
        nanoseconds time;
    };
    // The extra is duration * rate * minutes. After 2 minutes at 5% it is 10% of 1 ms, giving 1100
    // us. Right after the first call it is about 0.83 ns, which shows as 1 ns. An hour at 1000% is
    // 60000%, or 600 times 125 us, which adds 75000 us. At high speed 40% of 125 us gives 175 us
    // and is not stretched to the next microframe at 250 us.
    const std::vector<Case> cases = {
        {"fixed, right after the first call", Latency::Fixed(milliseconds(1)), 5, milliseconds(1),
         Dac, milliseconds(1) + nanoseconds(1)},
        {"fixed, after 2 minutes", Latency::Fixed(milliseconds(1)), 5, std::chrono::minutes(2), Dac,
         microseconds(1100)},
        {"two transfers, after 3 minutes", Latency::Fixed(microseconds(250)), 10,
         std::chrono::minutes(3), scan, microseconds(650)},
        {"half a minute", Latency::Fixed(milliseconds(1)), 10, std::chrono::seconds(30), Dac,
         microseconds(1050)},
        {"microframes, not rounded to one", Latency::UsbHighSpeed(), 10, std::chrono::minutes(4),
         Dac, microseconds(175)},
        {"the highest rate after an hour", Latency::UsbHighSpeed(), 1000, std::chrono::hours(1),
         Dac, microseconds(125 + 75'000)},
        {"no rate", Latency::Fixed(milliseconds(1)), 0, std::chrono::minutes(10), Dac,
         milliseconds(1)},
        {"no time to drift", Latency::NoTime(), 1000, std::chrono::minutes(10), Dac,
         nanoseconds(0)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TimeAt(WithDrift(c.latency, c.percentPerMinute), c.at, c.call), c.time) << c.what;
    }
    Sim s(WithDrift(Latency::Fixed(milliseconds(1)), 1000), false, kEpoch);
    s.sim.GetDevices();
    // The elapsed time is taken where the call starts, which is 0 for the first one. Taken at its
    // end, 1 ms later, a rate of 1000% would already add about 167 ns.
    EXPECT_EQ(s.clock.now, kEpoch + milliseconds(1)) << "the first call does not drift";
}

// The library's drift counts from its load: two copies loaded together
// drift alike, whichever is called first, where counting from each one's
// first call would make the one called later look faster.
TEST(Drift, CountsFromTheOriginGivenNotFromTheFirstCall) {
    const nanoseconds origin = kEpoch;
    // The clock starts two minutes after the origin passed to the simulator as its last argument.
    // Counted from its first call instead, the drift would be almost nothing and the DACDirect
    // would take about 1 ms.
    FakeClock clock(origin + std::chrono::minutes(2));
    Simulator calledLate(WithDrift(Latency::Fixed(milliseconds(1)), 5), clock, {}, origin);
    calledLate.GetDevices();
    const nanoseconds start = clock.now;
    calledLate.DacDirect(ONLY_DEVICE, 0, 0);
    // 2 minutes (and the 1.1 ms of the GetDevices) after the load: 10% longer.
    EXPECT_GE(clock.now - start, microseconds(1100));
    // The few nanoseconds of tolerance are for the 1.1 ms that GetDevices took: at 5% a minute
    // they lengthen the next call by roughly another nanosecond.
    EXPECT_LE(clock.now - start, microseconds(1100) + nanoseconds(10));
}

TEST(Drift, RejectedCallsStillCostNothing) {
    const auto badChannel = [](Simulator &sim) { sim.DacDirect(ONLY_DEVICE, 7, 0); };
    // The extra is a share of the call's own time, so even a high rate after five minutes adds
    // nothing to a call that takes none.
    EXPECT_EQ(TimeAt(WithDrift(Latency::UsbHighSpeed(), 1000), std::chrono::minutes(5), badChannel),
              nanoseconds(0));
}

TEST(Drift, ATightLoopOnMicroframesShowsIt) {
    // 1000 calls with 3 us of the caller's own time before each, from one
    // minute after the first call: without drift they take 1000 microframes
    // exactly; with 10%/min each call's 122 us take about 12.2 us more, which
    // the wait for the next microframe does not take back.
    const auto loopTime = [](std::uint32_t percentPerMinute) {
        Sim s(WithDrift(Latency::UsbHighSpeed(), percentPerMinute), false, kEpoch);
        s.sim.GetDevices();
        // One minute is a whole number of microframes, 480000, so the loop starts on a boundary
        // and the result without drift is exact.
        s.clock.now = kEpoch + std::chrono::minutes(1);
        const nanoseconds start = s.clock.now;
        for (int i = 0; i < 1000; ++i) {
            s.clock.now += microseconds(3);
            Dac(s.sim);
        }
        return s.clock.now - start;
    };
    EXPECT_EQ(loopTime(0), milliseconds(125));
    const nanoseconds drifting = loopTime(10);
    // 1000 * 12.2 us adds 12200 us to the 125000 us, which gives the lower limit of 137200 us. The
    // rate keeps rising during the 0.137 s of the loop, so the total is slightly higher, and the
    // upper limit leaves 100 us for that.
    EXPECT_GE(drifting, microseconds(1000 * (125 + 12) + 200));
    EXPECT_LE(drifting, microseconds(1000 * (125 + 12) + 300));
}

TEST(Drift, TheTimeOfAStallDoesNotDrift) {
    // A 250 us transfer started at a window's start, one minute after the
    // first call, completes 2 ms later; 10%/min adds 10% of its 250 us only.
    Settings settings = WithDrift(Latency::Fixed(microseconds(250)), 10);
    // With a period of 10 s, one minute is exactly six periods, so the call starts as a window
    // opens. It is held for 2000 us, and 10% of its own 250 us adds 25 us. Drift applied to the
    // stall as well would add 200 us.
    settings.stall = {milliseconds(10'000), milliseconds(2)};
    EXPECT_EQ(TimeAt(settings, std::chrono::minutes(1), Dac), microseconds(2'025));
}

// ---- Threads ----

TEST(Threads, CallsFromSeveralThreadsAreServedOneAtATime) {
    // Nothing enumerates in advance, so the threads also compete to make the first call, and the
    // enumeration has to be done once for all of them.
    Sim s(With(1));
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t) {
        // The number t is captured by value because the loop changes it while threads are running.
        // The simulator is captured by reference and outlives the threads, which are joined before
        // the test ends. Each thread has its own buffer, so they share the simulator alone.
        threads.emplace_back([&s, t] {
            std::array<double, 16> volts{};
            for (int i = 0; i < 500; ++i) {
                s.sim.DacDirect(ONLY_DEVICE, static_cast<std::uint16_t>(t % 2), 1);
                s.sim.AdcGetScanV(ONLY_DEVICE, volts.data());
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    // Read after the joins, when no call is in progress. Four threads make 500 calls each, so both
    // counts must be 2000; two calls that updated a counter at the same moment could lose one and
    // leave it lower.
    EXPECT_EQ(s.sim.Calls(Operation::dacDirect), 2000U);
    EXPECT_EQ(s.sim.State().devices[0].scanCount, 2000U);
}

} // namespace
