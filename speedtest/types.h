#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

// The types that the window, the headless runner and the run share.
namespace speedtest {

// How fast scanning is initialised and reset.
enum class TCsaMode {
    csaPerTest, // around each fast-scan test
    csaGlobal,  // once around all tests
    csaNone,    // not at all
};

// Where the analog-input buffer of a run lives.
enum class TAdBufferKind {
    abStatic,  // a fixed array in the run's own frame
    abDynamic, // a heap array
};

// The catalogue entries, in catalogue order; they carry the names of the
// window's check boxes. A new test is added before `count`, then gets its
// entry in the catalogue (speedtest/src/catalogue.cpp) and its box on the
// window (ui/MainUnit.cpp).
enum class TSpeedTestId {
    cbDACDirect1,
    cbDIO_ReadAll1,
    cbDIO_WriteAll1,
    cbDACDirect2,
    cbGetScanV,
    cbGetFastScan,
    cbDACDirect3,
    cbGenericWrite1,
    cbCustomerTest,
    cbFWScan,
    cbFWCustomer,
    cbFWPCustomer,
    cbC3Scan,
    count, // not a test: the number of tests
};

inline constexpr std::size_t kSpeedTestCount = static_cast<std::size_t>(TSpeedTestId::count);

constexpr std::size_t IndexOf(TSpeedTestId id) {
    return static_cast<std::size_t>(id);
}

// The settings of one run.
struct TRunSettings {
    std::uint16_t LoopCount = 0;
    TCsaMode CsaMode = TCsaMode::csaGlobal;
    TAdBufferKind AdBufferKind = TAdBufferKind::abDynamic;
    std::array<bool, kSpeedTestCount> Enabled{};

    bool IsEnabled(TSpeedTestId id) const { return Enabled[IndexOf(id)]; }
    void Enable(TSpeedTestId id, bool on = true) { Enabled[IndexOf(id)] = on; }
};

// The results box as the run sees it.
class TResultSink {
public:
    virtual ~TResultSink() = default;
    // Appends one line of text at the end.
    virtual void AddLine(std::string_view line) = 0;
    // Removes all lines.
    virtual void ClearLines() = 0;
};

// Handles all pending window events and returns. Anything it throws ends
// the run at once and leaves RunSpeedTest to its caller.
using TEventPump = std::function<void()>;

} // namespace speedtest
