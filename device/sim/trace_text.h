// How calls are written as text in the simulator's trace: the arguments of
// a call in interface order, and the whole line "Name(arguments) -> result"
// (README.md, "Trace lines"). Pure text, no state: the recording device
// library of the run's tests writes its calls with the same functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace korvan_sim {

// The parts with ", " between them: the argument list of a call.
std::string Join(std::initializer_list<std::string> parts);

// A number in decimal.
std::string DecimalText(std::int64_t value);

// A vendor request in hex: "0xB6".
std::string RequestText(std::uint8_t request);

// Bytes in hex between brackets: "[01 23 AB]"; "[]" for none.
std::string HexBytesText(const void *data, std::size_t size);

// Data that a call sends to the device: its bytes (HexBytesText), "null",
// or "[...]" when the size is out of range, so the data is not read.
std::string InAreaText(const void *data, std::size_t size, bool readable);

// An area that a call fills: "out", or "null".
std::string OutAreaText(const void *data);

// A pointer to a value: "&" and the value on entry, or "null".
std::string SizeRefText(const std::uint32_t *size);
std::string HzRefText(const double *hz);

// "Name(arguments) -> result".
std::string TraceLine(std::string_view operation, std::string_view arguments, std::int64_t result);

} // namespace korvan_sim
