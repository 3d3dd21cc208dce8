/*
 * Draws stored lines of values as a surface of coloured bands, the newest at the top, and writes
 * them to a text file. AddLine and SetMatrix fill lines_, where index 0 is the newest, and
 * LineCount both caps it and sets the height of a band. paint() finds the point under each pixel
 * column, from the X limits or from the list of X values, and turns its value into a colour
 * between ScaleMin and ScaleMax. ScaleColour() also colours the scale bar, so the two match.
 */
#include "components/plots/common/charts/sonex.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "components/plots/common/charts/puts.h"
#include "platform/dtu/dtu.h"
#include "platform/fileio/readfile.h"

namespace orv::charts {

using namespace sonex;
using com::HRESULT;
using com::Variant;

namespace {
constexpr int kCaptionHeight = 14;
constexpr std::size_t kMaxLines = 4096;
constexpr std::size_t kMaxPoints = 500000;
constexpr std::uint64_t kMaxPictureBytes = 128u << 20;

// The background picture, read through the bounded reader (never a FIFO or a
// device, never a huge file); what does not read as a picture is none.
QImage PictureOf(const std::string& path) {
    std::string bytes;
    QImage picture;
    if (!path.empty() && fileio::ReadWholeFile(path, kMaxPictureBytes, bytes) == fileio::ReadStatus::Ok)
        picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), qsizetype(bytes.size()));
    return picture;
}

// Values by reference (with an optional count) or as an array of floats.
// The count given stands in for the point count, up to kMaxPoints.
bool FloatsOf(std::span<const Variant> args, std::int64_t count, std::vector<float>& out) {
    // Any failure comes back as plain false, which the callers report as a type mismatch, a call
    // without arguments included.
    if (args.empty()) return false;
    if (args.size() >= 2) {
        const auto given = args[1].to<std::int32_t>();
        if (!given) return false;
        count = *given;
    }
    // Only the first argument goes on, because TakeFloats would take the smaller of the two
    // counts. Here the given one replaces the point count: with PointCount 100 and a count of 300,
    // 300 floats are read, and a caller passing a pointer must have that many behind it. A
    // negative count gives an empty list.
    return TakeFloats(args.first(1), std::clamp<std::int64_t>(count, 0, kMaxPoints), out) == com::S_OK;
}
}  // namespace

// tm counts months from 0 and years from 1900, so tm_mon 2 and tm_year 124 print as 03.2024. The
// text has no line end of its own at the close.
std::string GruHeader(const std::tm& local) {
    char when[64];
    std::snprintf(when, sizeof when, "%.2d.%.2d.%.2d - %.2d:%.2d:%.2d", local.tm_mday, local.tm_mon + 1,
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return std::string("Файл записан из программы Corvane\nДата и время создания:\t") + when;
}

// A value that is not finite, plus infinity included, takes the colour of 0.
QColor ScaleColour(double f, bool blackAndWhite) {
    f = std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 0.0;
    if (blackAndWhite) return QColor::fromRgbF(float(f), float(f), float(f));
    // Blue, cyan, green, yellow, red at 0, ¼, ½, ¾ and 1.
    static const QColor stops[] = {QColor(0, 0, 255), QColor(0, 255, 255), QColor(0, 255, 0), QColor(255, 255, 0),
                                   QColor(255, 0, 0)};
    const double at = f * 4;
    // The cap at 3 is for f = 1, where at is 4 and stops[i + 1] would lie past the array; it gives
    // i = 3 and t = 1, plain red. For f = 0.6, at is 2.4, so the colour lies 0.4 of the way from
    // green to yellow.
    const int i = std::min(3, int(at));
    const double t = at - i;
    return Blend(stops[i], stops[i + 1], t);
}

Sonex::Sonex() = default;

Sonex::~Sonex() {
    if (handle() && win::isUiThread()) destroy();
}

bool Sonex::testValue(com::DispId id, Variant& out) const {
    if (id != HeldLines) return false;
    out = Variant(std::int32_t(lines_.size()));
    return true;
}

ORV_BEGIN_DISPATCH_MAP(Sonex, ChartControl)
ORV_CHART_VALUE(Xmin, "Xmin", xMin_)
ORV_CHART_VALUE(Xmax, "Xmax", xMax_)
ORV_CHART_VALUE(BlackMode, "BlackMode", blackMode_)
ORV_CHART_VALUE(DeltaT, "DeltaT", deltaT_)
ORV_CHART_VALUE(Xstart, "Xstart", xStart_)
ORV_CHART_VALUE(Xlength, "Xlength", xLength_)
ORV_CHART_VALUE(Ystart, "Ystart", yStart_)
ORV_CHART_VALUE(Ylength, "Ylength", yLength_)
ORV_CHART_COUNT(PointCount, "PointCount", pointCount_, 0, std::int32_t(kMaxPoints))
ORV_CHART_METHOD(AddLine, "AddLine", AddLineValues)
ORV_CHART_VALUE(Levels, "Levels", levels_)
ORV_CHART_VALUE(NonUniform, "NonUniform", nonUniform_)
ORV_CHART_MEMBER(LineCount, "LineCount", GetLineCount, PutLineCount)
ORV_CHART_METHOD(SetCaption, "SetCaption", SetCaptionText)
ORV_CHART_METHOD(Clear, "Clear", ClearLines)
ORV_CHART_MEMBER(Header, "Header", GetHeader, PutHeader)
ORV_CHART_METHOD(sonex::Save, "Save", SaveFile)
ORV_CHART_METHOD(Apply, "Apply", ApplyScale)
ORV_CHART_METHOD(SetXValues, "SetXValues", SetXValueList)
ORV_CHART_VALUE(ScaleMin, "ScaleMin", scaleMin_)
ORV_CHART_VALUE(ScaleMax, "ScaleMax", scaleMax_)
ORV_CHART_METHOD(SetMatrix, "SetMatrix", SetMatrixValues)
ORV_CHART_VALUE(ShowPicture, "ShowPicture", showPicture_)
ORV_CHART_MEMBER(PictureFile, "PictureFile", GetPictureFile, PutPictureFile)
ORV_CHART_METHOD(CopyPicture, "CopyPicture", CopyPictureOut)
ORV_END_DISPATCH_MAP()

HRESULT Sonex::PutLineCount(const Variant& value) {
    std::int32_t n = 0;
    const HRESULT h = PutValue(value, n);
    if (h != com::S_OK) return h;
    // At least one line, so that a line just added can be held. When the count shrinks, the resize
    // cuts the back of lines_, the oldest: of 5 lines a count of 3 keeps indices 0 to 2. When it
    // grows, the held lines stay and their bands get thinner.
    lineCount_ = std::clamp<std::int32_t>(n, 1, std::int32_t(kMaxLines));
    if (lines_.size() > std::size_t(lineCount_)) lines_.resize(std::size_t(lineCount_));
    changed();
    return h;
}

// The results file's header: nothing is drawn anew.
HRESULT Sonex::PutHeader(const Variant& value) {
    const auto text = value.to<std::string>();
    if (!text) return com::DISP_E_TYPEMISMATCH;
    header_ = *text;
    return com::S_OK;
}

HRESULT Sonex::PutPictureFile(const Variant& value) {
    const auto text = value.to<std::string>();
    if (!text) return com::DISP_E_TYPEMISMATCH;
    pictureFile_ = *text;
    // The file is read once, here; a later change to it shows only after another put. An empty or
    // unreadable path gives a null image, which paint() skips, so putting an empty path takes the
    // picture away.
    background_ = PictureOf(pictureFile_);
    changed();
    return com::S_OK;
}

HRESULT Sonex::AddLineValues(std::span<const Variant> args, Variant*) {
    std::vector<float> line;
    // Read into a local first, so a bad call leaves the held lines alone. An empty line is
    // accepted and takes a band, in which nothing is drawn.
    if (!FloatsOf(args, pointCount_, line)) return com::DISP_E_TYPEMISMATCH;
    lines_.push_front(std::move(line));
    // One pop is enough, since PutLineCount() and SetMatrixValues() keep lines_ within lineCount_.
    if (lines_.size() > std::size_t(lineCount_)) lines_.pop_back();
    changed();
    return com::S_OK;
}

HRESULT Sonex::SetXValueList(std::span<const Variant> args, Variant*) {
    // paint() searches this list by halving, so the values must ascend. A failed call leaves the
    // old list in place.
    if (!FloatsOf(args, pointCount_, xValues_)) return com::DISP_E_TYPEMISMATCH;
    changed();
    return com::S_OK;
}

HRESULT Sonex::SetMatrixValues(std::span<const Variant> args, Variant*) {
    // Rows × columns values, row by row: the whole surface, the last row on top.
    if (args.size() != 3) return com::DISP_E_BADPARAMCOUNT;
    const auto rows = args[1].to<std::int32_t>(), columns = args[2].to<std::int32_t>();
    // The product is taken in 64 bits, as two large counts would overflow 32. Once it has passed,
    // the 32-bit product below fits.
    if (!rows || !columns || *rows <= 0 || *columns <= 0 || std::int64_t(*rows) * *columns > std::int64_t(kMaxPoints) * 2)
        return com::DISP_E_TYPEMISMATCH;
    std::vector<float> all;
    const Variant values[] = {args[0], Variant(std::int32_t(*rows * *columns))};
    // The count in values replaces the 0 passed here. Nothing is cleared until all the checks are
    // done, so a refused matrix leaves the surface as it was.
    if (!FloatsOf(values, 0, all) || all.size() < std::size_t(*rows) * std::size_t(*columns))
        return com::DISP_E_TYPEMISMATCH;
    // Each row goes in at the front, so of 3 rows the third ends at index 0, as if they had come
    // one by one through AddLine. Rows past kMaxLines are not taken.
    lines_.clear();
    for (std::int32_t r = 0; r < *rows && r < std::int32_t(kMaxLines); ++r)
        lines_.emplace_front(all.begin() + std::ptrdiff_t(r) * *columns, all.begin() + std::ptrdiff_t(r + 1) * *columns);
    // The count is raised so that each held row gets a band, but never lowered: a matrix with
    // fewer rows than LineCount fills just the upper part.
    lineCount_ = std::max(lineCount_, std::int32_t(lines_.size()));
    changed();
    return com::S_OK;
}

HRESULT Sonex::SetCaptionText(std::span<const Variant> args, Variant*) {
    std::string text;
    if (const HRESULT h = TextArgument(args, text); h != com::S_OK) return h;
    caption_ = text;
    changed();
    return com::S_OK;
}

HRESULT Sonex::ClearLines(std::span<const Variant>, Variant*) {
    lines_.clear();
    changed();
    return com::S_OK;
}

// paint() reads the scale members anew each time, so there is nothing to carry over.
HRESULT Sonex::ApplyScale(std::span<const Variant>, Variant*) {
    changed();
    return com::S_OK;
}

HRESULT Sonex::SaveFile(std::span<const Variant> args, Variant* result) {
    std::string path;
    if (const HRESULT h = TextArgument(args, path); h != com::S_OK) return h;
    // A failed write is no error of the call: it returns S_OK with 0 in the result. Only a bad
    // argument gives an error code.
    const bool written = WriteFile(path);
    if (result) *result = Variant(std::int32_t(written ? 1 : 0));
    return com::S_OK;
}

bool Sonex::WriteFile(const std::string& path) const {
    dtu::Writer file;
    if (!file.open(path)) return false;
    // The test allows at to equal the size, so a header that ends in a line end writes an empty
    // line after it, and an empty header writes one empty line.
    for (std::size_t at = 0; at <= header_.size();) {
        const std::size_t end = header_.find('\n', at);
        file.line(std::string_view(header_).substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    std::string row;
    // Oldest first, with the time counted back from the newest line: three lines with DeltaT 0.5
    // are written with 1, 0.5 and 0.
    for (std::size_t k = lines_.size(); k-- > 0;) {
        row = dtu::FormatNumber(double(k) * deltaT_);
        for (float v : lines_[k]) row += "\t" + dtu::FormatNumber(v);
        file.line(row);
    }
    return file.close();
}

// ---- drawing ---------------------------------------------------------------------------------------

QRect Sonex::SurfaceArea(QSize size) {
    // At least one pixel each way, because paint() divides by the width.
    return QRect(0, kCaptionHeight, std::max(1, size.width()), std::max(1, size.height() - kCaptionHeight));
}

std::string Sonex::captionText() const {
    // X, Y and the value of the newest line's peak, each "%f" in turn.
    double x = 0, z = 0;
    if (!lines_.empty() && !lines_.front().empty()) {
        const auto& line = lines_.front();
        const auto peak = std::size_t(std::max_element(line.begin(), line.end()) - line.begin());
        z = line[peak];
        // The range is split into as many steps as there are points, as in paint(), so x is where
        // the peak's cell begins: 5 points over 0 to 10 with the peak at index 2 give 4.
        const double step = line.size() ? (xMax_ - xMin_) / double(line.size()) : 0;
        x = nonUniform_ && peak < xValues_.size() ? double(xValues_[peak]) : xMin_ + step * double(peak);
    }
    // Y is 0 because the newest line is the one that WriteFile() puts at time 0.
    const double values[] = {x, 0.0, z};
    std::string out;
    int used = 0;
    for (std::size_t i = 0; i < caption_.size(); ++i) {
        // Takes X, Y and the value in that order; a fourth "%f" and other format marks are copied
        // as they stand.
        if (caption_.compare(i, 2, "%f") == 0 && used < 3) {
            out += dtu::FormatNumber(values[used++]);
            ++i;
        } else {
            out += caption_[i];
        }
    }
    return out;
}

void Sonex::paint(QImage& image) const {
    image.fill(Qt::white);
    const QRect area = SurfaceArea(image.size());
    // The temporary painter ends with this statement, before setPixel writes to the same image.
    if (showPicture_ && !background_.isNull()) QPainter(&image).drawImage(area, background_);
    // Bands come from the line count and not from the lines held, so their height stays put while
    // the surface fills.
    const std::size_t rows = std::size_t(std::max(1, lineCount_));
    const double rowHeight = double(area.height()) / double(rows);
    // May be negative, which turns the colours round; at zero each value takes the lowest colour.
    const double span = scaleMax_ - scaleMin_;
    const bool grey = blackMode_ != 0;
    const int columns = area.width();
    // -1 marks a column with no point, which keeps the background. The indices are worked out
    // again for each line, as lines can differ in length.
    std::vector<std::int64_t> indexOfColumn(std::size_t(columns), -1);
    for (std::size_t k = 0; k < lines_.size() && k < rows; ++k) {
        const auto& line = lines_[k];
        if (line.empty()) continue;
        const std::size_t n = line.size();
        // The point under each column of the visible X range.
        for (int c = 0; c < columns; ++c) {
            const double x = xStart_ + (c + 0.5) / columns * xLength_;
            std::int64_t i = -1;
            if (nonUniform_ && !xValues_.empty()) {
                // The shorter of the two lists, so that the index found is valid in both.
                const std::size_t m = std::min(n, xValues_.size());
                const auto at = std::upper_bound(xValues_.begin(), xValues_.begin() + std::ptrdiff_t(m), float(x));
                // The last position not above x: with positions 1, 2 and 5, x = 3 gives index 1.
                // The last point reaches on by the gap before it, here to 5 + 3 = 8; beyond that,
                // or left of 1, there is none.
                i = std::int64_t(at - xValues_.begin()) - 1;
                if (i < 0 || x > xValues_[m - 1] + (m > 1 ? xValues_[m - 1] - xValues_[m - 2] : 0)) i = -1;
            } else if (xMax_ > xMin_) {
                const double step = (xMax_ - xMin_) / double(n);
                // Floor and not a cast, which would turn -0.4 into point 0. An x left of xMin_
                // gives a negative index, skipped below like -1.
                i = std::int64_t(std::floor((x - xMin_) / step));
                if (i >= std::int64_t(n)) i = -1;
            }
            indexOfColumn[std::size_t(c)] = i;
        }
        // Both edges are rounded from the same formula, so neighbouring bands meet without a gap
        // or an overlap: a height of 2.5 gives rows 0 to 2, 3 to 4 and 5 to 7. With more bands
        // than pixel rows, some come out empty and their lines are not seen.
        const int top = area.top() + int(std::lround(k * rowHeight));
        const int bottom = area.top() + int(std::lround((k + 1) * rowHeight));
        for (int c = 0; c < columns; ++c) {
            const std::int64_t i = indexOfColumn[std::size_t(c)];
            if (i < 0) continue;
            double f = span != 0 ? (line[std::size_t(i)] - scaleMin_) / span : 0.0;
            // Rounds to the nearest of levels_ evenly spaced colours, both ends included: with 5
            // levels 0.6 becomes 2 / 4 = 0.5. At 1 or less the colours run smoothly.
            if (levels_ > 1) f = std::floor(std::clamp(f, 0.0, 1.0) * (levels_ - 1) + 0.5) / (levels_ - 1);
            const QRgb colour = ScaleColour(f, grey).rgb();
            for (int y = std::max(top, area.top()); y < bottom && y <= area.bottom(); ++y)
                image.setPixel(area.left() + c, y, colour);
        }
    }
    QPainter painter(&image);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(2, 0, image.width() - 4, kCaptionHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(captionText()));
}

}  // namespace orv::charts
