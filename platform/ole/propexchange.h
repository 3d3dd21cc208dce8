#pragma once
// Persisted properties of a control: an ordered bag of named, typed values and
// the exchange that a control's DoPropExchange runs over it, loading or saving.
//
// The bag keeps the order of its entries and keeps repeated names: several
// components save many entries under one name, so reading a name again gives
// the next entry of that name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/com/variant.h"

class CPropertyBag {
public:
    struct Entry {
        std::string name;
        orv::com::Variant value;
        bool secret = false;  // the writer must not store it in the clear
    };

    void add(std::string name, orv::com::Variant value, bool secret = false) {
        entries_.push_back({std::move(name), std::move(value), secret});
    }
    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    void clear() {
        entries_.clear();
        rewind();
    }

    // The next entry of that name not read yet, or null.
    const Entry* next(std::string_view name);
    // The first entry of that name, whatever was read.
    const Entry* find(std::string_view name) const;
    // Starts reading every name from its first entry again.
    void rewind() { cursors_.clear(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> cursors_;  // name -> index after the last read
};

// The version of the persisted properties is kept under this name.
inline constexpr std::string_view kVersionProperty = "_Version";

class CPropExchange {
public:
    // Loading reads from the bag; saving appends to it.
    CPropExchange(CPropertyBag& bag, bool loading) : bag_(bag), loading_(loading) {}

    bool IsLoading() const { return loading_; }
    CPropertyBag& bag() { return bag_; }

    // Saving writes the current version; loading reads the stored one (the
    // given version when none is stored). Returns the version of the data.
    std::uint32_t ExchangeVersion(std::uint32_t version);
    std::uint32_t GetVersion() const { return version_; }

    // Each exchange writes the value when saving. When loading, it reads the
    // value converted to the member's type; a missing or unconvertible value
    // leaves the member unchanged, or sets the default when one is given.
    // Returns whether a stored value was read (always true when saving).
    template <class T>
    bool Exchange(std::string_view name, T& value) {
        return exchangeImpl(name, value, static_cast<const T*>(nullptr), false);
    }
    template <class T>
    bool Exchange(std::string_view name, T& value, const T& def) {
        return exchangeImpl(name, value, &def, false);
    }
    // The same for a value the writer must not keep in the clear (passwords).
    bool ExchangeSecret(std::string_view name, std::string& value) {
        return exchangeImpl(name, value, static_cast<const std::string*>(nullptr), true);
    }

private:
    template <class T>
    bool exchangeImpl(std::string_view name, T& value, const T* def, bool secret) {
        if (!loading_) {
            bag_.add(std::string(name), orv::com::Variant(value), secret);
            return true;
        }
        if (const auto* e = bag_.next(name)) {
            if (auto v = e->value.template to<T>()) {
                value = *v;
                return true;
            }
        }
        if (def) value = *def;
        return false;
    }

    CPropertyBag& bag_;
    bool loading_;
    std::uint32_t version_ = 0;
};

// The exchange routines in the customary form.
inline bool PX_Long(CPropExchange* px, std::string_view name, std::int32_t& v) { return px->Exchange(name, v); }
inline bool PX_Long(CPropExchange* px, std::string_view name, std::int32_t& v, std::int32_t def) {
    return px->Exchange(name, v, def);
}
inline bool PX_Short(CPropExchange* px, std::string_view name, std::int16_t& v, std::int16_t def) {
    return px->Exchange(name, v, def);
}
inline bool PX_Float(CPropExchange* px, std::string_view name, float& v, float def) {
    return px->Exchange(name, v, def);
}
inline bool PX_Double(CPropExchange* px, std::string_view name, double& v) { return px->Exchange(name, v); }
inline bool PX_Double(CPropExchange* px, std::string_view name, double& v, double def) {
    return px->Exchange(name, v, def);
}
inline bool PX_Bool(CPropExchange* px, std::string_view name, bool& v, bool def) { return px->Exchange(name, v, def); }
inline bool PX_String(CPropExchange* px, std::string_view name, std::string& v) { return px->Exchange(name, v); }
inline bool PX_String(CPropExchange* px, std::string_view name, std::string& v, const std::string& def) {
    return px->Exchange(name, v, def);
}
