#pragma once
// The worker thread: its frame loop, the reset of the bookkeeping and the dispatch by open menu.

#include <atomic>

extern bool FirstFrame;                    // worker thread only
extern std::atomic<bool> ResetRequested;   // set by the menu sink (UI thread), cleared by ResetParameter

void WorkerThreadMain();
void ResetParameter();
void DispatchFrame();
