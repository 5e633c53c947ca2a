#pragma once
// A simulated world bound as the game for the length of a unit test: the host
// operations reach it, and the previous binding comes back afterwards.
//
//   sim::BoundWorld world;
//   auto* cell = world->AddCell("Bar");
//   world->CreatePlayer(cell);
//   ... call the route ...
//   world->Boundary(true);  // the next frame: console effects, script answers

#include "World.h"
#include "host/Operations.h"

namespace sim {

class BoundWorld {
  public:
    BoundWorld() : previous_(host::Operations()) { host::BindOperations(world_.Operations()); }
    ~BoundWorld() { host::BindOperations(previous_); }
    BoundWorld(const BoundWorld&) = delete;
    BoundWorld& operator=(const BoundWorld&) = delete;

    World* operator->() { return &world_; }
    World& operator*() { return world_; }

  private:
    host::OperationTable previous_;
    World world_;
};

} // namespace sim
