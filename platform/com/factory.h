#pragma once
// Class factories and the entry points every component library exports with
// C linkage.

#include <cstdint>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"

namespace orv::com {

class ClassFactory : public Unknown {
public:
    // A new object with one reference owned by out; E_OUTOFMEMORY when none was made.
    virtual HRESULT createInstance(Ref<Dispatch>& out) = 0;
    // Keeps the library loaded while locked.
    virtual HRESULT lockServer(bool lock) = 0;

    void* queryInterface(const Iid& iid) noexcept override {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            addRef();
            return this;
        }
        return nullptr;
    }
};

// Signatures of the exports of a component library.
extern "C" {
// S_OK when the library holds no objects and no locks, S_FALSE otherwise.
using DllCanUnloadNowFn = HRESULT (*)();
// The factory of clsid seen as iid, with one reference, in *out;
// CLASS_E_CLASSNOTAVAILABLE when the library does not make that class.
using DllGetClassObjectFn = HRESULT (*)(const Guid* clsid, const Guid* iid, void** out);
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
// ProgID, display name and the two flags of the library's component; returns 0.
using GetCompInfoFn = int (*)(std::string* progId, std::string* displayName, int* flag1, int* flag2);
}

}  // namespace orv::com
