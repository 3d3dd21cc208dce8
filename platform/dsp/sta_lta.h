// Multichannel STA/LTA event trigger over continuously arriving sample
// blocks. Each channel keeps a sliding history and, for every new sample, the
// ratio of the short-term to the long-term average of the absolute amplitude.
// The trigger adds the ratios of all channels into one detection value,
// starts an event when it exceeds the trigger level and ends it when a
// running sum of logarithms falls below zero. Start and end are posted to the
// owner window with the position of the sample in the history frame.
//
// A non-finite sample (NaN, infinity) stays in the history as it came but
// counts as silence in the running sums, so it cannot spoil them for good.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/dsp/shift_buffer.h"

namespace corvane::dsp {

inline constexpr unsigned WM_ORV_EVENT_START = 0x5FF;
inline constexpr unsigned WM_ORV_EVENT_END = 0x600;

// A window handle of the process-wide window table; 0 means none.
using OwnerWindow = std::uint32_t;
// Posts a message to a window (queued, never sent).
using MessagePoster =
    std::function<void(OwnerWindow window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam)>;

// Ratio state of one channel.
class CShiftBufferSTA_LTA {
 public:
  CShiftBufferSTA_LTA() = default;
  CShiftBufferSTA_LTA(const CShiftBufferSTA_LTA&) = delete;
  CShiftBufferSTA_LTA& operator=(const CShiftBufferSTA_LTA&) = delete;

  // Whether the windows fit a history: block + STA + LTA - 1 <= total.
  static bool Fits(int total, int block, int sta, int lta);

  // A history of `total` samples in blocks of `block`. False when the
  // lengths are not positive or do not fit, or the store cannot be had.
  bool Create(int total, int block, int sta, int lta);
  // New window lengths (history cleared, state reset); false and unchanged
  // when a length is not positive or the windows do not fit the history.
  bool SetLengths(int sta, int lta);
  bool SetBlock(int block);
  bool SetTotal(int total);
  // Clears the history, the sums, the counters, the ready flag and the ratios.
  void Reset();

  // Appends one block and computes its ratios.
  void Process(const float* block);

  int Sta() const { return m_nSTA; }
  int Lta() const { return m_nLTA; }
  int WarmUpLength() const { return m_nWarmUp; }
  int WindowOffset() const { return m_nOffset; }
  bool IsReady() const { return m_bReady; }
  int BlocksBeforeReady() const { return m_nBlocksBeforeReady; }
  double StaSum() const { return m_dSTA; }
  double LtaSum() const { return m_dLTA; }
  double Factor() const { return m_dFactor; }
  const float* Ratios() const { return m_ratios.data(); }
  CShiftBuffer<float>& History() { return m_history; }
  const CShiftBuffer<float>& History() const { return m_history; }

 private:
  void Derive();

  int m_nSTA = 0;
  int m_nLTA = 0;
  int m_nWarmUp = 0;
  int m_nWarmCounter = 0;
  int m_nBlocksBeforeReady = 0;
  std::vector<float> m_ratios;
  bool m_bReady = false;
  double m_dSTA = 0.0;
  double m_dLTA = 0.0;
  double m_dFactor = 1.0;
  CShiftBuffer<float> m_history;
  int m_nOffset = 0;
};

// The trigger over N channels.
class CDetectorShiftSTA_LTA {
 public:
  CDetectorShiftSTA_LTA() = default;
  CDetectorShiftSTA_LTA(const CDetectorShiftSTA_LTA&) = delete;
  CDetectorShiftSTA_LTA& operator=(const CDetectorShiftSTA_LTA&) = delete;
  virtual ~CDetectorShiftSTA_LTA() = default;

  // Histories of 25000 samples. False when a length is not positive, the
  // windows do not fit the history or memory cannot be had.
  bool Create(int block, int channels, int staLength, int ltaLength, OwnerWindow owner);
  // Each returns false and changes nothing for a length that is not positive
  // or does not fit the histories.
  virtual bool SetSTA(int length);
  bool SetLTA(int length);
  virtual bool SetBufferLength(int samples);
  virtual bool SetBlock(int samples);
  void Reset();
  // One block of block-length samples per channel, in channel order.
  virtual bool Process(float* const* blocks);

  void SetPoster(MessagePoster poster) { m_poster = std::move(poster); }
  void SetOwner(OwnerWindow owner) { m_owner = owner; }
  OwnerWindow Owner() const { return m_owner; }

  float TriggerLevel() const { return m_fLevel; }
  void SetTriggerLevel(float level) { m_fLevel = level; }
  bool InEvent() const { return m_bInEvent; }
  double Accumulator() const { return m_dAccumulator; }
  int Channels() const { return m_nChannels; }
  int Sta() const { return m_nSTA; }
  int Lta() const { return m_nLTA; }
  int Block() const { return m_summary ? m_summary->Block() : 0; }
  int BufferLength() const { return m_summary ? m_summary->Total() : 0; }
  CShiftBufferSTA_LTA& Channel(int i) { return *m_channels[static_cast<size_t>(i)]; }
  CShiftBuffer<float>& Summary() { return *m_summary; }
  const double* StartPayload() const { return &m_dStartPayload; }
  const double* EndPayload() const { return &m_dEndPayload; }

 private:
  void Post(unsigned message, int position, double* payload);

  int m_nChannels = 0;
  int m_nChannelsMinus1 = 0;
  int m_nLTA = 0;
  int m_nSTA = 0;
  float m_fLogFactor = 0.8f;
  bool m_bInEvent = false;
  unsigned m_nStartMessage = WM_ORV_EVENT_START;
  unsigned m_nEndMessage = WM_ORV_EVENT_END;
  double m_dAccumulator = 0.0;
  OwnerWindow m_owner = 0;
  MessagePoster m_poster;
  std::unique_ptr<CShiftBuffer<float>> m_summary;
  std::vector<std::unique_ptr<CShiftBufferSTA_LTA>> m_channels;
  double m_dStartPayload = 0.0;
  double m_dEndPayload = 0.0;
  float m_fLevel = 3.0f;
};

}  // namespace corvane::dsp
