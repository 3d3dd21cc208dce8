#include "framework/menuplace.h"

#include <QWidget>

#include "platform/win/window.h"

QPoint DesignPageMenuPoint(orv::win::HWND pageWindow, int left, int top, int height, int scrollX, int scrollY) {
    return WindowPointOnScreen(pageWindow, QPoint(left - scrollX, top + height - scrollY));
}

QPoint WindowPointOnScreen(orv::win::HWND window, QPoint local) {
    for (orv::win::Window* w = orv::win::FromHandle(window); w;
         w = orv::win::FromHandle(orv::win::GetParent(w->handle()))) {
        if (QWidget* widget = w->widget()) return widget->mapToGlobal(local);
        local += QPoint(w->rect().left, w->rect().top);
    }
    return local;
}
