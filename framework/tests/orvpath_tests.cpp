// Path routines and the path control wrapper.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "framework/orvpath.h"
#include "framework/tests/outside_controls.h"
#include "platform/win/window.h"

namespace fs = std::filesystem;

namespace {

// A temporary folder T with T/A/B as the current folder.
class PathRoutines : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X characters in place, so this must be a
        // writable array and not a literal.
        char pattern[] = "/tmp/corvane-paths-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        t = pattern;
        fs::create_directories(t + "/A/B");
        // Saved before the change of folder: the current folder belongs to the whole process, and
        // later tests would inherit the temporary one.
        old = fs::current_path();
        fs::current_path(t + "/A/B");
    }
    void TearDown() override {
        // Leaving the folder comes first, so that the tree being removed does not contain the
        // current folder.
        fs::current_path(old);
        fs::remove_all(t);
    }
    // Holds no trailing separator; the tests append "/..." or "\\..." themselves.
    std::string t;
    fs::path old;
};

TEST_F(PathRoutines, MakeAbsolutePathTable) {
    // A folder such as /tmp/corvane-paths-ab12cd/A/B has four separators, so depth is 4 and tooFar
    // climbs 4 + 3 = 7 levels, beyond the root wherever the temporary folder lies.
    int depth = 0;  // levels of T/A/B below the root
    for (char c : t + "/A/B") depth += c == '/';
    const std::string tooFar = [&] {
        std::string s;
        for (int i = 0; i < depth + 3; ++i) s += "..\\";
        return s + "x.txt";
    }();
    // Only leading "..", a bare name and a single leading backslash are resolved against T/A/B.
    // For "..\\sub\\x.txt" one level up gives T/A, and the rest is added with forward slashes. A
    // name with a folder inside but no leading ".." comes back as it was, so callers cannot assume
    // that the result is absolute.
    struct Case {
        std::string path, expected;
    } cases[] = {
        {"..\\x.txt", t + "/A/x.txt"},
        {"../x.txt", t + "/A/x.txt"},
        {"..\\..\\x.txt", t + "/x.txt"},
        {"..\\sub\\x.txt", t + "/A/sub/x.txt"},
        {tooFar, "/x.txt"},  // more levels up than there are: the root
        {"x.txt", t + "/A/B/x.txt"},
        {"\\x.txt", t + "/A/B/x.txt"},
        {"sub\\x.txt", "sub\\x.txt"},  // unchanged, still relative to the current folder
        {"sub/x.txt", "sub/x.txt"},
        {"D:\\y.txt", "D:\\y.txt"},
        {"/etc/y.txt", "/etc/y.txt"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeAbsolutePath(c.path), c.expected) << c.path;
}

TEST_F(PathRoutines, ComponentFormsOfMakeAbsolutePath) {
    EXPECT_EQ(MakeAbsolutePathWithExtension("polar", ".dtu"), t + "/A/B/polar.dtu");
    // The extension is added only where the name does not hold it yet. Here .dtu stands in the
    // middle, and that is enough: nothing follows .bak.
    EXPECT_EQ(MakeAbsolutePathWithExtension("..\\p.dtu.bak", ".dtu"), t + "/A/p.dtu.bak");
    EXPECT_EQ(MakeAbsolutePathWithExtension("", ".gru"), "");
    EXPECT_EQ(MakeAbsolutePathWithExtension("/r/log", ".txt"), "/r/log.txt");
    // This form differs from the plain one on empty text: it answers the current folder with a
    // trailing separator instead of an empty string.
    EXPECT_EQ(MakeAbsolutePathOrFolder(""), t + "/A/B/");
    EXPECT_EQ(MakeAbsolutePathOrFolder("pic.bmp"), t + "/A/B/pic.bmp");
}

TEST_F(PathRoutines, CreateDirectoryChainCreatesWhatIsMissingAndSaysWhetherItCreatedTheFolder) {
    // True means that the call itself made the last folder. False covers both "already there" and
    // "could not be made", so a caller that needs the folder must check for it separately.
    EXPECT_TRUE(CreateDirectoryChain(t + "/new1/new2/new3"));
    EXPECT_TRUE(fs::is_directory(t + "/new1/new2/new3"));
    // Already there: false, nothing made.
    EXPECT_FALSE(CreateDirectoryChain(t + "/new1/new2"));
    // Either separator splits, also mixed, and a trailing one is ignored.
    EXPECT_TRUE(CreateDirectoryChain(t + "\\win\\a\\b"));
    EXPECT_TRUE(fs::is_directory(t + "/win/a/b"));
    EXPECT_TRUE(CreateDirectoryChain(t + "/slash/a/"));
    EXPECT_TRUE(fs::is_directory(t + "/slash/a"));
    // Relative to the current folder.
    EXPECT_TRUE(CreateDirectoryChain("rel\\sub"));
    EXPECT_TRUE(fs::is_directory(t + "/A/B/rel/sub"));
    EXPECT_FALSE(CreateDirectoryChain(""));
    // A file in the way.
    std::ofstream(t + "/file") << "x";
    // The temporary stream above is closed at the end of its statement, so the file already exists
    // here and blocks a folder of the same name.
    EXPECT_FALSE(CreateDirectoryChain(t + "/file/sub"));
}

TEST_F(PathRoutines, TooLongAPathIsRefusedWithoutTouchingItsParents) {
    const std::string parent = t + "/long";
    std::string folder = parent + "/";
    while (Utf16Length(folder) < ORV_MAX_PATH) folder += "x";
    // The loop stops as soon as the length reaches ORV_MAX_PATH, so a path of exactly that many
    // units is already too long.
    EXPECT_FALSE(CreateDirectoryChain(folder));
    // The parent did not exist before the call. Its absence shows that the length is checked
    // before the first folder is made.
    EXPECT_FALSE(fs::exists(parent));
    // Lengths count UTF-16 units, not bytes: Cyrillic letters take one each.
    std::string cyrillic = t + "/";
    while (cyrillic.size() < 400) cyrillic += "д";
    // Each д takes two bytes in UTF-8 but one UTF-16 unit. With a 26-character prefix, 187 letters
    // fill the 400 bytes, yet the length is only 26 + 187 = 213.
    EXPECT_LT(Utf16Length(cyrillic), 260);
    // One unit for the letter and two, a surrogate pair, for the emoji.
    EXPECT_EQ(Utf16Length("д😀"), 3);
}

TEST_F(PathRoutines, EnsureFileDirectoryAndIsExistingFile) {
    const std::string file = t + "\\new1\\new2\\f.txt";
    EXPECT_TRUE(EnsureFileDirectory(file));
    EXPECT_TRUE(fs::is_directory(t + "/new1/new2"));
    EXPECT_FALSE(IsExistingFile(file));
    std::ofstream(t + "/new1/new2/f.txt") << "x";
    EXPECT_TRUE(IsExistingFile(file));
    // True this time because the file itself exists, although no folder was made. The next call
    // names a missing file in the same folder and gets false.
    EXPECT_TRUE(EnsureFileDirectory(file));
    // Its folder exists already: false, as the chain reports it.
    EXPECT_FALSE(EnsureFileDirectory(t + "/new1/new2/g.txt"));
    // No folder part, or only the root's separator: nothing to create.
    EXPECT_FALSE(EnsureFileDirectory("plain.txt"));
    EXPECT_FALSE(EnsureFileDirectory("\\plain.txt"));

    EXPECT_FALSE(IsExistingFile(t + "/new1"));  // a folder
    EXPECT_FALSE(IsExistingFile(t + "/missing"));
    EXPECT_FALSE(IsExistingFile(""));
}

TEST(OrvPathWrapper, AnswersTheFoldersOfTheSuiteThroughTheControl) {
    // Registration has to come before Create, which needs the control's class to be known.
    const std::string error = orv::testing::registerOutsideControl("libOrvPath.so");
    ASSERT_TRUE(error.empty()) << error;

    char pattern[] = "/tmp/corvane-home-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string home = pattern;
    const char* oldHome = getenv("HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after setenv or
    // unsetenv.
    const std::string savedHome = oldHome ? oldHome : "";
    const char* oldState = getenv("XDG_STATE_HOME");
    const std::string savedState = oldState ? oldState : "";
    setenv("HOME", home.c_str(), 1);
    // With this variable gone the folder is derived from HOME, which the expected path below
    // relies on.
    unsetenv("XDG_STATE_HOME");

    orv::win::Window frame;
    ASSERT_TRUE(frame.create(0, {0, 0, 200, 100}, 0));
    CDOrvPath path;
    std::string key = "DirResult";
    EXPECT_EQ(path.GetPath(key), "");  // no window yet
    ASSERT_TRUE(path.Create("", false, {0, 0, 0, 0}, frame.handle(), 1701));
    EXPECT_FALSE(path.Control()->isVisible());
    EXPECT_EQ(orv::win::GetDlgItem(frame.handle(), 1701), path.Control()->handle());
    const std::string folder = path.GetPath(key);
    EXPECT_EQ(folder, home + "/.local/state/corvane/results/");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(path.AboutText().empty());
    std::string unknown = "NoSuchFolder";
    EXPECT_EQ(path.GetPath(unknown), "");  // refused: an empty text, no exception
    path.DestroyWindow();
    EXPECT_FALSE(path.HasWindow());
    EXPECT_TRUE(frame.children().empty());
    frame.destroy();

    // An empty saved text stands for a variable that was not set, so it is removed again and not
    // set to an empty value.
    savedHome.empty() ? unsetenv("HOME") : setenv("HOME", savedHome.c_str(), 1);
    if (!savedState.empty()) setenv("XDG_STATE_HOME", savedState.c_str(), 1);
    fs::remove_all(home);
}

}  // namespace

// The stored form alternates text and pattern between bars; the dialog form keeps the texts,
// joined by ";;". In the first row fields 0 and 2 stay and the patterns in 1 and 3 are dropped. An
// empty text leaves no stray ";;" behind.
TEST(DialogFilter, TheTextsOfThePairsJoinedAsTheDialogTakesThem) {
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {
        {"Файл результатов (*.dtu)|*.dtu|Все файлы (*.*)|*.*|", "Файл результатов (*.dtu);;Все файлы (*.*)"},
        {"Текст (*.txt)|*.txt", "Текст (*.txt)"},  // no closing bar
        {"|*.dtu|Все (*.*)|*.*|", "Все (*.*)"},    // an empty text is left out
        {"Один", "Один"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(DialogFilter(c.stored), c.shown) << c.stored;
}
