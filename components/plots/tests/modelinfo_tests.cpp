// The model info file: what a write keeps, what a read takes over, and files
// that are not the view's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>

#include "components/plots/common/model3d/modelinfo.h"

using orv::model3d::ModelInfo;
using orv::model3d::ModelInfoFile;
using orv::model3d::ParseInfoNumber;
using orv::model3d::Vec3;

namespace {

class ModelInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("corvane-modelinfo-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string write(const std::string& text) {
        const auto p = dir_ / "info.xml";
        std::ofstream(p) << text;
        return p.string();
    }
    // A state unlike the defaults, so that what a read leaves shows.
    static ModelInfo arranged() {
        ModelInfo info;
        info.offset = {1.5f, -2.25f, 1e-7f};
        info.percentDepth = 37.5f;
        info.rotateX = 0.1f;
        info.rotateY = 3.0f;
        info.rotation = {0.36f, 0.48f, -0.8f, -0.8f, 0.6f, 0.0f, 0.48f, 0.64f, 0.6f};
        info.sensors = {{1, 2, 3}, {-4.5f, 0.1f, 123456.7f}};
        info.lights = {{10, 20, 30}};
        return info;
    }
    std::filesystem::path dir_;
};

TEST_F(ModelInfoTest, WriteThenReadRestoresTheArrangement) {
    const std::string path = (dir_ / "model.xml").string();
    // The text of the numbers does not follow the locale.
    const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    ASSERT_TRUE(ModelInfoFile::Write(path, arranged()));
    if (previous) std::setlocale(LC_NUMERIC, "C");
    ModelInfo back;
    ASSERT_TRUE(ModelInfoFile::Read(path, back));
    const ModelInfo want = arranged();
    EXPECT_EQ(back.offset, want.offset);
    EXPECT_EQ(back.percentDepth, want.percentDepth);
    EXPECT_EQ(back.rotateX, want.rotateX);
    EXPECT_EQ(back.rotateY, want.rotateY);
    EXPECT_EQ(back.rotation, want.rotation);
    EXPECT_EQ(back.sensors, want.sensors);
    EXPECT_EQ(back.lights, want.lights);

    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
    EXPECT_NE(text.find("<Info xCoord=\"1.5\" yCoord=\"-2.25\" zCoord=\"0.0000001\" PercentDepth=\"37.5\" gRotateX=\"0.1\" "
                        "gRotateY=\"3\" RotM00=\"0.36\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<Sensor number=\"2\" xCoord=\"-4.5\""), std::string::npos) << text;
    EXPECT_NE(text.find("<Light number=\"1\""), std::string::npos) << text;
}

TEST_F(ModelInfoTest, AnEmptyInfoEmptiesTheListsAndLeavesTheRest) {
    ModelInfo info = arranged();
    ASSERT_TRUE(ModelInfoFile::Read(write("<Model><Info/></Model>"), info));
    EXPECT_TRUE(info.sensors.empty());
    EXPECT_TRUE(info.lights.empty());
    EXPECT_EQ(info.percentDepth, 37.5f);
    EXPECT_EQ(info.rotation, arranged().rotation);
    EXPECT_EQ(info.offset, arranged().offset);
}

TEST_F(ModelInfoTest, ViewingDistanceIsAtLeastOne) {
    for (const auto& [text, want] : std::initializer_list<std::pair<const char*, float>>{
             {"0.3", 1.0f}, {"250", 250.0f}, {"-5", 1.0f}, {"abc", 1.0f}, {"", 37.5f}, {"nan", 1.0f}}) {
        SCOPED_TRACE(text);
        ModelInfo info = arranged();
        ASSERT_TRUE(ModelInfoFile::Read(write(std::string("<Model><Info PercentDepth=\"") + text + "\"/></Model>"), info));
        EXPECT_EQ(info.percentDepth, want);
    }
}

TEST_F(ModelInfoTest, OrderNumbersSensorsAndLights) {
    ModelInfo info;
    ASSERT_TRUE(ModelInfoFile::Read(write("<Model><Info>"
                                          "<Light number=\"3\" xCoord=\"9\" yCoord=\"9\" zCoord=\"9\"/>"
                                          "<Sensor number=\"7\" xCoord=\"1\" yCoord=\"2\" zCoord=\"3\"/>"
                                          "<Other/><!-- kept aside -->"
                                          "<Sensor number=\"1\" xCoord=\"4\" zCoord=\"\"/>"
                                          "</Info></Model>"),
                                    info));
    ASSERT_EQ(info.sensors.size(), 2u);
    EXPECT_EQ(info.sensors[0], (Vec3{1, 2, 3}));
    EXPECT_EQ(info.sensors[1], (Vec3{4, 0, 0}));
    ASSERT_EQ(info.lights.size(), 1u);
    EXPECT_EQ(info.lights[0], (Vec3{9, 9, 9}));
}

TEST_F(ModelInfoTest, FilesThatAreNotTheViewsLeaveTheState) {
    const std::string cases[] = {
        "<Model><!-- a comment first --><Info PercentDepth=\"5\"><Sensor/></Info></Model>",
        "<Model><Settings/><Info PercentDepth=\"5\"/></Model>",
        "<Model/>",
        "<Info PercentDepth=\"5\"/>",
        "<Model><Info PercentDepth=\"5\">",
        "not xml at all",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        ModelInfo info = arranged();
        EXPECT_FALSE(ModelInfoFile::Read(write(text), info));
        EXPECT_EQ(info.percentDepth, 37.5f);
        EXPECT_EQ(info.sensors.size(), 2u);
    }
    ModelInfo info = arranged();
    EXPECT_FALSE(ModelInfoFile::Read((dir_ / "missing.xml").string(), info));
    EXPECT_FALSE(ModelInfoFile::Read(dir_.string(), info));
    EXPECT_EQ(info.sensors.size(), 2u);
}

TEST(ModelInfoNumbers, ReadTheNumberAtTheStart) {
    for (const auto& [text, want] : std::initializer_list<std::pair<const char*, float>>{
             {"12.5", 12.5f}, {"12.5e1x", 125.0f}, {" +3", 3.0f}, {"-0.25;", -0.25f}, {"1,5", 1.0f}, {"abc", 0.0f},
             {"", 0.0f}, {"inf", 0.0f}, {"1e39", 0.0f}, {"-1e-50", -0.0f}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseInfoNumber(text), want);
    }
}

}  // namespace
