// The list box: lines separated by ";" from the Data property or from a text
// on pin 1; the line the operator selects goes out on pin 2 as its text, as
// the number written in it, or as its index. The operator may select in edit
// mode too.
#include <QFont>
#include <QListWidget>

#include "components/widgets/common/hosted.h"
#include "platform/text/split.h"

using namespace orv::proto;

namespace {

// The pins came with 3.2: a list box stored by an earlier version has the
// property-manager pin alone until it is stored again. Each is a run of one
// pin, or of none.
constexpr std::uint32_t kPinsVersion = 0x30002;
constexpr orv::kit::InGroup<std::string> kData{
    {.name = "Данные", .comment = "Строки, отображаемые в списке", .value = VALUE_TEXT, .multiLink = true}, {}};
constexpr orv::kit::OutGroup<orv::kit::Any> kLine{
    {.name = "Строки", .comment = "На выход подается выбранная строка списка", .multiLink = true, .hostMark = true}, {}};
constexpr const orv::kit::PinHandle* kPins[] = {&kData, &kLine};
constexpr orv::kit::Shape kShape{.displayName = "Список",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = kPinsVersion,
                                 .layout = kPins};

constexpr const char* kLines = "Строки";
constexpr const char* kNumbers = "Численные значения";

}  // namespace

struct CORVListBoxCtrl : orv::ind::CHosted {
    ORV_DECLARE_MEMBERS()
    CORVListBoxCtrl()
        : CHosted(kShape, {.operatorSize = {350, 150}, .operatorPageOnly = true, .enabledWhileRunning = false}) {}

    void Fill() { FillFrom(data_); }


    std::string data_;
    std::string type_ = kLines;

protected:
    int PinCount(const orv::kit::PinHandle&) const override {
        return m_loadedVersion == 0 || m_loadedVersion >= kPinsVersion ? 1 : 0;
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
    // The list on the operator page shows the lines that arrive.
    void OnData(int, const std::string& text) {
        if (m_viewMode != VIEW_DESIGN) FillFrom(text);
    }

    // The lines of a text: ";" parts them, line ends inside it are dropped.
    void FillFrom(const std::string& text) {
        if (!list_ || !Hosted()) return;
        std::string joined;
        for (char c : text)
            if (c != '\r' && c != '\n') joined += c;
        std::vector<std::string> lines;
        orv::text::SplitString(joined, ";", lines);
        const QSignalBlocker quiet(list_);
        list_->clear();
        for (const auto& line : lines) list_->addItem(QString::fromStdString(line));
    }

    void Selected(int row) {
        if (row < 0 || !Hosted()) return;
        const std::string line = list_->item(row)->text().toStdString();
        if (type_ == kLines)
            SendAs(kLine, 0, line, 0, VALUE_TEXT);
        else if (type_ == kNumbers)
            SendAs(kLine, 0, sHelpString, FloatBits(static_cast<float>(orv::text::ReadLeadingNumber(line))), VALUE_FLOAT);
        else
            SendAs(kLine, 0, sHelpString, FloatBits(static_cast<float>(row)), VALUE_FLOAT);
    }

    QListWidget* list_ = nullptr;
};

ORV_BEGIN_MEMBERS(CORVListBoxCtrl, orv::ind::CHosted)
ORV_ON(kData, OnData)
ORV_PROP_NOTIFY(1, "Data", data_, "Данные списка", Fill)
ORV_PROP(2, "Type", type_, "Тип списка")
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVListBoxCtrl)
