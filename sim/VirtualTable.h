#pragma once
// Virtual tables for the stand-in games' objects, laid out as the game's: one
// pointer per slot, numbered as the Microsoft layout numbers them. A table is as
// long as the highest slot the plug-in asks of that kind of object; every slot a
// stand-in does not fill is a trap that reports its number, so a call through a
// wrong slot fails the run instead of landing in a neighbour's function.
// Header-only: the thread-checker build of the scheduling tests uses it without the sim.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace sim {

// Who hears of a trapped call; without one the process stops with the slot's number.
using UnusedSlotHandler = void (*)(std::size_t slot);
inline UnusedSlotHandler unusedSlotHandler = nullptr;

namespace detail {
template <std::size_t Slot> std::uintptr_t TrapAt(void*) {
    if (unusedSlotHandler) {
        unusedSlotHandler(Slot);
        return 0;
    }
    std::fprintf(stderr, "stand-in game: the plug-in called the unused virtual slot 0x%zx\n", Slot);
    std::abort();
}

template <std::size_t... Slots>
std::array<const void*, sizeof...(Slots)> Traps(std::index_sequence<Slots...>) {
    return {reinterpret_cast<const void*>(&TrapAt<Slots>)...};
}
} // namespace detail

template <std::size_t Length> class VirtualTable {
  public:
    VirtualTable() : slots_(detail::Traps(std::make_index_sequence<Length>{})) {}

    template <class Fn> VirtualTable& Set(std::size_t slot, Fn* function) {
        slots_.at(slot) = reinterpret_cast<const void*>(function);
        return *this;
    }
    const void* const* get() const { return slots_.data(); }

  private:
    std::array<const void*, Length> slots_;
};

} // namespace sim
