#pragma once
// CVectrixctrl1: a plot's wrapper of its XYZ plot control (Vectrix). Create
// makes the control in-process as a child window of the plot; every member is
// then a call of the control's member by dispatch id. Without a control every
// put and call is skipped and every get answers 0, so a plot on the design
// page (where it has no control) runs the same code.

#include <cstdint>
#include <string>

#include "components/plots/common/xyz/vectrix.h"

class CVectrixctrl1 {
public:
    CVectrixctrl1() = default;
    ~CVectrixctrl1();
    CVectrixctrl1(const CVectrixctrl1&) = delete;
    CVectrixctrl1& operator=(const CVectrixctrl1&) = delete;

    // Makes the control as a child of parent, shown when visible. False when
    // its window cannot be made.
    bool Create(orv::win::HWND parent, const orv::win::Rect& rect, int controlId, bool visible = true);
    void DestroyWindow();
    bool HasWindow() const;
    orv::charts::Vectrix* Control() const { return HasWindow() ? plot_.get() : nullptr; }
    void MoveWindow(const orv::win::Rect& rect);
    void EnableWindow(bool enabled);

    // Members by dispatch id (orv::charts::vectrix).
    void Put(orv::com::DispId id, const orv::com::Variant& v);
    std::int32_t GetInt(orv::com::DispId id);
    float GetFloat(orv::com::DispId id);

    void SetPointCount(std::int32_t n) { Put(orv::charts::vectrix::PointCount, n); }
    std::int32_t GetPointCount() { return GetInt(orv::charts::vectrix::PointCount); }
    void SetFloat(orv::com::DispId id, float v) { Put(id, v); }
    void SetXFormat(const std::string& f) { callText(orv::charts::vectrix::SetXFormat, f); }
    void SetYFormat(const std::string& f) { callText(orv::charts::vectrix::SetYFormat, f); }
    void SetZFormat(const std::string& f) { callText(orv::charts::vectrix::SetZFormat, f); }
    void SetTFormat(const std::string& f) { callText(orv::charts::vectrix::SetTFormat, f); }
    // Each hands the control PointCount values from the given address: the
    // caller's array holds at least that many.
    std::int32_t SetXData(const float* values) { return callData(orv::charts::vectrix::SetXData, values); }
    std::int32_t SetYData(const float* values) { return callData(orv::charts::vectrix::SetYData, values); }
    std::int32_t SetZData(const float* values) { return callData(orv::charts::vectrix::SetZData, values); }
    std::int32_t SetXYZData(const float* x, const float* y, const float* z);
    std::int32_t ClearData() { return call(orv::charts::vectrix::ClearData, {}); }
    std::int32_t Autoscale() { return call(orv::charts::vectrix::Autoscale, {}); }
    void CopyPicture() { call(orv::charts::vectrix::CopyPicture, {}); }
    void CopyData() { call(orv::charts::vectrix::CopyData, {}); }

private:
    std::int32_t call(orv::com::DispId id, std::span<const orv::com::Variant> args);
    void callText(orv::com::DispId id, const std::string& text);
    std::int32_t callData(orv::com::DispId id, const float* values);

    orv::com::Ref<orv::charts::Vectrix> plot_;
};
