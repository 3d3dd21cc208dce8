#pragma once
// The class of an object: an object of a registered class answers
// IID_IPersist with this interface, which names its class id. Callers that
// group or filter objects by class (the scenario's neighbours, the program
// editor's library groups) ask ClassIdOf.

#include <optional>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"

namespace orv::com {

inline constexpr Iid IID_IPersist{0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class Persist {
public:
    virtual Guid classId() const = 0;

protected:
    ~Persist() = default;
};

// The class id the object answers through IID_IPersist; none for a null
// object or one that does not answer it.
inline std::optional<Guid> ClassIdOf(Unknown* object) {
    if (!object) return std::nullopt;
    void* p = object->queryInterface(IID_IPersist);
    if (!p) return std::nullopt;
    const Guid id = static_cast<Persist*>(p)->classId();
    object->release();
    return id;
}

}  // namespace orv::com
