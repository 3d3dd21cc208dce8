// The database table's stored settings through its plugin: the three
// entries under each keyword and colour name, the password kept as a secret,
// and components stored by earlier versions (their pins and their defaults).
#include <gtest/gtest.h>

#include "components/io/tests/dbtable/dbtable_testing.h"
#include "framework/testing/testcontainer.h"
#include "platform/ole/olecontrol.h"

namespace dbtabletest {
namespace {

// Runs parallel to kColours: the same index in both names the keyword and the colour of one rule.
const char* const kKeywords[] = {"ErrorKey1",   "ErrorKey2",   "ErrorKey3",
                                 "WarningKey1", "WarningKey2", "WarningKey3"};
const char* const kColours[] = {"ErrorKey1Color",   "ErrorKey2Color",   "ErrorKey3Color",
                                "WarningKey1Color", "WarningKey2Color", "WarningKey3Color"};

// Keeps the stored order and the repeated names, which the order and count checks rely on.
std::vector<std::string> Names(const CPropertyBag& bag) {
    std::vector<std::string> out;
    for (const auto& e : bag.entries()) out.push_back(e.name);
    return out;
}

// The bag with its version set to another.
CPropertyBag WithVersion(const CPropertyBag& bag, std::uint32_t version) {
    // The bag is rebuilt entry by entry, so order, repeated names and secret flags stay as they
    // were. A bag without a version entry comes out unchanged.
    CPropertyBag out;
    for (const auto& e : bag.entries())
        out.add(e.name, e.name == kVersionProperty ? Variant(static_cast<std::int32_t>(version)) : e.value, e.secret);
    return out;
}

TEST(TableSettings, EveryKeywordAndColourSurvivesASaveAndThePasswordIsASecret) {
    // Made with false it is the design page's twin, which has no panel; storing settings does not
    // need one.
    TableComponent table(false);
    ASSERT_TRUE(table.ok()) << table.error();
    for (int i = 0; i < 6; ++i) {
        // Each rule gets values of its own, k0;x with 0x10 up to k5;x with 0x60, so entries
        // swapped under a shared name would show.
        table.put(kKeywords[i], Variant("k" + std::to_string(i) + ";x"));
        table.put(kColours[i], Variant(std::int32_t(0x10 * (i + 1))));
    }
    // The semicolon and the closing brace both have a meaning in ODBC connection strings; here
    // they must come back unchanged.
    table.put("Password", Variant(std::string("p;w}")));
    table.put("Limit", Variant(std::int32_t(-5)));
    EXPECT_EQ(table.get("Limit"), Variant(std::int32_t(0))) << "a limit is no fewer than no rows";
    CPropertyBag saved;
    table.control()->Save(saved);

    // In the order they are stored, three entries under each shared name.
    const auto names = Names(saved);
    // Gives the first position of a name, so a name stored three times is placed by its first
    // entry.
    auto place = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    const std::vector<std::string> order = {"IP-адрес сервера", "Источник данных (DSN)", "База данных",
                                            "Имя пользователя", "Пароль пользователя", "Таблица",
                                            "Разделитель столбца", "Столбец, значения которого будут на выходе",
                                            "Столбец с меткам времени", "Ключевое слово ошибки",
                                            "Ключевое слово предупреждения", "Цвет выделения ошибки",
                                            "Цвет выделения предупреждения", "Лимит записей", "Лимит поиска"};
    // Only the relative order is checked; other entries may stand between these.
    for (std::size_t i = 1; i < order.size(); ++i) EXPECT_LT(place(order[i - 1]), place(order[i])) << order[i];
    for (const char* shared : {"Ключевое слово ошибки", "Ключевое слово предупреждения", "Цвет выделения ошибки",
                               "Цвет выделения предупреждения"})
        EXPECT_EQ(std::count(names.begin(), names.end(), shared), 3) << shared;
    // Comparing the flag with the name test works both ways: the password must be marked and no
    // other entry may be.
    for (const auto& e : saved.entries())
        EXPECT_EQ(e.secret, e.name == "Пароль пользователя") << e.name;
    // The member goes by its property name here, not by the name it is stored under. Methods and
    // other kinds of member are passed over.
    for (const auto& m : table.control()->members())
        if (m.kind == orv::com::MemberKind::Property) EXPECT_EQ(m.secret, m.name == "Password") << m.name;

    // A second component starts from its defaults, so the values below can only come from the bag.
    TableComponent again(false);
    ASSERT_TRUE(again.ok()) << again.error();
    again.control()->Load(saved);
    for (int i = 0; i < 6; ++i) {
        // Three entries share each stored name, so a load that went by name alone and took the
        // first would give k0;x to all three error keywords.
        EXPECT_EQ(again.get(kKeywords[i]), Variant("k" + std::to_string(i) + ";x")) << kKeywords[i];
        EXPECT_EQ(again.get(kColours[i]), Variant(std::int32_t(0x10 * (i + 1)))) << kColours[i];
    }
    EXPECT_EQ(again.get("Password"), Variant(std::string("p;w}")));
    // The delimiter was not set in either component, so this is its default after a save and a
    // load.
    EXPECT_EQ(again.get("Delimiter"), Variant(std::string("|")));
}

// A component stored by an earlier version: the pins it had then, and the
// defaults of what came later.
TEST(TableSettings, EarlierVersionsHaveTheirPinsAndTheDefaultsOfLaterSettings) {
    std::string error;
    const std::string clsid = orv::testing::registerComponentLibrary("ORVDataBase", {}, &error);
    ASSERT_FALSE(clsid.empty()) << error;
    CPropertyBag current;
    {
        TableComponent table(false);
        ASSERT_TRUE(table.ok()) << table.error();
        // Every value set here differs from its default (100, 1000, 255, 0xFFFF and two empty
        // texts), so the checks below can tell a stored value from a default.
        table.put("Limit", Variant(std::int32_t(7)));
        table.put("SearchLimit", Variant(std::int32_t(8)));
        table.put("ErrorKey1Color", Variant(std::int32_t(1)));
        table.put("WarningKey1Color", Variant(std::int32_t(2)));
        table.put("ErrorKey1", Variant(std::string("e")));
        table.put("Column", Variant(std::string("c")));
        table.control()->Save(current);
    }
    // One row for each stored version, newest first, with what a component loaded from it must
    // show. Going down, settings fall back to their defaults step by step: the limits at 0x30005,
    // the colours at 0x30003, the keyword at 0x10008, the column at 0x10005.
    const struct {
        std::uint32_t version;
        std::vector<std::string> pins;  // without the property manager's
        std::int32_t limit, searchLimit, errorColour, warningColour;
        const char* errorKey;
        const char* column;
    } cases[] = {
        {0x30007, {"Вход", "Поиск", "Вкл./Выкл.", "Состояние", "Выход", "Данные", "Время", "Таблица", "Текст", "Номер"},
         7, 8, 1, 2, "e", "c"},
        {0x30005, {"Вход", "Поиск", "Вкл./Выкл.", "Состояние", "Выход", "Данные", "Время", "Таблица"},
         100, 1000, 1, 2, "e", "c"},
        {0x30003, {"Вход", "Поиск", "Вкл./Выкл.", "Состояние", "Выход", "Данные", "Время", "Таблица"},
         100, 1000, 255, 0xFFFF, "e", "c"},
        {0x10008, {"Вход", "Поиск", "Вкл./Выкл.", "Состояние", "Выход"}, 100, 1000, 255, 0xFFFF, "", "c"},
        {0x10005, {"Вход", "Поиск", "Вкл./Выкл.", "Состояние"}, 100, 1000, 255, 0xFFFF, "", ""},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.version);
        orv::testing::TestContainer page(true);
        // Only the version number changes; the entries of later settings stay in the bag. At
        // 0x30005 the bag still holds a limit of 7 but 100 is expected, so the version decides
        // what is read, not whether an entry is there.
        CPropertyBag bag = WithVersion(current, k.version);
        const int index = page.add(createControl(clsid, &error), bag);
        ASSERT_GE(index, 0) << error;
        const COrvBasicOle* table = page.component(index);
        // The property manager's pin is left out here and checked on its own below.
        std::vector<std::string> pins;
        for (const auto& p : table->m_pins)
            if (p.direction != orv::proto::PIN_MANAGER_INPUT) pins.push_back(p.name);
        EXPECT_EQ(pins, k.pins);
        EXPECT_EQ(table->m_pins.back().direction, orv::proto::PIN_MANAGER_INPUT);
        // The manager's pin comes last and takes the next number: 11 after the ten pins of
        // 0x30007, 5 after the four of 0x10005.
        EXPECT_EQ(table->m_pins.back().pinId, static_cast<int>(k.pins.size()) + 1);
        COleControl* control = page.control(index);
        auto get = [&](const char* name) {
            Variant v;
            control->getProperty(control->idOfName(name), v);
            return v;
        };
        EXPECT_EQ(get("Limit"), Variant(k.limit));
        EXPECT_EQ(get("SearchLimit"), Variant(k.searchLimit));
        // This colour was not set before the save, so it is the default 255 in every version,
        // whether it was read or filled in.
        EXPECT_EQ(get("ErrorKey2Color"), Variant(std::int32_t(255)));
        EXPECT_EQ(get("ErrorKey1Color"), Variant(k.errorColour));
        EXPECT_EQ(get("WarningKey1Color"), Variant(k.warningColour));
        EXPECT_EQ(get("ErrorKey1"), Variant(std::string(k.errorKey)));
        EXPECT_EQ(get("Column"), Variant(std::string(k.column)));
        page.close(index);
    }
}

}  // namespace
}  // namespace dbtabletest
