#pragma once
// The worker thread: its frame loop, the reset of the bookkeeping and the dispatch by open menu.
// All game logic, the settings store, KeywordMap and every per-character map belong to this thread.

#include <atomic>

extern bool FirstFrame;                  // worker thread only
extern std::atomic<bool> ResetRequested; // set by the menu sink (UI thread), cleared by ResetParameter

// The UI thread's only way into the worker's state. The sink may not touch the settings store or
// KeywordMap while a frame reads them, and it must never wait for the worker (the game's UI would
// stall behind a frame), so it only counts requests here; the worker runs them at the start of its
// next pass, before the gate, and again right before any ResetParameter. A request posted before
// ResetRequested is set is therefore always run before the reset it precedes, and new settings are
// in place before the next frame that reads them. Each request runs once and in the order it was
// posted: two pause menus in one frame still reload twice. A close of the dialogue menu is handed
// over too, since a dialogue closed and another opened between two passes looks to the worker as one
// dialogue that never closed.
enum class PostedWork { kReloadSettings, kBuildKeywordMap, kDialogueClosed };
void PostToWorker(PostedWork work); // any thread; never blocks
void RunPostedWork();               // worker thread

void WorkerThreadMain(); // never returns
// Everything of one pass after the pacing sleep. Nothing thrown in it leaves it: it is logged and
// the bookkeeping reset at the next open pass.
void RunFramePass();
void ResetParameter();
void DispatchFrame();
