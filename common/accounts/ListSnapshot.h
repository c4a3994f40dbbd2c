// Holder of an immutable list that a reload replaces as a whole: readers take a snapshot
// (a shared pointer) per lookup and never see a half-built list.
#pragma once

#include <memory>
#include <mutex>

namespace qv {

template <class T>
class CListSnapshot {
  public:
    std::shared_ptr<const T> Get() const {
        std::lock_guard lock(mutex_);
        return current_;
    }
    void Set(std::shared_ptr<const T> next) {
        std::lock_guard lock(mutex_);
        current_ = std::move(next);
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const T> current_ = std::make_shared<const T>();
};

}  // namespace qv
