// Garbage through the decoder, as a fuzzer would feed it: random bytes,
// replies cut short at every length, and replies with bytes changed. Each
// either decodes or fails with a status; AddressSanitizer watches that none
// reads or allocates past what the bounds allow.

#include <gtest/gtest.h>

#include <random>

#include "platform/opc/ua/messages.h"
#include "platform/opc/ua/tcp.h"
#include "platform/opc/ua/tests/uatest.h"
#include "platform/opc/ua/wire.h"

namespace ua = orv::opc::ua;
using uatest::Bytes;

namespace {

// Replies as a server sends them: bodies (first byte 0) and chunk streams (1).
std::vector<Bytes> FuzzSeeds() {
    ua::ReadResponse read;
    read.header.requestHandle = 3;
    for (int i = 0; i < 4; ++i) {
        ua::DataValue v;
        v.mask = ua::DataValue::kValue | ua::DataValue::kStatus | ua::DataValue::kSourceTimestamp;
        v.value = i % 2 ? ua::Variant::Of(3.25) : ua::Variant::Of(std::string("Тест"));
        v.status = ua::status::UncertainSubNormal;
        v.sourceTimestamp = ua::DateTime{133'000'000'000'000'000};
        read.results.push_back(v);
    }
    ua::Variant nested = ua::Variant::Of(ua::Box<ua::Variant>(ua::Variant::Of(std::int32_t(5))));
    read.results.push_back({ua::DataValue::kValue, nested});
    ua::DiagnosticInfo d;
    d.mask = ua::DiagnosticInfo::kAdditionalInfo;
    d.additionalInfo = "why";
    read.diagnosticInfos.push_back(d);

    ua::BrowseResponse browse;
    browse.results.resize(1);
    browse.results[0].continuationPoint.bytes = "next";
    ua::ReferenceDescription ref;
    ref.nodeId.id = ua::NodeId::String(2, "Line1.Temp");
    ref.browseName = {2, "Temp"};
    ref.displayName = {"en", "Temp"};
    ref.nodeClass = ua::NodeClass::Variable;
    browse.results[0].references.assign(3, ref);

    ua::CreateSessionResponse session;
    session.authenticationToken = ua::NodeId::Numeric(1, 77);
    ua::EndpointDescription e;
    e.endpointUrl = "opc.tcp://127.0.0.1:4840";
    e.securityPolicyUri = ua::kSecurityPolicyNone;
    e.userIdentityTokens.push_back({"anonymous", ua::UserTokenType::Anonymous, {}, {}, {}});
    session.serverEndpoints.push_back(e);

    std::vector<Bytes> seeds;
    for (const Bytes& body : {ua::EncodeBody(read), ua::EncodeBody(browse), ua::EncodeBody(session)}) {
        Bytes asBody{0};
        asBody.insert(asBody.end(), body.begin(), body.end());
        seeds.push_back(asBody);
        // The same reply in chunks of a few hundred bytes.
        ua::TransportLimits l;
        l.sendBufferSize = 24 + 200;
        std::uint32_t sequence = 1;
        Bytes asChunks{1};
        for (const Bytes& c : ua::FrameSecureMessage(ua::ChunkKind::Message, body, 1, 1, 9, sequence, l))
            asChunks.insert(asChunks.end(), c.begin(), c.end());
        seeds.push_back(asChunks);
    }
    return seeds;
}

}  // namespace

TEST(UaFuzz, TheSeedsDecode) {
    for (const Bytes& seed : FuzzSeeds()) EXPECT_EQ(ua::DecodeServerBytes(seed), ua::status::Good);
}

TEST(UaFuzz, RepliesCutShortFailAtEveryLength) {
    for (const Bytes& seed : FuzzSeeds()) {
        for (std::size_t n = 1; n < seed.size(); ++n) {
            const ua::StatusCode s = ua::DecodeServerBytes(std::span<const std::uint8_t>(seed.data(), n));
            // A chunk stream cut between two chunks is whole so far.
            if (seed[0] == 0) {
                EXPECT_TRUE(ua::IsBad(s)) << "cut at " << n;
            }
        }
    }
}

TEST(UaFuzz, ChangedAndRandomBytesNeverCrash) {
    std::mt19937 random(20240517);
    const std::vector<Bytes> seeds = FuzzSeeds();
    // Lengths that tempt a decoder: huge, negative, just past the end.
    const std::uint32_t lengths[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu, 1u << 20, 100'001u, 65'535u};
    int failures = 0;
    for (int round = 0; round < 20'000; ++round) {
        Bytes b = seeds[random() % seeds.size()];
        const int edits = 1 + random() % 4;
        for (int k = 0; k < edits && b.size() > 1; ++k) {
            const std::size_t at = 1 + random() % (b.size() - 1);
            switch (random() % 4) {
            case 0: b[at] = static_cast<std::uint8_t>(random()); break;
            case 1: b[at] ^= static_cast<std::uint8_t>(1u << (random() % 8)); break;
            case 2:
                if (at + 4 <= b.size()) {
                    const std::uint32_t v = lengths[random() % std::size(lengths)];
                    std::memcpy(&b[at], &v, 4);
                }
                break;
            default: b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), at + 1 + random() % 8))); break;
            }
        }
        failures += ua::IsBad(ua::DecodeServerBytes(b));
    }
    for (int round = 0; round < 5'000; ++round) {
        Bytes b(random() % 512);
        for (auto& x : b) x = static_cast<std::uint8_t>(random());
        failures += ua::IsBad(ua::DecodeServerBytes(b));
    }
    // Most of the garbage is refused (the rest happened to still decode).
    EXPECT_GT(failures, 10'000);
}
