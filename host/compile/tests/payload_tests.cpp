#include <sys/stat.h>

#include "host/compile/payload.h"
#include "host/compile/tests/testing.h"

namespace orv::compile {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

const std::string kElfImage = std::string("\x7f" "ELF program image", 18) + std::string(100, '\0');

TEST(Payload, TrailerIsFoundAndReadBack) {
    TempFolder tmp;
    const auto program = tmp.path() / "prog";
    const std::string project = "<?xml version=\"1.0\"?><Project/>";
    WriteBytes(program, kElfImage + project + MakeTrailer(project.size()));

    const auto info = FindPayload(program);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->imageSize, kElfImage.size());
    EXPECT_EQ(info->length, project.size());
    std::string bytes;
    ASSERT_EQ(ReadPayload(program, bytes), PayloadStatus::Ok);
    EXPECT_EQ(bytes, project);
}

TEST(Payload, DamagedTrailersAreNoPayload) {
    TempFolder tmp;
    std::string wrongResource = MakeTrailer(4);
    wrongResource[8] = char(359 & 0xFF);
    std::string wrongMagic = MakeTrailer(4);
    wrongMagic[0] = 'X';
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no trailer", kElfImage},
        {"shorter than a trailer", "abc"},
        {"empty file", ""},
        {"another resource number", kElfImage + "abcd" + wrongResource},
        {"another magic", kElfImage + "abcd" + wrongMagic},
        {"length beyond the file", "ab" + MakeTrailer(1000)},
    };
    for (const auto& c : cases) {
        const auto program = tmp.path() / "prog";
        WriteBytes(program, c.bytes);
        EXPECT_FALSE(FindPayload(program)) << c.what;
        std::string bytes = "left over";
        EXPECT_EQ(ReadPayload(program, bytes), PayloadStatus::NoPayload) << c.what;
        EXPECT_TRUE(bytes.empty()) << c.what;
    }
    EXPECT_FALSE(FindPayload(tmp.path() / "missing"));
}

TEST(Payload, ATrailerThatReachesIntoTheProgramIsNoPayload) {
    TempFolder tmp;
    const auto program = tmp.path() / "prog";
    // A copy of the real program, with a trailer of its own over the bytes before it.
    std::string image = ReadBytes(CORVANE_PROGRAM);
    const std::optional<PayloadInfo> designer = FindPayload(CORVANE_PROGRAM);
    ASSERT_TRUE(designer);
    const std::optional<std::uint64_t> end = ElfImageEnd(CORVANE_PROGRAM);
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, designer->imageSize);  // the designer's marker lies right after its image
    image.resize(std::size_t(*end));
    const std::string project = "<?xml version=\"1.0\"?><Project/>";
    const struct {
        const char* what;
        std::string bytes;
        bool found;
    } cases[] = {
        {"after the image", image + project + MakeTrailer(project.size()), true},
        {"the whole file", image + project + MakeTrailer(image.size() + project.size()), false},
        {"the end of the image", image + project + MakeTrailer(project.size() + 1), false},
        {"a stand-in image covered whole", kElfImage + project + MakeTrailer(kElfImage.size() + project.size()), false},
    };
    for (const auto& c : cases) {
        WriteBytes(program, c.bytes);
        EXPECT_EQ(FindPayload(program).has_value(), c.found) << c.what;
        std::string bytes;
        EXPECT_EQ(ReadPayload(program, bytes), c.found ? PayloadStatus::Ok : PayloadStatus::NoPayload) << c.what;
        EXPECT_EQ(bytes, c.found ? project : std::string()) << c.what;
    }
    // Headers that point beyond the file are no program to trust.
    std::string broken = image;
    broken[0x28] = char(0xFF), broken[0x2F] = char(0x7F);  // the section header table far away
    WriteBytes(program, broken + project + MakeTrailer(project.size()));
    EXPECT_FALSE(ElfImageEnd(program));
}

TEST(Payload, APayloadAboveTheBoundOrAProgramThatIsNoFileIsNotRead) {
    TempFolder tmp;
    const auto program = tmp.path() / "prog";
    WriteBytes(program, kElfImage);
    std::filesystem::resize_file(program, kElfImage.size() + kMaxPayload + 1);  // a hole: nothing written
    {
        std::ofstream out(program, std::ios::binary | std::ios::app);
        out << MakeTrailer(kMaxPayload + 1);
    }
    std::string bytes;
    EXPECT_EQ(ReadPayload(program, bytes), PayloadStatus::TooLarge);
    EXPECT_TRUE(bytes.empty());

    const auto fifo = tmp.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0700), 0);
    EXPECT_FALSE(FindPayload(fifo));
    EXPECT_EQ(ReadPayload(fifo, bytes), PayloadStatus::NoPayload);
}

TEST(Payload, SetPayloadReplacesTheOldOneAndKeepsTheImageAndMode) {
    TempFolder tmp;
    const auto program = tmp.path() / "Corvane";
    WriteBytes(program, kElfImage);
    ::chmod(program.c_str(), 0755);

    ASSERT_TRUE(SetPayload(program, kDesignerMarker));
    EXPECT_EQ(ReadBytes(program), kElfImage + std::string(kDesignerMarker) + MakeTrailer(15));
    ASSERT_TRUE(SetPayload(program, kDesignerMarker));  // marking twice changes nothing
    EXPECT_EQ(ReadBytes(program), kElfImage + std::string(kDesignerMarker) + MakeTrailer(15));
    ASSERT_TRUE(SetPayload(program, "a project of more bytes"));
    std::string bytes;
    ASSERT_EQ(ReadPayload(program, bytes), PayloadStatus::Ok);
    EXPECT_EQ(bytes, "a project of more bytes");
    EXPECT_EQ(FindPayload(program)->imageSize, kElfImage.size());

    struct stat st {};
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_FALSE(SetPayload(tmp.path() / "missing", kDesignerMarker));
}

}  // namespace
}  // namespace orv::compile
