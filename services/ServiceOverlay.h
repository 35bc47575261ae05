#pragma once
#include <functional>
#include <string>

#include "engine/Component.h"

namespace engine {
class Button;
class Engine;
class GameObject;
class Image;
class Text;
}  // namespace engine

// A full-screen screen of the platform layers (a house ad, a game-services
// page): its own UI layer drawn above the game, a dimmed backdrop that takes
// every tap so nothing beneath can be operated, a card with a title, a
// picture, a body text and a close button.
class ServiceOverlay : public engine::Component {
public:
    struct Look {
        std::string objectName;
        int sortingOrder = 20000;
        std::string title;
        std::string body;
        std::string pictureSprite;  // empty: no picture
        bool keepAcrossLoads = false;
    };

    // Builds the overlay as a root object of the current scene.
    static ServiceOverlay* Build(engine::Engine& engine, const Look& look);

    engine::Text* title = nullptr;
    engine::Text* body = nullptr;
    engine::Image* picture = nullptr;
    engine::Button* closeButton = nullptr;
    // Runs once, when the overlay is closed (by its button or by Close()).
    std::function<void()> onClose;

    // The back key closes the overlay when it lies on top, as its X does.
    void Update(float deltaTime) override;
    // Takes the overlay off the screen and runs onClose.
    void Close();
    // Takes it off without running onClose (its owner is going away).
    void Dismiss();
    bool IsClosing() const { return closing; }

private:
    bool closing = false;
};
