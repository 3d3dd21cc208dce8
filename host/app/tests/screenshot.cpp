// Starts the program's main frame as Corvane starts it, on the X server the
// test runs under, and saves a picture of the screen.
//
//   corvane_screenshot <png file> <folder of the outside controls>
//
// Exit status 0 when the frame came up with its panes and the picture was
// saved; 1 otherwise (the reason on stderr).

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "host/app/startup.h"
#include "host/shell/splash.h"

namespace {

class RecordingPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string& text, const std::string&, unsigned) override {
        std::fprintf(stderr, "prompt: %s\n", text.c_str());
        ++shown;
        return kIdOk;
    }
    int shown = 0;
};

int fail(const char* why) {
    std::fprintf(stderr, "corvane_screenshot: %s\n", why);
    return 1;
}

void wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return fail("usage: corvane_screenshot <png> <controls folder>");
    // Everything the program writes stays in a temporary folder.
    QTemporaryDir home;
    if (!home.isValid()) return fail("no temporary folder");
    const std::string root = home.path().toStdString();
    setenv("CORVANE_SETTINGS", (root + "/settings.reg").c_str(), 1);
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
        setenv(var, (root + "/" + var).c_str(), 1);

    QApplication app(argc, argv);
    QApplication::setApplicationName("Corvane");
    orv::app::RegisterOutsideControls(argv[2]);

    RecordingPrompts prompts;
    CCommon model;
    auto options = orv::app::ProgramStartupOptions();
    auto frame = orv::app::StartMainFrame(model, prompts, options);
    if (!frame) return fail("the main frame was not created");
    if (prompts.shown) return fail("the start showed a message box");
    wait(1500);

    if (!frame->isVisible()) return fail("the main frame is not shown");
    if (frame->splash() && frame->splash()->isVisible()) return fail("the splash is still shown");
    for (QDockWidget* pane : {frame->palettePane(), frame->propertiesPane(), frame->logPane()}) {
        if (!pane->isVisible() || pane->width() < 100) return fail("a pane is not shown");
    }

    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return fail("no screen");
    const QImage shot = screen->grabWindow(0).toImage();
    if (shot.isNull()) return fail("no picture of the screen");
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7) colours.insert(shot.pixel(x, y));
    if (colours.size() < 8) return fail("the screen shows nothing");

    std::filesystem::create_directories(std::filesystem::path(argv[1]).parent_path());
    if (!shot.save(QString::fromLocal8Bit(argv[1]), "PNG")) return fail("the picture could not be saved");
    // The splash as it paints itself, beside the screen.
    const auto splashFile = std::filesystem::path(argv[1]).parent_path() / "splash.png";
    orv::shell::CSplashWnd splash(options.programFile, options.version);
    if (!splash.Render().save(QString::fromStdString(splashFile.string()), "PNG"))
        return fail("the splash picture could not be saved");
    std::printf("%s\n", argv[1]);
    frame->close();
    return 0;
}
