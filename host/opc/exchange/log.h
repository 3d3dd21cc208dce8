#pragma once
// What the OPC exchange writes to the host's log: a level, an event id and
// a text, from the user-interface thread, the run thread and the host threads.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/opc/hresult.h"

namespace orv::opc {

inline constexpr int kLogError = 1;
inline constexpr int kLogWarning = 2;
inline constexpr int kLogInformation = 4;

inline constexpr std::uint32_t kEventInformation = 0x000200D8;
inline constexpr std::uint32_t kEventFailure = 0xC002000C;
inline constexpr std::uint32_t kEventUnreachable = 0xC0020008;

// Callable from any thread, and still after the exchange that was given it
// has gone (a host thread left behind by a stop logs through its own copy).
using OpcLogLine = std::function<void(int level, std::uint32_t eventId, const std::string& text)>;

// The texts of the log lines. The arguments stand where the "%s" and "%X"
// of each text stand, in order; a code is printed in upper-case hexadecimal
// without leading zeros, followed by its text.
namespace logtext {
std::string Collecting();                                   // "Сбор информации об OPC из компонентов."
std::string StartingThread(const std::string& host);        // "Запускаю поток OPC для %s"
std::string Started();                                      // "OPC запущен."
std::string NoEnumerator(const std::string& host, HRESULT code);
std::string ClsidFound(const std::string& progId, const std::string& host);
std::string NoServerObject(const std::string& progId, const std::string& host, HRESULT code);
std::string NoGroup(const std::string& progId, const std::string& host, HRESULT code);
std::string NoSubscription(const std::string& progId, const std::string& host, HRESULT code);
std::string Connected(const std::string& progId, const std::string& host);
std::string Reconnecting(const std::string& host);
std::string Unreachable(const std::string& host, std::uint32_t result);
std::string ReadFailed(const std::string& host, HRESULT code);
std::string ReadDone(const std::string& host);
}  // namespace logtext

}  // namespace orv::opc
