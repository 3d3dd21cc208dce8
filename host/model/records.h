#pragma once
// The rows of the project model: a page, a component copy (or a link, or a
// group box), the pins a component declared and the two ends of a link.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ole/olecontrol.h"
#include "framework/protocol.h"
#include "host/model/pintypes.h"
#include "platform/com/guid.h"
#include "platform/win/types.h"

class CCommon;
class PageView;

// A rectangle of the model: left, top, right, bottom.
struct ModelRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    friend bool operator==(const ModelRect&, const ModelRect&) = default;
};

inline constexpr std::int32_t kNoIndex = 0xFFFF;  // "no record" in selection, currentLink and the like
inline constexpr int kMaxPins = 250;
inline constexpr std::int32_t kUndeclaredDirection = 25;
inline constexpr const char* kLinkProgId = "ORV.OrvConnLink.1";
inline constexpr const char* kGroupBoxProgId = "GroupBox";

struct PinRecord {
    bool connected = false;
    bool flagA = false, flagB = false;
    bool declared = false;
    bool hovered = false;
    std::int32_t direction = kUndeclaredDirection;
    std::int32_t id = 0;
    std::int32_t spare = 0;
    std::int32_t valueType = 0;
    std::int32_t pinType = 0;
    float x = 0;
    float y = 0;  // 1 minus the declared fraction: the canvas axis points up
    std::string name, comment;
    std::string letter;
    COLORREF lineColor = 0, fillColor = 0, normalFillColor = 0;
    ModelRect hitRect;
    float floatValue = 0;
    std::int32_t intValue = 0;
    std::string textValue;
};

struct LinkDescriptor {
    bool pending = false;
    bool samePage = true;
    std::int32_t firstPin = 0, secondPin = 0;
    std::int32_t firstDirection = 0, secondDirection = 0;
    std::int32_t firstIndex = kNoIndex, secondIndex = kNoIndex;
    std::array<float, 2> firstPoint{}, secondPoint{};
    std::int32_t firstWindow = 0, secondWindow = 0;
    orv::com::Guid firstHostGuid, secondHostGuid;
};

// A component class's icon as the design page draws it: width x height
// pixels of red, green, blue and alpha, the rows from the bottom row up.
struct IconImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

struct ComponentRecord {
    ComponentRecord() = default;
    ComponentRecord(const ComponentRecord&) = default;
    ComponentRecord(ComponentRecord&&) noexcept = default;
    ComponentRecord& operator=(const ComponentRecord&) = default;
    ComponentRecord& operator=(ComponentRecord&&) noexcept = default;
    ~ComponentRecord();

    orv::com::Ref<COleControl> control;  // owned; none for links and group boxes
    COleControl* twin = nullptr;         // the twin's control (not owned); cleared when the twin goes
    PageView* view = nullptr;
    ModelRect rect, startRect, dragRect;
    orv::com::Guid guid;
    std::string progId;
    LinkDescriptor link;
    std::array<std::int32_t, 6> grabOffsets{};
    std::string caption;
    bool hasLinks = false;
    bool selected = false;
    bool watched = false;
    bool operatorView = false;
    bool labelVisible = true;
    bool wideBox = false;
    // Its program stopped on an error in this run: the design page marks the
    // box until the next run starts.
    bool programError = false;
    std::int32_t uniqueIdent = 0;
    std::int32_t sortIndex = 0;
    std::int32_t queue = 20;
    std::int32_t storedWidth = 0, storedHeight = 0;
    bool isLink = false;
    bool verticalLink = false;
    std::int32_t firstWindow = 0, secondWindow = 0;
    std::int32_t firstPin = 0, secondPin = 0;
    COLORREF color = kDefaultLinkColor;
    COLORREF backColor = 0;
    // The icon the design page draws on the box: found once by the ProgID
    // (CCommon::classIcon) and kept; one picture for all the records of a class.
    std::shared_ptr<const IconImage> icon;
    // A removed row keeps its place so no other index moves; it names nothing.
    bool removed = false;
    // The model the row belongs to (set when it is appended).
    CCommon* model = nullptr;

    // Pin id n (1 to 250) is element n - 1; the vector holds up to the highest
    // id declared so far, the rest read as undeclared.
    std::vector<PinRecord> pins;
    const PinRecord* pin(int id) const;
    PinRecord* pin(int id);

    // Stores one declared pin and, unless the model is loading, lays the box
    // out again. Ids outside 1 to 250 are ignored.
    void SetPin(int id, const std::string& name, const std::string& comment, float x, float y, int direction,
                int pinType, int valueType, bool flagA, bool flagB);
    // Recomputes the design box from the declared pins.
    void UpdateLayout();
    bool HasGuid(const orv::com::Guid& g) const { return guid == g; }
    // The control's window handle, 0 when there is none.
    orv::win::HWND window() const;
    bool isGroupBox() const { return progId == kGroupBoxProgId; }
};

struct PageRecord {
    void* childFrame = nullptr;  // the page's frame (the shell's object)
    orv::win::HWND frameWindow = 0;
    std::string name;
    ModelRect frameRect;
    COLORREF backColor = 0xFFFFFF;
    COLORREF foreColor = 0;
    bool startVisible = false;
    bool grid = true;
    PageView* designView = nullptr;
    PageView* operatorView = nullptr;
};

// One entry of the component palette.
struct PaletteItem {
    std::string name;
    orv::com::Guid clsid;
    std::string progId;
    bool inOperate = true;
    bool inDesign = true;
};
