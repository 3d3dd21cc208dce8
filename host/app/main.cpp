// Corvane: the designer and runtime of the measurement stand.

#include <QApplication>

#include "host/app/hugepageheap.h"
#include "host/app/startup.h"

int main(int argc, char** argv) {
    orv::app::StartWithHugePageHeap(argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvane");
    return orv::app::RunHost(app);
}
