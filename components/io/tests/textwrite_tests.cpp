// Writing UTF-8 text files, reading 8-bit ones, and the file choosers' seams.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <QFileDialog>

#include "components/io/common/textwrite.h"
#include "components/io/tests/files_testing.h"
#include "framework/testing/dialogs.h"

namespace {

namespace fs = std::filesystem;
using filetest::Bytes;
using filetest::kMark;
using filetest::Put;
using orv::io::WriteMode;
using orv::io::WriteUtf8TextFile;

TEST(WriteUtf8TextFile, MarkOnlyIntoAnEmptyFileAndLineFeedsAsCrLf) {
    filetest::Folder dir;
    const struct {
        const char* name;
        // An empty string here still creates a file, of zero bytes, so "append to empty" and the
        // "-" cases cover two different starts that both end with the mark in front.
        std::string before;  // "-" for no file
        // Applied in order to the same file. In "append twice" the first write creates the file
        // and puts the mark, and the second finds content and adds only "B", so the mark stands
        // once.
        std::vector<std::pair<WriteMode, std::string>> writes;
        std::string after;
    } cases[] = {
        {"append twice", "-", {{WriteMode::Append, "A"}, {WriteMode::Append, "B"}}, kMark + "AB"},
        {"replace", "old content", {{WriteMode::Replace, "a\nb"}}, kMark + "a\r\nb"},
        {"append to text", "x", {{WriteMode::Append, "y\n"}}, "xy\r\n"},
        {"append to empty", "", {{WriteMode::Append, "y"}}, kMark + "y"},
        {"replace with nothing", "old", {{WriteMode::Replace, ""}}, kMark},
        {"a format is data", "-", {{WriteMode::Replace, "100% %s %n"}}, kMark + "100% %s %n"},
    };
    // The case name doubles as the file name, which keeps the cases from seeing one another's
    // content.
    for (const auto& c : cases) {
        const std::string path = dir / c.name;
        if (c.before != "-") Put(path, c.before);
        for (const auto& [mode, text] : c.writes) EXPECT_TRUE(WriteUtf8TextFile(path, text, mode)) << c.name;
        EXPECT_EQ(Bytes(path), c.after) << c.name;
    }
}

TEST(WriteUtf8TextFile, AFailureSaysWhyAndKeepsWhatWasThere) {
    filetest::Folder dir;
    const std::string kept = dir / "kept.txt";
    Put(kept, "earlier");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // In order: a directory, a FIFO that nobody reads, a path whose parent folder does not exist,
    // and an empty path.
    for (const std::string& path : {dir / "folder", dir / "fifo", dir / "no/such/folder.txt", std::string()}) {
        for (auto mode : {WriteMode::Replace, WriteMode::Append}) {
            // Declared inside the loop so that a reason left by an earlier failure cannot satisfy
            // the check below.
            std::string why;
            EXPECT_FALSE(WriteUtf8TextFile(path, "text", mode, &why)) << path;  // a FIFO never waits for a reader
            EXPECT_FALSE(why.empty()) << path;
        }
    }
    // A file in a folder that takes no new files is not replaced (the new
    // content cannot be put beside it) and stays as it was.
    fs::permissions(dir.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Root is not held back by the folder's permission bits, so the refusal can be expected only
    // of an ordinary user.
    if (::geteuid() != 0) {
        EXPECT_FALSE(WriteUtf8TextFile(kept, "new", WriteMode::Replace));
        EXPECT_EQ(Bytes(kept), "earlier");
    }
    // Write permission has to be back before the next step, which creates a link in this same
    // folder and replaces a file there.
    fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
    // A symbolic link keeps pointing at the file it names.
    fs::create_symlink(kept, dir / "link");
    // Renaming new content over the link's own path would leave a regular file there and "earlier"
    // in the target; the two checks below catch either.
    EXPECT_TRUE(WriteUtf8TextFile(dir / "link", "through", WriteMode::Replace));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(Bytes(kept), kMark + "through");
}

// A full disk: a small file system of the test's own, where the test may mount one.
TEST(WriteUtf8TextFile, AFullDiskFailsAndKeepsTheEarlierContent) {
    filetest::Folder dir;
    const std::string mounted = dir / "small";
    fs::create_directory(mounted);
    if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no small file system can be mounted here";
    // Declared after dir and so destroyed before it: the file system is detached before the
    // folder's own destructor runs, also when a failed ASSERT leaves the test early.
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mounted};
    const std::string path = mounted + "/log.txt";
    ASSERT_TRUE(WriteUtf8TextFile(path, "earlier\n", WriteMode::Replace));
    // 1 MiB against a file system of 64 KiB, so neither an append nor a replacement can fit.
    const std::string big(1 << 20, 'x');
    std::string why;
    EXPECT_FALSE(WriteUtf8TextFile(path, big, WriteMode::Append, &why));
    EXPECT_EQ(why, "нет места на диске");
    // An append that runs out of space midway must leave none of its bytes behind; the file reads
    // exactly as after the first write.
    EXPECT_EQ(Bytes(path), kMark + "earlier\r\n");
    EXPECT_FALSE(WriteUtf8TextFile(path, big, WriteMode::Replace, &why));
    EXPECT_EQ(Bytes(path), kMark + "earlier\r\n");
    // log.txt is the one entry expected; a leftover from the failed replacement would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(mounted), fs::directory_iterator()), 1) << "no temporary left";
}

TEST(ReadAnsiTextFile, Cp1251WithCrLfAsLf) {
    filetest::Folder dir;
    // C0 and E1 are "А" and "б" in code page 1251. Only the CR before an LF goes; the lone CR at
    // the end stays.
    Put(dir / "ansi.txt", "\xC0\xE1\r\nZ\r");
    std::string text, why;
    ASSERT_TRUE(orv::io::ReadAnsiTextFile(dir / "ansi.txt", text, &why));
    EXPECT_EQ(text, "Аб\nZ\r");
    EXPECT_FALSE(orv::io::ReadAnsiTextFile(dir / "none.txt", text, &why));
    // text still held the result of the successful read, so this shows that a failed read empties
    // it.
    EXPECT_EQ(text, "");
    EXPECT_EQ(why, "файл не найден");
}

TEST(ReplaceInvalidUtf8, EachBadByteReplacedNothingCut) {
    const struct {
        // EF BF BD is U+FFFD in UTF-8, put in once per bad byte rather than once per sequence: the
        // three bytes of the surrogate give three of them. The literal "\xFF" "b" is split because
        // the hex escape would otherwise take in the b.
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"Аб", "Аб"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xD0", "\xEF\xBF\xBD"},                                     // cut short at the end
        {"\xC0\xAF!", "\xEF\xBF\xBD\xEF\xBF\xBD!"},                   // overlong
        {"\xED\xA0\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},   // a surrogate
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    // The string with a NUL inside is built with its length, 3, and compared as std::string, so a
    // result cut at the NUL would fail.
    for (const auto& c : cases) EXPECT_EQ(orv::io::ReplaceInvalidUtf8(c.in), c.out) << c.in;
}

TEST(Choosers, TheFileDialogAnswersUnlessATestChooserStandsInItsPlace) {
    filetest::Folder dir;
    // The dialog itself: the name typed is the answer; Cancel gives nothing.
    orv::testing::WhenModalShows<QFileDialog>([&](QFileDialog& d) {
        EXPECT_EQ(d.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(d.defaultSuffix(), "dtu");
        // The request's filter alternates a label and a pattern, separated by bars; the dialog is
        // expected to show the labels alone.
        EXPECT_EQ(d.nameFilters().join("|"), "Файл результатов (*.dtu)|Все файлы (*.*)");
        orv::testing::TypeFileName(d, QString::fromStdString(dir / "chosen.dtu"));
        orv::testing::Accept(d);
    });
    const orv::io::FileRequest save{.kind = orv::io::FileRequest::Kind::Save,
                                    .defaultExtension = "dtu",
                                    .defaultName = "arr.dtu",
                                    .filter = "Файл результатов (*.dtu)|*.dtu|Все файлы (*.*)|*.*|"};
    // The call returns only once the dialog has closed, so the handler that answers it has to be
    // registered beforehand.
    EXPECT_EQ(orv::io::ChooseFile(save), dir / "chosen.dtu");
    orv::testing::WhenModalShows<QFileDialog>([](QFileDialog& d) { d.reject(); });
    EXPECT_EQ(orv::io::ChooseFile(save), "");

    {
        // Stands in for the dialog until the end of this block and records the requests it gets,
        // so no modal handler is registered here.
        filetest::Chooser chooser([](const orv::io::FileRequest&) { return std::string("/answer"); });
        EXPECT_EQ(orv::io::ChooseFile(save), "/answer");
        ASSERT_EQ(chooser.asked.size(), 1u);
        EXPECT_EQ(chooser.asked[0].defaultName, "arr.dtu");
    }

    std::vector<std::string> opened;
    // The lambda holds a reference to opened, so the previous opener must be put back before the
    // test returns. The checks in between are EXPECTs, which do not leave the test early and skip
    // that step.
    auto previous = orv::io::SetDesktopOpener([&](const std::string& t) {
        opened.push_back(t);
        return true;
    });
    EXPECT_TRUE(orv::io::OpenWithDesktop("/tmp/report.txt"));
    EXPECT_EQ(opened, std::vector<std::string>{"/tmp/report.txt"});
    orv::io::SetDesktopOpener(previous);
}

}  // namespace
