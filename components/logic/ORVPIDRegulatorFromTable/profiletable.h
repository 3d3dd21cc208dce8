#pragma once
// The set-point profile of the table regulator: values and times in seconds
// as two arrays that arrive separately, the segment of the profile a profile
// time falls in, and the set point there.
//
// A table is taken only when it can be followed: every value a finite
// number; every time finite, the first not below 0 and each later one greater
// than the one before (a repeated time would make a segment of no length).
// An array that fails is dropped, so a start pulse starts nothing on it.

#include <cstdint>
#include <vector>

class ProfileTable {
public:
    // The bounds of the values before any arrived (the plot's scale).
    static constexpr float kNoMaximum = -1e7f;
    static constexpr float kNoMinimum = 1e7f;

    // Copies an arriving array; false when it is refused (and dropped).
    bool SetValues(const float* data, std::int32_t count);
    bool SetTimes(const float* data, std::int32_t count);

    bool HasValues() const { return !values_.empty(); }
    bool HasTimes() const { return !times_.empty(); }
    // Points in the profile: the shorter of the two arrays (0 while one is missing).
    int Size() const;
    // A profile needs at least one segment.
    bool Ready() const { return Size() >= 2; }
    float Value(int i) const { return values_[static_cast<std::size_t>(i)]; }
    float Time(int i) const { return times_[static_cast<std::size_t>(i)]; }
    float LastTime() const { return Time(Size() - 1); }
    float Maximum() const { return maximum_; }
    float Minimum() const { return minimum_; }

    // The index of the point that ends the segment of a profile time in
    // seconds: the first point later than t, at least 1, and the last point
    // at the last time itself; -1 once t is past the last time (the profile
    // has ended).
    int Segment(float t) const;
    // The set point at t seconds on the segment that index ends.
    float Interpolate(int index, float t) const;

private:
    std::vector<float> values_, times_;
    float maximum_ = kNoMaximum, minimum_ = kNoMinimum;
};
