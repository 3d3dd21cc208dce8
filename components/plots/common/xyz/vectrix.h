#pragma once
// Vectrix: the XYZ plot control the XYZ oscilloscope and the XYZ plotter draw
// on. A plot hosts it as its child control (id 1001), made in-process, and
// talks to it by dispatch id through CVectrixctrl1 (vectrixctrl.h).
//
// It holds up to PointCount points, each with an X, a Y and a Z value (an axis
// may be missing) and a time: point i of n lies at Tmax − (n − 1 − i) × Tstep,
// so the newest point sits at the end of the time range. The coordinate
// system chooses what is drawn:
//   1 XT, 2 YT, 3 ZT        one axis (upwards) against time
//   4 XY, 5 XZ, 6 YZ        one axis against another
//   8 XYT, 9 XZT, 10 YZT    two axes and time, in a turned box
//   16 XYZ (and any other)  the three axes, in a turned box
// The trace goes from the start colour at the oldest point to the end colour
// at the newest. Grids: 2 none, 4 lines across X (the horizontal axis), 1
// lines across Y (the vertical axis), 5 both.
//
// Each axis shows its visible range start … start + interval, kept within its
// bounds (min … max). The operator pans a flat view with a left drag and zooms
// it with the wheel (the vertical axis with Ctrl or Shift held); in a box the
// drag turns the box and the wheel zooms all its axes. What he leaves is what
// the starts and intervals read back. A right click opens the menu: copy
// picture, copy data. The readouts (SetXFormat …, one "%f" each) show the
// newest point's values in the legend colour on top.

#include <QImage>
#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

#include "components/plots/common/charts/chartcontrol.h"

namespace orv::charts {

namespace vectrix {
inline constexpr com::DispId SetXFormat = 1;  // method (BSTR)
inline constexpr com::DispId SetYFormat = 2;
inline constexpr com::DispId SetTFormat = 3;
inline constexpr com::DispId SetXData = 5;  // method I4(PR4)
inline constexpr com::DispId SetYData = 6;
inline constexpr com::DispId BackColor = 7;
inline constexpr com::DispId StartGraphColor = 8;
inline constexpr com::DispId EndGraphColor = 9;
inline constexpr com::DispId GridColor = 10;
inline constexpr com::DispId LegendColor = 11;
inline constexpr com::DispId DigitsColor = 12;
inline constexpr com::DispId Xinterval = 13;
inline constexpr com::DispId Xstart = 14;
inline constexpr com::DispId Yinterval = 15;
inline constexpr com::DispId Ystart = 16;
inline constexpr com::DispId Tinterval = 17;
inline constexpr com::DispId Tstart = 18;
inline constexpr com::DispId PointCount = 19;
inline constexpr com::DispId CoordinateSystem = 20;
inline constexpr com::DispId CoordinateGrid = 21;
inline constexpr com::DispId ClearData = 24;  // method I4()
inline constexpr com::DispId Xmin = 25;
inline constexpr com::DispId Xmax = 26;
inline constexpr com::DispId Ymin = 27;
inline constexpr com::DispId Ymax = 28;
inline constexpr com::DispId Tmin = 29;
inline constexpr com::DispId Tmax = 30;
inline constexpr com::DispId CursorColor = 31;
inline constexpr com::DispId Switch32 = 32;
inline constexpr com::DispId Switch33 = 33;
inline constexpr com::DispId Switch34 = 34;
inline constexpr com::DispId Tstep = 36;
inline constexpr com::DispId Setting42 = 42;
inline constexpr com::DispId SetZData = 45;    // method I4(PR4)
inline constexpr com::DispId SetXYZData = 46;  // method I4(PR4, PR4, PR4)
inline constexpr com::DispId SetZFormat = 49;  // method (BSTR)
inline constexpr com::DispId Zinterval = 50;
inline constexpr com::DispId Zstart = 51;
inline constexpr com::DispId Zmin = 52;
inline constexpr com::DispId Zmax = 53;
inline constexpr com::DispId CopyPicture = 54;  // method
inline constexpr com::DispId Autoscale = 55;    // method I4()
inline constexpr com::DispId CopyData = 63;     // method
// For the plots' tests: the number of points the picture draws (get), and
// the members called so far ("p20;c46;…": p a put, c a method), read and
// cleared (get).
inline constexpr com::DispId DrawnPoints = 900;
inline constexpr com::DispId CallLog = kCallLog;
}  // namespace vectrix

class Vectrix : public ChartControl {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    Vectrix();
    ~Vectrix() override;

    // Where the points are drawn inside a picture of that size.
    static QRect PlotArea(QSize size);
    // The points the current coordinate system draws: the point count, cut to
    // the values the axes it uses hold; 0 when one of them has none.
    std::size_t DrawnCount() const;
    // The rows CopyData puts on the clipboard: time, then each axis that has values.
    std::string DataText() const;
    // The box's turn, in degrees.
    double Azimuth() const { return azimuth_; }
    double Elevation() const { return elevation_; }

    // One axis: its visible range and its bounds.
    struct Axis {
        double start = 0, interval = 1, min = -1e6, max = 1e6;
    };
    enum AxisIndex { kX = 0, kY = 1, kZ = 2, kT = 3 };

private:
    win::LRESULT OnLButtonDown(win::WPARAM, win::LPARAM);
    win::LRESULT OnLButtonUp(win::WPARAM, win::LPARAM);
    win::LRESULT OnMouseMove(win::WPARAM, win::LPARAM);
    win::LRESULT OnMouseWheel(win::WPARAM, win::LPARAM);
    win::LRESULT OnRButtonUp(win::WPARAM, win::LPARAM);

    bool testValue(com::DispId id, com::Variant& out) const override;
    // A field of an axis as a member: put as a number, read back as a float.
    template <AxisIndex A, double Axis::*Field>
    static com::HRESULT GetAxis(com::Dispatch* self, std::span<const com::Variant>, com::Variant* r, unsigned*) {
        if (r) *r = com::Variant(float(static_cast<Vectrix*>(self)->axes_[A].*Field));
        return com::S_OK;
    }
    template <AxisIndex A, double Axis::*Field>
    static com::HRESULT PutAxis(com::Dispatch* self, std::span<const com::Variant> args, com::Variant*, unsigned*) {
        auto* v = static_cast<Vectrix*>(self);
        const com::HRESULT h = PutValue(args[0], v->axes_[A].*Field);
        if (h == com::S_OK) v->changed();
        return h;
    }
    // The methods (see the dispatch table).
    template <int Format>
    com::HRESULT SetFormat(std::span<const com::Variant> args, com::Variant* result);
    template <AxisIndex A>
    com::HRESULT SetData(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT SetAllData(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT ClearAllData(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT CopyDataOut(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT AutoscaleAxes(std::span<const com::Variant> args, com::Variant* result);
    com::HRESULT takeData(const com::Variant& arg, std::vector<float>& to) const;
    // The axes the coordinate system shows: two for a flat view (horizontal,
    // vertical), three for a box.
    std::vector<AxisIndex> usedAxes() const;
    bool flat() const;
    double timeOf(std::size_t i, std::size_t n) const;
    double valueOf(AxisIndex a, std::size_t i, std::size_t n) const;
    void keepWithinBounds(Axis& axis);
    void autoscale();
    void paint(QImage& image) const override;
    void paintFlat(QImage& image, QPainter& painter, const QRect& plot) const;
    void paintBox(QImage& image, QPainter& painter, const QRect& plot) const;
    void paintReadouts(QPainter& painter, const QRect& plot) const;

    std::uint32_t backColor_ = 0xFFFFFF, startColor_ = 0xF0F0F0, endColor_ = 0x101060, gridColor_ = 0xC0C0C0,
                  legendColor_ = 0x9400, digitsColor_ = 0x800000, cursorColor_ = 0x800000;
    Axis axes_[4] = {{-100, 200}, {-100, 200}, {-100, 200}, {0, 1, 0, 1}};
    std::int32_t pointCount_ = 0;
    std::int32_t system_ = 1, grid_ = 5;
    std::int32_t switch32_ = 0, switch33_ = 0, switch34_ = 0;
    double tStep_ = 1, setting42_ = 0;
    std::string formats_[4];  // X, Y, Z, T
    std::vector<float> values_[3];

    double azimuth_ = 35, elevation_ = 25;
    bool dragging_ = false;
    int dragX_ = 0, dragY_ = 0;
};

}  // namespace orv::charts
