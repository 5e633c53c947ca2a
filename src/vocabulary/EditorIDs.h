#pragma once
// The companion data file's editor IDs, each spelled once. Code names them by
// these constants: a misspelt constant does not compile, where a misspelt
// string would only ever answer false. The spellings are the data file's own,
// "Tempareture" too.

#include <string_view>

namespace keyword {
inline constexpr std::string_view kCandidateCheckReady = "QVCandidateCheckReady";
inline constexpr std::string_view kCorpseCheckReady = "QVCorpseCheckReady";
inline constexpr std::string_view kDontStripThis = "QVDontStripThis";
inline constexpr std::string_view kNeedDummysuit = "QVNeedDummysuit";
inline constexpr std::string_view kConditionNG = "QVConditionNG";
inline constexpr std::string_view kConditionOK = "QVConditionOK";
inline constexpr std::string_view kDetailSleeping = "QVDetailSleeping";
inline constexpr std::string_view kDetailUnconscious = "QVDetailUnconscious";
inline constexpr std::string_view kDetailBleedingOut = "QVDetailBleedingOut";
inline constexpr std::string_view kDetailCommanded = "QVDetailCommanded";
inline constexpr std::string_view kDetailEtc = "QVDetailEtc";
inline constexpr std::string_view kTemparetureNormal = "QVTemparetureNormal";
inline constexpr std::string_view kTemparetureLow = "QVTemparetureLow";
inline constexpr std::string_view kTemparetureHigh = "QVTemparetureHigh";
inline constexpr std::string_view kCorpseNormal = "QVCorpseNormal";
inline constexpr std::string_view kCorpseFrozen = "QVCorpseFrozen";
inline constexpr std::string_view kCorpseDusty = "QVCorpseDusty";
inline constexpr std::string_view kBreathableNG = "QVBreathableNG";
inline constexpr std::string_view kBreathableOK = "QVBreathableOK";
inline constexpr std::string_view kCandidateCheckByKey = "QVCandidateCheckByKey";
inline constexpr std::string_view kCandidateCheckByLoot = "QVCandidateCheckByLoot";
inline constexpr std::string_view kConditionSealed = "QVConditionSealed";
inline constexpr std::string_view kConditionShouldShowSuit = "QVConditionShouldShowSuit";
inline constexpr std::string_view kPickpocketCloth = "QVPickpocketCloth";
inline constexpr std::string_view kPickpocketHat = "QVPickpocketHat";
inline constexpr std::string_view kPickpocketSpacesuit = "QVPickpocketSpacesuit";
inline constexpr std::string_view kPickpocketHelmet = "QVPickpocketHelmet";
inline constexpr std::string_view kPickpocketBackpack = "QVPickpocketBackpack";
inline constexpr std::string_view kPickpocketDone = "QVPickpocketDone";
inline constexpr std::string_view kPickpocketStart = "QVPickpocketStart";
inline constexpr std::string_view kThisIsForToggle = "QVThisIsForToggle";
inline constexpr std::string_view kAltClothes = "QVAltClothes";
inline constexpr std::string_view kStateLooted = "QVStateLooted";
inline constexpr std::string_view kStateCorpsed = "QVStateCorpsed";
inline constexpr std::string_view kIAMSpeaker = "QVIAMSpeaker";
inline constexpr std::string_view kIAMNOTSpeaker = "QVIAMNOTSpeaker";
// Carried by the pickpocket dummies; read from the weapon's own keywords, so it is not in the map.
inline constexpr std::string_view kForPickpocket = "QVForPickpocket";
} // namespace keyword

// The game's own armor-type keywords, one per equipment slot.
namespace armortype {
inline constexpr std::string_view kApparelHead = "ArmorTypeApparelHead";
inline constexpr std::string_view kApparelOrNakedBody = "ArmorTypeApparelOrNakedBody";
inline constexpr std::string_view kSpacesuitBody = "ArmorTypeSpacesuitBody";
inline constexpr std::string_view kSpacesuitHelmet = "ArmorTypeSpacesuitHelmet";
inline constexpr std::string_view kSpacesuitBackpack = "ArmorTypeSpacesuitBackpack";
} // namespace armortype

// The plug-in's name, which its data file shares ("Quorvane.esm"), and the data
// file's marker form, whose presence says the file is loaded. C strings: they go
// into composed texts and game strings.
inline constexpr const char* kPluginName = "Quorvane";
inline constexpr const char* kDataFileMarker = "QVHasDummySuit";

namespace dummy {
// The dummy suits: a look, then whether the alternative clothes are on, then clothes or spacesuit.
inline constexpr std::string_view kNormalClothes = "Dummy_Normal_Clothes";
inline constexpr std::string_view kNormalSpacesuit = "Dummy_Normal_Spacesuit";
inline constexpr std::string_view kNormalAltClothes = "Dummy_NormalAlt_Clothes";
inline constexpr std::string_view kNormalAltSpacesuit = "Dummy_NormalAlt_Spacesuit";
inline constexpr std::string_view kCorpseFrozenClothes = "Dummy_CorpseFrozen_Clothes";
inline constexpr std::string_view kCorpseFrozenSpacesuit = "Dummy_CorpseFrozen_Spacesuit";
inline constexpr std::string_view kCorpseFrozenAltClothes = "Dummy_CorpseFrozenAlt_Clothes";
inline constexpr std::string_view kCorpseFrozenAltSpacesuit = "Dummy_CorpseFrozenAlt_Spacesuit";
inline constexpr std::string_view kCorpseDustyClothes = "Dummy_CorpseDusty_Clothes";
inline constexpr std::string_view kCorpseDustySpacesuit = "Dummy_CorpseDusty_Spacesuit";
inline constexpr std::string_view kCorpseDustyAltClothes = "Dummy_CorpseDustyAlt_Clothes";
inline constexpr std::string_view kCorpseDustyAltSpacesuit = "Dummy_CorpseDustyAlt_Spacesuit";
inline constexpr std::string_view kToggleClothes = "Dummy_Toggle_Clothes";
inline constexpr std::string_view kToggleSpacesuit = "Dummy_Toggle_Spacesuit";

// The pickpocket dummies, one weapon per armor type.
inline constexpr std::string_view kClothForPickpocket = "Dummy_Cloth_for_PickPocket";
inline constexpr std::string_view kHatForPickpocket = "Dummy_Hat_for_PickPocket";
inline constexpr std::string_view kSpacesuitForPickpocket = "Dummy_Spacesuit_for_PickPocket";
inline constexpr std::string_view kHelmetForPickpocket = "Dummy_Helmet_for_PickPocket";
inline constexpr std::string_view kBackpackForPickpocket = "Dummy_Backpack_for_PickPocket";
} // namespace dummy

enum class SuitLook { kNormal, kCorpseFrozen, kCorpseDusty };

constexpr std::string_view DummySuitName(SuitLook look, bool alternative, bool spacesuit) {
    constexpr std::string_view names[3][2][2]{
        {{dummy::kNormalClothes, dummy::kNormalSpacesuit},
         {dummy::kNormalAltClothes, dummy::kNormalAltSpacesuit}},
        {{dummy::kCorpseFrozenClothes, dummy::kCorpseFrozenSpacesuit},
         {dummy::kCorpseFrozenAltClothes, dummy::kCorpseFrozenAltSpacesuit}},
        {{dummy::kCorpseDustyClothes, dummy::kCorpseDustySpacesuit},
         {dummy::kCorpseDustyAltClothes, dummy::kCorpseDustyAltSpacesuit}},
    };
    return names[static_cast<int>(look)][alternative ? 1 : 0][spacesuit ? 1 : 0];
}
