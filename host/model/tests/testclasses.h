#pragma once
// The component classes of a test: each one a ProgID and a function that
// builds its control, under a class id made up for the test (or one given, as
// a component library registered by the test has). Class ids it does not know
// go to the table it falls back on, when it has one.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "host/model/services.h"

namespace hosttest {

class TestClasses : public ComponentClasses {
public:
    using Make = std::function<orv::com::Ref<COleControl>()>;

    explicit TestClasses(ComponentClasses* fallback = nullptr) : fallback_(fallback) {}
    TestClasses(const TestClasses&) = delete;
    TestClasses& operator=(const TestClasses&) = delete;

    // A class under a fresh class id; make builds its control.
    orv::com::Guid add(std::string progId, Make make) {
        const auto clsid = orv::com::Guid::create();
        add(clsid, std::move(progId), std::move(make));
        return clsid;
    }
    // A class under the class id given.
    void add(const orv::com::Guid& clsid, std::string progId, Make make) {
        classes_[clsid] = {std::move(progId), std::move(make)};
    }

    std::optional<std::string> progIdFromClsid(const orv::com::Guid& clsid) override {
        auto it = classes_.find(clsid);
        if (it != classes_.end()) return it->second.progId;
        return fallback_ ? fallback_->progIdFromClsid(clsid) : std::nullopt;
    }

    orv::com::Ref<COleControl> create(const orv::com::Guid& clsid) override {
        auto it = classes_.find(clsid);
        if (it == classes_.end()) return fallback_ ? fallback_->create(clsid) : orv::com::Ref<COleControl>();
        if (failCreation) return {};
        return it->second.make();
    }

    // The class id of a class of the table by its ProgID.
    std::optional<orv::com::Guid> clsidOf(const std::string& progId) const {
        for (const auto& [clsid, c] : classes_)
            if (c.progId == progId) return clsid;
        return std::nullopt;
    }

    // While set, the controls of the table's classes cannot be made (create
    // answers null), as when a component library fails to load.
    bool failCreation = false;

private:
    struct Class {
        std::string progId;
        Make make;
    };
    std::map<orv::com::Guid, Class> classes_;
    ComponentClasses* fallback_;
};

}  // namespace hosttest
