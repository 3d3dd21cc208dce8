#pragma once
// CVectrixctrl1: a plot's wrapper of its XYZ plot control (Vectrix), made and
// called as HostedChart (hostedchart.h) says.

#include <cstdint>
#include <string>

#include "components/plots/common/charts/hostedchart.h"
#include "components/plots/common/xyz/vectrix.h"

class CVectrixctrl1 : public orv::charts::HostedChart<orv::charts::Vectrix> {
public:
    // Makes the control as a child of parent, shown when visible. False when
    // its window cannot be made.
    bool Create(orv::win::HWND parent, const orv::win::Rect& rect, int controlId, bool visible = true) {
        return create(parent, rect, controlId, nullptr, visible);
    }

    // Members by dispatch id (orv::charts::vectrix).
    void Put(orv::com::DispId id, const orv::com::Variant& v) { put(id, v); }
    std::int32_t GetInt(orv::com::DispId id) { return getInt(id); }
    float GetFloat(orv::com::DispId id) { return getNumber<float>(id); }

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
    void callText(orv::com::DispId id, const std::string& text);
    std::int32_t callData(orv::com::DispId id, const float* values);
};
