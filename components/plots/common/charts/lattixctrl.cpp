/*
 * Packs arguments into Variant arrays and sends them to the hosted chart by dispatch id; a header
 * line instead goes out as two property puts.
 */
#include "components/plots/common/charts/lattixctrl.h"

using orv::com::Variant;
namespace lx = orv::charts::lattix;

std::int32_t CLattixctrl1::AddGraph(const float* values, std::int32_t count) {
    // The array travels by address, so count must not exceed the floats behind it.
    const Variant args[2] = {Variant::ref(const_cast<float*>(values)), Variant(count)};
    return call(lx::AddGraph, args);
}

std::int32_t CLattixctrl1::SetXFormat(const std::string& format) {
    const Variant args[1] = {Variant(format)};
    return call(lx::SetXFormat, args);
}

std::int32_t CLattixctrl1::SetGraphLabel(const std::string& format) {
    const Variant args[1] = {Variant(format)};
    return call(lx::SetGraphLabel, args);
}

void CLattixctrl1::CopyPicture() { call(lx::CopyPicture, {}); }
void CLattixctrl1::CopyData() { call(lx::CopyData, {}); }

void CLattixctrl1::SetXValues(const float* values, std::int32_t count) {
    const Variant args[2] = {Variant::ref(const_cast<float*>(values)), Variant(count)};
    call(lx::SetXValues, args);
}

void CLattixctrl1::SetXDates(const double* dates, std::int32_t count) {
    // Dates stay doubles: near day 45000 a float steps by 1/256 day, over five minutes.
    const Variant args[2] = {Variant::ref(const_cast<double*>(dates)), Variant(count)};
    call(lx::SetXDates, args);
}

void CLattixctrl1::GraphsOff() { call(lx::GraphsOff, {}); }
void CLattixctrl1::AutoscaleY() { call(lx::AutoscaleY, {}); }

void CLattixctrl1::SetHeaderLine(std::int32_t line, const std::string& text) {
    // The index goes first, because HeaderText sets whichever line HeaderLine last selected.
    put(lx::HeaderLine, line);
    put(lx::HeaderText, text);
}

bool CLattixctrl1::SaveResults(const std::string& path) {
    const Variant args[1] = {Variant(path)};
    // Any result other than 1 counts as not written.
    return call(lx::SaveResults, args) == 1;
}
