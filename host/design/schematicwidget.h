#pragma once
// The surfaces of a design page: an OpenGL widget (a compatibility-profile
// context) or, where the platform has no OpenGL, a plain widget that draws
// the same draw list with QPainter; both hand the mouse, wheel and key input
// of the page to the design view as window messages would be.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QWheelEvent>

#include <memory>

#include "host/design/scene.h"

class FTFont;

namespace orv::design {

class CGlRenderer;

// Mouse key state of the wheel (the window layer's MK_ values).
inline constexpr int MK_LBUTTON = 0x0001;
inline constexpr int MK_RBUTTON = 0x0002;
inline constexpr int MK_SHIFT = 0x0004;
inline constexpr int MK_CONTROL = 0x0008;
inline constexpr int MK_MBUTTON = 0x0010;
inline constexpr int MK_XBUTTON1 = 0x0020;

// Virtual keys the design page reads beyond the page views' own.
inline constexpr int VK_ESCAPE = 27;
inline constexpr int VK_ADD = 107;
inline constexpr int VK_SUBTRACT = 109;

class SchematicInput {
public:
    virtual ~SchematicInput() = default;
    virtual void OnLButtonDown(int x, int y) = 0;
    virtual void OnLButtonUp(int x, int y) = 0;
    virtual void OnLButtonDblClk(int x, int y) = 0;
    virtual void OnRButtonDown(int x, int y) = 0;
    virtual void OnMouseMove(int x, int y) = 0;
    virtual void OnMouseWheel(int keyState, int delta, int x, int y) = 0;
    virtual void OnKeyDown(int key) = 0;
    virtual void OnKeyUp(int key) = 0;
    virtual void OnFocusLost() = 0;
};

// The virtual key of a Qt key event on the design page; 0 for keys it does not read.
int DesignVirtualKey(int qtKey, bool keypad);
// The wheel's key state from Qt's modifiers and buttons.
int WheelKeyState(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);

// A surface of the schematic: a widget that hands its mouse, wheel and key
// input to the design view as window messages would.
template <class Base>
class SchematicSurface : public Base {
public:
    explicit SchematicSurface(QWidget* parent) : Base(parent) {
        this->setMouseTracking(true);
        this->setFocusPolicy(Qt::StrongFocus);
    }
    void setInput(SchematicInput* input) { input_ = input; }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        this->setFocus(Qt::MouseFocusReason);
        if (!input_) return;
        const QPoint p = e->position().toPoint();
        if (e->button() == Qt::LeftButton) input_->OnLButtonDown(p.x(), p.y());
        else if (e->button() == Qt::RightButton) input_->OnRButtonDown(p.x(), p.y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        if (input_ && e->button() == Qt::LeftButton) input_->OnLButtonUp(p.x(), p.y());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        if (input_ && e->button() == Qt::LeftButton) input_->OnLButtonDblClk(p.x(), p.y());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        if (input_) input_->OnMouseMove(p.x(), p.y());
    }
    void wheelEvent(QWheelEvent* e) override {
        const QPoint p = e->position().toPoint();
        if (input_)
            input_->OnMouseWheel(WheelKeyState(e->modifiers(), e->buttons()), e->angleDelta().y(), p.x(), p.y());
        e->accept();
    }
    void keyPressEvent(QKeyEvent* e) override {
        const int key = DesignVirtualKey(e->key(), e->modifiers() & Qt::KeypadModifier);
        if (input_ && key) input_->OnKeyDown(key);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        if (e->isAutoRepeat()) return;
        const int key = DesignVirtualKey(e->key(), e->modifiers() & Qt::KeypadModifier);
        if (input_ && key) input_->OnKeyUp(key);
    }
    void focusOutEvent(QFocusEvent*) override {
        if (input_) input_->OnFocusLost();
    }

private:
    SchematicInput* input_ = nullptr;
};

// The OpenGL surface: a compatibility-profile context draws the renderer's draw list.
class SchematicWidget : public SchematicSurface<QOpenGLWidget> {
public:
    SchematicWidget(CGlRenderer& renderer, QWidget* parent);
    ~SchematicWidget() override;

    bool contextValid() const { return valid_; }
    // Frees the font and the display lists while the context still exists.
    void releaseGl();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;

private:
    void drawItem(const DrawList& list, const DrawItem& item);
    void drawText(const DrawList& list, const DrawItem& item);

    CGlRenderer& renderer_;
    bool valid_ = false;
    bool listsMade_ = false;
    bool depthOn_ = false, smoothOn_ = false;
    float lineWidth_ = 1;
    std::unique_ptr<FTFont> font_;
    void* quadric_ = nullptr;  // GLUquadric
};

// The surface where the platform has no OpenGL: QPainter draws the same list.
class SchematicPainterWidget : public SchematicSurface<QWidget> {
public:
    SchematicPainterWidget(CGlRenderer& renderer, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    CGlRenderer& renderer_;
};

}  // namespace orv::design
