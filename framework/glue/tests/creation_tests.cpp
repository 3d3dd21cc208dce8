#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

#include "framework/glue/module.h"
#include "platform/registry/store.h"

using namespace orv;
using orv::com::Guid;

namespace {

// Run outside ctest, the tests still never touch the user's own store.
const bool kOwnStore = [] {
    if (!std::getenv("CORVANE_SETTINGS")) {
        const auto file = std::filesystem::temp_directory_path() / ("glue_tests-" + std::to_string(getpid()) + ".reg");
        setenv("CORVANE_SETTINGS", file.c_str(), 1);
    }
    return true;
}();

const Guid kAdder = *Guid::parse("{6A1C2E55-3B0D-4C8E-9F41-0D2B7C1E9A01}");
const Guid kAdderLib = *Guid::parse("{6A1C2E55-3B0D-4C8E-9F41-0D2B7C1E9A02}");
const Guid kAdderPage = *Guid::parse("{6A1C2E55-3B0D-4C8E-9F41-0D2B7C1E9A03}");
const Guid kPeling = *Guid::parse("{6A1C2E55-3B0D-4C8E-9F41-0D2B7C1E9A11}");

std::shared_ptr<com::ComponentLibrary> open(const char* file) {
    std::shared_ptr<com::ComponentLibrary> lib;
    std::string error;
    EXPECT_EQ(com::ComponentLibrary::open(file, lib, &error), com::S_OK) << error;
    return lib;
}

std::set<std::string> exportedFunctions(const std::string& file) {
    std::set<std::string> names;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(("nm -D --defined-only " + file).c_str(), "r"), pclose);
    if (!p) return names;
    char line[512];
    while (std::fgets(line, sizeof line, p.get())) {
        char addr[64], type[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", addr, type, name) == 3 && (type[0] == 'T' || type[0] == 'W' ||
                                                                           type[0] == 'D' || type[0] == 'B'))
            names.insert(name);
    }
    return names;
}

class Creation : public ::testing::Test {
protected:
    void SetUp() override {
        // Every test starts from a store with the test libraries registered.
        registry::Store::instance().update([](registry::Tree& t) { t = registry::Tree(); });
        for (const char* f : {TEST_ADDER, TEST_PELING}) {
            auto lib = open(f);
            ASSERT_TRUE(lib && lib->registerServer);
            ASSERT_EQ(lib->registerServer(), com::S_OK) << f;
        }
    }
    registry::Store& store() { return registry::Store::instance(); }
};

}  // namespace

TEST(ComponentLibrary, ExportsExactlyTheFiveEntryPoints) {
    EXPECT_EQ(exportedFunctions(TEST_ADDER), (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject",
                                                                     "DllRegisterServer", "DllUnregisterServer",
                                                                     "GetCompInfo"}));
    // A library whose row has no GetCompInfo exports the first four only.
    EXPECT_EQ(exportedFunctions(TEST_NOINFO), (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject",
                                                                      "DllRegisterServer", "DllUnregisterServer"}));
}

TEST_F(Creation, RegistrationWritesTheClassAndUnregistrationRemovesIt) {
    const std::string key = "HKEY_CLASSES_ROOT\\CLSID\\" + kAdder.toString();
    const auto file = std::filesystem::canonical(TEST_ADDER).string();
    EXPECT_EQ(store().getString(key, ""), "CvTestAdder Control");
    EXPECT_EQ(store().getString(key + "\\InprocServer32", ""), file);
    EXPECT_EQ(store().getString(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(store().getString(key + "\\ProgID", ""), "CVTEST.Adder.1");
    EXPECT_EQ(store().getString(key + "\\Version", ""), "3.7");
    EXPECT_EQ(store().getString(key + "\\TypeLib", ""), kAdderLib.toString());
    EXPECT_EQ(store().getString("HKEY_CLASSES_ROOT\\CVTEST.Adder.1\\CLSID", ""), kAdder.toString());

    com::ClassRegistry reg;
    auto info = reg.find(kAdder);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->miscStatus, 0x20191u);
    EXPECT_EQ(info->version(), 0x30007u);
    EXPECT_TRUE(info->control);
    EXPECT_TRUE(reg.typeLibRegistered(kAdderLib, 3, 7));
    EXPECT_EQ(reg.find(kPeling)->miscStatus, 0x20591u);
    auto page = reg.find(kAdderPage);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->typeName, "CvTestAdder Property Page");
    EXPECT_FALSE(page->control);

    auto lib = open(TEST_ADDER);
    EXPECT_EQ(lib->unregisterServer(), com::S_OK);
    EXPECT_FALSE(reg.find(kAdder));
    EXPECT_FALSE(reg.find(kAdderPage));
    EXPECT_FALSE(reg.clsidFromProgId("CVTEST.Adder.1"));
    EXPECT_FALSE(reg.typeLibRegistered(kAdderLib, 3, 7));
    EXPECT_TRUE(reg.find(kPeling));  // the other library stays
    // Unregistering again finds nothing to remove and still succeeds.
    EXPECT_EQ(lib->unregisterServer(), com::S_OK);
}

TEST_F(Creation, ByClsidAndByProgIdGiveWorkingObjects) {
    for (const std::string& name : {kAdder.toString(), std::string("CVTEST.Adder.1"), std::string("cvtest.adder.1")}) {
        com::Ref<com::Dispatch> obj;
        std::string error;
        ASSERT_EQ(com::createInstance(name, obj, &error), com::S_OK) << name << ": " << error;
        com::Variant sum;
        EXPECT_EQ(obj->callMethod(1, &sum, 40, 2), com::S_OK);
        EXPECT_EQ(sum, com::Variant(42));
        com::Variant progId;
        EXPECT_EQ(obj->getProperty(2, progId), com::S_OK);
        EXPECT_EQ(progId, com::Variant("CVTEST.Adder.1"));
        com::Variant pages;
        EXPECT_EQ(obj->callMethod(3, &pages), com::S_OK);
        EXPECT_EQ(pages, com::Variant(1));
        EXPECT_EQ(obj->callMethod(com::DISPID_ABOUTBOX, nullptr), com::S_OK);  // no user interface here: returns
        EXPECT_EQ(obj->idOfName("Add"), 1);
    }
    // The property page class is made by the same library.
    com::Ref<com::Dispatch> page;
    EXPECT_EQ(com::createInstance(kAdderPage, page), com::S_OK);
    EXPECT_TRUE(page);
}

TEST_F(Creation, TheLibraryKnowsWhileItsObjectsLive) {
    auto lib = open(TEST_PELING);
    EXPECT_EQ(lib->canUnloadNow(), com::S_OK);
    com::Ref<com::Dispatch> obj;
    ASSERT_EQ(com::createInstance(kPeling, obj), com::S_OK);
    EXPECT_EQ(lib->canUnloadNow(), com::S_FALSE);
    obj.reset();
    EXPECT_EQ(lib->canUnloadNow(), com::S_OK);

    void* raw = nullptr;
    EXPECT_EQ(lib->getClassObject(&kAdder, &com::IID_IClassFactory, &raw), com::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(lib->getClassObject(&kPeling, &com::IID_IDispatch, &raw), com::E_NOINTERFACE);
    EXPECT_EQ(lib->getClassObject(&kPeling, &com::IID_IClassFactory, nullptr), com::E_POINTER);
}

TEST_F(Creation, EventsOfALibraryObjectReachTheContainer) {
    com::Ref<com::Dispatch> obj;
    ASSERT_EQ(com::createInstance("CVTEST.Peling.1", obj), com::S_OK);
    std::int32_t view = 0;
    EXPECT_EQ(obj->callMethod(4, nullptr, &view), com::S_OK);  // fires defineView with nobody sinking it
    EXPECT_EQ(view, 0);
    ASSERT_EQ(obj->events().size(), 1u);
    EXPECT_EQ(obj->events()[0].name, "defineView");
}

TEST_F(Creation, FailuresAreReportedCleanly) {
    com::ClassRegistry reg;
    const Guid missingFile = Guid::create(), plain = Guid::create(), unknown = Guid::create();
    com::ClassInfo c;
    c.clsid = missingFile;
    c.progId = "CVTEST.Missing.1";
    c.file = "/nonexistent/libCvTestMissing.so";
    ASSERT_TRUE(reg.registerClass(c));
    c.clsid = plain;
    c.progId = "CVTEST.Plain.1";
    c.file = TEST_PLAIN;
    ASSERT_TRUE(reg.registerClass(c));
    // A registered library that does not make the class asked for.
    c.clsid = Guid::create();
    c.progId = "CVTEST.Wrong.1";
    c.file = TEST_PELING;
    ASSERT_TRUE(reg.registerClass(c));

    struct Case {
        std::string name;
        com::HRESULT expect;
        const char* inError;
    };
    const Case cases[] = {
        {unknown.toString(), com::REGDB_E_CLASSNOTREG, "not registered"},
        {"CVTEST.Nothing.1", com::REGDB_E_CLASSNOTREG, "CVTEST.Nothing.1"},
        {"", com::REGDB_E_CLASSNOTREG, "no class"},
        {"..\\CLSID", com::REGDB_E_CLASSNOTREG, "no class"},
        {"CVTEST.Missing.1", com::CO_E_DLLNOTFOUND, "/nonexistent/libCvTestMissing.so"},
        {"CVTEST.Plain.1", com::CO_E_ERRORINDLL, "no DllGetClassObject"},
        {"CVTEST.Wrong.1", com::CLASS_E_CLASSNOTAVAILABLE, "does not provide"},
    };
    for (const auto& k : cases) {
        com::Ref<com::Dispatch> obj;
        std::string error;
        EXPECT_EQ(com::createInstance(k.name, obj, &error), k.expect) << k.name;
        EXPECT_FALSE(obj);
        EXPECT_NE(error.find(k.inError), std::string::npos) << k.name << ": " << error;
    }
    std::shared_ptr<com::ComponentLibrary> lib;
    EXPECT_EQ(com::ComponentLibrary::open(CATALOGUE_FILE, lib), com::CO_E_ERRORINDLL);  // not a library at all
}
