// Picking on the CPU, from the same geometry the renderer draws.
#pragma once
#include "Objects.h"

#include <vector>

namespace scene {

// Window coordinates: pixels from the view's top left, y down; depth 0 (near) .. 1 (far).
struct WindowPoint {
    float x = 0, y = 0, depth = 0;
    bool valid = false;   // false behind the camera
};
WindowPoint projectToWindow(const Mat4& viewProjection, Vec3 scenePoint, int viewportWidth, int viewportHeight);

struct PickHit {
    Node* node = nullptr;
    float minDepth = 0;   // nearest window depth of the node's primitives inside the square
};

// The visible drawn objects with any primitive inside the square of +-halfSize pixels around
// (x, y), nearest first, at most maxCount. Hidden subtrees, children a node does not draw, head-up
// objects, cameras and lights are never picked. A primitive with a vertex behind the camera is
// skipped.
std::vector<PickHit> pickObjects(Node& root, const CameraNode& camera, int viewportWidth, int viewportHeight,
                                 float x, float y, int halfSize = 10, int maxCount = 10);

struct Ray {
    Vec3 origin;
    Vec3 direction;   // unit length
};
// The ray through a pixel (window coordinates as above), starting on the near plane.
Ray rayFromPixel(const CameraNode& camera, int viewportWidth, int viewportHeight, float x, float y);

struct RayHit {
    Node* node = nullptr;
    Vec3 point;           // scene coordinates
    float distance = 0;   // from the ray origin
};
// The nearest triangle of a visible drawn object hit by the ray in front of its origin.
bool rayCast(Node& root, const Ray& ray, RayHit& hit);

// Moeller-Trumbore: true with t > 0 (distance along `dir` in its units) when the ray hits the
// triangle; edges count as inside.
bool rayTriangle(Vec3 origin, Vec3 dir, Vec3 a, Vec3 b, Vec3 c, float& t);

}  // namespace scene
