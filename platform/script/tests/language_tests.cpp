#include <gtest/gtest.h>
#include "platform/script/script_control.h"
using namespace orv::script;
TEST(Smoke, Runs) {
    ScriptControl sc;
    sc.addCode("Function F(a)\n F = a * 2\nEnd Function\n");
    EXPECT_EQ(sc.run("F", {Variant(21)}).toLong(), 42);
}
