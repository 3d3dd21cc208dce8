// String splitter: the text cut at the delimiter into a string array, sent
// from the host's shared array.
#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvTextSplitterCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    static constexpr std::int32_t VALUE_STRING_ARRAY = 104;

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            auto parts = textconv::Split(text, delimiter_, true);
            const auto count = static_cast<std::int32_t>(std::min<std::size_t>(parts.size(), kMaxArrayCount));
            const std::string* data = strings_.Assign(std::move(parts));
            SendArrayToLinks(2, sHelpString, data, count, VALUE_STRING_ARRAY);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30000);
        px->Exchange("Разделитель столбца", delimiter_, std::string(";"));
        m_basePersist = false;
        SetModifiedFlag();
    }

    std::string GetDelimiter() { return delimiter_; }
    void SetDelimiter(const std::string& v) {
        delimiter_ = v;
        InvalidateControl();
        SetModifiedFlag();
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Формировщик массивов (деление строки)", true, true, false, true, 180, 45) == -1)
            return -1;
        AddContactPin(1, "Вход", "Входная строка", 0.0f, 0.5f, PIN_INPUT, IN_STRING, VALUE_TEXT, false, false);
        AddContactPin(2, "Массив", "Выходной массив", 1.0f, 0.5f, PIN_OUTPUT, OUT_PARRAY_STRING, VALUE_STRING_ARRAY,
                      true, true);
        AddPropertyManagerPin();
        strings_.Acquire(*this);
        return 0;
    }

    std::string delimiter_ = ";";
    SharedStrings strings_;
};

ORV_BEGIN_MESSAGE_MAP(COrvTextSplitterCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvTextSplitterCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvTextSplitterCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Delimiter", GetDelimiter, SetDelimiter)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvTextSplitterCtrl)
