#pragma once
// The keyword vocabulary shared with the companion data file.

#include "host/GameTypes.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The 36 editor IDs of vocabulary/EditorIDs.h looked up into the map, in the order their entries are built.
const std::vector<std::string>& KeywordList();

// Editor ID to keyword form. Built once by MakeKeywordMapIfNeeded (posted by the
// menu sink to the worker thread) and only read afterwards, on the worker thread.
extern std::unordered_map<std::string, RE::BGSKeyword*> KeywordMap;

void MakeKeywordMapIfNeeded();
RE::BGSKeyword* FindMappedKeyword(std::string editorID);
bool HasMappedKeyword(RE::TESObjectREFR* reference, std::string_view editorID);
void QVAddKeywordFromSFSE(RE::TESObjectREFR* reference, std::string_view editorID);
void QVRemoveKeywordFromSFSE(RE::TESObjectREFR* reference, std::string_view editorID);

// False for the plug-in's own suits (the dummies carry QVDontStripThis, the toggle suits
// QVThisIsForToggle): no route takes them off a character, hands them out or counts them as loot.
bool IsStrippable(const RE::TESForm* armor);

// The keyword the companion script puts on a character given the pickpocket dummy of that armor type.
std::string PickpocketTypeKeyword(std::string_view type);
