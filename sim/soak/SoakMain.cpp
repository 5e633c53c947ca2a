// quorvane-soak: one long generated session in the simulated game. The core is
// linked in and started the way the plug-in's start-up starts it (worker
// thread, menu sink), so the soak can look into the per-character maps at every
// frame boundary, where the worker stands still inside its Sleep.
//
// Checked: no console line rejected, reader locks and game strings balanced
// (the world checks both at every boundary), no map holding more characters
// than were allocated since the last loading screen, no map keeping a
// reference that the last loading screen freed, AddressSanitizer watching
// every use of a freed reference, and the pieces of every character's own
// equipment: none leaves the world unless the player took its spare, and the
// player gets no more of them than the character had.
#include "Latency.h"
#include "Lockstep.h"
#include "Runner.h"
#include "Scenario.h"
#include "Timeline.h"
#include "World.h"
#include "host/Operations.h"
#include "platform/Platform.h"
#include "schedule/Bookkeeping.h"
#include "schedule/MenuSink.h"
#include "schedule/Worker.h"
#include "tracking/StageModel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <fmt/format.h>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr const char* kSettings = R"([GeneralMajor]
TraditionalLootingOnly = "false"
StrippingKeyOn = "{}"
EnableDroppingItems = "{}"
ToggleNormalOrOthers = "true"
[GeneralMinor]
AlternativeClothOn = "{}"
[Debug]
LogLevel = "{}"
)";

// The mid-frame mode's second UI source: menu events handed over at a frame boundary are delivered
// from this thread right after it, while the worker runs its pass, so the thread checker sees the sink
// and the worker at once. Only menus that change no world state beyond the open list are sent here.
class MidFrameMenus {
  public:
    explicit MidFrameMenus(sim::World& world) : world_(world), thread_([this] { Loop(); }) {}

    // Worker thread, at a boundary; never waits for a delivery.
    void Send(const char* name) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(name);
        }
        wake_.notify_one();
    }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }

    std::uint64_t Delivered() const { return delivered_.load(); }

  private:
    void Loop() {
        std::unique_lock lock(mutex_);
        while (true) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) {
                return;
            }
            const char* name = queue_.front();
            queue_.pop_front();
            lock.unlock();
            world_.OpenMenu(name);
            world_.CloseMenu(name);
            delivered_.fetch_add(2);
            lock.lock();
        }
    }

    sim::World& world_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<const char*> queue_;
    bool stop_ = false;
    std::atomic<std::uint64_t> delivered_{0};
    std::thread thread_;
};

// The pieces of each character's own equipment (the soak's outfits; the plug-in's suits, spares and
// pickpocket dummies are not the character's own), by the form ID it was spawned with.
struct PieceLedger {
    using Counts = std::map<const RE::TESForm*, std::int64_t>;
    std::unordered_map<std::uint32_t, Counts> own;     // given at spawn
    std::unordered_map<std::uint32_t, Counts> spares;  // added by the plug-in ("additem" on the character)
    std::unordered_map<std::uint32_t, Counts> taken;   // by the player: looted, pickpocketed, stripped to it
    std::unordered_map<std::uint32_t, Counts> dropped; // dropped to the ground by the script
    std::unordered_map<std::uint32_t, Counts> freed;   // held when a loading screen freed the character
    // A piece taken while the character still wore it, with a spare added: the player may end with the
    // spare and the worn piece both, as when it takes both in one visit.
    std::unordered_map<std::uint32_t, Counts> takenBoth;
};

struct MapSizes {
    std::map<std::string, std::size_t> peak;
};

class Session {
  public:
    Session(sim::World& world, std::uint64_t frames, unsigned seed, bool midFrameMenus)
        : world_(world), frames_(frames), rng_(seed) {
        if (midFrameMenus) {
            midFrame_ = std::make_unique<MidFrameMenus>(world);
        }
    }

    void FixTiming(std::optional<int> keywordDelay, std::optional<int> answerDelay) {
        keywordDelay_ = keywordDelay;
        answerDelay_ = answerDelay;
    }

    void Build() {
        world_.InstallDataFile();
        home_ = world_.AddCell("Outpost");
        away_ = world_.AddCell("Ship");
        const char* bodies[] = {"ArmorTypeApparelOrNakedBody", "ArmorTypeSpacesuitBody",
                                "ArmorTypeApparelHead", "ArmorTypeSpacesuitHelmet",
                                "ArmorTypeSpacesuitBackpack"};
        for (int i = 0; i < 10; ++i) {
            outfits_.push_back(world_.AddArmor(fmt::format("Soak_Armor{}", i), {bodies[i % 5]}));
        }
        world_.CreatePlayer(home_, {0, 0, 0});
        WriteSettings(true);
    }

    void Draw(sim::Timeline* timeline) { timeline_ = timeline; }

    // One frame boundary on the worker thread.
    void Frame() {
        world_.Boundary(true);
        const std::uint64_t frame = world_.Frame() - 1;
        RecordPass(frame);
        if (frame == 0) {
            Boot();
        }
        if (!failure_ && !world_.Violations().empty()) {
            failure_ = fmt::format("frame {}: {}", frame, world_.Violations().front());
        }
        CheckMaps(frame);
        CheckPieces(frame);
        CheckItems(frame);
        if (failure_ || frame >= frames_) {
            Finish(frame);
        }
        items_.BeforeGameEvents();
        Release(frame);
        Events(frame);
        items_.AfterGameEvents();
        RecordMenus(frame);
    }

    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::optional<std::string> failure_;
    std::uint64_t lastFrame = 0;

    void Report(std::ostream& out) const {
        out << fmt::format(
            "soak: {} frames, {} characters ({} in a freed one's memory), {} deaths, {} loots, {} key "
            "presses, "
            "{} loading screens, {} pauses with settings edits, {} pickpocket and {} dialogue menus ({} "
            "reopened with another partner between two passes), {} console lines\n",
            lastFrame, spawned_, reused_, deaths_, loots_, presses_, loadings_, pauses_, pickpockets_,
            dialogues_, reopened_, world_.Console().size());
        if (midFrame_) {
            out << fmt::format("soak: {} menu events delivered mid-frame\n", midFrame_->Delivered());
        }
        std::map<std::string, std::size_t> calls;
        for (const auto& record : world_.Console()) {
            const auto parsed = sim::ParseConsoleLine(record.line);
            ++calls[parsed.command ? parsed.command->function : "(rejected)"];
        }
        out << "soak: console lines by command:";
        for (const auto& [name, count] : calls) {
            out << ' ' << name << ' ' << count;
        }
        out << '\n';
        out << "soak: peak map sizes:";
        for (const auto& [name, size] : sizes_.peak) {
            out << ' ' << name << ' ' << size;
        }
        out << '\n';
    }

  private:
    // The pass before this boundary: its console lines and the stages it left.
    void RecordPass(std::uint64_t frame) {
        if (!timeline_ || frame == 0) {
            return;
        }
        timeline_->ReadConsole(world_.Console(), consoleRead_);
        std::unordered_set<std::uint32_t> now;
        for (const auto& [ref, stage] : MemberMap) {
            // A reference a loading screen freed is named by the ID it was spawned with.
            if (const auto it = formIDs_.find(ref); it != formIDs_.end()) {
                now.insert(it->second);
                timeline_->SetStage(frame - 1, it->second, static_cast<int>(stage));
            }
        }
        for (const std::uint32_t formID : followed_) {
            if (!now.contains(formID)) {
                timeline_->SetStage(frame - 1, formID, std::nullopt);
            }
        }
        followed_ = std::move(now);
    }

    // What the pass of this frame sees open.
    void RecordMenus(std::uint64_t frame) {
        if (!timeline_) {
            return;
        }
        if (frame == 0) {
            timeline_->LoadingScreen(0);
        }
        for (const char* name : {"HUDMenu", "PauseMenu", "DialogueMenu", "PickpocketMenu"}) {
            const bool open = world_.MenuOpen(name);
            if (open != menusOpen_[name]) {
                timeline_->Menu(frame, name, open);
                menusOpen_[name] = open;
            }
        }
        if (loadings_ != loadingsDrawn_) {
            timeline_->LoadingScreen(frame);
            loadingsDrawn_ = loadings_;
        }
    }

    void Boot() {
        world_.OpenMenu("MainMenu");
        world_.CloseMenu("MainMenu");
        world_.OpenMenu("LoadingMenu");
        world_.CloseMenu("LoadingMenu");
        world_.OpenMenu("HUDMenu");
    }

    // Whatever the script's delays: no piece of the characters' armor lost or duplicated, and no
    // pickpocket dummy left with the player once the menu's housekeeping has run.
    void CheckItems(std::uint64_t frame) {
        if (frame == 0) {
            items_.Start();
        }
        if (failure_) {
            return;
        }
        std::optional<std::string> found = items_.Judge();
        if (!found && frame > pickpocketClosed_ + 1) {
            found = sim::DummyWithPlayer(world_);
        }
        if (world_.MenuOpen("PickpocketMenu")) {
            pickpocketClosed_ = frame + 1;
        }
        if (found) {
            failure_ = fmt::format("frame {}: {}", frame, *found);
        }
    }

    // The reset runs in the first open pass after a loading screen, so the stores
    // are judged from the boundary after that pass on. A store that keeps entries
    // through a loading screen carries the form ID each was made for: an address the
    // game gave to a new character still holds the old one's entry when they differ.
    void CheckMaps(std::uint64_t frame) {
        const bool settled = !ResetRequested.load() && frame > lastLoading_ + 1;
        std::map<std::string, std::size_t> sizes;
        ForEachRememberedCharacter([&](const RememberedCharacter& entry) {
            ++sizes[std::string(entry.store)];
            if (failure_ || !settled) {
                return;
            }
            if (!world_.IsLive(entry.reference)) {
                failure_ = fmt::format("frame {}: {} still holds a reference freed by a loading screen",
                                       frame, entry.store);
            } else if (entry.formID && *entry.formID != entry.reference->formID) {
                failure_ = fmt::format("frame {}: {} holds the entry of form {:#x} at the address of {}",
                                       frame, entry.store, *entry.formID, world_.Describe(entry.reference));
            }
        });
        const std::uint64_t bound = world_.ReferencesAllocatedSinceLoadingScreen();
        for (const auto& [name, size] : sizes) {
            std::size_t& peak = sizes_.peak[name];
            peak = std::max(peak, size);
            if (!failure_ && settled && size > bound) {
                failure_ =
                    fmt::format("frame {}: {} holds {} characters, more than the {} allocated since the last "
                                "loading screen",
                                frame, name, size, bound);
            }
        }
    }

    const RE::TESForm* Outfit(std::uint32_t formID) const {
        for (const RE::TESObjectARMO* outfit : outfits_) {
            if (outfit->formID == formID) {
                return outfit;
            }
        }
        return nullptr;
    }

    // What the plug-in did to the outfits since the last boundary, read from its console lines. The
    // stripping key gives a dead character's piece to the player right after taking it off.
    void ReadPieceMoves() {
        const auto& console = world_.Console();
        for (; piecesRead_ < console.size(); ++piecesRead_) {
            const auto parsed = sim::ParseConsoleLine(console[piecesRead_].line);
            if (!parsed.command) {
                continue;
            }
            const sim::ConsoleCommand& command = *parsed.command;
            if (command.reference && !command.args.empty()) {
                const RE::TESForm* outfit =
                    Outfit(static_cast<std::uint32_t>(std::strtoul(command.args[0].c_str(), nullptr, 16)));
                if (!outfit) {
                    continue;
                }
                if (command.function == "UnequipItem") {
                    lastUnequipped_[outfit] = command.referenceFormID;
                } else if (command.function == "additem" && command.referenceFormID == 0x14) {
                    if (const auto from = lastUnequipped_.find(outfit); from != lastUnequipped_.end()) {
                        ++ledger_.taken[from->second][outfit];
                    }
                } else if (command.function == "additem") {
                    ++ledger_.spares[command.referenceFormID][outfit];
                }
                continue;
            }
            if (command.args.size() < 2) {
                continue;
            }
            const bool dropped = command.function == "zzQuorvane.DropObject2";
            const bool stolen = command.function == "zzQuorvane.StealItemFromOtherInventory";
            if (!dropped && !stolen) {
                continue;
            }
            const auto character =
                static_cast<std::uint32_t>(std::strtoul(command.args[0].c_str(), nullptr, 10));
            if (const RE::TESForm* outfit =
                    Outfit(static_cast<std::uint32_t>(std::strtoul(command.args[1].c_str(), nullptr, 10)))) {
                ++(dropped ? ledger_.dropped : ledger_.taken)[character][outfit];
            }
        }
    }

    static std::int64_t Count(const std::unordered_map<std::uint32_t, PieceLedger::Counts>& counts,
                              std::uint32_t character, const RE::TESForm* outfit) {
        const auto of = counts.find(character);
        if (of == counts.end()) {
            return 0;
        }
        const auto found = of->second.find(outfit);
        return found == of->second.end() ? 0 : found->second;
    }

    // One character's pieces; ref is none once a loading screen freed it.
    void CheckPiecesOf(std::uint64_t frame, std::uint32_t character, const RE::TESObjectREFR* ref) {
        for (const auto& [outfit, count] : ledger_.own[character]) {
            const std::int64_t held = ref ? world_.ItemCount(ref, outfit) : 0;
            const std::int64_t taken = Count(ledger_.taken, character, outfit);
            const std::int64_t accounted = held + taken + Count(ledger_.dropped, character, outfit) +
                                           Count(ledger_.freed, character, outfit);
            if (accounted < count) {
                failure_ = fmt::format("frame {}: {} of {} of form {:#x} left the world without the player "
                                       "taking a spare",
                                       frame, count - accounted, world_.Describe(outfit), character);
            } else if (taken > count + Count(ledger_.takenBoth, character, outfit)) {
                failure_ = fmt::format("frame {}: the player got {} of {} from form {:#x}, which had {}",
                                       frame, taken, world_.Describe(outfit), character, count);
            }
            if (failure_) {
                return;
            }
        }
    }

    // Every character still in the world, and once more each one a loading screen has freed since.
    void CheckPieces(std::uint64_t frame) {
        ReadPieceMoves();
        if (failure_) {
            return;
        }
        std::unordered_map<std::uint32_t, const RE::TESObjectREFR*> live;
        for (const RE::TESObjectREFR* ref : actors_) {
            if (const auto spawned = formIDs_.find(ref);
                world_.IsLive(ref) && spawned != formIDs_.end() && spawned->second == ref->formID) {
                live[ref->formID] = ref;
            }
        }
        for (auto character = unsettled_.begin(); character != unsettled_.end() && !failure_;) {
            const auto found = live.find(*character);
            CheckPiecesOf(frame, *character, found == live.end() ? nullptr : found->second);
            character = found == live.end() ? unsettled_.erase(character) : std::next(character);
        }
    }

    void Finish(std::uint64_t frame) {
        if (midFrame_) {
            midFrame_->Stop();
        }
        {
            std::lock_guard lock(mutex);
            finished = true;
            lastFrame = frame;
            done.notify_all();
        }
        sim::Park();
    }

    bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    float Coordinate(float range) { return std::uniform_real_distribution<float>(-range, range)(rng_); }

    std::vector<RE::TESObjectREFR*> Live(bool dead) {
        std::vector<RE::TESObjectREFR*> out;
        for (RE::TESObjectREFR* ref : actors_) {
            if (world_.IsLive(ref) && ref->parentCell && host::IsDead(ref, true) == dead) {
                out.push_back(ref);
            }
        }
        return out;
    }

    void Release(std::uint64_t frame) {
        for (auto it = releases_.begin(); it != releases_.end() && it->first <= frame;) {
            it->second();
            it = releases_.erase(it);
        }
    }

    void Later(std::uint64_t frame, std::function<void()> action) {
        releases_.emplace(frame, std::move(action));
    }

    void WriteSettings(bool keyOn) {
        sim::WriteSettingsFile(fmt::format(kSettings, keyOn ? "true" : "false",
                                           Chance(0.5) ? "true" : "false", Chance(0.5) ? "true" : "false",
                                           Chance(0.8) ? 3 : 1));
    }

    // A pause right after a key press switches the key off while its checks are out.
    void PauseWithSettings(std::uint64_t frame, bool keyOn) {
        WriteSettings(keyOn);
        Menu("PauseMenu", frame, 2);
        ++pauses_;
    }

    void Spawn() {
        std::erase_if(actors_, [&](RE::TESObjectREFR* ref) { return !world_.IsLive(ref); });
        if (actors_.size() >= 16) {
            return;
        }
        sim::CharacterDescription traits;
        traits.editorID = fmt::format("Soak_NPC{}", spawned_++);
        const bool near = Chance(0.8);
        traits.position = {Coordinate(near ? 2.0f : 20.0f), Coordinate(near ? 2.0f : 20.0f), 0};
        traits.cell = world_.Player()->parentCell;
        traits.race = Chance(0.9) ? "human" : "other";
        traits.dead = Chance(0.1);
        const int verdict = Pick(10);
        traits.answers.verdict = verdict < 7   ? sim::Answer::kOK
                                 : verdict < 9 ? sim::Answer::kNG
                                               : sim::Answer::kNever;
        traits.answers.delay = 1 + Pick(4);
        // Scripts slower than the sim's own, within the timing contract: each keyword call late by
        // its own few frames, some answer keywords ahead of their ready keyword.
        for (const std::string& call : sim::KeywordCallNames()) {
            traits.answers.keywordDelay[call] = Chance(0.5) ? 0 : Pick(4);
        }
        if (Chance(0.3)) {
            traits.answers.answerSplit["QVConditionShouldShowSuit"] = -Pick(3);
        }
        sim::OverrideScriptTiming(traits.answers, keywordDelay_, answerDelay_);
        traits.answers.showSuit = Chance(0.3);
        traits.answers.temperature = static_cast<sim::Temperature>(Pick(3));
        traits.answers.sealed = Chance(0.1);
        RE::TESObjectREFR* ref = nullptr;
        if (const auto freed = FreedMemory(); freed && Chance(0.5)) {
            ref = world_.AddCharacterInMemoryOf(*freed, traits);
            ++reused_;
        } else {
            ref = world_.AddCharacter(traits);
        }
        if (Chance(0.3)) {
            world_.KeepMemoryWhenFreed(traits.editorID);
            keptMemory_.push_back(traits.editorID);
        }
        // Only a body may hold a garment twice: a living character stripped of one of two pieces keeps
        // the other on, which the loot route later takes for looted, as it does on any body it never
        // prepared.
        for (int i = 0, n = 1 + Pick(3); i < n; ++i) {
            RE::TESObjectARMO* outfit =
                outfits_[static_cast<std::size_t>(Pick(static_cast<int>(outfits_.size())))];
            if (!traits.dead && ledger_.own[ref->formID][outfit] > 0) {
                continue;
            }
            world_.AddItem(ref, outfit, 1, true);
            ++ledger_.own[ref->formID][outfit];
        }
        unsettled_.insert(ref->formID);
        actors_.push_back(ref);
        formIDs_[ref] = ref->formID;
        if (timeline_) {
            timeline_->NameLane(ref->formID, traits.editorID);
        }
    }

    // A character a loading screen freed whose memory a new one may take.
    std::optional<std::string> FreedMemory() {
        for (auto name = keptMemory_.begin(); name != keptMemory_.end(); ++name) {
            if (world_.HoldsFreedMemoryOf(*name)) {
                std::string found = *name;
                keptMemory_.erase(name);
                return found;
            }
        }
        return std::nullopt;
    }

    void Tap(int key, std::uint64_t frame) {
        world_.SetKey(key, true);
        Later(frame + 1, [this, key] { world_.SetKey(key, false); });
    }

    void Menu(const char* name, std::uint64_t frame, std::uint64_t length) {
        if (world_.MenuOpen(name)) {
            return;
        }
        world_.OpenMenu(name);
        Later(frame + length, [this, name] { world_.CloseMenu(name); });
    }

    // Takes items off a character into the player, as looting or pickpocketing does.
    void TakeFrom(RE::TESObjectREFR* ref) {
        for (RE::TESBoundObject* item : outfits_) {
            if (world_.ItemCount(ref, item) > 0 && Chance(0.5)) {
                const bool worn = world_.Equipped(ref, item);
                const std::uint32_t moved = world_.RemoveItem(ref, item, 1);
                world_.AddItem(world_.Player(), item, moved, false);
                ledger_.taken[ref->formID][item] += moved;
                if (worn && ledger_.spares[ref->formID][item] > 0) {
                    ledger_.takenBoth[ref->formID][item] = 1;
                }
                ++loots_;
            }
        }
        for (RE::TESForm* dummy : {world_.FindForm("Dummy_Cloth_for_PickPocket"),
                                   world_.FindForm("Dummy_Spacesuit_for_PickPocket")}) {
            auto* item = static_cast<RE::TESBoundObject*>(dummy);
            if (world_.ItemCount(ref, item) > 0) {
                world_.AddItem(world_.Player(), item, world_.RemoveItem(ref, item, 1), false);
            }
        }
    }

    void Events(std::uint64_t frame) {
        if (frame < 2) {
            return;
        }
        if (Chance(0.04)) {
            Spawn();
        }
        if (const auto alive = Live(false); !alive.empty() && Chance(0.01)) {
            RE::TESObjectREFR* dying = alive[static_cast<std::size_t>(Pick(static_cast<int>(alive.size())))];
            // The toggle key pressed on a character as it dies, or just before.
            if (Chance(0.3)) {
                Tap('O', frame);
            }
            if (Chance(0.3)) {
                Later(frame + 1 + static_cast<std::uint64_t>(Pick(3)), [this, dying, formID = dying->formID] {
                    if (world_.IsLive(dying) && dying->formID == formID) {
                        world_.SetDead(dying, true);
                    }
                });
            } else {
                world_.SetDead(dying, true);
            }
            ++deaths_;
        }
        if (const auto dead = Live(true); !dead.empty() && Chance(0.03)) {
            TakeFrom(dead[static_cast<std::size_t>(Pick(static_cast<int>(dead.size())))]);
        }
        if (const auto alive = Live(false); !alive.empty() && Chance(0.005)) {
            world_.Leave(alive[static_cast<std::size_t>(Pick(static_cast<int>(alive.size())))]);
        }
        if (Chance(0.02)) {
            Tap('T', frame);
            ++presses_;
            if (Chance(0.1)) {
                Later(frame + 1, [this, frame] { PauseWithSettings(frame + 1, false); });
                Later(frame + 8 + static_cast<std::uint64_t>(Pick(20)),
                      [this, frame] { PauseWithSettings(frame + 8, true); });
            }
        }
        if (Chance(0.005)) {
            Tap('O', frame);
        }
        if (Chance(0.003)) {
            Menu("PickpocketMenu", frame, 2 + static_cast<std::uint64_t>(Pick(8)));
            ++pickpockets_;
        }
        if (world_.MenuOpen("PickpocketMenu") && Chance(0.3)) {
            if (const auto alive = Live(false); !alive.empty()) {
                TakeFrom(alive[static_cast<std::size_t>(Pick(static_cast<int>(alive.size())))]);
            }
        }
        if (Chance(0.003)) {
            Menu("DialogueMenu", frame, 2 + static_cast<std::uint64_t>(Pick(8)));
            ++dialogues_;
        }
        if (world_.MenuOpen("DialogueMenu") && Chance(0.1)) {
            // Closed and opened again, with someone else, before the next pass.
            if (const auto alive = Live(false); !alive.empty()) {
                world_.CloseMenu("DialogueMenu");
                world_.SetDialoguePartner(
                    alive[static_cast<std::size_t>(Pick(static_cast<int>(alive.size())))]);
                world_.OpenMenu("DialogueMenu");
                ++reopened_;
            }
        }
        if (Chance(0.002)) {
            PauseWithSettings(frame, Chance(0.9));
        }
        if (midFrame_ && Chance(0.05)) {
            // A pause reloads the settings and a closing loading screen posts the map build and the
            // reset; the others are only logged. None of them frees anything in the world.
            static const char* const kMenus[] = {"PauseMenu", "LoadingMenu", "InventoryMenu", "DialogueMenu"};
            midFrame_->Send(kMenus[Pick(4)]);
        }
        if (Chance(0.0015)) {
            RE::TESObjectCELL* to = world_.Player()->parentCell == home_ ? away_ : home_;
            // What the characters the loading screen frees hold goes with them.
            ReadPieceMoves();
            for (const auto& [ref, formID] : formIDs_) {
                if (!world_.IsLive(ref) || ref->formID != formID || ref->parentCell == to) {
                    continue;
                }
                for (const RE::TESObjectARMO* outfit : outfits_) {
                    ledger_.freed[formID][outfit] += world_.ItemCount(ref, outfit);
                }
            }
            world_.LoadingScreen(to, {0, 0, 0});
            lastLoading_ = frame;
            ++loadings_;
        }
    }

    sim::World& world_;
    std::uint64_t frames_;
    std::mt19937 rng_;
    RE::TESObjectCELL* home_ = nullptr;
    RE::TESObjectCELL* away_ = nullptr;
    std::vector<RE::TESObjectARMO*> outfits_;
    std::vector<RE::TESObjectREFR*> actors_;
    std::multimap<std::uint64_t, std::function<void()>> releases_;
    std::uint64_t lastLoading_ = 0;
    MapSizes sizes_;
    sim::Timeline* timeline_ = nullptr;
    std::size_t consoleRead_ = 0;
    std::unordered_map<const RE::TESObjectREFR*, std::uint32_t> formIDs_;
    std::unordered_set<std::uint32_t> followed_;
    std::map<std::string, bool> menusOpen_;
    std::uint64_t loadingsDrawn_ = 0;
    std::vector<std::string> keptMemory_;
    std::uint64_t reused_ = 0;
    std::unique_ptr<MidFrameMenus> midFrame_;
    PieceLedger ledger_;
    std::unordered_set<std::uint32_t> unsettled_; // characters whose pieces may still move
    std::size_t piecesRead_ = 0;
    std::unordered_map<const RE::TESForm*, std::uint32_t> lastUnequipped_;
    std::uint64_t reopened_ = 0;
    std::optional<int> keywordDelay_, answerDelay_;
    sim::ItemLedger items_{world_};
    std::uint64_t pickpocketClosed_ = 0; // the first frame after the pickpocket menu was last seen open
    std::uint64_t spawned_ = 0, deaths_ = 0, loots_ = 0, presses_ = 0, loadings_ = 0, pauses_ = 0,
                  pickpockets_ = 0, dialogues_ = 0;
};

struct Arguments {
    std::uint64_t frames;
    unsigned seed;
    std::string timeline;
    bool midFrameMenus;
    std::optional<int> keywordDelay;
    std::optional<int> answerDelay;
};

int Play(const void* argument) {
    const auto& args = *static_cast<const Arguments*>(argument);
    // The plug-in's lines would drown the figures; the soak judges the world instead.
    spdlog::set_default_logger(
        std::make_shared<spdlog::logger>("global log", std::make_shared<spdlog::sinks::null_sink_mt>()));
    static sim::World world;
    host::BindOperations(world.Operations());
    static Session session(world, args.frames, args.seed, args.midFrameMenus);
    session.FixTiming(args.keywordDelay, args.answerDelay);
    static sim::Timeline timeline;
    if (!args.timeline.empty()) {
        session.Draw(&timeline);
    }
    session.Build();
    sim::SetFrameDriver([] { session.Frame(); });
    platform::StartThread(&WorkerThreadMain);
    host::RegisterMenuOpenCloseSink(Events::EventHandlerForMenu::GetSingleton());
    sim::OpenStartGate();

    std::unique_lock lock(session.mutex);
    // A guard against a hang, not a measure of anything.
    if (!session.done.wait_for(lock, std::chrono::minutes(60), [] { return session.finished; })) {
        std::cout << "FAIL soak: the worker stopped at frame " << world.Frame() << std::endl;
        return 1;
    }
    session.Report(std::cout);
    // The worker stands parked in its last boundary: the timeline is complete.
    if (!args.timeline.empty() &&
        !sim::WriteTimelineFile(args.timeline,
                                timeline.Svg(session.lastFrame, fmt::format("soak, seed {}", args.seed)))) {
        std::cout << "FAIL soak: cannot write " << args.timeline << std::endl;
        return 1;
    }
    if (session.failure_) {
        std::cout << "FAIL soak (seed " << args.seed << "): " << *session.failure_ << std::endl;
        return 1;
    }
    std::cout << "PASS soak (seed " << args.seed << ")" << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Arguments args{100000, 1, "", false, std::nullopt, std::nullopt};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mid-frame-menus") {
            args.midFrameMenus = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr
                << "usage: quorvane-soak [--frames N] [--seed N] [--timeline OUT.svg] [--mid-frame-menus] "
                   "[--keyword-delay N] [--answer-delay N]\n";
            return 2;
        }
        if (arg == "--frames") {
            args.frames = std::strtoull(argv[i + 1], nullptr, 10);
        } else if (arg == "--seed") {
            args.seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
        } else if (arg == "--timeline") {
            args.timeline = argv[i + 1];
        } else if (arg == "--keyword-delay") {
            args.keywordDelay = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
        } else if (arg == "--answer-delay") {
            args.answerDelay = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
        } else {
            std::cerr
                << "usage: quorvane-soak [--frames N] [--seed N] [--timeline OUT.svg] [--mid-frame-menus] "
                   "[--keyword-delay N] [--answer-delay N]\n";
            return 2;
        }
        ++i;
    }
    if (args.frames == 0) {
        std::cerr << "quorvane-soak: --frames must be at least 1\n";
        return 2;
    }
    return sim::RunInChild("soak", &Play, &args);
}
