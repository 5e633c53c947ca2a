#pragma once
// Text compared regardless of ASCII letter case: the game does not promise the case of its menu
// names, and a keyword search by part of an editor ID ignores it.

#include <string_view>

bool EqualsIgnoringCase(std::string_view text, std::string_view other);
bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle);
