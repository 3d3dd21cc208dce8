// Corvane: the designer and runtime of the measurement stand.

#include <QApplication>

#include "host/app/startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvane");
    return orv::app::RunHost(app);
}
