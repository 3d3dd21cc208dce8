/*
 * Supplies the block timing, the decade texts and the window side of the shared detector base.
 * BindChannel turns a name into a list position, CurrentTimes takes such positions, and its times
 * are what BlockClock works on. Start or SetReadTime sets the read time that Due compares with and
 * Advance moves on.
 */
#include "components/detectors/common/detector.h"

#include <QAction>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "framework/menuplace.h"
#include "platform/win/window.h"

using namespace orv::proto;

namespace orv::detectors {

// Times of 12.34 and 12.41 s with a 0.5 s block give floor(123.4 + 0.5) = 123, so 12.3 + 0.5 =
// 12.8 s. The whole list is checked before m_readTime is written.
bool BlockClock::Start(std::span<const double> currentTimes) {
    if (currentTimes.empty()) return false;
    double smallest = currentTimes.front();
    for (double t : currentTimes) {
        if (!std::isfinite(t) || t < 0.0) return false;
        smallest = std::min(smallest, t);
    }
    m_readTime = std::floor(smallest * 10.0 + 0.5) * 0.1 + m_block;
    return true;
}

// The negated comparison makes a NaN count as not reached, and an empty list is never due.
bool BlockClock::Due(std::span<const double> currentTimes) const {
    if (currentTimes.empty()) return false;
    for (double t : currentTimes)
        if (!(t >= m_readTime)) return false;
    return true;
}

corvane::dsp::MessagePoster WindowPoster() {
    return [](corvane::dsp::OwnerWindow window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
        orv::win::PostMessage(window, message, wParam, lParam);
    };
}

std::vector<std::string> DecadeMenuTexts(float rate) {
    struct Item {
        const char* form;
        double divisor;
    };
    // The position in this table is the decade number ChooseDecade answers, so the order matters.
    // Each divisor is the decimation times the unit: 10000 is 10 × 1000 for kHz, 100 is 100 × 1
    // for Hz.
    static constexpr Item kItems[] = {
        {"%5.1f кГц", 1000}, {"%5.2f кГц", 10000}, {"%5.1f Гц", 100}, {"%5.2f Гц", 1000}, {"%5.3f Гц", 10000}};
    std::vector<std::string> texts;
    for (const Item& item : kItems) {
        char text[64];
        std::snprintf(text, sizeof text, item.form, static_cast<double>(rate) / item.divisor);
        texts.emplace_back(text);
    }
    return texts;
}

}  // namespace orv::detectors

// Answers 0 on every path, so a Server failure shows only in the event log.
int CDetectorBase::OnCreateBlock() {
    if (!m_server.Create("SRV", CDSRV::WS_CHILD, {0, 0, 0, 0}, this, m_serverControlId)) {
        m_server.ReportToEventLog(kServerCannotBeCreated);
        return 0;
    }
    if (!m_server.GetControl()) {
        m_server.ReportToEventLog(kServerNotFound);
        return 0;
    }
    const int code = m_server.Connect();
    if (code != CDSRV::kConnected) m_server.ReportServerConnectError(code, this);
    return 0;
}

void CDetectorBase::OnClose(std::uint32_t saveOption) {
    m_server.Disconnect();
    m_server.DestroyWindow();
    COrvVisualOle::OnClose(saveOption);
}

int CDetectorBase::BindChannel(const std::string& names) {
    ParseChannelNames(names, 0);
    if (m_tempChannels.empty() || m_inChannels.empty()) return -1;
    int index = 0;
    bool found = false;
    FindChannelIdByName(m_tempChannels.front().name, index, &found);
    return found ? index : -1;
}

std::vector<double> CDetectorBase::CurrentTimes(std::span<const int> channels) {
    std::vector<double> times;
    times.reserve(channels.size());
    for (int channel : channels) {
        m_server.NumFileUsed(channel);
        times.push_back(m_server.CurrentTime(channel));
    }
    return times;
}

QPoint CDetectorBase::MenuPoint() {
    if (m_viewMode == VIEW_OPERATOR) return WindowPointOnScreen(handle(), QPoint(0, rect().height()));
    std::int32_t vertical = 0, horizontal = 0;
    // Both positions start at 0, so an unanswered event counts as an unscrolled page.
    fire(EV_GetViewScrollPosition, &vertical, &horizontal);
    return DesignPageMenuPoint(m_parentWindow, m_left, m_top, m_height, horizontal, vertical);
}

std::optional<int> CDetectorBase::ChooseDecade(float rate, int current) {
    QMenu menu;
    std::optional<int> chosen;
    const auto texts = orv::detectors::DecadeMenuTexts(rate);
    for (int decade = 0; decade < static_cast<int>(texts.size()); ++decade) {
        QAction* a = menu.addAction(QString::fromStdString(texts[static_cast<std::size_t>(decade)]));
        a->setCheckable(true);
        a->setChecked(decade == current);
        QObject::connect(a, &QAction::triggered, &menu, [&chosen, decade] { chosen = decade; });
    }
    // exec returns only once the menu has closed, so the reference to chosen held by the actions
    // stays valid.
    menu.exec(MenuPoint());
    return chosen;
}

void CDetectorBase::OnDraw(QPainter& painter) {
    const QSize size = PictureSize();
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel past the given width and height, hence the - 1.
    painter.drawEllipse(QRect(0, 0, size.width() - 1, size.height() - 1));
}
