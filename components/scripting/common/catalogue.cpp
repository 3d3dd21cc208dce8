/*
 * Describes an automation object's methods and properties as a list of text entries, and checks a
 * scenario step against that list. The object's member table is walked, each type code becomes a
 * readable name, and the names are joined into an argument list. CheckStep later compares that
 * list with the step's own as text, so the spelling of the type names and the ", " between them
 * are part of the match, and changing either makes steps written with the old text differ. Nothing
 * is kept between calls.
 */
#include "components/scripting/common/catalogue.h"

#include <utility>

#include "platform/com/persist.h"

namespace orv::scripting {

namespace {

// The type code a type library gives a parameter: one passed by reference is
// a pointer (VT_PTR), an array a safe array (VT_SAFEARRAY).
unsigned typeLibraryCode(com::VarType t) {
    // By reference is tested first, so an array passed by reference gives 26, not 27. A plain type
    // keeps its code: 3 stays 3 and is named "long".
    if (t & com::VT_BYREF) return 26;
    if (t & com::VT_ARRAY) return 27;
    return t;
}

}  // namespace

// An unlisted code gives an empty string. Some codes share a name, such as 12 and 26, so a name
// can't be turned back into its code.
std::string VarTypeName(unsigned code) {
    switch (code) {
    case 2: return "short";
    case 3: return "long";
    case 4: return "float";
    case 5: return "double";
    case 6: return "CY or CY*";
    case 7: return "DATE";
    case 8: return "LPCOLESTR";
    case 9: return "IDispatch*";
    case 10: return "SCODE";
    case 11: return "VARIANT_BOOL";
    case 12:
    case 26: return "VARIANT(& or *)";
    case 13:
    case 14: return "IUnknown*";
    case 16: return "signed char";
    case 17: return "BYTE";
    case 18: return "WORD";
    case 19: return "DWORD";
    case 20: return "LONGLONG";
    case 21: return "ULONGLONG";
    case 22: return "int";
    case 23: return "UINT";
    case 24: return "void";
    case 25: return "HRESULT";
    case 27: return "VT_SAFEARRAY";
    case 28: return "VT_CARRAY";
    case 29: return "OLE_HANDLE";
    case 30: return "VT_LPSTR";
    case 31: return "VT_LPWSTR";
    case 36: return "VT_RECORD";
    case 37: return "int*";
    case 38: return "UINT*";
    case 64: return "VT_FILETIME";
    case 65:
    case 68: return "VT_BLOB";
    case 66: return "VT_STREAM";
    case 67: return "VT_STORAGE";
    case 69: return "VT_STORED_OBJECT";
    case 70:
    case 71:
    case 72: return "VT_BLOB_OBJECT";
    case 73: return "VT_VERSIONED_STREAM";
    case 0x0FFF: return "VT_BSTR_BLOB";
    case 0x1000:
    case 0x2000: return "SAFEARRAY*";
    case 0x4000: return "*";
    case 0x8000: return "VT_RESERVED";
    case 0xFFFF: return "VT_ILLEGAL";
    default: return {};
    }
}

// Methods come first, then properties. A null target gives an empty list, and the component's own
// list starts with the extra Wait step.
std::vector<functionInfoS> BuildFunctionList(com::Dispatch* target, com::Dispatch* self) {
    std::vector<functionInfoS> list;
    const bool itself = target && target == self;
    if (itself) list.push_back({"Wait", "method", "", "long", "Задержка"});
    if (!target) return list;
    const auto clsid = com::ClassIdOf(target);
    const bool scenario = clsid && *clsid == kScenarioClassId;
    const auto members = target->members();
    for (const com::MemberInfo& m : members) {
        if (m.kind != com::MemberKind::Method) continue;
        functionInfoS f{m.name, "method", VarTypeName(typeLibraryCode(m.type)), {}, m.doc};
        // Parameters of codes 3 and 8 give "long, LPCOLESTR"; a method without parameters gets
        // "void".
        for (std::size_t i = 0; i < m.params.size(); ++i)
            f.argTypes += (i ? ", " : "") + VarTypeName(typeLibraryCode(m.params[i]));
        if (m.params.empty()) f.argTypes = "void";
        // A method left out here is unknown to CheckStep, which then returns 0 for it.
        if ((itself && f.name == "Execute") || (scenario && f.name == "FillNeighbourList")) continue;
        // A get and a put of one name: the put (returning nothing) stays.
        std::erase_if(list, [&](const functionInfoS& e) {
            return e.name == f.name && e.returnType != f.returnType && e.returnType != "void";
        });
        // By now an earlier entry of this name is gone if it returned neither void nor this
        // method's type: a get of type "long" leaves the list when its "void" put arrives.
        list.push_back(std::move(f));
    }
    // A property is listed like a call that returns nothing and takes the property's type as its
    // argument.
    for (const com::MemberInfo& m : members)
        if (m.kind == com::MemberKind::Property)
            list.push_back({m.name, "property", "void", VarTypeName(typeLibraryCode(m.type)), m.doc});
    return list;
}

std::string GetPropertyDescription(com::Dispatch* target, std::string_view property) {
    if (!target || property.empty()) return {};
    int walked = 0;
    for (const com::MemberInfo& m : target->members()) {
        if (m.kind != com::MemberKind::Property) continue;
        // At most 1001 properties are compared; methods don't count. The name must match in case,
        // unlike in CheckStep.
        if (++walked > 1001) break;
        if (m.name == property) return m.doc;
    }
    return {};
}

// Gives 0 for an unknown function, 1 for a match or an empty name, and 2 when only the argument
// types differ. The first entry with the name decides. Spacing counts: "long,long" against "long,
// long" gives 2.
int CheckStep(const std::vector<functionInfoS>& catalogue, std::string_view function, std::string_view argTypes) {
    if (function.empty()) return 1;
    const std::string name = LowerText(function);
    for (const functionInfoS& f : catalogue)
        if (LowerText(f.name) == name) return LowerText(f.argTypes) == LowerText(argTypes) ? 1 : 2;
    return 0;
}

std::vector<std::string> PropertyValues(std::string_view description) {
    std::vector<std::string> values;
    const std::size_t colon = description.find(':');
    if (colon == std::string_view::npos) return values;
    std::string_view rest = description.substr(colon + 1);
    // Only pieces closed by a semicolon are taken, with their spaces: "Mode:on;off;" gives "on"
    // and "off", and text after the last semicolon is not a value.
    for (std::size_t semi; (semi = rest.find(';')) != std::string_view::npos; rest.remove_prefix(semi + 1))
        values.emplace_back(rest.substr(0, semi));
    return values;
}

// Lowers Latin letters and the Russian capitals in UTF-8, keeping the length in bytes. Other bytes
// pass unchanged.
std::string LowerText(std::string_view s) {
    std::string out(s);
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto& c = reinterpret_cast<unsigned char&>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c + 32);
        } else if (c == 0xD0 && i + 1 < out.size()) {
            auto& d = reinterpret_cast<unsigned char&>(out[i + 1]);
            if (d >= 0x90 && d <= 0x9F) {  // А..П
                d = static_cast<unsigned char>(d + 0x20);
            } else if (d >= 0xA0 && d <= 0xAF) {  // Р..Я
                // Small р to я have the lead byte D1, so both bytes change: Р, D0 A0, becomes D1
                // 80.
                c = 0xD1;
                d = static_cast<unsigned char>(d - 0x20);
            } else if (d == 0x81) {  // Ё
                c = 0xD1;
                d = 0x91;
            }
            // Steps over the second byte, which was handled together with its lead byte.
            ++i;
        }
    }
    return out;
}

}  // namespace orv::scripting
