/*
 * Checks the log model's rows and file lines, its hand-over between threads, its row limit, and
 * the log control as created from its own library. The first three tests use the fixture's model;
 * the last goes through the process's log, whose file it moves into the fixture's temporary
 * folder.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/com/class_registry.h"
#include "platform/log/log_control.h"
#include "platform/log/log_model.h"

namespace fs = std::filesystem;
using namespace orv;
using namespace orv::log;

namespace {

class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp puts the real name in place of the X characters.
        char pattern[] = "/tmp/corvane-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // The "log" folder does not exist yet, so the first message has to create it.
        model.setFile(dir / "log" / "host.log");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::string> fileLines(const fs::path& file) const {
        std::ifstream in(file);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The time differs on each run, so lines are compared from behind the first tab.
    static std::string afterTime(const std::string& line) { return line.substr(line.find('\t') + 1); }

    fs::path dir;
    LogModel model;
};

TEST_F(LogTest, MessagesBecomeRowsAndLinesOfTheFile) {
    model.addMessage(kWarning, 0xC0020008u, "Невозможно создать ActiveX компонент OrvPath.ocx");
    model.addMessage(kInformation, 0x000200D8u, "сервер\nподключен\tснова");  // cannot forge a second line
    // Type 7 has no name and is shown as its number; the empty text leaves the file line ending in
    // a tab.
    model.addMessage(7, 0, "");
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.data(model.index(0, LogModel::TypeColumn)).toString(), "Предупреждение");
    EXPECT_EQ(model.data(model.index(0, LogModel::EventColumn)).toString(), "0xC0020008");
    EXPECT_EQ(model.data(model.index(0, LogModel::TextColumn)).toString(),
              QString::fromUtf8("Невозможно создать ActiveX компонент OrvPath.ocx"));
    EXPECT_EQ(model.data(model.index(1, LogModel::TypeColumn)).toString(), "Информация");
    EXPECT_EQ(model.data(model.index(2, LogModel::TypeColumn)).toString(), "7");
    EXPECT_EQ(model.data(model.index(0, LogModel::TypeColumn), Qt::UserRole).toInt(), kWarning);
    EXPECT_EQ(model.headerData(LogModel::TextColumn, Qt::Horizontal).toString(), "Сообщение");

    const auto lines = fileLines(dir / "log" / "host.log");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(afterTime(lines[0]), "2\t0xC0020008\tНевозможно создать ActiveX компонент OrvPath.ocx");
    EXPECT_EQ(afterTime(lines[1]), "4\t0x000200D8\tсервер подключен снова");
    EXPECT_EQ(afterTime(lines[2]), "7\t0x00000000\t");
}

TEST_F(LogTest, MessagesFromOtherThreadsReachTheFileAtOnceAndTheModelOnItsThread) {
    std::thread([this] {
        for (int i = 0; i < 20; ++i) model.addMessage(kError, 0xC002000Cu, "поток " + std::to_string(i));
    }).join();
    EXPECT_EQ(fileLines(dir / "log" / "host.log").size(), 20u);
    // The rows are still queued calls, since this thread has not run its events yet, while the
    // file already holds all 20 lines.
    EXPECT_EQ(model.rowCount(), 0);
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 20);
    EXPECT_EQ(model.entries().back().text, QString::fromUtf8("поток 19"));
}

TEST_F(LogTest, TheModelKeepsTheNewestRowsOnly) {
    model.setFile({});
    // The messages are numbered 0 to 10002; 0, 1 and 2 are pushed out, which leaves "3" in front.
    for (int i = 0; i < LogModel::kMaxRows + 3; ++i) model.addMessage(kInformation, 1, std::to_string(i));
    ASSERT_EQ(model.rowCount(), LogModel::kMaxRows);
    EXPECT_EQ(model.entries().front().text, "3");
    // With an empty path not even the folder is made.
    EXPECT_FALSE(fs::exists(dir / "log"));
}

TEST_F(LogTest, TheControlWritesToTheProcesssLog) {
    void* library = dlopen(LOG_LIBRARY, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto reg = reinterpret_cast<com::HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    ASSERT_EQ(reg(), com::S_OK);
    // Moved before the first message is sent, so the test writes nothing to the default log file.
    hostLog().setFile(dir / "process.log");
    com::Ref<com::Dispatch> control;
    std::string error;
    ASSERT_EQ(com::createInstance(kLogClsidText, control, &error), com::S_OK) << error;
    // The log is shared by the whole process and may already have rows, so only the growth is
    // checked.
    const int before = hostLog().rowCount();
    com::Variant result;
    ASSERT_EQ(control->callMethod(1, &result, std::int32_t(1), std::int32_t(0xC0020008), std::string("ошибка")),
              com::S_OK);
    // No events are processed in between: the row counts at once only if the control reached this
    // same model and the call ran on the model's thread.
    ASSERT_EQ(hostLog().rowCount(), before + 1);
    EXPECT_EQ(hostLog().entries().back().type, kError);
    EXPECT_EQ(hostLog().entries().back().eventId, 0xC0020008u);
    EXPECT_EQ(afterTime(fileLines(dir / "process.log").at(0)), "1\t0xC0020008\tошибка");
    EXPECT_EQ(fs::path(defaultLogFile()).filename(), "corvane.log");
}

}  // namespace
