// The list box: lines separated by ";" from the Data property or from a text
// on pin 1; the line the operator selects goes out on pin 2 as its text, as
// the number written in it, or as its index. The operator may select in edit
// mode too.
#include <QFont>
#include <QListWidget>

#include "components/indicators/common/hosted.h"
#include "components/io/common/text.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Данные", .comment = "Строки, отображаемые в списке", .x = 0, .y = 0.5f,
     .direction = PIN_INPUT, .type = IN_STRING, .value = VALUE_TEXT, .multiLink = true, .hostMark = false},
    {.id = 2, .name = "Строки", .comment = "На выход подается выбранная строка списка", .x = 1, .y = 0.5f,
     .direction = PIN_OUTPUT, .type = OUT_ALL, .value = VALUE_INT, .multiLink = true, .hostMark = true}};
// The pins came with 3.2: a list box stored by an earlier version has the
// property-manager pin alone until it is stored again.
constexpr std::uint32_t kPinsVersion = 0x30002;
constexpr orv::kit::Shape kShape{.displayName = "Список",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = kPinsVersion,
                                 .pins = {},
                                 .managerPin = false};

constexpr const char* kLines = "Строки";
constexpr const char* kNumbers = "Численные значения";

}  // namespace

struct CORVListBoxCtrl : orv::ind::CHosted {
    ORV_DECLARE_MEMBERS()
    CORVListBoxCtrl()
        : CHosted(kShape, {.operatorSize = {350, 150}, .operatorPageOnly = true, .enabledWhileRunning = false}) {}

    void Fill() { FillFrom(data_); }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (m_viewMode == VIEW_DESIGN) return 0;
        if (pinId == 1) FillFrom(text);
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::string data_;
    std::string type_ = kLines;

protected:
    int OnCreateBlock() override {
        if (m_loadedVersion == 0 || m_loadedVersion >= kPinsVersion) AddPins(kPins);
        AddPropertyManagerPin();
        return CHosted::OnCreateBlock();
    }
    QWidget* MakeWidget() override {
        auto* list = new QListWidget;
        QFont font(QStringLiteral("Arial"));
        font.setStyleHint(QFont::SansSerif);
        font.setPixelSize(16);
        list->setFont(font);
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        QObject::connect(list, &QListWidget::currentRowChanged, list, [this](int row) { Selected(row); });
        list_ = list;
        // A stored list shows its lines from the start.
        FillFrom(data_);
        return list;
    }

private:
    // The lines of a text: ";" parts them, line ends inside it are dropped.
    void FillFrom(const std::string& text) {
        if (!list_ || !Hosted()) return;
        std::string joined;
        for (char c : text)
            if (c != '\r' && c != '\n') joined += c;
        std::vector<std::string> lines;
        orv::io::SplitString(joined, ";", lines);
        const QSignalBlocker quiet(list_);
        list_->clear();
        for (const auto& line : lines) list_->addItem(QString::fromStdString(line));
    }

    void Selected(int row) {
        if (row < 0 || !Hosted()) return;
        const std::string line = list_->item(row)->text().toStdString();
        if (type_ == kLines)
            SendValueToLinks(2, line, 0, VALUE_TEXT);
        else if (type_ == kNumbers)
            SendFloat(2, static_cast<float>(orv::io::ReadLeadingNumber(line)));
        else
            SendFloat(2, static_cast<float>(row));
    }

    QListWidget* list_ = nullptr;
};

ORV_BEGIN_MEMBERS(CORVListBoxCtrl, orv::ind::CHosted)
ORV_PROPERTY_NOTIFY(1, "Data", data_, "Данные списка", "", Fill)
ORV_PROPERTY(2, "Type", type_, "Тип списка", kLines)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVListBoxCtrl)
