#pragma once
// Printing the page the user works on: print (57607, Ctrl+P) through the
// print dialog, quick print (57608) on the default printer without it, and
// print preview (57609). A page prints the interface it shows: its design
// page as the schematic at full detail (components with their captions and
// pins, group boxes, links, without the sheet's grid or the selection), its
// operator page as its controls are drawn; either is scaled to fit the
// printable area of one sheet and centred on it.

#include <QRectF>

#include <functional>
#include <string>

class CCommon;
class QPainter;
class QPrinter;
class QWidget;

namespace orv::pages {
class CChildFrame;
}

namespace orv::print {

// The text of the box when quick print finds no printer.
inline constexpr const char* kNoPrinterText =
    "Принтер по умолчанию не найден. Выберите принтер или файл PDF командой «Печать» (Ctrl+P).";
inline constexpr const char* kNothingToPrintText = "Нет открытой страницы для печати.";

// Draws the page of frame as it is printed into target; false when the page shows nothing to print.
bool PaintPage(QPainter& painter, const QRectF& target, orv::pages::CChildFrame& frame, CCommon& model);
// Prints the page of frame on one sheet of printer; false when nothing was printed.
bool PrintPage(QPrinter& printer, orv::pages::CChildFrame& frame, CCommon& model);

class PagePrinter {
public:
    // The page frame the commands print (the current page); null when there is none.
    using CurrentPage = std::function<orv::pages::CChildFrame*()>;
    // A message to the user (the frame's box).
    using Tell = std::function<void(const std::string&)>;

    PagePrinter(CCommon& model, QWidget* parent, CurrentPage current, Tell tell);

    bool HasPage() const { return current_ && current_(); }
    bool previewShown() const { return previewShown_; }

    // 57607: the print dialog, then the page on the printer chosen.
    void OnPrint();
    // 57608: the page on the default printer, without a dialog.
    void OnQuickPrint();
    // 57609: the print preview of the page; it can print from there.
    void OnPrintPreview();

    // What the dialogs are (tests answer them): the print dialog's OK, the preview's close.
    std::function<bool(QPrinter&)> askPrinter;
    std::function<void(QWidget& preview)> previewShownHook;

private:
    // The current page; without one the user is told and null comes back.
    orv::pages::CChildFrame* pageOrTell() const;

    CCommon& model_;
    QWidget* parent_;
    CurrentPage current_;
    Tell tell_;
    bool previewShown_ = false;
};

}  // namespace orv::print
