// CDetectorBase: what the detectors that read the data server themselves
// share (the earthquake, STA/LTA, imbalance, peak and synchroniser detectors).
//
//   - Their own Server control: a hidden child window "SRV" with the control
//     id the detector gives, made and connected with the window; failures go
//     to the event log as the framework reports them. At close it is
//     disconnected and destroyed.
//   - Channels chosen by name: BindChannel takes the text that arrived on a
//     channel pin and answers the position, in the channel list the host
//     pushed last, of the channel named first in it; that position is the
//     channel number of every Server call. -1 when the list or the text is
//     empty or no channel has the name.
//   - The block clock (orv::detectors::BlockClock): blocks of a fixed duration
//     read at a read time that starts one block after the current time
//     rounded to 0.1 s; a block is due once every channel has reached it.
//     CurrentTimes asks the Server for the current time of each channel.
//   - The decade menu: a popup of the five rates after decimation by 1, 10,
//     100, 1000 and 10000 (" 25.0 кГц", " 2.50 кГц", "250.0 Гц", "25.00 Гц",
//     "2.500 Гц" at 25 kHz), the current decade checked, opened under the
//     component; ChooseDecade answers the decade chosen.
//   - The face: white, with the ellipse inscribed in it.
//
//     struct CMyDetector : CDetectorBase {
//         CMyDetector() : CDetectorBase(kShape, 1700) {}
//         void OnChannelX(const std::string& text) { x_ = BindChannel(text); }   // ORV_ON(kChannelX, OnChannelX)
//         ...
//     };
#pragma once

#include <QPoint>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "framework/dsrv.h"
#include "framework/visual.h"
#include "platform/dsp/sta_lta.h"

namespace orv::detectors {

// Blocks of a fixed duration read one after another at the read time.
class BlockClock {
public:
    explicit BlockClock(double blockSeconds = 0.5) : m_block(blockSeconds) {}

    double BlockSeconds() const { return m_block; }
    void SetBlockSeconds(double seconds) { m_block = seconds; }
    // The samples in one block at the rate: (int)(rate × block duration).
    int BlockLength(double rate) const { return static_cast<int>(rate * m_block); }

    // The first read time: the smallest current time rounded to 0.1 s, plus
    // one block. False (the read time unchanged) when there is no time, or
    // one is not finite or below 0 (-101: the Server control has no window).
    bool Start(std::span<const double> currentTimes);
    // Every channel has reached the read time.
    bool Due(std::span<const double> currentTimes) const;
    // The next block.
    void Advance() { m_readTime += m_block; }

    double ReadTime() const { return m_readTime; }
    void SetReadTime(double t) { m_readTime = t; }

private:
    double m_block;
    double m_readTime = 0.0;
};

// What a trigger posts its event messages with: a post to the component's window.
corvane::dsp::MessagePoster WindowPoster();

// The rate after each decimation 0..4 as the decade menu shows it.
std::vector<std::string> DecadeMenuTexts(float rate);

}  // namespace orv::detectors

class CDetectorBase : public COrvVisualOle {
public:
    CDetectorBase(const orv::kit::Shape& shape, int serverControlId)
        : COrvVisualOle(shape), m_serverControlId(serverControlId) {}

    // Makes and connects the Server control. Members that override it call it first.
    int OnCreateBlock() override;

    CDSRV& Server() { return m_server; }

    // The list position of the channel named first in the text, or -1.
    int BindChannel(const std::string& names);
    // The current time of each channel (the Server's state query first, as
    // the data server expects before a time is read); -101 without the control.
    std::vector<double> CurrentTimes(std::span<const int> channels);

    // Shows the decade menu of the rate under the component with the current
    // decade checked; the decade chosen, or none when the menu was left.
    std::optional<int> ChooseDecade(float rate, int current);

protected:
    void OnClose(std::uint32_t saveOption) override;
    void OnDraw(QPainter& painter) override;
    // Where a popup menu of the component opens (screen coordinates).
    QPoint MenuPoint();

    CDSRV m_server;

private:
    int m_serverControlId;
};
