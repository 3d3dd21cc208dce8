#pragma once
// Sonex: the gramma control. Each line handed to it (one spectrum, say) goes
// on top of a ring of the last LineCount lines, which it shows as a
// colour-coded surface: X across (uniform from Xmin to Xmax over the point
// count, or at the X values given), the lines down from the newest at the
// top, each point coloured by where its value lies between the scale's
// minimum and maximum (grey levels in black-and-white mode). A 256 × 256
// matrix can take the whole surface at once. Beneath the surface a picture
// may show. The caption template carries three "%f" readouts (X, Y and the
// value at the pointer, or at the newest line's peak).
//
// Save (31) writes the ".gru" file: the header text put in property 30 (its
// "\n" are line ends), then one row per line, oldest first: the line's Y (its
// age in line intervals) and its values, tab-separated "%f". CopyPicture (50)
// puts the picture on the clipboard. A plot makes it in-process, as it does
// its line chart.

#include <QImage>

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "components/plots/common/charts/chartcontrol.h"

namespace orv::charts {

namespace sonex {
inline constexpr com::DispId Xmin = 1;           // R8
inline constexpr com::DispId Xmax = 2;           // R8
inline constexpr com::DispId BlackMode = 3;      // I4
inline constexpr com::DispId DeltaT = 6;         // R8, Y between lines
inline constexpr com::DispId Xstart = 9;         // R8
inline constexpr com::DispId Xlength = 10;       // R8
inline constexpr com::DispId Ystart = 11;        // R8
inline constexpr com::DispId Ylength = 12;       // R8
inline constexpr com::DispId PointCount = 13;    // I4
inline constexpr com::DispId AddLine = 14;       // method (PR4 values [, I4 count])
inline constexpr com::DispId Levels = 19;        // I4: colour levels of the scale (0: continuous)
inline constexpr com::DispId NonUniform = 24;    // I4: the points lie at the X values
inline constexpr com::DispId LineCount = 25;     // I4
inline constexpr com::DispId SetCaption = 26;    // method (BSTR template)
inline constexpr com::DispId Clear = 28;         // method
inline constexpr com::DispId Header = 30;        // BSTR
inline constexpr com::DispId Save = 31;          // method (BSTR path), 1 when written
inline constexpr com::DispId Apply = 33;         // method: takes the scale and repaints
inline constexpr com::DispId SetXValues = 39;    // method (PR4 values [, I4 count])
inline constexpr com::DispId ScaleMin = 40;      // R4
inline constexpr com::DispId ScaleMax = 41;      // R4
inline constexpr com::DispId SetMatrix = 46;     // method (PR4 values, I4 rows, I4 columns)
inline constexpr com::DispId ShowPicture = 47;   // I4
inline constexpr com::DispId PictureFile = 48;   // BSTR
inline constexpr com::DispId CopyPicture = 50;   // method
// For the plots' tests: the members called so far (read and cleared), and how many lines it holds.
inline constexpr com::DispId CallLog = kCallLog;
inline constexpr com::DispId HeldLines = 902;
}  // namespace sonex

// The header of a ".gru" file written at that local time.
std::string GruHeader(const std::tm& local);

// The colour of a value at a fraction (0 to 1) of the scale: blue through
// cyan, green and yellow to red, or black to white in black-and-white mode.
QColor ScaleColour(double fraction, bool blackAndWhite);

class Sonex : public ChartControl {
    ORV_DECLARE_DISPATCH_MAP()

public:
    Sonex();
    ~Sonex() override;

    // Where the surface is drawn inside a picture of that size.
    static QRect SurfaceArea(QSize size);
    bool WriteFile(const std::string& path) const;

private:
    bool testValue(com::DispId id, com::Variant& out) const override;
    // The members that are more than a value (see the dispatch table).
    com::Variant GetLineCount() const { return com::Variant(lineCount_); }
    com::HRESULT PutLineCount(const com::Variant& value);
    com::Variant GetHeader() const { return com::Variant(header_); }
    com::HRESULT PutHeader(const com::Variant& value);
    com::Variant GetPictureFile() const { return com::Variant(pictureFile_); }
    com::HRESULT PutPictureFile(const com::Variant& value);
    com::HRESULT AddLineValues(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT SetXValueList(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT SetMatrixValues(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT SetCaptionText(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT ClearLines(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT ApplyScale(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT SaveFile(std::span<const com::Variant> args, com::Variant* result);
    void paint(QImage& image) const override;
    std::string captionText() const;

    double xMin_ = 0, xMax_ = 1, xStart_ = 0, xLength_ = 1, yStart_ = 0, yLength_ = 10, deltaT_ = 1;
    std::int32_t blackMode_ = 0, pointCount_ = 0, levels_ = 0, nonUniform_ = 0, lineCount_ = 10, showPicture_ = 0;
    float scaleMin_ = 0, scaleMax_ = 100;
    std::vector<float> xValues_;
    std::deque<std::vector<float>> lines_;  // newest first
    std::string caption_, header_, pictureFile_;
    QImage background_;
};

}  // namespace orv::charts
