// What the walks through the real program need that a shell script cannot do
// itself, on the X server they run under:
//
//   corvane_e2e_tool frame <png file> <controls folder>
//       starts the main frame as Corvane starts it and saves a picture of the
//       screen, and one of the splash beside it; fails unless the frame came up
//       with its panes and without a message box.
//   corvane_e2e_tool grab <png file>
//       saves a picture of the whole screen; fails on a blank screen.
//   corvane_e2e_tool layout <controls folder> <width> <height>
//       builds the main frame as the program builds it, at the size of the
//       program's window, and prints where its controls lie in the window
//       ("<name> <x> <y>", the centre of each), so the walk can click them.
//   corvane_e2e_tool settle <png file>
//       waits (at most 60 s) until the screen has stopped changing for a
//       second, then saves it as grab does: the program has finished what a
//       key or a click started.
//   corvane_e2e_tool differ <png> <png>
//       exit status 0 when the two pictures differ in at least one pixel.

#include <QApplication>
#include <QCheckBox>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "host/app/startup.h"
#include "host/shell/splash.h"

namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "corvane_e2e_tool: %s\n", why.c_str());
    return 1;
}

void wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Message boxes are told on stderr and counted, never shown.
class CountingPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string& text, const std::string&, unsigned) override {
        std::fprintf(stderr, "prompt: %s\n", text.c_str());
        ++shown;
        return kIdOk;
    }
    int shown = 0;
};

QImage screenPicture() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

int save(const QImage& shot, const char* file) {
    if (shot.isNull()) return fail("no picture of the screen");
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 5)
        for (int x = 0; x < shot.width(); x += 5) colours.insert(shot.pixel(x, y));
    if (colours.size() < 8) return fail("the screen shows nothing");
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(file).parent_path(), ec);
    if (!shot.save(QString::fromLocal8Bit(file), "PNG")) return fail(std::string("cannot save ") + file);
    return 0;
}

int grab(const char* file) { return save(screenPicture(), file); }

int settle(const char* file) {
    constexpr int kStepMs = 250, kStableSteps = 4, kLimitMs = 60000;
    QElapsedTimer timer;
    timer.start();
    QImage last = screenPicture();
    int stable = 0;
    while (stable < kStableSteps) {
        if (timer.elapsed() > kLimitMs) return fail("the screen never stopped changing");
        wait(kStepMs);
        QImage now = screenPicture();
        stable = now == last ? stable + 1 : 0;
        last = std::move(now);
    }
    return save(last, file);
}

int differ(const char* a, const char* b) {
    const QImage first(QString::fromLocal8Bit(a)), second(QString::fromLocal8Bit(b));
    if (first.isNull() || second.isNull()) return fail("a picture cannot be read");
    return first == second ? 1 : 0;
}

void print(const char* name, const QWidget* widget, const QWidget* frame) {
    if (!widget || !widget->isVisible()) {
        std::printf("%s hidden\n", name);
        return;
    }
    const QPoint centre = widget->mapTo(frame, widget->rect().center());
    std::printf("%s %d %d\n", name, centre.x(), centre.y());
}

// The main frame as Corvane builds it, with the outside controls of the
// folder registered; what it writes (settings, profile, log) stays in a
// temporary folder.
struct StartedFrame {
    QTemporaryDir home;
    std::unique_ptr<QApplication> app;
    CountingPrompts prompts;
    CCommon model;
    orv::shell::StartupOptions options = orv::app::ProgramStartupOptions();
    std::unique_ptr<orv::app::CCorvaneFrame> frame;
};

bool startFrame(StartedFrame& started, int& argc, char** argv, const char* controls) {
    if (!started.home.isValid()) return false;
    const std::string root = started.home.path().toStdString();
    setenv("CORVANE_SETTINGS", (root + "/settings.reg").c_str(), 1);
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        setenv(var, (root + "/" + var).c_str(), 1);
    started.app = std::make_unique<QApplication>(argc, argv);
    QApplication::setApplicationName("Corvane");
    orv::app::RegisterOutsideControls(controls);
    started.frame = orv::app::StartMainFrame(started.model, started.prompts, started.options);
    return started.frame != nullptr;
}

int frameShot(int argc, char** argv) {
    StartedFrame started;
    if (!startFrame(started, argc, argv, argv[3])) return fail("the main frame was not created");
    if (started.prompts.shown) return fail("the start showed a message box");
    wait(1500);
    orv::app::CCorvaneFrame& shown = *started.frame;
    if (!shown.isVisible()) return fail("the main frame is not shown");
    if (shown.splash() && shown.splash()->isVisible()) return fail("the splash is still shown");
    for (QDockWidget* pane : {shown.palettePane(), shown.propertiesPane(), shown.logPane()})
        if (!pane->isVisible() || pane->width() < 100) return fail("a pane is not shown");
    if (const int saved = grab(argv[2])) return saved;
    // The splash as it paints itself, beside the screen.
    const auto splashFile = std::filesystem::path(argv[2]).parent_path() / "splash.png";
    orv::shell::CSplashWnd splash(started.options.programFile, started.options.version);
    if (!splash.Render().save(QString::fromStdString(splashFile.string()), "PNG"))
        return fail("the splash picture could not be saved");
    std::printf("%s\n", argv[2]);
    shown.close();
    return 0;
}

int layout(int argc, char** argv) {
    StartedFrame started;
    if (!startFrame(started, argc, argv, argv[2])) return fail("the main frame was not created");
    auto frame = started.frame.get();
    frame->resize(std::atoi(argv[3]), std::atoi(argv[4]));
    wait(1000);
    print("application-button", frame->findChild<QToolButton*>("applicationButton"), frame);
    const QCheckBox* compile = nullptr;
    for (const QCheckBox* box : frame->findChildren<QCheckBox*>())
        if (box->text() == QStringLiteral("Cкомпилировать в *.EXE")) compile = box;
    print("compile-option", compile, frame);
    std::fflush(stdout);
    frame->close();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "frame" && argc == 4) return frameShot(argc, argv);
    if (command == "layout" && argc == 5) return layout(argc, argv);
    QApplication app(argc, argv);
    if (command == "grab" && argc == 3) return grab(argv[2]);
    if (command == "settle" && argc == 3) return settle(argv[2]);
    if (command == "differ" && argc == 4) return differ(argv[2], argv[3]);
    return fail("usage: corvane_e2e_tool frame <png> <controls folder> | grab <png> | settle <png> | layout <controls folder> <width> <height> | differ <png> <png>");
}
