// The control's lock, for the control's own sources.
#pragma once

#include "host/treelist/treelist.h"

namespace orv::treelist {

// Holds the control's lock for one handler. The control lives on one thread,
// so the lock guards against re-entry: notifications and caller code run with
// it released, and a handler that finds it taken counts a collision.
class Lock {
 public:
  explicit Lock(TreeList& t) : t_(t) { t_.acquire(); }
  ~Lock() { t_.release(); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  TreeList& t_;
};

// Releases the lock for a call out (a notification or caller code).
class Unlocked {
 public:
  explicit Unlocked(TreeList& t) : t_(t), depth_(t.lockDepth_) { t_.lockDepth_ = 0; }
  ~Unlocked() { t_.lockDepth_ = depth_; }
  Unlocked(const Unlocked&) = delete;
  Unlocked& operator=(const Unlocked&) = delete;

 private:
  TreeList& t_;
  int depth_;
};

}  // namespace orv::treelist
