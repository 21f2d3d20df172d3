#include "wirekit/transmit_buffers.h"

#include <cstring>

KTransmitBuffers::KTransmitBuffers()
    : head_(head_storage_), head_length_(0), tail_(nullptr), tail_length_(0), length_to_send_(0) {
  std::memset(path_name_, 0, sizeof(path_name_));
  std::memset(head_storage_, 0, sizeof(head_storage_));
}

KTransmitBuffers::~KTransmitBuffers() {
  delete[] static_cast<char*>(tail_);
  tail_ = nullptr;
  head_ = nullptr;
}
