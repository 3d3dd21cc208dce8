/*
 * Stores the pins a component declares and keeps its design box fitted to them. SetPin writes one
 * pin and its hit rectangle, then calls UpdateLayout, which sizes the box from the declared inputs
 * and outputs and moves the second end of the links that end here. While the model is loading,
 * SetPin skips that step, so a layout has to be asked for separately.
 */
#include "host/model/records.h"

#include <algorithm>

#include "host/model/common.h"

// The control is released through its Unknown base, which does not start the
// object; the virtual destructor deletes the whole object, which GCC's check
// cannot see through the inlined release.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
ComponentRecord::~ComponentRecord() = default;
#pragma GCC diagnostic pop

const PinRecord* ComponentRecord::pin(int id) const {
    if (id < 1 || id > static_cast<int>(pins.size())) return nullptr;
    return &pins[std::size_t(id - 1)];
}

// The pointer goes into the pins vector, so a later SetPin that makes the vector grow leaves it
// dangling.
PinRecord* ComponentRecord::pin(int id) {
    if (id < 1 || id > static_cast<int>(pins.size())) return nullptr;
    return &pins[std::size_t(id - 1)];
}

orv::win::HWND ComponentRecord::window() const { return control ? control->handle() : 0; }

void ComponentRecord::SetPin(int id, const std::string& name, const std::string& comment, float x, float y,
                             int direction, int pinType, int valueType, bool flagA, bool flagB) {
    if (id < 1 || id > kMaxPins) return;
    // Declaring id 5 when two pins are held grows the vector to five; 3 and 4 stay undeclared
    // until their own call.
    if (static_cast<int>(pins.size()) < id) pins.resize(std::size_t(id));
    PinRecord& p = pins[std::size_t(id - 1)];
    p.id = id;
    p.name = name;
    p.comment = comment;
    p.x = x;
    p.y = 1.0f - y;
    p.direction = direction;
    p.pinType = pinType;
    p.valueType = valueType;
    p.flagA = flagA;
    p.flagB = flagB;
    p.spare = 0xFFFF;
    p.connected = false;

    const float w = static_cast<float>(rect.width()), h = static_cast<float>(rect.height());
    // Box coordinates with the same flip as p.y: a declared y of 0.25 in a box 52 high gives Y =
    // 39, so an input's hit rectangle spans 35 to 43 before the box's top is added.
    const int X = static_cast<int>(x * w), Y = static_cast<int>((1.0f - y) * h);
    bool placed = true;
    switch (direction) {
    case orv::proto::PIN_INPUT: p.hitRect = {0, Y - 4, 10, Y + 4}; break;
    case orv::proto::PIN_OUTPUT: p.hitRect = {X - 10, Y - 4, X, Y + 4}; break;
    case orv::proto::PIN_MANAGER_OUTPUT: p.hitRect = {X - 4, 0, X + 4, 10}; break;
    case orv::proto::PIN_MANAGER_INPUT: p.hitRect = {X - 4, Y - 10, X + 4, Y}; break;
    default: placed = false;
    }
    // Moves the rectangle from box to page coordinates. A direction without a case keeps its old
    // rectangle, which must not be shifted a second time.
    if (placed) {
        p.hitRect.left += rect.left;
        p.hitRect.right += rect.left;
        p.hitRect.top += rect.top;
        p.hitRect.bottom += rect.top;
    }

    p.letter.clear();
    if (const PinTypeStyle style = GetPinTypeStyle(pinType); style.known) {
        p.lineColor = style.lineColor;
        p.fillColor = style.fillColor;
        p.letter = style.letter;
    }
    p.normalFillColor = p.fillColor;
    // A pin sent with direction 0 and type 0 counts as undeclared, and UpdateLayout stops counting
    // there.
    p.declared = !(direction == 0 && pinType == 0);

    if (!(model && model->loading)) UpdateLayout();
}

void ComponentRecord::UpdateLayout() {
    int inputs = 0, outputs = 0;
    for (const PinRecord& p : pins) {
        // Counting ends at the first gap: with pins 1 and 3 declared, pin 3 adds no height until
        // pin 2 arrives.
        if (!p.declared) break;
        if (p.direction == orv::proto::PIN_INPUT) ++inputs;
        else if (p.direction == orv::proto::PIN_OUTPUT) ++outputs;
    }
    // The fuller side sets the height, 16 per pin plus 20 and at least 52: two inputs give 52,
    // three give 68.
    rect.bottom = std::max(rect.top + 16 * std::max(inputs, outputs) + 20, rect.top + 52);
    rect.right = rect.left + (wideBox ? 180 : 62);

    if (model) {
        const float left = static_cast<float>(rect.left), top = static_cast<float>(rect.top);
        const float w = static_cast<float>(rect.width()), h = static_cast<float>(rect.height());
        for (int index : model->LinksWithSecondHost(guid)) {
            LinkDescriptor& link = model->components[std::size_t(index)].link;
            const PinRecord* p = pin(link.secondPin);
            // An id in range whose pin is not held yet puts the link's end at the box's top left
            // corner.
            const float px = p ? p->x : 0.0f, py = p ? p->y : 0.0f;
            if (link.secondPin < 1 || link.secondPin > kMaxPins) continue;
            link.secondPoint = {px * w + left, py * h + top};
        }
    }
    startRect = rect;
}
