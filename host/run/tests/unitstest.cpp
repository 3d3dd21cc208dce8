/*
 * Extends the run fixture with real Unit controls fed by a simulated data server, and reads that
 * server's samples back for comparison. The constructor installs the stand for the process, then
 * creates each control and attaches it to the model's unit at the same index; the destructor takes
 * this apart in the opposite direction. Time stands still until advance moves both clocks.
 */
#include "unitstest.h"

#include <gtest/gtest.h>

namespace runtest {

UnitsFixture::UnitsFixture() {
    std::string error;
    auto config = orv::dataserver::parseStandConfig(kTestStand, &error);
    EXPECT_TRUE(config) << error;
    // The two clocks start apart, this one at 5 s and the window clock at 1000 ms; they share only
    // the steps.
    standClock = std::make_shared<orv::dataserver::ManualClock>(5.0);
    stand = orv::dataserver::Stand::create(*config, standClock);
    orv::dataserver::setProcessStand(stand);
    EXPECT_TRUE(parent.create(0, {0, 0, 300, 200}, 0));
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = orv::com::Ref<orv::unit::UnitControl>(new orv::unit::UnitControl());
        EXPECT_TRUE(units[i]->CreateControlWindow(parent.handle(), {0, 0, 0, 0}, model.units[i].controlId()));
        model.units[i].attach(units[i], units[i]->handle());
    }
}

UnitsFixture::~UnitsFixture() {
    // The channels go first, while the units are still attached, so that the stop calls can reach
    // their programs.
    channels.RemoveAll();
    for (std::size_t i = 0; i < units.size(); ++i) {
        model.units[i].detach();
        units[i]->Close();
        units[i].reset();
    }
    parent.destroy();
    orv::dataserver::setProcessStand(nullptr);
}

orv::unit::UnitControl& UnitsFixture::unit(int controlId) {
    for (std::size_t i = 0; i < units.size(); ++i)
        if (model.units[i].controlId() == controlId) return *units[i];
    throw std::logic_error("no Unit control " + std::to_string(controlId));
}

void UnitsFixture::clearCalls() {
    for (auto& u : units) u->ClearCallLog();
}

void UnitsFixture::advance(std::int64_t ms) {
    // The window clock counts milliseconds and the stand seconds: a step of 250 moves the stand by
    // 0.25.
    standClock->advance(static_cast<double>(ms) / 1000.0);
    clock.advance(ms);
}

std::vector<float> UnitsFixture::newest(const std::string& channel, int count, double* time) {
    return read(channel, count, time, nullptr);
}

std::vector<float> UnitsFixture::upTo(const std::string& channel, double time, int count) {
    return read(channel, count, nullptr, &time);
}

// Each call opens its own session. An unknown channel or a failed connection returns empty and
// leaves newestTime untouched; a failed getData also returns empty, but after the time was
// written.
std::vector<float> UnitsFixture::read(const std::string& channel, int count, double* newestTime, const double* until) {
    const auto list = stand->channels();
    // The position in the stand's list is what the session calls take as the channel; -1 means the
    // name was not found.
    int position = -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].name == channel) position = int(i);
    if (position < 0) return {};
    auto session = stand->openSession();
    if (session->connect() != 0) return {};
    const double t = until ? *until : session->currentTime(position);
    if (newestTime) *newestTime = t;
    std::vector<float> out(static_cast<std::size_t>(count));
    if (session->getData(position, 0, t, count, out.data()) != 0) return {};
    return out;
}

}  // namespace runtest
