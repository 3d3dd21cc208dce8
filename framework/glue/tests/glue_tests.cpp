/*
 * Tests the component glue from two directions. Catalogue rows are read into a map, picked out by
 * ProgID and turned into a glue::Identity that getCompInfo has to answer for. The version, about
 * text, registration and class entry tests build their identities in code instead. Registration
 * runs against a fake registrar that logs each call and fails on request, so both the result code
 * and the number of steps taken can be compared.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "framework/glue/module.h"
#include "platform/registry/store.h"

using namespace orv;
using orv::com::Guid;

// The test program is a module of its own: the identity and control the glue's
// entry points refer to.
namespace {
class NullCtrl : public com::Dispatch {};
}  // namespace
ORV_COMPONENT_CLASS(NullCtrl)

namespace orv::glue {
const Identity& identity() {
    // The static is built once, on the first call, so both created GUIDs stay the same for every
    // later caller in this process.
    static const Identity id = [] {
        Identity i;
        i.deliverable = "CvTestModule";
        i.progId = "CVTEST.Module.1";
        i.clsid = Guid::create();
        i.typeLib = Guid::create();
        return i;
    }();
    return id;
}
}  // namespace orv::glue

namespace {

// The catalogue as the build reads it: rows of ten tab-separated fields.
std::map<std::string, std::vector<std::string>> readCatalogue(const std::string& file) {
    std::map<std::string, std::vector<std::string>> rows;
    // A file that cannot be opened gives an empty map and no error here; the row count check in
    // the catalogue test is what fails then.
    std::ifstream in(file);
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The first line that is neither empty nor a comment holds the column titles and is
        // dropped, however many comment lines stand before it.
        if (header) {
            header = false;
            continue;
        }
        // Splitting yields no cell after a trailing tab, so a row whose last field is empty comes
        // out with nine fields and fails the ten-field check. An absent value therefore has to be
        // written as a dash.
        std::vector<std::string> f;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '\t')) f.push_back(cell);
        // A later row with the same first field replaces the earlier one, so the map's size counts
        // distinct keys. at(0) finds a cell because empty lines were skipped above.
        rows[f.at(0)] = f;
    }
    return rows;
}

// Expects a row of ten fields with readable GUIDs in fields 2 and 3, as the catalogue test checks;
// the parse results are dereferenced directly.
glue::Identity identityOf(const std::vector<std::string>& f) {
    glue::Identity i;
    i.deliverable = f[0];
    i.progId = f[1];
    i.clsid = *Guid::parse(f[2]);
    i.typeLib = *Guid::parse(f[3]);
    unsigned a = 0, b = 0;
    // The version is read as two whole numbers, not as a decimal: "10.11" gives a = 10 and b = 11.
    // A part that does not match stays 0.
    std::sscanf(f[4].c_str(), "%u.%u", &a, &b);
    i.versionMajor = static_cast<std::uint16_t>(a);
    i.versionMinor = static_cast<std::uint16_t>(b);
    i.miscStatus = static_cast<std::uint32_t>(std::stoul(f[5], nullptr, 16));
    // A dash clears hasCompInfo and leaves flag1 at 0. Any other text has to start with a number,
    // or stoi throws.
    i.hasCompInfo = f[6] != "-";
    i.flag1 = i.hasCompInfo ? std::stoi(f[6]) : 0;
    // A dash has to stay distinct from a written 0: the getCompInfo cases expect one component to
    // store 0 and another to leave the caller's value alone.
    i.setsFlag2 = f[7] != "-";
    i.flag2 = i.setsFlag2 ? std::stoi(f[7]) : 0;
    i.displayName = f[8] == "-" ? "" : f[8];
    if (f[9] != "-") i.pageClsid = Guid::parse(f[9]);
    return i;
}

// The result refers into the map passed in, so that map must outlive it. The map is keyed by the
// first field, hence the linear search; an unknown ProgID throws and so fails the test that asked.
const std::vector<std::string>& rowWithProgId(const std::map<std::string, std::vector<std::string>>& rows,
                                              const std::string& progId) {
    for (const auto& [d, f] : rows)
        if (f[1] == progId) return f;
    throw std::runtime_error("no row for " + progId);
}

}  // namespace

TEST(Catalogue, EveryRowIsWellFormedAndIdentitiesAreUnique) {
    const auto rows = readCatalogue(CATALOGUE_FILE);
    // The system's 279 component libraries, and rows of stand-ins for outside programs built the same way.
    EXPECT_GE(rows.size(), 279u);
    // GUIDs from fields 2, 3 and 9 share one set, so none may repeat within a column or between
    // columns.
    std::set<std::string> progIds, guids;
    std::set<std::string> flag1Zero, flag2One, special;
    for (const auto& [d, f] : rows) {
        // ASSERT ends the test at the first row of the wrong length, because the checks below
        // index the fields without looking at the size.
        ASSERT_EQ(f.size(), 10u) << d;
        EXPECT_TRUE(progIds.insert(f[1]).second) << "ProgID twice: " << f[1];
        for (int k : {2, 3, 9}) {
            if (k == 9 && f[k] == "-") continue;
            EXPECT_TRUE(Guid::parse(f[k])) << d << " field " << k;
            EXPECT_TRUE(guids.insert(f[k]).second) << "GUID twice: " << f[k];
        }
        // Rows that differ from the usual values are collected and compared as whole sets below,
        // so both a new exception and a lost one fail the test.
        if (f[6] == "0") flag1Zero.insert(f[1]);
        if (f[7] == "1") flag2One.insert(f[1]);
        // The status is compared as text, so the same number spelled differently would also land
        // in this set.
        if (f[5] != "0x20191") special.insert(f[1] + "=" + f[5]);
        EXPECT_NE(f[8], "") << d;
    }
    EXPECT_EQ(flag1Zero, (std::set<std::string>{"ORV.StdLabelText.1", "ORV.BlockCtrl.1", "ORV.GroupBoxCtrl.1"}));
    EXPECT_EQ(flag2One.size(), 53u);
    EXPECT_EQ(special, (std::set<std::string>{"ORV.Script.1=0x30191", "ORV.Timer.1=0x30191", "ORV.Filter.1=0x30191",
                                              "ORV.LampInd.1=0x30191", "ORV.VoltmetrAC.1=0x30191",
                                              "ORV.PIDregulatorCtrl.1=0x20591"}));
    // The identities the component descriptions fix.
    EXPECT_EQ(rowWithProgId(rows, "ORV.Sum.1")[2], "{2DFD2774-7098-4D12-A7EE-947F36B2413E}");
    EXPECT_EQ(rowWithProgId(rows, "ORV.PelingCtrl.1")[2], "{92767979-E6E6-4026-8AC6-4EDF04053886}");
    EXPECT_EQ(rowWithProgId(rows, "ORV.Adder.1")[8], "Сумматор");
    EXPECT_EQ(rowWithProgId(rows, "ORV.ArchiveClient.1")[4], "10.11");
}

TEST(GetCompInfo, AnswersForCatalogueRows) {
    const auto rows = readCatalogue(CATALOGUE_FILE);
    struct Case {
        const char* progId;
        const char* name;
        int flag1;
        int flag2;  // 77: left as the caller had it
    };
    const Case cases[] = {
        {"ORV.StdLabelText.1", "Текст", 0, 1},
        {"ORV.AnalogIndicator.1", "Стрелочный индикатор", 1, 1},
        {"ORV.PelingCtrl.1", "Пеленг", 1, 77},
        {"ORV.Multiplication.1", "Умножение", 1, 0},
    };
    for (const auto& c : cases) {
        const auto id = identityOf(rowWithProgId(rows, c.progId));
        // The starting values show whether the call wrote a result: a string still reading
        // "previous" or a number still at 77 was left untouched.
        std::string progId = "previous", name = "previous";
        int f1 = 77, f2 = 77;
        EXPECT_EQ(glue::getCompInfo(id, &progId, &name, &f1, &f2), 0);
        EXPECT_EQ(progId, c.progId);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(f1, c.flag1) << c.progId;
        EXPECT_EQ(f2, c.flag2) << c.progId;
    }
    // Every library reports the ProgID its factory registers, never another
    // component's (the flask once reported the vertical slider's).
    for (const char* registered : {"ORV.TermometrCtrl.1", "ORV.ColbaCtrl.1", "ORV.ImBalance.1"}) {
        std::string progId;
        // Null stands for the three results this check does not want; only the ProgID is read
        // back.
        glue::getCompInfo(identityOf(rowWithProgId(rows, registered)), &progId, nullptr, nullptr, nullptr);
        EXPECT_EQ(progId, registered);
    }
}

TEST(Glue, VersionRuleAndNames) {
    glue::Identity id;
    id.deliverable = "OrvMultiplication";
    id.versionMajor = 3;
    id.versionMinor = 7;
    // The major version fills the upper 16 bits and the minor the lower 16: 3 and 7 give 0x30007,
    // and 10 and 11 below give 0xA000B.
    EXPECT_EQ(id.version(), 0x30007u);
    id.versionMajor = 10;
    id.versionMinor = 11;
    EXPECT_EQ(id.version(), 0xA000Bu);
    id.versionMajor = 1;
    id.versionMinor = 0;
    EXPECT_EQ(id.version(), 0x10000u);
    EXPECT_EQ(id.typeName(), "OrvMultiplication Control");
    EXPECT_EQ(glue::aboutTitle(id), "About OrvMultiplication Control");
    // Neither the display name nor the ProgID is set yet, so a single line is expected, with no
    // empty lines around it.
    EXPECT_EQ(glue::aboutText(id), "OrvMultiplication Control, Version 1.0");
    // With its catalogue row's name and ProgID, the box says them too.
    id.displayName = "Умножение";
    id.progId = "ORV.Multiplication.1";
    EXPECT_EQ(glue::aboutText(id), "Умножение\nOrvMultiplication Control, Version 1.0\nORV.Multiplication.1");
    id.deliverable = "ORVS2";
    EXPECT_EQ(id.pageTypeName(), "ORVS2 Property Page");
}

namespace {

// Records what registration writes; fails where told to.
class FakeRegistrar : public glue::Registrar {
public:
    // Both flags act on registering and unregistering alike. The calls are logged before the
    // result is returned, so a failed step still counts in the log.
    bool failTypeLib = false;
    bool failClass = false;
    std::vector<std::string> log;
    bool registerTypeLib(const com::TypeLibInfo& i) override {
        log.push_back("typelib+ " + i.libid.toString());
        return !failTypeLib;
    }
    bool unregisterTypeLib(const Guid& libid, std::uint16_t, std::uint16_t) override {
        log.push_back("typelib- " + libid.toString());
        return !failTypeLib;
    }
    bool registerClass(const com::ClassInfo& i) override {
        log.push_back("class+ " + i.clsid.toString() + " " + i.progId);
        return !failClass;
    }
    bool unregisterClass(const Guid& clsid, std::string_view progId) override {
        log.push_back("class- " + clsid.toString() + " " + std::string(progId));
        return !failClass;
    }
};

// With pageClsid set, a complete run takes three steps: the type library, the control's class and
// the page's class.
glue::Identity pagedIdentity() {
    glue::Identity id;
    id.deliverable = "ORVS2";
    id.progId = "ORV.S2.1";
    id.clsid = *Guid::parse("{11111111-2222-3333-4444-555555555555}");
    id.typeLib = *Guid::parse("{11111111-2222-3333-4444-666666666666}");
    id.pageClsid = Guid::parse("{11111111-2222-3333-4444-777777777777}");
    return id;
}

}  // namespace

TEST(Registration, StepsAndTheirFailureCodes) {
    const auto id = pagedIdentity();
    struct Case {
        bool unregister, failTypeLib, failClass;
        com::HRESULT expect;
        // The number of registrar calls made, the failing one included.
        std::size_t steps;
    };
    const Case cases[] = {
        {false, false, false, com::S_OK, 3},
        {false, true, false, com::SELFREG_E_TYPELIB, 1},  // stops before the classes
        {false, false, true, com::SELFREG_E_CLASS, 3},    // every factory is tried
        {true, false, false, com::S_OK, 3},
        {true, true, false, com::SELFREG_E_TYPELIB, 1},  // the classes stay registered
        {true, false, true, com::SELFREG_E_CLASS, 3},
    };
    for (const auto& c : cases) {
        FakeRegistrar r;
        r.failTypeLib = c.failTypeLib;
        r.failClass = c.failClass;
        const com::HRESULT h = c.unregister ? glue::unregisterModule(id, r) : glue::registerModule(id, "/x/libORVS2.so", r);
        EXPECT_EQ(h, c.expect) << c.unregister << c.failTypeLib << c.failClass;
        EXPECT_EQ(r.log.size(), c.steps);
    }
    // HRESULT is signed and these codes have the top bit set, so they are cast to compare the bit
    // patterns.
    EXPECT_EQ(static_cast<std::uint32_t>(com::SELFREG_E_TYPELIB), 0x80040200u);
    EXPECT_EQ(static_cast<std::uint32_t>(com::SELFREG_E_CLASS), 0x80040201u);
}

TEST(Registration, ControlAndPageEntries) {
    const auto id = pagedIdentity();
    const auto c = glue::controlClassInfo(id, "/x/libORVS2.so");
    EXPECT_TRUE(c.control);
    EXPECT_EQ(c.progId, "ORV.S2.1");
    EXPECT_EQ(c.typeName, "ORVS2 Control");
    EXPECT_EQ(c.threadingModel, "Apartment");
    // pagedIdentity sets no status, so this is the default an Identity starts with.
    EXPECT_EQ(c.miscStatus, 0x20191u);
    EXPECT_EQ(c.typeLib, id.typeLib);
    const auto p = glue::pageClassInfo(id, "/x/libORVS2.so");
    EXPECT_FALSE(p.control);
    EXPECT_EQ(p.clsid, *id.pageClsid);
    // Unlike the control's entry, the page's is expected to carry no ProgID.
    EXPECT_EQ(p.progId, "");
    EXPECT_EQ(p.typeName, "ORVS2 Property Page");
}
