#pragma once
// The log's opening lines, written once by the load function right after its
// "loaded" line: what a maintainer needs to know first about a player's log.

namespace plugin {

// The plug-in's version and build commit, the game version and platform found,
// and the address library file read. Only the loader's thread runs then, so the
// lines always stand in this place.
void LogOpeningLines();

} // namespace plugin
