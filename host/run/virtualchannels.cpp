/*
 * Keeps the lists of filter and formula channels and mirrors every change to the processing
 * program of each kind as numbered parameters. CVirtualChannels receives window handles and
 * component events and passes them to the list concerned; there Update changes the list and
 * decides what to send, while the derived classes map field codes to record members and parameter
 * numbers. The records are the host's own copy, so they can be sent again whenever positions
 * shift. A record must be registered before its events have an effect.
 */
#include "host/run/virtualchannels.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "host/model/common.h"
#include "host/run/meters.h"

namespace {

constexpr orv::com::DispId kUnitStopProgram = 1;
constexpr orv::com::DispId kUnitStartProgram = 7;
constexpr orv::com::DispId kUnitSetParameter = 8;
constexpr orv::com::DispId kUnitSetRunMode = 12;
constexpr orv::com::DispId kUnitSetParameterText = 28;

// A value from an event as a whole number; a value that has none is 0 and one
// out of range stops at the range.
std::int32_t toInt32(float value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    // As a float this limit is 2147483648, so the test catches everything the cast could not hold.
    // Below it the cast drops the fraction: 2.9 becomes 2 and -2.9 becomes -2.
    if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// A setting kept as a float goes to the program as the double of its shortest
// decimal form: a step of 0.001 stays 0.001 and not 0.0010000000474974513,
// which would put the channel's frequency off 1000 Hz.
double widen(float value) {
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    // The plain conversion is the fallback if writing or reading the text fails.
    double wide = value;
    if (written.ec == std::errc()) std::from_chars(text, written.ptr, wide);
    return wide;
}

}  // namespace

// ---- the shared list ---------------------------------------------------------------------------------

template <class Record>
UnitControl* CVirtualChannelList<Record>::unit() {
    // The control is looked up for each call and may be null. The senders then do nothing, but the
    // list still changes.
    return UnitById(model_, unitControlId_);
}

template <class Record>
void CVirtualChannelList<Record>::sendNumber(int index, double value) {
    if (UnitControl* u = unit()) {
        orv::com::Variant result;
        u->call(kUnitSetParameter, &result, std::int32_t(index), value);
    }
}

template <class Record>
void CVirtualChannelList<Record>::sendText(int index, const std::string& text) {
    if (UnitControl* u = unit()) {
        orv::com::Variant result;
        u->call(kUnitSetParameterText, &result, std::int32_t(index), text, 0.0);
    }
}

template <class Record>
int CVirtualChannelList<Record>::find(std::int32_t ident) const {
    for (std::size_t r = 0; r < records_.size(); ++r)
        if (records_[r].ident == ident) return int(r);
    return -1;
}

template <class Record>
void CVirtualChannelList<Record>::Update(std::int32_t ident, int action, int field) {
    orv::com::Variant result;
    switch (action) {
    case kRegisterChannel: {
        Record record;
        record.ident = ident;
        // The record is added before the size is tested, so a size of 1 means it is the first.
        // Idents are not checked for duplicates.
        records_.push_back(std::move(record));
        if (records_.size() == 1) {
            if (UnitControl* u = unit()) {
                // The first record starts the program before any parameter is sent, then gives the
                // count of 1 and the run mode; the record's settings follow below.
                u->call(kUnitStartProgram, &result, std::string(program_));
                u->call(kUnitSetParameter, &result, std::int32_t(0), 1.0);
                u->call(kUnitSetRunMode, &result, std::int16_t(0));
            }
        } else {
            // A second record makes parameter 0 equal to 2, and its own settings then go to base
            // 20.
            sendNumber(0, double(records_.size()));
        }
        // The program learns the new record's settings now, not at its first change.
        SendRecord(int(records_.size()) - 1);
        break;
    }
    case kRemoveChannel: {
        if (records_.empty()) {
            sendNumber(0, 0.0);
            break;
        }
        const int r = find(ident);
        if (r < 0) break;  // another component's channel stays as it is
        records_.erase(records_.begin() + r);
        // With the last record gone the program is stopped, and no count or settings are sent.
        if (records_.empty()) {
            if (UnitControl* u = unit()) u->call(kUnitStopProgram, &result);
            break;
        }
        sendNumber(0, double(records_.size()));
        // Erasing moves the later records down one place, and their parameters with them: when
        // record 0 of three goes, the old record 1 moves from base 20 to base 10. All are sent
        // again so that the program's parameters match the new positions.
        for (int k = 0; k < int(records_.size()); ++k) SendRecord(k);
        break;
    }
    case kSendField: {
        const int r = find(ident);
        if (r >= 0 && field >= 0 && field < fieldCount()) sendField(r, field);
        break;
    }
    default:
        break;
    }
}

template <class Record>
int CVirtualChannelList<Record>::OnParamChanged(std::int32_t key, int field, float value, const std::string& text) {
    if (field >= 0 && field < fieldCount()) {
        for (Record& record : records_) {
            if (record.ident != key) continue;
            // The value is stored first because sendField reads it from the record. The kSendField
            // action does not add or erase records, so this loop's iterators stay valid.
            storeField(record, field, value, text);
            Update(key, kSendField, field);
        }
    }
    // The count is returned even when the field or the key matched nothing.
    return int(records_.size());
}

template <class Record>
void CVirtualChannelList<Record>::SendRecord(int r) {
    if (r < 0 || r >= int(records_.size())) return;
    for (int field : sendOrder()) sendField(r, field);
}

// The front record's ident is found at position 0, so each round erases one record and the loop
// ends. Every round but the last sends the remaining records again; the last stops the program. An
// empty list makes no Unit call.
template <class Record>
void CVirtualChannelList<Record>::RemoveAll() {
    while (!records_.empty()) Update(records_.front().ident, kRemoveChannel, 0);
}

// The template's members are defined in this source file, so other files can link only to the
// kinds instantiated here. A further record type needs its own line.
template class CVirtualChannelList<FilterChannelRecord>;
template class CVirtualChannelList<FormulaChannelRecord>;

// ---- filter channels ---------------------------------------------------------------------------------

void CFilterChannels::sendField(int r, int field) {
    const FilterChannelRecord& c = records_[std::size_t(r)];
    const int b = Base(r);
    switch (field) {
    case 0: sendText(b + 9, c.name); break;
    case 1: sendNumber(b, c.channel); break;
    case 2: sendNumber(b + 1, c.type); break;
    case 3: sendNumber(b + 2, c.highPass ? 1 : 0); break;
    case 4: sendNumber(b + 3, widen(c.highCutoff)); break;
    case 5: sendNumber(b + 4, c.lowPass ? 1 : 0); break;
    case 6: sendNumber(b + 5, widen(c.lowCutoff)); break;
    case 7: sendNumber(b + 6, c.envelope ? 1 : 0); break;
    case 8: sendNumber(b + 7, widen(c.integration)); break;
    default: break;
    }
}

// Only the name takes the text; the other fields take the value, and any nonzero value turns a
// switch on. Field codes must agree with sendField.
void CFilterChannels::storeField(FilterChannelRecord& c, int field, float value, const std::string& text) {
    switch (field) {
    case 0: c.name = text; break;
    case 1: c.channel = toInt32(value); break;
    case 2: c.type = toInt32(value); break;
    case 3: c.highPass = value != 0; break;
    case 4: c.highCutoff = value; break;
    case 5: c.lowPass = value != 0; break;
    case 6: c.lowCutoff = value; break;
    case 7: c.envelope = value != 0; break;
    case 8: c.integration = value; break;
    default: break;
    }
}

// ---- formula channels --------------------------------------------------------------------------------

void CFormulaChannels::sendField(int r, int field) {
    const FormulaChannelRecord& c = records_[std::size_t(r)];
    const int b = Base(r);
    switch (field) {
    case 0: sendText(b, c.name); break;
    case 1: sendText(b + 1, c.unit); break;
    case 2: sendNumber(b + 2, widen(c.maxLevel)); break;
    case 3: sendNumber(b + 3, widen(c.reference)); break;
    case 4: sendText(b + 4, c.text); break;
    default: break;
    }
}

// Levels stay floats here and are widened only when sent.
void CFormulaChannels::storeField(FormulaChannelRecord& c, int field, float value, const std::string& text) {
    switch (field) {
    case 0: c.name = text; break;
    case 1: c.unit = text; break;
    case 2: c.maxLevel = value; break;
    case 3: c.reference = value; break;
    case 4: c.text = text; break;
    default: break;
    }
}

// ---- both --------------------------------------------------------------------------------------------

void CVirtualChannels::addFilterUser(orv::win::HWND window) {
    // The handle is narrowed to 32 bits, the same form in which events carry it as their key.
    filters.Update(std::int32_t(window), kRegisterChannel, 0);
}

void CVirtualChannels::addFormulaUser(orv::win::HWND window) {
    formulas.Update(std::int32_t(window), kRegisterChannel, 0);
}

// Update erases from the list being walked, so each loop returns at once and never touches its
// iterator again. A window in neither list causes no Unit call.
void CVirtualChannels::removeUser(orv::win::HWND window) {
    const auto ident = std::int32_t(window);
    for (const auto& c : filters.records())
        if (c.ident == ident) return filters.Update(ident, kRemoveChannel, 0);
    for (const auto& c : formulas.records())
        if (c.ident == ident) return formulas.Update(ident, kRemoveChannel, 0);
}

bool CVirtualChannels::HandleEvent(orv::com::DispId id, std::span<const orv::com::Variant> args) {
    if (id != EV_FilterParamChanged && id != EV_FormulaChannelParamChanged) return false;
    // True means that the event belongs to these channels, not that it changed something: one with
    // too few arguments, or without a usable key or field, is dropped here.
    if (args.size() < 4) return true;
    const auto key = args[0].to<std::int32_t>();
    const auto field = args[1].to<std::int32_t>();
    if (!key || !field) return true;
    // An event uses either the number or the text, depending on the field, so one that cannot be
    // converted becomes 0 or empty and does not drop the event.
    const float value = args[2].to<float>().value_or(0.0f);
    const std::string text = args[3].to<std::string>().value_or("");
    if (id == EV_FilterParamChanged) filters.OnParamChanged(*key, *field, value, text);
    else formulas.OnParamChanged(*key, *field, value, text);
    return true;
}

void CVirtualChannels::RemoveAll() {
    filters.RemoveAll();
    formulas.RemoveAll();
}
