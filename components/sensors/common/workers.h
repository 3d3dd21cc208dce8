#pragma once
// What the workers of the sensor modules that keep settings (S1, S2, S4G)
// share with the window's thread: the values the operator asks for, the
// module wanted by its serial number, the measured value and identity handed
// to the window's thread, and the settings step that writes the module's
// descriptor. Each piece holds a lock of its own, never the module's
// (CSensorModule::m_lock), so the window's thread never waits for an answer
// of the module.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "components/sensors/common/client.h"
#include "components/sensors/common/identity.h"
#include "framework/dsrv.h"
#include "platform/ole/propexchange.h"

namespace orv::sensors {

// Values the window's thread asks the module for, which the workers read.
template <class T>
class Requests {
public:
    T Get() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    template <class F>
    F Get(F T::*field) const {
        std::lock_guard lock(mutex_);
        return values_.*field;
    }
    template <class F, class V>
    void Put(F T::*field, V v) {
        std::lock_guard lock(mutex_);
        values_.*field = static_cast<F>(v);
    }
    // Runs f on the values under the lock (the module's values read back).
    template <class Fn>
    void Update(Fn f) {
        std::lock_guard lock(mutex_);
        f(values_);
    }

private:
    mutable std::mutex mutex_;
    T values_{};
};

// What the workers leave for the window's thread, which takes a copy when it publishes.
template <class T>
class Handover {
public:
    void Put(T v) {
        std::lock_guard lock(mutex_);
        value_ = std::move(v);
    }
    T Take() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// The module a component looks for: by its serial number, as the operator
// gives it in hex ("0x0000000000000000": the first module of its type).
class WantedModule {
public:
    static constexpr const char* kAny = "0x0000000000000000";

    std::string Serial() const {
        std::lock_guard lock(mutex_);
        return serial_;
    }
    void SetSerial(std::string serial) {
        std::lock_guard lock(mutex_);
        serial_ = std::move(serial);
    }
    // The serial under name; data that does not hold it yet (kept is false)
    // leaves it as it is.
    void Exchange(CPropExchange* px, const char* name, bool kept);
    // The module in the table now.
    std::optional<ModuleRef> Find(SensorMemory& memory, std::int32_t typeCode) const;

private:
    mutable std::mutex mutex_;
    std::string serial_ = kAny;
};

// The measured value and the identity a module shows.
struct Measured {
    bool hasSample = false;
    float sample = 0.0f;
    ModuleIdentity identity;
};

// The measuring step, under the module's lock: the newest sample of the
// module's channel (a failed read keeps the last one in sample) while the
// module is found and its channel known; a module not found shows no
// identity.
Measured MeasureModule(CDSRV& server, bool found, int channel, float& sample, ModuleIdentity& identity);

// The settings step of a module whose settings are records of its
// descriptor, under the module's lock: settings wanted that differ from those
// applied go into the set (put answers false when the set lacks a record for
// them) and are written. An answered write takes the set's converter and
// reads the module back; an unanswered one (timed out, interrupted) leaves
// the settings as not applied, so the next period writes again; a refused one
// keeps them as applied.
template <class S, class Put, class ReadBack>
void WriteSettings(SensorMemory& memory, Stopper& stop, const Polling& polling, const S& wanted, S& applied,
                   ModuleDescriptorSet& set, int moduleIndex, int& converterIndex, Put put, ReadBack readBack) {
    if (wanted == applied) return;
    const S before = applied;
    applied = wanted;
    if (!put(wanted, set)) return;
    switch (WriteDescriptor(memory, stop, moduleIndex, converterIndex, polling, set)) {
    case Outcome::Answered:
        converterIndex = set.converterIndex;
        readBack();
        break;
    case Outcome::TimedOut:
    case Outcome::Interrupted: applied = before; break;
    case Outcome::Refused: break;
    }
}

}  // namespace orv::sensors
