#pragma once

// One ladder of the board: a token that ends its walk on `origin` (the foot)
// climbs to `destination` (the top).
struct LaddersData {
    int origin = 0;
    int destination = 0;
};
