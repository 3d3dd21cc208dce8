#include "host/shell/shellservices.h"

#include <charconv>

#include "platform/registry/store.h"

namespace orv::shell {

ControlFactory registeredControls() {
    return [](std::string_view clsid, int) { return createControl(clsid); };
}

std::optional<FileVersion> ParseFileVersion(std::string_view text) {
    int parts[4] = {0, 0, 0, 0};
    int count = 0;
    const char* p = text.data();
    const char* end = text.data() + text.size();
    while (p != end) {
        if (count == 4) return std::nullopt;
        int value = 0;
        auto [next, ec] = std::from_chars(p, end, value);
        if (ec != std::errc() || value < 0 || value > 0xFFFF) return std::nullopt;
        parts[count++] = value;
        p = next;
        if (p != end) {
            if (*p != '.') return std::nullopt;
            if (++p == end) return std::nullopt;
        }
    }
    if (count == 0) return std::nullopt;
    return FileVersion{parts[0], parts[1], parts[2], parts[3]};
}

HostFolders& HostFolders::process() {
    static HostFolders folders;
    return folders;
}

std::string ReadScadaAppDataFolder() {
    return orv::registry::Store::instance().getString(orv::registry::kSuiteKey, "DirScadaAppData").value_or(std::string());
}

const char* ServerConnectErrorPhrase(int code) {
    switch (code) {
    case -1: return ": нет свободного места для подключения к серверу";
    case -2: return ": не запускается программа OrvServer.exe";
    case -3: return ": мало оперативной памяти или дискового пространства";
    case -4: return ": не хватает вычислительных ресурсов у процессора для подключения дополнительной программы";
    case -7: return ": не хватает памяти для организации буферов данных";
    case -8:
        return ": не хватает хэндлеров памяти в системе. Для устранения этой ошибки необходимо пере-загрузить "
               "компьютер.";
    default: return nullptr;
    }
}

}  // namespace orv::shell
