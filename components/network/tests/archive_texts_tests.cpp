// The archive client's error codes and texts, its dotted quads, and the port
// it takes from the settings.
#include <cerrno>
#include <cstring>

#include "components/network/archive_client/ipv4.h"
#include "components/network/archive_client/settings.h"
#include "components/network/archive_client/wsaerror.h"
#include "components/network/tests/network_testing.h"
#include "platform/registry/store.h"

namespace {

using namespace orv::archive;

// Tables of inputs and expected results drive the archive client's conversions, and SCOPED_TRACE
// names the row when one fails. WsaFromErrno turns an errno into a code and WsaErrorText turns a
// code into text, so the two error tests cover both halves of one path. The address test and the
// error tests keep no state. The settings test does: its writes go to the same registry entry,
// each replacing the last, so its steps must stay in order.
TEST(ArchiveErrors, SystemErrorsBecomeTheCodesTheClientBranchesOn) {
    struct Case {
        int error;
        int code;
    } cases[] = {
        {ECONNREFUSED, 10061}, {ECONNRESET, 10054}, {ECONNABORTED, 10053}, {ENOTCONN, 10057}, {ESHUTDOWN, 10058},
        {ETIMEDOUT, 10060},    {EWOULDBLOCK, 10035}, {EAGAIN, 10035},       {EPIPE, 10054},    {EHOSTUNREACH, 10065},
        {ENETUNREACH, 10051},  {EINPROGRESS, 10036}, {EISCONN, 10056},      {EMSGSIZE, 10040}, {ECANCELED, 995},
        {0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Two errnos may share a code: EPIPE reads as 10054 just as ECONNRESET does.
        EXPECT_EQ(WsaFromErrno(c.error), c.code);
    }
    // An errno that would read as one of the small named codes is not left as it is.
    EXPECT_NE(WsaErrorText(WsaFromErrno(ENXIO)).rfind("WSA_INVALID_HANDLE", 0), 0u);
}

TEST(ArchiveErrors, TextsNameTheCodeAndGiveTheSystemsExplanation) {
    // The explanation is asked of strerror at run time, so the expected texts follow the
    // platform's own wording.
    auto systemText = [](int error) { return std::string(std::strerror(error)); };
    struct Case {
        int code;
        std::string text;
    } cases[] = {
        {10061, "WSAECONNREFUSED: " + systemText(ECONNREFUSED)},
        {10054, "WSAECONNRESET: " + systemText(ECONNRESET)},
        {10057, "WSAENOTCONN: " + systemText(ENOTCONN)},
        {10040, "WSAEMSGSIZE: " + systemText(EMSGSIZE)},
        {997, "WSA_IO_PENDING: " + systemText(EINPROGRESS)},
        {87, "WSA_INVALID_PARAMETER: " + systemText(EINVAL)},
        {1460, "Code 1460: " + systemText(ETIMEDOUT)},
        {5, "Code 5: " + systemText(5)},
        {12345, "Code 12345: Windows has no explanation for this error"},
        {10091, "WSASYSNOTREADY: Windows has no explanation for this error"},
        {11001, "WSAHOST_NOT_FOUND: Windows has no explanation for this error"},
        {-1, "Code 4294967295: Windows has no explanation for this error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Name and explanation are found separately: 1460 has an explanation but no name, 10091 a
        // name but no explanation. The number is printed unsigned, so -1 reads 4294967295.
        EXPECT_EQ(WsaErrorText(c.code), c.text);
    }
}

TEST(ArchiveAddresses, DottedQuadsAreReadStrictlyAndWrittenPlainly) {
    struct Case {
        const char* text;
        // nullopt means refused, which keeps a bad text apart from the valid address 0.0.0.0.
        std::optional<IPv4Address> address;
    } cases[] = {
        {"192.168.0.17", IPv4Address{192, 168, 0, 17}},
        {" 10.0.0.1", IPv4Address{10, 0, 0, 1}},
        {"\t 1.2.3.4 ", IPv4Address{1, 2, 3, 4}},
        {"255.255.255.255", IPv4Address{255, 255, 255, 255}},
        {"1.2.3.4<5.6.7.8", IPv4Address{1, 2, 3, 4}},  // the rest is another address's
        {"1.2.3", std::nullopt},
        {"1.2.3.x", std::nullopt},
        {"1.2.3.", std::nullopt},
        {"1..2.3.4", std::nullopt},
        {"x1.2.3.4", std::nullopt},
        {"      1", std::nullopt},
        {"1.2.3.256", std::nullopt},  // never wrapped to another host
        {"1.2.3.99999999999999999999", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseIPv4(c.text), c.address);
    }
    EXPECT_EQ(FormatIPv4({10, 0, 0, 1}), "10.0.0.1");
    EXPECT_EQ(FormatIPv4({0, 0, 0, 0}), "0.0.0.0");
    EXPECT_EQ(FormatIPv4({255, 255, 255, 255}), "255.255.255.255");
}

TEST(ArchiveSettings, ThePortIsASettingWith1802ForDefault) {
    orv::registry::Profile profile;
    profile.writeInt(kSettingsSection, "Other", 1);
    EXPECT_EQ(ArchivePortSetting(profile), 1802);
    struct Case {
        // Wider than a port on purpose: cut to 16 bits, 65536 would become 0 and 0xFFFFFFFF would
        // become 65535, where both must give the default.
        std::uint32_t stored;
        std::uint16_t port;
    } cases[] = {{4242, 4242}, {1, 1}, {65535, 65535}, {0, 1802}, {65536, 1802}, {0xFFFFFFFF, 1802}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // A failed write would leave the previous row's number in place and the next check would
        // judge that.
        ASSERT_TRUE(profile.writeInt(kSettingsSection, kPortEntry, c.stored));
        EXPECT_EQ(ArchivePortSetting(profile), c.port);
    }
    profile.writeInt(kSettingsSection, kPortEntry, 4321);
    // The set is given no profile, so it has to find the stored port by itself.
    EXPECT_EQ(ArchiveSocketSet().Port(), 4321);
    profile.writeString(kSettingsSection, kPortEntry, "4242");  // not a number of the store
    EXPECT_EQ(ArchivePortSetting(profile), 1802);
}

}  // namespace
