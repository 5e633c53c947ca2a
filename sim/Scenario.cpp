/*
 * Turns a TOML scenario file into a Scenario, sets up a simulated game world from it, plays its
 * steps and judges the outcome. LoadScenario hands the text to ParseScenario, which guards the
 * parser, reads the sections through one Reader and then cross-checks names, outfits and reused
 * characters. BuildWorld fills a World from the result, ApplyStep changes that World one step at a
 * time, and Evaluate compares console lines, log lines and world state with one Expectation. A
 * malformed file throws ScenarioError, while ApplyStep and Evaluate return a message on failure
 * and nullopt on success. OverrideScriptTiming has to run before BuildWorld, which passes the
 * characters' answers on to the world.
 */
#include "Scenario.h"

#include "BuiltinForms.h"
#include "DataFile.h"
#include "FormNames.h"
#include "config/SettingsText.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <toml++/toml.h>

namespace sim {

ScenarioError::ScenarioError(const std::string& file, std::int64_t line, const std::string& what)
    : std::runtime_error(fmt::format("{}:{}: {}", file, line, what)) {}

namespace {

// Typed access to a parsed TOML tree that knows the file name for its errors. The getters share
// one rule: an absent key gives the fallback or an empty result unless it is required, while a key
// that is present with the wrong type throws instead of falling back.
class Reader {
  public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    // Since this never returns, callers may use a value straight after testing it, without an else
    // branch. The line reported is the node's own, so pass the most specific node at hand.
    [[noreturn]] void Fail(const toml::node& node, const std::string& what) const {
        throw ScenarioError(file_, node.source().begin.line, what);
    }

    // The returned reference points into the parsed tree, so it is valid only as long as the root
    // table lives.
    const toml::table& Table(const toml::node& node, const std::string& what) const {
        if (!node.is_table()) {
            Fail(node, what + " must be a table");
        }
        return *node.as_table();
    }

    // Throws at the first key outside the list, with the line of that key's value. Each section
    // calls this before reading its values, so a misspelt optional key is reported instead of
    // silently giving its default.
    void AllowOnly(const toml::table& table, std::initializer_list<const char*> keys,
                   const std::string& where) const {
        const std::set<std::string_view> allowed(keys.begin(), keys.end());
        for (const auto& [key, value] : table) {
            if (!allowed.count(key.str())) {
                Fail(value, fmt::format("unknown key \"{}\" in {}", key.str(), where));
            }
        }
    }

    // With required set, the key must be there, but an empty string still passes. Callers that
    // also need some text must test for that themselves, as ReadStep does with its need helper.
    std::string String(const toml::table& table, const char* key, const std::string& fallback,
                       bool required = false) const {
        const toml::node* node = table.get(key);
        if (!node) {
            if (required) {
                // There is no node to point at when the key is missing, so the line of the
                // enclosing table is reported instead of going through Fail.
                throw ScenarioError(file_, table.source().begin.line, fmt::format("missing key \"{}\"", key));
            }
            return fallback;
        }
        if (!node->is_string()) {
            Fail(*node, fmt::format("\"{}\" must be a string", key));
        }
        return std::string(node->as_string()->get());
    }

    // Strict about type: 3 is accepted, while 3.0 and "3" throw. Range checks and narrowing are
    // left to the callers, which is why the full 64-bit value is returned.
    std::int64_t Int(const toml::table& table, const char* key, std::int64_t fallback) const {
        const toml::node* node = table.get(key);
        if (!node) {
            return fallback;
        }
        if (!node->is_integer()) {
            Fail(*node, fmt::format("\"{}\" must be an integer", key));
        }
        return node->as_integer()->get();
    }

    bool Bool(const toml::table& table, const char* key, bool fallback) const {
        const toml::node* node = table.get(key);
        if (!node) {
            return fallback;
        }
        if (!node->is_boolean()) {
            Fail(*node, fmt::format("\"{}\" must be true or false", key));
        }
        return node->as_boolean()->get();
    }

    // Gives nullopt only when the key is absent, so callers can choose their own default. Anything
    // other than exactly three numbers throws.
    std::optional<RE::NiPoint3> Position(const toml::table& table, const char* key) const {
        const toml::node* node = table.get(key);
        if (!node) {
            return std::nullopt;
        }
        const toml::array* array = node->as_array();
        if (!array || array->size() != 3) {
            Fail(*node, fmt::format("\"{}\" must be [x, y, z]", key));
        }
        float xyz[3];
        for (std::size_t i = 0; i < 3; ++i) {
            const toml::node& part = *array->get(i);
            // TOML keeps integers and floats apart, so both are accepted here and [2, 0.5, 0]
            // works without writing 2.0.
            if (part.is_integer()) {
                xyz[i] = static_cast<float>(part.as_integer()->get());
            } else if (part.is_floating_point()) {
                xyz[i] = static_cast<float>(part.as_floating_point()->get());
            } else {
                Fail(part, "a coordinate must be a number");
            }
        }
        return RE::NiPoint3{xyz[0], xyz[1], xyz[2]};
    }

    // An absent key and an empty array both give an empty vector. A single string that is not in
    // an array throws.
    std::vector<std::string> Strings(const toml::table& table, const char* key) const {
        std::vector<std::string> out;
        const toml::node* node = table.get(key);
        if (!node) {
            return out;
        }
        const toml::array* array = node->as_array();
        if (!array) {
            Fail(*node, fmt::format("\"{}\" must be an array of strings", key));
        }
        for (const toml::node& item : *array) {
            if (!item.is_string()) {
                Fail(item, fmt::format("\"{}\" must hold strings only", key));
            }
            out.emplace_back(item.as_string()->get());
        }
        return out;
    }

    // A text that may name forms ("{Guard}"), with every name expanded.
    std::string Named(const toml::node& node, const std::string& text, const FormNameTable& names) const {
        try {
            return ExpandFormNames(text, names);
        } catch (const FormNameError& error) {
            Fail(node, error.what());
        }
    }

    std::vector<std::string> NamedStrings(const toml::table& table, const char* key,
                                          const FormNameTable& names) const {
        std::vector<std::string> out = Strings(table, key);
        // Strings has already proved that the key, if present, is an array of strings and kept its
        // order. Index i therefore matches in both, and a bad form name is reported at its own
        // element's line rather than at the array's.
        if (const toml::array* array = table[key].as_array()) {
            for (std::size_t i = 0; i < out.size(); ++i) {
                out[i] = Named(*array->get(i), out[i], names);
            }
        }
        return out;
    }

    // Returns pointers into the parsed tree, not copies, so the root table must outlive the
    // result. An absent key gives an empty vector, which lets callers loop without a separate
    // test.
    std::vector<const toml::table*> Tables(const toml::table& table, const char* key) const {
        std::vector<const toml::table*> out;
        const toml::node* node = table.get(key);
        if (!node) {
            return out;
        }
        const toml::array* array = node->as_array();
        if (!array) {
            Fail(*node, fmt::format("\"{}\" must be an array of tables", key));
        }
        for (const toml::node& item : *array) {
            out.push_back(&Table(item, key));
        }
        return out;
    }

    // An omitted form_id reads as 0, which passes and stands for no ID given. The accepted range
    // is 0 to 0xFFFFFFFF without the player's ID, and only a value in that range reaches the
    // narrowing cast.
    RE::FormID FormID(const toml::table& table) const {
        const std::int64_t id = Int(table, "form_id", 0);
        if (id < 0 || id > 0xFFFFFFFF || id == RE::kPlayerFormID) {
            // The dereference holds because the fallback 0 passes the test above, so getting here
            // means the key is in the table.
            Fail(*table.get("form_id"), "form_id must be a 32-bit form ID other than the player's");
        }
        return static_cast<RE::FormID>(id);
    }

    // Accepts an integer code as it is, or a text of which only the first byte counts: "E" gives
    // 69, the same as key = 69.
    int Key(const toml::table& table) const {
        const toml::node* node = table.get("key");
        if (!node) {
            throw ScenarioError(file_, table.source().begin.line, "missing key \"key\"");
        }
        if (node->is_integer()) {
            return static_cast<int>(node->as_integer()->get());
        }
        if (node->is_string() && !node->as_string()->get().empty()) {
            return static_cast<signed char>(node->as_string()->get()[0]);
        }
        Fail(*node, "\"key\" must be a virtual-key code or a non-empty text");
    }

    // Each entry becomes one ItemDescription that keeps its line, because the item name is checked
    // much later, by CheckNames, when the TOML node is no longer at hand.
    std::vector<ItemDescription> Inventory(const toml::table& table) const {
        std::vector<ItemDescription> items;
        for (const toml::table* entry : Tables(table, "inventory")) {
            AllowOnly(*entry, {"item", "count", "stacks", "equipped"}, "an inventory entry");
            ItemDescription item;
            item.line = entry->source().begin.line;
            item.item = String(*entry, "item", "", true);
            item.equipped = Bool(*entry, "equipped", false);
            // "stacks" lists separate piles of the item and takes the place of "count", which is
            // read only without it. stacks = [2, 5] gives two stacks, while count = 7 gives one
            // stack of 7.
            if (const toml::node* stacks = entry->get("stacks")) {
                if (!stacks->is_array()) {
                    Fail(*stacks, "\"stacks\" must be an array of counts");
                }
                for (const toml::node& stack : *stacks->as_array()) {
                    if (!stack.is_integer() || stack.as_integer()->get() < 0) {
                        Fail(stack, "a stack count must be a non-negative integer");
                    }
                    item.stacks.push_back(static_cast<std::uint32_t>(stack.as_integer()->get()));
                }
            } else {
                // With neither key the item has a single stack of 1. A negative count becomes 0
                // here, whereas a negative entry in "stacks" throws.
                item.stacks.push_back(
                    static_cast<std::uint32_t>(std::max<std::int64_t>(Int(*entry, "count", 1), 0)));
            }
            items.push_back(std::move(item));
        }
        return items;
    }

    // Writes the table back out as TOML text, the form in which WriteSettingsFile needs it. The
    // key must be present, since the node is dereferenced at once; callers test for it first.
    std::string SettingsText(const toml::table& table, const char* key) const {
        const toml::node* node = table.get(key);
        std::ostringstream out;
        out << Table(*node, key);
        return out.str();
    }

    // A count per call name: one integer for every name, or a table naming some of them; over the fallback.
    std::map<std::string, int> PerName(const toml::table& table, const char* key,
                                       const std::vector<std::string>& names,
                                       std::map<std::string, int> fallback, int lowest) const {
        const toml::node* node = table.get(key);
        if (!node) {
            return fallback;
        }
        // Used for both the single integer and the table entries, so the lower bound holds in
        // either form.
        auto count = [&](const toml::node& value) {
            if (!value.is_integer() || value.as_integer()->get() < lowest) {
                Fail(value, fmt::format("\"{}\" must hold integers of at least {}", key, lowest));
            }
            return static_cast<int>(value.as_integer()->get());
        };
        if (!node->is_table()) {
            const int all = count(*node);
            for (const std::string& name : names) {
                fallback[name] = all;
            }
            return fallback;
        }
        for (const auto& [name, value] : *node->as_table()) {
            // An empty names list means that every name is accepted. In that case a plain integer
            // would have nothing to apply to, which is why ReadAnswerSplit insists on a table
            // before it calls this.
            if (!names.empty() && std::find(names.begin(), names.end(), name.str()) == names.end()) {
                Fail(value, fmt::format("\"{}\" names no call \"{}\"", key, name.str()));
            }
            fallback[std::string(name.str())] = count(value);
        }
        return fallback;
    }

  private:
    std::string file_;
};

// An answer keyword's frame relative to its ready keyword; the ready keywords themselves do not move.
std::map<std::string, int> ReadAnswerSplit(const Reader& r, const toml::table& table,
                                           std::map<std::string, int> fallback) {
    const toml::node* node = table.get("answer_split");
    if (node && !node->is_table()) {
        r.Fail(*node, "\"answer_split\" must be a table of keyword = frames");
    }
    auto split = r.PerName(table, "answer_split", {}, std::move(fallback), -1000);
    // These two names are looked for after the merge. The fallback is either empty or has been
    // through this same check, so a hit can only come from this table, and node is not null when
    // Fail dereferences it.
    for (const char* ready : {"QVCandidateCheckReady", "QVCorpseCheckReady"}) {
        if (split.count(ready)) {
            r.Fail(*node,
                   fmt::format("\"answer_split\" moves the other keywords, not the ready keyword {}", ready));
        }
    }
    return split;
}

// Serves both [[check]], which is tied to a frame, and [expect], which has none. withFrame decides
// whether "frame" is allowed and required; for [expect] e.frame stays unset.
Expectation ReadExpectation(const Reader& r, const toml::table& table, bool withFrame, std::uint64_t frames,
                            const FormNameTable& names) {
    if (withFrame) {
        r.AllowOnly(table,
                    {"frame", "console_in_order", "console_contains", "console_absent", "console_count",
                     "console_total", "log_contains", "log_absent", "log_in_order", "items", "keywords"},
                    "[[check]]");
    } else {
        r.AllowOnly(table,
                    {"console_in_order", "console_contains", "console_absent", "console_count",
                     "console_total", "log_contains", "log_absent", "log_in_order", "items", "keywords"},
                    "[expect]");
    }
    Expectation e;
    e.line = table.source().begin.line;
    // Counts keys rather than values: a [[check]] with nothing but its frame has size 1 and holds
    // nothing, and an empty [expect] has size 0. CheckSomethingExpected relies on this flag.
    e.holdsAnything = table.size() > (withFrame ? 1u : 0u);
    if (withFrame) {
        const std::int64_t frame = r.Int(table, "frame", -1);
        if (frame < 0) {
            r.Fail(table, "[[check]] needs a frame of 0 or more");
        }
        e.frame = static_cast<std::uint64_t>(frame);
        // A check may sit at the frame count itself, one later than the last step. With frames =
        // 30, steps run at 0 to 29 and checks are allowed at 0 to 30.
        if (*e.frame > frames) {
            r.Fail(*table.get("frame"),
                   fmt::format("a [[check]] at frame {} is never made: the scenario ends after frame {}",
                               *e.frame, frames));
        }
    }
    e.consoleInOrder = r.NamedStrings(table, "console_in_order", names);
    e.consoleContains = r.NamedStrings(table, "console_contains", names);
    e.consoleAbsent = r.NamedStrings(table, "console_absent", names);
    e.logContains = r.NamedStrings(table, "log_contains", names);
    e.logAbsent = r.NamedStrings(table, "log_absent", names);
    e.logInOrder = r.NamedStrings(table, "log_in_order", names);
    // An omitted total reads as -1 and leaves consoleTotal unset, so Evaluate skips that test. A
    // total of 0 is a real expectation: no console line at all.
    if (const std::int64_t total = r.Int(table, "console_total", -1); total >= 0) {
        e.consoleTotal = static_cast<std::size_t>(total);
    }
    for (const toml::table* count : r.Tables(table, "console_count")) {
        r.AllowOnly(*count, {"line", "count"}, "console_count");
        const std::string line = r.String(*count, "line", "", true);
        e.consoleCount.emplace_back(
            r.Named(*count->get("line"), line, names),
            static_cast<std::size_t>(std::max<std::int64_t>(r.Int(*count, "count", 1), 0)));
    }
    for (const toml::table* item : r.Tables(table, "items")) {
        r.AllowOnly(*item, {"ref", "item", "count", "equipped"}, "items");
        ItemExpectation x;
        x.line = item->source().begin.line;
        x.ref = r.String(*item, "ref", "", true);
        x.item = r.String(*item, "item", "", true);
        x.count = static_cast<std::uint32_t>(std::max<std::int64_t>(r.Int(*item, "count", 1), 0));
        // Set only when the file has the key. The three cases must stay apart: true and false are
        // both tested by Evaluate, while an unset value means that only the count matters.
        if (item->get("equipped")) {
            x.equipped = r.Bool(*item, "equipped", false);
        }
        e.items.push_back(std::move(x));
    }
    for (const toml::table* keyword : r.Tables(table, "keywords")) {
        r.AllowOnly(*keyword, {"ref", "keyword", "present"}, "keywords");
        e.keywords.push_back({r.String(*keyword, "ref", "", true), r.String(*keyword, "keyword", "", true),
                              r.Bool(*keyword, "present", true), keyword->source().begin.line});
    }
    return e;
}

// What each step takes besides "frame" and "do": a key it would ignore is a
// mistake in the file, not a choice.
const std::map<std::string, std::set<std::string>>& StepKeys() {
    // Built once on first use and never changed, so the iterator that ReadStep takes from it stays
    // valid. A key added here must also go into the AllowOnly list in ReadStep, which runs first
    // and would otherwise reject it.
    static const std::map<std::string, std::set<std::string>> keys = {
        {"key_down", {"key"}},
        {"key_up", {"key"}},
        {"tap", {"key", "frames"}},
        {"open_menu", {"menu", "ref"}},
        {"close_menu", {"menu", "ref"}},
        {"kill", {"ref"}},
        {"revive", {"ref"}},
        {"enter", {"ref", "cell", "position"}},
        {"leave", {"ref"}},
        {"move", {"ref", "cell", "position"}},
        {"loading_screen", {"cell", "position"}},
        {"take", {"ref", "item", "count"}},
        {"give", {"ref", "item", "count", "equipped"}},
        {"add_keyword", {"ref", "keyword"}},
        {"remove_keyword", {"ref", "keyword"}},
        {"settings", {"settings", "settings_text"}},
        {"player_enter", {}},
        {"player_leave", {}},
        {"console", {"line"}},
        {"reuse", {"ref", "cell", "position"}}};
    return keys;
}

// Checks a step in layers: keys known to no step, then frame and action, then keys this action
// does not take, then the values it needs. Names of characters, items and keywords are only stored
// here; CheckNames tests them once the whole file is read.
Step ReadStep(const Reader& r, const toml::table& table, std::uint64_t frames, const FormNameTable& names) {
    r.AllowOnly(table,
                {"frame", "do", "ref", "key", "frames", "menu", "cell", "position", "item", "count",
                 "equipped", "keyword", "settings", "settings_text", "line"},
                "[[step]]");
    Step step;
    step.line = table.source().begin.line;
    // The fallback -1 makes a missing frame and a negative one fail in the same way, before the
    // value is cast to unsigned.
    const std::int64_t frame = r.Int(table, "frame", -1);
    if (frame < 0) {
        r.Fail(table, "a step needs a frame of 0 or more");
    }
    step.frame = static_cast<std::uint64_t>(frame);
    step.action = r.String(table, "do", "", true);
    const auto takes = StepKeys().find(step.action);
    if (takes == StepKeys().end()) {
        r.Fail(*table.get("do"), fmt::format("unknown step \"{}\"", step.action));
    }
    for (const auto& [key, value] : table) {
        if (key.str() != "frame" && key.str() != "do" && !takes->second.count(std::string(key.str()))) {
            r.Fail(value, fmt::format("step \"{}\" does not take \"{}\"", step.action, key.str()));
        }
    }
    // The last playable frame is frames - 1, so a step at frame 30 of a 30-frame scenario is
    // refused instead of being silently left out.
    if (step.frame >= frames) {
        r.Fail(*table.get("frame"),
               fmt::format("a step at frame {} never runs: the scenario plays frames 0 to {}", step.frame,
                           frames - 1));
    }
    step.ref = r.String(table, "ref", "");
    step.menu = r.String(table, "menu", "");
    step.cell = r.String(table, "cell", "");
    step.position = r.Position(table, "position");
    step.item = r.String(table, "item", "");
    // The count stays unset when omitted because its default depends on the action: ApplyStep
    // takes all of the item for "take" but gives one for "give".
    if (table.get("count")) {
        step.count = static_cast<std::uint32_t>(std::max<std::int64_t>(r.Int(table, "count", 1), 0));
    }
    step.equipped = r.Bool(table, "equipped", false);
    step.keyword = r.String(table, "keyword", "");
    step.consoleLine = r.String(table, "line", "");
    // Expansion needs the TOML node for its error line, so it runs only when the key exists. An
    // omitted line stays empty.
    if (table.get("line")) {
        step.consoleLine = r.Named(*table.get("line"), step.consoleLine, names);
    }
    // Only these actions have a key, and Key throws when it is missing, so the call has to stay
    // inside this test. Of the three only "tap" accepts "frames", and its hold time is raised to
    // at least 1.
    if (step.action == "key_down" || step.action == "key_up" || step.action == "tap") {
        step.key = r.Key(table);
        step.holdFrames = static_cast<std::uint64_t>(std::max<std::int64_t>(r.Int(table, "frames", 1), 1));
    }
    // Optional strings were read with an empty fallback, so this one test catches both a missing
    // key and an empty text.
    auto need = [&](const std::string& value, const char* key) {
        if (value.empty()) {
            r.Fail(table, fmt::format("step \"{}\" needs \"{}\"", step.action, key));
        }
    };
    const std::string& a = step.action;
    if (a == "open_menu" || a == "close_menu") {
        need(step.menu, "menu");
    }
    // "reuse" is left out of this list because LinkNewcomers checks its ref against the characters
    // declared with "reuses".
    if (a == "kill" || a == "revive" || a == "enter" || a == "leave" || a == "move" || a == "take" ||
        a == "give" || a == "add_keyword" || a == "remove_keyword") {
        need(step.ref, "ref");
    }
    if (a == "take" || a == "give") {
        need(step.item, "item");
    }
    if (a == "add_keyword" || a == "remove_keyword") {
        need(step.keyword, "keyword");
    }
    if (a == "loading_screen") {
        need(step.cell, "cell");
    }
    if (a == "console") {
        need(step.consoleLine, "line");
    }
    if (a == "settings") {
        // A [settings] table is turned back into TOML text, whereas settings_text is kept exactly
        // as written, so it can hold text that is not valid settings. One of the two has to be
        // given.
        if (table.get("settings")) {
            step.settingsText = r.SettingsText(table, "settings");
        } else {
            step.settingsText = r.String(table, "settings_text", "", true);
        }
    }
    return step;
}

// Goes through the file kind by kind, not in the order it is written. All keywords therefore come
// first in s.forms, ahead of the armors and weapons that may carry them, and BuildWorld adds the
// forms in that same order.
void ReadForms(const Reader& r, const toml::table& root, Scenario& s) {
    for (const char* kind : {"keyword", "armor", "weapon", "misc", "cell"}) {
        for (const toml::table* table : r.Tables(root, kind)) {
            r.AllowOnly(*table, {"id", "form_id", "keywords", "playable", "name"},
                        fmt::format("[[{}]]", kind));
            FormDescription form;
            form.kind = kind;
            form.id = r.String(*table, "id", "", true);
            form.formID = r.FormID(*table);
            form.keywords = r.Strings(*table, "keywords");
            form.playable = r.Bool(*table, "playable", true);
            s.forms.push_back(std::move(form));
        }
    }
}

// Without the key the verdict is "ok", so the failing branch is reached only when the key is
// present and its node can be dereferenced.
Answer ReadAnswer(const Reader& r, const toml::table& table) {
    const std::string answer = r.String(table, "answer", "ok");
    if (answer == "ok") {
        return Answer::kOK;
    }
    if (answer == "ng") {
        return Answer::kNG;
    }
    if (answer == "never") {
        return Answer::kNever;
    }
    r.Fail(*table.get("answer"), "answer must be \"ok\", \"ng\" or \"never\"");
}

// The scenario-wide script answers are the defaults for the delay, the keyword delays and the
// answer split, and the character's own keys go over them. [scenario] must therefore be read
// before any character.
ActorDescription ReadCharacter(const Reader& r, const toml::table& table, const ScriptAnswers& script) {
    r.AllowOnly(table,
                {"id", "form_id", "name", "race", "cell", "position", "dead", "present", "keywords",
                 "inventory", "answer", "answer_delay", "show_suit", "temperature", "sealed", "reuses",
                 "keyword_delay", "answer_split", "never_answer"},
                "[[character]]");
    ActorDescription actor;
    CharacterDescription& c = actor.character;
    c.editorID = r.String(table, "id", "", true);
    // Steps and expectations refer to the player by this id, so a character using it would make
    // those references ambiguous.
    if (c.editorID == "player") {
        r.Fail(table, "\"player\" names the player; pick another id");
    }
    c.formID = r.FormID(table);
    c.displayName = r.String(table, "name", c.editorID);
    c.race = r.String(table, "race", "human");
    // Tested here because the race is stored as plain text, so a misspelt one would not be noticed
    // by a conversion to an enum.
    if (c.race != "human" && c.race != "other" && c.race != "none") {
        r.Fail(*table.get("race"), "race must be \"human\", \"other\" or \"none\"");
    }
    actor.cell = r.String(table, "cell", "");
    c.position = r.Position(table, "position").value_or(RE::NiPoint3{2, 0, 0});
    c.dead = r.Bool(table, "dead", false);
    c.present = r.Bool(table, "present", true);
    actor.keywords = r.Strings(table, "keywords");
    actor.inventory = r.Inventory(table);
    c.answers.verdict = ReadAnswer(r, table);
    c.answers.delay = static_cast<int>(r.Int(table, "answer_delay", script.delay));
    c.answers.keywordDelay = r.PerName(table, "keyword_delay", KeywordCallNames(), script.keywordDelay, 0);
    c.answers.answerSplit = ReadAnswerSplit(r, table, script.answerSplit);
    // Unlike the two settings above it, this one has no scenario-wide default. Its counts start at
    // 1, and names the file leaves out are not in the map.
    c.answers.neverAnswer = r.PerName(table, "never_answer", CheckCallNames(), {}, 1);
    c.answers.showSuit = r.Bool(table, "show_suit", false);
    const std::string temperature = r.String(table, "temperature", "normal");
    if (temperature != "normal" && temperature != "low" && temperature != "high") {
        r.Fail(*table.get("temperature"), "temperature must be \"normal\", \"low\" or \"high\"");
    }
    c.answers.temperature = temperature == "low"    ? Temperature::kLow
                            : temperature == "high" ? Temperature::kHigh
                                                    : Temperature::kNormal;
    c.answers.sealed = r.Bool(table, "sealed", false);
    actor.reuses = r.String(table, "reuses", "");
    return actor;
}

// Every editor ID the file may name: the built-in forms (whether or not the data
// file is installed, so a file without it still names them right), the file's
// own forms, and the keywords its forms and characters are declared with.
struct Declared {
    std::set<std::string> refs = {"player"};
    std::set<std::string> items;
    std::set<std::string> keywords;
    std::set<std::string> forms;
};

// Works from the Scenario alone, with no World, so names can be checked before anything is built.
Declared Declarations(const Scenario& s) {
    Declared d;
    for (const BuiltinForm& form : kBuiltinForms) {
        d.forms.insert(form.editorID);
        // A race goes into forms only, so it can be named in the player's ranks but not as an item
        // or a keyword.
        if (form.kind == BuiltinKind::kKeyword) {
            d.keywords.insert(form.editorID);
        } else if (form.kind != BuiltinKind::kRace) {
            d.items.insert(form.editorID);
        }
    }
    for (const FormDescription& form : s.forms) {
        d.forms.insert(form.id);
        if (form.kind == "keyword") {
            d.keywords.insert(form.id);
        } else if (form.kind != "cell") {
            d.items.insert(form.id);
        }
        // Using a keyword on a form declares it; it needs no [[keyword]] entry of its own.
        d.keywords.insert(form.keywords.begin(), form.keywords.end());
    }
    // This has to come before the characters' keywords are added. BuildWorld looks up the player's
    // ranks before it creates any character, so a keyword that only a character carries is not
    // accepted as a rank form.
    d.forms.insert(d.keywords.begin(), d.keywords.end());
    for (const ActorDescription& actor : s.characters) {
        d.refs.insert(actor.character.editorID);
        d.keywords.insert(actor.keywords.begin(), actor.keywords.end());
    }
    return d;
}

// Names that steps and expectations use must be declared, so a typo is a malformed
// file rather than an expectation that holds of nothing.
void CheckNames(const Scenario& s) {
    const Declared d = Declarations(s);
    auto check = [&](const std::set<std::string>& known, const char* what, const std::string& name,
                     std::int64_t line) {
        // An empty name means that the step or entry does not use that field, so it passes. Fields
        // that an action does need were already tested in ReadStep.
        if (!name.empty() && !known.count(name)) {
            throw ScenarioError(s.path, line, fmt::format("no {} \"{}\"", what, name));
        }
    };
    auto inventory = [&](const std::vector<ItemDescription>& items) {
        for (const ItemDescription& item : items) {
            check(d.items, "item", item.item, item.line);
        }
    };
    inventory(s.player.inventory);
    for (const RankDescription& rank : s.player.ranks) {
        check(d.forms, "form", rank.form, rank.line);
    }
    for (const ActorDescription& actor : s.characters) {
        inventory(actor.inventory);
    }
    for (const Step& step : s.steps) {
        check(d.refs, "character", step.ref, step.line);
        check(d.items, "item", step.item, step.line);
        check(d.keywords, "keyword", step.keyword, step.line);
    }
    for (const Expectation& e : s.checks) {
        for (const ItemExpectation& item : e.items) {
            check(d.refs, "character", item.ref, item.line);
            check(d.items, "item", item.item, item.line);
        }
        for (const KeywordExpectation& keyword : e.keywords) {
            check(d.refs, "character", keyword.ref, keyword.line);
            check(d.keywords, "keyword", keyword.keyword, keyword.line);
        }
    }
}

// Checked last, so a file that is malformed in another way is told that first.
void CheckSomethingExpected(const Scenario& s) {
    const bool any =
        std::any_of(s.checks.begin(), s.checks.end(), [](const Expectation& e) { return e.holdsAnything; });
    if (!any) {
        throw ScenarioError(s.path, 1,
                            "nothing is expected: neither [expect] nor any [[check]] holds an expectation");
    }
}

// The game never shows a character wearing two armors in one slot, so a world
// that starts so is malformed rather than a state the plug-in must handle.
void CheckStartingOutfits(const Scenario& s) {
    // Maps each known armor to a mask of the slots it fills. Items that are not armor have no
    // entry and are skipped below.
    std::map<std::string, std::uint32_t> slots;
    if (s.dataFile) {
        for (const DataFileArmor& suit : kDataFileArmors) {
            slots[suit.editorID] = ArmorSlots(suit.keywords);
        }
    }
    // Comes after the data file's armors so that a form declared in the scenario under the same id
    // replaces the slots of the installed one.
    for (const FormDescription& form : s.forms) {
        if (form.kind == "armor") {
            slots[form.id] = ArmorSlots(form.keywords);
        }
    }
    auto check = [&](const std::string& who, const std::vector<ItemDescription>& inventory) {
        std::vector<const ItemDescription*> worn;
        for (const ItemDescription& item : inventory) {
            const auto it = slots.find(item.item);
            if (!item.equipped || it == slots.end()) {
                continue;
            }
            for (const ItemDescription* other : worn) {
                // Each worn armor is compared with those listed before it. Masks 0b011 and 0b110
                // share 0b010 and are refused, while 0b001 and 0b110 share nothing. The error
                // points at the later of the two entries.
                const std::uint32_t shared = slots[other->item] & it->second;
                // The same item listed twice is not a clash, so one armor may appear in several
                // entries that are marked as equipped.
                if (other->item != item.item && shared) {
                    throw ScenarioError(s.path, item.line,
                                        fmt::format("{} starts wearing {} and {}, which share the {} slot",
                                                    who, other->item, item.item, SlotName(shared)));
                }
            }
            worn.push_back(&item);
        }
    };
    check("the player", s.player.inventory);
    for (const ActorDescription& actor : s.characters) {
        check(actor.character.editorID, actor.inventory);
    }
}

// A "reuse" step makes a character declared with "reuses", once, in the memory of another declared
// character that a loading screen frees first.
void LinkNewcomers(Scenario& s) {
    // Holds the characters that exist from the start, the only ones whose memory may be reused. If
    // B reuses A, A has to be in this set, so C cannot reuse B.
    std::set<std::string> plain;
    std::set<std::string> made;
    for (const auto& actor : s.characters) {
        if (actor.reuses.empty()) {
            plain.insert(actor.character.editorID);
        }
    }
    for (const auto& actor : s.characters) {
        if (!actor.reuses.empty() && !plain.count(actor.reuses)) {
            throw ScenarioError(s.path, 0,
                                fmt::format("\"{}\" reuses \"{}\", which is no character of its own",
                                            actor.character.editorID, actor.reuses));
        }
    }
    for (Step& step : s.steps) {
        if (step.action != "reuse") {
            continue;
        }
        const auto actor =
            std::find_if(s.characters.begin(), s.characters.end(),
                         [&](const ActorDescription& a) { return a.character.editorID == step.ref; });
        if (actor == s.characters.end() || actor->reuses.empty()) {
            throw ScenarioError(s.path, step.line, "a reuse step names a character declared with \"reuses\"");
        }
        // insert reports false for an id already in the set, so a second "reuse" step for the same
        // character is refused when the file is read.
        if (!made.insert(step.ref).second) {
            throw ScenarioError(s.path, step.line, fmt::format("\"{}\" is made twice", step.ref));
        }
        // The step gets its own copy of the description, so a later change to s.characters does
        // not reach it. That is why OverrideScriptTiming goes through the steps as well.
        step.newcomer = *actor;
    }
}

} // namespace

namespace {
// Maps the text to its enum value and lists the accepted names in the error. A new order needs an
// entry in the map and a mention in that message.
LoaderOrder ReadLoaderOrder(const Reader& r, const toml::table& t) {
    static const std::map<std::string, LoaderOrder> kOrders{
        {"ui-at-message-0", LoaderOrder::kUIAtMessageZero},
        {"real", LoaderOrder::kReal},
        {"real-main-menu-open", LoaderOrder::kRealMainMenuOpen},
        {"ui-after-all-messages", LoaderOrder::kUIAfterAllMessages}};
    const std::string name = r.String(t, "loader_order", "ui-at-message-0");
    const auto found = kOrders.find(name);
    if (found == kOrders.end()) {
        r.Fail(*t.get("loader_order"), fmt::format("unknown loader_order \"{}\" (ui-at-message-0, real, "
                                                   "real-main-menu-open, ui-after-all-messages)",
                                                   name));
    }
    return found->second;
}
} // namespace

Scenario LoadScenario(const std::string& path) {
    // Also refuses a directory, which an ifstream might open without giving any text.
    if (!std::filesystem::is_regular_file(path)) {
        throw ScenarioError(path, 0, "no such file");
    }
    // Binary mode keeps the bytes as they are on disk, so GuardParser and the TOML parser see line
    // endings unchanged.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return ParseScenario(text.str(), path);
}

// toml++ 3.3 reaches undefined behaviour on some non-ASCII bytes outside strings,
// and recurses once per nesting level: such a file is refused before it parses.
void GuardParser(std::string_view text, const std::string& path) {
    constexpr std::size_t kMaxNesting = 64;
    auto lineOf = [&](std::size_t offset) {
        return 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
    };
    if (const std::optional<std::size_t> unsafe = FindUnsafeSettingsByte(text)) {
        throw ScenarioError(path, lineOf(*unsafe), "a non-ASCII character outside a string or comment");
    }
    // The depth comes back together with the offset it belongs to, so the error can name the line
    // where the nesting is too deep.
    if (const SettingsNesting nesting = MeasureSettingsNesting(text, kMaxNesting);
        nesting.depth > kMaxNesting) {
        throw ScenarioError(path, lineOf(nesting.offset),
                            fmt::format("keys, tables or arrays nest deeper than {} levels", kMaxNesting));
    }
}

// The order of sections matters here: characters need the script defaults from [scenario], and
// steps and checks need its frame count and the form names. The cross-checks run last because they
// look at the finished lists. The result owns copies of all it keeps, so the TOML tree can be
// dropped on return.
Scenario ParseScenario(std::string_view text, const std::string& path) {
    GuardParser(text, path);
    toml::table root;
    try {
        root = toml::parse(text, path);
    } catch (const toml::parse_error& error) {
        throw ScenarioError(path, error.source().begin.line, std::string(error.description()));
    }
    const Reader r(path);
    try {
        r.AllowOnly(root,
                    {"scenario", "settings", "settings_text", "keyword", "armor", "weapon", "misc", "cell",
                     "player", "character", "step", "expect", "check"},
                    "the file");
        Scenario s;
        s.path = path;
        // The default name is the file name without folder or extension, so "cases/door.toml" is
        // called "door" unless [scenario] gives a name.
        s.name = std::filesystem::path(path).stem().string();
        if (const toml::node* node = root.get("scenario")) {
            const toml::table& t = r.Table(*node, "[scenario]");
            r.AllowOnly(t,
                        {"name", "frames", "data_file", "boot", "loader_order", "answer_delay",
                         "keyword_delay", "answer_split"},
                        "[scenario]");
            s.name = r.String(t, "name", s.name);
            const std::int64_t frames = r.Int(t, "frames", 30);
            if (frames < 1 || frames > 10'000'000) {
                r.Fail(*t.get("frames"), "frames must be between 1 and 10000000");
            }
            s.frames = static_cast<std::uint64_t>(frames);
            s.dataFile = r.Bool(t, "data_file", true);
            s.boot = r.Bool(t, "boot", true);
            s.loaderOrder = ReadLoaderOrder(r, t);
            s.script.delay = static_cast<int>(r.Int(t, "answer_delay", 2));
            s.script.keywordDelay = r.PerName(t, "keyword_delay", KeywordCallNames(), {}, 0);
            s.script.answerSplit = ReadAnswerSplit(r, t, {});
        }
        // Both keys fill the same field, so having both is an error rather than a matter of which
        // one wins. With neither, settingsText is left as it was.
        if (root.get("settings") && root.get("settings_text")) {
            r.Fail(*root.get("settings_text"), "give [settings] or settings_text, not both");
        }
        if (root.get("settings")) {
            s.settingsText = r.SettingsText(root, "settings");
        } else if (root.get("settings_text")) {
            s.settingsText = r.String(root, "settings_text", "");
        }
        ReadForms(r, root, s);
        // The names are collected once, before any step or check, because both may hold texts with
        // form names to expand.
        const FormNameTable names = FormNamesOf(root);
        if (const toml::node* node = root.get("player")) {
            const toml::table& t = r.Table(*node, "[player]");
            r.AllowOnly(t, {"cell", "position", "inventory", "ranks", "present"}, "[player]");
            s.player.cell = r.String(t, "cell", "");
            s.player.position = r.Position(t, "position").value_or(RE::NiPoint3{0, 0, 0});
            s.player.inventory = r.Inventory(t);
            s.player.present = r.Bool(t, "present", true);
            for (const toml::table* rank : r.Tables(t, "ranks")) {
                r.AllowOnly(*rank, {"form", "rank"}, "ranks");
                s.player.ranks.push_back({r.String(*rank, "form", "", true),
                                          static_cast<std::int8_t>(r.Int(*rank, "rank", 0)),
                                          rank->source().begin.line});
            }
        }
        for (const toml::table* table : r.Tables(root, "character")) {
            s.characters.push_back(ReadCharacter(r, *table, s.script));
        }
        for (const toml::table* table : r.Tables(root, "step")) {
            s.steps.push_back(ReadStep(r, *table, s.frames, names));
        }
        // Steps may be written in any order, but those of one frame must keep their order in the
        // file, which a plain sort would not promise. Steps at frames 5, 2, 5 become 2, 5, 5, with
        // the first 5 still ahead of the second.
        std::stable_sort(s.steps.begin(), s.steps.end(),
                         [](const Step& a, const Step& b) { return a.frame < b.frame; });
        for (const toml::table* table : r.Tables(root, "check")) {
            s.checks.push_back(ReadExpectation(r, *table, true, s.frames, names));
        }
        // [expect] is added after every [[check]] and is the only entry without a frame.
        if (const toml::node* node = root.get("expect")) {
            s.checks.push_back(ReadExpectation(r, r.Table(*node, "[expect]"), false, s.frames, names));
        }
        // CheckNames goes first so that the later checks work on names known to exist.
        // LinkNewcomers is the only one of the four that changes the scenario.
        CheckNames(s);
        CheckStartingOutfits(s);
        LinkNewcomers(s);
        CheckSomethingExpected(s);
        return s;
    } catch (const std::runtime_error& error) {
        if (dynamic_cast<const ScenarioError*>(&error)) {
            throw;
        }
        throw ScenarioError(path, 0, error.what());
    }
}

// Replaces the delay of every keyword call, including any that the file set for one character. An
// unset option leaves its part alone, and answerSplit and neverAnswer are not touched.
void OverrideScriptTiming(ScriptAnswers& answers, std::optional<int> keywordDelay,
                          std::optional<int> answerDelay) {
    if (keywordDelay) {
        for (const std::string& call : KeywordCallNames()) {
            answers.keywordDelay[call] = *keywordDelay;
        }
    }
    if (answerDelay) {
        answers.delay = *answerDelay;
    }
}

// Overrides the timing in every place where answers are stored: the script defaults, the
// characters and the copies held by "reuse" steps. Changing only the defaults would do nothing,
// since ReadCharacter has already merged them into each character.
void OverrideScriptTiming(Scenario& s, std::optional<int> keywordDelay, std::optional<int> answerDelay) {
    if (!keywordDelay && !answerDelay) {
        return;
    }
    // Enough for the longest chain a scenario ends in (answer, strip, corpse check, answer, look) to settle.
    s.latency = true;
    // Delays of 3 and 5 add 4 * 8 + 20 = 52 frames, so a 30-frame scenario plays 82. The frames of
    // steps and checks stay where they are; only the end moves. Calling this twice would lengthen
    // the run twice.
    s.frames += 4 * static_cast<std::uint64_t>(keywordDelay.value_or(0) + answerDelay.value_or(0)) + 20;
    OverrideScriptTiming(s.script, keywordDelay, answerDelay);
    for (ActorDescription& actor : s.characters) {
        OverrideScriptTiming(actor.character.answers, keywordDelay, answerDelay);
    }
    for (Step& step : s.steps) {
        if (step.newcomer) {
            OverrideScriptTiming(step.newcomer->character.answers, keywordDelay, answerDelay);
        }
    }
}

namespace {

// Adds the cell if no form has that name, so a step or character can name a cell that the file
// never declares.
RE::TESObjectCELL* CellNamed(World& world, const std::string& name) {
    if (RE::TESForm* form = world.FindForm(name)) {
        return static_cast<RE::TESObjectCELL*>(form);
    }
    return world.AddCell(name);
}

// One test refuses both an unknown name and a form of another kind. CheckNames has accepted the
// names of built-in forms even with data_file = false, so a scenario can still fail here when such
// a form is not in the world.
RE::TESBoundObject* ItemNamed(World& world, const std::string& name) {
    RE::TESForm* form = world.FindForm(name);
    const auto type = form ? form->formType : 0;
    if (type != RE::FormType::kArmor && type != RE::FormType::kWeapon && type != RE::FormType::kMisc) {
        throw std::runtime_error(fmt::format("no item \"{}\"", name));
    }
    return static_cast<RE::TESBoundObject*>(form);
}

// Keeps the stacks of each entry separate, in the order of the inventory, and gives all stacks of
// one entry the same equipped state.
void Fill(World& world, RE::TESObjectREFR* ref, const std::vector<ItemDescription>& inventory) {
    for (const ItemDescription& item : inventory) {
        world.AddStacks(ref, ItemNamed(world, item.item), item.stacks, item.equipped);
    }
}

} // namespace

// The order follows what depends on what: the data file and the forms, then the player, then the
// ranks that refer to forms, then the characters, who may stand in the player's cell. A name that
// cannot be resolved throws a plain runtime_error, without a line.
void BuildWorld(const Scenario& s, World& world) {
    if (s.dataFile) {
        world.InstallDataFile();
    }
    std::string firstCell;
    for (const FormDescription& form : s.forms) {
        if (form.kind == "keyword") {
            world.AddKeyword(form.id, form.formID);
        } else if (form.kind == "armor") {
            world.AddArmor(form.id, form.keywords, form.formID, form.playable);
        } else if (form.kind == "weapon") {
            world.AddWeapon(form.id, form.keywords, form.formID);
        } else if (form.kind == "misc") {
            world.AddMisc(form.id, form.formID);
        } else if (form.kind == "cell") {
            world.AddCell(form.id, form.formID);
            // Remembers only the first declared cell, which becomes the player's starting place
            // when [player] names none.
            firstCell = firstCell.empty() ? form.id : firstCell;
        }
    }
    // Tries the cell given in [player], then the first [[cell]], and finally one called "Cell",
    // which CellNamed creates if needed. The player therefore always has a cell to start in.
    const std::string playerCell = !s.player.cell.empty() ? s.player.cell
                                   : !firstCell.empty()   ? firstCell
                                                          : "Cell";
    RE::PlayerCharacter* player = world.CreatePlayer(CellNamed(world, playerCell), s.player.position);
    Fill(world, player, s.player.inventory);
    std::vector<std::pair<RE::TESForm*, std::int8_t>> ranks;
    for (const auto& [form, rank, line] : s.player.ranks) {
        RE::TESForm* found = world.FindForm(form);
        if (!found) {
            throw std::runtime_error(fmt::format("no rank form \"{}\"", form));
        }
        ranks.emplace_back(found, rank);
    }
    world.SetPlayerRanks(ranks);
    world.SetPlayerPresent(s.player.present);
    for (const ActorDescription& actor : s.characters) {
        // A character declared with "reuses" is not created here. The world is only told to keep
        // the memory of the one it will replace, and MakeNewcomer creates it when its step runs.
        if (!actor.reuses.empty()) {
            world.KeepMemoryWhenFreed(actor.reuses);
            continue;
        }
        // Works on a copy because the scenario is const and the cell pointer belongs to this
        // particular world. The same Scenario can so be built into another World.
        CharacterDescription traits = actor.character;
        traits.cell = actor.cell.empty() ? player->parentCell : CellNamed(world, actor.cell);
        RE::TESObjectREFR* ref = world.AddCharacter(traits);
        Fill(world, ref, actor.inventory);
        for (const std::string& keyword : actor.keywords) {
            world.AddRefKeyword(ref, world.KeywordNamed(keyword));
        }
    }
}

// The path is relative to the working directory. nullopt removes the file, and removing one that
// is not there is no error. An empty text is different: it leaves an empty file in place.
void WriteSettingsFile(const std::optional<std::string>& text) {
    const std::filesystem::path path = std::filesystem::path("Data") / "SFSE" / "Plugins" / "Quorvane.ini";
    std::filesystem::create_directories(path.parent_path());
    if (!text) {
        std::filesystem::remove(path);
        return;
    }
    // The stream is a temporary that closes at the end of this statement, so the text is written
    // out before the function returns. Truncating drops whatever a longer earlier version left
    // behind.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << *text;
}

namespace {

// Needs step.newcomer to be set, which LinkNewcomers does for every "reuse" step. Apart from where
// the character is put, it gets its inventory and keywords in the same way as in BuildWorld.
void MakeNewcomer(const Step& step, World& world) {
    const ActorDescription& actor = *step.newcomer;
    CharacterDescription traits = actor.character;
    // The step's cell goes first, then the character's own, then the player's. The position
    // likewise prefers the step's value over the character's.
    traits.cell = !step.cell.empty()    ? CellNamed(world, step.cell)
                  : !actor.cell.empty() ? CellNamed(world, actor.cell)
                                        : world.Player()->parentCell;
    traits.position = step.position.value_or(traits.position);
    RE::TESObjectREFR* ref = world.AddCharacterInMemoryOf(actor.reuses, traits);
    Fill(world, ref, actor.inventory);
    for (const std::string& keyword : actor.keywords) {
        world.AddRefKeyword(ref, world.KeywordNamed(keyword));
    }
}

} // namespace

// Digits and capital letters have virtual-key codes equal to their ASCII codes, so 69 is shown as
// "E". Other codes are shown in hex: 27 becomes "0x1b".
std::string KeyName(int key) {
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
        return std::string(1, static_cast<char>(key));
    }
    return fmt::format("0x{:x}", key);
}

namespace {

// Each part starts with a space, so callers can append the result directly, and it is empty when
// the step gives neither cell nor position.
std::string Where(const Step& step) {
    std::string where = step.cell.empty() ? "" : " to " + step.cell;
    if (step.position) {
        where += fmt::format(" at ({}, {}, {})", step.position->x, step.position->y, step.position->z);
    }
    return where;
}

} // namespace

// Only words the step and never looks at the world, so it can be called before or after ApplyStep.
// The defaults it shows have to match those ApplyStep uses: "take" without a count says all,
// "give" says x1.
std::string DescribeStep(const Step& step) {
    const std::string& a = step.action;
    const std::string count = step.count ? fmt::format("x{}", *step.count) : "all";
    if (a == "tap") {
        return step.holdFrames == 1 ? fmt::format("tap {}", KeyName(step.key))
                                    : fmt::format("tap {} for {} frames", KeyName(step.key), step.holdFrames);
    }
    if (a == "key_down" || a == "key_up") {
        return fmt::format("{} {}", a, KeyName(step.key));
    }
    if (a == "open_menu" || a == "close_menu") {
        return fmt::format("{} {}{}", a, step.menu, step.ref.empty() ? "" : " with " + step.ref);
    }
    if (a == "take") {
        return fmt::format("{}: player takes {} {}", step.ref, step.item, count);
    }
    if (a == "give") {
        return fmt::format("{}: gets {} x{}{}", step.ref, step.item, step.count.value_or(1),
                           step.equipped ? " equipped" : "");
    }
    if (a == "add_keyword" || a == "remove_keyword") {
        return fmt::format("{} {} on {}", a, step.keyword, step.ref);
    }
    if (a == "enter" || a == "move" || a == "reuse") {
        return fmt::format("{} {}{}", a, step.ref, Where(step));
    }
    if (a == "loading_screen") {
        return "loading_screen" + Where(step);
    }
    if (a == "settings") {
        return step.settingsText ? "settings file rewritten" : "settings file removed";
    }
    if (a == "console") {
        return "console typed: " + step.consoleLine;
    }
    // Covers the actions with nothing more to tell, such as "kill" and "leave" with their
    // character, or "player_enter" with none.
    return step.ref.empty() ? a : fmt::format("{} {}", a, step.ref);
}

// Returns nullopt on success, or a message with the step's line. Exceptions from the world are
// caught, so one bad step is reported instead of ending the program. An action that StepKeys
// accepts but that has no branch here would do nothing and count as success, so a new action has
// to be added in both places.
std::optional<std::string> ApplyStep(const Step& step, World& world) {
    const std::string& a = step.action;
    // Handled ahead of the check below because its ref names a character that does not exist until
    // this step makes it.
    if (a == "reuse") {
        try {
            MakeNewcomer(step, world);
        } catch (const std::exception& error) {
            return fmt::format("line {}: {}", step.line, error.what());
        }
        return std::nullopt;
    }
    // The reference is looked up anew for each step, since a loading screen may have freed it in
    // between. Having passed the check, ref is either live or null because the step names none.
    RE::TESObjectREFR* ref = step.ref.empty() ? nullptr : world.FindReference(step.ref);
    if (!step.ref.empty() && (!ref || !world.IsLive(ref))) {
        return fmt::format("line {}: \"{}\" no longer exists (freed by a loading screen?)", step.line,
                           step.ref);
    }
    try {
        // A tap only presses the key. Its holdFrames is not read here, so the release is a
        // separate call to SetKey.
        if (a == "key_down" || a == "tap") {
            world.SetKey(step.key, true);
        } else if (a == "key_up") {
            world.SetKey(step.key, false);
        } else if (a == "open_menu") {
            // The partner is set before the menu opens, so that it is already in place for
            // anything that reacts to the opening.
            if (ref && step.menu == "DialogueMenu") {
                world.SetDialoguePartner(ref);
            }
            world.OpenMenu(step.menu);
        } else if (a == "close_menu") {
            world.CloseMenu(step.menu);
        } else if (a == "kill" || a == "revive") {
            world.SetDead(ref, a == "kill");
        } else if (a == "enter" || a == "move") {
            RE::PlayerCharacter* player = world.Player();
            if (!ref || (a == "enter" && step.cell.empty() && !player)) {
                return fmt::format("line {}: no player to enter beside (give \"cell\")", step.line);
            }
            // Without a cell, "enter" brings the character to the player's cell while "move" keeps
            // it in its own. The position defaults to where it already is.
            RE::TESObjectCELL* cell = !step.cell.empty() ? CellNamed(world, step.cell)
                                      : a == "enter"     ? player->parentCell
                                                         : ref->parentCell;
            world.Move(ref, cell, step.position.value_or(ref->position));
        } else if (a == "leave") {
            world.Leave(ref);
        } else if (a == "loading_screen") {
            world.LoadingScreen(CellNamed(world, step.cell), step.position.value_or(RE::NiPoint3{0, 0, 0}));
        } else if (a == "take") {
            RE::TESBoundObject* item = ItemNamed(world, step.item);
            // Without a count the largest 32-bit value is asked for, meaning everything. The
            // player is then given what was really removed, not what was asked: if 5 are wanted
            // and RemoveItem returns 3, the player gets 3, and with 0 nothing is added.
            const std::uint32_t taken = world.RemoveItem(ref, item, step.count.value_or(0xFFFFFFFF), true);
            if (taken > 0 && world.Player()) {
                world.AddItem(world.Player(), item, taken, false);
            }
        } else if (a == "give") {
            world.AddItem(ref, ItemNamed(world, step.item), step.count.value_or(1), step.equipped);
        } else if (a == "add_keyword") {
            world.AddRefKeyword(ref, world.KeywordNamed(step.keyword));
        } else if (a == "remove_keyword") {
            world.RemoveRefKeyword(ref, world.KeywordNamed(step.keyword));
        } else if (a == "settings") {
            WriteSettingsFile(step.settingsText);
        } else if (a == "player_enter" || a == "player_leave") {
            world.SetPlayerPresent(a == "player_enter");
        } else if (a == "console") {
            world.Execute(step.consoleLine.c_str());
        }
    } catch (const std::exception& error) {
        return fmt::format("line {}: {}", step.line, error.what());
    }
    return std::nullopt;
}

namespace {

std::string Quote(const std::string& text) {
    return "\"" + text + "\"";
}

// from is the index where the search began, not where it gave up, so the message shows the line
// that stood in place of the expected one.
std::string Nearest(const std::vector<std::string>& lines, std::size_t from) {
    if (from >= lines.size()) {
        return "no further console line";
    }
    return "next was " + Quote(lines[from]);
}

} // namespace

// Tests the console first, then the log, items and keywords, and returns the first mismatch, or
// nullopt if all hold. Nothing in the world is changed, so it can be called between frames.
std::optional<std::string> Evaluate(const Expectation& e, const World& world,
                                    const std::vector<std::string>& logLines) {
    const std::vector<std::string> lines = world.ConsoleLines();
    std::size_t at = 0;
    // Other lines may stand between the wanted ones, but each must match in full. For the lines A,
    // B, C, wanting A then C succeeds: A matches at 0, B is skipped and C matches at 2. Wanting C
    // then A fails, as nothing is left after C.
    for (const std::string& wanted : e.consoleInOrder) {
        const std::size_t before = at;
        while (at < lines.size() && lines[at] != wanted) {
            ++at;
        }
        if (at == lines.size()) {
            return fmt::format("console_in_order: {} was not issued after the earlier ones (after them, {})",
                               Quote(wanted), Nearest(lines, before));
        }
        // Steps past the matched line, so a text wanted twice needs two separate lines.
        ++at;
    }
    for (const std::string& wanted : e.consoleContains) {
        if (std::find(lines.begin(), lines.end(), wanted) == lines.end()) {
            return fmt::format("console_contains: {} was never issued ({} console lines in all)",
                               Quote(wanted), lines.size());
        }
    }
    for (const std::string& unwanted : e.consoleAbsent) {
        if (std::find(lines.begin(), lines.end(), unwanted) != lines.end()) {
            return fmt::format("console_absent: {} was issued", Quote(unwanted));
        }
    }
    // The count is exact, so 2 fails with one line and also with three. A count of 0 means the
    // same as console_absent.
    for (const auto& [line, count] : e.consoleCount) {
        const auto seen = static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
        if (seen != count) {
            return fmt::format("console_count: {} was issued {} times, not {}", Quote(line), seen, count);
        }
    }
    if (e.consoleTotal && lines.size() != *e.consoleTotal) {
        return fmt::format("console_total: {} console lines were issued, not {}", lines.size(),
                           *e.consoleTotal);
    }
    std::size_t logAt = 0;
    for (const std::string& wanted : e.logInOrder) {
        // Log lines match on a part of their text, unlike console lines, which must be equal.
        // Expectations can so leave out whatever else a log line holds.
        while (logAt < logLines.size() && logLines[logAt].find(wanted) == std::string::npos) {
            ++logAt;
        }
        if (logAt == logLines.size()) {
            return fmt::format("log_in_order: no log line after the earlier ones contains {}", Quote(wanted));
        }
        ++logAt;
    }
    for (const std::string& wanted : e.logContains) {
        const bool found = std::any_of(logLines.begin(), logLines.end(), [&](const std::string& line) {
            return line.find(wanted) != std::string::npos;
        });
        if (!found) {
            return fmt::format("log_contains: no log line contains {} ({} log lines)", Quote(wanted),
                               logLines.size());
        }
    }
    for (const std::string& unwanted : e.logAbsent) {
        for (const std::string& line : logLines) {
            if (line.find(unwanted) != std::string::npos) {
                return fmt::format("log_absent: {} is in the log line {}", Quote(unwanted), Quote(line));
            }
        }
    }
    for (const ItemExpectation& item : e.items) {
        RE::TESObjectREFR* ref = world.FindReference(item.ref);
        RE::TESForm* form = world.FindForm(item.item);
        // The character has to be live even when a count of 0 is expected; one that was freed is
        // reported instead of counting as carrying nothing.
        if (!ref || !world.IsLive(ref)) {
            return fmt::format("items: \"{}\" no longer exists", item.ref);
        }
        if (!form) {
            return fmt::format("items: there is no item \"{}\"", item.item);
        }
        const std::uint32_t count = world.ItemCount(ref, form);
        if (count != item.count) {
            return fmt::format("items: {} carries {} of {}, not {}", item.ref, count, item.item, item.count);
        }
        if (item.equipped && world.Equipped(ref, form) != *item.equipped) {
            // The message tells the actual state, the opposite of the wanted one: if equipped =
            // true was expected, it says "is not equipped".
            return fmt::format("items: {} on {} is {}equipped", item.item, item.ref,
                               *item.equipped ? "not " : "");
        }
    }
    for (const KeywordExpectation& keyword : e.keywords) {
        RE::TESObjectREFR* ref = world.FindReference(keyword.ref);
        if (!ref || !world.IsLive(ref)) {
            return fmt::format("keywords: \"{}\" no longer exists", keyword.ref);
        }
        if (world.RefHasKeyword(ref, keyword.keyword) != keyword.present) {
            return fmt::format("keywords: {} {} {}", keyword.ref, keyword.present ? "lacks" : "still carries",
                               keyword.keyword);
        }
    }
    return std::nullopt;
}

// Reads the whole log from a path relative to the working directory. A file that is missing gives
// an empty list, which fails log_contains but satisfies log_absent.
std::vector<std::string> ReadLogLines() {
    std::vector<std::string> lines;
    std::ifstream in(std::filesystem::path("My Games") / "Starfield" / "SFSE" / "Logs" / "Quorvane.log");
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace sim
