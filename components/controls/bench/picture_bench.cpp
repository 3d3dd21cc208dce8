// A repaint of a 400 x 300 picture showing a 1024 x 768 PNG, once the file
// was read: the time of one paint and the file reads the paints made (goal: none).

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>

#include "components/controls/OrvPicture/picture.cpp"
#include "framework/testing/testcontainer.h"

namespace {

void BM_PictureRepaint(benchmark::State& state) {
    QTemporaryDir dir;
    const QString file = dir.filePath("stand.png");
    QImage big(1024, 768, QImage::Format_RGB32);
    {
        QPainter p(&big);
        p.fillRect(big.rect(), QColor(40, 90, 160));
        p.setBrush(Qt::white);
        p.drawEllipse(200, 150, 600, 450);
        p.fillRect(100, 100, 300, 200, QColor(200, 60, 40));
    }
    big.save(file);
    orv::testing::TestContainer page(true);
    auto picture = orv::com::makeRef<COrvPictureCtrl>();
    page.add(orv::com::Ref<COleControl>(picture.get()));
    picture->moveWindow({0, 0, 400, 300});
    picture->SetFile<0>(file.toStdString());
    picture->Picture();  // the first paint reads the file
    const int reads = picture->FileReads();
    for (auto _ : state) {
        picture->Redraw();
        benchmark::DoNotOptimize(picture->Picture().constBits());
    }
    std::printf("picture: file reads during %lld repaints: %d (goal 0)\n", static_cast<long long>(state.iterations()),
                picture->FileReads() - reads);
}
BENCHMARK(BM_PictureRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
