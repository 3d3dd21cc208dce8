#include "platform/unit/program.h"

#include <map>
#include <mutex>

namespace orv::unit {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, ProgramFactory> factories;
};

Registry& registry() {
    static auto* r = new Registry;  // programs register from static initialisers of any library
    return *r;
}

}  // namespace

bool ProgramRegistry::add(const std::string& name, ProgramFactory factory) {
    if (name.empty() || !factory) return false;
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.factories.emplace(name, std::move(factory)).second;
}

bool ProgramRegistry::remove(const std::string& name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.factories.erase(name) > 0;
}

std::unique_ptr<Program> ProgramRegistry::make(const std::string& name) {
    ProgramFactory factory;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.factories.find(name);
        if (it == r.factories.end()) return nullptr;
        factory = it->second;
    }
    return factory();
}

bool ProgramRegistry::has(const std::string& name) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.factories.count(name) > 0;
}

std::vector<std::string> ProgramRegistry::names() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> out;
    for (const auto& [name, factory] : r.factories) out.push_back(name);
    return out;
}

}  // namespace orv::unit
