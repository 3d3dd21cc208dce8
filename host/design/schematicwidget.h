#pragma once
// The OpenGL widget of a design page: a compatibility-profile context that
// draws the renderer's draw list, and the mouse, wheel and key input of the
// page, handed to the design view as window messages would be.

#include <QOpenGLWidget>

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

class SchematicWidget : public QOpenGLWidget {
public:
    SchematicWidget(CGlRenderer& renderer, QWidget* parent);
    ~SchematicWidget() override;

    void setInput(SchematicInput* input) { input_ = input; }
    bool contextValid() const { return valid_; }
    // Frees the font and the display lists while the context still exists.
    void releaseGl();

protected:
    void initializeGL() override;
    void resizeGL(int w, int h) override;
    void paintGL() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void drawItem(const DrawList& list, const DrawItem& item);
    void drawText(const DrawList& list, const DrawItem& item);

    CGlRenderer& renderer_;
    SchematicInput* input_ = nullptr;
    bool valid_ = false;
    bool listsMade_ = false;
    bool depthOn_ = false, smoothOn_ = false;
    float lineWidth_ = 1;
    std::unique_ptr<FTFont> font_;
    void* quadric_ = nullptr;  // GLUquadric
    std::vector<unsigned char> icon_;
};

}  // namespace orv::design
