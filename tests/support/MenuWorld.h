#pragma once
// The simulated game bound for a menu test, with the few words the menu tests
// speak: the player loaded or not, menus open, and the queries the game
// received. A query without a name shows as "<empty>".

#include "BoundWorld.h"

#include <initializer_list>
#include <string>
#include <vector>

class MenuWorld {
  public:
    void SetPlayerLoaded(bool loaded) {
        if (loaded && !world_->Player()) {
            world_->CreatePlayer(world_->AddCell("MenuWorldRoom"));
        }
        world_->SetPlayerPresent(loaded);
    }
    // No sink is registered in a menu test, so opening only changes the answers.
    void Open(std::initializer_list<const char*> menus) {
        for (const char* menu : menus) {
            world_->OpenMenu(menu);
        }
    }

    std::vector<std::string> Queries() const {
        std::vector<std::string> queries = world_->MenuQueries();
        for (std::string& query : queries) {
            query = query.empty() ? "<empty>" : query;
        }
        return queries;
    }
    void ClearQueries() { world_->ClearMenuQueries(); }
    int StringsMade() const { return static_cast<int>(world_->GameStringsMade()); }
    int StringsReleased() const { return static_cast<int>(world_->GameStringsReleased()); }
    // The sim notes a query of anything but its UI as a violation.
    bool AskedOtherUI() const { return !world_->Violations().empty(); }

  private:
    mutable sim::BoundWorld world_;
};
