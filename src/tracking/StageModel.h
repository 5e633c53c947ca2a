#pragma once
// The plug-in's memory of characters: followed bodies with their stage, and the
// selection maps of the key and dialogue routes. Worker thread only.

#include "Utility/CharacterStore.h"
#include "host/GameTypes.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

enum Stage : std::int32_t {
    kNone = 0,
    kDead = 1,
    kLootCandidate = 2,
    kLootWaiting = 3,
    kLooted = 4,
    kCorpseCandidate = 5,
    kCorpsed = 6,
    kCompleted = 7,
    kExcluded = 8,
    kReadyForHouseKeep = 9,
};

using CharacterSet = std::unordered_map<RE::TESObjectREFR*, bool>;

// Which route asked for a character's candidate check. The dialogue route asks every frame until an
// answer comes, and a second key press may ask again before the first answer: an entry stays after
// its first answer (kAnswered, selecting nobody) while requests are still unanswered, so their answers
// are cleared too; only the stripping key or a new dialogue request makes it pending again.
enum class CandidateAsk : std::uint8_t { kKey, kDialogue, kAnswered };

struct CandidateRequest {
    CandidateAsk ask = CandidateAsk::kKey;
    // Requests sent whose answers no pass has seen yet. The script's keywords do not stack, so two
    // answers landing together are seen as one: the entry then stays until the loot route takes the
    // character or a loading screen frees it.
    std::uint32_t unanswered = 0;
    // A RemoveCandidateKeywords sent for a seen answer, not yet seen to have taken effect. The script
    // may carry it out frames later; until a pass sees the ready keyword gone, the answer keywords on
    // the character are that old answer's, and the entry stays (also with nothing out) to say so.
    bool clearing = false;
    // Answers counted while the old one could still have been on the character: seen again before its
    // clearing took effect, an answer is taken for a new one (as a quick script's would be), but may have
    // been the old one. As many later answers are still this entry's to clear, so it stays for them.
    std::uint32_t doubtful = 0;
};

extern std::unordered_map<RE::TESObjectREFR*, Stage> MemberMap; // bodies of the loot route
extern CharacterStore<CandidateRequest> CandidateMap;           // handed to the script's candidate check
extern CharacterSet DialogMap;                                  // the dialogue partner, checked OK
extern CharacterSet KeytappedMap;                               // selected by the stripping key, checked OK
extern RE::TESObjectREFR* CurrentSpeaker;                       // the dialogue partner, or none

// Everything above forgotten, as in a fresh process.
void ForgetTrackedCharacters();
// What a loading screen requires: followed bodies and selections emptied, the candidates the game
// still holds kept, the dialogue partner forgotten.
void KeepTrackedCharactersAtLoadingScreen();

void SetStage(RE::TESObjectREFR* member, Stage stage, std::string_view debugMsg);
Stage GetStageFromDetails(RE::TESObjectREFR* member);
Stage GetStageFromKeyword(RE::TESObjectREFR* member);
Stage GetStageFromArmor(RE::TESObjectREFR* member);
std::vector<RE::TESObjectREFR*> GetTargetBodiesAll();
void RemoveMember(RE::TESObjectREFR* member);
void RemoveUnnecessaryMember();
void RemoveFromSelection(RE::TESObjectREFR* character);
void DumpSelectionMap(bool dialogue);
