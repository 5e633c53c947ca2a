#include "config/SettingsText.h"

namespace {

bool IsAscii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

bool IsBlankOrBreak(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::size_t QuoteRun(std::string_view text, std::size_t at, char quote) {
    std::size_t end = at;
    while (end < text.size() && text[end] == quote) {
        ++end;
    }
    return end - at;
}

// Scans one string opened at `at` (just past its opening quotes) and answers
// where it closes, or the unsafe byte inside it.
struct StringEnd {
    std::size_t next;
    std::optional<std::size_t> unsafe;
};

StringEnd SkipString(std::string_view text, std::size_t at, char quote, bool multiLine) {
    const bool escapes = quote == '"';
    while (at < text.size()) {
        const char c = text[at];
        if (!multiLine && c == '\n') {
            return {at, std::nullopt};
        }
        if (escapes && c == '\\') {
            if (multiLine && at + 1 < text.size() && IsBlankOrBreak(text[at + 1])) {
                std::size_t after = at + 1;
                while (after < text.size() && IsBlankOrBreak(text[after])) {
                    ++after;
                }
                if (after < text.size() && !IsAscii(text[after])) {
                    return {after, after};
                }
                at = after;
                continue;
            }
            at += 2;
            continue;
        }
        if (c == quote) {
            // A run of three or more closes a multi-line string; the parser
            // takes up to two more quotes into it, so the whole run is consumed.
            const std::size_t run = multiLine ? QuoteRun(text, at, quote) : 1;
            if (!multiLine || run >= 3) {
                return {at + run, std::nullopt};
            }
            at += run;
            continue;
        }
        ++at;
    }
    return {at, std::nullopt};
}

} // namespace

std::optional<std::size_t> FindUnsafeSettingsByte(std::string_view text) {
    // Editors on Windows often save UTF-8 with a byte order mark; the parser
    // skips it, so it must not count as a stray character.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::size_t at = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '#') {
            const std::size_t lineEnd = text.find('\n', at);
            at = lineEnd == std::string_view::npos ? text.size() : lineEnd;
            continue;
        }
        if (c == '"' || c == '\'') {
            const bool multiLine = QuoteRun(text, at, c) >= 3;
            const StringEnd end = SkipString(text, at + (multiLine ? 3 : 1), c, multiLine);
            if (end.unsafe) {
                return end.unsafe;
            }
            at = end.next;
            continue;
        }
        if (!IsAscii(c)) {
            return at;
        }
        ++at;
    }
    return std::nullopt;
}
