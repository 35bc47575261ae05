/*
 * Builds a small board scene and gives tests the handles and steps to drive it. The engine exists
 * as soon as the fixture does, so a test can store preferences or seed the random source before
 * calling Build; the pointers stay null until Build fills them. After that a test usually lays
 * tickets on chosen squares and advances game time frame by frame. Slot index ties the helpers
 * together: index i means the same slot in the scatterer's tickets and in its availableTickets.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "economy/EconomyContent.h"
#include "economy/TicketScatterer.h"
#include "economy/TicketTracker.h"
#include "economy/Tickets.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/Engine.h"
#include "engine/Preferences.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"
#include "game/BoardLayout.h"
#include "game/PrefKeys.h"

// A small match-like scene: the camera, the squares "1".."100", the HUD
// counter and the scatterer, built the way the match builds them.
struct EconomyScene : ::testing::Test {
    static constexpr double Frame = 1.0 / 60;

    engine::Engine engine;
    engine::GameObject* canvas = nullptr;
    engine::GameObject* holder = nullptr;
    TicketTracker* tracker = nullptr;
    engine::GameObject* scattererObject = nullptr;
    TicketScatterer* scatterer = nullptr;

    // The holder comes before the scatterer, which takes its place from the counter's icon.
    // Without a holder, both holder and tracker stay null. The closing tick runs one frame before
    // the test acts.
    void Build(int ticketCount, bool withHolder = true) {
        engine::GameObject* camera = engine.CreateObject("Main Camera");
        camera->SetTag("MainCamera");
        camera->transform.localPosition = {0, -0.5f, -10};
        camera->AddComponent<engine::Camera>()->pixelsPerUnit = 100;
        engine::GameObject* board = engine.CreateObject("Board");
        for (int n = BoardLayout::FirstSquare; n <= BoardLayout::LastSquare; ++n)
            engine.CreateObject(std::to_string(n), board)->transform.localPosition = BoardLayout::SquareCentre(n);
        canvas = engine.CreateObject("GameCanvas");
        canvas->AddComponent<engine::Canvas>();
        canvas->transform.size = engine::Canvas::ReferenceSize;
        if (withHolder) {
            holder = economy::BuildTicketsHolder(engine, canvas);
            tracker = holder->GetComponent<TicketTracker>();
        }
        scattererObject = economy::BuildTicketScatterer(engine, ticketCount);
        scatterer = scattererObject->GetComponent<TicketScatterer>();
        engine.Tick(Frame);
    }

    // Lays tickets on chosen squares instead of drawn ones.
    void Lay(std::vector<int> squares) {
        // The slots are spawned as given, so duplicates and squares the board lacks go through
        // too.
        scatterer->tickets = std::move(squares);
        scatterer->SpawnRandomTickets();
        engine.Tick(Frame);
    }

    Tickets* TicketAt(size_t i) const {
        engine::GameObject* o = scatterer->availableTickets.at(i).Get();
        return o ? o->GetComponent<Tickets>() : nullptr;
    }
    engine::SpriteRenderer* SpriteAt(size_t i) const {
        // Needs a slot whose ticket was placed; TicketAt is the one that returns null for an empty
        // slot.
        return scatterer->availableTickets.at(i)->GetComponent<engine::SpriteRenderer>();
    }
    int Balance() { return engine.Prefs().GetInt(PrefKeys::Tickets, 0); }
    // Runs frames until the given game time has passed since `from`.
    void RunUntil(double from, double elapsed) {
        // The end is measured from `from`, not from now, so successive calls with the same start
        // step along one timeline. The 1e-9 slack keeps rounding in the summed frame times from
        // costing an extra frame.
        double end = from + elapsed;
        while (engine.GetTime().time < end - 1e-9) engine.Tick(Frame);
    }
};
