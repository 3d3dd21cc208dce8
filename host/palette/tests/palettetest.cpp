#include "palettetest.h"

#include <QImage>

#include <algorithm>
#include <fstream>

#include "framework/testing/harness.h"
#include "platform/com/class_registry.h"

namespace palettetest {

bool registerTestComponents(std::string* error) {
    static std::string failure;
    static const bool ok = [] {
        for (const char* lib : {"CvPalRelay", "CvPalGauge"})
            if (orv::testing::registerComponentLibrary(lib, PALETTE_COMPONENTS, &failure).empty()) return false;
        return true;
    }();
    if (!ok && error) *error = failure;
    return ok;
}

Folder::Folder() = default;

std::string Folder::path() const { return dir_.path().toStdString() + "/"; }

std::string Folder::write(const std::string& name, const std::string& text) const {
    const std::string file = path() + name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
}

orv::com::Guid Folder::registerClass(const std::string& progId, bool withIcon) const {
    std::string stem = "lib" + progId;
    std::replace(stem.begin(), stem.end(), '.', '_');
    orv::com::ClassInfo info;
    info.clsid = orv::com::Guid::create();
    info.progId = progId;
    info.typeName = progId;
    info.file = write(stem + ".so", "library");
    info.control = true;
    orv::com::ClassRegistry().registerClass(info);
    if (withIcon) {
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(QColor(255, 0, 0));
        icon.save(QString::fromStdString(path() + stem + ".png"), "PNG");
    }
    return info.clsid;
}

namespace {

void shapeOf(const QTreeWidgetItem* item, int depth, std::string& out) {
    out += std::string(std::size_t(depth) * 2, ' ') + item->text(0).toStdString();
    if (item->childCount() > 0 && item->isExpanded()) out += " +";
    out += "\n";
    for (int i = 0; i < item->childCount(); ++i) shapeOf(item->child(i), depth + 1, out);
}

QTreeWidgetItem* find(QTreeWidgetItem* item, const QString& text) {
    if (item->text(0) == text) return item;
    for (int i = 0; i < item->childCount(); ++i)
        if (QTreeWidgetItem* found = find(item->child(i), text)) return found;
    return nullptr;
}

}  // namespace

std::string Shape(const orv::palette::CViewTree& tree) {
    std::string out;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) shapeOf(tree.topLevelItem(i), 0, out);
    return out;
}

QTreeWidgetItem* FindItem(const orv::palette::CViewTree& tree, const QString& text) {
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        if (QTreeWidgetItem* found = find(tree.topLevelItem(i), text)) return found;
    return nullptr;
}

}  // namespace palettetest
