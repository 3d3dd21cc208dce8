/*
 * Keeps a chart's picture as an image, painted again only when it is stale or its size changes,
 * and routes calls by id to the chart's members. changed() marks the image stale and asks for a
 * redraw; OnDraw and copyPicture both take it from Picture(), where the painting happens. invoke()
 * answers the log and the test values first, then tries the chart's own tables, and leaves the
 * rest to COleControl.
 */
#include "components/plots/common/charts/chartcontrol.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

namespace orv::charts {

using com::HRESULT;
using com::Variant;

void CopyText(const std::string& text) {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(QString::fromStdString(text));
}

// ---- the picture ---------------------------------------------------------------------------------------

const QImage& PictureControl::Picture(QSize size) {
    // An empty size means the window's, which is at least 1 × 1, so the image is never null.
    if (size.isEmpty()) size = windowSize();
    if (stale_ || picture_.size() != size) {
        // A new QImage has undefined pixels and a kept one the old picture, so paint() has to
        // cover the whole area.
        if (picture_.size() != size) picture_ = QImage(size, QImage::Format_RGB32);
        paint(picture_);
        stale_ = false;
    }
    return picture_;
}

void PictureControl::OnDraw(QPainter* painter, const orv::win::Rect& bounds, const orv::win::Rect&) {
    const QSize size(std::max(1, bounds.right - bounds.left), std::max(1, bounds.bottom - bounds.top));
    painter->drawImage(QPoint(bounds.left, bounds.top), Picture(size));
}

void PictureControl::changed() {
    // Nothing is painted here, so several changes before the next draw cost one painting.
    stale_ = true;
    InvalidateControl();
}

void PictureControl::copyPicture() {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setImage(Picture());
}

QSize PictureControl::windowSize() const {
    const auto r = rect();
    return {std::max(1, r.width()), std::max(1, r.height())};
}

// ---- members -------------------------------------------------------------------------------------------

HRESULT ChartControl::invoke(com::DispId id, std::uint16_t kind, std::span<const Variant> args, Variant* result,
                             unsigned* argError) {
    if (Variant out; id == kCallLog || testValue(id, out)) {
        // The log and the test values can only be read.
        if (!(kind & com::DISPATCH_PROPERTYGET)) return com::DISP_E_MEMBERNOTFOUND;
        if (id == kCallLog) {
            out = Variant(log_);
            // Reading empties the log, so the next read gives only what came after.
            log_.clear();
        }
        if (result) *result = std::move(out);
        return com::S_OK;
    }
    // Written before the member is looked up, so failed calls are logged too: a put to 5 adds
    // "p5;", a method call to 12 "c12;".
    if (log_.size() < 65536 && (kind & (com::DISPATCH_PROPERTYPUT | com::DISPATCH_METHOD)))
        log_ += ((kind & com::DISPATCH_PROPERTYPUT) ? "p" : "c") + std::to_string(id) + ";";
    const com::DispatchEntry* row = OwnRow(id);
    if (row && row->kind == com::MemberKind::Method) {
        if (kind & com::DISPATCH_METHOD) return row->call(this, args, result, argError);
    } else if (kind & com::DISPATCH_PROPERTYPUT) {
        if (args.size() != 1) return com::DISP_E_BADPARAMCOUNT;
        if (row && row->put) return row->put(this, args, result, argError);
    } else if (kind & com::DISPATCH_PROPERTYGET) {
        if (row && row->call) {
            Variant out;
            const HRESULT h = row->call(this, args, &out, argError);
            if (result) *result = std::move(out);
            return h;
        }
    }
    return COleControl::invoke(id, kind, args, result, argError);
}

const com::DispatchEntry* ChartControl::OwnRow(com::DispId id) const {
    // Goes from the most derived table to its bases, so a derived row wins over a base row with
    // the same id. It stops at COleControl's table, whose members invoke() leaves to the base
    // class.
    for (const com::DispatchTable* t = dispatchTable(); t && t != &COleControl::staticDispatchMap(); t = t->base())
        for (const com::DispatchEntry& e : t->ownEntries())
            if (e.id == id && e.name) return &e;
    return nullptr;
}

}  // namespace orv::charts
