#pragma once
// CGlRenderer: draws the design page of one design view with OpenGL and
// answers which object lies under a window point. The scene is built as a
// draw list (host/design/scene.h); an OpenGL widget laid over the view's
// canvas draws it with a compatibility context (GLU disks for the pin
// markers, an FTGL texture font for the text). Where the platform has no
// OpenGL (or makes no context) a plain widget draws the same list with
// QPainter, and the log says so once.

#include <QImage>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>

#include "host/design/fontmetrics.h"
#include "host/design/scene.h"
#include "host/design/schematicwidget.h"

class QWidget;

namespace orv::design {

class SchematicWidget;
class SchematicInput;

// The log line of a program that draws its design pages without OpenGL.
inline constexpr const char* kNoOpenGLText =
    "OpenGL недоступен: страницы проекта рисуются без аппаратного ускорения";
inline constexpr std::uint32_t kNoOpenGLEventId = 0xC002000C;

class CGlRenderer {
public:
    explicit CGlRenderer(CCommon& model);
    ~CGlRenderer();
    CGlRenderer(const CGlRenderer&) = delete;
    CGlRenderer& operator=(const CGlRenderer&) = delete;

    // Whether this process's platform can draw with OpenGL: a context can be made.
    static bool PlatformHasOpenGL();
    // Starts loading the display's OpenGL driver on a thread of its own, so
    // that the first probe (before the main window shows) finds it loaded
    // instead of loading it on the user-interface thread. Only on an X display
    // reached through GLX; nothing when started already.
    static void LoadDriverAhead();
    // Waits for that thread and lets its connection go (the probe does this
    // itself; the program calls it at its end in case no probe ran).
    static void DriverLoadedAhead();
    // Readies a top-level window, before it is first shown, for the OpenGL
    // pages it will hold: without this, the first page would make the window
    // system recreate the shown window (it flickers and may move).
    static void PrepareWindow(QWidget* topLevel);

    // Draws the records of view into a surface made over host: an OpenGL
    // widget, or the QPainter one where the platform has no OpenGL; client
    // is the viewport. -1 without a host.
    int Initialise(const PageView* view, QWidget* host, int width, int height);
    // Where the surface's mouse, wheel and key input goes.
    void SetInput(SchematicInput* input);
    void SetViewport(int width, int height);
    // With present, shows the scene: the widget builds it when it paints (so
    // every paint shows the model as it is); without OpenGL it is built at once.
    void Render(bool present);
    // Builds the presented scene into frame().
    void BuildFrame();
    // The pick code under window point (x, y) with a box x box pixel box; -1 for nothing.
    int Pick(int x, int y, int box);
    // Ends the OpenGL drawing: the widget, its context and the font go.
    void Release();

    // ---- what the view sets --------------------------------------------------------------
    void SetScale(float zoom) { camera_.zoom = zoom; }
    void SetPan(float x, float y) { camera_.panX = x, camera_.panY = y; }
    void SetMouse(int x, int y) { mouse_ = {float(x), float(y)}; }
    // The rubber band in world units; kNoBand hides it.
    void SetBand(float x1, float y1, float x2, float y2);

    // ---- what it shows --------------------------------------------------------------------
    const Camera& camera() const { return camera_; }
    // The picture of the last presented pass.
    const DrawList& frame() const { return frame_; }
    const SceneCounters& counters() const { return counters_; }
    const TextMetrics& metrics() const { return *metrics_; }
    // The surface the page is drawn on (null before Initialise).
    QWidget* widget() const { return surface_.data(); }
    // Whether an OpenGL context draws the scene.
    bool drawing() const;
    // Whether QPainter draws it (the platform has no OpenGL).
    bool painting() const;
    // The surface's picture as now drawn (empty without a surface).
    QImage Grab();
    // Called once the widget's context is made (true) or failed (false).
    std::function<void(bool)> onContext;

private:
    CCommon& model_;
    const PageView* view_ = nullptr;
    Camera camera_;
    PointF mouse_{};
    RectF band_{kNoBand, kNoBand, kNoBand, kNoBand};
    std::unique_ptr<FontMetrics> metrics_;
    DrawList frame_, pickList_;
    SceneCounters counters_;
    QPointer<QWidget> surface_;
    SchematicInput* input_ = nullptr;

    SchematicWidget* gl() const;
};

}  // namespace orv::design
