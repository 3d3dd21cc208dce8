#include "components/logic/ORVPIDRegulatorFromTable/profiletable.h"

#include <algorithm>
#include <cmath>

namespace {
bool Copy(std::vector<float>& to, const float* data, std::int32_t count) {
    to.clear();
    if (!data || count <= 0) return false;
    to.assign(data, data + count);
    return true;
}
}  // namespace

bool ProfileTable::SetValues(const float* data, std::int32_t count) {
    maximum_ = kNoMaximum;
    minimum_ = kNoMinimum;
    if (!Copy(values_, data, count)) return false;
    for (float v : values_)
        if (!std::isfinite(v)) {
            values_.clear();
            return false;
        }
    for (float v : values_) {
        maximum_ = std::max(maximum_, v);
        minimum_ = std::min(minimum_, v);
    }
    return true;
}

bool ProfileTable::SetTimes(const float* data, std::int32_t count) {
    if (!Copy(times_, data, count)) return false;
    bool ok = std::isfinite(times_[0]) && times_[0] >= 0.0f;
    for (std::size_t i = 1; ok && i < times_.size(); ++i) ok = std::isfinite(times_[i]) && times_[i] > times_[i - 1];
    if (!ok) times_.clear();
    return ok;
}

int ProfileTable::Size() const { return static_cast<int>(std::min(values_.size(), times_.size())); }

int ProfileTable::Segment(float t) const {
    const int n = Size();
    if (n < 2 || t > LastTime()) return -1;
    for (int i = 1; i < n; ++i)
        if (Time(i) > t) return i;
    return n - 1;
}

float ProfileTable::Interpolate(int index, float t) const {
    const float t0 = Time(index - 1), t1 = Time(index);
    const float v0 = Value(index - 1), v1 = Value(index);
    return v0 + (v1 - v0) * (t - t0) / (t1 - t0);
}
