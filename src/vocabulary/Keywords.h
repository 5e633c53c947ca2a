#pragma once
// The keyword vocabulary shared with the companion data file.

#include "host/GameTypes.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The 36 editor IDs, in the order their map entries are built.
const std::vector<std::string>& KeywordList();

// Editor ID to keyword form. Built once by MakeKeywordMapIfNeeded (posted by the
// menu sink to the worker thread) and only read afterwards, on the worker thread.
extern std::unordered_map<std::string, RE::BGSKeyword*> KeywordMap;

void MakeKeywordMapIfNeeded();
RE::BGSKeyword* FindMappedKeyword(std::string editorID);
bool HasMappedKeyword(RE::TESObjectREFR* reference, std::string_view editorID);
void QVAddKeywordFromSFSE(RE::TESObjectREFR* reference, std::string_view editorID);
void QVRemoveKeywordFromSFSE(RE::TESObjectREFR* reference, std::string_view editorID);
