#include "framework/orvpath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/win/window.h"

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string withSlashes(std::string s) {
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string currentFolder() {
    std::vector<char> buffer(512);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size())) return buffer.data();
        if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::size_t lastSeparator(const std::string& s) {
    const auto pos = s.find_last_of("\\/");
    return pos;
}

// MakeAbsolutePath without its test for the empty path.
std::string makeAbsolute(const std::string& path) {
    if (path.size() >= 3 && path[1] == ':' && isSeparator(path[2])) return path;  // a drive path
    if (!path.empty() && path[0] == '/') return path;                              // from the root
    std::string folder = currentFolder();
    std::string rest = path;
    const bool hasSeparator = rest.find_first_of("\\/") != std::string::npos;
    if (hasSeparator && !isSeparator(rest[0])) {
        int up = 0;
        while (rest.size() >= 3 && rest[0] == '.' && rest[1] == '.' && isSeparator(rest[2])) {
            rest.erase(0, 3);
            ++up;
        }
        // Keep the current folder up to its (levels - up)-th separator, or up
        // to its first (the root) when there are not that many levels.
        int levels = 1;
        for (char c : folder) levels += c == '/';
        const int keep = levels - 1 < up ? 1 : levels - up;
        std::size_t pos = std::string::npos;
        int seen = 0;
        for (std::size_t i = 0; i < folder.size(); ++i)
            if (folder[i] == '/' && ++seen == keep) {
                pos = i;
                break;
            }
        if (pos == std::string::npos) return path;  // still relative to the current folder
        folder.erase(pos + 1);
    } else if (!hasSeparator) {
        rest.insert(rest.begin(), '/');
    }
    if (!folder.empty() && folder.back() == '/' && !rest.empty() && isSeparator(rest[0])) rest.erase(0, 1);
    return withSlashes(folder + rest);
}

}  // namespace

int Utf16Length(const std::string& text) {
    int units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte
        units += c >= 0xF0 ? 2 : 1;        // four-byte characters take a surrogate pair
    }
    return units;
}

bool IsExistingFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(withSlashes(path).c_str(), &st) != 0) return false;
    return !S_ISDIR(st.st_mode);
}

bool CreateDirectoryChain(const std::string& folderIn) {
    std::string folder = folderIn;
    while (folder.size() > 1 && isSeparator(folder.back())) folder.pop_back();
    for (;;) {
        if (!folder.empty() && mkdir(withSlashes(folder).c_str(), 0777) == 0) return true;
        if (Utf16Length(folder) >= ORV_MAX_PATH) return false;
        const std::size_t pos = lastSeparator(folder);
        if (pos == std::string::npos || pos == 0) return false;
        if (!CreateDirectoryChain(folder.substr(0, pos))) return false;
        // The parent exists now: the folder itself once more.
    }
}

bool EnsureFileDirectory(const std::string& filePath) {
    if (IsExistingFile(filePath)) return true;
    const std::size_t pos = lastSeparator(filePath);
    const std::string folder = (pos == std::string::npos || pos == 0) ? std::string() : filePath.substr(0, pos);
    return CreateDirectoryChain(folder);
}

std::string MakeAbsolutePath(const std::string& path) {
    if (path.empty()) return path;
    return makeAbsolute(path);
}

std::string MakeAbsolutePathWithExtension(const std::string& path, const std::string& ext) {
    if (path.empty()) return path;
    std::string result = makeAbsolute(path);
    if (result.find(ext) == std::string::npos) result += ext;
    return result;
}

std::string MakeAbsolutePathOrFolder(const std::string& path) { return makeAbsolute(path); }

std::string DialogFilter(const std::string& pipeFilter) {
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

// ---- CDOrvPath ------------------------------------------------------------------------------------------

CDOrvPath::~CDOrvPath() {
    if (orv::win::isUiThread()) DestroyWindow();
}

bool CDOrvPath::Create(const std::string& windowName, bool visible, const orv::win::Rect& rect, orv::win::HWND parent,
                       int controlId) {
    DestroyWindow();
    auto control = createControl(kOrvPathClsid);
    if (!control) return false;
    if (!control->CreateControlWindow(parent, rect, controlId)) return false;
    if (!windowName.empty()) control->setText(windowName);
    control->showWindow(visible);
    m_control = control;
    return true;
}

void CDOrvPath::DestroyWindow() {
    if (m_control) {
        m_control->Close();
        m_control.reset();
    }
}

bool CDOrvPath::HasWindow() const { return m_control && m_control->handle() && orv::win::IsWindow(m_control->handle()); }

std::string CDOrvPath::GetPath(std::string& key) {
    if (!HasWindow()) return {};
    orv::com::Variant result;
    if (orv::com::failed(m_control->callMethod(6, &result, &key))) return {};
    return result.to<std::string>().value_or(std::string());
}

std::string CDOrvPath::AboutText() {
    if (!HasWindow()) return {};
    orv::com::Variant result;
    if (orv::com::failed(m_control->callMethod(9, &result))) return {};
    return result.to<std::string>().value_or(std::string());
}
