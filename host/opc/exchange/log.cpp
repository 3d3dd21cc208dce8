/*
 * Builds the Russian texts of the exchange's log lines from the names and codes it is given. Each
 * line is put together from fixed wording and small local helpers, so a server reads as "S1@A"
 * wherever it is named. Nothing is kept between calls. The tests compare whole lines, so a changed
 * word, space or full stop here must be changed there too.
 */
#include "host/opc/exchange/log.h"

#include <cstdio>

namespace orv::opc::logtext {

namespace {

// Eight digits and the terminator are the most a 32-bit code needs, so 16 bytes never cut it
// short. 0x80040154 gives "80040154" and 1 gives "1".
std::string Hex(std::uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", unsigned(code));
    return text;
}

// "(0x%X - %s)"
std::string CodeAndText(HRESULT code) {
    return "(0x" + Hex(std::uint32_t(code)) + " - " + std::string(HresultText(code)) + ")";
}

std::string At(const std::string& progId, const std::string& host) { return progId + "@" + host; }

}  // namespace

std::string Collecting() { return "Сбор информации об OPC из компонентов."; }
std::string StartingThread(const std::string& host) { return "Запускаю поток OPC для " + host; }
std::string Started() { return "OPC запущен."; }
std::string NoEnumerator(const std::string& host, HRESULT code) {
    return "Не могу создать объект OpcEnum@" + host + " " + CodeAndText(code) + ".";
}
std::string ClsidFound(const std::string& progId, const std::string& host) {
    return "CLSID для " + At(progId, host) + " получен.";
}
std::string NoServerObject(const std::string& progId, const std::string& host, HRESULT code) {
    return "Не могу создать объект " + At(progId, host) + " " + CodeAndText(code) + ".";
}
std::string NoGroup(const std::string& progId, const std::string& host, HRESULT code) {
    return "Не могу добавить группу " + At(progId, host) + " " + CodeAndText(code) + ".";
}
std::string NoSubscription(const std::string& progId, const std::string& host, HRESULT code) {
    return "Не могу подписаться на изменения для " + At(progId, host) + " " + CodeAndText(code) + ".";
}
std::string Connected(const std::string& progId, const std::string& host) {
    return "Подключение к " + At(progId, host) + " произведено успешно.";
}
std::string Reconnecting(const std::string& host) { return "Переинициализация подключения OPC@" + host; }
std::string Unreachable(const std::string& host, std::uint32_t result) {
    // The result is the probe's answer and not an HRESULT, so it is printed without a text: 1 ends
    // the line with "(0x1)".
    return "Хост " + host + " недоступен (0x" + Hex(result) + ")";
}
std::string ReadFailed(const std::string& host, HRESULT code) {
    return "Операция чтения из OPC@" + host + " не произведена " + CodeAndText(code);
}
std::string ReadDone(const std::string& host) { return "Операция чтения из OPC@" + host + " произведена успешно"; }

}  // namespace orv::opc::logtext
