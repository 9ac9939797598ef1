/*
 * Stores each window's make and destroy functions by slot, makes windows in table order while
 * recording which were made, and destroys only recorded ones in ascending destroyRank order.
 */
#include "ToolWindows.h"

#include <algorithm>

namespace vexacfg {

namespace {
std::size_t slot(ToolWindow w) { return static_cast<std::size_t>(w); }
}  // namespace

void ToolWindows::Provide(ToolWindow window, Parts parts) { parts_[slot(window)] = std::move(parts); }

void ToolWindows::MakeAll() {
    for (const ToolWindowEntry& e : kToolWindows) {
        // A window with no make function is skipped and never recorded, so it is never destroyed.
        if (!parts_[slot(e.window)].make) continue;
        parts_[slot(e.window)].make();
        made_.push_back(e.window);
    }
}

void ToolWindows::DestroyAll() {
    std::vector<ToolWindowEntry> order(kToolWindows.begin(), kToolWindows.end());
    std::sort(order.begin(), order.end(),
              [](const ToolWindowEntry& a, const ToolWindowEntry& b) { return a.destroyRank < b.destroyRank; });
    for (const ToolWindowEntry& e : order) {
        const auto it = std::find(made_.begin(), made_.end(), e.window);
        if (it == made_.end()) continue;
        // Erased before destroying, so a second DestroyAll finds nothing.
        made_.erase(it);
        if (parts_[slot(e.window)].destroy) parts_[slot(e.window)].destroy();
    }
}

}  // namespace vexacfg
