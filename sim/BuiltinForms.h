#pragma once
// Every form the sim's world holds before a scenario adds its own, with the form
// ID it always has: the game's races and armor-type keywords, and the companion
// data file's keywords, marker, dummy suits and pickpocket dummies. The IDs are
// fixed here, not by the order the world happens to make the forms in, so a
// scenario may name a built-in form in its console lines (`{Dummy_Normal_Clothes}`)
// and a test may rely on its number.

#include "host/GameTypes.h"

#include <optional>
#include <span>
#include <string_view>

namespace sim {

enum class BuiltinKind { kRace, kKeyword, kMisc, kArmor, kWeapon };

struct BuiltinForm {
    const char* editorID;
    RE::FormID formID;
    BuiltinKind kind;
    bool dataFile; // exists only while the companion data file is installed
};

// In the order the world makes them; DataFile.h holds what the data file's forms carry.
inline constexpr BuiltinForm kBuiltinForms[] = {
    // clang-format off
    {"HumanRace",                       RE::kHumanRaceFormID,     BuiltinKind::kRace, false},
    {"OtherRace",                       RE::kHumanRaceFormID + 1, BuiltinKind::kRace, false},
    {"ArmorTypeApparelHead",            0x900001, BuiltinKind::kKeyword, false},
    {"ArmorTypeApparelOrNakedBody",     0x900002, BuiltinKind::kKeyword, false},
    {"ArmorTypeSpacesuitBody",          0x900003, BuiltinKind::kKeyword, false},
    {"ArmorTypeSpacesuitHelmet",        0x900004, BuiltinKind::kKeyword, false},
    {"ArmorTypeSpacesuitBackpack",      0x900005, BuiltinKind::kKeyword, false},
    {"QVCandidateCheckReady",           0x900006, BuiltinKind::kKeyword, true},
    {"QVCorpseCheckReady",              0x900007, BuiltinKind::kKeyword, true},
    {"QVDontStripThis",                 0x900008, BuiltinKind::kKeyword, true},
    {"QVNeedDummysuit",                 0x900009, BuiltinKind::kKeyword, true},
    {"QVConditionNG",                   0x90000a, BuiltinKind::kKeyword, true},
    {"QVConditionOK",                   0x90000b, BuiltinKind::kKeyword, true},
    {"QVDetailSleeping",                0x90000c, BuiltinKind::kKeyword, true},
    {"QVDetailUnconscious",             0x90000d, BuiltinKind::kKeyword, true},
    {"QVDetailBleedingOut",             0x90000e, BuiltinKind::kKeyword, true},
    {"QVDetailCommanded",               0x90000f, BuiltinKind::kKeyword, true},
    {"QVDetailEtc",                     0x900010, BuiltinKind::kKeyword, true},
    {"QVTemparetureNormal",             0x900011, BuiltinKind::kKeyword, true},
    {"QVTemparetureLow",                0x900012, BuiltinKind::kKeyword, true},
    {"QVTemparetureHigh",               0x900013, BuiltinKind::kKeyword, true},
    {"QVCorpseNormal",                  0x900014, BuiltinKind::kKeyword, true},
    {"QVCorpseFrozen",                  0x900015, BuiltinKind::kKeyword, true},
    {"QVCorpseDusty",                   0x900016, BuiltinKind::kKeyword, true},
    {"QVBreathableNG",                  0x900017, BuiltinKind::kKeyword, true},
    {"QVBreathableOK",                  0x900018, BuiltinKind::kKeyword, true},
    {"QVCandidateCheckByKey",           0x900019, BuiltinKind::kKeyword, true},
    {"QVCandidateCheckByLoot",          0x90001a, BuiltinKind::kKeyword, true},
    {"QVConditionSealed",               0x90001b, BuiltinKind::kKeyword, true},
    {"QVConditionShouldShowSuit",       0x90001c, BuiltinKind::kKeyword, true},
    {"QVPickpocketCloth",               0x90001d, BuiltinKind::kKeyword, true},
    {"QVPickpocketHat",                 0x90001e, BuiltinKind::kKeyword, true},
    {"QVPickpocketSpacesuit",           0x90001f, BuiltinKind::kKeyword, true},
    {"QVPickpocketHelmet",              0x900020, BuiltinKind::kKeyword, true},
    {"QVPickpocketBackpack",            0x900021, BuiltinKind::kKeyword, true},
    {"QVPickpocketDone",                0x900022, BuiltinKind::kKeyword, true},
    {"QVPickpocketStart",               0x900023, BuiltinKind::kKeyword, true},
    {"QVThisIsForToggle",               0x900024, BuiltinKind::kKeyword, true},
    {"QVAltClothes",                    0x900025, BuiltinKind::kKeyword, true},
    {"QVStateLooted",                   0x900026, BuiltinKind::kKeyword, true},
    {"QVStateCorpsed",                  0x900027, BuiltinKind::kKeyword, true},
    {"QVIAMSpeaker",                    0x900028, BuiltinKind::kKeyword, true},
    {"QVIAMNOTSpeaker",                 0x900029, BuiltinKind::kKeyword, true},
    {"QVForPickpocket",                 0x90002a, BuiltinKind::kKeyword, true},
    {"QVHasDummySuit",                  0x90002b, BuiltinKind::kMisc, true},
    {"Dummy_Normal_Clothes",            0x90002c, BuiltinKind::kArmor, true},
    {"Dummy_Normal_Spacesuit",          0x90002d, BuiltinKind::kArmor, true},
    {"Dummy_NormalAlt_Clothes",         0x90002e, BuiltinKind::kArmor, true},
    {"Dummy_NormalAlt_Spacesuit",       0x90002f, BuiltinKind::kArmor, true},
    {"Dummy_CorpseFrozen_Clothes",      0x900030, BuiltinKind::kArmor, true},
    {"Dummy_CorpseFrozen_Spacesuit",    0x900031, BuiltinKind::kArmor, true},
    {"Dummy_CorpseFrozenAlt_Clothes",   0x900032, BuiltinKind::kArmor, true},
    {"Dummy_CorpseFrozenAlt_Spacesuit", 0x900033, BuiltinKind::kArmor, true},
    {"Dummy_CorpseDusty_Clothes",       0x900034, BuiltinKind::kArmor, true},
    {"Dummy_CorpseDusty_Spacesuit",     0x900035, BuiltinKind::kArmor, true},
    {"Dummy_CorpseDustyAlt_Clothes",    0x900036, BuiltinKind::kArmor, true},
    {"Dummy_CorpseDustyAlt_Spacesuit",  0x900037, BuiltinKind::kArmor, true},
    {"Dummy_Toggle_Clothes",            0x900038, BuiltinKind::kArmor, true},
    {"Dummy_Toggle_Spacesuit",          0x900039, BuiltinKind::kArmor, true},
    {"Dummy_Cloth_for_PickPocket",      0x90003a, BuiltinKind::kWeapon, true},
    {"Dummy_Hat_for_PickPocket",        0x90003b, BuiltinKind::kWeapon, true},
    {"Dummy_Spacesuit_for_PickPocket",  0x90003c, BuiltinKind::kWeapon, true},
    {"Dummy_Helmet_for_PickPocket",     0x90003d, BuiltinKind::kWeapon, true},
    {"Dummy_Backpack_for_PickPocket",   0x90003e, BuiltinKind::kWeapon, true},
    // clang-format on
};

// The built-in form of that editor ID, whether or not the data file is installed.
inline const BuiltinForm* FindBuiltinForm(std::string_view editorID) {
    for (const BuiltinForm& form : kBuiltinForms) {
        if (editorID == form.editorID) {
            return &form;
        }
    }
    return nullptr;
}

// The fixed form ID of a built-in form; throws for a name the table lacks, so a
// form added to DataFile.h without its ID here fails the first world that makes it.
RE::FormID BuiltinFormID(std::string_view editorID);

// The name of a kind as the table and --list-forms print it.
const char* BuiltinKindName(BuiltinKind kind);

} // namespace sim
