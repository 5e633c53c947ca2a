#include "config/SettingsText.h"

#include <algorithm>
#include <vector>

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
        // No escape is a non-ASCII character; the parser asks whether the one it
        // meets is white space (a line-ending backslash) before it refuses it.
        if (escapes && c == '\\' && at + 1 < text.size() && !IsAscii(text[at + 1])) {
            return {at + 1, at + 1};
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

// What may stand before a string: a line start (a quoted key), "=", an array or
// header bracket, a comma, an inline table's brace, a dotted key's dot.
bool OpensString(char previous) {
    return previous == '\n' || previous == '=' || previous == '[' || previous == ',' || previous == '{' ||
           previous == '.';
}

} // namespace

std::optional<std::size_t> FindUnsafeSettingsByte(std::string_view text) {
    // Editors on Windows often save UTF-8 with a byte order mark; the parser
    // skips it, so it must not count as a stray character.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::size_t at = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
    // A quote opens a string only where a key or a value may begin. Elsewhere
    // (right after a number, a bare word or another string) the document is
    // invalid, and the parser reads on past the quote as outside a string.
    char previous = '\n';
    while (at < text.size()) {
        const char c = text[at];
        if (c == '#') {
            const std::size_t lineEnd = text.find('\n', at);
            at = lineEnd == std::string_view::npos ? text.size() : lineEnd;
            continue;
        }
        if ((c == '"' || c == '\'') && OpensString(previous)) {
            const bool multiLine = QuoteRun(text, at, c) >= 3;
            const StringEnd end = SkipString(text, at + (multiLine ? 3 : 1), c, multiLine);
            if (end.unsafe) {
                return end.unsafe;
            }
            at = end.next;
            previous = c;
            continue;
        }
        if (!IsAscii(c)) {
            return at;
        }
        if (c != ' ' && c != '\t' && c != '\r') {
            previous = c;
        }
        ++at;
    }
    return std::nullopt;
}

namespace {

// Walks the structure of a document outside its strings and comments.
class NestingCounter {
  public:
    NestingCounter(std::string_view text, std::size_t limit) : text_(text), limit_(limit) {}

    SettingsNesting Run() {
        std::size_t at = 0;
        while (at < text_.size() && deepest_ <= limit_) {
            at = Step(at);
        }
        return {deepest_, deepest_ > limit_ ? passedAt_ : text_.size()};
    }

  private:
    std::size_t Step(std::size_t at) {
        const char c = text_[at];
        if (c == '#') {
            const std::size_t lineEnd = text_.find('\n', at);
            return lineEnd == std::string_view::npos ? text_.size() : lineEnd;
        }
        if (c == '"' || c == '\'') {
            const bool multiLine = QuoteRun(text_, at, c) >= 3;
            lineStart_ = false;
            return SkipString(text_, at + (multiLine ? 3 : 1), c, multiLine).next;
        }
        if (c == '\n') {
            EndLine();
            return at + 1;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            return at + 1;
        }
        const bool atLineStart = lineStart_;
        lineStart_ = false;
        switch (c) {
        case '[':
            return atLineStart && open_.empty() ? OpenHeader(at) : Open(at);
        case '{':
            return Open(at);
        case ']':
            return inHeader_ ? CloseHeader(at) : Close(at);
        case '}':
            return Close(at);
        case '.':
            Deepen(at, inHeader_ ? 2 : 1);
            return at + 1;
        case ',':
            depth_ = open_.empty() ? base_ : open_.back() + 1;
            return at + 1;
        default:
            return at + 1;
        }
    }

    void Deepen(std::size_t at, std::size_t levels) {
        depth_ += levels;
        if (depth_ > deepest_) {
            deepest_ = depth_;
            if (deepest_ > limit_) {
                passedAt_ = at;
            }
        }
    }

    std::size_t OpenHeader(std::size_t at) {
        inHeader_ = true;
        depth_ = 0;
        const bool arrayOfTables = at + 1 < text_.size() && text_[at + 1] == '[';
        Deepen(at, arrayOfTables ? 3 : 2);
        return at + (arrayOfTables ? 2 : 1);
    }

    std::size_t CloseHeader(std::size_t at) {
        inHeader_ = false;
        base_ = depth_;
        return at + 1 < text_.size() && text_[at + 1] == ']' ? at + 2 : at + 1;
    }

    std::size_t Open(std::size_t at) {
        open_.push_back(depth_);
        Deepen(at, 1);
        return at + 1;
    }

    std::size_t Close(std::size_t at) {
        if (!open_.empty()) {
            depth_ = open_.back();
            open_.pop_back();
        }
        return at + 1;
    }

    // A line break ends a key/value line or a header unless an array is still open.
    void EndLine() {
        if (!open_.empty()) {
            return;
        }
        if (inHeader_) {
            inHeader_ = false;
            base_ = depth_;
        }
        depth_ = base_;
        lineStart_ = true;
    }

    std::string_view text_;
    std::size_t limit_;
    std::vector<std::size_t> open_; // the depth of each open array or inline table
    std::size_t base_ = 0;          // the depth of the last table header
    std::size_t depth_ = 0;
    std::size_t deepest_ = 0;
    std::size_t passedAt_ = 0;
    bool inHeader_ = false;
    bool lineStart_ = true;
};

} // namespace

SettingsNesting MeasureSettingsNesting(std::string_view text, std::size_t limit) {
    return NestingCounter(text, limit).Run();
}

SettingsTextPosition PositionOfSettingsByte(std::string_view text, std::size_t offset) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    offset = std::min(offset, text.size());
    const std::size_t begin = text.starts_with(kByteOrderMark) ? kByteOrderMark.size() : 0;
    SettingsTextPosition position{1, 1};
    for (std::size_t i = std::min(begin, offset); i < offset; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            ++position.line;
            position.column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++position.column;
        }
    }
    return position;
}
