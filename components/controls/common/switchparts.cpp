#include "components/controls/common/switchparts.h"

namespace orv::controls {

SwitchParts BuildSwitchParts(int w, int h, bool up) {
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    SwitchParts p;
    p["part_1"] = {float(w / 2 - w / 7), float(h / 2 - h / 7), float(2 * (w / 7)), float(2 * (h / 7))};
    const float pivot[] = {float(w / 2 - w / 10), float(h / 2 - h / 10), float(2 * (w / 10)), float(2 * (h / 10))};
    if (up) {
        p["part_2"] = {0.371f * W, H - 0.793f * H, 0.4f * W, H - 0.501f * H};
        p["part_3"] = {pivot[0], pivot[1], pivot[2], pivot[3], -180, -180};
        p["part_4"] = {0.6f * W, H - 0.501f * H, 0.637f * W, H - 0.793f * H};
        p["part_5"] = {0.637f * W, H - 0.793f * H, 0.637f * W, H - 0.793f * H * 1.2f,
                       0.637f * W / 1.9f, H - 0.793f * H * 1.2f, 0.371f * W, H - 0.793f * H};
        p["part_6"] = {0.395f * W, 0.5f * H, 0.5f * W, 0.75f * H};
        p["part_7"] = {0.5f * W, 0.75f * H, 0.65f * W, 0.8f * H, 0.75f * W, 0.8f * H, 0.766f * W, 0.7f * H};
        p["part_8"] = {0.766f * W, 0.7f * H, 0.59f * W, 0.47f * H};
    } else {
        p["part_2"] = {0.371f * W, 0.793f * H, 0.4f * W, 0.501f * H};
        p["part_3"] = {pivot[0], pivot[1], pivot[2], pivot[3], 180, 180};
        p["part_4"] = {0.6f * W, 0.501f * H, 0.637f * W, 0.793f * H};
        p["part_5"] = {0.637f * W, 0.793f * H, 0.639f * W, 0.793f * H * 1.2f,
                       0.637f * W / 1.9f, 0.793f * H * 1.2f, 0.371f * W, 0.793f * H};
        p["part_6"] = {0.5f * W, 0.8f * H, 0.6f * W, 0.943f * H};
        p["part_7"] = {0.6f * W, 0.943f * H, W / 1.6f, H, W / 1.3f, H, 0.766f * W, 0.943f * H};
        p["part_8"] = {0.766f * W, 0.943f * H, 0.59f * W, 0.47f * H};
    }
    return p;
}

}  // namespace orv::controls
