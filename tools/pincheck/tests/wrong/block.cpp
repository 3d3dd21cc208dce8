// A block written the earlier way: every line the check must name is marked
// with "named" at its end.
struct CBlockCtrl : CLogicBlock {
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) SendFloat(3, AsFloat(value, valueType, text));  // named
        switch (pinId) {  // named
        case 2: RecordInt(2, value, text); break;  // named
        default: break;
        }
        if (2 == ownPinId) Pull(2);  // named
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }
    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override {
        PullEmptyInputs({1, 2});  // named
        if (Holds(kEndPin)) SendValueToLinks(kEndPin, Pin(kEndPin)->textValue, 0, 4);  // named
        m_pins[2].valueType = 1;  // named
        return 0;
    }
};

struct CForwarder : CLogicBlock {
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,  // named
                             std::int32_t valueType) override {
        return CLogicBlock::RefreshData(sender, pinId, text, value, valueType);
    }
};
