#include "components/controls/OrvChanField/sheet.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "components/controls/common/channelmenu.h"
#include "framework/shown.h"

namespace orv::controls {

namespace {
// The longest list the sheet shows, in characters (a few thousand channel names).
constexpr std::size_t kSheetShownChars = 65536;
}  // namespace

std::optional<std::string> EditChannelText(QWidget* parent, const std::string& text,
                                           const std::vector<chanInfoS>& channels) {
    QDialog sheet(parent);
    sheet.setWindowTitle(QStringLiteral("Список каналов"));
    auto* layout = new QVBoxLayout(&sheet);
    // A list of any length is kept whole: a long one is shown from its start,
    // read-only, as laying out megabytes of text would hold the window.
    const bool cut = orv::ShownCut(text, kSheetShownChars);
    auto* editor = new QPlainTextEdit(QString::fromStdString(cut ? orv::ShownText(text, kSheetShownChars) : text),
                                      &sheet);
    editor->setReadOnly(cut);
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(16);
    font.setStyleHint(QFont::TypeWriter);
    editor->setFont(font);
    editor->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(editor);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &sheet);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &sheet, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &sheet, &QDialog::reject);
    layout->addWidget(buttons);
    sheet.resize(420, 320);

    // Every channel by its position in the list, then all of them.
    constexpr int kAll = -1;
    QObject::connect(editor, &QWidget::customContextMenuRequested, editor, [editor, &channels] {
        if (channels.empty()) return;
        std::vector<MenuEntry> entries;
        for (std::size_t i = 0; i < channels.size(); ++i)
            entries.push_back({QString::fromStdString(channels[i].name), static_cast<int>(i)});
        entries.push_back({QStringLiteral("Все каналы"), kAll});
        const QPoint at = editor->viewport()->mapToGlobal(editor->cursorRect().bottomLeft() + QPoint(0, 10));
        const auto chosen = ChooseFromMenu(entries, at);
        if (!chosen) return;
        QString inserted;
        if (*chosen == kAll) {
            for (const chanInfoS& c : channels) inserted += QString::fromStdString(c.name) + ";";
        } else if (*chosen >= 0 && std::size_t(*chosen) < channels.size()) {
            inserted = QString::fromStdString(channels[std::size_t(*chosen)].name) + ";";
        }
        editor->textCursor().insertText(inserted);
    });

    if (sheet.exec() != QDialog::Accepted || cut) return std::nullopt;
    return editor->toPlainText().toStdString();
}

}  // namespace orv::controls
