#pragma once
// The result codes of OPC DA and of the calls that reach an OPC host, and
// their texts: one table of our own in place of the system's message table.
// A code the table does not know has an empty text, as has every code of
// facility 14 (the message queue's codes, whose texts the system never had).

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/com/hresult.h"

namespace orv::opc {

using orv::com::HRESULT;
using orv::com::hr;

// A Win32 error code as a result code (facility 7).
constexpr HRESULT HresultFromWin32(std::uint32_t code) {
    return code == 0 ? 0 : hr((code & 0xFFFF) | (7u << 16) | 0x80000000u);
}
// Bits 16 to 28.
constexpr std::uint32_t HresultFacility(HRESULT h) { return (std::uint32_t(h) >> 16) & 0x1FFF; }

using orv::com::E_FAIL;
using orv::com::E_INVALIDARG;
using orv::com::E_NOINTERFACE;
using orv::com::E_NOTIMPL;
using orv::com::E_OUTOFMEMORY;
using orv::com::E_POINTER;
using orv::com::E_UNEXPECTED;
using orv::com::CO_E_CLASSSTRING;
using orv::com::REGDB_E_CLASSNOTREG;
using orv::com::S_FALSE;
using orv::com::S_OK;

inline constexpr HRESULT E_ABORT = hr(0x80004004);
inline constexpr HRESULT E_ACCESSDENIED = hr(0x80070005);
inline constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = hr(0x80080005);
// The object behind a proxy is gone (its server process ended).
inline constexpr HRESULT RPC_E_DISCONNECTED = hr(0x80010108);
// Connection points: no advise of that cookie; a second sink where one is allowed.
inline constexpr HRESULT CONNECT_E_NOCONNECTION = hr(0x80040200);
inline constexpr HRESULT CONNECT_E_ADVISELIMIT = hr(0x80040201);

// The host does not answer (RPC_S_SERVER_UNAVAILABLE).
inline constexpr HRESULT HR_RPC_SERVER_UNAVAILABLE = HresultFromWin32(1722);  // 0x800706BA
// The host's name does not resolve (WSAHOST_NOT_FOUND).
inline constexpr HRESULT HR_HOST_NOT_FOUND = HresultFromWin32(11001);  // 0x80072AF9
// No answer within the time-out (ERROR_TIMEOUT).
inline constexpr HRESULT HR_TIMEOUT = HresultFromWin32(1460);  // 0x800705B4

// OPC DA.
inline constexpr HRESULT OPC_E_INVALIDHANDLE = hr(0xC0040001);
inline constexpr HRESULT OPC_E_BADTYPE = hr(0xC0040004);
inline constexpr HRESULT OPC_E_PUBLIC = hr(0xC0040005);
inline constexpr HRESULT OPC_E_BADRIGHTS = hr(0xC0040006);
inline constexpr HRESULT OPC_E_UNKNOWNITEMID = hr(0xC0040007);
inline constexpr HRESULT OPC_E_INVALIDITEMID = hr(0xC0040008);
inline constexpr HRESULT OPC_E_INVALIDFILTER = hr(0xC0040009);
inline constexpr HRESULT OPC_E_UNKNOWNPATH = hr(0xC004000A);
inline constexpr HRESULT OPC_E_RANGE = hr(0xC004000B);
inline constexpr HRESULT OPC_E_DUPLICATENAME = hr(0xC004000C);
inline constexpr HRESULT OPC_S_UNSUPPORTEDRATE = hr(0x0004000D);
inline constexpr HRESULT OPC_S_CLAMP = hr(0x0004000E);
inline constexpr HRESULT OPC_S_INUSE = hr(0x0004000F);
inline constexpr HRESULT OPC_E_INVALIDCONFIGFILE = hr(0xC0040010);
inline constexpr HRESULT OPC_E_NOTFOUND = hr(0xC0040011);
inline constexpr HRESULT OPC_E_INVALID_PID = hr(0xC0040203);
inline constexpr HRESULT OPC_E_NOTSUPPORTED = hr(0xC0040406);

// Ours (the customer bit set): what a server handed up is larger than we take
// (an item ID, a text, a list; see transport.h). The call fails as a whole,
// or for that one item; nothing is cut short.
inline constexpr HRESULT CORVANE_E_TOOLARGE = hr(0xA0040001);

namespace detail {
struct HresultEntry {
    HRESULT code;
    std::string_view text;
};
// Texts of the codes above and of the component object layer's common codes.
inline constexpr std::array kHresultTexts{
    HresultEntry{S_OK, "Операция успешно завершена."},
    HresultEntry{E_NOTIMPL, "Не реализовано"},
    HresultEntry{E_NOINTERFACE, "Интерфейс не поддерживается"},
    HresultEntry{E_POINTER, "Недопустимый указатель"},
    HresultEntry{E_ABORT, "Операция прервана"},
    HresultEntry{E_FAIL, "Неопознанная ошибка"},
    HresultEntry{E_UNEXPECTED, "Катастрофический сбой"},
    HresultEntry{E_ACCESSDENIED, "Отказано в доступе."},
    HresultEntry{E_OUTOFMEMORY, "Недостаточно памяти для завершения операции."},
    HresultEntry{E_INVALIDARG, "Параметр задан неверно."},
    HresultEntry{REGDB_E_CLASSNOTREG, "Класс не зарегистрирован"},
    HresultEntry{CO_E_CLASSSTRING, "Недопустимая строка с указанием класса"},
    HresultEntry{CO_E_SERVER_EXEC_FAILURE, "Ошибка при выполнении сервера"},
    HresultEntry{RPC_E_DISCONNECTED, "Вызванный объект отключился от своих клиентов."},
    HresultEntry{HR_RPC_SERVER_UNAVAILABLE, "Сервер RPC недоступен."},
    HresultEntry{HR_HOST_NOT_FOUND, "Этот хост неизвестен."},
    HresultEntry{HR_TIMEOUT, "Превышено время ожидания."},
    HresultEntry{OPC_E_INVALIDHANDLE, "Недопустимое значение дескриптора."},
    HresultEntry{OPC_E_BADTYPE, "Сервер не может преобразовать данные между запрошенным и каноническим типом."},
    HresultEntry{OPC_E_PUBLIC, "Операция недопустима для общей группы."},
    HresultEntry{OPC_E_BADRIGHTS, "Права доступа элемента не допускают эту операцию."},
    HresultEntry{OPC_E_UNKNOWNITEMID, "Элемент не найден в адресном пространстве сервера."},
    HresultEntry{OPC_E_INVALIDITEMID, "Идентификатор элемента не соответствует синтаксису сервера."},
    HresultEntry{OPC_E_INVALIDFILTER, "Недопустимая строка фильтра."},
    HresultEntry{OPC_E_UNKNOWNPATH, "Путь доступа элемента не известен серверу."},
    HresultEntry{OPC_E_RANGE, "Значение вне допустимого диапазона."},
    HresultEntry{OPC_E_DUPLICATENAME, "Группа с таким именем уже есть на сервере."},
    HresultEntry{OPC_S_UNSUPPORTEDRATE, "Сервер не поддерживает запрошенную частоту обновления; выбрана ближайшая."},
    HresultEntry{OPC_S_CLAMP, "Значение принято, но ограничено."},
    HresultEntry{OPC_S_INUSE, "Операция невозможна: на объект есть ссылки."},
    HresultEntry{OPC_E_INVALIDCONFIGFILE, "Недопустимый формат файла конфигурации сервера."},
    HresultEntry{OPC_E_NOTFOUND, "Запрошенный объект не найден."},
    HresultEntry{OPC_E_INVALID_PID, "Недопустимый идентификатор свойства элемента."},
    HresultEntry{OPC_E_NOTSUPPORTED, "Сервер не поддерживает запись качества и метки времени."},
    HresultEntry{CORVANE_E_TOOLARGE, "Ответ сервера превышает допустимый размер."},
};
}  // namespace detail

// The text of a code; empty for a code without one and for facility 14.
constexpr std::string_view HresultText(HRESULT code) {
    if (HresultFacility(code) == 14) return {};
    for (const detail::HresultEntry& e : detail::kHresultTexts)
        if (e.code == code) return e.text;
    return {};
}

}  // namespace orv::opc
