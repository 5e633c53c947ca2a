/*
 * Folds both texts byte by byte with tolower, so the C locale in force decides which letters
 * match; the substring search runs the equality test at successive start positions.
 */
#include "Utility/CaseInsensitive.h"

#include <cctype>
#include <cstddef>

bool EqualsIgnoringCase(std::string_view text, std::string_view other) {
    if (text.size() != other.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // tolower is undefined for negative values other than EOF, so bytes above 0x7F go in as
        // unsigned.
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(other[i]))) {
            return false;
        }
    }
    return true;
}

bool ContainsIgnoringCase(std::string_view haystack, std::string_view needle) {
    if (haystack.size() < needle.size()) {
        return false;
    }
    // An empty needle matches at start 0, even in an empty haystack.
    for (std::size_t start = 0; start + needle.size() <= haystack.size(); ++start) {
        if (EqualsIgnoringCase(haystack.substr(start, needle.size()), needle)) {
            return true;
        }
    }
    return false;
}
