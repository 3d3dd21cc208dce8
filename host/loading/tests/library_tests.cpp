// The component library description and the ignore list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "platform/xml/xmldocument.h"
#include "platform/com/class_registry.h"
#include "loadtest.h"

using namespace loadtest;

namespace {

struct IgnoreCase {
    const char* name;
    std::string text;
    std::vector<std::string> progIds;  // of the kept records
    std::vector<int> numbers;
};

TEST(IgnoreList, Parser) {
    std::string many;
    for (int i = 0; i < 1001; ++i) many += "<begin><" + std::to_string(i) + "><n><P" + std::to_string(i) + "><h><end>";
    const std::vector<IgnoreCase> cases = {
        {"one record", "<begin><1><Сумма><ORV.Sum.1><помощь><end>", {"ORV.Sum.1"}, {1}},
        {"line breaks and text between fields", "junk\n<begin>\n <7>\r\n x <name>\n<P.1> <h>\n<end>tail", {"P.1"}, {7}},
        {"an empty name is not kept", "<begin><1><><ORV.Sum.1><h><end><begin><2><n><ORV.B.1><h><end>", {"ORV.B.1"}, {2}},
        {"a last begin without end", "<begin><1><n><A><h><end><begin><2><n><B><h>", {"A"}, {1}},
        {"fields after the fourth are ignored", "<begin><3><n><A><h><x><y><end>", {"A"}, {3}},
        {"missing fields are empty", "<begin><3><n><end>", {""}, {3}},
        {"a number without digits is 0", "<begin><x12><n><A><end>", {"A"}, {0}},
        {"a field without its closing bracket ends the record", "<begin><1><n><A<end>", {""}, {1}},
        {"no records", "nothing here <end><begin>", {}, {}},
        {"more than 1000 records", many, {}, {}},
    };
    for (const IgnoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto records = ParseIgnoreList(c.text);
        if (std::string(c.name) == "more than 1000 records") {
            ASSERT_EQ(records.size(), 1000u);
            EXPECT_EQ(records.back().progId, "P999");
            continue;
        }
        ASSERT_EQ(records.size(), c.progIds.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].progId, c.progIds[i]);
            EXPECT_EQ(records[i].number, c.numbers[i]);
            EXPECT_FALSE(records[i].inOperate);
        }
    }
}

// A palette that keeps what it was given.
class RecordingPalette : public PaletteSink {
public:
    std::vector<std::string> items;
    int images = 1;
    int AppendComponentIcon(const std::string&) override { return images++; }
    void AppendGroupIcon(int) override { ++images; }
    Item AddGroupItem(int image, const std::string& name) override {
        items.push_back("group " + std::to_string(image) + " " + name);
        return Item(items.size());
    }
    Item AddComponentItem(int image, const std::string& name, Item group, int index) override {
        items.push_back("component " + std::to_string(image) + " " + name + " in " + std::to_string(group) + " at " +
                        std::to_string(index));
        return Item(items.size());
    }
};

class Library : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(registerTestComponents(&error)) << error;
        catalogue.SetScadaFolder(folder.folder());
    }
    Stage stage;
    TestHost& host = stage.host;
    TempFolder folder;
    RecordingPalette palette;
    LibraryCatalogue catalogue{stage.model, host, &palette};
};

TEST_F(Library, DescriptionFillsThePaletteWithRegisteredComponents) {
    writeFile(folder.file("_IgnoreInfo.inf"), "\xEF\xBB\xBF<begin><1><Слушатель><CVLOAD.Listener.1><><end>");
    writeFile(folder.file("_LibInfo.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Library>\n"
              " <Page icon=\"5\"><Component name=\"Hidden\" ProgID=\"CVLOAD.Part.1\"/></Page>\n"
              " <Page root=\"Логика\" icon=\"7\">\n"
              "  <Component name=\"Часть\" ProgID=\"CVLOAD.Part.1\"><Property inOperate=\"True\" InDesign=\"true\" "
              "help=\"справка\"/></Component>\n"
              "  <Component name=\"Без ProgID\"/>\n"
              "  <Component name=\"Слушатель\" ProgID=\"CVLOAD.Listener.1\"><Other/><Property inOperate=\"True\"/></Component>\n"
              "  <Component name=\"Нет такого\" ProgID=\"ORV.Missing.1\"/>\n"
              " </Page>\n"
              " <Page root=\"Вторая\"/>\n"
              " <Other root=\"x\"/>\n"
              "</Library>\n");
    catalogue.LoadComponentLibrary();
    EXPECT_TRUE(catalogue.libraryLoaded());

    const auto& records = catalogue.libraryRecords();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].progId, "ROOT");
    EXPECT_EQ(records[0].number, 1);
    EXPECT_EQ(records[0].icon, 7);
    EXPECT_EQ(records[1].name, "Часть");
    EXPECT_TRUE(records[1].inOperate);
    EXPECT_FALSE(records[1].InDesign);  // "true" is not "True"
    EXPECT_EQ(records[1].help, "справка");
    EXPECT_EQ(records[2].progId, "CVLOAD.Listener.1");
    EXPECT_FALSE(records[2].inOperate);  // its Property is not its first child
    EXPECT_EQ(records[3].progId, "ORV.Missing.1");
    EXPECT_EQ(records[4].name, "Вторая");
    EXPECT_EQ(records[4].number, 2);

    // Groups first, then the components; the unregistered one is logged and left out.
    EXPECT_EQ(palette.items, (std::vector<std::string>{"group 1 Логика", "group 2 Вторая", "component 3 Часть in 1 at 0",
                                                       "component 4 Слушатель in 1 at 1"}));
    ASSERT_EQ(catalogue.entries().size(), 2u);
    EXPECT_EQ(catalogue.entries()[0].groupName, "Логика");
    EXPECT_EQ(catalogue.entries()[0].clsid.toString(), kPartClsid);
    EXPECT_EQ(stage.model.paletteItems.size(), 2u);
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0].text, "Внимание. Компонент не зарегистрирован: ORV.Missing.1");
    EXPECT_EQ(host.log[0].level, 2);

    // The ignore list is in the model for the loader.
    EXPECT_EQ(stage.model.ignoreList, (std::vector<std::string>{"CVLOAD.Listener.1"}));
    EXPECT_FALSE(host.busy);
}

TEST_F(Library, AComponentWhoseLibraryFileIsGoneIsLeftOut) {
    orv::com::ClassInfo info;
    info.clsid = orv::com::Guid::create();
    info.progId = "CVLOAD.Gone.1";
    info.file = folder.file("libGone.so");
    info.control = true;
    ASSERT_TRUE(orv::com::ClassRegistry().registerClass(info));
    writeFile(folder.file("_IgnoreInfo.inf"), "");
    writeFile(folder.file("_LibInfo.xml"),
              "<L><Page root=\"g\"><Component name=\"n\" ProgID=\"CVLOAD.Gone.1\"/></Page></L>");
    catalogue.LoadComponentLibrary();
    EXPECT_TRUE(catalogue.entries().empty());
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0].text, "!Внимание. Компонент CVLOAD.Gone.1 зарегистрирован, но файл .ocx не найден");
    EXPECT_EQ(host.log[0].level, 2);
    orv::com::ClassRegistry().unregisterClass(info.clsid, info.progId);
}

TEST_F(Library, MissingAndBrokenFiles) {
    catalogue.LoadComponentLibrary();
    ASSERT_EQ(host.messages.size(), 1u);  // the ignore list is missing
    EXPECT_EQ(host.messages[0], folder.file("_IgnoreInfo.inf") + ": Файл не найден");
    EXPECT_TRUE(palette.items.empty());
    EXPECT_TRUE(stage.model.ignoreList.empty());

    host.messages.clear();
    writeFile(folder.file("_IgnoreInfo.inf"), "");
    writeFile(folder.file("_LibInfo.xml"), "<Library><Page root=\"x\">");
    catalogue.LoadLibraryXml(true);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "Ошибка открытия файла проекта. Ошибка открытия XML");
    EXPECT_TRUE(catalogue.libraryRecords().empty());

    host.messages.clear();
    catalogue.SetScadaFolder("");
    catalogue.LoadLibraryXml(true);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(Library, FilesThatAreNoFileOrAboveTheirBoundAreRefusedAtOnce) {
    ASSERT_EQ(::mkfifo(folder.file("_IgnoreInfo.inf").c_str(), 0600), 0);
    writeFile(folder.file("_LibInfo.xml"), "<Library><Page root=\"x\"/></Library>");
    std::filesystem::resize_file(folder.file("_LibInfo.xml"), kMaxLibraryFileBytes + 1);
    const auto start = std::chrono::steady_clock::now();
    catalogue.LoadComponentLibrary();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0], folder.file("_IgnoreInfo.inf") + ": не является обычным файлом");
    EXPECT_EQ(host.messages[1], "Ошибка открытия файла проекта. Ошибка открытия XML");
    EXPECT_EQ(host.logged("файл больше 16 МБ"), 1);
    EXPECT_TRUE(catalogue.libraryRecords().empty());
    EXPECT_TRUE(stage.model.ignoreList.empty());
    EXPECT_FALSE(host.busy);
}

TEST_F(Library, NullCharactersOfTheIgnoreListAreSkipped) {
    writeFile(folder.file("_IgnoreInfo.inf"), std::string("<beg\0in><1><n><A\0B><h><end>", 27));
    catalogue.LoadIgnoreList();
    ASSERT_EQ(catalogue.ignoreRecords().size(), 1u);
    EXPECT_EQ(catalogue.ignoreRecords()[0].progId, "AB");
}

}  // namespace
