#include "host/print/pageprinter.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

#include "host/design/designview.h"
#include "host/design/scenepainter.h"
#include "host/pages/childframe.h"

namespace orv::print {

namespace {

// A widget drawn as it shows, scaled to fit target and centred in it.
bool PaintWidget(QPainter& painter, const QRectF& target, QWidget* widget) {
    if (!widget || widget->width() <= 0 || widget->height() <= 0) return false;
    const double scale = std::min(target.width() / widget->width(), target.height() / widget->height());
    const double w = widget->width() * scale, h = widget->height() * scale;
    painter.save();
    painter.translate(target.left() + (target.width() - w) / 2, target.top() + (target.height() - h) / 2);
    painter.scale(scale, scale);
    widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
    return true;
}

}  // namespace

bool PaintPage(QPainter& painter, const QRectF& target, orv::pages::CChildFrame& frame, CCommon& model) {
    if (frame.kind() == orv::pages::CChildFrame::kOperate) {
        orv::pages::CBasic* view = frame.operateView();
        return view && PaintWidget(painter, target, view->canvas());
    }
    orv::pages::CBasic* view = frame.designView();
    if (!view) return false;
    // The schematic at full detail; a page without its renderer as it shows.
    if (auto* design = dynamic_cast<orv::design::CCorvane2View*>(view); design && design->renderer())
        return orv::design::PaintPageForPrint(painter, target, model, design, design->renderer()->metrics());
    return PaintWidget(painter, target, view->canvas());
}

bool PrintPage(QPrinter& printer, orv::pages::CChildFrame& frame, CCommon& model) {
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    const QRectF area = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRectF target(0, 0, area.width(), area.height());
    const bool printed = PaintPage(painter, target, frame, model);
    painter.end();
    return printed;
}

PagePrinter::PagePrinter(CCommon& model, QWidget* parent, CurrentPage current, Tell tell)
    : model_(model), parent_(parent), current_(std::move(current)), tell_(std::move(tell)) {}

orv::pages::CChildFrame* PagePrinter::pageOrTell() const {
    orv::pages::CChildFrame* frame = current_ ? current_() : nullptr;
    if (!frame && tell_) tell_(kNothingToPrintText);
    return frame;
}

void PagePrinter::OnPrint() {
    orv::pages::CChildFrame* frame = pageOrTell();
    if (!frame) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(frame->windowTitle());
    bool chosen = false;
    if (askPrinter) {
        chosen = askPrinter(printer);
    } else {
        QPrintDialog dialog(&printer, parent_);
        dialog.setWindowTitle(QString::fromUtf8("Печать"));
        chosen = dialog.exec() == QDialog::Accepted;
    }
    if (chosen) PrintPage(printer, *frame, model_);
}

void PagePrinter::OnQuickPrint() {
    orv::pages::CChildFrame* frame = pageOrTell();
    if (!frame) return;
    const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
    if (defaultPrinter.isNull()) {
        if (tell_) tell_(kNoPrinterText);
        return;
    }
    QPrinter printer(defaultPrinter, QPrinter::HighResolution);
    printer.setDocName(frame->windowTitle());
    PrintPage(printer, *frame, model_);
}

void PagePrinter::OnPrintPreview() {
    orv::pages::CChildFrame* frame = pageOrTell();
    if (!frame) return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(frame->windowTitle());
    QPrintPreviewDialog preview(&printer, parent_);
    preview.setWindowTitle(QString::fromUtf8("Предварительный просмотр: ") + frame->windowTitle());
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [this, frame](QPrinter* p) { PrintPage(*p, *frame, model_); });
    previewShown_ = true;
    if (previewShownHook) {
        QMetaObject::invokeMethod(&preview, [this, &preview] { previewShownHook(preview); }, Qt::QueuedConnection);
    }
    preview.exec();
    previewShown_ = false;
}

}  // namespace orv::print
