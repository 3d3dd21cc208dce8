/*
 * Turns the model's records into a draw list and shows it through one of two surfaces: an OpenGL
 * widget using fixed-function calls, or a plain widget that passes the list to QPainter. Both call
 * back into BuildFrame when they paint, so Render on a visible surface only schedules a repaint.
 * Pick runs the same scene builder into a separate list and tests the point there. Which surface
 * is made rests on a probe run once per process, which first collects what the driver-loading
 * thread found.
 */
#include "host/design/glrenderer.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>
#include <QSurfaceFormat>
#include <QWheelEvent>

#include <GL/gl.h>
#include <GL/glu.h>
#include <FTGL/ftgl.h>

#include <cmath>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>

#include "host/design/driverahead.h"
#include "host/design/scenepainter.h"
#include "host/design/schematicwidget.h"
#include "host/pages/basic.h"
#include "host/pages/pagewidgets.h"
#include "platform/log/log_model.h"

namespace orv::design {

namespace {
// The two ids must stay consecutive: releaseGl frees both with one glDeleteLists call for a range
// of two starting here.
constexpr GLuint kDiamondList = 1995;
constexpr GLuint kDiskList = 1996;

// The connection to the display through which a thread of its own loads the
// OpenGL driver ahead of the first probe. It stays open until the probe has
// loaded the driver for the program's own connection: closing it alone would
// unload the driver again.
struct DriverAhead {
    // Guards only the future as a handle; nobody waits for the thread while holding it.
    std::mutex mutex;
    std::future<DriverAheadResult> display;
};

// Looks for the names anywhere in the string, case-sensitively, because drivers add details around
// them, as in "llvmpipe (LLVM ...)". An empty string counts as hardware.
bool IsSoftwareRenderer(const std::string& renderer) {
    for (const char* software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (renderer.find(software) != std::string::npos) return true;
    return false;
}

DriverAhead& driverAhead() {
    static DriverAhead ahead;
    return ahead;
}

}  // namespace

// ---- keys --------------------------------------------------------------------------------------------

int DesignVirtualKey(int key, bool keypad) {
    if (key == Qt::Key_Escape) return VK_ESCAPE;
    // Only the keypad's plus and minus become VK_ADD and VK_SUBTRACT; the same characters typed on
    // the main keys go through the general mapping.
    if (keypad && key == Qt::Key_Plus) return VK_ADD;
    if (keypad && key == Qt::Key_Minus) return VK_SUBTRACT;
    return orv::pages::VirtualKeyOf(key);
}

int WheelKeyState(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons) {
    int k = 0;
    if (mods & Qt::ShiftModifier) k |= MK_SHIFT;
    if (mods & Qt::ControlModifier) k |= MK_CONTROL;
    if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
    if (buttons & Qt::RightButton) k |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) k |= MK_MBUTTON;
    if (buttons & Qt::BackButton) k |= MK_XBUTTON1;
    return k;
}

// ---- the widget ------------------------------------------------------------------------------------

SchematicWidget::SchematicWidget(CGlRenderer& renderer, QWidget* parent)
    : SchematicSurface<QOpenGLWidget>(parent), renderer_(renderer) {
    // The drawing relies on glBegin, display lists and the matrix stack, which a core profile
    // lacks. The format has to be set here, before the widget is first shown and makes its
    // context.
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setAlphaBufferSize(8);
    f.setDepthBufferSize(16);
    f.setStencilBufferSize(8);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    setFormat(f);
}

SchematicWidget::~SchematicWidget() { releaseGl(); }

// Lists, quadric and font textures belong to the context, so it is made current before they go.
// Clearing valid_ at the end makes a second call harmless, which happens when Release calls this
// and the destructor then calls it again.
void SchematicWidget::releaseGl() {
    if (!valid_ || !context()) {
        font_.reset();
        return;
    }
    makeCurrent();
    font_.reset();
    if (listsMade_) glDeleteLists(kDiamondList, 2);
    listsMade_ = false;
    if (quadric_) gluDeleteQuadric(static_cast<GLUquadric*>(quadric_));
    quadric_ = nullptr;
    doneCurrent();
    valid_ = false;
}

// Runs when Qt has made the context, not when the widget is constructed. Until then valid_ is
// false and nothing is painted; onContext reports the outcome either way.
void SchematicWidget::initializeGL() {
    valid_ = context() && context()->isValid();
    if (valid_) {
        glEnable(GL_POLYGON_SMOOTH);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glShadeModel(GL_FLAT);
        glEnable(GL_CULL_FACE);
        // Items of equal depth are drawn in their order (a pin's letter over its marker).
        glDepthFunc(GL_LEQUAL);
        glClearColor(1.0f, 0.984f, 0.941f, 1.0f);
        const std::string path = SchematicFontPath();
        if (!path.empty()) {
            auto font = std::make_unique<FTTextureFont>(path.c_str());
            // A font that fails to open or to take its size leaves font_ null; the page is then
            // drawn without text.
            if (!font->Error() && font->FaceSize(32, 72)) font_ = std::move(font);
        }
        auto* q = gluNewQuadric();
        quadric_ = q;
        glNewList(kDiamondList, GL_COMPILE);
        gluDisk(q, 0, 10, 4, 1);
        glEndList();
        glNewList(kDiskList, GL_COMPILE);
        gluDisk(q, 0, 10, 16, 1);
        glEndList();
        listsMade_ = true;
    }
    if (renderer_.onContext) renderer_.onContext(valid_);
}

void SchematicWidget::resizeGL(int, int) {}

void SchematicWidget::paintGL() {
    if (!valid_) return;
    const Camera& cam = renderer_.camera();
    const qreal dpr = devicePixelRatioF();
    glViewport(0, 0, GLsizei(width() * dpr), GLsizei(height() * dpr));
    // The mask set below survives from the previous paint. Without opening it again, the clear
    // could not write the alpha of 1 that keeps the picture opaque.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The picture stays opaque: blending changes the colours only.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double W = width(), H = height();
    // The projection maps one unit to one logical pixel with the origin in the middle; only the
    // viewport uses device pixels. With the eye at z 999, items with z from -1 to 1999 fall inside
    // the depth range.
    glOrtho(-W / 2, W / 2, -H / 2, H / 2, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0, 0, 999, 0, 0, 0, 0, 1, 0);
    // Vertices are scaled first and then shifted, so the pan is in pixels and not in world units.
    // With zoom 2 and panX 30, world x 40 lands at 2 * 40 - 30 = 50 pixels right of the centre.
    glTranslatef(-cam.panX, cam.panY, 0);
    glScalef(cam.zoom, cam.zoom, 1);
    renderer_.BuildFrame();
    // drawItem changes state only where an item differs from depthOn_, smoothOn_ and lineWidth_,
    // so the real GL state and these copies must start each frame equal.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(1);
    depthOn_ = smoothOn_ = false;
    lineWidth_ = 1;
    const DrawList& list = renderer_.frame();
    for (const DrawItem& item : list.items) drawItem(list, item);
    glFinish();
}

void SchematicWidget::drawItem(const DrawList& list, const DrawItem& i) {
    // State changes only where they change: each one costs the driver a validation.
    if (i.depthTest != depthOn_) {
        depthOn_ = i.depthTest;
        if (depthOn_) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
    }
    if (i.smooth != smoothOn_) {
        smoothOn_ = i.smooth;
        if (smoothOn_) glEnable(GL_LINE_SMOOTH);
        else glDisable(GL_LINE_SMOOTH);
    }
    auto lineWidth = [this](float w) {
        if (w != lineWidth_) glLineWidth(lineWidth_ = w);
    };
    glColor4f(i.color.r, i.color.g, i.color.b, i.color.a);
    auto pt = [&](std::uint32_t k) { return list.points[i.first + k]; };
    auto vertices = [&](GLenum mode) {
        glBegin(mode);
        for (std::uint32_t k = 0; k < i.count; ++k) glVertex3f(pt(k).x, pt(k).y, i.z);
        glEnd();
    };
    switch (i.shape) {
    case Shape::Quad: {
        // Back faces are culled, so the corners must run counterclockwise: (0,0) and (10,5) give a
        // visible quad, while (0,5) and (10,0) give one that is dropped.
        const PointF a = pt(0), b = pt(1);
        glBegin(GL_QUADS);
        glVertex3f(a.x, a.y, i.z);
        glVertex3f(b.x, a.y, i.z);
        glVertex3f(b.x, b.y, i.z);
        glVertex3f(a.x, b.y, i.z);
        glEnd();
        break;
    }
    case Shape::Polygon: vertices(GL_POLYGON); break;
    case Shape::LineLoop:
        lineWidth(i.lineWidth);
        vertices(GL_LINE_LOOP);
        break;
    case Shape::Lines:
        lineWidth(i.lineWidth);
        vertices(GL_LINES);
        break;
    case Shape::LineStrip:
        lineWidth(i.lineWidth);
        vertices(GL_LINE_STRIP);
        break;
    case Shape::Disk:
        glPushMatrix();
        glTranslatef(pt(0).x, pt(0).y, i.z);
        // The lists hold disks of radius 10, so a radius of 5 scales by 0.5. Four slices choose
        // the diamond; any other number gets the 16-sided disk.
        glScalef(i.radius / 10, i.radius / 10, 1);
        glCallList(i.slices == 4 ? kDiamondList : kDiskList);
        glPopMatrix();
        break;
    case Shape::Ring: {
        lineWidth(i.lineWidth);
        // A ring is drawn without the depth test whatever the item asks for. Recording that in
        // depthOn_ lets the next item that needs the test switch it on again.
        if (depthOn_) glDisable(GL_DEPTH_TEST);
        depthOn_ = false;
        glBegin(GL_LINE_LOOP);
        for (int k = 0; k < 16; ++k) {
            const double a = 2 * M_PI * k / 16;
            glVertex3f(pt(0).x + i.radius * float(std::cos(a)), pt(0).y + i.radius * float(std::sin(a)), i.z);
        }
        glEnd();
        break;
    }
    case Shape::Text: drawText(list, i); break;
    case Shape::Image:
        // glDrawPixels starts at the raster position and ignores the matrix scale, so the size
        // comes from glPixelZoom, in framebuffer pixels, hence the device pixel ratio. If the
        // position falls outside the view volume, the whole image is skipped.
        glRasterPos3f(pt(0).x, pt(0).y, i.z);
        glPixelZoom(i.scale * float(devicePixelRatioF()), i.scale * float(devicePixelRatioF()));
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The byte count must match exactly, since glDrawPixels would read past a shorter buffer:
        // a 16 x 16 icon needs 1024 bytes. A bad index, a null icon or a wrong size falls back to
        // the 32 x 32 default.
        if (const IconImage* icon = i.image < list.images.size() ? list.images[i.image].get() : nullptr;
            icon && icon->width > 0 && icon->rgba.size() == std::size_t(icon->width) * std::size_t(icon->height) * 4)
            glDrawPixels(icon->width, icon->height, GL_RGBA, GL_UNSIGNED_BYTE, icon->rgba.data());
        else
            glDrawPixels(32, 32, GL_RGBA, GL_UNSIGNED_BYTE, DefaultIconPixels().data());
        break;
    }
}

void SchematicWidget::drawText(const DrawList& list, const DrawItem& i) {
    if (!font_) return;
    const DrawText& t = list.texts[i.text];
    const PointF at = list.points[i.first];
    const float n = float(t.lines.size());
    const float lh = t.lineHeight * i.scale;
    for (std::size_t k = 0; k < t.lines.size(); ++k) {
        const TextLine& line = t.lines[k];
        const std::wstring w(line.text.begin(), line.text.end());
        glPushMatrix();
        const float x = i.centred ? at.x - line.width / 2 : at.x;
        // Centres the block of lines vertically on the point. With at.y 100 and a line height of
        // 20, one line has its baseline at 90, and two lines have theirs at 100 and 80.
        const float y = at.y - (float(k + 1) - n / 2) * lh;
        glTranslatef(x, y, i.z);
        glScalef(i.scale, i.scale, 1);
        font_->Render(w.c_str());
        glPopMatrix();
    }
}

// ---- the surface without OpenGL ------------------------------------------------------------------

SchematicPainterWidget::SchematicPainterWidget(CGlRenderer& renderer, QWidget* parent)
    : SchematicSurface<QWidget>(parent), renderer_(renderer) {
    // paintEvent fills the whole rectangle itself, so Qt need not erase the background first. Keep
    // that fill if the painting changes.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SchematicPainterWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgbF(1.0f, 0.984f, 0.941f));
    renderer_.BuildFrame();
    // Works on a copy with the widget's own size, because SetViewport keeps the surface at least 1
    // x 1 while the camera stores the size as given.
    Camera camera = renderer_.camera();
    camera.width = width();
    camera.height = height();
    PaintDrawList(p, renderer_.frame(), camera);
}

// ---- the renderer ----------------------------------------------------------------------------------

CGlRenderer::CGlRenderer(CCommon& model)
    : model_(model), metrics_(std::make_unique<FontMetrics>(SchematicFontPath())) {}

CGlRenderer::~CGlRenderer() { Release(); }

void CGlRenderer::LoadDriverAhead() {
    // Only a display whose OpenGL the program reaches through GLX.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    const QByteArray integration = qgetenv("QT_XCB_GL_INTEGRATION");
    if (!integration.isEmpty() && integration != "xcb_glx") return;
    DriverAhead& ahead = driverAhead();
    std::lock_guard lock(ahead.mutex);
    if (ahead.display.valid()) return;
    // launch::async forces a real thread; the default policy could defer the work to the thread
    // that later calls get().
    ahead.display = std::async(std::launch::async, OpenDisplayLoadingGlDriver);
}

namespace {
// What the thread found, once it is done; its connection stays open.
DriverAheadResult takeDriverAhead() {
    DriverAhead& ahead = driverAhead();
    std::future<DriverAheadResult> display;
    {
        std::lock_guard lock(ahead.mutex);
        // Moving the future out makes the first caller the sole owner of the connection. Later
        // callers get an empty result, whose null display CloseDisplay ignores, so nothing is
        // closed twice. The wait in get() happens after the lock is released.
        display = std::move(ahead.display);
    }
    return display.valid() ? display.get() : DriverAheadResult{};
}
}  // namespace

void CGlRenderer::DriverLoadedAhead() { CloseDisplay(takeDriverAhead().display); }

bool CGlRenderer::PlatformHasOpenGL() {
    const QString name = QGuiApplication::platformName();
    // These names return before the static below is touched, so a call made while the platform
    // name is still empty does not fix the answer for the rest of the process.
    if (name.isEmpty() || name == "offscreen" || name == "minimal" || name == "vnc") return false;
    // The platform's name is not enough: a display without a GL integration
    // (QT_XCB_GL_INTEGRATION=none, a server without GLX) makes no context.
    // Nor is a context: an OpenGL that rasterises on the processor (a display
    // without a graphics card) composes the whole window again for every
    // repaint of any control in it, tens of times the cost of drawing the
    // pages with QPainter. CORVANE_SOFTWARE_OPENGL=1 takes it all the same.
    static const bool usable = [] {
        // Whatever the probe finds, the driver the thread loaded ahead is now
        // loaded for the program's connection too (or not needed).
        const DriverAheadResult ahead = takeDriverAhead();
        // Closes the thread's connection on every return path. It is declared before the probe and
        // so destroyed after it, which keeps the driver loaded for as long as the probe lives.
        struct Done {
            ~Done() { CloseDisplay(display); }
            void* display;
        } done{ahead.display};
        const bool forced = qEnvironmentVariableIntValue("CORVANE_SOFTWARE_OPENGL") == 1;
        // That thread asked the driver which device draws: a processor's
        // rasteriser needs no probe on this thread.
        if (!forced && ahead.renderer && IsSoftwareRenderer(*ahead.renderer)) return false;
        QOpenGLContext probe;
        if (!probe.create()) return false;
        // Forcing skips both checks for a software renderer, but a context must still be
        // creatable.
        if (forced) return true;
        // glGetString answers only with a current context, and that needs a surface; an offscreen
        // one in the probe's format avoids showing a window.
        QOffscreenSurface surface;
        surface.setFormat(probe.format());
        surface.create();
        if (!probe.makeCurrent(&surface)) return false;
        const auto* text = reinterpret_cast<const char*>(probe.functions()->glGetString(GL_RENDERER));
        const std::string renderer = text ? text : "";
        probe.doneCurrent();
        return !IsSoftwareRenderer(renderer);
    }();
    return usable;
}

void CGlRenderer::PrepareWindow(QWidget* topLevel) {
    if (!topLevel || !PlatformHasOpenGL()) return;
    static const char* kKeeper = "openGLSurface";
    // The object name marks a window already prepared, so repeated calls add no second keeper.
    if (topLevel->findChild<QOpenGLWidget*>(kKeeper, Qt::FindDirectChildrenOnly)) return;
    // An OpenGL widget among its children, never shown, makes the window
    // composed through OpenGL from its first showing on.
    auto* keeper = new QOpenGLWidget(topLevel);
    keeper->setObjectName(kKeeper);
    keeper->setGeometry(0, 0, 0, 0);
    keeper->hide();
}

// Stores view without owning it, so it must outlive the drawing. View and viewport are kept even
// when a missing host makes this return -1.
int CGlRenderer::Initialise(const PageView* view, QWidget* host, int width, int height) {
    view_ = view;
    SetViewport(width, height);
    if (!host) return -1;
    if (!PlatformHasOpenGL()) {
        // Static, so the notice appears once per process and not once per page.
        static bool told = false;
        if (!told) {
            told = true;
            orv::log::hostLog().addMessage(orv::log::kWarning, kNoOpenGLEventId, kNoOpenGLText);
            std::fprintf(stderr, "Corvane: %s\n", kNoOpenGLText);
        }
        auto* painter = new SchematicPainterWidget(*this, host);
        painter->setInput(input_);
        surface_ = painter;
    } else {
        auto* gl = new SchematicWidget(*this, host);
        gl->setInput(input_);
        surface_ = gl;
    }
    surface_->setGeometry(0, 0, std::max(1, width), std::max(1, height));
    surface_->show();
    surface_->raise();
    return 0;
}

// May be called before or after Initialise: input_ is remembered for a surface made later and
// passed on at once to an existing one.
void CGlRenderer::SetInput(SchematicInput* input) {
    input_ = input;
    if (auto* w = gl()) w->setInput(input);
    else if (auto* p = dynamic_cast<SchematicPainterWidget*>(surface_.data())) p->setInput(input);
}

SchematicWidget* CGlRenderer::gl() const { return dynamic_cast<SchematicWidget*>(surface_.data()); }

void CGlRenderer::SetViewport(int width, int height) {
    camera_.width = width;
    camera_.height = height;
    if (surface_) surface_->resize(std::max(1, width), std::max(1, height));
}

void CGlRenderer::SetBand(float x1, float y1, float x2, float y2) {
    band_ = {x1, y1, x2, y2};
}

static SceneInput InputOf(const Camera& camera, PointF mouse, const RectF& band, const PageView* view, bool present) {
    SceneInput in;
    in.camera = camera;
    in.mouse = mouse;
    in.view = view;
    in.present = present;
    // One coordinate equal to kNoBand is enough to hide the band. The corners are then sorted, so
    // a drag from (50, 40) to (20, 10) gives the same rectangle as the reverse.
    in.bandShown = band.x1 != kNoBand && band.y1 != kNoBand && band.x2 != kNoBand && band.y2 != kNoBand;
    in.band = {std::min(band.x1, band.x2), std::min(band.y1, band.y2), std::max(band.x1, band.x2),
               std::max(band.y1, band.y2)};
    return in;
}

void CGlRenderer::Render(bool present) {
    // A pass that is not presented shows nothing: only the presented picture is built.
    if (!present) return;
    // update() only queues a paint, so frame() and the counters change later, when the widget
    // paints. Without a visible surface no paint would come, and the scene is built right here.
    if (surface_ && surface_->isVisible()) surface_->update();
    else BuildFrame();
}

void CGlRenderer::BuildFrame() {
    SceneBuilder builder(*metrics_);
    counters_ = builder.Build(model_, InputOf(camera_, mouse_, band_, view_, true), frame_);
    model_.drawnComponents = counters_.components;
    model_.drawnLinks = counters_.links;
}

// Builds the scene anew on each call, so the answer follows the current model and not the last
// paint. The separate list leaves frame_ as it was, and the model's drawn counts are not updated
// here.
int CGlRenderer::Pick(int x, int y, int box) {
    SceneBuilder builder(*metrics_);
    builder.Build(model_, InputOf(camera_, mouse_, band_, view_, false), pickList_);
    return orv::design::Pick(pickList_, camera_, float(x), float(y), box, *metrics_);
}

void CGlRenderer::Release() {
    // The surface is a child of the host widget; if the host was destroyed first, the QPointer is
    // already null and nothing is deleted twice.
    if (!surface_) return;
    if (SchematicWidget* w = gl()) w->releaseGl();
    delete surface_.data();
    surface_ = nullptr;
}

// Stays false after Initialise until the widget has set up its context, so a false result does not
// mean that QPainter is in use; painting() tells that.
bool CGlRenderer::drawing() const {
    const SchematicWidget* w = gl();
    return w && w->contextValid();
}

bool CGlRenderer::painting() const { return surface_ && !gl(); }

QImage CGlRenderer::Grab() {
    if (SchematicWidget* w = gl()) return w->grabFramebuffer();
    if (surface_) return surface_->grab().toImage();
    return {};
}

}  // namespace orv::design
