// A block declared through the kit: nothing here speaks of a pin by number,
// though a comment may say "pinId == 1" or SendFloat(3, v) and a text may too.
constexpr orv::kit::In<float> kIn{{.id = 1, .name = "Вход"}};
constexpr orv::kit::Out<float> kOut{{.id = 2, .name = "Выход"}};
constexpr auto kStart = CPidBlock::StartPin(1);

struct CBlockCtrl : CLogicBlock {
    void OnValue(float v) {
        Record(kIn, v);
        Send(kOut, v);
        const char* note = "pinId == 1 and SendFloat(3, v) are words here";
        (void)note;
    }
    void OnPull() {
        PullEmpty(kIn);
        if (Holds(kIn)) Send(kOut, Pin(kIn)->floatValue);
        for (const auto& link : m_links) (void)link;
    }
    std::int32_t RefreshData2(std::int32_t sender, std::int32_t pinId, const std::string& text, orv::com::IntPtr data,
                              std::int32_t count, std::int32_t valueType) override {
        Remember(count);
        return CLogicBlock::RefreshData2(sender, pinId, text, data, count, valueType);
    }
};
