#include "components/plots/common/results/resultspath.h"

#include <QFileDialog>

#include "framework/orvpath.h"
#include "platform/dtu/dtu.h"

namespace orv::plots {

std::string MakeDtuPath(const std::string& name) { return MakeAbsolutePathWithExtension(name, dtu::kExtension); }

std::string DialogFilter(const std::string& pipeFilter) {
    // Pairs of "text|pattern|": the dialog shows the texts, which carry their patterns.
    std::string out;
    std::size_t at = 0;
    bool text = true;
    while (at < pipeFilter.size()) {
        const std::size_t bar = pipeFilter.find('|', at);
        const std::string piece = pipeFilter.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
        if (text && !piece.empty()) out += (out.empty() ? "" : ";;") + piece;
        text = !text;
        if (bar == std::string::npos) break;
        at = bar + 1;
    }
    return out;
}

std::string AskResultsPath(const std::string& defaultName) {
    QFileDialog dialog(nullptr, QString(), QString(), QString::fromStdString(DialogFilter(dtu::kSaveFilter)));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("dtu"));
    dialog.selectFile(QString::fromStdString(defaultName));
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return {};
    return chosen.front().toStdString();
}

std::string ResolveResultsPath(const std::string& name, const std::string& defaultName) {
    std::string path = MakeDtuPath(name);
    if (path.empty()) path = AskResultsPath(defaultName);
    if (path.empty()) return {};
    if (!IsExistingFile(path)) EnsureFileDirectory(path);
    return path;
}

}  // namespace orv::plots
