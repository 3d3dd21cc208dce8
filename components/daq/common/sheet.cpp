/*
 * Builds two modal Qt sheets. The settings sheet shows a device's rates, channels and gains; its
 * page gets the content from the caller's handlers when it is built and again after each device
 * pick, and refills its boxes from it. The other sheet offers one list and returns the position
 * taken. Both run their own event loop and return once closed.
 */
#include "components/daq/common/sheet.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace orv::daq {

namespace {

// Six decimals, so 50000 shows as 50000.000000.
QString Number(double v) { return QString::asprintf("%f", v); }

void Fill(QComboBox* box, const std::vector<double>& values, int selected) {
    box->clear();
    for (double v : values) box->addItem(Number(v));
    // A box selects its first item by itself when filled, so a position outside the list has to be
    // turned into -1 to show no selection.
    box->setCurrentIndex(selected >= 0 && selected < box->count() ? selected : -1);
}

// Holds the handlers by reference, so they must outlive the page; the modal sheet ensures this by
// returning only after it closes.
class SettingsPage : public QWidget {
public:
    SettingsPage(const SheetHandlers& handlers, const std::string& deviceGroupTitle) : handlers_(handlers) {
        auto* layout = new QVBoxLayout(this);

        auto* deviceGroup = new QGroupBox(QString::fromStdString(deviceGroupTitle), this);
        auto* deviceLayout = new QVBoxLayout(deviceGroup);
        device_ = combo(deviceGroup, "device");
        deviceLayout->addWidget(device_);
        layout->addWidget(deviceGroup);

        auto* adcGroup = new QGroupBox(QStringLiteral("АЦП устройства"), this);
        auto* adcLayout = new QGridLayout(adcGroup);
        adcRate_ = combo(adcGroup, "adcRate");
        channel_ = combo(adcGroup, "channel");
        gain_ = combo(adcGroup, "gain");
        adcLayout->addWidget(new QLabel(QStringLiteral("Частота\n дискретизации, Гц"), adcGroup), 0, 0);
        adcLayout->addWidget(adcRate_, 1, 0);
        adcLayout->addWidget(new QLabel(QStringLiteral("Номер канала"), adcGroup), 0, 1);
        adcLayout->addWidget(channel_, 1, 1);
        adcLayout->addWidget(new QLabel(QStringLiteral("Коэффициент\n усиления"), adcGroup), 0, 2);
        adcLayout->addWidget(gain_, 1, 2);
        layout->addWidget(adcGroup);

        auto* dacGroup = new QGroupBox(QStringLiteral("ЦАП устройства"), this);
        auto* dacLayout = new QVBoxLayout(dacGroup);
        dacRate_ = combo(dacGroup, "dacRate");
        dacLayout->addWidget(new QLabel(QStringLiteral("Частота\nдискретизации, Гц"), dacGroup));
        dacLayout->addWidget(dacRate_);
        layout->addWidget(dacGroup);
        layout->addStretch();

        // The activated signal comes from the user's picks and not from setCurrentIndex, so show
        // can refill this very box without calling chooseDevice again.
        QObject::connect(device_, &QComboBox::activated, this, [this](int position) {
            if (handlers_.chooseDevice) show(handlers_.chooseDevice(position));
        });
        // The position counts from 0 while the labels count from 1: channel 3 arrives as 2, which
        // is also its index in gainIndex.
        QObject::connect(channel_, &QComboBox::activated, this, [this](int position) { showGain(position); });
        // Comes last because show fills all the boxes, which must exist by now. Without an open
        // handler they stay empty.
        if (handlers_.open) show(handlers_.open());
    }

private:
    QComboBox* combo(QWidget* parent, const char* name) {
        auto* box = new QComboBox(parent);
        box->setObjectName(QString::fromLatin1(name));
        box->setMinimumWidth(120);
        return box;
    }

    void show(const SheetContent& content) {
        // A copy is kept because showGain needs the gain list and indices later, whenever another
        // channel is picked.
        content_ = content;
        device_->clear();
        for (const auto& d : content.devices) device_->addItem(QString::fromStdString(d));
        device_->setCurrentIndex(content.device >= 0 && content.device < device_->count() ? content.device : -1);
        Fill(adcRate_, content.adcRates, content.adcIndex);
        Fill(dacRate_, content.dacRates, content.dacIndex);
        channel_->clear();
        for (int i = 1; i <= content.channelCount; ++i) channel_->addItem(QString::number(i));
        channel_->setCurrentIndex(content.channelCount > 0 ? 0 : -1);
        // Selecting the first channel in code does not emit activated, so its gain is shown by a
        // direct call.
        showGain(0);
    }

    void showGain(int channel) {
        const auto& index = content_.gainIndex;
        // A channel without a stored index, as when there are no channels at all, gets -1: the
        // gains are listed with none selected.
        const int selected = channel >= 0 && std::size_t(channel) < index.size() ? index[std::size_t(channel)] : -1;
        Fill(gain_, content_.gains, selected);
    }

    const SheetHandlers& handlers_;
    SheetContent content_;
    QComboBox* device_;
    QComboBox* adcRate_;
    QComboBox* channel_;
    QComboBox* gain_;
    QComboBox* dacRate_;
};

}  // namespace

void ShowSettingsSheet(QWidget* parent, const std::string& title, const SheetHandlers& handlers,
                       const std::string& deviceGroup) {
    // The dialog lives on the stack and owns its child widgets, so they all go when the function
    // returns.
    QDialog sheet(parent);
    sheet.setWindowTitle(QString::fromStdString(title));
    auto* layout = new QVBoxLayout(&sheet);
    auto* tabs = new QTabWidget(&sheet);
    // Building the page already calls the open handler, before the sheet is visible.
    tabs->addTab(new SettingsPage(handlers, deviceGroup), QStringLiteral("Настройки"));
    layout->addWidget(tabs);
    auto* buttons = new QDialogButtonBox(&sheet);
    buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::ApplyRole);
    // Both answers only close the sheet; a picked device has gone to chooseDevice at the moment of
    // the pick.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    layout->addWidget(buttons);
    sheet.exec();
}

// Returns the position last confirmed with the OK or apply button, or -1 when neither was used.
// Applying item 2 and then cancelling returns 2.
int ChooseOnSheet(QWidget* parent, const std::string& title, const std::string& label,
                  const std::vector<std::string>& items, int selected) {
    QDialog sheet(parent);
    sheet.setWindowTitle(QString::fromStdString(title));
    auto* layout = new QVBoxLayout(&sheet);
    auto* tabs = new QTabWidget(&sheet);
    auto* page = new QWidget(tabs);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(new QLabel(QString::fromStdString(label), page));
    auto* box = new QComboBox(page);
    box->setObjectName(QStringLiteral("device"));
    box->setMinimumWidth(160);
    for (const auto& item : items) box->addItem(QString::fromStdString(item));
    // With a selected outside the list nothing is preselected, and confirming without a pick
    // returns -1.
    box->setCurrentIndex(selected >= 0 && selected < box->count() ? selected : -1);
    pageLayout->addWidget(box);
    pageLayout->addStretch();
    tabs->addTab(page, QStringLiteral("Настройки"));
    layout->addWidget(tabs);
    int chosen = -1;
    auto* buttons = new QDialogButtonBox(&sheet);
    buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    QPushButton* apply = buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::ApplyRole);
    // Records the position and leaves the sheet open. The lambdas may capture locals by reference
    // because exec returns before these go out of scope.
    QObject::connect(apply, &QPushButton::clicked, &sheet, [&] { chosen = box->currentIndex(); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, [&] {
        chosen = box->currentIndex();
        sheet.accept();
    });
    // Rejecting leaves chosen alone, so an earlier apply still counts.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    layout->addWidget(buttons);
    sheet.exec();
    return chosen;
}

}  // namespace orv::daq
