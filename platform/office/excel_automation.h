#pragma once
// What a client of the "Excel.Application" stand-in needs (the Excel chain's
// components): its ProgID, the interface ids its objects answer, the
// dispatch ids of their members, the application's events with the
// connection point that delivers them, and the text a failed call leaves.
// Header only, free of Qt.
//
// Objects: the application; Workbooks (Open, Add, Close, Count, Item); a
// workbook (Worksheets, SaveAs, Save, Close, Name, FullName, ActiveSheet);
// Sheets (Count, Item); a worksheet (Cells, Range, Name, PrintOut, Paste,
// Activate); a range (Item 170, Value, Find, Activate, Select, FormulaR1C1,
// Row, Column, Text). Optional arguments left out are passed empty.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

namespace orv::office::excel {

inline constexpr const char* kProgId = "Excel.Application";
// The stand-in's own class id.
inline constexpr com::Guid kClsid{0x3C8E2B74, 0x91D5, 0x4A6F, {0xB2, 0x07, 0x6E, 0x1A, 0x58, 0xC3, 0x9D, 0x40}};

// The interfaces of Excel's objects; each is answered with the object's com::Dispatch.
inline constexpr com::Iid IID_Application{0x000208D5, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr com::Iid IID_Workbooks{0x000208DB, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr com::Iid IID_Workbook{0x000208DA, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr com::Iid IID_Sheets{0x000208D7, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr com::Iid IID_Worksheet{0x000208D8, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr com::Iid IID_Range{0x00020846, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// The application's events.
inline constexpr com::Iid IID_AppEvents{0x00024413, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr com::Iid IID_ConnectionPointContainer{0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr com::Iid IID_ConnectionPoint{0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// Why the last call of an object of the stand-in failed.
inline constexpr com::Iid IID_ErrorText{0x7D41C0A2, 0x5E3B, 0x4F19, {0x8A, 0x66, 0x2B, 0xD4, 0x90, 0x17, 0xE3, 0x5C}};

// Member ids. Item is 170 and the default member (a range's Value) 0, as in Excel.
enum Member : com::DispId {
    kValue = 0,
    kItem = 170,
    // the application
    kVisible = 1000, kDisplayAlerts, kWorkbooks, kActiveWorkbook, kActiveSheet, kActiveCell, kCells, kRange, kQuit,
    kCalculate,
    // workbooks
    kOpen = 1100, kAdd, kClose, kCount,
    // a workbook
    kWorksheets = 1200, kSaveAs, kSave, kName, kFullName,
    // a worksheet
    kPrintOut = 1300, kPaste, kActivate,
    // a range
    kFind = 1400, kSelect, kFormulaR1C1, kRow, kColumn, kText,
};

// The application's events (their arguments in order).
enum Event : com::DispId {
    kSheetCalculate = 1563,       // (sheet)
    kSheetChange = 1564,          // (sheet, range)
    kWorkbookBeforeClose = 1570,  // (workbook, cancel by reference)
};

// The file formats of SaveAs.
inline constexpr int kFormatXlsx = 51;
inline constexpr int kFormatXls = 56;

// The connection point of the application's events, an object of its own
// (asked for IID_ConnectionPoint): a sink (a dispatch object answering the
// event ids as methods) is advised, keeps a reference until it is unadvised,
// and gets a cookie.
class ConnectionPoint {
public:
    virtual com::HRESULT advise(com::Dispatch* sink, std::uint32_t& cookie) = 0;
    virtual com::HRESULT unadvise(std::uint32_t cookie) = 0;

protected:
    ~ConnectionPoint() = default;
};

// The application, asked for IID_ConnectionPointContainer, answers this.
class ConnectionPointContainer {
public:
    virtual com::HRESULT findConnectionPoint(const com::Iid& events, com::Ref<com::Dispatch>& point) = 0;

protected:
    ~ConnectionPointContainer() = default;
};

class ErrorText {
public:
    virtual std::string lastError() const = 0;

protected:
    ~ErrorText() = default;
};

// Each interface below is asked of the object, used, and its reference given back.
inline std::string lastErrorOf(com::Dispatch* object) {
    void* p = object ? object->queryInterface(IID_ErrorText) : nullptr;
    if (!p) return {};
    std::string text = static_cast<ErrorText*>(p)->lastError();
    object->release();
    return text;
}

// The object's connection point of those events; none when it has none.
inline com::Ref<com::Dispatch> findConnectionPoint(com::Dispatch* object, const com::Iid& events) {
    void* p = object ? object->queryInterface(IID_ConnectionPointContainer) : nullptr;
    if (!p) return {};
    com::Ref<com::Dispatch> point;
    if (com::failed(static_cast<ConnectionPointContainer*>(p)->findConnectionPoint(events, point))) point.reset();
    object->release();
    return point;
}

inline com::HRESULT advise(com::Dispatch* point, com::Dispatch* sink, std::uint32_t& cookie) {
    void* p = point ? point->queryInterface(IID_ConnectionPoint) : nullptr;
    if (!p) return com::E_NOINTERFACE;
    const com::HRESULT hr = static_cast<ConnectionPoint*>(p)->advise(sink, cookie);
    point->release();
    return hr;
}

inline com::HRESULT unadvise(com::Dispatch* point, std::uint32_t cookie) {
    void* p = point ? point->queryInterface(IID_ConnectionPoint) : nullptr;
    if (!p) return com::E_NOINTERFACE;
    const com::HRESULT hr = static_cast<ConnectionPoint*>(p)->unadvise(cookie);
    point->release();
    return hr;
}

// The object as the interface, with a reference of its own; none when it does not answer it.
inline com::Ref<com::Dispatch> queryObject(com::Dispatch* object, const com::Iid& iid) {
    if (!object) return {};
    void* p = object->queryInterface(iid);
    return com::Ref<com::Dispatch>::adopt(static_cast<com::Dispatch*>(p));
}

// Calls one member: a failure throws Failure with what the stand-in said.
struct Failure {
    std::string why;
};

inline com::Variant invokeOrThrow(com::Dispatch* object, com::DispId id, std::uint16_t kind,
                                  std::initializer_list<com::Variant> args = {}) {
    if (!object) throw Failure{"нет объекта"};
    com::Variant result;
    const std::vector<com::Variant> a(args);
    const com::HRESULT hr = object->invoke(id, kind, a, &result);
    if (com::failed(hr)) {
        std::string why = lastErrorOf(object);
        if (why.empty()) {
            char code[16];
            std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
            why = std::string("ошибка ") + code;
        }
        throw Failure{why};
    }
    return result;
}
inline com::Variant get(com::Dispatch* object, com::DispId id, std::initializer_list<com::Variant> args = {}) {
    return invokeOrThrow(object, id, com::DISPATCH_PROPERTYGET, args);
}
inline void put(com::Dispatch* object, com::DispId id, std::initializer_list<com::Variant> args) {
    invokeOrThrow(object, id, com::DISPATCH_PROPERTYPUT, args);
}
inline com::Variant call(com::Dispatch* object, com::DispId id, std::initializer_list<com::Variant> args = {}) {
    return invokeOrThrow(object, id, com::DISPATCH_METHOD, args);
}
// A result that must be an object.
inline com::Ref<com::Dispatch> objectOf(const com::Variant& v) {
    const com::Variant value = v.value();
    if (value.type() != com::VT_DISPATCH || !value.dispatch()) throw Failure{"вместо объекта пришло значение"};
    return com::Ref<com::Dispatch>(value.dispatch());
}

// A cell's value as text, the same whatever the process's locale: numbers
// with a point (single precision to 7 significant digits, double to 15),
// truth values "True" and "False", an empty value "".
inline std::string valueText(const com::Variant& given) {
    const com::Variant v = given.value();
    char buf[64];
    switch (v.type()) {
    case com::VT_BSTR: return v.str();
    case com::VT_BOOL: return v.i4() != 0 ? "True" : "False";
    case com::VT_R4: {
        const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v.r4()), std::chars_format::general, 7);
        return std::string(buf, r.ptr);
    }
    case com::VT_R8: {
        const auto r = std::to_chars(buf, buf + sizeof buf, v.r8(), std::chars_format::general, 15);
        return std::string(buf, r.ptr);
    }
    case com::VT_I2:
    case com::VT_I4:
    case com::VT_INT:
    case com::VT_I8: return std::to_string(v.i8());
    case com::VT_UI1:
    case com::VT_UI4:
    case com::VT_UI8: return std::to_string(v.u8());
    default: return {};
    }
}

}  // namespace orv::office::excel
