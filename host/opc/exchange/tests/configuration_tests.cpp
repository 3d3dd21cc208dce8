/*
 * Checks how the semicolon lists of the components become items, and how the items become the
 * table of hosts, servers and tags. The fixture flattens the table into rows that carry the
 * owner's window, so one comparison shows both the grouping and the owner of each item.
 */
#include "exchangetest.h"

#include "host/opc/exchange/configuration.h"

using namespace orv::opc;
using namespace orv::opc::testing;

namespace {

using Names = std::vector<std::string>;

// A semicolon ends a name and does not open another, so "A;" gives one name, while ";;" gives two
// empty ones and "A;;B" keeps the empty name in the middle.
TEST(OpcNames, ListsSplitAtSemicolons) {
    struct Case {
        const char* list;
        Names names;
    } const cases[] = {
        {"", {}},          {"A", {"A"}},           {"A;", {"A"}},          {"A;B", {"A", "B"}},
        {";", {""}},       {";;", {"", ""}},       {";A", {"", "A"}},      {"A;;B", {"A", "", "B"}},
        {"A;B;", {"A", "B"}}, {"Узел 1;Узел 2", {"Узел 1", "Узел 2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitOpcNames(c.list), c.names) << c.list;
}

class OpcConfiguration : public ExchangeBench {
protected:
    struct Item {
        std::string host, server, tag;
        orv::win::HWND window;
        bool operator==(const Item&) const = default;
    };
    std::vector<Item> Table() {
        std::vector<Item> out;
        for (const auto& h : table_.Hosts())
            for (const auto& s : h->servers)
                for (const auto& i : s->items) out.push_back({h->name, s->name, i->tag, i->window});
        return out;
    }
};

TEST_F(OpcConfiguration, ItemsAreMatchedByPositionAndBelongToTheFirstComponentThatNamesThem) {
    ListInput& first = Input("A;B", "S1;S2;S3", "T1;T2");
    ListInput& second = Input("A;B", "S1;S1", "T1;T1");
    Input("A", "S9", "T9", "ORV.Other.1");  // another kind of component
    ListInput& closed = Input("A", "S8", "T8");
    closed.destroy();
    ListInput& caseOnly = Input("a", "S1", "T3");  // the host A, whatever its case
    Input("", "", "");
    Input("A", "", "T1");

    const auto items = CollectOpcConfiguration(model_);
    // Two items each from the first two components and one from caseOnly. S3 has no host or tag at
    // its position. The second A/S1/T1 still counts here and drops out when the table is built,
    // which leaves four rows.
    ASSERT_EQ(items.size(), 5u);
    BuildOpcHostTable(table_, items);
    EXPECT_EQ(Table(), (std::vector<Item>{{"A", "S1", "T1", first.handle()},
                                          {"A", "S1", "T3", caseOnly.handle()},
                                          {"B", "S2", "T2", first.handle()},
                                          {"B", "S1", "T1", second.handle()}}));
    EXPECT_EQ(table_.hostCount(), 2u);
}

}  // namespace
