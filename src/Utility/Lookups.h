#pragma once
// Forms by editor ID with a check of their type, and the tests every route uses.
// Each lookup logs its "was not found." line with LogError and answers none.

#include "host/GameTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

RE::BGSKeyword* LookupKeyword(std::string_view editorID);
RE::TESObjectARMO* LookupArmor(std::string_view editorID);
RE::TESObjectWEAP* LookupWeapon(std::string_view editorID);
RE::TESObjectREFR* GetPlayerForm();

// The armor (weapon) found again by the object's own editor ID, or none. Silent.
RE::TESObjectARMO* AsArmor(RE::TESBoundObject* object);
RE::TESObjectWEAP* AsWeapon(RE::TESBoundObject* object);

bool IsInvalidMember(const RE::TESObjectREFR* reference, std::string_view label);
bool IsValidNPC(const RE::TESObjectREFR* reference);
bool HasKeywordByEditorID(RE::TESObjectREFR* reference, std::string_view editorID);
bool ContainsKeywordString(const RE::BGSKeywordForm* keywordForm, std::string_view text);
bool ArmorHasKeywordString(const RE::TESForm* armor, std::string_view text);

// The player's count of the entry with that form ID; 0 without player or entry.
std::int32_t GetPlayerItemCount(std::uint32_t formID, std::string_view typeWord);
