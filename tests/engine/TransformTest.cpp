/*
 * Compares a leaf object's position with the origin of its world matrix, two levels below the
 * root, under a plain, a turned and an unevenly scaled parent. x and y must match the matrix, and
 * z must be the sum of the depths.
 */
#include <gtest/gtest.h>

#include "engine/Engine.h"

using namespace engine;

TEST(Transform, PositionIsTheWorldMatrixOriginWithTheSummedDepth) {
    struct Case {
        const char* what;
        float rotation;  // of the middle object
        Vec3 scale;
    };
    const Case cases[] = {
        {"plain parents", 0, {1, 1, 1}},
        {"a turned parent", 30, {1, 1, 1}},
        {"a scaled parent", 0, {2, 0.5f, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        GameObject* root = e.CreateObject("root");
        root->transform.localPosition = {0.1f, -3.7f, 1};
        root->transform.size = {300, 200};
        root->transform.pivot = {0.25f, 0.5f};
        GameObject* middle = e.CreateObject("middle", root);
        middle->transform.localPosition = {12.3f, 0.7f, 2};
        middle->transform.anchor = {1, 0};
        middle->transform.localRotation = c.rotation;
        middle->transform.localScale = c.scale;
        GameObject* leaf = e.CreateObject("leaf", middle);
        leaf->transform.localPosition = {-5.55f, 9.1f, 0.5f};
        leaf->transform.localRotation = 45;  // the leaf's own turn moves nothing
        Affine m = leaf->transform.WorldMatrix();
        Vec3 p = leaf->transform.Position();
        // Compared exactly, with no tolerance: both ways must give the very same floats.
        EXPECT_EQ(p.x, m.tx);
        EXPECT_EQ(p.y, m.ty);
        // Depths 1 + 2 + 0.5 from root to leaf, the same in each case.
        EXPECT_FLOAT_EQ(p.z, 3.5f);
    }
}
