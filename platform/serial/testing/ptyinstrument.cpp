/*
 * Plays a scripted device on the master side of a pseudo-terminal, from one thread that runs io_.
 * Public calls either post work to that thread or read shared state under mutex_; the reading,
 * matching and writing state belongs to the thread and has no lock. Bytes enter through readNext,
 * are cut at the script's terminator, and onRequest turns the matching rule into timed steps. play
 * passes these to enqueue one by one, and writeNext puts them on the line. New log entries and the
 * vanishing are followed by changed(), which wakes WaitFor.
 */
#include "platform/serial/testing/ptyinstrument.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <cstring>
#include <future>

#include "platform/serial/port.h"

namespace orv::serial::testing {

namespace asio = boost::asio;

// The thread starts last, so its handlers find the members above already set. When openpty fails,
// made_ stays false and no thread exists, which is why Send, Vanish and Deaf return early.
PtyInstrument::PtyInstrument(Script script) : script_(std::move(script)), master_(io_) {
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        error_ = std::string("openpty: ") + std::strerror(errno);
        return;
    }
    // Raw, as a serial line is, keeping the terminal's control characters
    // (XON and XOFF among them).
    termios raw{};
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::cfsetispeed(&raw, B9600);
    ::cfsetospeed(&raw, B9600);
    ::tcsetattr(slave, TCSANOW, &raw);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    slave_ = slave;
    slaveName_ = name;
    master_.assign(master);
    master_.non_blocking(true);
    made_ = true;
    // Keeps io_.run() from returning while no operation is pending, as happens when the instrument
    // is deaf.
    work_.emplace(io_.get_executor());
    asio::post(io_, [this] { readNext(); });
    thread_ = std::thread([this] { io_.run(); });
}

PtyInstrument::~PtyInstrument() {
    if (thread_.joinable()) {
        asio::post(io_, [this] { vanishOnThread(); });
        // stop() may take effect before the posted vanish has run, so the closing after join()
        // does not count on it and covers both ends itself.
        work_.reset();
        // Replies still waiting for their time are not sent.
        io_.stop();
        thread_.join();
    }
    boost::system::error_code ignored;
    master_.close(ignored);
    std::lock_guard lock(mutex_);
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
}

void PtyInstrument::changed() const { changed_.notify_all(); }

bool PtyInstrument::WaitFor(const std::function<bool()>& check, std::chrono::milliseconds timeout) const {
    const auto until = Clock::now() + timeout;
    std::unique_lock lock(mutex_);
    while (true) {
        // check() runs unlocked because it may call Received(), Vanished() and the like, which
        // take mutex_ themselves and would deadlock. A change that falls between check() and the
        // wait is noticed at the next 20 ms wake-up.
        lock.unlock();
        const bool done = check();
        lock.lock();
        if (done) return true;
        // Asked again at every change, and now and then in case check() looks elsewhere.
        if (changed_.wait_until(lock, std::min(until, Clock::now() + std::chrono::milliseconds(20))) ==
                std::cv_status::timeout &&
            Clock::now() >= until) {
            lock.unlock();
            return check();
        }
    }
}

std::optional<termios> PtyInstrument::SlaveTermios() const {
    std::lock_guard lock(mutex_);
    termios t{};
    // vanishOnThread closes the slave under the same mutex, so the descriptor cannot be closed
    // between the test and the call.
    if (slave_ < 0 || ::tcgetattr(slave_, &t) != 0) return std::nullopt;
    return t;
}

long PtyInstrument::SlaveBaudRate() const {
    auto t = SlaveTermios();
    if (!t) return 0;
    boost::system::error_code ec;
    boost::asio::serial_port_base::baud_rate rate;
    // Turns the terminal's speed constant into a number, so the B9600 set by the constructor reads
    // as 9600.
    rate.load(*t, ec);
    return ec ? 0 : static_cast<long>(rate.value());
}

int PtyInstrument::SlaveFd() const {
    std::lock_guard lock(mutex_);
    return slave_;
}

void PtyInstrument::Send(std::string bytes) {
    if (!made_) return;
    asio::post(io_, [this, bytes = std::move(bytes)]() mutable { enqueue(std::move(bytes), {}); });
}

void PtyInstrument::Vanish() {
    if (!made_) return;
    // Closing happens on the instrument's thread, which owns master_. The caller then waits for
    // it, for at most WaitFor's default time.
    asio::post(io_, [this] { vanishOnThread(); });
    WaitFor([this] { return Vanished(); });
}

bool PtyInstrument::Vanished() const {
    std::lock_guard lock(mutex_);
    return vanished_;
}

std::vector<PtyInstrument::Chunk> PtyInstrument::Received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::string PtyInstrument::ReceivedBytes() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const Chunk& c : received_) all += c.bytes;
    return all;
}

std::vector<PtyInstrument::Chunk> PtyInstrument::Sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
}

std::size_t PtyInstrument::SentBytes() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const Chunk& c : sent_) n += c.bytes.size();
    return n;
}

std::vector<std::string> PtyInstrument::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// ---- on the instrument's thread --------------------------------------------------------------

void PtyInstrument::Deaf(bool deaf) {
    if (!made_) return;
    // Done when this returns: a deaf instrument reads not one more byte.
    auto applied = std::make_shared<std::promise<void>>();
    // Must not be called on the instrument's own thread, which would then wait for a handler only
    // it can run. After a vanish it still returns, as work_ keeps the thread running.
    auto done = applied->get_future();
    asio::post(io_, [this, deaf, applied] {
        deaf_ = deaf;
        // Starts reading again when hearing returns. When going deaf it does nothing, and a wait
        // already pending stops at the deaf_ test in its handler.
        readNext();
        applied->set_value();
    });
    done.wait();
}

// Waits until the line has bytes, then reads what is there unless deaf by then.
void PtyInstrument::readNext() {
    // readPending_ allows one wait at a time; without it, Deaf(false) during a pending wait would
    // start a second one.
    if (gone_ || deaf_ || readPending_) return;
    readPending_ = true;
    // Waits for readiness instead of starting a read, so that bytes arriving after the instrument
    // went deaf stay in the line.
    master_.async_wait(asio::posix::descriptor_base::wait_read, [this](const boost::system::error_code& ec) {
        readPending_ = false;
        if (ec == asio::error::operation_aborted || gone_ || deaf_) return;
        boost::system::error_code error = ec;
        std::size_t n = 0;
        if (!error) n = master_.read_some(asio::buffer(buffer_), error);
        if (error == asio::error::would_block) {
            readNext();
            return;
        }
        if (error) {
            // The master fails only while nobody holds the slave; it does not
            // happen here, as the instrument holds it. Never spin.
            auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(100));
            // The handler holds the timer, which would otherwise be destroyed here and cancel its
            // own wait.
            timer->async_wait([this, timer](const boost::system::error_code&) { readNext(); });
            return;
        }
        const std::string bytes(reinterpret_cast<const char*>(buffer_), n);
        {
            std::lock_guard lock(mutex_);
            received_.push_back({Clock::now(), bytes});
        }
        changed();
        pending_ += bytes;
        // One read may hold several requests or part of one. With the terminator "\r", the bytes
        // "A\rB\rC" give the requests A and B, and C stays in pending_ for the next read.
        for (std::size_t end; (end = pending_.find(script_.terminator)) != std::string::npos;) {
            const std::string request = pending_.substr(0, end);
            pending_.erase(0, end + script_.terminator.size());
            onRequest(request);
        }
        // A request that never ends is not kept without bound.
        if (pending_.size() > (1u << 20)) pending_.erase(0, pending_.size() - script_.terminator.size());
        readNext();
    });
}

void PtyInstrument::onRequest(const std::string& request) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    changed();
    const Rule* rule = script_.Find(request, previous_ ? &*previous_ : nullptr);
    // Set after the lookup, so that an "after" rule is tested against the request before this one.
    // Requests that get no answer count as previous too.
    previous_ = request;
    if (!rule || rule->action == Rule::Action::Silent) return;
    std::vector<Step> steps;
    const std::string lineEnds = "\r\n" + script_.terminator;
    switch (rule->action) {
        case Rule::Action::Vanish:
            steps.push_back({rule->delay, {}});
            break;
        case Rule::Action::Flood:
            // The counter gives each noise its own seed, yet the same run of requests yields the
            // same noise again.
            steps.push_back({rule->delay, Noise(rule->flood, 0xF100D + garbles_++, lineEnds)});
            break;
        default: {
            std::string reply = rule->reply;
            if (rule->garble) {
                // Only the text before the trailing line end is garbled: "12.5\r\n" gets four
                // noise bytes and keeps its "\r\n", so the driver still sees a line.
                std::size_t text = reply.size();
                while (text > 0 && (reply[text - 1] == '\r' || reply[text - 1] == '\n')) --text;
                reply.replace(0, text, Noise(text, 0x6A7B1E + garbles_++, lineEnds));
            }
            // Inserted after garbling, so the byte arrives as the script gave it, and before
            // splitting, so it counts towards the first piece.
            if (rule->stray) reply.insert(reply.begin(), static_cast<char>(*rule->stray));
            if (rule->split == 0 || rule->split >= reply.size()) {
                steps.push_back({rule->delay, reply});
                break;
            }
            // Ten bytes with split 4, delay 50 and gap 20 go out as 4 bytes after 50 ms, 4 more 20
            // ms after those were written, and the last 2 another 20 ms later.
            for (std::size_t at = 0; at < reply.size(); at += rule->split)
                steps.push_back({at == 0 ? rule->delay : rule->gap, reply.substr(at, rule->split)});
        }
    }
    const bool vanish = rule->action == Rule::Action::Vanish;
    if (vanish) steps.back().bytes.clear();
    play(std::move(steps), vanish ? SIZE_MAX : 0);
}

// Sends step index after its wait, then the next once it is on the line;
// SIZE_MAX: vanish after the first wait.
void PtyInstrument::play(std::vector<Step> steps, std::size_t index) {
    const bool vanish = index == SIZE_MAX;
    const std::size_t i = vanish ? 0 : index;
    if (gone_ || i >= steps.size()) return;
    auto go = [this, vanish](std::vector<Step>& all, std::size_t at) {
        if (gone_) return;
        if (vanish) {
            vanishOnThread();
            return;
        }
        // Taken out first, because the callback below moves the whole vector away within the same
        // call.
        std::string bytes = std::move(all[at].bytes);
        enqueue(std::move(bytes), [this, all = std::move(all), at]() mutable { play(std::move(all), at + 1); });
    };
    // A step without a wait is queued at once, before the next request is looked at. Waits of
    // different replies run side by side, so an undelayed answer can overtake an earlier, delayed
    // one.
    if (steps[i].after.count() == 0) {
        go(steps, i);
        return;
    }
    auto timer = std::make_shared<asio::steady_timer>(io_, steps[i].after);
    timer->async_wait([timer, go, steps = std::move(steps), i](const boost::system::error_code& ec) mutable {
        if (!ec) go(steps, i);
    });
}

void PtyInstrument::enqueue(std::string bytes, std::function<void()> then) {
    if (gone_) return;
    // Nothing to write counts as written: the callback runs, but sent_ gets no entry.
    if (bytes.empty()) {
        if (then) then();
        return;
    }
    outgoing_.push_back({std::move(bytes), std::move(then)});
    // One write runs at a time, as overlapping async_write calls could mix their bytes on the
    // line.
    if (!writing_) writeNext();
}

void PtyInstrument::writeNext() {
    if (outgoing_.empty() || gone_) {
        writing_ = false;
        return;
    }
    writing_ = true;
    // The buffer points into the front element, which must stay in place until the handler runs.
    // Adding to the end of a deque does not move it.
    asio::async_write(master_, asio::buffer(outgoing_.front().bytes),
                      [this](const boost::system::error_code& ec, std::size_t n) {
                          // vanishOnThread has emptied outgoing_ by then, so front() must not be
                          // touched.
                          if (ec == asio::error::operation_aborted || gone_) return;
                          Outgoing done = std::move(outgoing_.front());
                          outgoing_.pop_front();
                          {
                              std::lock_guard lock(mutex_);
                              sent_.push_back({Clock::now(), done.bytes.substr(0, n)});
                          }
                          changed();
                          // writing_ is still true here, so what the callback enqueues is only
                          // appended, and the writeNext below picks it up.
                          if (done.then) done.then();
                          writeNext();
                      });
}

void PtyInstrument::vanishOnThread() {
    // Both a rule and Vanish() may lead here; the second call does nothing.
    if (gone_) return;
    gone_ = true;
    outgoing_.clear();
    boost::system::error_code ignored;
    master_.close(ignored);
    {
        std::lock_guard lock(mutex_);
        if (slave_ >= 0) ::close(slave_);
        slave_ = -1;
        // The twin of gone_ for other threads, set together with slave_ so that whoever sees the
        // vanishing also sees the slave gone.
        vanished_ = true;
    }
    changed();
}

}  // namespace orv::serial::testing
