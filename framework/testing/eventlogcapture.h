#pragma once
// What the system's event log receives while a test's capture lives; the sink
// it replaced takes the events again after it. Events may come from any thread.

#include <mutex>
#include <string>
#include <vector>

#include "framework/eventlog.h"

namespace orv::testing {

class EventLogCapture : public orv::eventlog::Sink {
public:
    EventLogCapture() : previous_(orv::eventlog::setSink(this)) {}
    ~EventLogCapture() override { orv::eventlog::setSink(previous_); }
    EventLogCapture(const EventLogCapture&) = delete;
    EventLogCapture& operator=(const EventLogCapture&) = delete;

    void write(const orv::eventlog::Event& event) override {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
    }
    std::vector<orv::eventlog::Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Every insertion string of every event, in order.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& e : events_) out.insert(out.end(), e.strings.begin(), e.strings.end());
        return out;
    }
    // The lines that hold the text.
    std::vector<std::string> with(const std::string& text) const {
        std::vector<std::string> out;
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos) out.push_back(l);
        return out;
    }
    // The lines as one text, each ended by a line feed.
    std::string all() const {
        std::string text;
        for (const auto& l : lines()) text += l + '\n';
        return text;
    }

private:
    orv::eventlog::Sink* previous_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<orv::eventlog::Event> events_;
};

}  // namespace orv::testing
