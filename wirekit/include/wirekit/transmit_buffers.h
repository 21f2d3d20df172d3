// wirekit/transmit_buffers.h - head, tail and file length of one file transmission.
//
// The first four fields are laid out as the platform's TRANSMIT_FILE_BUFFERS, so the object goes
// to TransmitFile as that record. The head always points at the object's own head storage; the
// tail storage is allocated on demand and freed by the destructor. Not copyable by the compiler:
// a copy must keep its own head and tail storage.
#ifndef WIREKIT_TRANSMIT_BUFFERS_H
#define WIREKIT_TRANSMIT_BUFFERS_H

#include "wirekit/config.h"

class WIREKIT_API KTransmitBuffers {
 public:
  enum { kPathSize = 260, kHeadSize = 260 };

  // Lengths 0, no tail, path and head storage zero-filled, head at the own head storage.
  KTransmitBuffers();
  ~KTransmitBuffers();
  KTransmitBuffers(const KTransmitBuffers &) = delete;
  KTransmitBuffers &operator=(const KTransmitBuffers &) = delete;

  TRANSMIT_FILE_BUFFERS *Record() { return reinterpret_cast<TRANSMIT_FILE_BUFFERS *>(this); }

 protected:
  void *head_;
  DWORD head_length_;
  void *tail_;
  DWORD tail_length_;
  DWORD length_to_send_;
  char path_name_[kPathSize];
  char head_storage_[kHeadSize];
};

#endif  // WIREKIT_TRANSMIT_BUFFERS_H
