// Sliding history of one signal, in time order: the newest block always
// occupies the last block-length samples of the store, the samples before it
// are the earlier ones, the oldest first.
#pragma once

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

namespace corvane::dsp {

template <typename T>
class CShiftBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  static constexpr int kDefaultLength = 25000;

  CShiftBuffer() { Allocate(kDefaultLength); }
  explicit CShiftBuffer(int total) { Allocate(total); }
  CShiftBuffer(const CShiftBuffer&) = delete;
  CShiftBuffer& operator=(const CShiftBuffer&) = delete;
  ~CShiftBuffer() { Free(); }

  // A cleared store of `total` samples; the block length is kept when it
  // still fits. False (and an empty history) when the store cannot be had.
  bool Allocate(int total) {
    Free();
    if (total <= 0) return false;
    m_pData = new (std::nothrow) T[static_cast<size_t>(total)];
    if (!m_pData) return false;
    m_bOwnStore = true;
    m_nTotal = total;
    if (m_nBlock <= 0 || m_nBlock > m_nTotal) m_nBlock = m_nTotal;
    Derive();
    Clear();
    return true;
  }

  // Sets the block length (1..total) and clears the history.
  bool SetBlock(int block) {
    if (block <= 0 || block > m_nTotal) return false;
    m_nBlock = block;
    Derive();
    Clear();
    return true;
  }

  void Clear() {
    if (m_pData) std::fill(m_pData, m_pData + m_nTotal, T{});
  }

  // Moves everything after the first block to the start of the store; the
  // last block keeps its old contents until it is written.
  void Shift() {
    if (m_pData && m_nTotal > m_nBlock)
      std::memmove(m_pData, m_pData + m_nBlock, sizeof(T) * static_cast<size_t>(m_nTotal - m_nBlock));
  }

  // Shifts and copies the new block to the start of the last block.
  void Append(const T* block) {
    if (!m_pData) return;
    Shift();
    std::memcpy(m_pData + m_nTotal - m_nBlock, block, sizeof(T) * static_cast<size_t>(m_nBlock));
  }

  T* Data() { return m_pData; }
  const T* Data() const { return m_pData; }
  int Total() const { return m_nTotal; }
  int Block() const { return m_nBlock; }
  int BlockCount() const { return m_nBlockCount; }
  T* SecondBlock() { return m_pData ? m_pData + m_nBlock : nullptr; }
  T* LastBlock() { return m_pData ? m_pData + m_nTotal - m_nBlock : nullptr; }
  T* LastSample() { return m_pData ? m_pData + m_nTotal - 1 : nullptr; }
  int ElementSize() const { return static_cast<int>(sizeof(T)); }
  size_t BlockBytes() const { return sizeof(T) * static_cast<size_t>(m_nBlock); }
  size_t ShiftBytes() const { return static_cast<size_t>(m_nBlockCount - 1) * BlockBytes(); }
  size_t UsedBytes() const { return static_cast<size_t>(m_nBlockCount) * BlockBytes(); }

 private:
  void Free() {
    if (m_bOwnStore) delete[] m_pData;
    m_pData = nullptr;
    m_bOwnStore = false;
    m_nTotal = 0;
    m_nBlockCount = 0;
  }
  void Derive() { m_nBlockCount = m_nBlock > 0 ? m_nTotal / m_nBlock : 0; }

  int m_nTotal = 0;
  int m_nBlock = 0;
  bool m_bOwnStore = false;
  int m_nBlockCount = 0;
  T* m_pData = nullptr;
};

}  // namespace corvane::dsp
