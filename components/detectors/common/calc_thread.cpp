/*
 * Runs a callback on a worker thread and posts its result to a window. Start adds to a counter
 * under the mutex, and Loop takes one from it for each run, so requests made during a run are
 * kept. Stop clears the alive flag under the same mutex, which ends the wait in Loop, and then
 * joins.
 */
#include "components/detectors/common/calc_thread.h"

#include <mutex>
#include <set>
#include <system_error>

#include "platform/win/window.h"

namespace orv::detectors {

namespace {

// The failure message carries the address of the thread's name, and it may be
// handled after the thread object has gone: the texts it points to live for
// the process (a handful of names).
const char* LastingName(const std::string& name) {
    static std::mutex lock;
    // Set nodes do not move when others are inserted, so a returned pointer stays good; a repeated
    // name yields the stored text.
    static std::set<std::string, std::less<>> names;
    std::lock_guard guard(lock);
    return names.insert(name).first->c_str();
}

}  // namespace

bool CCustomOrvThread::Create(const std::string& name, orv::win::HWND owner, CalcCallback callback,
                              void* argument) {
    m_name = name;
    m_owner = owner;
    m_callback = callback;
    m_argument = argument;
    return true;
}

CThreadCalc::~CThreadCalc() { Stop(); }

bool CThreadCalc::Create(const std::string& name, orv::win::HWND owner, CalcCallback callback, void* argument) {
    if (!callback || m_thread.joinable()) return false;
    CCustomOrvThread::Create(name, owner, callback, argument);
    m_lastingName = LastingName(name);
    // The flags are set before the thread exists, because Loop returns at once if it finds m_alive
    // false.
    m_alive = true;
    m_cancel = false;
    m_idle = true;
    try {
        m_thread = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
        m_alive = false;
        return false;
    }
    return true;
}

void CThreadCalc::Start() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable() || !m_alive) return;
        ++m_pending;
    }
    m_wake.notify_one();
}

int CThreadCalc::Stop() {
    if (!m_thread.joinable()) return 1;
    {
        std::lock_guard lock(m_mutex);
        m_alive = false;
        m_cancel = true;
    }
    m_wake.notify_one();
    // A thread joining itself would deadlock. It stays joinable, so a later Stop from another
    // thread, or the destructor, still joins it.
    if (m_thread.get_id() == std::this_thread::get_id()) return -1;
    m_thread.join();
    return 0;
}

int CThreadCalc::PendingRuns() const {
    std::lock_guard lock(m_mutex);
    return m_pending;
}

void CThreadCalc::Loop() {
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_idle = true;
            m_wake.wait(lock, [this] { return !m_alive || m_pending > 0; });
            // Checked before the counter, so runs still pending at Stop are dropped.
            if (!m_alive) return;
            --m_pending;
            m_idle = false;
        }
        // Called without the lock, so Start and PendingRuns do not block during a long run.
        const int result = m_callback(m_argument);
        if (m_owner == 0) continue;
        if (result < 0) {
            orv::win::PostMessage(m_owner, WM_ORV_CALC_FAILED, static_cast<orv::win::WPARAM>(static_cast<std::intptr_t>(result)),
                                  reinterpret_cast<orv::win::LPARAM>(m_lastingName));
        } else {
            orv::win::PostMessage(m_owner, WM_ORV_CALC_DONE, static_cast<orv::win::WPARAM>(result), 0);
        }
    }
}

}  // namespace orv::detectors
