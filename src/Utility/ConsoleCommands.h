#pragma once
// Every console line the plug-in sends is built here and nowhere else.

#include <cstdint>
#include <string>
#include <string_view>

// Runs the line in the game's console, then logs it with LogInfo.
void RunConsoleCommand(std::string_view command);

// "0x" and lower-case hexadecimal without leading zeros: 20 gives "0x14".
std::string ToHexFormID(std::uint32_t formID);

// "{ref hex}.{command}"; nothing at all for reference form ID 0.
void RunRefCommand(std::uint32_t refFormID, std::string_view command);

void AddItemCommand(std::uint32_t refFormID, std::uint32_t itemFormID); // count is always 1
void RemoveItemCommand(std::uint32_t refFormID, std::uint32_t itemFormID, std::int32_t count);
void UnequipItemCommand(std::uint32_t refFormID, std::uint32_t itemFormID);
void EquipItemCommand(std::uint32_t refFormID, std::uint32_t itemFormID);

// Calls of the companion script's global functions. Form IDs are written in
// unsigned decimal; texts are inserted as they are.
void CallAddKeywordForCandidates(std::uint32_t refFormID, bool forcedOrDead);
void CallSetKeywordDialogTarget(std::uint32_t refFormID);
void CallRemoveCandidateKeywords(std::uint32_t refFormID);
void CallAddKeywordForLoot(std::uint32_t refFormID);
void CallAddKeywordForCorpses(std::uint32_t refFormID);
void CallUnequipItem2(std::uint32_t refFormID, std::uint32_t armorFormID, std::int32_t timer, bool canSteal);
void CallDropObject2(std::uint32_t refFormID, std::uint32_t armorFormID, std::int32_t timer, bool canSteal);
void CallQVAddKeywordFromSFSE(std::uint32_t refFormID, std::string_view editorID);
void CallQVRemoveKeywordFromSFSE(std::uint32_t refFormID, std::string_view editorID);
void CallPlayEffect(std::uint32_t refFormID, std::string_view effectFormID);
void CallRemoveCorpseKeywords(std::uint32_t refFormID);
void CallChangingCorpse(std::uint32_t refFormID, std::uint32_t suitFormID, std::int32_t highOrLow,
                        std::int32_t corpseTimer);
void CallStealItemFromOtherInventory(std::uint32_t refFormID, std::uint32_t armorFormID);
void CallRemovePickpocketKeywords(std::uint32_t refFormID);
void CallPrintMessage(std::string_view message);
void CallDebugMessageBox(std::string_view message);
