/*
 * Keeps two running sums of absolute amplitude per channel and turns them into a trigger that
 * posts the start and end of events to a window. The detector hands one block to each channel,
 * which appends it to its history and writes one ratio per new sample; the detector then adds the
 * ratios sample by sample and runs the event state over the result. The sums continue from block
 * to block, so a changed window, block or history length clears the channel histories and starts
 * the warm-up again.
 */
#include "platform/dsp/sta_lta.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace corvane::dsp {

namespace {

// A sample's contribution to the running sums; what is not a number counts as silence.
inline double Magnitude(float x) { return std::isfinite(x) ? std::fabs(static_cast<double>(x)) : 0.0; }

}  // namespace

// ------------------------------------------------------ CShiftBufferSTA_LTA

bool CShiftBufferSTA_LTA::Fits(int total, int block, int sta, int lta) {
  if (total <= 0 || block <= 0 || sta <= 0 || lta <= 0) return false;
  // The first new sample reaches STA + LTA - 1 samples back for the value leaving its long window,
  // so that many must lie before the block: block 100, STA 50 and LTA 500 need 649. The 64-bit sum
  // cannot overflow on large lengths.
  return std::int64_t{block} + sta + lta - 1 <= total;
}

bool CShiftBufferSTA_LTA::Create(int total, int block, int sta, int lta) {
  if (!Fits(total, block, sta, lta)) return false;
  if (!m_history.Allocate(total) || !m_history.SetBlock(block)) return false;
  try {
    m_ratios.assign(static_cast<size_t>(block), 1.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_nSTA = sta;
  m_nLTA = lta;
  Derive();
  Reset();
  return true;
}

void CShiftBufferSTA_LTA::Derive() {
  m_nWarmUp = m_nSTA + m_nLTA - 1;
  // Turns a ratio of sums into a ratio of averages: for STA 50 and LTA 500 it is 10, so a constant
  // amplitude of 1 gives 50 / 500 * 10 = 1.
  m_dFactor = static_cast<double>(m_nLTA) / m_nSTA;
  m_nOffset = m_history.Total() - m_history.Block() - m_nSTA;
}

bool CShiftBufferSTA_LTA::SetLengths(int sta, int lta) {
  if (!Fits(m_history.Total(), m_history.Block(), sta, lta)) return false;
  if (sta == m_nSTA && lta == m_nLTA) return true;
  m_nSTA = sta;
  m_nLTA = lta;
  Derive();
  Reset();
  return true;
}

bool CShiftBufferSTA_LTA::SetBlock(int block) {
  if (!Fits(m_history.Total(), block, m_nSTA, m_nLTA)) return false;
  if (block == m_history.Block()) return true;
  try {
    m_ratios.assign(static_cast<size_t>(block), 1.0f);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_history.SetBlock(block);
  Derive();
  Reset();
  return true;
}

bool CShiftBufferSTA_LTA::SetTotal(int total) {
  if (!Fits(total, m_history.Block(), m_nSTA, m_nLTA)) return false;
  if (total == m_history.Total()) return true;
  const int block = m_history.Block();
  if (!m_history.Allocate(total) || !m_history.SetBlock(block)) return false;
  Derive();
  Reset();
  return true;
}

void CShiftBufferSTA_LTA::Reset() {
  m_history.Clear();
  m_dSTA = 0.0;
  m_dLTA = 0.0;
  m_nWarmCounter = 0;
  m_nBlocksBeforeReady = 0;
  m_bReady = false;
  std::fill(m_ratios.begin(), m_ratios.end(), 1.0f);
}

void CShiftBufferSTA_LTA::Process(const float* block) {
  m_history.Append(block);
  const int count = m_history.Block();
  // The STA window of sample i is q[i + 1] .. q[i + STA], ending with the
  // i-th new sample; the LTA window is the LTA samples ending with q[i + 1].
  const float* q = m_history.Data() + m_nOffset;
  if (!m_bReady) ++m_nBlocksBeforeReady;
  double sta = m_dSTA;
  double lta = m_dLTA;
  for (int i = 0; i < count; ++i) {
    // Each sum gains the sample entering its window and loses the one leaving it. Both must go
    // through the same Magnitude, or a sample would not be taken out as it was put in.
    lta += Magnitude(q[i + 1]) - Magnitude(q[i - m_nLTA + 1]);
    sta += Magnitude(q[i + m_nSTA]) - Magnitude(q[i]);
    float ratio = 1.0f;
    if (m_bReady) {
      // A long sum of zero leaves the neutral 1. The clamp brings the quotient into float range
      // before the cast.
      if (lta != 0.0) ratio = static_cast<float>(std::clamp(sta / lta * m_dFactor, -double{FLT_MAX}, double{FLT_MAX}));
    } else {
      // The sample that completes the warm-up still gets 1: with STA 2 and LTA 3 the warm-up is 4,
      // so the fifth sample has the first real ratio.
      if (m_nWarmCounter < m_nWarmUp) ++m_nWarmCounter;
      if (m_nWarmCounter >= m_nWarmUp) m_bReady = true;
    }
    m_ratios[static_cast<size_t>(i)] = ratio;
  }
  m_dSTA = sta;
  m_dLTA = lta;
}

// ---------------------------------------------------- CDetectorShiftSTA_LTA

bool CDetectorShiftSTA_LTA::Create(int block, int channels, int staLength, int ltaLength, OwnerWindow owner) {
  // Everything is emptied first, so a Create that fails leaves a detector whose Process returns
  // false.
  m_summary.reset();
  m_channels.clear();
  m_nChannels = 0;
  m_nChannelsMinus1 = 0;
  m_bInEvent = false;
  m_owner = owner;
  const int total = CShiftBuffer<float>::kDefaultLength;
  if (channels <= 0 || !CShiftBufferSTA_LTA::Fits(total, block, staLength, ltaLength)) return false;
  try {
    auto summary = std::make_unique<CShiftBuffer<float>>(total);
    if (summary->Total() != total || !summary->SetBlock(block)) return false;
    std::vector<std::unique_ptr<CShiftBufferSTA_LTA>> states;
    for (int c = 0; c < channels; ++c) {
      states.push_back(std::make_unique<CShiftBufferSTA_LTA>());
      if (!states.back()->Create(total, block, staLength, ltaLength)) return false;
    }
    m_summary = std::move(summary);
    m_channels = std::move(states);
  } catch (const std::bad_alloc&) {
    m_summary.reset();
    m_channels.clear();
    return false;
  }
  m_nChannels = channels;
  m_nChannelsMinus1 = channels - 1;
  m_nSTA = staLength;
  m_nLTA = ltaLength;
  m_nStartMessage = WM_ORV_EVENT_START;
  m_nEndMessage = WM_ORV_EVENT_END;
  return true;
}

bool CDetectorShiftSTA_LTA::SetSTA(int length) {
  if (!m_summary || !CShiftBufferSTA_LTA::Fits(m_summary->Total(), m_summary->Block(), length, m_nLTA))
    return false;
  for (auto& channel : m_channels) channel->SetLengths(length, channel->Lta());
  m_nSTA = length;
  return true;
}

bool CDetectorShiftSTA_LTA::SetLTA(int length) {
  if (!m_summary || !CShiftBufferSTA_LTA::Fits(m_summary->Total(), m_summary->Block(), m_nSTA, length))
    return false;
  for (auto& channel : m_channels) channel->SetLengths(channel->Sta(), length);
  m_nLTA = length;
  return true;
}

bool CDetectorShiftSTA_LTA::SetBufferLength(int samples) {
  if (!m_summary || !CShiftBufferSTA_LTA::Fits(samples, m_summary->Block(), m_nSTA, m_nLTA)) return false;
  if (samples == m_summary->Total()) return true;
  const int block = m_summary->Block();
  bool ok = m_summary->Allocate(samples) && m_summary->SetBlock(block);
  // The call stands before the && so that every channel is resized even after one has failed.
  for (auto& channel : m_channels) ok = channel->SetTotal(samples) && ok;
  return ok;
}

bool CDetectorShiftSTA_LTA::SetBlock(int samples) {
  if (!m_summary || !CShiftBufferSTA_LTA::Fits(m_summary->Total(), samples, m_nSTA, m_nLTA)) return false;
  if (samples == m_summary->Block()) return true;
  bool ok = m_summary->SetBlock(samples);
  for (auto& channel : m_channels) ok = channel->SetBlock(samples) && ok;
  return ok;
}

void CDetectorShiftSTA_LTA::Reset() {
  m_bInEvent = false;
  if (m_summary) m_summary->Clear();
  for (auto& channel : m_channels) channel->Reset();
}

// Without an owner or a poster the message is dropped, though the event state has changed all the
// same. The payload is the address of a member, so it stays valid for a queued message as long as
// the detector lives.
void CDetectorShiftSTA_LTA::Post(unsigned message, int position, double* payload) {
  if (m_owner != 0 && m_poster)
    m_poster(m_owner, message, static_cast<std::uintptr_t>(position), reinterpret_cast<std::intptr_t>(payload));
}

bool CDetectorShiftSTA_LTA::Process(float* const* blocks) {
  if (!m_summary || m_channels.empty() || !blocks) return false;
  // All pointers are checked before the first channel runs, so a null block cannot leave some
  // channels a block ahead of the others.
  for (int c = 0; c < m_nChannels; ++c) {
    if (!blocks[c]) return false;
  }
  const int block = m_summary->Block();
  const int total = m_summary->Total();
  for (int c = 0; c < m_nChannels; ++c) m_channels[static_cast<size_t>(c)]->Process(blocks[c]);
  m_summary->Shift();
  // The values are stored STA samples before the newest block: with 25000 samples, block 100 and
  // STA 50 they start at 24850, while the posted positions start at 24900.
  float* summary = m_summary->Data() + m_channels[0]->WindowOffset();
  const float others = static_cast<float>(m_nChannelsMinus1);
  for (int i = 0; i < block; ++i) {
    float s = 0.0f;
    for (const auto& channel : m_channels) s += channel->Ratios()[i];
    // A quiet channel gives 1, so taking off the number of other channels keeps the resting value
    // at 1. Three channels with ratios 4, 1 and 1 give 6 - 2 = 4, above the default level of 3.
    const float d = s - others;
    summary[i] = d;
    const int position = total - block + i;
    if (m_bInEvent) {
      // Negative and NaN values have no usable logarithm and become 0.001. The upper bound stops
      // an infinite sum from making the accumulator infinite, after which the event could not end.
      float x = d < 0.0f || std::isnan(d) ? 0.001f : d;
      x = std::min(x, FLT_MAX);
      // With the factor 0.8 a value above 1.25 raises the sum and a lower one reduces it, so a
      // long strong event takes longer to run down than a short one.
      m_dAccumulator += std::log(m_fLogFactor * x);
      if (m_dAccumulator < 0.0) {
        m_bInEvent = false;
        Post(m_nEndMessage, position, &m_dEndPayload);
      }
    } else if (d > m_fLevel) {
      m_dAccumulator = 0.0;
      m_bInEvent = true;
      Post(m_nStartMessage, position, &m_dStartPayload);
    }
  }
  return true;
}

}  // namespace corvane::dsp
