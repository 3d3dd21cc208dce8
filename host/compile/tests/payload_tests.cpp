#include <sys/stat.h>

#include "host/compile/payload.h"
#include "host/compile/tests/testing.h"

namespace orv::compile {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

const std::string kImage = std::string("\x7f" "ELF program image", 18) + std::string(100, '\0');

TEST(Payload, TrailerIsFoundAndReadBack) {
    TempFolder tmp;
    const auto program = tmp.path() / "prog";
    const std::string project = "<?xml version=\"1.0\"?><Project/>";
    WriteBytes(program, kImage + project + MakeTrailer(project.size()));

    const auto info = FindPayload(program);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->imageSize, kImage.size());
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
        {"no trailer", kImage},
        {"shorter than a trailer", "abc"},
        {"empty file", ""},
        {"another resource number", kImage + "abcd" + wrongResource},
        {"another magic", kImage + "abcd" + wrongMagic},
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

TEST(Payload, SetPayloadReplacesTheOldOneAndKeepsTheImageAndMode) {
    TempFolder tmp;
    const auto program = tmp.path() / "Corvane";
    WriteBytes(program, kImage);
    ::chmod(program.c_str(), 0755);

    ASSERT_TRUE(SetPayload(program, kDesignerMarker));
    EXPECT_EQ(ReadBytes(program), kImage + std::string(kDesignerMarker) + MakeTrailer(15));
    ASSERT_TRUE(SetPayload(program, kDesignerMarker));  // marking twice changes nothing
    EXPECT_EQ(ReadBytes(program), kImage + std::string(kDesignerMarker) + MakeTrailer(15));
    ASSERT_TRUE(SetPayload(program, "a project of more bytes"));
    std::string bytes;
    ASSERT_EQ(ReadPayload(program, bytes), PayloadStatus::Ok);
    EXPECT_EQ(bytes, "a project of more bytes");
    EXPECT_EQ(FindPayload(program)->imageSize, kImage.size());

    struct stat st {};
    ASSERT_EQ(::stat(program.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    EXPECT_FALSE(SetPayload(tmp.path() / "missing", kDesignerMarker));
}

}  // namespace
}  // namespace orv::compile
