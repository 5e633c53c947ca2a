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

// The parser recurses once per level of a document: per segment of a dotted key
// or a table header, per nested array or inline table, and so does destroying
// the parsed table. The nesting is measured before parsing, counting every dot
// and bracket outside strings and comments (a float's dot and a header segment,
// which may pass through an array of tables, count as well), so the count never
// falls below the depth the parser reaches.
struct SettingsNesting {
    std::size_t depth;  // the deepest level counted
    std::size_t offset; // where the count first passed the limit, or the text's size
};
SettingsNesting MeasureSettingsNesting(std::string_view text, std::size_t limit);

// Where a byte stands, as the parser reports a place: line and column from 1,
// the column counting characters (UTF-8 sequences), not bytes, and not the byte
// order mark at the very start. An offset at or past the end is the place just
// after the last character.
struct SettingsTextPosition {
    std::size_t line;
    std::size_t column;
};
SettingsTextPosition PositionOfSettingsByte(std::string_view text, std::size_t offset);
