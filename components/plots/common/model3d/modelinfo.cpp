/*
 * Reads and writes a model's settings as XML: one "Info" element whose attributes hold the offset,
 * depth and rotation, with "Sensor" and "Light" children for the positions. Read and Write share
 * the attribute names, so a renamed one must change on both sides. Numbers are read through
 * ParseInfoNumber, which turns unusable text into 0, whereas an absent or empty attribute leaves
 * the value as it was. Read fills a copy and hands it over at the end.
 */
#include "components/plots/common/model3d/modelinfo.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/xml/xmldocument.h"

namespace orv::model3d {

namespace {

// In the order of the rotation's elements: RotM12 is at index 5, row 1 and column 2.
constexpr const char* kRotationNames[9] = {"RotM00", "RotM01", "RotM02", "RotM10", "RotM11",
                                           "RotM12", "RotM20", "RotM21", "RotM22"};

// The attribute's number when the element has it with a non-empty text.
bool attribute(const CXmlDocument& doc, const XmlNode& element, const char* name, float& out) {
    orv::com::Variant value;
    // On false, out is left alone, which is how callers keep their defaults. Text that is present
    // but not a number still counts as found and gives 0.
    if (!doc.GetAttribute(element, name, value) || value.type() != orv::com::VT_BSTR || value.str().empty())
        return false;
    out = ParseInfoNumber(value.str());
    return true;
}

Vec3 position(const CXmlDocument& doc, const XmlNode& element) {
    Vec3 p;
    attribute(doc, element, "xCoord", p.x);
    attribute(doc, element, "yCoord", p.y);
    attribute(doc, element, "zCoord", p.z);
    return p;
}

bool setPosition(CXmlDocument& doc, const XmlNode& parent, const char* name, int number, const Vec3& p) {
    const XmlNode e = doc.CreateChild(parent, name);
    // The chain stops at the first attribute that cannot be set, and the result tells Write to
    // give up.
    return e && doc.SetAttribute(e, "number", orv::com::Variant(std::int32_t(number))) &&
           doc.SetAttribute(e, "xCoord", orv::com::Variant(p.x)) &&
           doc.SetAttribute(e, "yCoord", orv::com::Variant(p.y)) &&
           doc.SetAttribute(e, "zCoord", orv::com::Variant(p.z));
}

}  // namespace

float ParseInfoNumber(const std::string& text) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && std::isspace(static_cast<unsigned char>(*p))) ++p;
    // from_chars accepts neither leading spaces nor a plus sign, so both are skipped first. It
    // ignores the locale: "1,5" reads as 1, because parsing stops at the comma.
    if (p < end && *p == '+') ++p;
    double value = 0;
    const auto r = std::from_chars(p, end, value, std::chars_format::general);
    // The last test guards the narrowing to float: "1e39" is a valid double but too large for a
    // float, so it gives 0.
    if (r.ec != std::errc() || !std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max())
        return 0.0f;
    return float(value);
}

bool ModelInfoFile::Read(const std::string& path, ModelInfo& info) {
    CXmlDocument doc;
    // A comment before "Info" counts as its first child: such a file is not ours.
    if (!doc.Load(path, kMaxFileBytes, CXmlDocument::Comments::Keep)) return false;
    const XmlNode infoNode = doc.GetFirstChild(doc.GetRoot());
    if (doc.GetNodeName(infoNode) != "Info") return false;

    // Starting from the caller's values lets a missing attribute keep what was there; info itself
    // changes only at the final move.
    ModelInfo read = info;
    attribute(doc, infoNode, "xCoord", read.offset.x);
    attribute(doc, infoNode, "yCoord", read.offset.y);
    attribute(doc, infoNode, "zCoord", read.offset.z);
    // A depth below 1 is raised to 1, so 0.5 or unreadable text both give 1. Without the attribute
    // the old value stays, unchecked.
    if (attribute(doc, infoNode, "PercentDepth", read.percentDepth) && read.percentDepth < 1.0f)
        read.percentDepth = 1.0f;
    attribute(doc, infoNode, "gRotateX", read.rotateX);
    attribute(doc, infoNode, "gRotateY", read.rotateY);
    for (int i = 0; i < 9; ++i) attribute(doc, infoNode, kRotationNames[i], read.rotation[std::size_t(i)]);

    // The order of the children numbers them; their "number" is not read.
    read.sensors.clear();
    read.lights.clear();
    // Sensors and lights may be mixed, since each kind keeps its own order and limit. Elements
    // past the limit or with other names are skipped.
    for (XmlNode n = doc.GetFirstChild(infoNode); n; n = doc.GetNextSibling(n)) {
        const std::string name = doc.GetNodeName(n);
        if (name == "Sensor" && read.sensors.size() < kMaxSensors) read.sensors.push_back(position(doc, n));
        else if (name == "Light" && read.lights.size() < kMaxLights) read.lights.push_back(position(doc, n));
    }
    info = std::move(read);
    return true;
}

// Makes the same load and first-child test as Read, so both agree on which files qualify. Keep the
// two in step.
bool ModelInfoFile::IsInfoFile(const std::string& path) {
    CXmlDocument doc;
    if (!doc.Load(path, kMaxFileBytes, CXmlDocument::Comments::Keep)) return false;
    return doc.GetNodeName(doc.GetFirstChild(doc.GetRoot())) == "Info";
}

bool ModelInfoFile::Write(const std::string& path, const ModelInfo& info) {
    CXmlDocument doc;
    if (!doc.Create("Model")) return false;
    // "Info" has to be the root's first child, because that is the only place Read looks.
    const XmlNode infoNode = doc.CreateChild(doc.GetRoot(), "Info");
    if (!infoNode) return false;
    const auto set = [&](const char* name, float v) { return doc.SetAttribute(infoNode, name, orv::com::Variant(v)); };
    bool ok = set("xCoord", info.offset.x) && set("yCoord", info.offset.y) && set("zCoord", info.offset.z) &&
              set("PercentDepth", info.percentDepth) && set("gRotateX", info.rotateX) &&
              set("gRotateY", info.rotateY);
    for (int i = 0; ok && i < 9; ++i) ok = set(kRotationNames[i], info.rotation[std::size_t(i)]);
    // The numbers written start at 1, while the vectors count from 0. Once ok is false the
    // remaining loops do nothing.
    for (std::size_t i = 0; ok && i < info.sensors.size(); ++i)
        ok = setPosition(doc, infoNode, "Sensor", int(i + 1), info.sensors[i]);
    for (std::size_t i = 0; ok && i < info.lights.size(); ++i)
        ok = setPosition(doc, infoNode, "Light", int(i + 1), info.lights[i]);
    // Save is reached only with a complete document, so a failure while building it never touches
    // the path.
    return ok && doc.Save(path);
}

}  // namespace orv::model3d
