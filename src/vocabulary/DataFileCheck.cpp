/*
 * Tells the player when the companion data file is not loaded: a marker form is looked up by its
 * editor ID, and a failed lookup brings up a message box.
 */
#include "vocabulary/DataFileCheck.h"

#include "Utility/ConsoleCommands.h"
#include "host/Operations.h"
#include "vocabulary/EditorIDs.h"

#include <string>

namespace {
bool CompanionDataFileLoaded() {
    // A named local keeps the game string alive until the lookup has returned.
    const host::ScopedGameString marker(kDataFileMarker);
    return host::LookupFormByEditorID(marker.get()) != nullptr;
}
} // namespace

void CheckCompanionDataFile() {
    if (CompanionDataFileLoaded()) {
        return;
    }
    // The underscores are the message box's line marks.
    const std::string message =
        std::string("ERROR::There is an error about the ") + kPluginName + "._ " + kPluginName +
        ".esm cannot be found._ Perhaps you have failed to install the Plugin.txt Enabler "
        "or have made a mistake in its configuration._ Please review the Plugin.txt "
        "Enabler and its settings.";
    CallDebugMessageBox(message);
}
