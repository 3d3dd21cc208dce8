#pragma once
// Waiting in the frame's tests: the event loop and the posted messages run
// until a condition holds.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "platform/win/window.h"

namespace orv::frame::frame_test {

// Runs the event loop and the posted messages until cond holds or ms of real time have passed.
template <class Cond>
bool waitFor(Cond cond, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        orv::win::processPostedMessages();
        if (cond()) return true;
        QThread::msleep(5);
    }
    return cond();
}

}  // namespace orv::frame::frame_test
