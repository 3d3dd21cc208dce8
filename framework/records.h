#pragma once
// The framework's records: a pin, a link to a peer, a data-server channel, a
// device, a peer's name, a channel named in a list and a live instance of a
// component class. Text is UTF-8.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/com/dispatch.h"
#include "platform/win/types.h"

// One pin of a component.
struct contactPinInfoS {
    float x = 0;           // position along the width, as a fraction of it
    float y = 0;           // position along the height, as a fraction of it
    int direction = 0;     // orv::proto::PinDirection
    bool connected = false;
    int pinId = 0;         // 1-based: position in the pin list plus 1
    std::string name;
    std::string comment;
    int pinType = 0;       // 1..26, odd outputs, even inputs
    bool flagA = false;
    bool flagB = false;
    int reserved = 0xFFFF;
    int valueType = 0;     // orv::proto::ValueType
    bool otherPageLink = false;
    // The last value held for this pin, which a pull may resend.
    float floatValue = 0;
    double doubleValue = 0;
    int intValue = 0;
    std::string textValue;
    std::string accompanyingText;
    bool hasValue = false;
};

// One link of a component to a peer's pin. The peer dispatch is lent by the
// host and not reference-counted; it is only used while the peer window lives,
// which peerLive tells without a look-up (null: ask the handle table).
// peerComponent is the same peer when it is a component of this framework
// whose value entries are the framework's own: values then go to it by a
// direct call, with no look in its table (null: always through the table).
class COrvBasicOle;
struct linkInfoS {
    orv::win::HWND peerWindow = 0;
    orv::com::Dispatch* peerDispatch = nullptr;
    int ownPinId = 0;
    int peerPinId = 0;
    std::shared_ptr<const std::atomic<bool>> peerLive;
    COrvBasicOle* peerComponent = nullptr;
};

// One channel of the data server as the host pushes it.
struct chanInfoS {
    std::string name;
    int channelId = 0;  // the device number is kept in the high 16 bits
    float value1 = 1.0f;
    std::string text2;
    float value2 = 0.1f;
    int integer = 0;
};

// One device of the data server: three ints, compared as a whole.
struct deviceInfoS {
    int a = 0;
    int b = 0;
    int c = 0;  // high 16 bits of the channel ids of the device
    friend bool operator==(const deviceInfoS&, const deviceInfoS&) = default;
};

// A name under which a peer is known to script components.
struct libInfoS {
    std::string name;
    orv::com::Dispatch* peerDispatch = nullptr;
    orv::win::HWND peerWindow = 0;
};

// A channel named in a list of channel names.
struct tempChanInfoS {
    int channelId = 0;
    std::string name;
};

// An entry of a component library's instance registry.
struct classInformationS {
    orv::win::HWND window = 0;
    int number = 0;
};
