/*
 * Draws the filled cells of a sheet as a ruled table, split over pages by rows, with columns
 * squeezed to the page width when they exceed it. The output device is set up first, because the
 * layout measures text in its pixels. One layout is then computed and used for each page and copy,
 * so pages differ only in the range of rows they draw.
 */
#include "platform/office/excel_print.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <vector>

#include "platform/office/excel_automation.h"

namespace orv::office {

namespace {

// The defaults describe an empty range with no pages, which is what layOut returns for a sheet
// without cells.
struct Layout {
    CellAt first{1, 1}, last{0, 0};
    std::vector<double> widths;  // of the columns first..last, in device pixels
    double rowHeight = 0;
    int rowsPerPage = 1;
    int pages = 0;
};

Layout layOut(const SheetCells& cells, const QFont& font, QPaintDevice* device, const QRectF& page) {
    Layout l;
    if (cells.empty()) return l;
    // Both corners start at the wrong extreme so that the first cell replaces them. Cells C2 and
    // A5 give first (2, 1) and last (5, 3).
    l.first = {kXlsxRows, kXlsxColumns};
    for (const auto& [at, value] : cells) {
        l.first = {std::min(l.first.row, at.row), std::min(l.first.column, at.column)};
        l.last = {std::max(l.last.row, at.row), std::max(l.last.column, at.column)};
    }
    const QFontMetricsF metrics(font, device);
    const double pad = metrics.averageCharWidth();
    // The least width also goes to unused columns lying between used ones, so the table keeps its
    // gaps.
    const double least = metrics.horizontalAdvance(QStringLiteral("00000000")) + 2 * pad;
    l.widths.assign(static_cast<std::size_t>(l.last.column - l.first.column + 1), least);
    for (const auto& [at, value] : cells) {
        double& w = l.widths[static_cast<std::size_t>(at.column - l.first.column)];
        const QString text = QString::fromStdString(excel::valueText(value));
        // Half a page is the most one column may claim; drawPage elides a text that does not fit.
        w = std::min(std::max(w, metrics.horizontalAdvance(text) + 2 * pad), page.width() / 2);
    }
    double total = 0;
    for (double w : l.widths) total += w;
    // A table wider than the page is drawn narrower to fit it.
    if (total > page.width())
        for (double& w : l.widths) w *= page.width() / total;
    l.rowHeight = metrics.height() * 1.4;
    // A row taller than the page still counts as one, which also keeps the division below from
    // dividing by zero.
    l.rowsPerPage = std::max(1, static_cast<int>(page.height() / l.rowHeight));
    const int rows = l.last.row - l.first.row + 1;
    // Rounded up: 101 rows at 50 a page make (101 + 49) / 50 = 3 pages.
    l.pages = (rows + l.rowsPerPage - 1) / l.rowsPerPage;
    return l;
}

// The index counts from 0, while a print request counts pages from 1.
void drawPage(QPainter& p, const SheetCells& cells, const Layout& l, const QRectF& page, int index) {
    const int top = l.first.row + index * l.rowsPerPage;
    const int bottom = std::min(l.last.row, top + l.rowsPerPage - 1);
    const double pad = QFontMetricsF(p.font(), p.device()).averageCharWidth();
    // A pen of width 0 is drawn one pixel wide at whatever resolution the device has.
    p.setPen(QPen(QColor(190, 190, 190), 0));
    double width = 0;
    for (double w : l.widths) width += w;
    // One line more than there are rows, to close the table at the bottom.
    for (int r = top; r <= bottom + 1; ++r) {
        const double y = page.top() + (r - top) * l.rowHeight;
        p.drawLine(QPointF(page.left(), y), QPointF(page.left() + width, y));
    }
    double x = page.left();
    for (std::size_t c = 0; c <= l.widths.size(); ++c) {
        p.drawLine(QPointF(x, page.top()), QPointF(x, page.top() + (bottom - top + 1) * l.rowHeight));
        if (c < l.widths.size()) x += l.widths[c];
    }
    p.setPen(Qt::black);
    // The map is ordered by row, then column. Column 0 lies before the first real column, so the
    // search lands on the first filled cell at or below the top row.
    for (auto it = cells.lower_bound({top, 0}); it != cells.end() && it->first.row <= bottom; ++it) {
        const auto& [at, value] = *it;
        double left = page.left();
        for (int c = l.first.column; c < at.column; ++c) left += l.widths[static_cast<std::size_t>(c - l.first.column)];
        const double w = l.widths[static_cast<std::size_t>(at.column - l.first.column)];
        const QRectF box(left + pad, page.top() + (at.row - top) * l.rowHeight, w - 2 * pad, l.rowHeight);
        const bool number = value.type() != com::VT_BSTR && value.type() != com::VT_BOOL;
        const QString text = QFontMetricsF(p.font(), p.device())
                                 .elidedText(QString::fromStdString(excel::valueText(value)), Qt::ElideRight, box.width());
        p.drawText(box, Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft), text);
    }
}

}  // namespace

bool printSheet(const ExcelBook& book, int sheet, const PrintRequest& request, std::string& why) {
    const SheetCells& cells = book.cells(sheet);
    // Nothing to print is success, and is settled before a printer is looked for.
    if (cells.empty() || request.copies < 1 || request.from > request.to) return true;
    QPrinter printer(QPrinter::HighResolution);
    if (!request.pdf.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(request.pdf));
    } else {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull()) {
            why = "принтер по умолчанию не найден";
            return false;
        }
        printer.setPrinterName(info.printerName());
    }
    printer.setDocName(QString::fromStdString(book.sheetName(sheet)));
    // Only the size of the printable area is used from here on, as the painter's origin already
    // lies at its corner.
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(10);
    const Layout layout = layOut(cells, font, &printer, QRectF(0, 0, page.width(), page.height()));
    const int last = std::min(request.to, layout.pages);
    if (request.from > last) return true;
    QPainter painter;
    if (!painter.begin(&printer)) {
        why = request.pdf.empty() ? "принтер не принял задание" : "файл " + request.pdf + " не записан";
        return false;
    }
    painter.setFont(font);
    bool first = true;
    for (int copy = 0; copy < request.copies; ++copy)
        for (int p = request.from; p <= last; ++p) {
            // The painter starts on a page of its own, so a new one is asked for only between
            // pages, also from one copy to the next.
            if (!first) printer.newPage();
            first = false;
            drawPage(painter, cells, layout, QRectF(0, 0, page.width(), page.height()), p - 1);
        }
    // Output may still fail when it is finished, so drawing the last page is not yet success.
    if (!painter.end()) {
        why = request.pdf.empty() ? "печать не завершена" : "файл " + request.pdf + " не записан";
        return false;
    }
    return true;
}

}  // namespace orv::office
