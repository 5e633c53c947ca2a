/*
 * Collects what happened to characters, menus and keys during a run, frame by frame, and draws it
 * as one SVG picture. Events come in through the recording methods, either directly or parsed out
 * of console records and log lines, and are kept as stage changes, counted marks and open or
 * closed spans. Svg then squeezes the frames into a limited number of pixel columns and draws rows
 * in the order their names or form IDs first appeared. ScenarioRecorder feeds a Timeline from a
 * scenario run: its Frame method is to be called with rising frame numbers, because the stage
 * lists are read back in frame order and the log and console are read on from where the last call
 * stopped.
 */
#include "Timeline.h"

#include "ConsoleParser.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <regex>
#include <string_view>

namespace sim {
namespace {

constexpr std::uint32_t kPlayer = 0x14;
// Stored in a lane's stage list where no stage is known. Being below the real stage numbers, it
// also loses ties when Svg picks a column's stage, and it is left undrawn.
constexpr int kNotFollowed = -1;

struct StageLook {
    const char* name;
    const char* colour;
};
// The loot route's stages, by number as the plug-in logs them.
constexpr std::array<StageLook, 10> kStages{{
    {"kNone", "#d9d9d9"},
    {"kDead", "#8c564b"},
    {"kLootCandidate", "#ff7f0e"},
    {"kLootWaiting", "#ffbb78"},
    {"kLooted", "#2ca02c"},
    {"kCorpseCandidate", "#9467bd"},
    {"kCorpsed", "#c5b0d5"},
    {"kCompleted", "#1f77b4"},
    {"kExcluded", "#7f7f7f"},
    {"kReadyForHouseKeep", "#e377c2"},
}};

struct MarkLook {
    MarkKind kind;
    const char* name;
    const char* colour;
};
// The order here sets the legend's order. LookOf dereferences its search result unchecked, so a
// kind that gets marked needs an entry in this table.
constexpr std::array<MarkLook, 6> kMarks{{
    {MarkKind::kStrip, "strip", "#d62728"},
    {MarkKind::kLoot, "loot", "#bcbd22"},
    {MarkKind::kCorpseLook, "corpse-look", "#6a3d9a"},
    {MarkKind::kPickpocket, "pickpocket", "#17becf"},
    {MarkKind::kCheckRequest, "check-request", "#ff9896"},
    {MarkKind::kCheckAnswer, "check-answer", "#98df8a"},
}};

const MarkLook& LookOf(MarkKind kind) {
    return *std::find_if(kMarks.begin(), kMarks.end(), [&](const MarkLook& m) { return m.kind == kind; });
}

// Makes text fit for both XML content and double-quoted attributes. Bytes from 0x80 up pass
// unchanged, so UTF-8 names survive; the unsigned cast keeps them from comparing as negative and
// turning into question marks.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // XML 1.0 allows no other control characters.
            out += static_cast<unsigned char>(c) < 0x20 && c != '\t' ? '?' : c;
        }
    }
    return out;
}

std::optional<std::uint32_t> Decimal(const std::string& text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // Empty text needs its own test, since strtoul would stop at once on the terminator and look
    // successful. Trailing characters fail: "20" gives 20, "20x" gives nothing.
    return !text.empty() && *end == '\0' ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(value))
                                         : std::nullopt;
}

std::optional<std::uint32_t> Hex(const std::string& text) {
    // The prefix is required, so a decimal argument is not misread as hexadecimal: "0x14" gives
    // 20, "14" gives nothing.
    if (text.rfind("0x", 0) != 0) {
        return std::nullopt;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str() + 2, &end, 16);
    return *end == '\0' ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(value)) : std::nullopt;
}

// How many frames each pixel column stands for, and how wide a column is drawn.
struct Scale {
    std::uint64_t frames;
    std::uint64_t perColumn;
    std::uint64_t columns;
    int columnWidth;
    // Frames past the end land in the last column, so callers drop such events first where they
    // must not show.
    std::uint64_t Column(std::uint64_t frame) const { return std::min(frame / perColumn, columns - 1); }
    std::uint64_t First(std::uint64_t column) const { return column * perColumn; }
    // The last column may be short. With 2500 frames at 3 per column there are 834 columns, and
    // column 833 covers frame 2499 alone.
    std::uint64_t Last(std::uint64_t column) const { return std::min(frames, (column + 1) * perColumn) - 1; }
};

constexpr std::uint64_t kMaxColumns = 1200;
constexpr int kMaxColumnWidth = 24;

// Both divisions round up, so no frame is left without a column. 2500 frames give 3 per column,
// 834 columns and a width of 1 pixel; 100 frames give 1 per column and 12 pixels; 30 frames would
// give 40 pixels and are held to 24. Zero frames count as one, which keeps the divisors above
// zero.
Scale ScaleFor(std::uint64_t frames) {
    Scale s{};
    s.frames = std::max<std::uint64_t>(frames, 1);
    s.perColumn = (s.frames + kMaxColumns - 1) / kMaxColumns;
    s.columns = (s.frames + s.perColumn - 1) / s.perColumn;
    s.columnWidth = static_cast<int>(std::clamp<std::uint64_t>(kMaxColumns / s.columns, 1, kMaxColumnWidth));
    return s;
}

std::string FrameRange(const Scale& s, std::uint64_t column) {
    return fmt::format("{}-{}", s.First(column), s.Last(column));
}

// A tick step of 1, 2 or 5 times a power of ten, at least 60 pixels apart.
std::uint64_t TickStep(const Scale& s) {
    // Steps are tried in rising order, so the first that fits is the smallest. At 12 pixels per
    // frame that is 5, exactly 60 pixels; at a third of a pixel per frame 180 frames are needed,
    // which gives 200.
    const double pixelsPerFrame = static_cast<double>(s.columnWidth) / static_cast<double>(s.perColumn);
    for (std::uint64_t power = 1;; power *= 10) {
        for (const std::uint64_t m : {1, 2, 5}) {
            if (static_cast<double>(m * power) * pixelsPerFrame >= 60) {
                return m * power;
            }
        }
    }
}

constexpr int kLabelWidth = 180;
constexpr int kLaneHeight = 16;
constexpr int kMenuHeight = 12;

} // namespace

// --- Recording ---------------------------------------------------------------------

Timeline::Lane& Timeline::LaneOf(std::uint32_t formID) {
    auto [it, added] = lanes_.try_emplace(formID);
    if (added) {
        it->second.name = fmt::format("0x{:x}", formID);
        order_.push_back(formID);
    }
    return it->second;
}

// Creates the lane if needed, which reserves its place in the order; a lane holding just a name is
// left out of the picture.
void Timeline::NameLane(std::uint32_t formID, const std::string& name) {
    LaneOf(formID).name = name;
}

// Keeps a list of changes, not a value per frame. A second stage in the same frame replaces the
// first, so 1 then 2 at frame 10 leaves (10, 2), and a repeat of the current stage adds nothing.
// Frames must not go backwards, since Svg walks the list once with a forward cursor.
void Timeline::SetStage(std::uint64_t frame, std::uint32_t formID, std::optional<int> stage) {
    auto& stages = LaneOf(formID).stages;
    const int value = stage.value_or(kNotFollowed);
    if (!stages.empty() && stages.back().first == frame) {
        stages.back().second = value;
    } else if (stages.empty() || stages.back().second != value) {
        stages.emplace_back(frame, value);
    }
}

void Timeline::ForgetStages(std::uint64_t frame) {
    for (auto& [formID, lane] : lanes_) {
        // Lanes without stages are skipped, as an entry would make Svg show an otherwise empty
        // lane. The IDs come from the map itself, so SetStage inserts no lane while this loop
        // runs.
        if (!lane.stages.empty()) {
            SetStage(frame, formID, std::nullopt);
        }
    }
}

void Timeline::Mark(std::uint64_t frame, std::uint32_t formID, MarkKind kind) {
    // A new key starts at zero, so repeats of a kind within one frame add up.
    ++LaneOf(formID).marks[{kind, frame}];
}

void Timeline::Track(std::map<std::string, Spans>& tracks, std::vector<std::string>& order,
                     std::uint64_t frame, const std::string& name, bool on) {
    auto [it, added] = tracks.try_emplace(name);
    if (added) {
        order.push_back(name);
    }
    // A span is a start frame and an exclusive end, empty while still on. Switching on twice or
    // off without a start changes nothing, so callers may repeat a state.
    auto& spans = it->second;
    if (on && (spans.empty() || spans.back().second)) {
        spans.emplace_back(frame, std::nullopt);
    } else if (!on && !spans.empty() && !spans.back().second) {
        spans.back().second = frame;
    }
}

void Timeline::Menu(std::uint64_t frame, const std::string& name, bool opening) {
    // A loading screen becomes a line across the picture instead of a menu row. Its closing is
    // dropped, because the line marks just the opening frame.
    if (name == "LoadingMenu") {
        if (opening) {
            LoadingScreen(frame);
        }
        return;
    }
    Track(menus_, menuOrder_, frame, name, opening);
}

void Timeline::Key(std::uint64_t frame, const std::string& name, bool down) {
    Track(keys_, keyOrder_, frame, name, down);
}

void Timeline::LoadingScreen(std::uint64_t frame) {
    loadingScreens_.push_back(frame);
}

// The caller owns the cursor: it moves past each record read, so the next call with the grown list
// starts at the new ones. Marks take the record's own frame, which may be earlier than the time of
// reading.
void Timeline::ReadConsole(const std::vector<ConsoleRecord>& records, std::size_t& from) {
    for (; from < records.size(); ++from) {
        const ConsoleRecord& record = records[from];
        const ParseResult parsed = ParseConsoleLine(record.line);
        if (!parsed.command) {
            continue;
        }
        const ConsoleCommand& c = *parsed.command;
        // Script function calls carry the form ID as a decimal first argument, while commands on a
        // reference use hexadecimal arguments, so this stays empty for the latter.
        const auto first = c.args.empty() ? std::nullopt : Decimal(c.args[0]);
        if (!c.reference && first) {
            // Drops the script name up to the last dot. Without a dot, rfind gives npos and adding
            // 1 wraps to 0, which keeps the whole name.
            const std::string_view function = std::string_view(c.function).substr(c.function.rfind('.') + 1);
            if (function == "AddKeywordForCandidates" || function == "AddKeywordForLoot" ||
                function == "AddKeywordForCorpses") {
                Mark(record.frame, *first, MarkKind::kCheckRequest);
            } else if (function == "UnequipItem2" || function == "DropObject2") {
                Mark(record.frame, *first, MarkKind::kStrip);
            } else if (function == "ChangingCorpse") {
                Mark(record.frame, *first, MarkKind::kCorpseLook);
            } else if (function == "StealItemFromOtherInventory") {
                Mark(record.frame, *first, MarkKind::kPickpocket);
            }
            continue;
        }
        if (c.reference && c.function == "UnequipItem" && c.referenceFormID != kPlayer && !c.args.empty()) {
            // Stealing hands the piece to the player at once; looting finds it there already.
            // Read at a frame boundary, so the pass that issued the line is complete.
            bool toPlayer = false;
            bool pickpocketed = false;
            // Looks ahead without consuming the next record; the loop still visits it. If there is
            // none, both flags stay false and the piece counts as loot.
            if (from + 1 < records.size()) {
                const ParseResult next = ParseConsoleLine(records[from + 1].line);
                const ConsoleCommand* n = next.command ? &*next.command : nullptr;
                toPlayer = n && n->reference && n->referenceFormID == kPlayer && n->function == "additem" &&
                           !n->args.empty() && Hex(n->args[0]) == Hex(c.args[0]);
                // The pickpocket route unequips before the script moves the piece; that line marks it.
                pickpocketed = n && !n->reference && n->function.ends_with(".StealItemFromOtherInventory") &&
                               !n->args.empty() && Decimal(n->args[0]) == c.referenceFormID;
            }
            // UnequipItem followed by the player's additem of the same item is a strip; followed
            // by something unrelated it is loot. After a matching steal call nothing is marked
            // here, or the same theft would be counted twice.
            if (!pickpocketed) {
                Mark(record.frame, c.referenceFormID, toPlayer ? MarkKind::kStrip : MarkKind::kLoot);
            }
        }
    }
}

void Timeline::ReadLogLine(std::uint64_t frame, const std::string& line) {
    // The name group is greedy up to the last bracketed form ID that fits, so a name may itself
    // hold brackets. "SetStage: Done. member:Guard(0x801) from:1 to:2" gives the name Guard, lane
    // 0x801 and stage 2.
    static const std::regex stage(R"(SetStage: Done\. member:(.*)\((0x[0-9a-f]+)\) from:-?\d+ to:(\d+)$)");
    static const std::regex level(R"(\) SetLogLevel: (-?\d+) => )");
    std::smatch m;
    if (std::regex_search(line, m, stage)) {
        // The pattern has already demanded "0x" and at least one hex digit, so the result holds a
        // value.
        const std::uint32_t formID = *Hex(m[2].str());
        if (LaneOf(formID).name.rfind("0x", 0) == 0 && !m[1].str().empty()) {
            NameLane(formID, m[1].str());
        }
        SetStage(frame, formID, std::stoi(m[3].str()));
    } else if (line.ends_with(") ResetParameter")) {
        // The reset line names no character, so the stages of all lanes that have some end at this
        // frame.
        ForgetStages(frame);
    } else if (std::regex_search(line, m, level) && std::stoi(m[1].str()) > 0) {
        SetStagesUnknown();
    }
}

// --- Drawing -----------------------------------------------------------------------

std::string Timeline::TrackRows(const std::map<std::string, Spans>& tracks,
                                const std::vector<std::string>& order, const char* kind, int top,
                                std::uint64_t frames) const {
    // Svg passes its already adjusted frame count, for which ScaleFor gives the same scale again,
    // so rows line up with the lanes.
    const Scale s = ScaleFor(frames);
    const char* state = std::string_view(kind) == "key" ? "held" : "open";
    std::string out;
    for (std::size_t row = 0; row < order.size(); ++row) {
        const std::string& name = order[row];
        const int y = top + static_cast<int>(row) * kMenuHeight;
        out += fmt::format("<g class=\"{0}\" data-{0}=\"{1}\">\n", kind, Escaped(name));
        out += fmt::format("<text x=\"8\" y=\"{}\" font-size=\"10\" fill=\"#555555\">{}{}</text>\n", y + 10,
                           std::string_view(kind) == "key" ? "key " : "", Escaped(name));
        for (const auto& [from, until] : tracks.at(name)) {
            // Open and closed again before any pass ran: never open while the plug-in looked.
            if (from >= s.frames || (until && *until <= from)) {
                continue;
            }
            // Turns the exclusive end into the last frame covered: on at 10 and off at 13 gives
            // 10-12. A span still on runs to the end of the picture.
            const std::uint64_t last = until ? std::min(*until, s.frames) - 1 : s.frames - 1;
            const std::uint64_t c0 = s.Column(from);
            const std::uint64_t c1 = s.Column(last);
            // Both end columns are included, so a one-frame span is still one column wide. Spans
            // sharing a column overlap there.
            out +=
                fmt::format("<rect class=\"{0}-{1}\" data-frames=\"{2}-{3}\" x=\"{4}\" y=\"{5}\" "
                            "width=\"{6}\" height=\"{7}\" fill=\"{8}\"><title>{9} {1}, frames {2}-{3}</title>"
                            "</rect>\n",
                            kind, state, from, last, kLabelWidth + static_cast<int>(c0) * s.columnWidth,
                            y + 1, static_cast<int>(c1 - c0 + 1) * s.columnWidth, kMenuHeight - 2,
                            std::string_view(kind) == "key" ? "#fdd0a2" : "#9ecae1", Escaped(name));
        }
        out += "</g>\n";
    }
    return out;
}

std::string Timeline::Svg(std::uint64_t frames, const std::string& title) const {
    const Scale s = ScaleFor(frames);
    const int plotLeft = kLabelWidth;
    const int plotWidth = static_cast<int>(s.columns) * s.columnWidth;
    auto x = [&](std::uint64_t column) { return plotLeft + static_cast<int>(column) * s.columnWidth; };

    std::vector<const Lane*> shown;
    std::vector<std::uint32_t> shownIDs;
    for (const std::uint32_t formID : order_) {
        const Lane& lane = lanes_.at(formID);
        // Lanes that were merely named are left out, and shownIDs is filled in step with shown so
        // that one row index serves both.
        if (!lane.stages.empty() || !lane.marks.empty()) {
            shown.push_back(&lane);
            shownIDs.push_back(formID);
        }
    }
    const int legendTop = 42;
    // The blocks stack downwards, each top derived from the number of rows above it. The legend
    // takes two lines of stages and one of marks, 14 pixels apart, which the 44 pixels must hold.
    const int menusTop = legendTop + 44;
    const int keysTop = menusTop + static_cast<int>(menuOrder_.size()) * kMenuHeight;
    const int lanesTop = keysTop + static_cast<int>(keyOrder_.size()) * kMenuHeight + 8;
    const int lanesBottom = lanesTop + static_cast<int>(shown.size()) * kLaneHeight;
    // Wide enough for the legend however short the run.
    const int width = std::max(plotLeft + plotWidth + 20, 8 + 7 * 110 + 20);
    const int height = lanesBottom + 40;

    std::string out;
    out += fmt::format(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" viewBox=\"0 0 {0} {1}\" "
        "font-family=\"sans-serif\" font-size=\"11\" data-frames=\"{2}\" data-frames-per-column=\"{3}\">\n",
        width, height, s.frames, s.perColumn);
    out += fmt::format("<rect width=\"{}\" height=\"{}\" fill=\"#ffffff\"/>\n", width, height);
    out += fmt::format("<text x=\"8\" y=\"18\" font-size=\"14\" font-weight=\"bold\">{}</text>\n",
                       Escaped(title));
    out +=
        fmt::format("<text x=\"8\" y=\"33\" fill=\"#555555\">{} frames, {} per column{}</text>\n", s.frames,
                    s.perColumn, stagesUnknown_ ? "; stages unknown while LogLevel is above 0" : "");

    // Legend: the stages, then the marks.
    out += "<g class=\"legend\">\n";
    for (std::size_t i = 0; i < kStages.size(); ++i) {
        const int lx = 8 + static_cast<int>(i % 5) * 150;
        const int ly = legendTop + static_cast<int>(i / 5) * 14;
        out += fmt::format(
            "<rect class=\"legend-stage\" data-stage=\"{}\" x=\"{}\" y=\"{}\" width=\"10\" height=\"10\" "
            "fill=\"{}\"/><text x=\"{}\" y=\"{}\">{} {}</text>\n",
            i, lx, ly, kStages[i].colour, lx + 14, ly + 9, i, kStages[i].name);
    }
    for (std::size_t i = 0; i < kMarks.size(); ++i) {
        const int lx = 8 + static_cast<int>(i) * 110;
        const int ly = legendTop + 28;
        out += fmt::format("<rect class=\"legend-mark\" data-kind=\"{}\" x=\"{}\" y=\"{}\" width=\"4\" "
                           "height=\"10\" fill=\"{}\"/>"
                           "<text x=\"{}\" y=\"{}\">{}</text>\n",
                           kMarks[i].name, lx + 3, ly, kMarks[i].colour, lx + 14, ly + 9, kMarks[i].name);
    }
    // The loading screen sample takes the slot after the six marks. The 6 here and the 7 slots in
    // the width above are fixed numbers, so a further mark kind means changing both.
    out += fmt::format(
        "<line x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2}\" stroke=\"#000000\" stroke-dasharray=\"2,2\"/>"
        "<text x=\"{3}\" y=\"{4}\">loading screen</text>\n",
        8 + 6 * 110 + 5, legendTop + 28, legendTop + 38, 8 + 6 * 110 + 14, legendTop + 37);
    out += "</g>\n";

    // Menus, then keys, one row each, open or held frames shaded.
    out += TrackRows(menus_, menuOrder_, "menu", menusTop, s.frames);
    out += TrackRows(keys_, keyOrder_, "key", keysTop, s.frames);

    // Lanes.
    for (std::size_t row = 0; row < shown.size(); ++row) {
        const Lane& lane = *shown[row];
        const int y = lanesTop + static_cast<int>(row) * kLaneHeight;
        out += fmt::format("<g class=\"lane\" data-lane=\"{}\" data-form-id=\"0x{:x}\">\n",
                           Escaped(lane.name), shownIDs[row]);
        out += fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\"/>\n", plotLeft, y,
                           plotWidth, kLaneHeight, row % 2 ? "#f7f7f7" : "#ffffff");
        out += fmt::format("<text x=\"8\" y=\"{}\">{}</text>\n", y + 12, Escaped(lane.name));
        // The stage that held longest in each column; a run of equal columns is one rectangle.
        std::size_t next = 0;
        // The cursor and the current stage live outside the column loop, so a stage carries on
        // through columns in which nothing changes.
        int current = kNotFollowed;
        int runStage = kNotFollowed;
        std::uint64_t runStart = 0;
        // Draws the run from runStart up to, but not including, endColumn. Unfollowed runs leave a
        // gap. A stage number past the table wraps round for colour and name, while the number
        // itself is printed as logged.
        auto flush = [&](std::uint64_t endColumn) {
            if (runStage != kNotFollowed && endColumn > runStart) {
                out += fmt::format(
                    "<rect class=\"stage\" data-stage=\"{}\" data-frames=\"{}-{}\" x=\"{}\" y=\"{}\" "
                    "width=\"{}\" "
                    "height=\"{}\" fill=\"{}\"><title>{}: {} {}, frames {}-{}</title></rect>\n",
                    runStage, s.First(runStart), s.Last(endColumn - 1), x(runStart), y + 3,
                    static_cast<int>(endColumn - runStart) * s.columnWidth, kLaneHeight - 6,
                    kStages[static_cast<std::size_t>(runStage) % kStages.size()].colour, Escaped(lane.name),
                    runStage, kStages[static_cast<std::size_t>(runStage) % kStages.size()].name,
                    s.First(runStart), s.Last(endColumn - 1));
            }
        };
        for (std::uint64_t column = 0; column < s.columns; ++column) {
            std::map<int, std::uint64_t> held;
            // Jumps from change to change instead of frame to frame. For a column of frames 0-2
            // with stage 1 set at frame 1, the first pass adds one unfollowed frame and the second
            // adds two frames of stage 1, so stage 1 wins the column.
            for (std::uint64_t frame = s.First(column); frame <= s.Last(column);) {
                while (next < lane.stages.size() && lane.stages[next].first <= frame) {
                    current = lane.stages[next++].second;
                }
                // The entries up to this frame are already consumed, so the next change lies ahead
                // and the loop moves on by at least one frame.
                const std::uint64_t until = next < lane.stages.size()
                                                ? std::min(lane.stages[next].first, s.Last(column) + 1)
                                                : s.Last(column) + 1;
                held[current] += until - frame;
                frame = until;
            }
            int dominant = kNotFollowed;
            std::uint64_t longest = 0;
            for (const auto& [stage, count] : held) {
                // The map runs from low to high stage, so on a tie the higher number wins, and a
                // known stage wins over an unfollowed one.
                if (count >= longest) {
                    dominant = stage;
                    longest = count;
                }
            }
            if (dominant != runStage) {
                flush(column);
                runStage = dominant;
                runStart = column;
            }
        }
        // The loop draws a run when the stage changes, so the one reaching the right edge is still
        // waiting here.
        flush(s.columns);
        // Marks, counted per column and kind.
        std::map<std::pair<MarkKind, std::uint64_t>, int> perColumn;
        for (const auto& [key, count] : lane.marks) {
            // Later marks are dropped first, since Column would pile them into the last column.
            if (key.second < s.frames) {
                perColumn[{key.first, s.Column(key.second)}] += count;
            }
        }
        for (const auto& [key, count] : perColumn) {
            const MarkLook& look = LookOf(key.first);
            // Kinds are set side by side by their enum value, wrapping within the column. At 24
            // pixels a mark is 6 wide, so value 3 sits at 18 and value 4 is back at 0. In columns
            // of 1 or 2 pixels they share one place and the kind drawn later covers the others.
            const int offset = static_cast<int>(key.first);
            const int markWidth = std::max(2, s.columnWidth / 4);
            out += fmt::format(
                "<rect class=\"mark\" data-kind=\"{}\" data-frames=\"{}\" data-count=\"{}\" x=\"{}\" "
                "y=\"{}\" "
                "width=\"{}\" height=\"{}\" fill=\"{}\"><title>{}: {} {} in frames {}</title></rect>\n",
                look.name, FrameRange(s, key.second), count,
                x(key.second) + (offset * markWidth) % s.columnWidth, y + 1, markWidth, kLaneHeight - 2,
                look.colour, Escaped(lane.name), count, look.name, FrameRange(s, key.second));
        }
        out += "</g>\n";
    }

    // Loading screens across everything, one line per column.
    std::map<std::uint64_t, int> loadings;
    for (const std::uint64_t frame : loadingScreens_) {
        if (frame < s.frames) {
            ++loadings[s.Column(frame)];
        }
    }
    // Written after the lanes because SVG paints in document order, so the lines lie on top.
    for (const auto& [column, count] : loadings) {
        out += fmt::format(
            "<line class=\"loading-screen\" data-frames=\"{}\" data-count=\"{}\" x1=\"{}\" y1=\"{}\" "
            "x2=\"{}\" "
            "y2=\"{}\" stroke=\"#000000\" stroke-dasharray=\"2,2\"><title>{} loading screen(s) in frames "
            "{}</title></line>\n",
            FrameRange(s, column), count, x(column), menusTop, x(column), lanesBottom, count,
            FrameRange(s, column));
    }

    // The frame axis.
    out += "<g class=\"axis\">\n";
    out += fmt::format("<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" stroke=\"#000000\"/>\n", plotLeft,
                       lanesBottom + 2, plotLeft + plotWidth, lanesBottom + 2);
    const std::uint64_t step = TickStep(s);
    for (std::uint64_t frame = 0; frame < s.frames; frame += step) {
        // Placed by exact frame instead of by column, so ticks stay evenly spaced: with 3 frames
        // to a 1-pixel column, frame 200 is at 180 + 66.7 = 246.7.
        const double tx =
            plotLeft + static_cast<double>(frame) * s.columnWidth / static_cast<double>(s.perColumn);
        out += fmt::format("<line x1=\"{0:.1f}\" y1=\"{1}\" x2=\"{0:.1f}\" y2=\"{2}\" stroke=\"#000000\"/>"
                           "<text class=\"tick\" data-frame=\"{3}\" x=\"{0:.1f}\" y=\"{4}\" "
                           "text-anchor=\"middle\">{3}</text>\n",
                           tx, lanesBottom + 2, lanesBottom + 6, frame, lanesBottom + 18);
    }
    out += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"end\" fill=\"#555555\">frame</text>\n",
                       plotLeft + plotWidth, lanesBottom + 32);
    out += "</g>\n</svg>\n";
    return out;
}

// --- Scenario runs -----------------------------------------------------------------

ScenarioRecorder::ScenarioRecorder(Timeline& timeline, const Scenario& scenario, const World& world)
    : timeline_(timeline), scenario_(scenario), world_(world) {
    // These are the menus ReadWorld polls; one outside the list would go unseen. LoadingMenu is
    // kept out because Frame records loading screens from the scenario itself.
    menuNames_ = {"MainMenu", "HUDMenu"};
    for (const Step& step : scenario.steps) {
        const bool menu = step.action == "open_menu" || step.action == "close_menu";
        if (menu && step.menu != "LoadingMenu" &&
            std::find(menuNames_.begin(), menuNames_.end(), step.menu) == menuNames_.end()) {
            menuNames_.push_back(step.menu);
        }
    }
    for (const ActorDescription& actor : scenario.characters) {
        // A character that does not exist yet is skipped; ReadWorld names those with reuse steps
        // later.
        if (const RE::TESObjectREFR* ref = world.FindReference(actor.character.editorID)) {
            timeline.NameLane(ref->formID, actor.character.editorID);
        }
    }
}

void ScenarioRecorder::ReadLog(std::uint64_t frame) {
    const std::filesystem::path path =
        std::filesystem::path("My Games") / "Starfield" / "SFSE" / "Logs" / "Quorvane.log";
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(path, error);
    // With no log yet, nothing is read and the offset stays, so a later call starts from the same
    // place.
    if (error) {
        return;
    }
    if (size < logOffset_) {
        // The file moved aside: its successor starts from the beginning.
        logOffset_ = 0;
        partial_.clear();
    }
    // Binary mode keeps the stream position equal to the byte count that file_size reports.
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(logOffset_));
    std::string chunk(size - logOffset_, '\0');
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    // The offset moves by the bytes really read. A failed open or short read thus loses nothing,
    // and the rest is picked up next time.
    chunk.resize(static_cast<std::size_t>(in.gcount()));
    logOffset_ += chunk.size();
    partial_ += chunk;
    std::size_t start = 0;
    for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = partial_.substr(start, end - start);
        // The line tests look at the very end of the text, where a carriage return would spoil the
        // match.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        timeline_.ReadLogLine(frame, line);
    }
    // Keeps the unfinished last line for the next read, which completes it; it then counts for
    // that later frame.
    partial_.erase(0, start);
}

// What the world holds as the frame's pass begins: its open menus, the keys the
// scenario holds down, and the script's answers to checks since the last frame.
void ScenarioRecorder::ReadWorld(std::uint64_t frame) {
    for (const std::string& name : menuNames_) {
        const bool open = world_.MenuOpen(name);
        // Only changes are passed on. A name not asked about before counts as closed, so a menu
        // open at the first poll starts its span there.
        if (open != menuOpen_[name]) {
            timeline_.Menu(frame, name, open);
            menuOpen_[name] = open;
        }
    }
    for (const Step& step : scenario_.steps) {
        const bool press = step.action == "tap" || step.action == "key_down";
        const bool release = step.action == "key_up" || step.action == "tap";
        // A tap is press and release in one step: at frame 10 with 3 held frames the key goes down
        // at 10 and up at 13.
        const std::uint64_t upAt = step.action == "tap" ? step.frame + step.holdFrames : step.frame;
        const std::string key = KeyName(step.key);
        // The remembered state lets a second press of a held key, or a release of one already up,
        // pass without effect. The assignment inside the call updates that state and hands it on
        // at once.
        if (press && step.frame == frame && !keyDown_[key]) {
            timeline_.Key(frame, key, keyDown_[key] = true);
        } else if (release && upAt == frame && keyDown_[key]) {
            timeline_.Key(frame, key, keyDown_[key] = false);
        }
    }
    // A character made later (a reuse step) is named once it exists.
    for (const ActorDescription& actor : scenario_.characters) {
        const RE::TESObjectREFR* ref = world_.FindReference(actor.character.editorID);
        if (!actor.reuses.empty() && ref && world_.IsLive(ref)) {
            timeline_.NameLane(ref->formID, actor.character.editorID);
        }
    }
    // answers_ remembers how far the list was read, and the mark takes the frame of the answer,
    // not the current one.
    for (; answers_ < world_.CheckAnswers().size(); ++answers_) {
        const World::CheckAnswer& answer = world_.CheckAnswers()[answers_];
        timeline_.Mark(answer.frame, answer.formID, MarkKind::kCheckAnswer);
    }
}

// Called as a frame begins, so the log lines found now were written during the frame before and
// are filed under it. A call with the scenario's frame count as its number still gathers the last
// log and console lines but reads no world state.
void ScenarioRecorder::Frame(std::uint64_t frame) {
    if (frame > 0) {
        ReadLog(frame - 1);
    }
    timeline_.ReadConsole(world_.Console(), console_);
    // The boot loading screen falls on frame 1 when the UI comes after all messages, otherwise on
    // frame 0.
    const std::uint64_t bootFrame = scenario_.loaderOrder == LoaderOrder::kUIAfterAllMessages ? 1 : 0;
    if (frame == bootFrame && scenario_.boot) {
        timeline_.LoadingScreen(frame);
    }
    for (const Step& step : scenario_.steps) {
        if (step.frame == frame && frame < scenario_.frames && step.action == "loading_screen") {
            timeline_.LoadingScreen(frame);
        }
    }
    if (frame < scenario_.frames) {
        ReadWorld(frame);
    }
}

bool WriteTimelineFile(const std::string& path, const std::string& svg) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << svg;
    // Flushing before the test brings out write errors that would otherwise surface in the
    // destructor unseen. A file that could not be opened also answers false here.
    return static_cast<bool>(out.flush());
}

} // namespace sim
