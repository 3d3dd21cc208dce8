#pragma once
// Posting many messages at once: a worker that tells a thousand windows the
// same thing each pass queues one event for the UI thread, not a thousand.

#include <vector>

#include "platform/win/types.h"

namespace orv::win {

struct PostedItem {
  HWND hwnd = 0;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};

// Queues the messages for the UI thread as one entry: they are handled in
// their order, one after another, each by its window when that window still
// exists (a message whose window has gone is dropped silently). Messages
// posted before or after the batch keep their places around it. Safe from
// any thread. False when there is no application; an empty batch queues nothing.
bool PostMessages(std::vector<PostedItem> batch);

}  // namespace orv::win
