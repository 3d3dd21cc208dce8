// The shared result mechanics on a front-end of the tests' own whose
// program emits results larger than the buffers: every block is cut to its
// lent buffer and pushed with the count copied.
#include "components/analysis/tests/analysistest.h"

using namespace analysistest;
using namespace orv::proto;

namespace {

TEST_F(AnalysisTest, BlocksLargerThanTheirBuffersAreCutAndTheCountMatches) {
    orv::testing::TestContainer page;
    host.serve(page);
    std::string error;
    const int c = page.add(orv::testing::registerComponentLibrary("AnalysisFakeBlocks", ANALYSIS_FAKES_DIR, &error), &error);
    ASSERT_GE(c, 0) << error;
    auto probe = orv::com::makeRef<orv::testing::Probe>(
        std::vector<orv::testing::Probe::PinSpec>{{PIN_INPUT, IN_PARRAY, VALUE_FLOAT_ARRAY}});
    const int p = page.add(orv::com::Ref<COleControl>(probe.get()));
    for (int pin = 1; pin <= 3; ++pin) page.link(c, pin, p, 1);
    page.setRunMode(true);
    host.advance(300);
    ASSERT_EQ(probe->received.size(), 3u);
    const int firstOfBlock[] = {0, 2000, 5000};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& got = probe->received[i].array;
        ASSERT_EQ(got.size(), 408u) << i;
        for (std::size_t k = 0; k < got.size(); ++k) ASSERT_EQ(got[k], float(firstOfBlock[i] + int(k))) << i << " " << k;
    }
    page.setRunMode(false);
}

}  // namespace
