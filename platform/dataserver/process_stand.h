#pragma once
// The data server of this process: one stand that every Server control and
// the host share. Made on first use from the stand file named by
// $CORVANE_STAND, or from the shipped stand when that is unset.

#include <functional>
#include <memory>

#include "platform/dataserver/stand.h"

namespace orv::dataserver {

// The process's stand. When none exists yet, one is made on the clock that
// makeClock gives (real time when it is empty or gives none).
std::shared_ptr<Stand> processStand(const std::function<std::shared_ptr<Clock>()>& makeClock = {});

// Puts a stand of the caller's in place (tests install one on a manual
// clock); null drops the current one, so the next use makes a fresh one.
// Sessions already open keep the stand they were opened on.
void setProcessStand(std::shared_ptr<Stand> stand);

}  // namespace orv::dataserver
