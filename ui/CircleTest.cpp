/*
 * Counts whole seconds down on a repeating timer and shows the remainder as fill.
 */
#include "ui/CircleTest.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Log.h"

void CircleTest::Start() {
    image = gameObject->GetComponent<engine::Image>();
    if (!image) engine::Log::Warning("CircleTest: no Image on '", gameObject->Name(), "'");
    InvokeRepeating([this] { UpdateTime(); }, 1, 1);
}

void CircleTest::UpdateTime() {
    // The timer keeps repeating after 0, so the clamp stops the fraction going negative.
    totalTime = std::max(totalTime - 1, 0);
    float fraction = static_cast<float>(totalTime) / FullRingSeconds;
    engine::Log::Print("Time percentage: ", fraction);
    if (image) image->SetFillAmount(fraction);
}
