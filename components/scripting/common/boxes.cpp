/*
 * Puts up modal boxes and blocks the caller until the operator closes them. One dialog class
 * serves both the question and the picture, switched by a flag. For a picture, the name is first
 * checked and joined to the folder, the file is read whole into memory under a size limit, and the
 * bytes are decoded and handed to the dialog, which paints them itself. A failure at any of these
 * steps leaves a null image, and the box still opens, only without a picture.
 */
#include "components/scripting/common/boxes.h"

#include "platform/fileio/readfile.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QImage>
#include <QBuffer>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::scripting {

namespace {

constexpr const char* kCaption = "Сообщение";

// The dialog of both boxes: the text with OK and Cancel, or a picture with OK.
class BreakBox : public QDialog {
public:
    // Both modes build the same widgets. Picture mode then hides the label and Cancel, since the
    // picture is drawn on the dialog's own surface.
    BreakBox(QWidget* parent, const QString& text, QImage picture, bool pictureMode)
        : QDialog(parent), picture_(std::move(picture)), pictureMode_(pictureMode) {
        setWindowTitle(kCaption);
        setObjectName("BreakBox");
        setFixedSize(300, 170);
        auto* layout = new QVBoxLayout(this);
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        layout->addWidget(label, 1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setDefault(true);
        layout->addWidget(buttons, 0, Qt::AlignRight);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        if (pictureMode_) {
            label->hide();
            buttons->button(QDialogButtonBox::Cancel)->hide();
        }
    }

protected:
    // A picture as wide as the box or wider is not drawn. One 100 wide in the 300 wide box gets
    // left = 100: the frame's sides fall on x = 100 and 200, and the image fills the 99 columns
    // between them. The source therefore loses its last column and row instead of being scaled.
    void paintEvent(QPaintEvent* e) override {
        QDialog::paintEvent(e);
        if (!pictureMode_ || picture_.isNull() || picture_.width() >= width()) return;
        QPainter p(this);
        const int left = (width() - picture_.width()) / 2;
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(left, 5, picture_.width(), picture_.height());
        p.drawImage(QRect(left + 1, 6, picture_.width() - 1, picture_.height() - 1), picture_,
                    QRect(0, 0, picture_.width() - 1, picture_.height() - 1));
    }

private:
    QImage picture_;
    bool pictureMode_ = false;
};

}  // namespace

void ShowInfoBox(QWidget* parent, const std::string& text) {
    QMessageBox box(QMessageBox::Information, kCaption, QString::fromStdString(text), QMessageBox::Ok, parent);
    box.exec();
}

bool AskToGoOn(QWidget* parent, const std::string& text) {
    BreakBox box(parent, QString::fromStdString(text), {}, false);
    // Closing the box with Escape counts as Cancel and gives false.
    return box.exec() == QDialog::Accepted;
}

namespace {
constexpr std::uint64_t kMaxPictureBytes = 64u << 20;
}  // namespace

std::string PicturePath(const std::string& scadaFolder, const std::string& fileName) {
    // Separators and the colon would let a name lead out of the folder, and an embedded null would
    // cut the path short in a C call.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find_first_of("/\\:") != std::string::npos ||
        fileName.find('\0') != std::string::npos)
        return {};
    // No separator is added after scadaFolder, so it must end with one: "/s/" and "a.png" give
    // "/s/pictures/a.png".
    return scadaFolder + "pictures/" + fileName;
}

void ShowPictureBox(QWidget* parent, const std::string& scadaFolder, const std::string& fileName) {
    QImage picture;
    const std::string path = PicturePath(scadaFolder, fileName);
    // Through the bounded reader: a FIFO or a device in the folder never holds the box up.
    std::string bytes;
    if (!path.empty() && fileio::ReadWholeFile(path, kMaxPictureBytes, bytes) == fileio::ReadStatus::Ok) {
        // fromRawData does not copy, so bytes must stay alive and unchanged until the reader is
        // done.
        QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The format is found from the data, not the file's extension. Any format but these two
        // leaves the picture null.
        if (reader.format() == "bmp" || reader.format() == "png") picture = reader.read();
    }
    BreakBox box(parent, QString(), picture, true);
    box.exec();
}

void Beep() { QApplication::beep(); }

}  // namespace orv::scripting
