#include "schedule/Worker.h"

bool FirstFrame = true;
std::atomic<bool> ResetRequested{false};

void WorkerThreadMain() {}
void ResetParameter() {}
void DispatchFrame() {}
