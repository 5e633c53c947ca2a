#pragma once
// Binds the game's console to a recorder of every line that reaches it, and puts
// the previous operation back afterwards.

#include "host/Operations.h"

#include <string>
#include <vector>

class ConsoleCapture {
  public:
    ConsoleCapture() : previous_(host::Operations()) {
        Recorded().clear();
        host::OperationTable table = previous_;
        table.ExecuteConsoleCommand = &Execute;
        host::BindOperations(table);
    }
    ~ConsoleCapture() { host::BindOperations(previous_); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::vector<std::string>& Lines() const { return Recorded(); }
    void Clear() { Recorded().clear(); }

  private:
    static std::vector<std::string>& Recorded() {
        static std::vector<std::string> lines;
        return lines;
    }
    // The game's first argument must be none; anything else is recorded so the line's comparison fails.
    static void Execute(void* unused, const char* line) {
        std::string text = line ? line : "<null>";
        Recorded().push_back(unused ? "<first argument not none> " + text : text);
    }

    host::OperationTable previous_;
};
