#pragma once
// Game strings as the game pools them: a handle points at a pool entry whose
// characters follow its header. Every second text interned is handed out through
// an external entry that holds no text and forwards to the entry that does, so a
// reader that ignores the external flag reads an empty name at once.
// Header-only: the thread-checker build of the scheduling tests uses it without the sim.

#include "host/GameTypes.h"

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace sim {

// One entry of its own, outside any pool, for a text used once (a long run of unique names).
class LooseGameString {
  public:
    explicit LooseGameString(std::string_view text)
        : words_(std::make_unique<std::uint64_t[]>((RE::kGameStringTextOffset + text.size() + 1 + 7) / 8)) {
        if (!text.empty()) {
            std::memcpy(reinterpret_cast<char*>(words_.get()) + RE::kGameStringTextOffset, text.data(),
                        text.size());
        }
    }
    RE::GameString get() const {
        return RE::GameString{reinterpret_cast<RE::GameStringEntry*>(words_.get())};
    }

  private:
    std::unique_ptr<std::uint64_t[]> words_;
};

class GameStringPool {
  public:
    // The same entry for the same text, for the pool's lifetime.
    RE::GameStringEntry* Intern(std::string_view text) {
        std::lock_guard lock(mutex_);
        if (const auto it = byText_.find(text); it != byText_.end()) {
            return it->second;
        }
        RE::GameStringEntry* holder = storage_.emplace_back(text).get().entry;
        RE::GameStringEntry* handle = holder;
        if (byText_.size() % 2 == 1) {
            handle = storage_.emplace_back(std::string_view()).get().entry;
            handle->flags = RE::kGameStringExternal;
            handle->forward = holder;
        }
        byText_.emplace(std::string(text), handle);
        return handle;
    }

    // The game's own reading of a handle: the text, or null for none.
    static const char* Text(const RE::GameString* handle) {
        const RE::GameStringEntry* entry = handle ? handle->entry : nullptr;
        while (entry && (entry->flags & RE::kGameStringExternal) != 0) {
            entry = entry->forward;
        }
        return entry ? reinterpret_cast<const char*>(entry) + RE::kGameStringTextOffset : nullptr;
    }

  private:
    std::mutex mutex_;
    std::map<std::string, RE::GameStringEntry*, std::less<>> byText_;
    std::deque<LooseGameString> storage_;
};

} // namespace sim
