// A list that owns the objects it points to: every removal deletes them. The virtual operations
// are declared in slot order. Portable: no Windows headers.
#pragma once

#include <cstddef>
#include <list>

namespace scorelink {

template <typename T>
class OwningPtrList {
 public:
  using Iterator = typename std::list<T*>::iterator;

  OwningPtrList() = default;
  virtual ~OwningPtrList() { RemoveAll(); }
  OwningPtrList(const OwningPtrList&) = delete;
  OwningPtrList& operator=(const OwningPtrList&) = delete;

  virtual void RemoveAll() {
    while (!items_.empty()) RemoveFirst();
  }
  virtual void RemoveFirst() {
    if (items_.empty()) return;
    delete items_.front();
    items_.pop_front();
  }
  virtual void RemoveLast() {
    if (items_.empty()) return;
    delete items_.back();
    items_.pop_back();
  }
  // Removes [first, last).
  virtual void RemoveRange(Iterator first, Iterator last) {
    for (Iterator it = first; it != last; ++it) delete *it;
    items_.erase(first, last);
  }
  virtual void Remove(Iterator item) {
    delete *item;
    items_.erase(item);
  }

  void AddLast(T* item) { items_.push_back(item); }
  bool Empty() const { return items_.empty(); }
  size_t Count() const { return items_.size(); }
  T* First() const { return items_.empty() ? nullptr : items_.front(); }
  T* Last() const { return items_.empty() ? nullptr : items_.back(); }
  const std::list<T*>& Items() const { return items_; }
  Iterator Begin() { return items_.begin(); }
  Iterator End() { return items_.end(); }

 private:
  std::list<T*> items_;
};

}  // namespace scorelink
