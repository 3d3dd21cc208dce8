#pragma once
// COrvBasicOle: the base class of every component. It gives each component the
// same spine: geometry, identifiers, caption and help text; its pins and its
// links to peers; value transport along the links; the base properties it
// persists; the channel and device lists the host pushes; and the fixed part of
// the component protocol (dispatch ids 206-255, the base events, the protocol
// messages).
//
// A component declares its shape (display name, sides, size, pins as handles:
// see framework/kit.h) and hands it to the constructor; the base then creates
// the window in the framework's order (OnCreateBase, SetDefaultCaption,
// SetOffsets, SetStandardSize, the pins, the property-manager pin) and calls
// OnCreateBlock for the component's own start-up. A value that arrives goes
// to its pin's handler; its persisted properties are rows of its member list,
// exchanged by the base's DoPropExchange after the base properties, and
// OnSettingsApplied follows every load and every put. A component without a
// shape maps WM_CREATE and persists its properties itself, as the earlier
// components did.

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/kit.h"
#include "framework/modulestate.h"
#include "platform/ole/olecontrol.h"
#include "framework/protocol.h"
#include "framework/records.h"

class COrvBasicOle : public COleControl {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
    ORV_DECLARE_EVENT_MAP()

public:
    using HWND = orv::win::HWND;
    using WPARAM = orv::win::WPARAM;
    using LPARAM = orv::win::LPARAM;
    using LRESULT = orv::win::LRESULT;
    using Dispatch = orv::com::Dispatch;

    COrvBasicOle();
    explicit COrvBasicOle(const orv::kit::Shape& shape);
    ~COrvBasicOle() override;

    // ---- the kit -------------------------------------------------------------------
    // The component's own start-up, after the base made its window, caption,
    // size and pins from the shape. -1 fails the creation.
    virtual int OnCreateBlock();
    // What a component persists that no member row can say; runs after the rows.
    virtual void ExchangeOwn(CPropExchange*);
    // Base properties, the member rows of every class from the base up, then
    // ExchangeOwn; then the base's bookkeeping. A component without a shape
    // persists nothing here (it overrides DoPropExchange).
    void DoPropExchange(CPropExchange* px) override;
    // The member rows of the component's class; null for classes that declare none.
    virtual const orv::kit::MemberTable* memberTable() const;
    const orv::kit::Shape* shape() const { return m_shape; }
    // Pins refused when they were declared (out of order, a direction against
    // the pin type, after the property-manager pin), each with its reason.
    const std::vector<std::string>& pinFaults() const { return m_pinFaults; }
    // Declares one pin (the checks of AddContactPin apply).
    void AddPin(const orv::kit::PinSpec& pin);
    void AddPins(std::span<const orv::kit::PinSpec> pins) {
        for (const auto& p : pins) AddPin(p);
    }

    // ---- the kit: pins as handles -------------------------------------------------
    // For a shape with a layout: the pins declared again from the handles (a
    // group's count asked anew), the pins that went told to the host, the
    // standard height set by the groups; then OnPinsBuilt. The kit does it by
    // itself when a count changed; a component whose pins depend on more than
    // a count calls it.
    void RebuildPins();
    // How many pins a group has: by default its count property.
    virtual int PinCount(const orv::kit::PinHandle& group) const;
    // Adjusts one pin as the kit declares it (index: its place in its group).
    virtual void DescribePin(const orv::kit::PinHandle& pin, int index, orv::kit::PinDeclaration& declaration);
    // The pins were declared (at creation and at every rebuild), before the
    // host is told of them: a component may still move them or size itself.
    virtual void OnPinsBuilt();
    // A rebuild left pins first..last behind: the host is told each is gone
    // (ForgetPin), in ascending order.
    virtual void ForgetPins(int first, int last);
    // Tells the host that the pin with that id is gone (an empty declaration).
    void ForgetPin(int id);
    // The kit declares the pins of a window being made (not a rebuild); also
    // true in OnPinsBuilt then.
    bool DeclaringAtCreation() const { return m_declaringAtCreation; }
    // After every load and every put of one of the component's own
    // properties, once the kit held the limited members within their limits
    // and declared the pins again where a group's count changed.
    virtual void OnSettingsApplied();
    // Runs what follows a load or a put (see OnSettingsApplied).
    void ApplySettings();

    // The id of a handle's pin (index: its place in its group); 0 when it is
    // not declared.
    int PinId(const orv::kit::PinHandle& pin, int index = 0) const {
        if (!pin.group()) return pin.id();
        return GroupPinId(pin, index);
    }
    // How many pins of the group are declared.
    int GroupSize(const orv::kit::PinHandle& group) const;
    // The pin id (of a link's end, say) is the handle's pin.
    bool IsPin(int pinId, const orv::kit::PinHandle& pin, int index = 0) const {
        const int id = PinId(pin, index);
        return id != 0 && id == pinId;
    }
    const contactPinInfoS* Pin(const orv::kit::PinHandle& pin, int index = 0) const { return Pin(PinId(pin, index)); }
    // The record of a handle's pin, to change what the component reports of it; null when not declared.
    contactPinInfoS* PinRecord(const orv::kit::PinHandle& pin, int index = 0) {
        return const_cast<contactPinInfoS*>(Pin(pin, index));
    }
    bool Linked(const orv::kit::PinHandle& pin, int index = 0) const { return Linked(PinId(pin, index)); }
    bool Holds(const orv::kit::PinHandle& pin, int index = 0) const { return Holds(PinId(pin, index)); }
    void Pull(const orv::kit::PinHandle& pin, int index = 0) { PullPin(PinId(pin, index) - 1); }
    // Pulls each listed input that holds nothing.
    template <class... H>
    void PullEmpty(const H&... pins) {
        ((Holds(pins) ? void() : Pull(pins)), ...);
    }
    // Each listed input holds a value or is not linked at all.
    template <class... H>
    bool Ready(const H&... pins) const {
        return ((!Linked(pins) || Holds(pins)) && ...);
    }

    // Sends a value on an output, with the component's identifier as the
    // accompanying text (a text travels as itself; Any as it came).
    template <class T>
    void Send(const orv::kit::Out<T>& pin, const typename orv::kit::SendType<T>::type& v) {
        SendOn(pin.id(), v);
    }
    template <class T>
    void Send(const orv::kit::OutGroup<T>& pin, int index, const typename orv::kit::SendType<T>::type& v) {
        if (const int id = GroupPinId(pin, index)) SendOn(id, v);
    }
    // A scalar of a value type of its own on an output (a float marked bad, say).
    void SendAs(const orv::kit::PinHandle& pin, int index, const std::string& text, std::int32_t value,
                std::int32_t valueType) {
        if (const int id = PinId(pin, index)) SendValueToLinks(id, text, value, valueType);
    }
    // Holds a value in a pin for pulls, with the component's identifier (or
    // the text given) as the accompanying text.
    template <class H>
        requires(!H::kGroup)
    void Record(const H& pin, const std::type_identity_t<typename H::Value>& v) {
        RecordOn(pin.id(), v, sHelpString);
    }
    template <class H>
        requires(!H::kGroup)
    void Record(const H& pin, const std::type_identity_t<typename H::Value>& v, const std::string& text) {
        RecordOn(pin.id(), v, text);
    }
    template <class H>
        requires(H::kGroup)
    void Record(const H& pin, int index, const std::type_identity_t<typename H::Value>& v) {
        RecordOn(GroupPinId(pin, index), v, sHelpString);
    }
    template <class H>
        requires(H::kGroup)
    void Record(const H& pin, int index, const std::type_identity_t<typename H::Value>& v, const std::string& text) {
        RecordOn(GroupPinId(pin, index), v, text);
    }

    // Holds a value of the type given in a pin of any handle (index: its
    // place in its group), with that accompanying text.
    void Hold(const orv::kit::PinHandle& pin, int index, float v, const std::string& text) {
        RecordOn(PinId(pin, index), v, text);
    }
    void Hold(const orv::kit::PinHandle& pin, int index, std::int32_t v, const std::string& text) {
        RecordOn(PinId(pin, index), v, text);
    }
    void Hold(const orv::kit::PinHandle& pin, int index, const std::string& v, const std::string& text) {
        RecordOn(PinId(pin, index), v, text);
    }

    // The component's rows with their members' values and defaults.
    std::vector<orv::kit::RowValue> RowValues() const;
    // The default of a row: what it writes, or its member's initialiser.
    orv::com::Variant RowDefault(const orv::kit::PropertyRow& row) const;
    // Input pins of a component declared through handles that no handler takes.
    std::vector<int> UnhandledInputs() const;
    // Holds the member at that address within its row's limits.
    void HoldWithinLimits(const void* member);

    // Dispatch: a put of one of the component's own properties is followed by ApplySettings.
    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t kind, std::span<const orv::com::Variant> args,
                             orv::com::Variant* result = nullptr, unsigned* argError = nullptr) override;

    // ---- virtual operations: the hooks components override ----------------------
    virtual int OnCreateBase(const orv::win::CreateParams* create, const std::string& displayName);
    virtual void ExchangeBaseProperties(CPropExchange* px, std::int32_t version);
    virtual void ShowFloatValue(float value);
    virtual void OnSize(std::uint32_t type, int cx, int cy);
    virtual std::int32_t ResetMemoryLeak();
    virtual std::int32_t GetMemoryLeak();
    virtual LRESULT OnRefreshPins(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnWatchChanged(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnRemoveLink(WPARAM peerWindow, LPARAM ownPinId);
    virtual void AddContactPin(int id, const std::string& name, const std::string& comment, float x, float y,
                               int direction, int pinType, int valueType, bool flagA, bool flagB);
    virtual void SetComponentSize(int width, int height);
    virtual void SetStandardSize(int width, int height, int pageWidth, int pageHeight, bool remember);
    virtual std::string GetChannelName(int channelId);
    virtual void SetCaptionIfEmpty(const std::string& text);
    virtual std::int32_t GetMethodsDisp();
    // A scalar value arrived. Components override it; the base does nothing
    // (the echo to a watching host is made by ReceiveValue, before it).
    virtual std::int32_t RefreshData(std::int32_t senderWindow, std::int32_t pinId, const std::string& text,
                                     std::int32_t value, std::int32_t valueType);
    // What dispatch id 227 runs: the echo of the value while the host
    // watches, then RefreshData, so that no component can forget the echo.
    std::int32_t ReceiveValue(std::int32_t senderWindow, std::int32_t pinId, const std::string& text,
                              std::int32_t value, std::int32_t valueType);
    // data is an address in the sender, valid only during the call.
    virtual std::int32_t RefreshData2(std::int32_t senderWindow, std::int32_t pinId, const std::string& text,
                                      orv::com::IntPtr data, std::int32_t count, std::int32_t valueType);
    virtual std::int32_t RefreshData3(std::int32_t, std::int32_t, const std::string&, std::int64_t, std::int32_t,
                                      std::int32_t);
    virtual std::int32_t RefreshData5(std::int32_t, std::int32_t, const std::string&, double, std::int32_t);
    virtual std::int32_t RefreshDataArray1(std::int32_t, const orv::com::Variant&, const orv::com::Variant&);
    virtual void PullFromLink(int ownPinId, int linkIndex);
    virtual std::int32_t connectionInfo(std::int32_t ownWindow, std::int32_t ownPinId, std::int32_t peerWindow,
                                        std::int32_t peerPinId);
    virtual std::string ContactCaption(std::int32_t pinId);
    virtual std::int32_t fillChannels(std::int32_t channelId, const std::string& name, const std::string& text,
                                      float value1, float value2, std::int32_t integer);
    virtual std::int32_t removeAllChannels();
    virtual void applyChannels();
    virtual void PullPin(int pinIndex);
    virtual void PostRunFromScada(std::int32_t pass);
    virtual std::int32_t GetUncertainData(std::int32_t callerWindow, std::int32_t callerPinId, std::int32_t ownPinId);
    virtual std::int32_t fillDevices(std::int32_t a, std::int32_t b, std::int32_t c);
    virtual std::int32_t OnChangeGenParam(std::int32_t code, float value, const std::string& text);

    // Dispatch property accessors.
    virtual std::int32_t GetCompWidth();
    virtual void SetCompWidth(std::int32_t v);
    virtual std::int32_t GetCompHeight();
    virtual void SetCompHeight(std::int32_t v);
    virtual std::int32_t GetLeftX();
    virtual void SetLeftX(std::int32_t v);
    virtual std::int32_t GetLeftY();
    virtual void SetLeftY(std::int32_t v);
    virtual std::int32_t GetuniqueIdent();
    virtual void SetuniqueIdent(std::int32_t v);
    virtual std::int32_t GetSecondIdent();
    virtual void SetSecondIdent(std::int32_t v);
    virtual std::string GetCaption();
    virtual std::string GetsHelpString();
    virtual std::string GetConfiguration();
    virtual void SetConfiguration(const std::string& v);
    virtual void SetCaption(const std::string& v);
    virtual void SetDefaultCaption(const std::string& displayName);
    virtual void SetsHelpString(const std::string& v);
    virtual std::int32_t GethasLeftOffset();
    virtual void SethasLeftOffset(std::int32_t);
    virtual std::int32_t GethasRightOffset();
    virtual void SethasRightOffset(std::int32_t);
    virtual std::int32_t GetsavedHwnd();
    virtual void SetsavedHwnd(std::int32_t);
    virtual std::int32_t GetLabelHWND();
    virtual void SetLabelHWND(std::int32_t);
    virtual std::int32_t GetIdentModify();
    virtual void SetIdentModify(std::int32_t v);
    virtual std::int32_t GetIsSource();
    virtual void SetIsSource(std::int32_t v);
    virtual orv::com::VariantBool GetIsVisibleAtRunTime();
    virtual void SetIsVisibleAtRunTime(orv::com::VariantBool v);
    virtual std::int32_t Getqueue();
    virtual void Setqueue(std::int32_t v);
    virtual Dispatch* GetmeDispatch();
    virtual void SetmeDispatch(Dispatch*);
    virtual std::uint32_t GetWidth();
    virtual void SetWidth(std::uint32_t v);
    virtual std::uint32_t GetHeight();
    virtual void SetHeight(std::uint32_t v);
    virtual std::uint32_t GetLeft();
    virtual void SetLeft(std::uint32_t v);
    virtual std::uint32_t GetTop();
    virtual void SetTop(std::uint32_t v);
    virtual std::int32_t GetQueOnRun();
    virtual void SetQueOnRun(std::int32_t v);

    // Event wrappers.
    void FireCreateConnector(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
                             std::int32_t f, std::int32_t g);
    void FireBeginLinkFromPin(std::int32_t x, std::int32_t y, std::int32_t window, std::int32_t ident,
                              std::int32_t pinType, std::int32_t direction, std::int32_t pinId);
    void FirePlaceConnector(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
                            std::int32_t f, std::int32_t g);
    void FirePositionChanged(std::int32_t ident, std::int32_t left, std::int32_t top, std::int32_t width,
                             std::int32_t height);
    void FireGetOrvIDispatch(std::int32_t peerWindow, Dispatch** dispatch, std::string* caption);
    void FireDefineView(std::int32_t* viewMode);
    void FireRequestType(std::int32_t* pinType);
    void FireMessageFromComponent(const std::string& text, std::int32_t value);

    virtual void HideComponent(bool hide);
    virtual bool SetOffsets(bool left, bool right, bool top, bool bottom);
    virtual void SetCaptionText(const std::string& text);
    virtual void EnableServerConnection();
    virtual void CreateInnerControl(const std::string& clsid, bool enabled, const std::string& name);
    virtual LRESULT OnSetBackColor(WPARAM color, LPARAM lParam);
    virtual LRESULT OnToggleWidth(WPARAM wParam, LPARAM lParam);
    virtual std::string RegisterPeerName(const std::string& name, Dispatch* peer);
    virtual std::string RegisterPeerControl(const std::string& name, orv::win::Window* control);
    virtual int OnChannelsRemoved(int, int);
    virtual int OnChannelsAdded(int, int);

    // ---- operations that are not hooks -------------------------------------------
    // Pushes one scalar to every peer linked to the pin. A float travels as its
    // 32-bit pattern in value (see FloatBits).
    void SendValueToLinks(int pinId, const std::string& text, std::int32_t value, int valueType);
    // Pushes an array (an address in this component and a count, at most
    // 500000) to every peer linked to the pin; peers read it during the call.
    void SendArrayToLinks(int pinId, const std::string& text, const void* data, std::int32_t count, int valueType);
    // Hands an object (or none) to every peer linked to the pin through its
    // RefreshData4 (249), as the Excel chain passes its workbook and
    // worksheet: the object is lent for the call and leaves it with the
    // references it came with (a receiver that keeps it takes its own); a
    // failing peer does not stop the others; nothing is echoed to the host.
    void SendDispatchToLinks(int pinId, const std::string& text, Dispatch* object, int valueType);
    void SetPinValue(int pinIndex, float value, const std::string& accompanyingText);
    void SetPinValue(int pinIndex, std::int32_t value, const std::string& accompanyingText);
    void SetPinValue(int pinIndex, const std::string& value, const std::string& accompanyingText);
    void AddPropertyManagerPin();
    std::string TransliterateName(const std::string& name) const;
    static std::string MakePlainName(const std::string& name);
    void ParseChannelNames(const std::string& names, int slot);
    // The id of the first incoming channel with that name (case-insensitive) and
    // its position in index; 0 and 0 when there is none. found tells the two apart.
    int FindChannelIdByName(const std::string& name, int& index, bool* found = nullptr);

    // The 32-bit pattern of a float as it travels in an I4, and back.
    static std::int32_t FloatBits(float f) { return std::bit_cast<std::int32_t>(f); }
    static float BitsFloat(std::int32_t bits) { return std::bit_cast<float>(bits); }

    // ---- values by pin id (the earlier form) --------------------------------------------
    // A component declared through handles decodes, sends, records and looks
    // up through them (the kit's section above); these stay for the others.
    // A value as a float, by the value type it came with: an integer output may
    // feed a float input, so an integer is converted, never read as bits; text
    // is parsed.
    static float AsFloat(std::int32_t value, int valueType, const std::string& text = {}) {
        if (orv::proto::isFloatValueType(valueType)) return BitsFloat(value);
        if (orv::proto::isTextValueType(valueType)) return ParseFloat(text).value_or(0.0f);
        return static_cast<float>(value);
    }
    // The same as an integer: floats are truncated toward zero (NaN gives 0).
    static std::int32_t AsInt(std::int32_t value, int valueType, const std::string& text = {}) {
        if (valueType == orv::proto::VALUE_INT) return value;
        return TruncToInt(AsFloat(value, valueType, text));
    }
    // A float truncated toward zero to 32 bits; out-of-range values saturate, NaN gives 0.
    static std::int32_t TruncToInt(float f);
    // The leading number of a text, whatever the process locale ("12.5abc" is 12.5).
    static std::optional<float> ParseFloat(const std::string& text);

    // Sends on the pin with that id, with the component's identifier as the accompanying text.
    void SendFloat(int pinId, float v) { SendValueToLinks(pinId, sHelpString, FloatBits(v), orv::proto::VALUE_FLOAT); }
    void SendInt(int pinId, std::int32_t v) { SendValueToLinks(pinId, sHelpString, v, orv::proto::VALUE_INT); }
    void SendText(int pinId, const std::string& text) { SendValueToLinks(pinId, text, 0, orv::proto::VALUE_TEXT); }
    // Holds a value in the pin with that id for pulls, with the component's
    // identifier (or the text given) as the accompanying text.
    void RecordFloat(int pinId, float v) { SetPinValue(pinId - 1, v, sHelpString); }
    void RecordFloat(int pinId, float v, const std::string& text) { SetPinValue(pinId - 1, v, text); }
    void RecordInt(int pinId, std::int32_t v) { SetPinValue(pinId - 1, v, sHelpString); }
    void RecordText(int pinId, const std::string& v) { SetPinValue(pinId - 1, v, sHelpString); }
    // The pin with that id, or null.
    const contactPinInfoS* Pin(int pinId) const {
        return pinId > 0 && static_cast<std::size_t>(pinId) <= m_pins.size() ? &m_pins[std::size_t(pinId - 1)] : nullptr;
    }
    // The pin has at least one link.
    bool Linked(int pinId) const;
    // Forgets every link of the pin, at both ends (the peer is told by
    // WM_ORV_REMOVE_LINK, as the host tells both ends of a link it removes).
    void Unlink(int pinId);
    // The pin holds a value.
    bool Holds(int pinId) const {
        const auto* p = Pin(pinId);
        return p && p->hasValue;
    }
    // Pulls every link of the pin with that id.
    void Pull(int pinId) { PullPin(pinId - 1); }
    // Pulls every listed input that holds nothing.
    void PullEmptyInputs(std::initializer_list<int> pinIds) {
        for (int id : pinIds)
            if (!Holds(id)) Pull(id);
    }
    // Each listed input holds a value or is not linked at all.
    bool InputsReady(std::initializer_list<int> pinIds) const {
        for (int id : pinIds)
            if (Linked(id) && !Holds(id)) return false;
        return true;
    }
    bool Running() const { return m_run; }

    // A value that arrived, handed to its pin's handler (the base's
    // RefreshData and RefreshData2 for components declared through handles).
    std::int32_t DeliverScalar(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                               std::int32_t valueType) {
        const auto i = static_cast<std::size_t>(pinId - 1);
        if (i < m_routes.size() && m_routes[i].handler) {
            const orv::kit::Arrival a{sender, &text, value, valueType, nullptr, 0, false};
            m_routes[i].handler(*this, m_routes[i].index, a);
        } else if (m_otherPins && pinId >= 1) {
            const orv::kit::Arrival a{sender, &text, value, valueType, nullptr, 0, false};
            m_otherPins(*this, 0, a);
        }
        return 0;
    }
    std::int32_t DeliverArray(std::int32_t sender, std::int32_t pinId, const std::string& text, orv::com::IntPtr data,
                              std::int32_t count, std::int32_t valueType);
    // The answer of a pull handler; false when the pin has none.
    bool AnswerPull(std::int32_t ownPinId);

    // The instance registry and the rest of what this component's library
    // keeps module-wide (a shared one for controls no library's factory made).
    ModuleState& moduleState() const;

    // Values dropped because a feedback loop of links pushed into the same pin
    // too deep (see SendValueToLinks).
    std::uint64_t droppedValues() const { return m_droppedValues; }

    // Held by the host while it copies a component's settings to the
    // component's twin (twin synchronisation): for as long as it lives the
    // twin sends nothing along its links. A setter that sends what it is
    // given (a text field's text, a check box's state) would otherwise send
    // once more, in a travel of its own, what the twin sent when the setting
    // was made there. A control that is no component is left as it is.
    class SettingsFromTwin {
    public:
        explicit SettingsFromTwin(COleControl* copy);
        ~SettingsFromTwin();
        SettingsFromTwin(const SettingsFromTwin&) = delete;
        SettingsFromTwin& operator=(const SettingsFromTwin&) = delete;

    private:
        orv::com::Ref<COleControl> held_;
        COrvBasicOle* copy_;
    };

    // Pushes in progress, by pin id: small ids in place, others in a list.
    struct SendDepths {
        static constexpr std::size_t kInline = 8;
        int small[kInline] = {};
        std::vector<int> more;
    };

    // ---- members -------------------------------------------------------------------
    std::int32_t QueOnRun = 3;
    int m_width = 0;
    int m_standardWidth = 0;
    int m_height = 0;
    int m_standardHeight = 0;
    int m_left = 0;
    int m_top = 0;
    std::int32_t uniqueIdent = 0;
    std::int32_t SecondIdent = 0;
    std::int32_t IsVisibleAtRunTime = 1;
    int m_leftOffset = 0, m_rightOffset = 0, m_topOffset = 0, m_bottomOffset = 0;
    std::string Caption;
    HWND m_parentWindow = 0;
    HWND m_ownWindow = 0;
    // What a push along the links reads, kept together.
    bool m_watch = false;
    int m_settingsFromTwin = 0;  // SettingsFromTwin in force: nothing is sent
    std::vector<linkInfoS> m_links;

private:
    SendDepths m_sendDepth;
    SendDepths m_pullDepth;
    // Hops queued because the transport nested too deep (see transport.cpp).
    struct DeferredHops;
    DeferredHops* m_deferred = nullptr;
    friend struct TransportAccess;

public:
    orv::win::Rect m_clientRect;
    double m_channelUniqueId = 0.0;
    std::string m_channelName;
    std::string sHelpString;
    std::string Configuration = "Release";
    bool m_serverConnection = false;
    std::vector<contactPinInfoS> m_pins;
    std::string m_innerControlClass;
    orv::com::Ref<COleControl> m_innerControl;
    std::int32_t m_viewMode = orv::proto::VIEW_DESIGN;
    std::int32_t queue = 20;
    std::vector<libInfoS> m_peerNames;
    bool b_isScript = false;
    bool m_run = false;
    bool m_innerControlCreated = false;
    bool m_basePersist = true;
    std::vector<tempChanInfoS> m_tempChannels;
    int m_selectedChannelId[3] = {0, 0, 0};
    std::string m_selectedChannelName[3];
    Dispatch* m_meDispatch = nullptr;
    std::vector<chanInfoS> m_inChannels, m_curChannels, m_removedChannels, m_addedChannels;
    std::vector<deviceInfoS> m_inDevices, m_curDevices, m_removedDevices, m_addedDevices;
    int m_innerMargin = 2;
    std::int32_t m_exchangeVersion = 0;
    std::uint32_t m_loadedVersion = 0;
    std::uint32_t m_backColor = 0xC0C0C0;
    std::int16_t m_backRed = 0, m_backGreen = 0, m_backBlue = 0;
    int m_sharedStringArrayNumber = 0;
    void* m_sharedStringArray = nullptr;

    // The comparison timer of the channel lists.
    static constexpr std::uintptr_t kChannelTimerId = 100;
    // How deep a feedback loop may push into one pin before values are dropped.
    static constexpr int kMaxPinSendDepth = 16;
    // How deep sends and pulls may nest on the thread before the next hop is
    // queued to the sender's window instead of called.
    static constexpr int kMaxTransportDepth = 256;
    // How many hops a value may travel, called or queued, before it is taken
    // for a feedback loop and dropped.
    static constexpr std::int64_t kMaxTravel = 1000000;
    // The deepest nesting of sends and pulls seen on this thread so far.
    static int DeepestTransport();

protected:
    void OnClose(std::uint32_t saveOption) override;
    LRESULT OnTimer(WPARAM id, LPARAM lParam);
    LRESULT OnWindowPosChanging(WPARAM wParam, LPARAM pos);
    LRESULT OnSizeMessage(WPARAM type, LPARAM size);
    LRESULT OnShowWindowMessage(WPARAM show, LPARAM status);

    // Records a link from the pin to the peer's pin: the peer's object asked of
    // the host, its script name registered (when b_isScript is set), the pin
    // marked connected (and linked to another page when it is). Returns the
    // name the peer was registered under.
    std::string AddLink(std::int32_t ownPinId, std::int32_t peerWindow, std::int32_t peerPinId);
    // The name a peer is registered under when b_isScript is set (before its suffix).
    virtual std::string LinkName(const std::string& caption) const { return TransliterateName(caption); }

    std::uint64_t m_droppedValues = 0;

    // Every component window's creation of a declared shape and its queued
    // hops; a build with a message map of its own (the extended one) maps them too.
    LRESULT OnCreateMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnTransport(WPARAM wParam, LPARAM lParam);

private:
    // Where a value arriving on a pin goes: its handler (or pull answer),
    // the handle and the pin's place in its group; by pin id - 1.
    struct PinRoute {
        orv::kit::PinHandlerFn handler = nullptr;
        orv::kit::PullHandlerFn pull = nullptr;
        const orv::kit::PinHandle* handle = nullptr;
        int index = 0;
    };
    // A group as it was declared: its first pin's id and its count.
    struct PlacedGroup {
        const orv::kit::PinHandle* handle = nullptr;
        int first = 0;
        int count = 0;
    };
    int GroupPinId(const orv::kit::PinHandle& group, int index) const;
    void SendOn(int id, float v) { SendValueToLinks(id, sHelpString, FloatBits(v), orv::proto::VALUE_FLOAT); }
    void SendOn(int id, std::int32_t v) { SendValueToLinks(id, sHelpString, v, orv::proto::VALUE_INT); }
    void SendOn(int id, const std::string& v) { SendValueToLinks(id, v, 0, orv::proto::VALUE_TEXT); }
    void SendOn(int id, orv::kit::Floats v);
    void SendOn(int id, orv::kit::Strings v);
    void SendOn(int id, const orv::kit::Arrival& v);
    void RecordOn(int id, float v, const std::string& text) { SetPinValue(id - 1, v, text); }
    void RecordOn(int id, std::int32_t v, const std::string& text) { SetPinValue(id - 1, v, text); }
    void RecordOn(int id, const std::string& v, const std::string& text) { SetPinValue(id - 1, v, text); }
    // The standard height the groups give (0: the shape's).
    int GroupHeight() const;
    void DeclareLayout();
    void TakeRowDefaults();

    std::vector<PinRoute> m_routes;
    orv::kit::PinHandlerFn m_otherPins = nullptr;
    std::vector<PlacedGroup> m_groups;
    bool m_declaringAtCreation = false;
    // The defaults of the rows whose default is their member's initialiser,
    // taken before the first exchange or put.
    std::vector<std::pair<const orv::kit::PropertyRow*, orv::com::Variant>> m_rowDefaults;
    bool m_rowDefaultsTaken = false;

    void ReleaseDeferred();
    void ExchangeRows(CPropExchange* px);

    const orv::kit::Shape* m_shape = nullptr;
    std::vector<std::string> m_pinFaults;
};

// Module-level operation of the base: appends {window, number} to the
// instance registry of the control's library and returns the entry's index.
int RegisterInstance(COrvBasicOle& control, orv::win::HWND window, int number);
