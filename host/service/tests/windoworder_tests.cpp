// The stacking order of the component windows, restored on the user-interface thread.
//
// The run list's queue order (queues 20, 20, 10, 20 start as C, B, A, D) and
// the scenario's neighbour list are the run command's and are tested with it (host/run/tests/order_tests.cpp:
// TheRunListIsSortedByQueueWithTheGapHalvingExchange, AScenarioIsOfferedEveryComponentOnceByItsOperatorCopy).

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "host/service/windoworder.h"
#include "platform/win/window.h"
#include "servicetest.h"

using namespace orv::service;

namespace {

class WindowOrder : public ::testing::Test, public servicetest::Fixture {
protected:
    // The place of record index's window among its siblings, 0 for the top.
    int depth(int index) {
        const auto order = orv::win::FromHandle(oper.window())->children();
        const auto w = model.Record(index)->control->handle();
        return int(std::find(order.begin(), order.end(), w) - order.begin());
    }
};

TEST_F(WindowOrder, AnOperatorComponentWithSortIndexFiveLiesAboveOneWithTwoAndTheIndicesStartAgainFromZero) {
    const int high = place("High");
    const int low = place("Low");
    const int middle = place("Middle");
    const int designCopy = place("Design", true);
    model.Record(high)->sortIndex = 5;
    model.Record(low)->sortIndex = 2;
    model.Record(middle)->sortIndex = 3;
    model.Record(designCopy)->sortIndex = 9;  // a design copy counts as 0
    // The one placed last lies on top now.
    ASSERT_LT(depth(middle), depth(high));

    ASSERT_TRUE(ReorderComponentWindows(model));
    EXPECT_LT(depth(high), depth(middle));
    EXPECT_LT(depth(middle), depth(low));
    EXPECT_EQ(model.Record(designCopy)->sortIndex, 0);
    EXPECT_EQ(model.Record(low)->sortIndex, 1);
    EXPECT_EQ(model.Record(middle)->sortIndex, 2);
    EXPECT_EQ(model.Record(high)->sortIndex, 3);

    // A second pass keeps the order it made.
    ASSERT_TRUE(ReorderComponentWindows(model));
    EXPECT_LT(depth(high), depth(middle));
    EXPECT_EQ(model.Record(high)->sortIndex, 3);
}

TEST_F(WindowOrder, ANumberingOnceMadeStaysThroughTheNextPassAsAProjectSavedAndOpenedAgainKeepsIt) {
    // A project written without sort indexes: every copy at 0, design and operator copies interleaved.
    const int a = place("A");
    const int d1 = place("D1", true);
    const int b = place("B");
    const int d2 = place("D2", true);
    ASSERT_TRUE(ReorderComponentWindows(model));
    std::vector<std::int32_t> first;
    for (int i : {a, d1, b, d2}) first.push_back(model.Record(i)->sortIndex);
    EXPECT_EQ(first, (std::vector<std::int32_t>{2, 0, 3, 1}));  // design copies first, then A above B
    ASSERT_TRUE(ReorderComponentWindows(model));
    for (int k = 0; int i : {a, d1, b, d2}) EXPECT_EQ(model.Record(i)->sortIndex, first[std::size_t(k++)]);
    EXPECT_LT(depth(b), depth(a));
}

TEST_F(WindowOrder, ARecordWithoutAWindowTakesNoPlace) {
    const int a = place("A");
    const int gone = place("Gone");
    const int b = place("B");
    model.Record(a)->sortIndex = 7;
    model.Record(b)->sortIndex = 1;
    model.Record(gone)->sortIndex = 4;
    model.RemoveRecord(gone);
    ASSERT_TRUE(ReorderComponentWindows(model));
    EXPECT_EQ(model.Record(b)->sortIndex, 0);
    EXPECT_EQ(model.Record(a)->sortIndex, 1);
    EXPECT_LT(depth(a), depth(b));
}

TEST_F(WindowOrder, ARequestFromAnotherThreadRunsOnTheUserInterfaceThreadOnTheTableAsItIsThen) {
    const int a = place("A");
    const int b = place("B");
    model.Record(a)->sortIndex = 5;
    model.Record(b)->sortIndex = 2;
    CWindowOrderTask task(model);

    // Off the user-interface thread the pass itself refuses to run.
    bool ranElsewhere = true;
    std::thread([&] { ranElsewhere = ReorderComponentWindows(model); }).join();
    EXPECT_FALSE(ranElsewhere);

    std::thread([&] {
        task.Request();
        task.Request();  // joins the queued pass
    }).join();
    EXPECT_TRUE(task.pending());
    EXPECT_EQ(model.Record(a)->sortIndex, 5);  // nothing changed off the thread

    // The table changes before the queued pass runs: the pass sees it so.
    const int c = place("C");
    model.Record(c)->sortIndex = 9;
    orv::win::processPostedMessages();
    EXPECT_FALSE(task.pending());
    EXPECT_EQ(task.passes(), 1);
    EXPECT_EQ(model.Record(b)->sortIndex, 0);
    EXPECT_EQ(model.Record(a)->sortIndex, 1);
    EXPECT_EQ(model.Record(c)->sortIndex, 2);
    EXPECT_LT(depth(c), depth(a));
    EXPECT_LT(depth(a), depth(b));
}

TEST_F(WindowOrder, ARequestQueuedBeforeTheTaskGoesIsDropped) {
    const int a = place("A");
    model.Record(a)->sortIndex = 5;
    {
        CWindowOrderTask task(model);
        task.Request();
    }
    orv::win::processPostedMessages();
    EXPECT_EQ(model.Record(a)->sortIndex, 5);
}

}  // namespace
