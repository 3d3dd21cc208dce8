// Start a program by name, through its plugin: the program is a small shell
// script of the test's own that writes its arguments into "argv" and the
// SIGTERM it gets into "signals" beside it (or ignores it). What starts,
// with which arguments, what closes it, what is refused and why.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "components/io/tests/files_testing.h"
#include "components/io/tests/sound_testing.h"
#include "platform/process/process.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using soundtest::PumpUntil;

// Writes the script `name` into the folder: its arguments, one a line, go
// into "<name>.argv"; a SIGTERM into "<name>.signals" (or it is ignored).
void Script(const filetest::Folder& dir, const std::string& name, bool deaf = false) {
    const std::string argv = dir / (name + ".argv"), caught = dir / (name + ".signals");
    // An empty trap makes the shell ignore SIGTERM. The other trap appends, so a script started
    // twice and closed twice leaves two TERM lines.
    const std::string trap = deaf ? "trap '' TERM\n" : "trap 'echo TERM >> \"" + caught + "\"; exit 0' TERM\n";
    // The trap is set before the arguments are written, so once the argv file is there a SIGTERM
    // is sure to be handled. The list is written under a temporary name and then renamed, so a
    // waiting test never reads half of it. The shell runs a trap only after its current command
    // ends, hence the short sleeps.
    std::ofstream(dir / name) << "#!/bin/sh\n" << trap << "for a in \"$0\" \"$@\"; do echo \"$a\"; done > \"" << argv
                              << ".tmp\"\nmv \"" << argv << ".tmp\" \"" << argv << "\"\nwhile :; do sleep 0.05; done\n";
    // Without the execute right the plugin would take the script for a document and hand it to the
    // desktop.
    fs::permissions(dir / name, fs::perms::owner_all);
}

struct Starter : ComponentBench {
    Starter() : ComponentBench("ORVCreateProcess") {
        if (ok()) feed(1, OUT_BOOL, VALUE_INT);
    }
    // This body runs before the base class is destroyed, so it waits for programs closed up to
    // then. A program closed by the component's own teardown has to be waited for by the test,
    // after the Starter is gone.
    ~Starter() { orv::process::WaitForClosedChildren(std::chrono::seconds(60)); }
};

bool Appears(const std::string& file) { return PumpUntil([&] { return fs::exists(file); }); }
// The process number the start's log line gives, or 0.
pid_t StartedPid(const filetest::CaughtLog& log) {
    const auto lines = log.with("запущена программа");
    if (lines.empty()) return 0;
    const std::string& l = lines.back();
    return static_cast<pid_t>(std::stol(l.substr(l.rfind("(pid ") + 5)));
}
// Signal 0 sends nothing and only asks whether the process exists. A zombie still exists, so ESRCH
// also proves that it was reaped. The check for pid > 0 matters because kill(0, ...) addresses the
// caller's own process group.
bool Gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

TEST(CreateProcess, APulseStartsTheFileWithItsArgumentsAndAnyOtherValueClosesIt) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    filetest::CaughtLog log;
    Script(dir, "prog");
    Starter s;
    ASSERT_TRUE(s.ok()) << s.error();
    s.put("fileName", Variant(std::string("prog")));
    // The quotes join "c d" into one argument and are dropped, while $HOME must arrive unexpanded,
    // as no shell reads the line. With the program's path in front that makes five lines in the
    // argv file.
    s.put("fileParametr", Variant(std::string("a b \"c d\" $HOME")));
    s.pushInt(1, 1);  // edit mode: nothing
    s.run();
    EXPECT_FALSE(fs::exists(dir / "prog.argv"));
    s.pushInt(1, 1);
    ASSERT_TRUE(Appears(dir / "prog.argv"));
    EXPECT_EQ(filetest::Bytes(dir / "prog.argv"), dir / "prog" + "\na\nb\nc d\n$HOME\n");
    EXPECT_EQ(log.with("запущена программа " + dir / "prog" + " a b \"c d\" $HOME").size(), 1u) << log.all();
    const pid_t first = StartedPid(log);

    // A second start closes the first program.
    fs::remove(dir / "prog.argv");
    s.pushInt(1, 1);
    ASSERT_TRUE(Appears(dir / "prog.argv"));
    // The signals file and the process number are looked at only after this wait, since the close
    // goes on after the push returns.
    ASSERT_TRUE(orv::process::WaitForClosedChildren(std::chrono::seconds(60)));
    EXPECT_EQ(filetest::Bytes(dir / "prog.signals"), "TERM\n");
    EXPECT_TRUE(Gone(first));
    const pid_t second = StartedPid(log);
    EXPECT_NE(second, first);

    s.pushInt(1, 0);  // closes it
    ASSERT_TRUE(orv::process::WaitForClosedChildren(std::chrono::seconds(60)));
    EXPECT_EQ(filetest::Bytes(dir / "prog.signals"), "TERM\nTERM\n");
    EXPECT_TRUE(Gone(second));
}

TEST(CreateProcess, AProgramThatIgnoresTheCloseIsKilledFiveSecondsLaterAndReaped) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    filetest::CaughtLog log;
    Script(dir, "deaf", true);
    Starter s;
    ASSERT_TRUE(s.ok()) << s.error();
    s.put("fileName", Variant(dir / "deaf"));
    s.run();
    s.pushInt(1, 1);
    ASSERT_TRUE(Appears(dir / "deaf.argv"));
    const pid_t pid = StartedPid(log);
    // Taken before the closing push, so the measured time covers the whole grace period. It must
    // be at least kCloseGrace, as the script ignores the SIGTERM and ends only by being killed.
    const auto begin = std::chrono::steady_clock::now();
    // Any value other than 1 closes the program, not just 0.
    s.pushInt(1, 5);
    ASSERT_TRUE(orv::process::WaitForClosedChildren(std::chrono::seconds(60)));
    EXPECT_GE(std::chrono::steady_clock::now() - begin, orv::process::kCloseGrace);
    EXPECT_TRUE(Gone(pid)) << "killed and reaped: no zombie";
}

TEST(CreateProcess, TheComponentsCloseClosesTheProgramItStarted) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    Script(dir, "prog");
    {
        // The Starter lives only in this block and gets no closing value, so the one TERM found
        // afterwards comes from the component being destroyed.
        Starter s;
        ASSERT_TRUE(s.ok()) << s.error();
        s.put("fileName", Variant(dir / "prog"));
        s.run();
        s.pushInt(1, 1);
        ASSERT_TRUE(Appears(dir / "prog.argv"));
    }
    ASSERT_TRUE(orv::process::WaitForClosedChildren(std::chrono::seconds(60)));
    EXPECT_EQ(filetest::Bytes(dir / "prog.signals"), "TERM\n");
}

TEST(CreateProcess, WhatIsNoProgramIsRefusedWithItsReasonAndADocumentOpensOnTheDesktop) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    filetest::CaughtLog log;
    Script(dir, "prog");
    fs::create_directories(dir / "folder");
    // A fifo exists but is no regular file, so it must be refused with the same reason as the
    // folder.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    filetest::Put(dir / "notes.txt", "text");
    std::vector<std::string> opened;
    // The recorder stands in for the real desktop and captures the local vector by reference, so
    // the previous opener is put back before the test ends.
    const auto previous = orv::io::SetDesktopOpener([&](const std::string& target) {
        opened.push_back(target);
        return true;
    });
    Starter s;
    ASSERT_TRUE(s.ok()) << s.error();
    s.run();
    // Each case fails for a different cause, the last by length alone: "prog" can be started, but
    // 40 * 1024 = 40960 bytes exceed the limit of 32768.
    const struct {
        std::string file;
        std::string parameters;
        std::string reason;
    } cases[] = {
        {"folder", "", "не является обычным файлом"},
        {"fifo", "", "не является обычным файлом"},
        {"../corvane-no-such-program", "", "не найден"},
        {"", "", "имя файла не задано"},
        {"prog", std::string(40 * 1024, 'x'), "длиннее 32768 байт"},
    };
    for (const auto& c : cases) {
        s.put("fileName", Variant(c.file));
        s.put("fileParametr", Variant(c.parameters));
        // The count before the push shows that a refusal adds exactly one line, so the last line
        // is the one that belongs to this case.
        const std::size_t before = log.lines().size();
        s.pushInt(1, 1);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), before + 1) << c.file << ": one line says why";
        EXPECT_NE(lines.back().find(c.reason), std::string::npos) << c.file << ": " << lines.back();
    }
    EXPECT_TRUE(log.with("запущена программа").empty());
    EXPECT_FALSE(fs::exists(dir / "prog.argv"));
    EXPECT_TRUE(opened.empty());

    // A file without execute rights is a document: the desktop opens it, nothing is started.
    s.put("fileName", Variant(std::string("notes.txt")));
    s.put("fileParametr", Variant(std::string()));
    s.pushInt(1, 1);
    // The relative name reaches the opener as a full path in the test's folder.
    EXPECT_EQ(opened, std::vector<std::string>{dir / "notes.txt"});
    EXPECT_TRUE(log.with("запущена программа").empty());
    orv::io::SetDesktopOpener(previous);
}

TEST(CreateProcess, ShellExecuteStartsOnlyAnExecutableFileAndKeepsItsArgumentsWhole) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    filetest::CaughtLog log;
    Script(dir, "prog");
    filetest::Put(dir / "notes.txt", "text");
    Starter s;
    ASSERT_TRUE(s.ok()) << s.error();
    // The methods work in edit mode too; the file is taken as given.
    s.call("ShellExecute", {Variant(dir / "notes.txt"), Variant(std::string("x"))});
    s.call("ShellExecute", {Variant(std::string("sh")), Variant(std::string("-c true"))});
    // The two calls fail differently: notes.txt exists but may not be executed, while "sh" is no
    // file in the folder.
    EXPECT_EQ(log.with("не является исполняемым файлом").size(), 1u) << log.all();
    EXPECT_EQ(log.with("не найден").size(), 1u) << "not looked for on the PATH: " << log.all();
    const std::string arg(30 * 1024, 'y');  // beyond the old 255 characters, within 32 KiB
    s.call("ShellExecute", {Variant(std::string("./prog")), Variant(arg)});
    ASSERT_TRUE(Appears(dir / "prog.argv"));
    // The program sees its name as the caller gave it, "./prog", whereas a start by pulse passes
    // the full path. The 30720 bytes must arrive as one uncut argument.
    EXPECT_EQ(filetest::Bytes(dir / "prog.argv"), "./prog\n" + arg + "\n");
    // ShellKill ends the program as a closing value on the input does, with one SIGTERM.
    s.call("ShellKill", {Variant(std::string())});
    ASSERT_TRUE(orv::process::WaitForClosedChildren(std::chrono::seconds(60)));
    EXPECT_EQ(filetest::Bytes(dir / "prog.signals"), "TERM\n");
}

}  // namespace
