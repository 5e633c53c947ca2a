#pragma once
// A guard in front of the TOML parser. toml++ 3.3 reaches an "unreachable"
// branch (undefined behaviour in every build, the DLL included) when it asks
// whether certain non-ASCII characters are white space, which it does for any
// non-ASCII character outside a string or a comment and after a line-ending
// backslash in a multi-line string. Such a document is never valid TOML, so it
// is refused before the parser sees it.

#include <cstddef>
#include <optional>
#include <string_view>

// The offset of the first byte that would reach that branch; none for a text
// the parser may read.
std::optional<std::size_t> FindUnsafeSettingsByte(std::string_view text);
