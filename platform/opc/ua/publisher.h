#pragma once
// The Publish loop of a session: on a worker thread of its own it keeps a
// few Publish requests under way for the session's subscriptions (never more
// than a bound, so a server that sends faster than its notifications are
// taken cannot fill the client's memory: what waits is the server's), takes
// the notification messages as they come back, hands each subscription its
// data changes in order and acknowledges every message with the next
// request.
//
// Nothing is lost without a word: a message missing in a subscription's
// sequence is asked for again (Republish); one the server no longer has, a
// value the server flags as following an overflow of its queue, and a
// message that does not decode are counted as dropped, and the count goes
// to the log (at once for the first, then at most every few seconds).
//
// A server that no longer knows the session (BadSessionIdInvalid and its
// kin), or a connection that fails, ends the loop: the session is lost and
// the owner hears of it once.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/opc/ua/messages.h"
#include "platform/opc/ua/session.h"

namespace orv::opc::ua {

// What the loop hands a subscription, on its worker thread.
class SubscriptionTarget {
public:
    virtual ~SubscriptionTarget() = default;
    // The data changes of one notification message, in the server's order.
    virtual void OnDataChanges(std::vector<MonitoredItemNotification>& items) = 0;
    // The server ended the subscription (its lifetime ran out, say): status says why.
    virtual void OnStatusChange(StatusCode status) = 0;
};

// The loop's figures, summed over every loop that shares them.
struct PublishCounters {
    std::atomic<std::uint64_t> messages{0};      // notification messages with data taken
    std::atomic<std::uint64_t> keepAlives{0};
    std::atomic<std::uint64_t> acknowledged{0};  // sequence numbers the server took acknowledgements of
    std::atomic<std::uint64_t> values{0};        // item values handed to the subscriptions
    std::atomic<std::uint64_t> overflows{0};     // values after which the server threw older ones away
    std::atomic<std::uint64_t> lostMessages{0};  // missing messages the server could not send again
    std::atomic<std::uint64_t> brokenMessages{0};  // messages whose notifications did not decode
    std::atomic<std::uint64_t> republished{0};
    std::atomic<std::uint32_t> maxOutstanding{0};  // the most Publish requests under way at once
    std::atomic<std::uint32_t> maxBacklog{0};      // the most messages the server kept unacknowledged
    std::atomic<std::uint32_t> backlog{0};         // what it kept by its last reply

    std::uint64_t dropped() const { return overflows + lostMessages + brokenMessages; }
};

class Publisher {
public:
    using Log = std::function<void(const std::string& line)>;
    // Called once, on the worker thread, when the session is found lost.
    using Lost = std::function<void(const Failure& why)>;

    struct Options {
        // The Publish requests under way at most (the server may ask for fewer).
        std::uint32_t maxOutstanding = 4;
        // How often the count of dropped notifications goes to the log at most.
        std::chrono::milliseconds dropReportInterval{5000};
    };

    // The session must outlive the loop. The name goes before the log's lines.
    Publisher(Session& session, std::string name, Log log, Lost lost, std::shared_ptr<PublishCounters> counters,
              Options options);
    // Ends the loop: requests under way are left to the session's closing.
    // Called on the loop's own thread (by a target that let go of the last
    // holder of the session), it returns at once and the thread ends by itself.
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    // A subscription the loop serves from now on; keepAlive: the longest the
    // server may stay silent on it (publishing interval times keep-alive count).
    void Add(std::uint32_t subscriptionId, std::weak_ptr<SubscriptionTarget> target,
             std::chrono::milliseconds keepAlive);
    // Served no longer (a call of its target under way runs to its end).
    void Remove(std::uint32_t subscriptionId);

    bool SessionLost() const;
    // Publish requests under way now.
    std::uint32_t Outstanding() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace orv::opc::ua
