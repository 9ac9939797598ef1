/*
 * Implements the scene node as a tree of owned children, each child holding a plain back-pointer
 * to its parent. Orientation is an orthonormal Direction/Up pair that setters and angle changes
 * keep perpendicular. Local and absolute matrices are built from these axes, composed up the
 * parent chain. Every node takes a process-unique id at construction, and its destructor files
 * that id in a static list that takeReleasedNodeIds drains.
 */
#include "Node.h"

#include <algorithm>
#include <numbers>

namespace scene {
namespace {

// The first id handed out is 1, and ids only grow, so 0 never names a node and no id repeats.
uint64_t nextNodeId() {
    static uint64_t next = 0;
    return ++next;
}

// Ids of destroyed nodes pile up here until takeReleasedNodeIds swaps the list out.
std::vector<uint64_t>& releasedIds() {
    static std::vector<uint64_t> ids;
    return ids;
}

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

// Any unit vector perpendicular to `v`.
Vec3 anyPerpendicular(Vec3 v) {
    // Crossing with the x axis unless v lies nearly along it keeps the cross product long: for
    // unit v it stays above about 0.43.
    const Vec3 axis = std::abs(v.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    return normalized(cross(v, axis));
}

}  // namespace

std::vector<uint64_t> takeReleasedNodeIds() {
    std::vector<uint64_t> out;
    // The swap leaves the shared list empty, so each released id is handed out by one call only.
    out.swap(releasedIds());
    return out;
}

Node::Node(std::string n) : name(std::move(n)), id_(nextNodeId()) {}

Node::~Node() {
    // Clearing first destroys the subtree, so descendants' ids are filed before this node's own.
    children_.clear();
    releasedIds().push_back(id_);
}

int Node::index() const {
    if (!parent_) return -1;
    const auto& siblings = parent_->children_;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int>(i);
    return -1;
}

Node* Node::addChild(std::unique_ptr<Node> node) { return insertChild(childCount(), std::move(node)); }

Node* Node::insertChild(int index, std::unique_ptr<Node> node) {
    if (!node) return nullptr;
    // When the node is already a child of this node, it is detached first, so `index` then counts
    // the shortened list.
    if (node->parent_) node = node->parent_->removeChild(node.get());   // never two owners
    // With 3 children, -5 becomes 0 and 99 becomes 3, an append.
    index = std::clamp(index, 0, childCount());
    node->parent_ = this;
    Node* raw = node.get();
    children_.insert(children_.begin() + index, std::move(node));
    return raw;
}

std::unique_ptr<Node> Node::removeChild(Node* node) {
    auto it = std::find_if(children_.begin(), children_.end(), [&](const auto& c) { return c.get() == node; });
    if (it == children_.end()) return nullptr;
    std::unique_ptr<Node> owned = std::move(*it);
    children_.erase(it);
    // Cleared so that a later insertChild does not try to detach it from this node again.
    owned->parent_ = nullptr;
    return owned;
}

void Node::deleteChildren() { children_.clear(); }

// Pre-order: a child's whole subtree is searched before its later siblings, so with duplicate
// names the first match in that order wins.
Node* Node::findChild(std::string_view wanted) const {
    for (const auto& c : children_) {
        if (c->name == wanted) return c.get();
        if (Node* found = c->findChild(wanted)) return found;
    }
    return nullptr;
}

void Node::setDirection(Vec3 d) {
    const Vec3 n = normalized(d);
    if (length(n) == 0) return;
    direction_ = n;
    // Removes Up's component along the new Direction; with Up (0,1,0) and Direction (0,1,0)
    // nothing is left and a perpendicular is chosen instead.
    Vec3 u = up_ - direction_ * dot(up_, direction_);
    up_ = length(u) > 1e-6f ? normalized(u) : anyPerpendicular(direction_);
}

void Node::setUp(Vec3 u) {
    Vec3 p = u - direction_ * dot(u, direction_);
    if (length(p) <= 1e-6f) return;   // parallel to Direction: no usable up
    up_ = normalized(p);
}

void Node::rotateAxes(Vec3 axis, float degrees) {
    // Both axes turn by the same matrix, so they stay perpendicular; renormalising limits rounding
    // drift.
    const Mat4 r = Mat4::rotation(axis, degrees * kDegToRad);
    direction_ = normalized(r.transformVector(direction_));
    up_ = normalized(r.transformVector(up_));
}

void Node::setPitchAngle(float degrees) {
    if (degrees == pitch_) return;
    // Only the difference is applied: stored 10 and new 25 rotate by 15 degrees about the current
    // right axis.
    rotateAxes(rightAxis(), degrees - pitch_);
    pitch_ = degrees;
}

void Node::setTurnAngle(float degrees) {
    if (degrees == turn_) return;
    rotateAxes(up_, degrees - turn_);
    turn_ = degrees;
}

void Node::setRollAngle(float degrees) {
    if (degrees == roll_) return;
    rotateAxes(direction_, degrees - roll_);
    roll_ = degrees;
}

Mat4 Node::localMatrix() const {
    // Columns are the scaled axes, right = Up x Direction, so the default axes give the identity
    // rotation.
    return Mat4::fromAxes(rightAxis() * scale_.x, up_ * scale_.y, direction_ * scale_.z, position_);
}

// Parent matrix first, so a point passes through every ancestor's frame; each call walks the whole
// chain.
Mat4 Node::absoluteMatrix() const { return parent_ ? parent_->absoluteMatrix() * localMatrix() : localMatrix(); }

Vec3 Node::absolutePosition() const { return absoluteMatrix().transformPoint({}); }

void Node::setAbsolutePosition(Vec3 p) {
    // The scene point is brought into the parent's frame, since position_ is stored relative to
    // the parent.
    position_ = parent_ ? parent_->absoluteMatrix().inverted().transformPoint(p) : p;
}

Vec3 Node::absoluteDirection() const {
    // transformVector leaves out translation; normalising undoes any parent scale.
    return parent_ ? normalized(parent_->absoluteMatrix().transformVector(direction_)) : direction_;
}

Vec3 Node::absoluteUp() const { return parent_ ? normalized(parent_->absoluteMatrix().transformVector(up_)) : up_; }

}  // namespace scene
