#pragma once
// Armor type names, the game keywords they come from, and the pickpocket dummies.

#include "host/GameTypes.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// "Cloth", "Hat", "Spacesuit", "Helmet", "Backpack".
const std::vector<std::string>& ArmorTypeNames();

// One of the names above, or "ERROR" for an armor without a type keyword.
std::string GetArmorType(const RE::TESObjectARMO* armor);

// "Dummy_{type}_for_PickPocket" to type, and back.
const std::unordered_map<std::string, std::string>& PickpocketDummyTypes();
const std::unordered_map<std::string, std::string>& PickpocketDummyNames();

// The pickpocket dummy's editor ID spelled for any type, also one without a dummy ("ERROR").
std::string PickpocketDummyNameFor(std::string_view type);
