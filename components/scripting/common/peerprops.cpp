/*
 * Filters a component's member catalogue down to the properties whose values can be carried to and
 * from it. PeerProperties takes each member through KeptTypeName, where an empty name drops it,
 * and then through FormOfTypeName, which picks the value form.
 */
#include "components/scripting/common/peerprops.h"

#include "components/scripting/common/catalogue.h"

namespace orv::scripting {

namespace {

// The framework's own properties start here.
constexpr com::DispId kFirstFrameworkId = 200;

}  // namespace

std::string KeptTypeName(unsigned varType, std::string_view name) {
    switch (varType) {
    case 3:
        // Only type 3 is tested for a colour, so "BackColor" of another type keeps its plain type
        // name.
        if (LowerText(name).find("color") != std::string::npos) return "OLE_COLOR";
        [[fallthrough]];
    case 2:
    case 4:
    case 5:
    case 8:
    case 11:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
    case 30:
    case 31: return VarTypeName(varType);
    default: return {};
    }
}

ValueForm FormOfTypeName(std::string_view typeName) {
    if (typeName == "float" || typeName == "double") return ValueForm::Float;
    if (typeName == "LPCOLESTR" || typeName == "VT_LPSTR" || typeName == "VT_LPWSTR") return ValueForm::Text;
    if (typeName == "VARIANT_BOOL") return ValueForm::Bool;
    // "OLE_COLOR" and the integer types end up here.
    return ValueForm::Long;
}

std::vector<PeerProperty> PeerProperties(com::Dispatch* peer) {
    std::vector<PeerProperty> list;
    if (!peer) return list;
    for (const com::MemberInfo& m : peer->members()) {
        if (m.kind != com::MemberKind::Property || m.id >= kFirstFrameworkId) continue;
        std::string typeName = KeptTypeName(m.type, m.name);
        if (typeName.empty()) continue;
        PeerProperty p;
        p.name = m.name;
        // Without a ':' find gives npos and the whole text is kept.
        p.description = m.doc.substr(0, m.doc.find(':'));
        // Must come before the next line, which moves typeName away.
        p.form = FormOfTypeName(typeName);
        p.typeName = std::move(typeName);
        p.varType = m.type;
        p.id = m.id;
        list.push_back(std::move(p));
    }
    return list;
}

}  // namespace orv::scripting
