/*
 * Builds the local geometry of each primitive node as counter-clockwise triangles, line segments
 * or points, and computes the camera's projection and view matrices. Shapes are made from circles
 * sampled at fixed angle steps, and the two mantle helpers stitch quads between such circles. The
 * camera aims at its target node's absolute position, or at the point one unit along its own
 * absolute Direction. moveAroundTarget rotates the eye about that point and, without a target,
 * turns the node so that it keeps facing it.
 */
#include "Objects.h"

#include <algorithm>
#include <numbers>

namespace scene {
namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

void addTriangle(Geometry& g, Vec3 a, Vec3 b, Vec3 c) {
    // Winding follows argument order; Geometry treats counter-clockwise as the front.
    g.triangles.insert(g.triangles.end(), {a, b, c});
}

void addQuad(Geometry& g, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    // Split along the a-c diagonal, so a, b, c, d must run counter-clockwise seen from the front.
    addTriangle(g, a, b, c);
    addTriangle(g, a, c, d);
}

// Ring of `slices` quads between two circles round the y axis (a cylinder mantle).
void addMantleY(Geometry& g, float r0, float y0, float r1, float y1, int slices) {
    for (int i = 0; i < slices; ++i) {
        const float a0 = kTwoPi * i / slices, a1 = kTwoPi * (i + 1) / slices;
        // z = -r·sin a makes the quads face outward when y1 > y0: at angle 0 the first quad's
        // normal points along +x.
        const Vec3 p00{r0 * std::cos(a0), y0, -r0 * std::sin(a0)}, p01{r0 * std::cos(a1), y0, -r0 * std::sin(a1)};
        const Vec3 p10{r1 * std::cos(a0), y1, -r1 * std::sin(a0)}, p11{r1 * std::cos(a1), y1, -r1 * std::sin(a1)};
        // With r1 = 0 (a cone tip) p10 equals p11, and the quad's second triangle has zero area.
        addQuad(g, p00, p01, p11, p10);
    }
}

// Ring of quads round the z axis between two circles (for arrows along z).
void addMantleZ(Geometry& g, float r0, float z0, float r1, float z1, int slices) {
    for (int i = 0; i < slices; ++i) {
        const float a0 = kTwoPi * i / slices, a1 = kTwoPi * (i + 1) / slices;
        // Here plain sin already gives outward faces for z1 > z0.
        const Vec3 p00{r0 * std::cos(a0), r0 * std::sin(a0), z0}, p01{r0 * std::cos(a1), r0 * std::sin(a1), z0};
        const Vec3 p10{r1 * std::cos(a0), r1 * std::sin(a0), z1}, p11{r1 * std::cos(a1), r1 * std::sin(a1), z1};
        addQuad(g, p00, p01, p11, p10);
    }
}

}  // namespace

// ---- Camera ----

Mat4 CameraNode::projectionMatrix(int viewportWidth, int viewportHeight) const {
    // Viewport sizes are clamped to at least 1 pixel, and a non-positive focal length counts as 1,
    // so no division by zero follows.
    const float w = static_cast<float>(std::max(1, viewportWidth));
    const float h = static_cast<float>(std::max(1, viewportHeight));
    const float focal = focalLength > 0 ? focalLength : 1;
    Mat4 p;
    if (style == CameraStyle::Orthogonal) {
        // For 800x600 at focal 50: 250 pixels per metre, halfW 1.6 m, halfH 1.2 m.
        const float halfW = w / 2 / (kOrthoPixelsPerMetre * focal), halfH = h / 2 / (kOrthoPixelsPerMetre * focal);
        // Near and far are symmetric about the eye, so p(2,3) comes out 0 and geometry behind the
        // camera is kept within depthOfView.
        const float n = -depthOfView, f = depthOfView;
        p.at(0, 0) = 1 / halfW;
        p.at(1, 1) = 1 / halfH;
        p.at(2, 2) = -2 / (f - n);
        p.at(2, 3) = -(f + n) / (f - n);
        return p;
    }
    // For a 600 pixel high view at focal 50: 300 / 500 = 0.6, a vertical field of view of about 62
    // degrees.
    const float tanHalfY = (h / 2) / (kPerspectivePixelsPerFocal * focal);
    const float tanHalfX = tanHalfY * w / h;
    // Far is kept at least twice near so that f - n is never zero.
    const float n = kPerspectiveNear, f = std::max(depthOfView, 2 * kPerspectiveNear);
    p.at(0, 0) = 1 / tanHalfX;
    p.at(1, 1) = 1 / tanHalfY;
    p.at(2, 2) = -(f + n) / (f - n);
    p.at(2, 3) = -2 * f * n / (f - n);
    // Row 3 copies -z into w, the OpenGL perspective form.
    p.at(3, 2) = -1;
    p.at(3, 3) = 0;
    return p;
}

Vec3 CameraNode::lookAtPoint() const {
    if (targetObject) return targetObject->absolutePosition();
    return absolutePosition() + absoluteDirection();
}

Mat4 CameraNode::viewMatrix() const {
    const Vec3 eye = absolutePosition();
    Vec3 f = normalized(lookAtPoint() - eye);
    // An eye sitting on the target gives a zero vector, so the node's own direction is used
    // instead.
    if (length(f) == 0) f = absoluteDirection();
    Vec3 upv = absoluteUp();
    Vec3 s = cross(f, upv);
    // An Up parallel to the view direction is replaced by the world y axis, or by x when looking
    // nearly along y.
    if (length(s) < 1e-6f) s = cross(f, std::abs(f.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{1, 0, 0});
    s = normalized(s);
    // Recomputed so that s, u and f are orthonormal even when the node's Up is not perpendicular
    // to the line to the target.
    const Vec3 u = cross(s, f);
    Mat4 v;
    v.at(0, 0) = s.x, v.at(0, 1) = s.y, v.at(0, 2) = s.z;
    v.at(1, 0) = u.x, v.at(1, 1) = u.y, v.at(1, 2) = u.z;
    // Rows s, u, -f: the eye looks down -z, and the translation column is -R·eye, hence the sign
    // of dot(f, eye) below.
    v.at(2, 0) = -f.x, v.at(2, 1) = -f.y, v.at(2, 2) = -f.z;
    v.at(0, 3) = -dot(s, eye);
    v.at(1, 3) = -dot(u, eye);
    v.at(2, 3) = dot(f, eye);
    return v;
}

void CameraNode::moveAroundTarget(float pitchDeltaDeg, float turnDeltaDeg) {
    const Vec3 centre = lookAtPoint();
    const Vec3 eye = absolutePosition();
    const Vec3 upv = absoluteUp();
    Vec3 offset = eye - centre;
    // Zero when the view runs along Up, such as straight down; the pitch step is then skipped.
    const Vec3 right = normalized(cross(normalized(-offset), upv));
    if (length(right) > 0) offset = Mat4::rotation(right, pitchDeltaDeg * kDegToRad).transformVector(offset);
    // Both steps are rotations, so the distance to the centre is unchanged.
    offset = Mat4::rotation(upv, turnDeltaDeg * kDegToRad).transformVector(offset);
    setAbsolutePosition(centre + offset);
    if (!targetObject) {
        // The new absolute view direction -offset is taken into the parent's frame; with a target,
        // viewMatrix already aims at it.
        const Mat4 toLocal = parent() ? parent()->absoluteMatrix().inverted() : Mat4{};
        setDirection(toLocal.transformVector(-offset));
    }
}

// ---- Primitives ----

void LinesNode::buildGeometry(Geometry& g) const {
    if (nodes.size() < 2) return;
    if (splineMode == SplineMode::Segments) {
        // Pairs (0,1), (2,3), and so on: 5 nodes give 2 segments, and node 4 is dropped.
        for (size_t i = 0; i + 1 < nodes.size(); i += 2)
            g.segments.insert(g.segments.end(), {nodes[i].position, nodes[i + 1].position});
        return;
    }
    // A strip: n nodes give n-1 segments sharing their endpoints.
    for (size_t i = 0; i + 1 < nodes.size(); ++i)
        g.segments.insert(g.segments.end(), {nodes[i].position, nodes[i + 1].position});
}

void DiskNode::buildGeometry(Geometry& g) const {
    const int n = std::max(3, slices);
    for (int i = 0; i < n; ++i) {
        const float a0 = kTwoPi * i / n, a1 = kTwoPi * (i + 1) / n;
        const Vec3 o0{outerRadius * std::cos(a0), outerRadius * std::sin(a0), 0};
        const Vec3 o1{outerRadius * std::cos(a1), outerRadius * std::sin(a1), 0};
        // A fan from the centre for a full disk, a ring of quads otherwise; both face +z.
        if (innerRadius <= 0) {
            addTriangle(g, {}, o0, o1);
        } else {
            const Vec3 i0{innerRadius * std::cos(a0), innerRadius * std::sin(a0), 0};
            const Vec3 i1{innerRadius * std::cos(a1), innerRadius * std::sin(a1), 0};
            addQuad(g, i0, o0, o1, i1);
        }
    }
}

void CylinderNode::buildGeometry(Geometry& g) const {
    const int n = std::max(3, slices);
    const float y0 = -height / 2, y1 = height / 2;
    addMantleY(g, bottomRadius, y0, topRadius, y1, n);
    for (int i = 0; i < n; ++i) {
        const float a0 = kTwoPi * i / n, a1 = kTwoPi * (i + 1) / n;
        // The top cap runs a0 then a1 and faces +y; the bottom cap swaps them to face -y. A zero
        // radius, as at a cone tip, gets no cap.
        if (topRadius > 0)
            addTriangle(g, {0, y1, 0}, {topRadius * std::cos(a0), y1, -topRadius * std::sin(a0)},
                        {topRadius * std::cos(a1), y1, -topRadius * std::sin(a1)});
        if (bottomRadius > 0)
            addTriangle(g, {0, y0, 0}, {bottomRadius * std::cos(a1), y0, -bottomRadius * std::sin(a1)},
                        {bottomRadius * std::cos(a0), y0, -bottomRadius * std::sin(a0)});
    }
}

void TorusNode::buildGeometry(Geometry& g) const {
    // Ring index nr gives angle 2π, which meets ring 0 only up to float rounding.
    const int nr = std::max(3, rings), ns = std::max(3, sides);
    auto at = [&](int ring, int side) {
        const float u = kTwoPi * ring / nr, v = kTwoPi * side / ns;
        const float r = majorRadius + minorRadius * std::cos(v);
        return Vec3{r * std::cos(u), r * std::sin(u), minorRadius * std::sin(v)};
    };
    for (int i = 0; i < nr; ++i)
        for (int j = 0; j < ns; ++j) addQuad(g, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
}

void CubeNode::buildGeometry(Geometry& g) const {
    const float x = width / 2, y = height / 2, z = depth / 2;
    const Vec3 v[8] = {{-x, -y, -z}, {x, -y, -z}, {x, y, -z}, {-x, y, -z},
                       {-x, -y, z},  {x, -y, z},  {x, y, z},  {-x, y, z}};
    addQuad(g, v[4], v[5], v[6], v[7]);   // +z
    addQuad(g, v[1], v[0], v[3], v[2]);   // -z
    addQuad(g, v[1], v[2], v[6], v[5]);   // +x
    addQuad(g, v[0], v[4], v[7], v[3]);   // -x
    addQuad(g, v[3], v[7], v[6], v[2]);   // +y
    addQuad(g, v[0], v[1], v[5], v[4]);   // -y
}

void ArrowNode::buildGeometry(Geometry& g) const {
    const int n = std::max(3, slices);
    const float z0 = -height / 2, z1 = height / 2;
    // The head starts headLength below the tip but never below the tail: height 1 and headLength
    // 0.2 give a shaft from -0.5 to 0.3; headLength 2 gives no shaft. No end caps are added.
    const float zHead = std::max(z0, z1 - headLength);
    addMantleZ(g, radius, z0, radius, zHead, n);
    addMantleZ(g, headRadius, zHead, 0, z1, n);
}

std::vector<Vec3> MeshNode::extractTriangles() const {
    std::vector<Vec3> out;
    for (const MeshObject& mo : meshObjects) {
        if (mo.indices.empty()) {
            // Rounded down to whole triangles: 7 vertices give 6.
            const size_t n = mo.vertices.size() / 3 * 3;
            out.insert(out.end(), mo.vertices.begin(), mo.vertices.begin() + static_cast<std::ptrdiff_t>(n));
            continue;
        }
        for (size_t i = 0; i + 2 < mo.indices.size(); i += 3) {
            const uint32_t a = mo.indices[i], b = mo.indices[i + 1], c = mo.indices[i + 2];
            // A triple with any out-of-range index is skipped as a whole.
            if (a >= mo.vertices.size() || b >= mo.vertices.size() || c >= mo.vertices.size()) continue;
            out.insert(out.end(), {mo.vertices[a], mo.vertices[b], mo.vertices[c]});
        }
    }
    return out;
}

bool MeshNode::extent(Vec3& min, Vec3& max) const {
    bool any = false;
    for (const MeshObject& mo : meshObjects)
        for (const Vec3& v : mo.vertices) {
            if (!any) {
                // The first vertex seeds both bounds; with no vertices the outputs are left
                // untouched.
                min = max = v;
                any = true;
                continue;
            }
            min = {std::min(min.x, v.x), std::min(min.y, v.y), std::min(min.z, v.z)};
            max = {std::max(max.x, v.x), std::max(max.y, v.y), std::max(max.z, v.z)};
        }
    return any;
}

int MeshNode::vertexCount() const {
    size_t n = 0;
    for (const MeshObject& mo : meshObjects) n += mo.vertices.size();
    return static_cast<int>(n);
}

void MeshNode::buildGeometry(Geometry& g) const {
    for (const MeshObject& mo : meshObjects) {
        if (!mo.visible) continue;
        // Normals are used only when there is exactly one per vertex.
        const bool withNormals = mo.normals.size() == mo.vertices.size();
        auto emit = [&](uint32_t i) {
            g.triangles.push_back(mo.vertices[i]);
            if (withNormals) g.normals.push_back(mo.normals[i]);
        };
        if (mo.indices.empty()) {
            for (uint32_t i = 0; i + 2 < mo.vertices.size(); i += 3) emit(i), emit(i + 1), emit(i + 2);
        } else {
            for (size_t i = 0; i + 2 < mo.indices.size(); i += 3) {
                const uint32_t a = mo.indices[i], b = mo.indices[i + 1], c = mo.indices[i + 2];
                if (a < mo.vertices.size() && b < mo.vertices.size() && c < mo.vertices.size())
                    emit(a), emit(b), emit(c);
            }
        }
        // Normals must cover every triangle vertex or none.
        if (!withNormals) g.normals.clear();
    }
    // Mixed objects leave the counts unequal, for instance one with normals after one without, and
    // then every normal is dropped so that flat normals apply to all.
    if (g.normals.size() != g.triangles.size()) g.normals.clear();
}

void GridNode::buildGeometry(Geometry& g) const {
    static constexpr int kMaxLines = 10000;   // a bad step must not produce millions of lines
    auto steps = [](float lo, float hi, float step) {
        // Counts intervals; the 1e-4 lets a quotient just under a whole number, such as 9.99999,
        // count as 10. A non-positive step or a reversed range gives -1, so the loop draws
        // nothing. The defaults, -100..100 at step 1, give 201 lines each way.
        return step > 0 && hi >= lo ? std::min(kMaxLines, static_cast<int>((hi - lo) / step + 1e-4f)) : -1;
    };
    for (int i = 0, n = steps(xMin, xMax, xStep); i <= n; ++i) {
        const float x = xMin + i * xStep;
        // Each x line spans the full y range, whatever the y step.
        g.segments.insert(g.segments.end(), {{x, yMin, 0}, {x, yMax, 0}});
    }
    for (int i = 0, n = steps(yMin, yMax, yStep); i <= n; ++i) {
        const float y = yMin + i * yStep;
        g.segments.insert(g.segments.end(), {{xMin, y, 0}, {xMax, y, 0}});
    }
    // The z range adds one segment along z at the origin; zStep only has to be positive here, and
    // its count is unused.
    if (steps(zMin, zMax, zStep) >= 0) g.segments.insert(g.segments.end(), {{0, 0, zMin}, {0, 0, zMax}});
}

}  // namespace scene
