// Running out of memory: the control refuses the operation and stays as it was.
//
// This test program replaces the global operator new so that a test can make
// allocations of a given size and up fail for the length of one message.

#include "host/treelist/tests/fixture.h"

#include <cstdlib>
#include <new>

namespace {

// Allocations of at least this many bytes fail while it is non-zero.
std::size_t g_failFrom = 0;

void* allocate(std::size_t n) {
  if (g_failFrom != 0 && n >= g_failFrom) throw std::bad_alloc();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace orv::treelist::test {
namespace {

class FailingAllocations {
 public:
  explicit FailingAllocations(std::size_t from) { g_failFrom = from; }
  ~FailingAllocations() { g_failFrom = 0; }
};

// Sorting needs room for the children's handles; without it the sort is
// refused and the order stays as it was.
TEST_F(TreeListTest, ASortWithoutMemoryFailsAndKeepsTheOrder) {
  std::vector<QString> before;
  for (int i = 200; i > 0; --i) insert(QString("item %1").arg(i, 3, 10, QChar('0')));
  before = childTexts(TVI_ROOT);
  LRESULT result;
  {
    FailingAllocations fail(256);
    result = send(TVM_SORTCHILDREN, 0, TVI_ROOT);
  }
  EXPECT_EQ(result, FALSE);
  EXPECT_EQ(childTexts(TVI_ROOT), before);
  EXPECT_NE(insert("still works"), 0u) << "the control is not left busy";
  EXPECT_TRUE(send(TVM_SORTCHILDREN, 0, TVI_ROOT));
  EXPECT_EQ(childTexts(TVI_ROOT).front(), "item 001");
}

TEST_F(TreeListTest, AnInsertionWithoutMemoryChangesNothing) {
  const HTREEITEM a = insert("a");
  HTREEITEM h;
  {
    FailingAllocations fail(1);
    TVINSERTSTRUCTW ins;
    ins.hParent = a;
    ins.item.mask = 0;
    h = static_cast<HTREEITEM>(send(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  }
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(send(TVM_GETCOUNT), 1);
  EXPECT_EQ(send(TVM_GETNEXTITEM, TVGN_CHILD, a), 0);
  EXPECT_NE(insert("b", a), 0u);
}

}  // namespace
}  // namespace orv::treelist::test
