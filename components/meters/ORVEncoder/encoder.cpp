// The encoder: displacement and speed from two quadrature channels and a
// marker ("Encoder"), published as the channels "Перемещение ‹A›" and
// "Скорость ‹A›" once the program made them. It stores its settings, not its
// channels.
#include "components/meters/common/frontend.h"
#include "framework/glue/module.h"

using namespace orv::proto;

// The channels arrive as their names; the published ones go out as their
// names with their ids (VALUE_TEXT2).
constexpr orv::kit::In<std::string> kA{
    {.id = 1, .name = "Канал A", .comment = "Канал фазы A", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kB{
    {.id = 2, .name = "Канал Б", .comment = "Канал фазы Б", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kBOn{{.id = 3, .name = "Канал Б", .comment = "Включение канала фазы Б"}};
constexpr orv::kit::In<std::string> kMarker{
    {.id = 4, .name = "Метка", .comment = "Канал метки", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kMarkerOn{{.id = 5, .name = "Метка", .comment = "Включение канала метки"}};
constexpr orv::kit::In<std::int32_t> kReset{{.id = 6, .name = "Сброс", .comment = "Сброс в 0"}};
constexpr orv::kit::Out<std::string> kPathChannel{{.id = 7, .name = "Канал x", .comment = "Канал перемещения",
                                                   .type = OUT_POLYSIGNAL, .value = VALUE_INT, .multiLink = true,
                                                   .hostMark = true}};
constexpr orv::kit::Out<std::string> kSpeedChannel{{.id = 8, .name = "Канал V", .comment = "Канал скорости",
                                                    .type = OUT_POLYSIGNAL, .value = VALUE_INT, .multiLink = true,
                                                    .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kA,      &kB,     &kBOn,         &kMarker,
                                                &kMarkerOn, &kReset, &kPathChannel, &kSpeedChannel};
constexpr orv::kit::Shape kShape{.displayName = "Энкодер", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 116, .version = 0x30000, .serverClient = true,
                                 .layout = kPins};

// unit_ holds a number from this list and SendFields passes that number on, not the text.
// Reordering the texts would change what the number stands for.
constexpr const char* kUnits[] = {"мм", "см", "м", "градус", "оборот"};
constexpr orv::meters::Choices kUnit{kUnits, 4};
// Timers 2-4 look the three channels up, 5 and 6 the two published ones.
constexpr std::uintptr_t kFind[] = {2, 3, 4};
// Publish also uses these ids to choose the switch, the name and the pin, so they must stay
// distinct from those in kFind.
constexpr std::uintptr_t kPath = 5, kSpeed = 6;

// A channel name reaches TakeName from a pin or a property and starts a timer; when it fires,
// OnOwnTimer looks the channel up and sends the settings to the program. A new name for channel A
// also starts the polling in Publish, which ends when the made channel is found and its name sent
// out. A program start repeats the lookup for all three channels.
struct CORVEncoderCtrl : CUnitFrontEnd {
    ORV_DECLARE_MEMBERS()
    CORVEncoderCtrl() : CUnitFrontEnd(kShape, "Encoder", 10) {}

    void OnA(const std::string& text) { TakeName(0, text); }
    void OnB(const std::string& text) { TakeName(1, text); }
    void OnMarker(const std::string& text) { TakeName(2, text); }
    // Any non-zero value switches the channel on. Unlike SetBOn, this sends the settings on every
    // arrival, changed or not, and does not mark the project as modified.
    void OnBOn(std::int32_t v) {
        bOn_ = v != 0;
        SendParams();
    }
    void OnMarkerOn(std::int32_t v) {
        markerOn_ = v != 0;
        SendParams();
    }
    // Any value on the reset pin zeroes the displacement.
    void OnReset(std::int32_t) {
        // Parameter 7 is the reset. Without a control window the arrival is dropped, not kept for
        // later.
        if (Unit().ControlWindowExists()) Param(7, 0);
    }
    // Stores a new name for the slot and starts its lookup. An empty name, an unchanged one or an
    // empty channel list leaves the held name and its position as they are.
    void TakeName(int slot, const std::string& text) {
        ParseChannelNames(text, slot);
        const std::string& name = m_selectedChannelName[slot];
        if (m_tempChannels.empty() || name.empty() || name == names_[slot]) return;
        names_[slot] = name;
        // The lookup reads names_[slot] when the timer fires, so it uses the latest name stored by
        // then.
        SetOwnTimer(kFind[slot], 500);
    }
    void OnOwnTimer(std::uintptr_t id) override {
        for (int slot = 0; slot < 3; ++slot) {
            if (id != kFind[slot]) continue;
            KillOwnTimer(id);  // a name not listed is not looked for again
            // An unlisted name ends here: the old position stays, no settings are sent, and for
            // channel A no publishing starts.
            if (std::none_of(m_inChannels.begin(), m_inChannels.end(),
                             [&](const chanInfoS& c) { return c.name == names_[slot]; }))
                return;
            // The position is what the program gets, so the returned id is dropped. Publish does
            // the reverse: it needs the id and ignores the index.
            FindChannelIdByName(names_[slot], positions_[slot]);
            SendParams();
            // The published names are built from channel A's name alone, so a new B or marker does
            // not call for publishing again.
            if (slot == 0) StartPublishing();
            return;
        }
        if (id == kPath || id == kSpeed) Publish(id);
    }
    void StartPublishing() {
        SetOwnTimer(kPath, 100);
        SetOwnTimer(kSpeed, 100);
    }
    // Runs every 100 ms for each published channel until the channel is found or its switch is
    // off. After that only StartPublishing sets the timer again.
    void Publish(std::uintptr_t id) {
        if (!(id == kPath ? pathOn_ : speedOn_)) {
            KillOwnTimer(id);
            return;
        }
        // With channel A named "X" the two names looked for are "Перемещение X" and "Скорость X".
        // The prefixes must match the names the program gives its channels, or the lookup never
        // ends.
        const std::string name = (id == kPath ? "Перемещение " : "Скорость ") + names_[0];
        int index = 0;
        const int channelId = FindChannelIdByName(name, index);
        if (channelId == 0) return;  // again in 100 ms
        // Stopping the timer first makes this a single send for each start of publishing.
        KillOwnTimer(id);
        SendAs(id == kPath ? kPathChannel : kSpeedChannel, 0, name + ";", channelId, VALUE_TEXT2);
    }
    void OnProgramStarted() override {
        for (int slot = 0; slot < 3; ++slot) {
            std::string unused;
            // The call takes a text beside the position; nothing here reads it afterwards.
            FixPosition({positions_[slot], unused});
            // Looked up again by name, because a position stored earlier may not fit the channel
            // list as it stands now. This must come before SendParams, which passes the positions
            // on.
            FindChannelIdByName(names_[slot], positions_[slot]);
        }
        SendParams();
        Unit().SetRunMode(0);
        // The program may not have made its channels yet, so they are polled for, not looked up
        // once.
        StartPublishing();
    }
    // Sends parameters 0 to 13 except 7, the reset, so that resending the settings does not zero
    // the displacement. These numbers belong to the program and differ from the property ids: the
    // resolution is parameter 6 but property 9.
    void SendFields() override {
        Param(2, positions_[2]);
        Param(3, bOn_);
        Param(4, markerOn_);
        Param(5, unit_);
        Param(6, resolution_);
        Param(8, pathOn_);
        Param(9, speedOn_);
        Param(10, invert_);
        Param(11, autoLevel_);
        Param(12, upper_);
        Param(13, lower_);
        Param(0, positions_[0]);
        Param(1, positions_[1]);
    }

    // The channel names as if they arrived on the pins.
    std::string GetA() { return names_[0]; }
    // The added ";" ends the name the way a published name is ended in Publish. The name then
    // takes the pin's path, so setting the same or an empty one has no effect.
    void SetA(const std::string& v) { TakeName(0, v + ";"); }
    std::string GetB() { return names_[1]; }
    void SetB(const std::string& v) { TakeName(1, v + ";"); }
    std::string GetLabel() { return names_[2]; }
    void SetLabel(const std::string& v) { TakeName(2, v + ";"); }

    // Shared by the setters of plain fields. The comparison must come before the assignment, or no
    // change would ever be seen. Setting the resolution to 250 while it is 250 sends nothing but
    // still marks the project as modified; a change made while stopped reaches the program through
    // OnProgramStarted.
    template <class T>
    void Set(T& field, T value) {
        const bool changed = field != value;
        field = value;
        if (changed && Running()) SendParams();
        SetModifiedFlag();
    }
    // The fields are kept as plain bool and converted at the property's edge, so Set compares like
    // with like.
    orv::com::VariantBool GetBOn() { return orv::com::toVariantBool(bOn_); }
    void SetBOn(orv::com::VariantBool v) { Set(bOn_, orv::com::fromVariantBool(v)); }
    orv::com::VariantBool GetMarkerOn() { return orv::com::toVariantBool(markerOn_); }
    void SetMarkerOn(orv::com::VariantBool v) { Set(markerOn_, orv::com::fromVariantBool(v)); }
    orv::com::VariantBool GetPathOn() { return orv::com::toVariantBool(pathOn_); }
    void SetPathOn(orv::com::VariantBool v) { Set(pathOn_, orv::com::fromVariantBool(v)); }
    orv::com::VariantBool GetSpeedOn() { return orv::com::toVariantBool(speedOn_); }
    void SetSpeedOn(orv::com::VariantBool v) { Set(speedOn_, orv::com::fromVariantBool(v)); }
    orv::com::VariantBool GetAutoLevel() { return orv::com::toVariantBool(autoLevel_); }
    void SetAutoLevel(orv::com::VariantBool v) { Set(autoLevel_, orv::com::fromVariantBool(v)); }
    orv::com::VariantBool GetInvert() { return orv::com::toVariantBool(invert_); }
    void SetInvert(orv::com::VariantBool v) { Set(invert_, orv::com::fromVariantBool(v)); }
    std::string GetUnits() { return kUnit.Text(unit_); }
    // Goes round Set because the text must first become an index; while running it sends the
    // settings even if the unit is the same.
    void SetUnits(const std::string& t) {
        unit_ = kUnit.Index(t);
        if (Running()) SendParams();
        SetModifiedFlag();
    }
    std::int32_t GetResolution() { return resolution_; }
    void SetResolution(std::int32_t v) { Set(resolution_, v); }
    float GetLow() { return lower_; }
    void SetLow(float v) { Set(lower_, v); }
    float GetHigh() { return upper_; }
    void SetHigh(float v) { Set(upper_, v); }

    // Slot 0 is channel A, 1 is B and 2 is the marker, here, in positions_ and in kFind. The three
    // arrays must keep the same order.
    std::string names_[3];
    int positions_[3] = {0, 0, 0};
    bool bOn_ = true, markerOn_ = true, pathOn_ = true, speedOn_ = true, invert_ = false, autoLevel_ = true;
    std::int32_t unit_ = 0, resolution_ = 250;
    float upper_ = 2000, lower_ = -2000;
};

// The three name properties give no field and no .since, in keeping with channels not being
// stored. The ids are what callers address, so a row may move but should keep its number.
ORV_BEGIN_MEMBERS(CORVEncoderCtrl, CUnitFrontEnd)
ORV_ON(kA, OnA)
ORV_ON(kB, OnB)
ORV_ON(kBOn, OnBOn)
ORV_ON(kMarker, OnMarker)
ORV_ON(kMarkerOn, OnMarkerOn)
ORV_ON(kReset, OnReset)
ORV_DISP_PROPERTY_EX(1, "channelA_name", GetA, SetA)
ORV_DISP_PROPERTY_EX(2, "channelB_name", GetB, SetB)
ORV_DISP_PROPERTY_EX(3, "channelLabel_name", GetLabel, SetLabel)
ORV_PROP_EX(4, "channelB_enable", GetBOn, SetBOn, bOn_, "Включение канала фазы Б", .since = 0x10000)
ORV_PROP_EX(5, "channelLabel_enable", GetMarkerOn, SetMarkerOn, markerOn_, "Включение канала метки",
            .since = 0x10000)
ORV_PROP_EX(8, "units", GetUnits, SetUnits, unit_, "единица измерения", .since = 0x10000)
ORV_PROP_EX(9, "resolution", GetResolution, SetResolution, resolution_, "разрешение", .since = 0x10000)
ORV_PROP_EX(6, "channelPath_enable", GetPathOn, SetPathOn, pathOn_, "Виртуальный канал перемещения",
            .since = 0x10000)
ORV_PROP_EX(7, "channelSpeed_enable", GetSpeedOn, SetSpeedOn, speedOn_, "Виртуальный канал скорости",
            .since = 0x10000)
ORV_PROP_EX(13, "Invertion", GetInvert, SetInvert, invert_, "Инвертировать направление перемещения",
            .since = 0x10000)
ORV_PROP_EX(10, "Level_autoSet", GetAutoLevel, SetAutoLevel, autoLevel_, "автопорог", .since = 0x10000)
ORV_PROP_EX(11, "Level_low", GetLow, SetLow, lower_, "нижний порог срабатывания", .since = 0x10000)
ORV_PROP_EX(12, "Level_hight", GetHigh, SetHigh, upper_, "верхний порог срабаотывания",
            .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVEncoderCtrl)
