// The table of files that an interruption removes. A signal handler reads
// it at any point of the thread it interrupts, so it is set aside in
// advance (no allocation) and each entry's state is a lock-free atomic: a
// name is taken as ready only once it is whole.
#include "platform/interruption.h"
#include "platform/interruption_table.h"

#include <array>
#include <atomic>
#include <utility>

namespace platform {

namespace {

using interruption::Char;

enum class SlotState : int { free, claimed, ready };
static_assert(std::atomic<SlotState>::is_always_lock_free);

struct Slot {
    std::atomic<SlotState> state{SlotState::free};
    std::array<Char, RemovedOnInterruption::kLongestName + 1> name{};
};

std::array<Slot, RemovedOnInterruption::kCapacity> table;

std::atomic<UndoStep> undoStep{nullptr};
static_assert(std::atomic<UndoStep>::is_always_lock_free);

} // namespace

void UndoOnInterruption(UndoStep step) noexcept {
    undoStep.store(step, std::memory_order_release);
}

void interruption::RunUndoStep() noexcept {
    if (const UndoStep step = undoStep.load(std::memory_order_acquire)) {
        step();
    }
}

void interruption::RemoveRegisteredFiles() noexcept {
    for (Slot &slot : table) {
        if (slot.state.load(std::memory_order_acquire) == SlotState::ready) {
            RemoveFile(slot.name.data());
        }
    }
}

RemovedOnInterruption::RemovedOnInterruption(const std::filesystem::path &file) noexcept {
    const auto &name = file.native();
    if (name.empty() || name.size() > kLongestName) {
        return;
    }
    for (std::size_t index = 0; index < table.size(); ++index) {
        Slot &slot = table[index];
        SlotState expected = SlotState::free;
        if (slot.state.compare_exchange_strong(expected, SlotState::claimed,
                                               std::memory_order_acquire)) {
            name.copy(slot.name.data(), name.size());
            slot.name[name.size()] = Char{};
            slot.state.store(SlotState::ready, std::memory_order_release);
            slot_ = static_cast<int>(index);
            return;
        }
    }
}

RemovedOnInterruption::RemovedOnInterruption(RemovedOnInterruption &&other) noexcept
    : slot_(std::exchange(other.slot_, -1)) {}

RemovedOnInterruption &RemovedOnInterruption::operator=(RemovedOnInterruption &&other) noexcept {
    if (this != &other) {
        Release();
        slot_ = std::exchange(other.slot_, -1);
    }
    return *this;
}

void RemovedOnInterruption::Release() noexcept {
    if (slot_ >= 0) {
        table[static_cast<std::size_t>(slot_)].state.store(SlotState::free,
                                                           std::memory_order_release);
        slot_ = -1;
    }
}

} // namespace platform
