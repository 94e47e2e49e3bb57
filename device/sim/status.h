// The status values of the simulated device library. Each failure is its own
// bit, so the OR of several statuses (as the tool collects them) still shows
// which kinds of failure occurred.
#pragma once

#include <cstdint>

namespace korvan_sim::status {

inline constexpr std::uint32_t kOk = 0;
// No such device: the index is not open (unknown, closed, outside 0 to 31),
// ONLY_DEVICE does not stand for exactly one open device, or it was unplugged.
inline constexpr std::uint32_t kNoDevice = 0x01;
// A bad argument: channel, range code, counter block, frequency, null area or
// size, or a vendor write of more than 32 bytes.
inline constexpr std::uint32_t kBadArgument = 0x02;
// ADC_CSA_GetFastScanV while fast scanning is not initialised.
inline constexpr std::uint32_t kNotInitialised = 0x04;
// The device refused (stalled) the vendor request: unknown request, wrong
// direction, or 0x21 with a size other than 1.
inline constexpr std::uint32_t kRequestRefused = 0x08;
// The call failed because KORVAN_SIM_FAULT said so.
inline constexpr std::uint32_t kInjectedFault = 0x10;
// The library itself failed (out of memory); not expected in practice.
inline constexpr std::uint32_t kInternalError = 0x80;

} // namespace korvan_sim::status
