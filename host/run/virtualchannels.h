#pragma once
// The host's virtual filter and formula channels. The filter components
// ("ORV.Filter.1") and the formula-channel components ("ORV.FormulaChannel.1")
// compute nothing themselves: for each kind one processing program runs in
// one of the host's Unit controls ("filtrdiff" in 33998, "ORVFormula" in
// 33997) and produces their channels on the data server. The host keeps one
// record per placed copy (design and operator copies alike, each under its
// own window handle), starts the program with the first record, tells it how
// many records there are and each record's settings as numbered parameters,
// and stops it with the last record.
//
// Record r (from 0, in order of registration) takes its parameters at base
// B = 10 r + 10; parameter 0 is the number of records. Numbers go with Unit
// method 8 (index, value), texts with method 28 (index, text, 0.0).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/model/services.h"
#include "platform/com/dispatch.h"

class CCommon;
class UnitControl;

// Events of the two component kinds: (own window, field code, R4 value, text).
inline constexpr orv::com::DispId EV_FilterParamChanged = 155;
inline constexpr orv::com::DispId EV_FormulaChannelParamChanged = 160;

inline constexpr int kFilterUnitControlId = 33998;
inline constexpr int kFormulaUnitControlId = 33997;

// Actions of Update.
inline constexpr int kRegisterChannel = 0;
inline constexpr int kRemoveChannel = 1;
inline constexpr int kSendField = 2;

struct FilterChannelRecord {
    std::int32_t ident = 0;
    std::string name = "Filter";
    std::int32_t channel = 0;  // the source's position in the data server's list
    std::int32_t type = 0;     // the response: 0 linear, 1/2 derivatives, 3/4 integrals
    bool highPass = false;
    float highCutoff = 1.0f;
    bool lowPass = false;
    float lowCutoff = 1.0f;
    bool envelope = false;
    float integration = 1.0f;
};

// A formula channel as the host describes a channel.
struct FormulaChannelRecord {
    std::int32_t ident = 0;
    std::string name = "Канал";
    std::string unit = "мВ";
    float maxLevel = 1000.0f;
    float reference = 0.001f;
    std::string text = "0";
};

// What the two kinds share: the list, the program's life and the Unit calls.
template <class Record>
class CVirtualChannelList {
public:
    CVirtualChannelList(CCommon& model, int unitControlId, const char* program)
        : model_(model), unitControlId_(unitControlId), program_(program) {}
    virtual ~CVirtualChannelList() = default;

    // 0 registers a copy, 1 removes it, 2 sends one field of its record again.
    void Update(std::int32_t ident, int action, int field);
    // The component's event: the field of every record filed under key takes
    // the value (or the text), and is sent. The number of records.
    int OnParamChanged(std::int32_t key, int field, float value, const std::string& text);
    // All parameters of record r.
    void SendRecord(int r);
    // Removes every record one by one, as clearing the project does.
    void RemoveAll();

    const std::vector<Record>& records() const { return records_; }
    const char* program() const { return program_; }
    static int Base(int r) { return 10 * r + 10; }

protected:
    virtual void sendField(int r, int field) = 0;
    virtual void storeField(Record& record, int field, float value, const std::string& text) = 0;
    virtual int fieldCount() const = 0;
    // The fields of a record in the order of their parameters.
    virtual std::span<const int> sendOrder() const = 0;

    void sendNumber(int index, double value);
    void sendText(int index, const std::string& text);
    UnitControl* unit();
    int find(std::int32_t ident) const;

    CCommon& model_;
    int unitControlId_;
    const char* program_;
    std::vector<Record> records_;
};

// Field codes: 0 name, 1 value1, 2 value2, 3 enabled1, 4 gain1, 5 enabled2,
// 6 gain2, 7 enabled3, 8 gain3. Parameters: B value1 ... B + 7 gain3, B + 9 name.
class CFilterChannels : public CVirtualChannelList<FilterChannelRecord> {
public:
    explicit CFilterChannels(CCommon& model)
        : CVirtualChannelList(model, kFilterUnitControlId, "filtrdiff") {}

protected:
    void sendField(int r, int field) override;
    void storeField(FilterChannelRecord& record, int field, float value, const std::string& text) override;
    int fieldCount() const override { return 9; }
    std::span<const int> sendOrder() const override {
        static constexpr int order[] = {1, 2, 3, 4, 5, 6, 7, 8, 0};
        return order;
    }
};

// Field codes: 0 name, 1 unit, 2 scale, 3 step, 4 text; parameter B + field.
class CFormulaChannels : public CVirtualChannelList<FormulaChannelRecord> {
public:
    explicit CFormulaChannels(CCommon& model)
        : CVirtualChannelList(model, kFormulaUnitControlId, "ORVFormula") {}

protected:
    void sendField(int r, int field) override;
    void storeField(FormulaChannelRecord& record, int field, float value, const std::string& text) override;
    int fieldCount() const override { return 5; }
    std::span<const int> sendOrder() const override {
        static constexpr int order[] = {0, 1, 2, 3, 4};
        return order;
    }
};

// Both kinds, as the project model and the page views reach them: the model
// registers every created copy; the page views remove a deleted one and pass
// on the components' events.
class CVirtualChannels : public VirtualChannelUsers {
public:
    explicit CVirtualChannels(CCommon& model) : filters(model), formulas(model) {}

    void addFilterUser(orv::win::HWND window) override;
    void addFormulaUser(orv::win::HWND window) override;
    // A deleted component copy of either kind.
    void removeUser(orv::win::HWND window);
    // Events 155 and 160 (key, field, value, text); false for other events.
    bool HandleEvent(orv::com::DispId id, std::span<const orv::com::Variant> args);
    // The project is cleared.
    void RemoveAll();

    CFilterChannels filters;
    CFormulaChannels formulas;
};
