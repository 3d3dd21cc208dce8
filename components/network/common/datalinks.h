#pragma once
// The data links between the installation's units, on CUnitFrontEnd:
//   - CTwoWayLink: a link that passes data between two units and brings the
//     program's results back (PKiN to GDK, BRT to PKIN): the port and the
//     state (indices 0 and 1), the state switched by a value on its input;
//   - CLineLink: a link that sends the lines of a file to a unit (to PKiN,
//     to BRT): the number of the line to send (index 0), set by the
//     property or by a value on its input.
// A value on the input goes to the program at once, whenever the Unit
// control exists, running or not.

#include <cstdint>

#include "components/network/common/unitfrontend.h"

class CTwoWayLink : public CUnitFrontEnd {
    ORV_DECLARE_MEMBERS()

public:
    CTwoWayLink(const orv::kit::Shape& shape, const char* program, std::size_t resultFloats);

    std::int32_t m_port = 1;
    std::int32_t m_state = 0;

protected:
    void SendFields() override;
    void OnPortChanged() { SendParams(); }
    // The switch on the input: the state as it came, as an integer.
    void OnState(std::int32_t v);
};

class CLineLink : public CUnitFrontEnd {
    ORV_DECLARE_MEMBERS()

public:
    CLineLink(const orv::kit::Shape& shape, const char* program);

    std::int32_t m_line = 0;

protected:
    void SendFields() override { Param(0, m_line); }
    void OnLineChanged() { SendParamsWhileRunning(); }
    // The line number on the input: the value cut towards zero; a value that
    // is no number leaves the line as it was.
    void OnLine(float v);
};
