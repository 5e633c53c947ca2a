#pragma once
// Per-character bookkeeping that outlives a loading screen. A loading screen frees the references
// the game unloads and the game may give their memory to new characters, so each entry carries the
// form ID of the character it was made for: an entry is kept only while that form ID still looks up
// to the same reference. The test compares addresses and never reads through the stored pointer.

#include "host/GameTypes.h"
#include "host/Operations.h"

#include <cstddef>
#include <unordered_map>

template <class Value> class CharacterStore {
  public:
    struct Entry {
        RE::FormID formID;
        Value value;
    };
    using Map = std::unordered_map<RE::TESObjectREFR*, Entry>;
    using key_type = typename Map::key_type;
    using value_type = typename Map::value_type;
    using iterator = typename Map::iterator;
    using const_iterator = typename Map::const_iterator;

    // A new entry takes the character's form ID now, while the game holds the character.
    Value& operator[](RE::TESObjectREFR* character) {
        auto found = entries_.find(character);
        if (found == entries_.end()) {
            found = entries_.emplace(character, Entry{host::GetFormID(character), Value{}}).first;
        }
        return found->second.value;
    }
    Value& at(RE::TESObjectREFR* character) { return entries_.at(character).value; }
    const Value& at(RE::TESObjectREFR* character) const { return entries_.at(character).value; }
    bool contains(RE::TESObjectREFR* character) const { return entries_.contains(character); }
    iterator find(RE::TESObjectREFR* character) { return entries_.find(character); }
    const_iterator find(RE::TESObjectREFR* character) const { return entries_.find(character); }
    std::size_t erase(RE::TESObjectREFR* character) { return entries_.erase(character); }
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    iterator begin() { return entries_.begin(); }
    iterator end() { return entries_.end(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

    // What a loading screen leaves: the entries of characters the game still holds.
    void KeepCharactersTheGameHolds() {
        for (auto entry = entries_.begin(); entry != entries_.end();) {
            if (host::LookupFormByID(entry->second.formID) == entry->first) {
                ++entry;
            } else {
                entry = entries_.erase(entry);
            }
        }
    }

  private:
    Map entries_;
};
