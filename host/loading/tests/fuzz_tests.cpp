// The loader on damaged and random input: whatever the bytes, it either loads
// what it can or reports the file, and never crashes.
#include <gtest/gtest.h>

#include <random>

#include "loadtest.h"
#include "platform/fileio/testing/mutate.h"

using namespace loadtest;

namespace {

std::string seed() {
    const std::string a = "{11111111-0000-4000-8000-00000000000A}", b = "{11111111-0000-4000-8000-00000000000B}";
    return project("<CompileParams CX=\"1\" CY=\"2\"/><Page name=\"p\" Left=\"1\" Right=\"5\">" +
                       component(a, kPartProgId, kPartClsid, true, "Caption=\"x.y\" Width=\"10\" Count=\"3\"") +
                       component(a, kPartProgId, kPartClsid, false, "Top=\"-4\" IsDebug=\"True\" Gain=\"1e39\"") +
                       component(b, kPartProgId, kPartClsid, false, "Huge=\"-1\" Mask=\"-7\"") +
                       component(b, "GroupBox", "{00000000-0000-0000-0000-000000000000}", false, "GroupColor=\"x\"") +
                       "</Page><ConnectionLink firstContNum=\"3\" firstCont_hostGUID=\"" + a +
                       "\" secondContNum=\"999999\" secondCont_hostGUID=\"" + b + "\"/>",
                   "ProjectXMLVersion=\"1.1\" ComponentCount=\"2000000000\" ConnLinkCount=\"-1\"");
}

TEST(LoaderFuzz, MutatedProjectsNeverCrash) {
    std::string error;
    ASSERT_TRUE(registerTestComponents(&error)) << error;
    std::mt19937 rng(20261216);
    const std::string base = seed();
    const std::string tokens[] = {"<", ">", "/>", "\"", "=", "Page", "Component", "ConnectionLink", "True", "False",
                                  "-2147483648", "99999999999", "{", "}", "&amp;", "&#0;", "\xFF", "\x00", "<Page>",
                                  "IsOperatorView=\"True\""};
    int loaded = 0;
    for (int round = 0; round < 300; ++round) {
        const std::string text = orv::fileio::testing::Mutate(base, tokens, rng, 8);
        Stage stage;
        loaded += stage.load(text);
        EXPECT_FALSE(stage.model.loading);
        EXPECT_LE(stage.model.RecordCount(), CCommon::kMaxRecordIndex + 1);
    }
    // Many of the damaged files are still projects and went through the whole
    // load (a file with bytes that are not UTF-8 is refused whole).
    EXPECT_GT(loaded, 20);
}

}  // namespace
