// The picture: one of ten image files on the operator page, chosen by the
// number on its pin or by CurrentPicture. Pure white shows the page's colour.
// Each file is decoded once and read again only when its name or its time
// changes; the stretched picture is kept for the present size.

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

#include "components/controls/common/imagefile.h"
#include "framework/glue/module.h"
#include "framework/painting.h"
#include "framework/visual.h"

using namespace orv::proto;
using namespace orv::controls;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

namespace {

constexpr orv::kit::In<std::int32_t> kNumber{{.id = 1,
                                                .name = "Номер",
                                                .comment = "Порядковый номер отображаемой картинки",
                                                .type = IN_ALL,
                                                .value = VALUE_FLOAT,
                                                .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kNumber};
constexpr orv::kit::Shape kShape{.displayName = "Рисунок", .sides = {.left = true}, .width = 115, .height = 40,
                                 .version = 0x30001, .layout = kPins};
// Sizes the five arrays below and bounds every index into them. The member map lists its file
// properties by hand as slots 0 to 9, so a change here needs matching rows there.
constexpr int kSlots = 10;

// Pure white made transparent, so that the page's colour shows through it.
QImage keyed(const QImage& image) {
    // ARGB32 keeps a pixel in one 32-bit QRgb with its own alpha, which the cast and the
    // comparison below rely on. The conversion may share pixels with the argument; the non-const
    // scanLine detaches first, so the caller's image stays as it was.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // Both tests must hold: an opaque 0xFFFFFFFF becomes 0, fully transparent, while
        // 0xFFFEFEFE or a half-transparent white stays as it is.
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == 0xFFFFFF && qAlpha(line[x]) == 255) line[x] = 0;
    }
    return out;
}

}  // namespace

// Setters and the pin handler choose an index or a name and ask for a redraw; the file is loaded
// and stretched in OnDraw, for the current slot alone. The arrays run in parallel, one entry per
// slot, and current_ indexes them without a check, so whoever writes it has to leave it within 0
// to 9.
class COrvPictureCtrl : public COrvVisualOle {
    ORV_DECLARE_MEMBERS()
    ORV_DECLARE_MESSAGE_MAP()
public:
    COrvPictureCtrl() : COrvVisualOle(kShape) {}

    std::int32_t GetCurrentPicture() { return current_; }
    void SetCurrentPicture(std::int32_t v) {
        // Out-of-range numbers go to the nearest end: 12 selects slot 9 and -1 selects slot 0.
        current_ = std::clamp(v, 0, kSlots - 1);
        Redraw();
        SetModifiedFlag();
    }
    template <int Slot>
    std::string GetFile() {
        // Slot counts from 0 while the property names count from 1, so pic1_FileName is slot 0.
        return files_[Slot];
    }
    template <int Slot>
    void SetFile(const std::string& v) {
        files_[Slot] = v;
        // The selection stays the same; the call is made for its redraw and modified flag,
        // whichever slot got the new name.
        SetCurrentPicture(current_);
    }

    // A number chooses the picture (a float truncated); a text is no number here.
    void OnNumber(std::int32_t n, const orv::kit::Arrival& a) {
        if (a.valueType != VALUE_INT && a.valueType != VALUE_FLOAT) return;
        // The same clamp as in SetCurrentPicture, but without the modified flag: a number from the
        // pin changes what is shown, not what counts as an edit.
        current_ = std::clamp(n, 0, kSlots - 1);
        Redraw();
    }
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvVisualOle::OnRunModeChanged(wParam, lParam);
        if (m_viewMode == VIEW_OPERATOR) Redraw();
        return 0;
    }
    // How many times the files were read (the benchmark's check).
    int FileReads() const {
        int n = 0;
        for (const auto& f : images_) n += f.Reads();
        return n;
    }

protected:
    int OnCreateBlock() override {
        SetStandardSize(115, 40, 128, 128, true);
        // A new block starts with no names, and OnDraw paints nothing for an empty name.
        for (auto& f : files_) f.clear();
        return 0;
    }
    void OnDraw(QPainter& p) override {
        if (m_viewMode != VIEW_OPERATOR) return;
        const std::string& file = files_[std::size_t(current_)];
        if (file.empty()) return;
        auto& source = images_[std::size_t(current_)];
        // Must be taken before Get, which may read the file; a different count afterwards tells
        // that the stretched copy is out of date.
        const int readsBefore = source.Reads();
        const QImage& image = source.Get(file);
        if (image.isNull()) return;
        // Together with the offset of -1 at drawImage this runs one pixel past each edge: a
        // picture area of 128 by 128 gets a 130 by 130 image covering -1 to 128.
        const QSize size = PictureSize() + QSize(2, 2);
        auto& shown = shown_[std::size_t(current_)];
        // The stretched copy is rebuilt after a fresh read, after a change of size, or when the
        // slot has none yet; otherwise a repaint just draws it again.
        if (source.Reads() != readsBefore || shownSize_[std::size_t(current_)] != size || shown.isNull()) {
            // White is keyed after the scaling, so the test sees the final pixels. Smooth scaling
            // blends white with its neighbours at an edge, and those mixed pixels are no longer
            // pure white and stay visible.
            shown = keyed(image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            shownSize_[std::size_t(current_)] = size;
        }
        p.drawImage(-1, -1, shown);
    }

private:
    void ExchangeSlots(CPropExchange* px) {
        // Data below this version is left alone, so the members keep the values they have.
        if (px->GetVersion() < 0x10000) return;
        // The three names are the same for each slot, so the order of the calls is what tells the
        // slots apart. Keep the order: three rows per slot, slot 0 first, then the current
        // picture.
        for (auto& slot : slots_) {
            px->Exchange("Картинка", slot.picture);
            px->Exchange("Ширина картики", slot.width);
            px->Exchange("Высота картинки", slot.height);
        }
        px->Exchange("Текущая картинка", current_, std::int32_t(0));
        // The stored number may lie outside the slots, and OnDraw indexes with it directly.
        current_ = std::clamp(current_, 0, kSlots - 1);
    }
    LRESULT OnEditSettings(WPARAM, LPARAM) { return 1; }

    // What the project keeps of each slot beside its file (not drawn).
    struct Slot {
        std::string picture;
        std::int32_t width = 0, height = 0;
    };
    std::array<Slot, kSlots> slots_;
    std::array<std::string, kSlots> files_;
    std::int32_t current_ = 0;
    std::array<ImageFile, kSlots> images_;
    // One stretched copy per slot, with its size beside it, so going back to an earlier picture at
    // the same size needs no new scaling.
    std::array<QImage, kSlots> shown_;
    std::array<QSize, kSlots> shownSize_;
};

ORV_BEGIN_MESSAGE_MAP(COrvPictureCtrl, COrvVisualOle)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvPictureCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvPictureCtrl, COrvVisualOle)
ORV_ON(kNumber, OnNumber)
ORV_DISP_PROPERTY_EX(1, "CurrentPicture", GetCurrentPicture, SetCurrentPicture)
ORV_DISP_PROPERTY_EX(2, "pic1_FileName", GetFile<0>, SetFile<0>)
ORV_DISP_PROPERTY_EX(3, "pic2_FileName", GetFile<1>, SetFile<1>)
ORV_DISP_PROPERTY_EX(4, "pic3_FileName", GetFile<2>, SetFile<2>)
ORV_DISP_PROPERTY_EX(5, "pic4_FileName", GetFile<3>, SetFile<3>)
ORV_DISP_PROPERTY_EX(6, "pic5_FileName", GetFile<4>, SetFile<4>)
ORV_DISP_PROPERTY_EX(7, "pic6_FileName", GetFile<5>, SetFile<5>)
ORV_DISP_PROPERTY_EX(8, "pic7_FileName", GetFile<6>, SetFile<6>)
ORV_DISP_PROPERTY_EX(9, "pic8_FileName", GetFile<7>, SetFile<7>)
ORV_DISP_PROPERTY_EX(10, "pic9_FileName", GetFile<8>, SetFile<8>)
ORV_DISP_PROPERTY_EX(11, "pic10_FileName", GetFile<9>, SetFile<9>)
ORV_EXCHANGE(ExchangeSlots)
ORV_END_MEMBERS()

#ifndef ORV_PICTURE_IN_BENCH
ORV_COMPONENT_CLASS(COrvPictureCtrl)
#endif
