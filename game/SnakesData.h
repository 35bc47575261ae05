#pragma once

// One snake of the board: a token that ends its walk on `origin` (the head)
// is put down on `destination` (the tail).
struct SnakesData {
    int origin = 0;
    int destination = 0;
};
