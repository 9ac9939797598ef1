// Handles that cross the C boundary of the geodetic libraries are small positive integers looked up
// here, never pointers: a stale or made-up handle is answered with an error code instead of a crash,
// and "a handle below 1" keeps its meaning of "no handle".
#pragma once
#include <climits>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

template <typename T>
class HandleRegistry {
public:
    // Stores the object and returns its handle (>= 1), or 0 when no handle is free.
    int add(std::shared_ptr<T> object) {
        std::lock_guard lock(mutex_);
        for (int tries = 0; tries < kMaxHandles; ++tries) {
            const int h = next_;
            next_ = next_ >= kMaxHandles ? 1 : next_ + 1;
            if (!objects_.contains(h)) {
                objects_.emplace(h, std::move(object));
                return h;
            }
        }
        return 0;
    }

    // The object behind a handle, or null. The shared pointer keeps it alive while a call uses it,
    // even if another thread frees the handle meanwhile.
    std::shared_ptr<T> find(int handle) const {
        std::lock_guard lock(mutex_);
        const auto it = objects_.find(handle);
        return it == objects_.end() ? nullptr : it->second;
    }

    // Removes the handle; the object goes when its last user lets go. False for an unknown handle.
    bool remove(int handle) {
        std::shared_ptr<T> doomed;
        std::lock_guard lock(mutex_);
        const auto it = objects_.find(handle);
        if (it == objects_.end()) return false;
        doomed = std::move(it->second);
        objects_.erase(it);
        return true;
    }

private:
    // Far more than any caller keeps open; handles are reused only after wrapping round.
    static constexpr int kMaxHandles = INT_MAX - 1;
    mutable std::mutex mutex_;
    std::map<int, std::shared_ptr<T>> objects_;
    int next_ = 1;
};

}  // namespace platform
