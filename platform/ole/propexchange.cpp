/*
 * Walks a control's bag with one read cursor per name for repeated entries, and settles the data
 * version outside those cursors.
 */
#include "platform/ole/propexchange.h"

const CPropertyBag::Entry* CPropertyBag::next(std::string_view name) {
    auto [it, fresh] = cursors_.try_emplace(std::string(name), 0);
    for (std::size_t i = it->second; i < entries_.size(); ++i) {
        if (entries_[i].name == name) {
            // For entries A, B, A, reads of A give indexes 0 and 2, then null.
            it->second = i + 1;
            return &entries_[i];
        }
    }
    it->second = entries_.size();
    return nullptr;
}

const CPropertyBag::Entry* CPropertyBag::find(std::string_view name) const {
    for (const auto& e : entries_)
        if (e.name == name) return &e;
    return nullptr;
}

std::uint32_t CPropExchange::ExchangeVersion(std::uint32_t version) {
    if (!loading_) {
        bag_.add(std::string(kVersionProperty), orv::com::Variant(static_cast<std::int32_t>(version)));
        version_ = version;
        return version_;
    }
    version_ = version;
    // find leaves the cursors alone, so asking twice gives the same version.
    if (const auto* e = bag_.find(kVersionProperty))
        if (auto v = e->value.to<std::int32_t>()) version_ = static_cast<std::uint32_t>(*v);
    return version_;
}
