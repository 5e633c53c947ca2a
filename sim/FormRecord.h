#pragma once
// The sim's own side of a form: what the game keeps beside the laid-out object.

#include "World.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim {

struct World::FormRecord {
    struct Entry {
        RE::TESBoundObject* object;
        std::vector<RE::BGSInventoryStack> stacks;
        bool equipped;
    };

    std::shared_ptr<RE::TESForm> form;
    std::string editorID;
    std::string displayName;
    RE::TESForm* race = nullptr;
    bool dead = false;
    bool playable = true;
    bool bound = false;
    bool reference = false;
    std::vector<RE::BGSKeyword*> keywords; // a form's own, a reference's carried ones
    std::vector<Entry> entries;
    std::unique_ptr<RE::BGSInventoryList> inventory;
    std::vector<RE::BGSInventoryItem> raw; // what the plug-in walks, rebuilt from entries
    std::vector<RE::TESObjectREFR*> cellReferences;
    ScriptAnswers answers;
    std::map<std::string, int> requests; // check requests received, by call name
    std::vector<RE::FormRankEntry> ranks;
    RE::FormRankList rankList{};
    RE::FormRankList* rankListPointer = nullptr;
};

} // namespace sim
