// The combo box: a drop-down list of texts from the Data property or from a
// text or a string array on its input; the operator's choice goes out as
// the item's text, as the number written in it or as its index. The list
// is filled at each run start and offered only while the project runs.
#include <QComboBox>
#include <QFont>

#include <algorithm>

#include "components/widgets/common/hosted.h"
#include "framework/helptext.h"
#include "platform/text/split.h"

using namespace orv::proto;

namespace {

// The choice goes out as a text or a number; the list comes as a text or a string array.
constexpr orv::kit::Out<orv::kit::Any> kChoice{
    {.id = 1, .name = "Строки", .comment = "На выход подается выбранная строка списка", .multiLink = true}};
constexpr orv::kit::In<orv::kit::Any> kData{
    {.id = 2, .name = "Данные", .comment = "Строки, отображаемые в списке", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChoice, &kData};
constexpr orv::kit::Shape kShape{.displayName = "Комбинированный список",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = 0x30000,
                                 .layout = kPins};

const char* const kKinds[] = {"Строки", "Численные значения", "Индексы"};

}  // namespace

struct COrvComboBoxCtrl : orv::ind::CHosted {
    ORV_DECLARE_MEMBERS()
    COrvComboBoxCtrl() : CHosted(kShape, {.operatorSize = {130, 24}}) {}

    std::string GetType() { return kKinds[std::clamp(kind_, 0, 2)]; }
    void SetType(const std::string& v) {
        kind_ = v == kKinds[0] ? 0 : v == kKinds[1] ? 1 : 2;
        SetModifiedFlag();
    }
    std::int32_t GetCurrentPosition() { return position_; }
    void SetCurrentPosition(std::int32_t v) {
        position_ = std::max(v, 0);
        if (m_run) Select(position_);
        SetModifiedFlag();
    }
    void SetPosition(std::int32_t position) { Select(std::max(position, 0)); }
    std::string GetElement() {
        auto* combo = Combo();
        return combo ? combo->currentText().toStdString() : std::string();
    }

    // A text gives the items between its ";" (empty parts make none); a
    // string array gives one item an element.
    void OnData(const orv::kit::Arrival& a) {
        if (m_viewMode == VIEW_DESIGN) return;
        if (a.array) {
            if (a.valueType != VALUE_TEXT_ARRAY) return;
            const auto* strings = static_cast<const std::string*>(a.data);
            data_.clear();
            for (std::int32_t i = 0; strings && i < a.count; ++i) data_ += strings[i] + ';';
            FillAndSend();
            return;
        }
        const std::string& text = a.text();
        std::vector<std::string> parts;
        orv::text::SplitString(text, ";", parts);
        std::string data;
        for (const auto& p : parts)
            if (!p.empty()) data += p + ';';
        if (!text.empty()) data_ = data;
        FillAndSend();
    }

    std::string data_;
    std::int32_t position_ = 0;
    std::int32_t kind_ = 0;  // 0 texts, 1 numbers, 2 indices

protected:
    QWidget* MakeWidget() override {
        auto* combo = new QComboBox;
        QFont font(QStringLiteral("Arial"));
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(16);
        combo->setFont(font);
        combo->setMaxVisibleItems(20);
        QObject::connect(combo, &QComboBox::activated, combo, [this](int) { Selected(); });
        return combo;
    }
    // In edit mode the list is empty; a run starts with the stored item
    // chosen, and nothing is sent until the operator or an input chooses.
    void OnRunSwitched() override {
        auto* combo = Combo();
        if (!combo) return;
        combo->clear();
        if (!m_run || m_viewMode == VIEW_DESIGN) return;
        Fill();
        position_ = std::min(position_, combo->count() - 1);
        combo->setCurrentIndex(position_);
    }

private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(Hosted()); }

    void Fill() {
        auto* combo = Combo();
        if (!combo) return;
        combo->clear();
        std::vector<std::string> parts;
        orv::text::SplitString(data_, ";", parts);
        for (const auto& p : parts)
            if (!p.empty()) combo->addItem(QString::fromStdString(p));
    }
    void FillAndSend() {
        Fill();
        auto* combo = Combo();
        if (!combo || combo->count() == 0) return;
        Select(std::clamp(position_, 0, combo->count() - 1));
    }
    void Select(int index) {
        auto* combo = Combo();
        if (!combo) return;
        combo->setCurrentIndex(index < combo->count() ? index : -1);
        Selected();
    }
    // The item chosen goes out; without one nothing happens.
    void Selected() {
        auto* combo = Combo();
        if (!combo || combo->currentIndex() < 0) return;
        position_ = combo->currentIndex();
        const std::string item = combo->currentText().toStdString();
        if (kind_ == 0)
            SendAs(kChoice, 0, orv::WithHelpText(item, sHelpString), 0, VALUE_TEXT);
        else if (kind_ == 1)
            SendAs(kChoice, 0, sHelpString, FloatBits(static_cast<float>(orv::text::ReadLeadingNumber(item))),
                   VALUE_FLOAT);
        else
            SendAs(kChoice, 0, sHelpString, FloatBits(static_cast<float>(position_)), VALUE_FLOAT);
    }
};

ORV_BEGIN_MEMBERS(COrvComboBoxCtrl, orv::ind::CHosted)
ORV_ON(kData, OnData)
ORV_PROP(1, "Data", data_, "Текст списка", .since = 0x10000)
ORV_PROP_EX(5, "CurrentPosition", GetCurrentPosition, SetCurrentPosition, position_, "Текущий элемент списка",
            .since = 0x10000)
ORV_PROP_EX(2, "Type", GetType, SetType, kind_, "Вид списка", .since = 0x10000)
ORV_DISP_METHOD(3, "SetPosition", SetPosition)
ORV_DISP_METHOD(4, "GetElement", GetElement)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvComboBoxCtrl)
