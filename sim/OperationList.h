#pragma once
// Every stand-in game (the sim's world, the scheduling tests' small game, the
// harness's inert one) fills the plug-in's operations table from host's one list
// of operations: the source names one entry per operation under the operation's
// own name, so a stand-in that lacks one does not build, where a table filled by
// hand would leave a null to be called mid-run.
//
//   struct Source {
//       static void ExecuteConsoleCommand(void*, const char* line);   // a function entry
//       RE::UI** GetUISingleton = &theUI;                              // a global entry
//       ...
//   };
//   host::BindOperations(sim::OperationsFrom(Source{}));

#include "host/Operations.h"

namespace sim {

template <class Source> host::OperationTable OperationsFrom(const Source& source) {
    host::OperationTable table;
#define QUORVANE_SIM_FILL_ENTRY(name, id, type) table.name = source.name;
    QUORVANE_HOST_OPERATIONS(QUORVANE_SIM_FILL_ENTRY)
#undef QUORVANE_SIM_FILL_ENTRY
    return table;
}

} // namespace sim
