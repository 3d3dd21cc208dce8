// Message maps: which member function of a window class answers which message.
//
// In the class:
//     class Gauge : public orv::win::Window {
//       ORV_DECLARE_MESSAGE_MAP()
//     private:
//       LRESULT onCreate(WPARAM, LPARAM);
//     };
// In its .cpp:
//     ORV_BEGIN_MESSAGE_MAP(Gauge, orv::win::Window)
//       ORV_ON_MESSAGE(orv::win::WM_CREATE, &Gauge::onCreate)
//     ORV_END_MESSAGE_MAP()
//
// ORV_DECLARE_MESSAGE_MAP() leaves the class's access at public. Handlers take
// (WPARAM, LPARAM) and return LRESULT; they may be private and may belong to a
// base class. The map of a class is searched before its base's map.
#pragma once

#include "platform/win/chainedtable.h"
#include "platform/win/types.h"

#include <type_traits>

namespace orv::win {

class Window;

using MessageHandler = LRESULT (*)(Window&, WPARAM, LPARAM);

struct MessageMapEntry {
  UINT message;
  MessageHandler handler;
};

using MessageMap = ChainedTable<MessageMapEntry>;

namespace detail {

// Calls the member handler F on the window, which is known to be a Class.
template <class Class, auto F>
LRESULT messageThunk(Window& window, WPARAM wParam, LPARAM lParam) {
  static_assert(std::is_invocable_r_v<LRESULT, decltype(F), Class&, WPARAM, LPARAM>,
                "a message handler is LRESULT handler(WPARAM, LPARAM)");
  return (static_cast<Class&>(window).*F)(wParam, lParam);
}

}  // namespace detail
}  // namespace orv::win

#define ORV_DECLARE_MESSAGE_MAP()                                  \
 public:                                                           \
  static const ::orv::win::MessageMap* thisMessageMap();           \
  const ::orv::win::MessageMap* messageMap() const override;

#define ORV_BEGIN_MESSAGE_MAP(Class, Base)                                                  \
  const ::orv::win::MessageMap* Class::messageMap() const { return Class::thisMessageMap(); } \
  const ::orv::win::MessageMap* Class::thisMessageMap() {                                    \
    using OrvThisClass [[maybe_unused]] = Class;                                             \
    using OrvBaseClass = Base;                                                               \
    static constexpr ::orv::win::MessageMapEntry entries[] = {

#define ORV_ON_MESSAGE(message, memberHandler) \
  ::orv::win::MessageMapEntry{(message), &::orv::win::detail::messageThunk<OrvThisClass, memberHandler>},

#define ORV_END_MESSAGE_MAP()                                                               \
  ::orv::win::MessageMapEntry{0, nullptr}                                                   \
  }                                                                                         \
  ;                                                                                         \
  static constexpr ::orv::win::MessageMap map{&OrvBaseClass::thisMessageMap, entries,       \
                                              sizeof(entries) / sizeof(entries[0]) - 1};    \
  return &map;                                                                              \
  }
