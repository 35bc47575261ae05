/*
 * Collects painters by name and runs the right one on request. The constructor lets each art group
 * register itself; afterwards Draw tries an exact name first, then the families.
 */
#include "scenes/art/GameArt.h"

#include <algorithm>

#include "engine/render/VectorCanvas.h"
#include "scenes/art/ArtAreas.h"

GameArt::GameArt() {
    AddBoardArt(*this);
    AddPieceArt(*this);
    AddCharacterArt(*this);
    AddPanelArt(*this);
    AddIconArt(*this);
    AddTutorialArt(*this);
    AddMenuArt(*this);
    AddServiceArt(*this);
}

// Adding a name again replaces its earlier painter.
void GameArt::Add(std::string name, Painter painter) { painters[std::move(name)] = std::move(painter); }

void GameArt::AddFamily(std::string prefix, FamilyPainter painter) {
    families.emplace_back(std::move(prefix), std::move(painter));
}

// For a family only the prefix is tested, so Draw can still return false for a name known here.
bool GameArt::Knows(std::string_view sprite) const {
    if (painters.count(std::string(sprite))) return true;
    for (auto& [prefix, painter] : families)
        if (sprite.substr(0, prefix.size()) == prefix) return true;
    return false;
}

bool GameArt::Draw(std::string_view sprite, engine::render::VectorCanvas& canvas) const {
    auto it = painters.find(std::string(sprite));
    if (it != painters.end()) {
        it->second(canvas);
        return true;
    }
    // Families are tried in the order added; one that returns false passes the name on to the next
    // match.
    for (auto& [prefix, painter] : families)
        if (sprite.substr(0, prefix.size()) == prefix && painter(sprite.substr(prefix.size()), canvas)) return true;
    return false;
}

std::vector<std::string> GameArt::Names() const {
    std::vector<std::string> out;
    for (auto& [name, p] : painters) out.push_back(name);
    std::sort(out.begin(), out.end());
    return out;
}
