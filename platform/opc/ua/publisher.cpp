#include "platform/opc/ua/publisher.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace orv::opc::ua {

namespace {

// Missing messages in a row that are asked for again at most; the ones
// before them count as lost at once.
constexpr std::uint32_t kMaxRepublish = 64;
// The pause after a Publish the server refused, per refusal in a row, and its longest.
constexpr std::chrono::milliseconds kPauseStep{100};
constexpr std::chrono::milliseconds kLongestPause{2000};

// After a, in the sequence numbers' order (they wrap, and 0 is never used).
std::uint32_t After(std::uint32_t a) { return a == 0xFFFFFFFFu ? 1 : a + 1; }
// How far b lies after a, or a negative number when b comes before a (or is a).
std::int64_t Distance(std::uint32_t a, std::uint32_t b) {
    const std::uint32_t d = b - a;
    return d < 0x80000000u ? std::int64_t(d) : -std::int64_t(std::uint32_t(0u - d));
}

}  // namespace

struct Publisher::Core {
    struct Sub {
        std::weak_ptr<SubscriptionTarget> target;
        std::chrono::milliseconds keepAlive{};
        std::uint32_t last = 0;  // the last sequence number taken; 0 before the first
    };
    struct Reply {
        StatusCode status{};
        std::vector<std::uint8_t> body;
        std::vector<SubscriptionAcknowledgement> acks;  // what its request acknowledged
    };

    Session* session = nullptr;  // valid while !stop
    std::string name;
    Log log;
    Lost lost;
    std::shared_ptr<PublishCounters> counters;
    Options options;

    mutable std::mutex mutex;
    std::condition_variable cv;
    std::atomic<bool> stop{false};
    std::atomic<bool> sessionLost{false};
    std::map<std::uint32_t, Sub> subs;
    std::deque<Reply> replies;
    std::uint32_t outstanding = 0;
    std::uint32_t cap = 1;
    // The server has none of our subscriptions: nothing is asked until one comes.
    bool idle = false;
    std::vector<SubscriptionAcknowledgement> acks;
    std::thread thread;

    // The worker's own.
    int refusals = 0;
    std::uint64_t dropped = 0;
    std::uint64_t overflows = 0, lostMessages = 0, brokenMessages = 0;
    std::uint64_t reported = 0;
    std::uint64_t reportedOverflows = 0, reportedLost = 0, reportedBroken = 0;
    bool everReported = false;
    std::chrono::steady_clock::time_point lastReport{};

    void Say(const std::string& line) const {
        if (log) log(line);
    }

    // Under the lock.
    bool CanSend() const {
        return !stop && !sessionLost && !idle && !subs.empty() && outstanding < cap && session->IsConnected();
    }
    // How long the server may keep a request: it answers the requests one
    // keep-alive after another at the latest.
    std::chrono::milliseconds PublishHint() const {
        std::chrono::milliseconds longest{0};
        for (const auto& [id, s] : subs) longest = std::max(longest, s.keepAlive);
        return longest * (cap + 1);
    }

    void SendPublishes(const std::shared_ptr<Core>& self, std::unique_lock<std::mutex>& lock) {
        while (CanSend()) {
            PublishRequest request;
            request.subscriptionAcknowledgements = std::move(acks);
            acks.clear();
            // Past the hint the server answers BadTimeout; a reply that does not come
            // even a call's time later means the connection is dead.
            const std::chrono::milliseconds hint = PublishHint();
            const std::chrono::milliseconds timeout = hint + session->CallTimeout();
            ++outstanding;
            std::uint32_t seen = counters->maxOutstanding.load();
            while (outstanding > seen && !counters->maxOutstanding.compare_exchange_weak(seen, outstanding)) {
            }
            lock.unlock();
            std::vector<SubscriptionAcknowledgement> sent = request.subscriptionAcknowledgements;
            std::vector<std::uint8_t> body = session->Prepare(request, hint);
            session->channel().Send(std::move(body), timeout,
                                    [self, sent = std::move(sent)](StatusCode s, std::vector<std::uint8_t> reply) {
                                        // On the channel's thread: only queued here.
                                        std::lock_guard guard(self->mutex);
                                        self->replies.push_back(Reply{s, std::move(reply), sent});
                                        self->cv.notify_all();
                                    });
            lock.lock();
        }
    }

    // The session is gone: the loop ends and the owner hears of it once.
    void Lose(const Failure& why) {
        if (sessionLost.exchange(true)) return;
        if (session->IsConnected()) session->channel().Abort(why);
        if (lost) lost(why);
    }

    void Requeue(const std::vector<SubscriptionAcknowledgement>& again) {
        std::lock_guard lock(mutex);
        for (const SubscriptionAcknowledgement& a : again)
            if (subs.count(a.subscriptionId)) acks.push_back(a);
    }

    void Pause(std::chrono::milliseconds how) {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, how, [&] { return stop.load(); });
    }

    // A notification message of a subscription: its data changes to the
    // target, its status changes after them. False when the loop must end.
    bool Dispatch(std::uint32_t id, const std::weak_ptr<SubscriptionTarget>& weak, const NotificationMessage& m) {
        Notifications n;
        try {
            n = DecodeNotifications(m);
        } catch (const DecodeError&) {
            ++brokenMessages;
            ++counters->brokenMessages;
            return true;
        }
        ++counters->messages;
        std::shared_ptr<SubscriptionTarget> target = weak.lock();
        if (!target) return true;
        for (DataChangeNotification& change : n.dataChanges) {
            for (const MonitoredItemNotification& item : change.monitoredItems) {
                if ((item.value.mask & DataValue::kStatus) && HasOverflow(item.value.status)) {
                    ++overflows;
                    ++counters->overflows;
                }
            }
            counters->values += change.monitoredItems.size();
            target->OnDataChanges(change.monitoredItems);
            if (stop) return false;
        }
        for (StatusCode s : n.statusChanges) {
            target->OnStatusChange(s);
            if (stop) return false;
            // Ended, or moved to another session: nothing more comes for it here.
            if (IsBad(s) || SubCode(s) == status::GoodSubscriptionTransferred) {
                std::lock_guard lock(mutex);
                subs.erase(id);
            }
        }
        // Letting go may end the holder of the session and this loop's owner with it.
        target.reset();
        return !stop;
    }

    // Messages of the subscription before seq that never came: each asked for
    // again while the server keeps it, counted as lost when it does not.
    bool Recover(std::uint32_t id, const std::weak_ptr<SubscriptionTarget>& weak, std::uint32_t from,
                 std::uint32_t to, const std::vector<std::uint32_t>& available) {
        std::int64_t missing = Distance(from, to);
        if (missing <= 0) return true;
        if (missing > kMaxRepublish) {
            const std::int64_t given = missing - kMaxRepublish;
            lostMessages += std::uint64_t(given);
            counters->lostMessages += std::uint64_t(given);
            from = from + std::uint32_t(given);
            if (from == 0) from = 1;
            missing = kMaxRepublish;
        }
        for (std::uint32_t seq = from; seq != to; seq = After(seq)) {
            if (stop) return false;
            NotificationMessage again;
            bool got = false;
            if (std::find(available.begin(), available.end(), seq) != available.end()) {
                RepublishRequest request;
                request.subscriptionId = id;
                request.retransmitSequenceNumber = seq;
                RepublishResponse response;
                const StatusCode s = session->Call(request, response);
                if (!session->IsConnected()) {
                    Lose(session->channel().CloseReason());
                    return false;
                }
                if (IsSessionGone(s)) {
                    Lose({s, "the server no longer knows the session (" + StatusText(s) + ")"});
                    return false;
                }
                got = !IsBad(s) && response.notificationMessage.sequenceNumber == seq;
                if (got) again = std::move(response.notificationMessage);
            }
            if (!got) {
                ++lostMessages;
                ++counters->lostMessages;
                continue;
            }
            ++counters->republished;
            if (!Dispatch(id, weak, again)) return false;
            std::lock_guard lock(mutex);
            acks.push_back({id, seq});
        }
        return true;
    }

    // One reply to a Publish. False when the loop must end.
    bool Take(Reply r) {
        if (IsBad(r.status)) {
            // No reply at all: the channel closed (a request past its deadline closes it too).
            if (!session->IsConnected()) {
                Lose(session->channel().CloseReason());
                return false;
            }
            Requeue(r.acks);
            return true;
        }
        PublishResponse response;
        Failure broken;
        const StatusCode result = Session::Parse(r.body, response, broken);
        if (IsBad(broken.status)) {
            Lose(broken);
            return false;
        }
        if (IsBad(result)) {
            Requeue(r.acks);
            if (IsSessionGone(result)) {
                Lose({result, "the server no longer knows the session (" + StatusText(result) + ")"});
                return false;
            }
            const StatusCode sub = SubCode(result);
            if (sub == status::BadNoSubscription) {
                std::lock_guard lock(mutex);
                idle = true;
                return true;
            }
            if (sub == status::BadTooManyPublishRequests) {
                std::lock_guard lock(mutex);
                cap = std::max<std::uint32_t>(1, outstanding);
                return true;
            }
            if (sub == status::BadTimeout) return true;
            if (++refusals == 1) Say(name + ": the server refuses to publish (" + StatusText(result) + ")");
            Pause(std::min(kPauseStep * refusals, kLongestPause));
            return !stop;
        }
        refusals = 0;
        counters->acknowledged += r.acks.size();
        std::uint32_t backlog = counters->maxBacklog.load();
        const auto available = static_cast<std::uint32_t>(response.availableSequenceNumbers.size());
        counters->backlog = available;
        while (available > backlog && !counters->maxBacklog.compare_exchange_weak(backlog, available)) {
        }

        const std::uint32_t id = response.subscriptionId;
        const NotificationMessage& m = response.notificationMessage;
        std::weak_ptr<SubscriptionTarget> weak;
        std::uint32_t last = 0;
        {
            std::lock_guard lock(mutex);
            auto found = subs.find(id);
            if (found == subs.end()) return true;  // one we let go of
            weak = found->second.target;
            last = found->second.last;
        }
        const std::uint32_t expected = last == 0 ? 1 : After(last);
        if (m.notificationData.empty()) {
            // A keep-alive names the number the next message will take.
            ++counters->keepAlives;
            if (!Recover(id, weak, expected, m.sequenceNumber, response.availableSequenceNumbers)) return false;
            if (Distance(expected, m.sequenceNumber) > 0) SetLast(id, m.sequenceNumber - 1);
            return true;
        }
        if (last != 0 && Distance(last, m.sequenceNumber) <= 0) {
            // Taken before (sent again): acknowledged, not handed on twice.
            std::lock_guard lock(mutex);
            acks.push_back({id, m.sequenceNumber});
            return true;
        }
        if (!Recover(id, weak, expected, m.sequenceNumber, response.availableSequenceNumbers)) return false;
        SetLast(id, m.sequenceNumber);
        if (!Dispatch(id, weak, m)) return false;
        std::lock_guard lock(mutex);
        acks.push_back({id, m.sequenceNumber});
        return true;
    }

    void SetLast(std::uint32_t id, std::uint32_t seq) {
        std::lock_guard lock(mutex);
        if (auto found = subs.find(id); found != subs.end()) found->second.last = seq;
    }

    // The count of dropped notifications since the last report: at once the
    // first time, then at most every dropReportInterval (at the end, whatever is left).
    void Report(bool last) {
        const std::uint64_t now = overflows + lostMessages + brokenMessages;
        if (now == reported) return;
        const auto at = std::chrono::steady_clock::now();
        if (!last && everReported && at - lastReport < options.dropReportInterval) return;
        Say(name + ": " + std::to_string(now - reported) + " notifications dropped (" +
            std::to_string(overflows - reportedOverflows) + " values after an overflow of the server's queue, " +
            std::to_string(lostMessages - reportedLost) + " messages the server could not send again, " +
            std::to_string(brokenMessages - reportedBroken) + " that did not decode), " + std::to_string(now) +
            " in all");
        reported = now;
        reportedOverflows = overflows;
        reportedLost = lostMessages;
        reportedBroken = brokenMessages;
        everReported = true;
        lastReport = at;
    }
};

namespace {

void RunLoop(std::shared_ptr<Publisher::Core> c) {
    std::unique_lock lock(c->mutex);
    while (!c->stop) {
        c->SendPublishes(c, lock);
        c->cv.wait(lock, [&] { return c->stop || !c->replies.empty() || c->CanSend(); });
        if (c->stop || c->replies.empty()) continue;
        Publisher::Core::Reply reply = std::move(c->replies.front());
        c->replies.pop_front();
        --c->outstanding;
        lock.unlock();
        const bool goOn = c->Take(std::move(reply));
        if (!c->stop) c->Report(false);
        lock.lock();
        if (!goOn) break;
    }
    lock.unlock();
    // What was dropped and not yet said is said before the loop goes.
    c->Report(true);
}

}  // namespace

Publisher::Publisher(Session& session, std::string name, Log log, Lost lost,
                     std::shared_ptr<PublishCounters> counters, Options options)
    : core_(std::make_shared<Core>()) {
    Core& c = *core_;
    c.session = &session;
    c.name = std::move(name);
    c.log = std::move(log);
    c.lost = std::move(lost);
    c.counters = counters ? std::move(counters) : std::make_shared<PublishCounters>();
    c.options = options;
    c.cap = std::max<std::uint32_t>(1, options.maxOutstanding);
    c.thread = std::thread(RunLoop, core_);
}

Publisher::~Publisher() {
    {
        std::lock_guard lock(core_->mutex);
        core_->stop = true;
        core_->cv.notify_all();
    }
    if (core_->thread.get_id() == std::this_thread::get_id()) {
        core_->thread.detach();  // it ends by itself, on its own share of the loop
        return;
    }
    if (core_->thread.joinable()) core_->thread.join();
}

void Publisher::Add(std::uint32_t subscriptionId, std::weak_ptr<SubscriptionTarget> target,
                    std::chrono::milliseconds keepAlive) {
    std::lock_guard lock(core_->mutex);
    core_->subs[subscriptionId] = Core::Sub{std::move(target), keepAlive, 0};
    core_->idle = false;
    core_->cv.notify_all();
}

void Publisher::Remove(std::uint32_t subscriptionId) {
    std::lock_guard lock(core_->mutex);
    core_->subs.erase(subscriptionId);
    std::erase_if(core_->acks, [&](const SubscriptionAcknowledgement& a) { return a.subscriptionId == subscriptionId; });
}

bool Publisher::SessionLost() const { return core_->sessionLost; }

std::uint32_t Publisher::Outstanding() const {
    std::lock_guard lock(core_->mutex);
    return core_->outstanding;
}

}  // namespace orv::opc::ua
