#pragma once
// What the network group's tests share: a reply handler that keeps what the
// parser handed it, and polling a socket set until something happened.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/network/archive_client/parser.h"
#include "components/network/archive_client/socketset.h"
#include "components/network/archive_client/testing/peer.h"

namespace network_test {

using orv::archive::testing::Bytes;

// Everything the parser handed over, in order.
struct ReplyLog : orv::archive::ArchiveReplyHandler {
    struct Event {
        enum class Kind { Header, Data, List } kind;
        orv::archive::ArchiveSignalHeader header;
        std::vector<float> values;
        orv::archive::ArchiveListReply list;
    };
    void OnListReply(const orv::archive::ArchiveListReply& reply) override {
        if (throwOnList) throw std::runtime_error("list");
        events.push_back({Event::Kind::List, {}, {}, reply});
    }
    void OnSignalHeader(const orv::archive::ArchiveSignalHeader& header) override {
        if (throwOnHeader) throw std::runtime_error("header");
        events.push_back({Event::Kind::Header, header, {}, {}});
    }
    void OnSignalData(std::span<const float> values) override {
        events.push_back({Event::Kind::Data, {}, std::vector<float>(values.begin(), values.end()), {}});
    }
    std::vector<float> AllValues() const {
        std::vector<float> all;
        for (const Event& e : events)
            if (e.kind == Event::Kind::Data) all.insert(all.end(), e.values.begin(), e.values.end());
        return all;
    }
    std::string Kinds() const {
        std::string s;
        for (const Event& e : events) s += e.kind == Event::Kind::Header ? 'H' : e.kind == Event::Kind::Data ? 'D' : 'L';
        return s;
    }
    bool throwOnHeader = false;
    bool throwOnList = false;
    std::vector<Event> events;
};

// Polls until done(code, result) holds; the limit only keeps a broken set
// from hanging the test. Returns the code of the last cycle.
inline int PollUntil(orv::archive::ArchiveSocketSet& set, orv::archive::ArchivePollResult& result,
                     const std::function<bool(int, const orv::archive::ArchivePollResult&)>& done,
                     std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int code = 0;
    do {
        code = set.Poll(result);
        if (done(code, result)) return code;
    } while (std::chrono::steady_clock::now() < end);
    ADD_FAILURE() << "the socket set never got there; last code " << code;
    return code;
}

// Connects the set to the peer and polls until the connection is made.
inline orv::archive::ArchiveSocket ConnectTo(orv::archive::ArchiveSocketSet& set,
                                             const orv::archive::testing::ArchivePeer& peer) {
    EXPECT_EQ(set.Connect(peer.Address()), 0);
    orv::archive::ArchivePollResult r;
    const int code = PollUntil(set, r, [](int c, const orv::archive::ArchivePollResult& p) {
        return c != 0 || (p.events & orv::archive::kEventConnect) != 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(set.State(), orv::archive::kSetConnected);
    return r.socket;
}

inline int SendBytes(orv::archive::ArchiveSocketSet& set, orv::archive::ArchiveSocket socket, const Bytes& bytes) {
    return set.Send(socket, bytes.data(), bytes.size());
}

}  // namespace network_test
