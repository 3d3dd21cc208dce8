#include "host/app/officeseams.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QUrl>

#include "platform/office/desktop.h"

namespace orv::app {

namespace {

class QtDesktopOpener final : public orv::office::DesktopOpener {
public:
    bool open(const std::string& path) override {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    }
};

class QtClipboardText final : public orv::office::ClipboardText {
public:
    std::string text() override {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        // Without a clipboard the script gets an empty text, as from an empty clipboard.
        return clipboard ? clipboard->text().toStdString() : std::string();
    }
};

}  // namespace

void InstallOfficeSeams() {
    orv::office::setDesktopOpener(std::make_shared<QtDesktopOpener>());
    orv::office::setClipboardText(std::make_shared<QtClipboardText>());
}

void RemoveOfficeSeams() {
    orv::office::setDesktopOpener(nullptr);
    orv::office::setClipboardText(nullptr);
}

}  // namespace orv::app
