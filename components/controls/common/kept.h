#pragma once
// Painting objects kept between paints. Each is made at the first paint that
// needs it after it was discarded, and counted, so that a benchmark can tell
// that a steady repaint makes none.

#include <cstdint>
#include <optional>
#include <utility>

namespace orv::controls {

// How many kept painting objects (pens, brushes, fonts, layouts) were made in
// this process.
std::uint64_t PaintObjectsMade();
void CountPaintObjectMade();

template <class T>
class Kept {
public:
    // The object, made by make() when there is none.
    template <class Make>
    const T& get(Make&& make) {
        if (!value_) {
            value_.emplace(std::forward<Make>(make)());
            CountPaintObjectMade();
        }
        return *value_;
    }
    void discard() { value_.reset(); }
    bool has() const { return value_.has_value(); }

private:
    std::optional<T> value_;
};

}  // namespace orv::controls
