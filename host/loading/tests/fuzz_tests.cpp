// The loader on damaged and random input: whatever the bytes, it either loads
// what it can or reports the file, and never crashes.
#include <gtest/gtest.h>

#include <random>

#include "loadtest.h"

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
        std::string text = base;
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const std::size_t at = rng() % text.size();
            switch (rng() % 4) {
            case 0: text.erase(at, 1 + rng() % 20); break;
            case 1: text.insert(at, tokens[rng() % std::size(tokens)]); break;
            case 2: text[at] = char(rng() % 256); break;
            default: text.insert(at, text.substr(rng() % text.size(), rng() % 200)); break;
            }
        }
        Stage stage;
        loaded += stage.load(text);
        EXPECT_FALSE(stage.model.loading);
        EXPECT_LE(stage.model.RecordCount(), CCommon::kMaxRecordIndex + 1);
    }
    // Many of the damaged files are still projects and went through the whole load.
    EXPECT_GT(loaded, 30);
}

}  // namespace
