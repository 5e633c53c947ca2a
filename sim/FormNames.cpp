/*
 * Translates between form IDs and editor-ID names inside chosen strings of a TOML scenario. A name
 * table is gathered from the built-in forms and the file's own tables; one function expands
 * "{Name}" into a number and another turns numbers back into names. RewriteNamedTexts applies
 * either of them to the source text itself, using the positions toml++ recorded, so everything
 * outside those strings is copied byte for byte.
 */
#include "FormNames.h"

#include "BuiltinForms.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>
#include <optional>

namespace sim {
namespace {

// The cast matters: isalnum is undefined for negative values, which a plain char can hold for
// bytes outside ASCII.
bool IsNameCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// An entry without an id, without a form_id, or with one outside 1 to 0xFFFFFFFF is skipped
// without an error. Assignment replaces an earlier entry of the same name.
void AddNamed(FormNameTable& names, const toml::table& table) {
    const std::optional<std::string> id = table["id"].value<std::string>();
    const std::optional<std::int64_t> formID = table["form_id"].value<std::int64_t>();
    if (id && formID && *formID > 0 && *formID <= 0xFFFFFFFF) {
        names[*id] = static_cast<RE::FormID>(*formID);
    }
}

// The strings of one expectation table that may name forms.
void ExpectationTexts(const toml::table& table, std::vector<const toml::node*>& out) {
    // Nodes are collected rather than their strings, because the rewriting needs each one's place
    // in the source.
    for (const char* key : {"console_in_order", "console_contains", "console_absent", "log_contains",
                            "log_absent", "log_in_order"}) {
        if (const toml::array* array = table[key].as_array()) {
            for (const toml::node& item : *array) {
                out.push_back(&item);
            }
        }
    }
    if (const toml::array* counts = table["console_count"].as_array()) {
        for (const toml::node& count : *counts) {
            if (const toml::table* entry = count.as_table(); entry && entry->get("line")) {
                out.push_back(entry->get("line"));
            }
        }
    }
}

// The pointers lead into root and are valid only while it lives. They come out grouped by table
// kind, not in file order.
std::vector<const toml::node*> NamedTexts(const toml::table& root) {
    std::vector<const toml::node*> texts;
    if (const toml::table* expect = root["expect"].as_table()) {
        ExpectationTexts(*expect, texts);
    }
    if (const toml::array* checks = root["check"].as_array()) {
        for (const toml::node& check : *checks) {
            if (const toml::table* table = check.as_table()) {
                ExpectationTexts(*table, texts);
            }
        }
    }
    if (const toml::array* steps = root["step"].as_array()) {
        for (const toml::node& step : *steps) {
            const toml::table* table = step.as_table();
            if (table && (*table)["do"].value<std::string>() == "console" && table->get("line")) {
                texts.push_back(table->get("line"));
            }
        }
    }
    // A value that is not a string has no quotes around its source text, so the delimiter
    // arithmetic in RewriteNamedTexts would cut into it.
    std::erase_if(texts, [](const toml::node* node) { return !node->is_string(); });
    return texts;
}

// Byte offsets of the start of each line, and a (line, column) of toml++
// (both 1-based, columns in code points) as a byte offset.
class Lines {
  public:
    // The text is held as a view, so the file's contents must outlive this object.
    explicit Lines(std::string_view text) : text_(text) {
        starts_.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                starts_.push_back(i + 1);
            }
        }
    }
    // Steps over one code point per column. Bytes of the form 10xxxxxx continue a UTF-8 character
    // and are skipped with it: on a line starting with a two-byte letter, column 2 is two bytes
    // in.
    std::size_t Offset(const toml::source_position& position) const {
        std::size_t at = starts_.at(position.line - 1);
        for (std::uint32_t column = 1; column < position.column && at < text_.size(); ++column) {
            ++at;
            while (at < text_.size() && (static_cast<unsigned char>(text_[at]) & 0xC0) == 0x80) {
                ++at;
            }
        }
        return at;
    }

  private:
    std::string_view text_;
    std::vector<std::size_t> starts_;
};

// Triple quotes open a multi-line string. An empty "" has just two quotes and so counts as length
// 1.
std::size_t DelimiterLength(std::string_view literal) {
    return literal.starts_with("'''") || literal.starts_with("\"\"\"") ? 3 : 1;
}

} // namespace

// Built-in forms go in first, so a scenario form that reuses a built-in editor ID wins.
FormNameTable FormNamesOf(const toml::table& root) {
    FormNameTable names;
    for (const BuiltinForm& form : kBuiltinForms) {
        names[form.editorID] = form.formID;
    }
    for (const char* kind : {"keyword", "armor", "weapon", "misc", "cell", "character"}) {
        if (const toml::array* tables = root[kind].as_array()) {
            for (const toml::node& node : *tables) {
                if (const toml::table* table = node.as_table()) {
                    AddNamed(names, *table);
                }
            }
        }
    }
    return names;
}

// With Name at form ID 20, "{Name}" becomes "0x14" and "{Name:dec}" becomes "20". Bad braces and
// unknown names throw FormNameError instead of passing through.
std::string ExpandFormNames(std::string_view text, const FormNameTable& names) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        // Doubled braces must be handled before the lone-brace checks below, which would otherwise
        // refuse the first of the pair.
        if ((c == '{' || c == '}') && at + 1 < text.size() && text[at + 1] == c) {
            out += c;
            at += 2;
            continue;
        }
        if (c == '}') {
            throw FormNameError("a lone \"}\" (write \"}}\" for a brace)");
        }
        if (c != '{') {
            out += c;
            ++at;
            continue;
        }
        const std::size_t close = text.find('}', at);
        // With no closing brace the length is 0, so the name is empty and the test below throws.
        const std::string_view inside =
            text.substr(at + 1, close == std::string_view::npos ? 0 : close - at - 1);
        const bool decimal = inside.ends_with(":dec");
        const std::string_view name = decimal ? inside.substr(0, inside.size() - 4) : inside;
        if (close == std::string_view::npos || name.empty() ||
            !std::all_of(name.begin(), name.end(), IsNameCharacter)) {
            throw FormNameError(
                "a lone \"{\" (write \"{{\" for a brace, \"{Name}\" or \"{Name:dec}\" for a form)");
        }
        const auto found = names.find(name);
        if (found == names.end()) {
            throw FormNameError(
                fmt::format("no form \"{}\" to name: a built-in form, or a form or character of "
                            "this file with a form_id",
                            name));
        }
        out += decimal ? fmt::format("{}", found->second) : fmt::format("0x{:x}", found->second);
        at = close + 1;
    }
    return out;
}

// The reverse of ExpandFormNames: expanding the result with the same table gives the original text
// back. Numbers that would not survive that round trip are left as they are.
std::string NameFormIDs(std::string_view text, const FormNameTable& names) {
    std::map<RE::FormID, std::string> byID;
    for (const auto& [name, formID] : names) {
        // An editor ID that a name cannot spell (game text with a line break) stays a number.
        if (!name.empty() && std::all_of(name.begin(), name.end(), IsNameCharacter)) {
            // emplace keeps the first name met for a form ID, so a second name for the same ID is
            // ignored.
            byID.emplace(formID, name);
        }
    }
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        // Braces in the text are doubled, or the expansion would take them for the start or end of
        // a name.
        if (c == '{' || c == '}') {
            out += std::string(2, c);
            ++at;
            continue;
        }
        // A digit inside a word is not the start of a number, so the 2 in "UnequipItem2" is copied
        // as it is.
        const bool boundary = at == 0 || !IsNameCharacter(text[at - 1]);
        const bool hex = c == '0' && at + 2 < text.size() && text[at + 1] == 'x' && IsHexDigit(text[at + 2]);
        if (!boundary || !std::isdigit(static_cast<unsigned char>(c))) {
            out += c;
            ++at;
            continue;
        }
        std::size_t end = hex ? at + 2 : at;
        while (end < text.size() &&
               (hex ? IsHexDigit(text[end]) : std::isdigit(static_cast<unsigned char>(text[end])))) {
            ++end;
        }
        const std::string_view token = text.substr(at, end - at);
        std::optional<std::string> named;
        // The number must also end at a word boundary: in "20a" the 20 is copied unnamed.
        if (end == text.size() || !IsNameCharacter(text[end])) {
            const unsigned long long value =
                std::stoull(std::string(hex ? token.substr(2) : token), nullptr, hex ? 16 : 10);
            // The range is tested before narrowing; otherwise 4294967316 would wrap to 20 and take
            // that form's name.
            const auto found = value <= 0xFFFFFFFF ? byID.find(static_cast<RE::FormID>(value)) : byID.end();
            const std::string written = found == byID.end() ? ""
                                        : hex               ? fmt::format("0x{:x}", found->first)
                                                            : fmt::format("{}", found->first);
            // The spelling has to match what expansion would write. "0x1F" and "007" stay numbers
            // because they would come back as "0x1f" and "7". The player's ID is never named.
            if (found != byID.end() && written == token && found->first != RE::kPlayerFormID) {
                named = hex ? "{" + found->second + "}" : "{" + found->second + ":dec}";
            }
        }
        out += named.value_or(std::string(token));
        at = end;
    }
    return out;
}

// The file must be the text root was parsed from, or the positions point elsewhere. fn receives
// the raw source between the delimiters, with escapes still undecoded, and its result goes back in
// the same way.
std::string RewriteNamedTexts(std::string_view file, const toml::table& root,
                              std::string (*fn)(std::string_view, const FormNameTable&)) {
    const FormNameTable names = FormNamesOf(root);
    const Lines lines(file);
    struct Span {
        std::size_t begin;
        std::size_t end;
        std::uint32_t line;
    };
    std::vector<Span> spans;
    for (const toml::node* node : NamedTexts(root)) {
        const std::size_t begin = lines.Offset(node->source().begin);
        const std::size_t end = lines.Offset(node->source().end);
        const std::size_t delimiter = DelimiterLength(file.substr(begin, end - begin));
        // Too short to hold both delimiters; the span's begin would lie past its end. An empty ""
        // passes with an empty span.
        if (end - begin < 2 * delimiter) {
            continue;
        }
        spans.push_back({begin + delimiter, end - delimiter, node->source().begin.line});
    }
    // The copying below moves forward through the file, so the spans must be in source order.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    std::string out;
    std::size_t copied = 0;
    for (const Span& span : spans) {
        out.append(file.substr(copied, span.begin - copied));
        try {
            out += fn(file.substr(span.begin, span.end - span.begin), names);
        } catch (const FormNameError& error) {
            // Puts the line on which the string begins in front of the message, even if the fault
            // is further down a multi-line string.
            throw FormNameError(fmt::format("{}: {}", span.line, error.what()));
        }
        copied = span.end;
    }
    // The text after the last span, or the whole file when there was none.
    out.append(file.substr(copied));
    return out;
}

} // namespace sim
