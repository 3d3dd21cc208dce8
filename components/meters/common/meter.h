#pragma once
// CUnitMeter: a front-end whose program measures one value at a time. It has
// an on/off state (the on/off pin and Activate; stored by each member under
// its own name): while it is off the program keeps running but no result is
// passed on. A result goes to the value pin as a float with the component's
// help text.

#include "components/meters/common/frontend.h"

class CUnitMeter : public CUnitFrontEnd {
public:
    // value: the measured value's output; none: results are not passed on.
    CUnitMeter(const orv::kit::Shape& shape, std::string program, std::int32_t queue,
               const orv::kit::Out<float>* value)
        : CUnitFrontEnd(shape, std::move(program), queue), m_value(value) {}

    // The handler of a member's on/off input: any value but 0 is on.
    void OnOnOff(std::int32_t v) { m_on = v != 0 ? 1 : 0; }

    orv::com::VariantBool GetActivate() { return orv::com::toVariantBool(m_on != 0); }
    void SetActivate(orv::com::VariantBool v) {
        m_on = orv::com::fromVariantBool(v) ? 1 : 0;
        SetModifiedFlag();
    }

protected:
    // Whether a result that arrives now is passed on (the on/off state by default).
    virtual bool PassesResult() { return m_on != 0; }

    void OnUnitResult() override {
        float v = 0;
        if (FetchResult(v) && m_value && PassesResult()) Send(*m_value, v);
    }

    // A channel text arrived for channel. An empty text with clearOnEmpty
    // forgets the stored name and sends 0.0 on the value pin; a text naming
    // a channel resends the set while running.
    Binding TakeChannel(const std::string& text, orv::meters::BoundChannel channel, bool clearOnEmpty) {
        const Binding b = BindChannel(text, channel);
        if (b == Binding::Empty) {
            if (clearOnEmpty) {
                channel.name.clear();
                if (m_value) Send(*m_value, 0.0f);
            }
        } else if (Running()) {
            SendParams();
        }
        return b;
    }

    std::int32_t m_on = 1;

private:
    const orv::kit::Out<float>* m_value;
};
