// Stands in for the Steam client library: its name is what marks a Steam game.
extern "C" int QuorvaneSteamStandIn() {
    return 0;
}
