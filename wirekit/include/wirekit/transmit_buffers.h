// wirekit/transmit_buffers.h - head, tail and file length of one file transmission.
//
// The first four fields are laid out as the platform's TRANSMIT_FILE_BUFFERS, so the object goes
// to TransmitFile as that record. The head always points at the object's own head storage; the
// tail storage is allocated on demand and freed by the destructor. Assignment copies the bytes
// into the target's own head and tail storage; copy construction is not provided.
//
// Bounds: a head holds at most kHeadSize bytes and a path at most kPathSize - 1 characters;
// SetHead and SetPathName refuse (0, object unchanged) what does not fit. The tail storage grows
// when a later tail is longer than the one it holds.
#pragma once

#include "wirekit/config.h"

class WIREKIT_API KTransmitBuffers {
 public:
  enum { kPathSize = 260, kHeadSize = 260 };

  // Lengths 0, no tail, path and head storage zero-filled, head at the own head storage.
  KTransmitBuffers();
  ~KTransmitBuffers();
  KTransmitBuffers(const KTransmitBuffers&) = delete;
  // Path, head bytes and length, tail bytes and length, length to send.
  KTransmitBuffers& operator=(const KTransmitBuffers& other);

  // 1, or 0 when length exceeds kHeadSize (or data is null with a length).
  int SetHead(const char* data, DWORD length);
  // 1, or 0 when the storage cannot be had (or data is null with a length).
  int SetTail(const char* data, DWORD length);
  // 1, or 0 for a null path or one of kPathSize characters or more.
  int SetPathName(const char* path);
  const char* GetPathName() const { return path_name_; }
  // Bytes of the file part; 0 means the whole file. The setter returns the previous value.
  DWORD LengthToSend(DWORD length);
  DWORD LengthToSend() const { return length_to_send_; }

  const char* GetHead() const { return static_cast<const char*>(head_); }
  DWORD GetHeadLength() const { return head_length_; }
  const char* GetTail() const { return static_cast<const char*>(tail_); }
  DWORD GetTailLength() const { return tail_length_; }

  TRANSMIT_FILE_BUFFERS* Record() { return reinterpret_cast<TRANSMIT_FILE_BUFFERS*>(this); }

  // Where a cut-short transmission stopped.
  enum Part { kCutInHead, kCutInFile, kCutInTail };
  // Drops the first sent bytes of head, file part and tail, in that order, so that the object
  // describes what is still to go: the rest of the head or tail moves to the front of its
  // storage, the file part's length shrinks by the file bytes sent (written to fileBytes when
  // not null). A cut at the file part's end counts as inside the file part. The length to send
  // is read as a count here, 0 meaning no file bytes.
  Part Consume(DWORD sent, DWORD* fileBytes);

 protected:
  void* head_;
  DWORD head_length_;
  void* tail_;
  DWORD tail_length_;
  DWORD length_to_send_;
  char path_name_[kPathSize];
  char head_storage_[kHeadSize];
};
