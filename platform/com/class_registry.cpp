/*
 * Keeps component classes and type libraries as keys in the settings store and turns a CLSID or
 * ProgID into a live object. Each registration is written in one store_.update callback, while
 * class lookups pass through a process-wide memory that is dropped when the store's generation
 * number changes. Creation runs from text to CLSID, to the class record, to its library file, to
 * the library's DllGetClassObject and on to the factory's createInstance. lookupsMutex guards the
 * remembered lookups and g_loadedMutex the table of opened libraries.
 */
#include "platform/com/class_registry.h"

#include <dlfcn.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "platform/registry/store.h"

namespace orv::com {

namespace {

const std::string kRoot = "HKEY_CLASSES_ROOT\\";

std::string clsidKey(const Guid& g) { return kRoot + "CLSID\\" + g.toString(); }

// The version is written in hexadecimal, so 10.1 becomes "a.1". The longest text, "ffff.ffff",
// takes 10 bytes with its terminator and fits the buffer.
std::string typeLibKey(const Guid& libid, std::uint16_t major, std::uint16_t minor) {
    char v[16];
    std::snprintf(v, sizeof v, "%x.%x", major, minor);
    return kRoot + "TypeLib\\" + libid.toString() + "\\" + v;
}

bool parseVersion(const std::string& s, std::uint16_t& major, std::uint16_t& minor) {
    unsigned a = 0, b = 0;
    char tail = 0;
    // The %c only catches trailing text: "3.7" converts two fields and passes, "3.7x" converts
    // three and "3" one, so both fail. The range test must precede the casts, which would cut
    // 65536 down to 0. On failure major and minor keep the caller's values.
    if (std::sscanf(s.c_str(), "%u.%u%c", &a, &b, &tail) != 2 || a > 0xFFFF || b > 0xFFFF) return false;
    major = static_cast<std::uint16_t>(a);
    minor = static_cast<std::uint16_t>(b);
    return true;
}

}  // namespace

bool isValidProgId(std::string_view p) {
    if (p.empty() || p.size() > 255) return false;
    // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, do not turn negative and
    // count as control characters. A backslash is refused because it would split the name into
    // nested keys.
    for (unsigned char c : p)
        if (c == '\\' || c < 0x20 || c == 0x7F) return false;
    return true;
}

ClassRegistry::ClassRegistry() : store_(registry::Store::instance()) {}
ClassRegistry::ClassRegistry(registry::Store& store) : store_(store) {}

bool ClassRegistry::registerClass(const ClassInfo& c) {
    const bool hasProgId = !c.progId.empty();
    if (hasProgId && !isValidProgId(c.progId)) return false;
    const std::string key = clsidKey(c.clsid);
    const std::string progKey = kRoot + c.progId;
    return store_.update([&](registry::Tree& t) {
        // The old key goes first: Control, ProgID and TypeLib are written only when the class has
        // them, so those of an earlier registration would otherwise linger.
        t.deleteKey(key);
        t.set(key, "", c.typeName);
        t.set(key + "\\InprocServer32", "", c.file.string());
        t.set(key + "\\InprocServer32", "ThreadingModel", c.threadingModel);
        if (hasProgId) t.set(key + "\\ProgID", "", c.progId);
        if (c.control) {
            t.ensure(key + "\\Control");
            t.set(key + "\\MiscStatus", "", std::string("0"));
            t.set(key + "\\MiscStatus\\1", "", std::to_string(c.miscStatus));
        }
        if (c.typeLib) t.set(key + "\\TypeLib", "", c.typeLib->toString());
        t.set(key + "\\Version", "", std::to_string(c.versionMajor) + "." + std::to_string(c.versionMinor));
        // Without a ProgID, progKey is just kRoot, so this return keeps the deleteKey below from
        // being aimed at the root of all classes.
        if (!hasProgId) return;
        t.deleteKey(progKey);
        t.set(progKey, "", c.typeName);
        t.set(progKey + "\\CLSID", "", c.clsid.toString());
    });
}

bool ClassRegistry::unregisterClass(const Guid& clsid, std::string_view progId) {
    const std::string key = clsidKey(clsid);
    const bool progValid = isValidProgId(progId);
    const std::string progKey = kRoot + std::string(progId);
    return store_.update([&](registry::Tree& t) {
        t.deleteKey(key);
        // An empty or malformed ProgID still lets the CLSID key go, but progKey is then no usable
        // key name and must not be touched.
        if (!progValid) return;
        auto v = t.get(progKey + "\\CLSID", "");
        const std::string* s = v ? std::get_if<std::string>(&*v) : nullptr;
        auto named = s ? Guid::parse(*s) : std::nullopt;
        // The ProgID key goes when it names this class or has no CLSID value at all. If it names
        // another class, or holds something that does not parse as a Guid, it stays, so removing
        // an old class does not break a newer one that took over its ProgID.
        if (!v || (named && *named == clsid)) t.deleteKey(progKey);
    });
}

bool ClassRegistry::registerTypeLib(const TypeLibInfo& info) {
    const std::string key = typeLibKey(info.libid, info.versionMajor, info.versionMinor);
    return store_.update([&](registry::Tree& t) {
        t.deleteKey(key);
        t.set(key, "", info.name);
        t.set(key + "\\0\\linux64", "", info.file.string());
    });
}

bool ClassRegistry::unregisterTypeLib(const Guid& libid, std::uint16_t major, std::uint16_t minor) {
    const std::string key = typeLibKey(libid, major, minor);
    const std::string libKey = kRoot + "TypeLib\\" + libid.toString();
    return store_.update([&](registry::Tree& t) {
        t.deleteKey(key);
        // The library's own key is shared by its versions: removing 1.0 while 1.1 is registered
        // leaves it, and removing the last version takes it away too.
        if (t.subKeys(libKey).empty()) t.deleteKey(libKey);
    });
}

bool ClassRegistry::typeLibRegistered(const Guid& libid, std::uint16_t major, std::uint16_t minor) const {
    // Asks the store directly, without the remembered lookups, and tests only the version's key,
    // not whether the library file exists.
    return store_.keyExists(typeLibKey(libid, major, minor));
}

// One read of the store for the whole record.
namespace {

// What the lookups found, per store, for as long as the store's tree stays
// the same: a project of thousands of components asks for the same few
// classes again and again.
struct Lookups {
    std::uint64_t generation = 0;
    // An empty optional records that the class was not found, so repeated misses are answered from
    // memory as well.
    std::unordered_map<Guid, std::optional<ClassInfo>> classes;
    std::unordered_map<std::string, std::optional<Guid>> progIds;
};
std::mutex lookupsMutex;
std::map<const registry::Store*, Lookups>& lookups() {
    static auto* all = new std::map<const registry::Store*, Lookups>;  // never destroyed: used to the end
    return *all;
}

// The store's lookups, emptied when its tree changed; under lookupsMutex.
Lookups& lookupsOf(const registry::Store& store, std::uint64_t generation) {
    Lookups& l = lookups()[&store];
    // Compared for inequality, not order: a thread still holding an older number also empties the
    // memory, which costs a fresh read but never mixes records of two generations.
    if (l.generation != generation) {
        l.classes.clear();
        l.progIds.clear();
        l.generation = generation;
    }
    return l;
}

// The class's record as the store holds it now.
std::optional<ClassInfo> readClass(const registry::Store& store, const Guid& clsid) {
    const std::string key = clsidKey(clsid);
    std::optional<ClassInfo> found;
    // The whole record is read inside one visit; found stays empty when the class key is missing.
    store.visit([&](const registry::Tree& t) {
        if (!t.keyExists(key)) return;
        auto str = [&](const std::string& k, std::string_view name) {
            auto v = t.get(k, name);
            auto* s = v ? std::get_if<std::string>(&*v) : nullptr;
            // A missing value and one that is not a string both read as empty text, so an
            // incomplete registration still gives a record.
            return s ? *s : std::string();
        };
        ClassInfo& c = found.emplace();
        c.clsid = clsid;
        c.typeName = str(key, "");
        c.file = str(key + "\\InprocServer32", "");
        c.threadingModel = str(key + "\\InprocServer32", "ThreadingModel");
        c.progId = str(key + "\\ProgID", "");
        c.control = t.keyExists(key + "\\Control");
        const std::string status = str(key + "\\MiscStatus\\1", "");
        if (!status.empty()) c.miscStatus = static_cast<std::uint32_t>(std::strtoul(status.c_str(), nullptr, 10));
        c.typeLib = Guid::parse(str(key + "\\TypeLib", ""));
        // parseVersion leaves its outputs alone on failure, so without this reset a class with no
        // readable version would report ClassInfo's default of 1.0 instead of 0.0.
        if (!parseVersion(str(key + "\\Version", ""), c.versionMajor, c.versionMinor)) {
            c.versionMajor = 0;
            c.versionMinor = 0;
        }
    });
    return found;
}

}  // namespace

std::optional<ClassInfo> ClassRegistry::find(const Guid& clsid) const {
    // The number must be taken before the store is read. If the tree changes in between, the
    // record is filed under the old number and the next lookup, seeing the new one, discards it;
    // taken afterwards, the number could keep an outdated record alive.
    const std::uint64_t generation = store_.generation();
    {
        std::lock_guard lock(lookupsMutex);
        Lookups& l = lookupsOf(store_, generation);
        if (auto it = l.classes.find(clsid); it != l.classes.end()) return it->second;
    }
    std::optional<ClassInfo> found = readClass(store_, clsid);
    std::lock_guard lock(lookupsMutex);
    // The mutex was free during the read, so another thread may have stored the same class
    // already; emplace then keeps that entry. The memory is looked up again because it may have
    // been emptied meanwhile.
    lookupsOf(store_, generation).classes.emplace(clsid, found);
    return found;
}

std::optional<Guid> ClassRegistry::clsidFromProgId(std::string_view progId) const {
    if (!isValidProgId(progId)) return std::nullopt;
    const std::uint64_t generation = store_.generation();
    {
        std::lock_guard lock(lookupsMutex);
        Lookups& l = lookupsOf(store_, generation);
        if (auto it = l.progIds.find(std::string(progId)); it != l.progIds.end()) return it->second;
    }
    auto s = store_.getString(kRoot + std::string(progId) + "\\CLSID", "");
    // A missing key and a CLSID that does not parse both become an empty result, which is
    // remembered like a hit.
    const std::optional<Guid> found = s ? Guid::parse(*s) : std::nullopt;
    std::lock_guard lock(lookupsMutex);
    lookupsOf(store_, generation).progIds.emplace(std::string(progId), found);
    return found;
}

// ---- libraries ---------------------------------------------------------------

HRESULT ComponentLibrary::open(const std::filesystem::path& file, std::shared_ptr<ComponentLibrary>& out,
                               std::string* error) {
    auto fail = [&](HRESULT h, std::string text) {
        if (error) *error = std::move(text);
        return h;
    };
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec))
        return fail(CO_E_DLLNOTFOUND, "component library \"" + file.string() + "\" not found");
    // Clears any earlier message, so that the dlerror below speaks of this load.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here rather than at a later call; RTLD_LOCAL keeps
    // the library's symbols from resolving references in libraries loaded later.
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        return fail(CO_E_ERRORINDLL,
                    "component library \"" + file.string() + "\" cannot be loaded: " + (why ? why : "unknown error"));
    }
    std::shared_ptr<ComponentLibrary> lib(new ComponentLibrary);
    lib->file_ = file;
    lib->handle_ = h;
    lib->canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(h, "DllCanUnloadNow"));
    lib->getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(h, "DllGetClassObject"));
    lib->registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(h, "DllRegisterServer"));
    lib->unregisterServer = reinterpret_cast<DllUnregisterServerFn>(dlsym(h, "DllUnregisterServer"));
    lib->getCompInfo = reinterpret_cast<GetCompInfoFn>(dlsym(h, "GetCompInfo"));
    // The only entry point that is required. Returning here drops lib, whose destructor closes the
    // handle again, and out is left as it was.
    if (!lib->getClassObject)
        return fail(CO_E_ERRORINDLL, "\"" + file.string() + "\" is not a component library (no DllGetClassObject)");
    out = std::move(lib);
    return S_OK;
}

ComponentLibrary::~ComponentLibrary() {
    if (handle_) dlclose(handle_);
}

namespace {

std::mutex g_loadedMutex;
std::map<std::filesystem::path, std::shared_ptr<ComponentLibrary>>& loaded() {
    // Kept for the life of the process and never destroyed: objects of these
    // libraries may outlive every static destructor.
    static auto* m = new std::map<std::filesystem::path, std::shared_ptr<ComponentLibrary>>;
    return *m;
}

}  // namespace

HRESULT getClassObject(const Guid& clsid, Ref<ClassFactory>& out, std::string* error) {
    auto fail = [&](HRESULT h, std::string text) {
        if (error) *error = std::move(text);
        return h;
    };
    auto info = ClassRegistry().find(clsid);
    if (!info || info->file.empty()) return fail(REGDB_E_CLASSNOTREG, "class " + clsid.toString() + " is not registered");

    std::shared_ptr<ComponentLibrary> lib;
    {
        // Held across the open as well, so two threads asking for the same file load it once. A
        // failed open stores nothing, and the next request tries again.
        std::lock_guard lock(g_loadedMutex);
        auto it = loaded().find(info->file);
        if (it != loaded().end()) {
            lib = it->second;
        } else {
            std::string why;
            if (HRESULT h = ComponentLibrary::open(info->file, lib, &why); failed(h))
                return fail(h, "class " + clsid.toString() + ": " + why);
            loaded().emplace(info->file, lib);
        }
    }
    void* raw = nullptr;
    HRESULT h = E_UNEXPECTED;
    try {
        h = lib->getClassObject(&clsid, &IID_IClassFactory, &raw);
    } catch (...) {
        // An exception from the library stops here. h still holds E_UNEXPECTED because the
        // assignment never happened, and raw is cleared in case it was set before the throw.
        raw = nullptr;
    }
    if (failed(h) || !raw)
        return fail(failed(h) ? h : E_UNEXPECTED, "\"" + info->file.string() + "\" does not provide class " +
                                                       clsid.toString() + ": " + hresultText(h));
    // By COM's rule the returned pointer already carries a reference, which adopt takes over. The
    // cast from void* adjusts nothing, so the library must have stored exactly a ClassFactory
    // pointer.
    out = Ref<ClassFactory>::adopt(static_cast<ClassFactory*>(raw));
    return S_OK;
}

HRESULT createInstance(const Guid& clsid, Ref<Dispatch>& out, std::string* error) {
    Ref<ClassFactory> factory;
    if (HRESULT h = getClassObject(clsid, factory, error); failed(h)) return h;
    HRESULT h = E_UNEXPECTED;
    try {
        h = factory->createInstance(out);
    } catch (...) {
        out.reset();
    }
    // A factory that reports success but leaves out empty counts as a failure and gives
    // E_OUTOFMEMORY; one that threw gives E_UNEXPECTED.
    if (failed(h) || !out) {
        if (error) *error = "class " + clsid.toString() + " could not create an object: " + hresultText(h);
        return failed(h) ? h : E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT clsidFromString(std::string_view s, Guid& out) {
    // The Guid form is tried first and is not checked against the registry, so an unregistered
    // CLSID passes here and fails later in getClassObject.
    if (auto g = Guid::parse(s)) {
        out = *g;
        return S_OK;
    }
    if (auto g = ClassRegistry().clsidFromProgId(s)) {
        out = *g;
        return S_OK;
    }
    return CO_E_CLASSSTRING;
}

HRESULT createInstance(std::string_view s, Ref<Dispatch>& out, std::string* error) {
    Guid clsid;
    if (failed(clsidFromString(s, clsid))) {
        if (error) *error = "no class is registered as \"" + std::string(s) + "\"";
        // CO_E_CLASSSTRING is replaced, so an unknown ProgID and an unknown CLSID give callers the
        // same code.
        return REGDB_E_CLASSNOTREG;
    }
    return createInstance(clsid, out, error);
}

}  // namespace orv::com
