// The library's identity from its catalogue row, and the bodies of the five
// exports that its generated identity source defines.
#include "framework/glue/module.h"
#include "framework/glue/row.h"

namespace orv::glue {

const Identity& identity() {
    static const Identity id = [] {
        const CatalogueRow& r = kCatalogueRow;
        Identity i;
        i.deliverable = r.deliverable;
        i.progId = r.progId;
        i.clsid = *com::Guid::parse(r.clsid);
        i.typeLib = *com::Guid::parse(r.typeLib);
        i.versionMajor = r.versionMajor;
        i.versionMinor = r.versionMinor;
        i.miscStatus = r.miscStatus;
        i.hasCompInfo = r.hasCompInfo;
        i.flag1 = r.flag1;
        i.setsFlag2 = r.setsFlag2;
        i.flag2 = r.flag2;
        i.displayName = r.displayName;
        if (r.pageClsid) i.pageClsid = com::Guid::parse(r.pageClsid);
        return i;
    }();
    return id;
}

std::int32_t exportCanUnloadNow() { return canUnloadNow(); }
std::int32_t exportGetClassObject(const com::Guid* clsid, const com::Guid* iid, void** out) {
    return getClassObject(clsid, iid, out);
}
std::int32_t exportRegisterServer() { return registerServer(); }
std::int32_t exportUnregisterServer() { return unregisterServer(); }
int exportGetCompInfo(std::string* progId, std::string* displayName, int* flag1, int* flag2) {
    return getCompInfo(identity(), progId, displayName, flag1, flag2);
}

}  // namespace orv::glue
